// The text writers' common part: the output encoding, its preamble and the separator.
// The dataset's thread only.
#pragma once

#include "Kiv.Data.DataSetExporter.h"

#include "Kiv.System.TextEncoding.h"

#include <QStringView>

#include <optional>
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

private:
    static constexpr qsizetype BlockChars = 1 << 16;
    QString FPending;
    std::vector<TField*> FFields;
};

// Writes bytes whole; raises EWriteError "Stream write error" when the stream takes fewer.
void WriteBytes(QIODevice& stream, const QByteArray& bytes);

class EWriteError : public Exception
{
public:
    using Exception::Exception;
};
