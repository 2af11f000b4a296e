// The delimited-text reader behind the import, reached through a narrow interface.
#pragma once

#include "Kiv.Data.TextParser.h"

#include "Kiv.System.TextEncoding.h"
#include "Kiv.System.Variants.h"

#include <QChar>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class TImportReader
{
public:
    virtual ~TImportReader() = default;
    // As the delimited-text readers: an empty row at the end or for a row with an error.
    virtual void ReadValues(TVariantArray& values) = 0;
    virtual void ReadRow(TTextRow& row) = 0;
    [[nodiscard]] virtual bool Eof() const = 0;
    [[nodiscard]] virtual QString LastError() const = 0;
    // What the last row lost or merged although it was read.
    [[nodiscard]] virtual const QStringList& Warnings() const = 0;
    // The line of the input on which the last row began.
    [[nodiscard]] virtual std::int64_t LineNumber() const = 0;
};

// The TSV reader for a TAB delimiter, else the CSV reader with that delimiter, reading
// the stream from its start.
[[nodiscard]] std::unique_ptr<TImportReader> CreateImportReader(QIODevice& stream, const TEncoding& encoding,
                                                                QChar delimiter);
