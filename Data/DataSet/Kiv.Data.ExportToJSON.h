// The JSON dataset writer: one document with the columns (name, type, size) and one
// object per record, NULL values left out; compact and pure ASCII, or indented. The
// grid's "JSON DATASET" clipboard form. The dataset's thread only.
#pragma once

#include "Kiv.Data.DataSetExporter.h"
#include "Kiv.Data.FieldDefs.h"

#include "Kiv.System.JSON.Writer.h"

#include <optional>

// How text holding JSON and blobs holding JSONB are written: embedded as JSON values,
// as JSON text in a string, or as their source (text as text, blob bytes in Base64).
enum TKivJsonValueFormat : std::uint8_t
{
    jvfEmbedded,
    jvfText,
    jvfSource
};

class TJSONExporter : public TDataSetExporter
{
public:
    bool Indented = true;
    TKivJsonValueFormat JsonValues = jvfEmbedded;

protected:
    void WriteBegin(QIODevice& stream) override;
    void WriteHeader(QIODevice& stream) override;
    void WriteRecord(QIODevice& stream, int recNo) override;
    // Writes the document built so far, also after an error in the record loop.
    void WriteEnd(QIODevice& stream) override;

private:
    [[nodiscard]] bool Listed(const TField* field) const;
    [[nodiscard]] TJSONValue FieldValue(TField* field) const;

    // The document's two arrays, between WriteBegin and WriteEnd; WriteEnd joins them.
    std::optional<TJSONValue> FColumns;
    std::optional<TJSONValue> FRows;
};

// The field type's name in the "columns" array ("text", "integer", …); empty for a type
// that is not written.
[[nodiscard]] QString JsonTypeName(TFieldType type);
