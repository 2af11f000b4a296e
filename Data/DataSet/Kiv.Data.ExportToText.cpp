#include "Kiv.Data.ExportToText.h"

void WriteBytes(QIODevice& stream, const QByteArray& bytes)
{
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
    WriteBytes(stream, OutputEncoding().GetPreamble());
}

void TTextExporter::WriteText(QIODevice& stream, const QString& text)
{
    if (!text.isEmpty())
        WriteBytes(stream, OutputEncoding().GetBytes(text));
}
