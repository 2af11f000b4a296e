/*
 * Turns the records of a dataset into plain text lines, either as a table with padded columns or
 * as one block per record. Both layouts get each cell from FieldDisplayText, which sends binary
 * blobs on to BlobDisplayText. The table needs two passes, since a column's width is known only
 * after the last row: the first collects texts in a TDataSetData, the second pads and writes them.
 * The records layout writes while it reads. A TTextSink keeps the running size that ends the
 * reading once the limit is passed.
 */
#include "Dorvane.DataTools.h"

#include "Kiv.UI.ImageTools.Intf.h"

#include "Kiv.SQLite3.Json.h"
#include "Kiv.SQLite3.SQLDataSet.h"

#include "Kiv.Data.DataSet.h"
#include "Kiv.Data.Fields.h"
#include "Kiv.Data.Tools.h"
#include "Kiv.DataSet.h"

#include "Kiv.System.SysUtils.h"

#include <QBuffer>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// Used only by the table layout, through mode 0 of FieldDisplayText; the records layout shows
// texts in full. RecordHeadLength has the same value but is independent of it.
constexpr int TableTextLength = 60;
constexpr int RecordHeadLength = 60;
constexpr int ProgressStep = 314;
// Added to each line's length in the size estimate: a line of 20 characters counts as 28, so many
// short or empty lines also use up the limit.
constexpr int LineOverhead = 8;
constexpr int ImageHeadSize = 128;

constexpr std::array RightAlignedTypes{ftSmallint, ftInteger, ftWord,     ftFloat,  ftCurrency,
                                       ftBCD,      ftAutoInc, ftLargeint, ftFMTBcd};

struct TSignature
{
    // The table passes each length explicitly, because the SQLite signature ends with a zero byte
    // that belongs to its 16 bytes and that a length taken from the C string would drop.
    std::string_view Bytes;
    const char* Kind;
};

// Compared byte by byte; a blob shorter than a signature never matches it.
constexpr std::array Signatures{
    TSignature{std::string_view("%PDF-", 5), "PDF"},
    TSignature{std::string_view("PK\x03\x04", 4), "ZIP"},
    TSignature{std::string_view("SQLite format 3\0", 16), "SQLite database"},
    TSignature{std::string_view("{\\rt", 4), "RTF"},
    TSignature{std::string_view("ID3", 3), "MP3"},
    TSignature{std::string_view("\x1F\x8B", 2), "GZIP"},
};

QString ImageFormatName(TImageFormat format)
{
    switch (format) {
    case ifJPG:
        return QStringLiteral("JPG");
    case ifPNG:
        return QStringLiteral("PNG");
    case ifGIF:
        return QStringLiteral("GIF");
    case ifTIFF:
        return QStringLiteral("TIFF");
    case ifBMP:
        return QStringLiteral("BMP");
    case ifICO:
        return QStringLiteral("ICO");
    // An empty name means no known image, and SniffBlobKind then goes on to the byte signatures.
    default:
        return {};
    }
}

// Lines and the estimate of their size the limit is compared with.
class TTextSink
{
public:
    explicit TTextSink(QStringList& lines) : FLines(lines) {}

    void Add(const QString& line)
    {
        FLines.append(line);
        FSize += line.size() + LineOverhead;
    }
    // For text that is held but not yet written as a line: the table layout counts its cells here
    // during the scan, when no line exists that Add could measure.
    void Count(std::int64_t characters) { FSize += characters; }
    // Two empty lines, then why the text ends early.
    void AddLimitMessage(std::int64_t limit)
    {
        Add(QString());
        Add(QString());
        Add(Format(QStringLiteral("Could not load all records: memory limit of %d bytes reached."), {limit}));
    }
    [[nodiscard]] std::int64_t Size() const { return FSize; }

private:
    // A reference to the caller's list, so lines appear there at once and the list must outlive
    // the sink.
    QStringList& FLines;
    std::int64_t FSize = 0;
};

struct TTextColumn
{
    TField* Field;
    int Index; // the field's index in the dataset
    int Width;
    bool Right;
};

QString TrimmedRight(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == u' ')
        --end;
    return text.left(end);
}

// Appends text padded with blanks to width UTF-16 units, on the left when right aligned.
void AppendPadded(QString& line, const QString& text, int width, bool right)
{
    // A text longer than the width is kept whole and gets no padding. With width 6, "abc" aligned
    // right gives three blanks, "abc" and the separating blank, 7 units in all.
    const int padding = std::max(0, width - int(text.size()));
    if (right)
        line.append(QString(padding, u' '));
    line.append(text);
    if (!right)
        line.append(QString(padding, u' '));
    line.append(u' ');
}

} // namespace

// --- TDataSetData ----------------------------------------------------------------------

TDataSetData::TDataSetData(int FieldCount) : FFieldCount(FieldCount) {}

void TDataSetData::SetValues(int Col, int Row, const QString& Value)
{
    Assert(Row >= 0 && Col >= 0 && Col < FFieldCount, QStringLiteral("Cell out of range"), "Dorvane.DataTools");
    // Grows the store up to the requested row. Writing row 3 when only row 0 exists adds rows 1 to
    // 3, and cells that are never set stay empty strings.
    while (int(FRows.size()) <= Row)
        FRows.emplace_back(std::size_t(FFieldCount));
    FRows[std::size_t(Row)][std::size_t(Col)] = Value;
}

const QString& TDataSetData::GetValues(int Col, int Row) const
{
    // Unlike SetValues, reading does not grow the store, so the row must already exist.
    Assert(Row >= 0 && Col >= 0 && Col < FFieldCount && Row < int(FRows.size()),
           QStringLiteral("Cell out of range"), "Dorvane.DataTools");
    return FRows[std::size_t(Row)][std::size_t(Col)];
}

// --- Single values ---------------------------------------------------------------------

bool IsRightAlignedFieldType(TFieldType DataType)
{
    return std::find(RightAlignedTypes.begin(), RightAlignedTypes.end(), DataType) != RightAlignedTypes.end();
}

QString DashLine(int Count)
{
    return QString(std::max(0, Count), u'-');
}

QString SniffBlobKind(const QByteArray& Bytes)
{
    if (Bytes.isEmpty())
        return {};
    if (IImageTools* images = ImageTools()) {
        // Only the first 128 bytes are examined, in a local copy that has to live as long as the
        // buffer reading from it.
        QByteArray head = Bytes.left(ImageHeadSize);
        QBuffer stream(&head);
        stream.open(QIODevice::ReadOnly);
        const QString name = ImageFormatName(images->GetImageFormat(stream));
        if (!name.isEmpty())
            return name;
    }
    const std::string_view bytes(Bytes.constData(), std::size_t(Bytes.size()));
    // substr clips to the bytes present, so a short blob yields a shorter view that compares
    // unequal instead of reading past the end.
    for (const TSignature& signature : Signatures)
        if (bytes.substr(0, signature.Bytes.size()) == signature.Bytes)
            return QString::fromLatin1(signature.Kind);
    return {};
}

QString BlobKindText(const QByteArray& Bytes, bool Complete)
{
    // A partly loaded blob would give a wrong size, so neither kind nor size is stated. A complete
    // one of 1200 bytes that starts with "%PDF-" reads "(PDF, 1200 bytes)".
    if (!Complete)
        return QStringLiteral("(blob)");
    QString kind = SniffBlobKind(Bytes);
    if (kind.isEmpty())
        kind = QStringLiteral("blob");
    return Format(QStringLiteral("(%s, %d bytes)"), {kind, std::int64_t(Bytes.size())});
}

QString BlobDisplayText(TField* Field, bool FormatJson)
{
    const QByteArray bytes = Field->AsBytes();
    TDataSet* dataSet = Field->DataSet();
    // Assumed complete unless the dataset is a TDLDataSet that says otherwise.
    bool complete = true;
    if (auto* dl = dynamic_cast<TDLDataSet*>(dataSet))
        complete = dl->HasFullData(Field);
    // Recognising and converting JSONB needs the whole value and a database, so a partial blob or
    // another kind of dataset falls through to the short description.
    if (complete)
        if (auto* sql = dynamic_cast<TDLSQLDataSet*>(dataSet); sql && sql->Database())
            if (IsJsonbBlob(sql->Database(), bytes)) {
                const QString json = JsonbToText(sql->Database(), bytes);
                return FormatJson ? IndentJsonText(json, 2) : json;
            }
    return BlobKindText(bytes, complete);
}

// Mode 0 shortens the text for a table cell, mode 1 indents JSON held in a blob, and another value
// gives the full text with JSON left unindented.
QString FieldDisplayText(TField* Field, int Mode)
{
    if (Field->IsNull())
        return QStringLiteral("(null)");
    QString text;
    const TFieldType type = Field->DataType();
    // Memo fields can be blob fields too, but their content is text and is shown as such.
    if (!dynamic_cast<TBlobField*>(Field) || type == ftMemo || type == ftWideMemo)
        text = Field->DisplayText();
    else
        text = BlobDisplayText(Field, Mode == 1);
    return Mode == 0 ? AbbreviateText(text, TableTextLength) : text;
}

// --- The layouts -----------------------------------------------------------------------

void WriteResultsAsText(TDataSet* DataSet, QStringList& Lines, std::int64_t Limit,
                        const TDataToolsProgress& Progress, bool ByRecords)
{
    // Cleared before the check, so a null or closed dataset leaves an empty list and not the lines
    // of an earlier call.
    Lines.clear();
    if (!DataSet || !DataSet->Active())
        return;
    if (ByRecords)
        WriteResultsRecords(*DataSet, Lines, Limit, Progress);
    else
        WriteResultsTable(*DataSet, Lines, Limit, Progress);
}

void WriteResultsTable(TDataSet& DataSet, QStringList& Lines, std::int64_t Limit,
                       const TDataToolsProgress& Progress)
{
    TTextSink sink(Lines);
    std::vector<TTextColumn> columns;
    for (int i = 0; i < DataSet.FieldCount(); ++i)
        if (TField* field = DataSet.Fields(i); field->Visible())
            columns.push_back({field, i, int(field->DisplayName().size()),
                               IsRightAlignedFieldType(field->DataType())});
    // Sized by all fields, hidden ones included, because cells are addressed by the field's index
    // in the dataset and not by its place among the visible columns.
    TDataSetData data(DataSet.FieldCount());
    bool cut = false;
    {
        const TControlsDisabled disabled(&DataSet);
        DataSet.First();
        int scanned = 0;
        while (!DataSet.Eof()) {
            // Falls back to the count of scanned rows when the dataset gives no positive record
            // number, so the row index below never becomes negative.
            const int recNo = DataSet.RecNo() > 0 ? DataSet.RecNo() : scanned + 1;
            for (TTextColumn& column : columns) {
                const QString text = FieldDisplayText(column.Field, 0);
                column.Width = std::max(column.Width, int(text.size()));
                data.SetValues(column.Index, recNo - 1, text);
                sink.Count(text.size());
            }
            ++scanned;
            // Tested after the whole record is stored, so the record that crosses the limit is
            // still shown complete. Later lines are written without another test.
            if (sink.Size() > Limit) {
                cut = true;
                break;
            }
            if (Progress && recNo % ProgressStep == 0)
                Progress(Format(QStringLiteral("Scanning %d records..."), {recNo}));
            DataSet.Next();
        }
        // Leaves the cursor on the first record, not where the caller had it.
        DataSet.First();
    }
    QString header;
    QString underline;
    for (const TTextColumn& column : columns) {
        AppendPadded(header, column.Field->DisplayName(), column.Width, column.Right);
        underline += DashLine(column.Width) + u' ';
    }
    sink.Add(header);
    sink.Add(underline);
    qsizetype previous = header.size();
    for (int row = 0; row < data.RowCount(); ++row) {
        QString line;
        line.reserve(previous);
        for (const TTextColumn& column : columns)
            AppendPadded(line, data.GetValues(column.Index, row), column.Width, column.Right);
        previous = line.size();
        sink.Add(line);
        if (Progress && row % ProgressStep == 0)
            Progress(Format(QStringLiteral("Generating %d records..."), {row}));
    }
    if (cut)
        sink.AddLimitMessage(Limit);
    if (Progress)
        Progress(Format(QStringLiteral("Generated %d records..."), {data.RowCount()}));
}

void WriteResultsRecords(TDataSet& DataSet, QStringList& Lines, std::int64_t Limit,
                         const TDataToolsProgress& Progress)
{
    TTextSink sink(Lines);
    std::vector<TField*> visible;
    int labelWidth = 0;
    for (int i = 0; i < DataSet.FieldCount(); ++i)
        if (TField* field = DataSet.Fields(i); field->Visible()) {
            visible.push_back(field);
            // The longest name plus two blanks: with "Id" and "Title" the width is 7, so values
            // start in the same place in every line.
            labelWidth = std::max(labelWidth, int(field->DisplayName().size()) + 2);
        }
    const QString pad(labelWidth, u' ');
    static const QRegularExpression LineBreaks(QStringLiteral("\r\n|\r|\n"));
    bool cut = false;
    std::int64_t counter = 0;
    {
        const TControlsDisabled disabled(&DataSet);
        DataSet.First();
        while (!DataSet.Eof()) {
            QString head = Format(QStringLiteral("-[ %d ]"), {std::int64_t(DataSet.RecNo())});
            // "-[ 7 ]" has 6 characters and gets 54 dashes; a longer head stays as it is.
            if (head.size() < RecordHeadLength)
                head.append(QString(RecordHeadLength - head.size(), u'-'));
            sink.Add(head);
            for (TField* field : visible) {
                const QStringList parts =
                    FieldDisplayText(field, 1).split(LineBreaks);
                for (int k = 0; k < std::max<qsizetype>(1, parts.size()); ++k) {
                    // Only the first line of a value carries the field name; the following ones
                    // are indented by the same width.
                    const QString prefix = k == 0 ? field->DisplayName().leftJustified(labelWidth) : pad;
                    const QString part = k < parts.size() ? parts[k] : QString();
                    // An empty line drops the blanks of its label, so no line consists of padding
                    // alone.
                    sink.Add(part.isEmpty() ? TrimmedRight(prefix) : prefix + part);
                }
            }
            ++counter;
            if (sink.Size() > Limit) {
                cut = true;
                break;
            }
            if (Progress && counter % ProgressStep == 0)
                Progress(Format(QStringLiteral("Generating %d records..."), {counter}));
            DataSet.Next();
        }
        DataSet.First();
    }
    if (cut)
        sink.AddLimitMessage(Limit);
    if (Progress)
        Progress(Format(QStringLiteral("Generated %d records..."), {counter}));
}
