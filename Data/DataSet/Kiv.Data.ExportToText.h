// The text writers' common part: the output encoding, its preamble and the separator.
// The dataset's thread only.
#pragma once

#include "Kiv.Data.DataSetExporter.h"
#include "Kiv.Data.Fields.h"

#include "Kiv.System.TextEncoding.h"

#include <QStringView>

#include <optional>
#include <string>
#include <vector>

class TTextExporter : public TDataSetExporter
{
public:
    bool WriteEncodingPreamble = false;
    QChar Delimiter = QChar(u'\0');    // the CSV separator; must be set before a CSV export
    std::optional<TEncoding> Encoding; // must be set before any export

    // The encoding's byte-order mark, when it has one.
    void WritePreamble(QIODevice& stream);
    // text in the encoding, no terminator; the empty text writes nothing. Written at
    // once, after what the writer held back.
    void WriteText(QIODevice& stream, const QString& text);

protected:
    // Raises EAssertionFailed when Encoding is not set.
    [[nodiscard]] const TEncoding& OutputEncoding() const;

    // The writers collect their lines here and write them in large blocks, encoded once
    // per block: a write call per value costs more than the value.
    void Append(QStringView text) { FPending.append(text); }
    void Append(QLatin1StringView text) { FPending.append(text); }
    void Append(QChar c) { FPending.append(c); }
    // CR LF, then the block when it is full.
    void EndLine(QIODevice& stream)
    {
        FPending.append(QLatin1StringView("\r\n"));
        if (FPending.size() >= BlockChars)
            FlushOutput(stream);
    }
    void FlushOutput(QIODevice& stream) override;

    // The fields of the names, resolved once per export by the dataset's FieldByName
    // (a name without a field raises its error) at the first record.
    const std::vector<TField*>& ExportedFields(int recNo);

    // UTF-8 output from a memory dataset whose exported fields are of the program's own
    // classes for texts (memos too), whole numbers, floats, booleans and blobs is
    // written straight from the stored values into one byte buffer; anything else
    // walks the cursor.
    [[nodiscard]] int StoredRecordCount() override;
    void WriteStoredRecord(QIODevice& stream, int index) override;
    // What a writer does with a stored value (UTF-8; no NUL byte counts as an end).
    // False from StoredWritable keeps the cursor walk.
    [[nodiscard]] virtual bool StoredWritable() const { return false; }
    virtual void AppendStoredText(const char* utf8, std::size_t size) { AppendBytes(utf8, size); }
    virtual void AppendStoredNumber(const char* text, std::size_t size) { AppendBytes(text, size); }
    virtual void AppendStoredSeparator() {}
    // A blob value that is not NULL, its bytes as stored.
    virtual void AppendStoredBlob(const char* data, std::size_t size) { AppendBytes(data, size); }
    void AppendNumberText(const QString& text);
    void AppendBytes(const char* data, std::size_t size) { FBytes.append(data, size); }
    void AppendByte(char c) { FBytes.push_back(c); }

private:
    static constexpr qsizetype BlockChars = 1 << 16;
    QString FPending;
    std::vector<TField*> FFields;
    // The stored-record path: the store field index and kind of each exported field.
    struct TStoredField
    {
        const TField* Field;
        int Index;
        TFieldType Type;
        char Separator; // of a float field whose texts take the plain form, else 0
    };
    std::vector<TStoredField> FStoredFields;
    std::string FBytes;
    class TDLMemDataSetData* FStore = nullptr;
    QString FNumberText;
};

// Writes bytes whole; raises EWriteError "Stream write error" when the stream takes fewer.
void WriteBytes(QIODevice& stream, const QByteArray& bytes);

class EWriteError : public Exception
{
public:
    using Exception::Exception;
};
