/*
 * Collects output in two buffers and writes it to the stream in blocks. Text from the cursor walk
 * gathers in FPending and is encoded at the flush; values from a memory dataset's store go as
 * UTF-8 bytes into FBytes. StoredRecordCount chooses the route: it checks the dataset, the
 * encoding and the fields, fills FStoredFields and answers a count, or -1 for the cursor walk.
 * WriteStoredRecord relies on that preparation and hands each value to the virtual AppendStored
 * methods, which derived writers override.
 */
#include "Kiv.Data.ExportToText.h"

#include "Kiv.Data.Blobs.h"
#include "Kiv.Data.DataSet.h"
#include "Kiv.Data.FloatField.h"
#include "Kiv.Data.WideStringField.h"
#include "Kiv.MemDataSet.h"

#include "Kiv.System.DataConversion.h"

#include <charconv>
#include <cstring>
#include <typeinfo>

void WriteBytes(QIODevice& stream, const QByteArray& bytes)
{
    // A short write counts as a failure just like an error, since write answers the number of
    // bytes taken or -1.
    if (!bytes.isEmpty() && stream.write(bytes) != bytes.size())
        throw EWriteError(QStringLiteral("Stream write error"));
}

const TEncoding& TTextExporter::OutputEncoding() const
{
    Assert(Encoding.has_value(), QStringLiteral("No output encoding"), "Kiv.Data.ExportToText");
    return *Encoding;
}

void TTextExporter::WritePreamble(QIODevice& stream)
{
    // The held-back output goes first, or the preamble would overtake it.
    FlushOutput(stream);
    WriteBytes(stream, OutputEncoding().GetPreamble());
}

void TTextExporter::WriteText(QIODevice& stream, const QString& text)
{
    FlushOutput(stream);
    if (!text.isEmpty())
        WriteBytes(stream, OutputEncoding().GetBytes(text));
}

void TTextExporter::FlushOutput(QIODevice& stream)
{
    // Stored records are only ever written after the text held back, never before.
    if (!FBytes.empty()) {
        // fromRawData copies nothing, so FBytes may be cleared only after the write.
        WriteBytes(stream, QByteArray::fromRawData(FBytes.data(), qsizetype(FBytes.size())));
        FBytes.clear();
    }
    if (FPending.isEmpty())
        return;
    const QByteArray bytes = OutputEncoding().GetBytes(FPending);
    FPending.resize(0); // keeps its capacity for the next block
    WriteBytes(stream, bytes);
}

void TTextExporter::AppendNumberText(const QString& text)
{
    // Number texts are ASCII but for the user's separators and currency signs.
    char ascii[64];
    // Plain ASCII is the same in UTF-8 and skips the encoder. "1.5" goes through the array; a text
    // with a sign such as € or one longer than 64 characters is encoded instead.
    if (text.size() <= qsizetype(sizeof ascii)) {
        std::size_t n = 0;
        for (const QChar c : text) {
            if (c.unicode() >= 0x80)
                break;
            ascii[n++] = char(c.unicode());
        }
        if (n == std::size_t(text.size()))
            return AppendStoredNumber(ascii, n);
    }
    const QByteArray bytes = OutputEncoding().GetBytes(text);
    AppendStoredNumber(bytes.constData(), std::size_t(bytes.size()));
}

int TTextExporter::StoredRecordCount()
{
    // Cleared first, so a refusal below leaves no store from an earlier export.
    FStore = nullptr;
    auto* memory = dynamic_cast<TDLMemDataSet*>(DataSet);
    // A subclass may answer values differently (suspicious values, computed records).
    if (!memory || typeid(*DataSet) != typeid(TDLMemDataSet) || !memory->Active() ||
        memory->State() != dsBrowse || memory->IsLocalFilter() || !memory->MemData() || !StoredWritable() ||
        OutputEncoding().CodePage() != TEncoding::CodePageUTF8)
        return -1;
    FStoredFields.clear();
    // One field that fails the test sends the whole export to the cursor walk. Both the data type
    // and the exact class have to match, because a subclass may format its value differently.
    for (TField* const& field : ExportedFields(0)) {
        const TField& object = *field;
        const std::type_info& kind = typeid(object);
        const TFieldType type = field->DataType();
        const bool plain =
            field->FieldKind() == fkData && ((type == ftWideString && kind == typeid(TDLWideStringField)) ||
                                             (type == ftString && kind == typeid(TDLStringField)) ||
                                             (type == ftWideMemo && kind == typeid(TDLWideMemoField)) ||
                                             (type == ftMemo && kind == typeid(TDLMemoField)) ||
                                             (type == ftLargeint && kind == typeid(TLargeintField)) ||
                                             (type == ftFloat && kind == typeid(TDLFloatField)) ||
                                             (type == ftBoolean && kind == typeid(TBooleanField)) ||
                                             (type == ftBlob && kind == typeid(TDLBlobField)));
        const int index = memory->MemData()->GetFieldIndex(field);
        if (!plain || index < 0)
            return -1;
        const char separator =
            type == ftFloat ? static_cast<const TDLFloatField*>(field)->PlainSeparator() : '\0';
        FStoredFields.push_back({field, index, type, separator});
    }
    FStore = memory->MemData();
    return FStore->GetCount();
}

void TTextExporter::WriteStoredRecord(QIODevice& stream, int index)
{
    // Held text such as the header has to leave first, since FlushOutput writes FBytes before
    // FPending.
    if (!FPending.isEmpty())
        FlushOutput(stream);
    // Kept between calls so that its memory is reused from record to record.
    thread_local std::vector<TMemPackedValue> packed;
    // A packed record fills packed and leaves record null; otherwise the values are read from the
    // record itself.
    const TDLRecData* record = FStore->ReadPacked(index, packed) ? nullptr : FStore->GetItems(index);
    for (std::size_t i = 0; i < FStoredFields.size(); ++i) {
        if (i > 0)
            AppendStoredSeparator();
        const TStoredField& stored = FStoredFields[i];
        TMemPackedValue value;
        if (record) {
            const QByteArrayView raw = record->RawDataAt(stored.Index);
            value = {record->FlagsAt(stored.Index), false, raw.constData(), std::uint32_t(raw.size())};
        } else {
            value = packed[std::size_t(stored.Index)];
        }
        // A Null value writes nothing, but its separator is already out, so the columns stay in
        // place.
        if ((value.Flags & TDLRecData::HasDataFlag) == 0)
            continue;
        const QByteArray raw = QByteArray::fromRawData(value.Data, qsizetype(value.Size));
        if (stored.Type == ftLargeint) {
            // The longest value, -9223372036854775808, takes 20 characters; to_chars adds no NUL.
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, BytesToInt64(raw)).ptr;
            AppendStoredNumber(digits, std::size_t(end - digits));
        } else if (stored.Type == ftBoolean) {
            if (BytesToBoolean(raw))
                AppendStoredNumber("True", 4);
            else
                AppendStoredNumber("False", 5);
        } else if (stored.Type == ftBlob) {
            AppendStoredBlob(value.Data, value.Size);
        } else if (stored.Type == ftFloat) {
            const auto* field = static_cast<const TDLFloatField*>(stored.Field);
            const double real = BytesToDouble(raw);
            char text[40];
            // PlainTextOf answers the length it wrote, and 0 sends the value to the field's own
            // formatting in TextOf.
            if (const std::size_t n =
                    stored.Separator ? field->PlainTextOf(real, stored.Separator, text) : 0) {
                AppendStoredNumber(text, n);
            } else {
                FNumberText = field->TextOf(real, false);
                AppendNumberText(FNumberText);
            }
        } else if (value.Utf8) {
            AppendStoredText(value.Data, value.Size);
        } else {
            // The record's own UTF-16 form: an odd last byte is one more character of a
            // string field, and ignored by a memo, as the fields read them.
            QString text(reinterpret_cast<const QChar*>(value.Data), qsizetype(value.Size / 2));
            // On a little-endian machine the bytes 41 00 42 give "A" from the whole unit and "B"
            // from the odd byte.
            if (value.Size % 2 != 0 && stored.Type != ftMemo && stored.Type != ftWideMemo)
                text.append(QChar(char16_t(std::uint8_t(value.Data[value.Size - 1]))));
            const QByteArray bytes = OutputEncoding().GetBytes(text);
            AppendStoredText(bytes.constData(), std::size_t(bytes.size()));
        }
    }
    AppendBytes("\r\n", 2);
    if (FBytes.size() >= std::size_t(BlockChars))
        FlushOutput(stream);
}

const std::vector<TField*>& TTextExporter::ExportedFields(int recNo)
{
    // Record 0 resolves the names anew, so field pointers from an earlier export are not used
    // again; the size test covers a list that has changed length.
    if (recNo == 0 || FFields.size() != std::size_t(FFieldNames.size())) {
        FFields.clear();
        for (const QString& name : FFieldNames)
            FFields.push_back(DataSet->FieldByName(name));
    }
    return FFields;
}
