/*
 * Hands the chosen records one by one to a writer's virtual write steps. Export fills the field
 * names, then picks one of two loops: records by index straight from the store when no selection
 * is set and the writer offers a count, otherwise a cursor walk through MoveToFirstRecord,
 * MoveToNextRecord and AllRecordsWritten. Those three share FCurrent, the place in the selection,
 * and test the lists in the same order, so record numbers win over bookmarks. The file and byte
 * array overloads prepare a device and call the stream version.
 */
#include "Kiv.Data.DataSetExporter.h"

#include "Kiv.Data.DataSet.h"

#include "Kiv.System.Logging.h"
#include "Kiv.System.ScopeExit.h"

#include <QBuffer>
#include <QFile>

namespace {

constexpr std::int64_t ProgressStep = 673;

} // namespace

// The names added here stay in the list, so a later export finds it filled and adds nothing.
void TDataSetExporter::FillDefaultFieldNames()
{
    if (!FFieldNames.isEmpty())
        return;
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
        const TField* field = DataSet->Fields(i);
        if (field->FieldKind() == fkData && field->Visible())
            FFieldNames.append(field->FieldName());
    }
}

// The distance counts from where the cursor stands: at record 2, number 5 moves by 3 and number 1
// by -1, so the list need not ascend.
void TDataSetExporter::MoveToRecordNumber(std::int32_t index, bool advancing)
{
    const int distance = RecordNumbers[std::size_t(index)] - DataSet->RecNo();
    if (advancing && distance == 1)
        DataSet->Next();
    else
        DataSet->MoveBy(distance);
}

void TDataSetExporter::MoveToFirstRecord()
{
    FRecNo = 0;
    FCurrent = 0;
    if (!RecordNumbers.empty())
        MoveToRecordNumber(0, false);
    else if (!Bookmarks.empty())
        DataSet->GotoBookmark(Bookmarks.front());
    else
        DataSet->First();
}

void TDataSetExporter::MoveToNextRecord()
{
    ++FRecNo;
    if (!RecordNumbers.empty()) {
        // FCurrent stops at the list's size, the value AllRecordsWritten waits for; the cursor
        // then stays on the last chosen record.
        if (FCurrent < std::int32_t(RecordNumbers.size()))
            ++FCurrent;
        if (FCurrent < std::int32_t(RecordNumbers.size()))
            MoveToRecordNumber(FCurrent, true);
    } else if (!Bookmarks.empty()) {
        if (FCurrent < std::int32_t(Bookmarks.size()))
            ++FCurrent;
        if (FCurrent < std::int32_t(Bookmarks.size()))
            DataSet->GotoBookmark(Bookmarks[std::size_t(FCurrent)]);
    } else {
        DataSet->Next();
    }
}

bool TDataSetExporter::AllRecordsWritten() const
{
    if (!RecordNumbers.empty())
        return FCurrent >= std::int32_t(RecordNumbers.size());
    if (!Bookmarks.empty())
        return FCurrent >= std::int32_t(Bookmarks.size());
    return DataSet->Eof();
}

void TDataSetExporter::Export(QIODevice& stream)
{
    if (!DataSet)
        return;
    FStopRequested = false;
    FStopped = false;
    FillDefaultFieldNames();
    WriteBegin(stream);
    try {
        WriteHeader(stream);
        std::int64_t count = 0;
        const int stored = RecordNumbers.empty() && Bookmarks.empty() ? StoredRecordCount() : -1;
        if (stored >= 0) {
            const TControlsDisabled disabled(DataSet);
            for (FRecNo = 0; FRecNo < stored; ++FRecNo) {
                WriteStoredRecord(stream, FRecNo);
                if (++count % ProgressStep == 0) {
                    DoProgress(count);
                    // The flag is tested only after a progress call, so a Stop made between two
                    // steps waits for the next one.
                    if (FStopRequested)
                        break;
                }
            }
            FStopped = FStopRequested && count < stored;
            // Where the cursor walk would have left it.
            if (FStopped) {
                // After 673 written records this moves 672 on from the first, to the last one
                // written.
                DataSet->First();
                DataSet->MoveBy(int(count) - 1);
            } else {
                DataSet->Last();
                DataSet->Next();
            }
        } else {
            const TControlsDisabled disabled(DataSet);
            for (MoveToFirstRecord(); !AllRecordsWritten(); MoveToNextRecord()) {
                WriteRecord(stream, FRecNo);
                if (++count % ProgressStep == 0) {
                    DoProgress(count);
                    if (FStopRequested)
                        break;
                }
            }
            FStopped = FStopRequested && !AllRecordsWritten();
        }
        // Runs after the guard has enabled the controls again. It can repeat a count: 1346 records
        // report 673, 1346 and 1346.
        DoProgress(count);
        if (FStopped && ErrorLog)
            ErrorLog->append(Format(QStringLiteral("Export stopped after %d records"), {count}));
    } catch (...) {
        WriteEnd(stream);
        // What was written before the error stays; the error is what the caller hears.
        try {
            FlushOutput(stream);
        } catch (const std::exception&) {
            TLogging::LogDropped(QStringLiteral("writing out an export that failed"));
        }
        throw;
    }
    WriteEnd(stream);
    FlushOutput(stream);
}

// The file is truncated before the dataset is looked at, so without a dataset an empty file
// remains.
void TDataSetExporter::Export(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFOpenError(
            Format(QStringLiteral("Cannot create file \"%s\". %s"), {fileName, file.errorString()}));
    Export(static_cast<QIODevice&>(file));
}

void TDataSetExporter::Export(QByteArray& bytes)
{
    bytes.clear();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    Export(static_cast<QIODevice&>(buffer));
}
