// The text writers' common part: the output encoding, its preamble and the separator.
// The dataset's thread only.
#pragma once

#include "Kiv.Data.DataSetExporter.h"

#include "Kiv.System.TextEncoding.h"

#include <optional>

class TTextExporter : public TDataSetExporter
{
public:
    bool WriteEncodingPreamble = false;
    QChar Delimiter = QChar(u'\0');    // the CSV separator; must be set before a CSV export
    std::optional<TEncoding> Encoding; // must be set before any export

    // The encoding's byte-order mark, when it has one.
    void WritePreamble(QIODevice& stream);
    // text in the encoding, no terminator; the empty text writes nothing.
    void WriteText(QIODevice& stream, const QString& text);

protected:
    // Raises EAssertionFailed when Encoding is not set.
    [[nodiscard]] const TEncoding& OutputEncoding() const;
};

// Writes bytes whole; raises EWriteError "Stream write error" when the stream takes fewer.
void WriteBytes(QIODevice& stream, const QByteArray& bytes);

class EWriteError : public Exception
{
public:
    using Exception::Exception;
};
