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
    // The line reading has reached (a failed read names it).
    [[nodiscard]] virtual std::int64_t ReadingLine() const = 0;
};

// The TSV reader for a TAB delimiter, else the CSV reader with that delimiter, reading
// the stream from its start.
[[nodiscard]] std::unique_ptr<TImportReader> CreateImportReader(QIODevice& stream, const TEncoding& encoding,
                                                                QChar delimiter);

// The rows one pass read, with what the reader said after each, kept so that a second
// pass over the same text reads them instead of decoding and parsing the text again.
// That pays for files of few, large rows: a giant row is moved, not copied. Ordinary rows
// are copied back to back in large blocks, and only up to a budget: a file of many rows
// parses again faster than a second copy of it takes fresh memory. Replaying hands each
// row out once and frees the blocks passed.
class TKeptRows
{
public:
    TKeptRows();
    ~TKeptRows();
    TKeptRows(const TKeptRows&) = delete;
    TKeptRows& operator=(const TKeptRows&) = delete;

    // Keeps the row the reader has just read; a giant row is moved, not copied. False
    // once the copies pass the budget, or are bound to before the end (read of total
    // bytes of the input, when its size is known): the rows are then better read again.
    [[nodiscard]] bool Keep(TTextRow& row, const TImportReader& reader, std::int64_t read = 0,
                            std::int64_t total = 0);
    // A reader of the kept rows, in the order kept; the rows are handed over to it.
    [[nodiscard]] std::unique_ptr<TImportReader> Replay();

private:
    class TImpl;
    std::unique_ptr<TImpl> FImpl;
};
