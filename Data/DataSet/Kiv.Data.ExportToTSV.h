// The TSV writer: field names and values separated by TAB, never quoted; a value holding
// TAB, CR or LF becomes "[INVALID_DATA]" and a blob "[BLOB_DATA]", and the error log
// says so once per export. Lines end in CR LF. The dataset's thread only.
#pragma once

#include "Kiv.Data.ExportToText.h"

class TTSVExporter : public TTextExporter
{
protected:
    void WriteHeader(QIODevice& stream) override;
    void WriteRecord(QIODevice& stream, int recNo) override;
    void WriteEnd(QIODevice& stream) override;
    [[nodiscard]] bool StoredWritable() const override { return true; }
    void AppendStoredText(const char* utf8, std::size_t size) override;
    void AppendStoredNumber(const char* text, std::size_t size) override { AppendStoredText(text, size); }
    void AppendStoredSeparator() override { AppendByte('\t'); }
    void AppendStoredBlob(const char*, std::size_t) override
    {
        FHasBlobs = true;
        AppendBytes("[BLOB_DATA]", 11);
    }

private:
    void WriteValue(const QString& text);
    [[nodiscard]] QString FieldValue(TField* field);

    bool FHasTabsOrCRLF = false;
    bool FHasBlobs = false;
};
