/*
 * Opens blob values of a dataset's current record as Qt memory streams and stores what was written
 * back into that record. The constructor loads the value into the buffer, writes gather there, and
 * Commit, reached through close or the destructor, hands the content over once and then tells the
 * dataset that the field changed. Bytes assigned to a memo take a stream marked raw, so a record
 * that supports it can keep them unconverted.
 */
#include "Kiv.Data.Blobs.h"

#include "Kiv.Data.ExceptionDisplay.h"
#include "Kiv.Data.WideStringField.h"
#include "Kiv.DataSet.h"

#include <algorithm>
#include <new>

bool BlobFieldIsNull(const TField* field)
{
    if (const TDataSet* dataSet = field->DataSet())
        return dataSet->BlobValueIsNull(field);
    return !field->GetData(nullptr);
}

TDLBlobStream::TDLBlobStream(TField* field, TBlobStreamMode mode)
    : FField(field), FDataSet(dynamic_cast<TDLDataSet*>(field->DataSet())), FMode(mode),
      FSystemAlloc(field->DataType() != ftMemo && field->DataType() != ftWideMemo)
{
    Assert(FDataSet != nullptr, QStringLiteral("A blob stream needs a data-layer dataset"), "Kiv.Data.Blobs");
    const OpenMode openMode = mode == TBlobStreamMode::bmRead    ? QIODevice::ReadOnly
                              : mode == TBlobStreamMode::bmWrite ? QIODevice::WriteOnly
                                                                 : QIODevice::ReadWrite;
    // FBuffer stays null on this path, which is what makes Commit return without touching the
    // dataset; the write checks below are skipped too.
    if (!FDataSet->FindActiveRecData(FBuffer)) {
        open(openMode);
        return;
    }
    // These checks come before any change to the record. A throw here leaves the object
    // unconstructed, so its destructor, and with it Commit, does not run.
    if (mode != TBlobStreamMode::bmRead) {
        FDataSet->CheckNotInReadScope();
        if (field->ReadOnly())
            throw Exception(QStringLiteral("Field is ReadOnly ") + field->DisplayName());
        if (FDataSet->State() != dsEdit && FDataSet->State() != dsInsert)
            throw Exception(QStringLiteral("Not editing "));
    }
    // The content has to be set before open, because QBuffer ignores setData while it is open.
    if (mode != TBlobStreamMode::bmWrite)
        setData(FBuffer->GetBlobData(field));
    if (mode == TBlobStreamMode::bmWrite) {
        FModified = true;
        FBuffer->SetRawData(field, QByteArray());
        FBuffer->SetHasData(field, true);
    }
    open(openMode);
    seek(0);
}

std::unique_ptr<TDLBlobStream> TDLBlobStream::RawBytesWriter(TField* field)
{
    auto stream = std::make_unique<TDLBlobStream>(field, TBlobStreamMode::bmWrite);
    stream->FRawBytes = true;
    return stream;
}

namespace {

// A memo's bytes as bytes; outside a data-layer dataset the field's own path.
void WriteMemoBytes(TMemoField& field, const QByteArray& value)
{
    if (!dynamic_cast<TDLDataSet*>(field.DataSet())) {
        // The qualified call bypasses virtual dispatch; a plain SetAsBytes would land in the
        // override that called this function and recurse without end.
        field.TMemoField::SetAsBytes(value);
        return;
    }
    const std::unique_ptr<TDLBlobStream> stream = TDLBlobStream::RawBytesWriter(&field);
    stream->write(value);
    stream->close();
}

} // namespace

void TDLMemoField::SetAsBytes(const QByteArray& value)
{
    WriteMemoBytes(*this, value);
}

void TDLWideMemoField::SetAsBytes(const QByteArray& value)
{
    WriteMemoBytes(*this, value);
}

TDLBlobStream::~TDLBlobStream()
{
    Commit();
}

void TDLBlobStream::close()
{
    Commit();
    QBuffer::close();
}

qint64 TDLBlobStream::writeData(const char* data, qint64 length)
{
    FModified = true;
    if (!FSystemAlloc) {
        // Memo texts are many and small: grow in 64-byte steps, not by doubling.
        const qint64 needed = std::max<qint64>(pos() + length, buffer().size());
        if (needed > buffer().capacity()) {
            try {
                // Rounds up to a multiple of 64: 65 bytes needed reserve 128, while 64 reserve
                // exactly 64.
                buffer().reserve((needed + 63) / 64 * 64);
            } catch (const std::bad_alloc&) {
                throw Exception(QStringLiteral("Out of memory while expanding internal memory stream"));
            }
        }
    }
    return QBuffer::writeData(data, length);
}

void TDLBlobStream::Commit() noexcept
{
    if (FCommitted)
        return;
    // Set before the work, so the destructor does not store again after close, even when the first
    // attempt failed.
    FCommitted = true;
    if (!FModified || !FBuffer)
        return;
    try {
        if (auto* blob = dynamic_cast<TBlobField*>(FField))
            blob->SetModified(true);
        // A record without IKeepsBlobBytes takes the ordinary SetBlobData path, even for a raw
        // stream.
        if (auto* keeps = FRawBytes ? dynamic_cast<IKeepsBlobBytes*>(FBuffer) : nullptr)
            keeps->SetBlobBytes(FField, buffer());
        else
            FBuffer->SetBlobData(FField, buffer());
        FBuffer->SetHasData(FField, true);
        FBuffer->SetModified(FField, true);
        FDataSet->DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(FField));
    } catch (...) {
        // Commit is noexcept and also runs in the destructor, so an exception leaving it would end
        // the program.
        HandleCurrentException();
    }
}

void InitializeDataLayerFieldClasses()
{
    for (TFieldType t : {ftBlob, ftFmtMemo, ftParadoxOle, ftDBaseOle, ftTypedBinary, ftOraBlob})
        RegisterFieldClass(t, &CreateFieldOf<TDLBlobField>);
    RegisterFieldClass(ftGraphic, &CreateFieldOf<TDLGraphicField>);
    RegisterFieldClass(ftMemo, &CreateFieldOf<TDLMemoField>);
    RegisterFieldClass(ftWideMemo, &CreateFieldOf<TDLWideMemoField>);
    RegisterFieldClass(ftOraClob, &CreateFieldOf<TDLWideMemoField>);
    RegisterFieldClass(ftString, &CreateFieldOf<TDLStringField>);
    RegisterFieldClass(ftWideString, &CreateFieldOf<TDLWideStringField>);
}
