#include "Kiv.Data.ExportToText.h"

#include "Kiv.Data.DataSet.h"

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
    if (FPending.isEmpty())
        return;
    const QByteArray bytes = OutputEncoding().GetBytes(FPending);
    FPending.resize(0); // keeps its capacity for the next block
    WriteBytes(stream, bytes);
}

const std::vector<TField*>& TTextExporter::ExportedFields(int recNo)
{
    if (recNo == 0 || FFields.size() != std::size_t(FFieldNames.size())) {
        FFields.clear();
        for (const QString& name : FFieldNames)
            FFields.push_back(DataSet->FieldByName(name));
    }
    return FFields;
}
