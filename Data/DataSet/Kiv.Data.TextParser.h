// The base of the delimited-text readers: one row at a time as an array of variants,
// read through a character source over any stream. The grid's paste, the delimiter
// detection and the text import read CSV and TSV with them. One thread at a time.
#pragma once

#include "Kiv.System.FastStringBuilder.h"
#include "Kiv.System.SysUtils.h"
#include "Kiv.System.TextBuffers.h"
#include "Kiv.System.TextEncoding.h"
#include "Kiv.System.Variants.h"

#include <QChar>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

// One row of delimited text: texts, or Null for an unquoted empty CSV value.
using TVariantArray = std::vector<TVariant>;

class TTextParser : public TObject
{
public:
    // Reads from the stream's position; the encoding's preamble is skipped at the start
    // of the stream. The stream must outlive the reader. A seekable stream whose line
    // ends are all lone CRs (no LF anywhere after the position) is read with CR as the
    // line end; elsewhere a lone CR keeps its reader's own meaning.
    TTextParser(QIODevice& stream, const TEncoding& encoding);

    // The next row; an empty array when nothing is left (or, for CSV, for a row with an
    // error: LastError() then says what). Stream errors raise EReadError.
    virtual void ReadValues(TVariantArray& values) = 0;

    [[nodiscard]] const QString& LastError() const noexcept { return FLastError; }
    // What the last row read lost or merged although it was read (text after a closing
    // quote, an unterminated quote), "Line <n>, column <c>: <what>"; empty when nothing.
    [[nodiscard]] const QStringList& Warnings() const noexcept { return FWarnings; }
    [[nodiscard]] bool Eof() const noexcept { return FEof; }
    [[nodiscard]] QChar Delimiter() const noexcept { return FDelimiter; }
    void SetDelimiter(QChar value) noexcept { FDelimiter = value; }
    // The line of the input (from 1) on which the last row read began.
    [[nodiscard]] std::int64_t LineNumber() const noexcept { return FRowLine; }
    [[nodiscard]] bool LoneCRBreaksLines() const noexcept { return FLoneCRBreaks; }

protected:
    // Adds the collected text (or Null) to the row and clears the collector.
    void AddValue(TVariantArray& values, bool asNull)
    {
        // Rows of a file are mostly alike: a row handed on by move starts with the room
        // the last one took, so a kept row holds its values and no spare slots.
        if (values.capacity() == 0)
            values.reserve(FRowSizeHint);
        if (asNull && FValue.Length() == 0)
            values.emplace_back(TVariant::Null());
        else
            values.emplace_back(FValue.ToString());
        FValue.Clear();
    }

    // The next character, counting lines and columns as it goes.
    bool NextChar(QChar& c)
    {
        if (!FBuffer.GetChar(c))
            return false;
        if (c.unicode() == u'\n' || (FLoneCRBreaks && c.unicode() == u'\r')) {
            ++FLine;
            FColumn = 0;
        } else {
            ++FColumn;
        }
        return true;
    }
    void BeginRow()
    {
        FRowLine = FLine;
        FWarnings.clear();
    }
    void EndRow(const TVariantArray& values)
    {
        if (!values.empty())
            FRowSizeHint = values.size();
    }

    QString FLastError;
    QStringList FWarnings;
    bool FEof = false;
    bool FLoneCRBreaks = false;
    QChar FDelimiter = u',';
    std::int64_t FLine = 1;   // the line of the next character
    std::int64_t FColumn = 0; // the column of the last character on its line
    std::int64_t FRowLine = 0;
    std::size_t FRowSizeHint = 1;
    TBuffer FBuffer;
    TFastStringBuilder FValue; // the value being collected
};

// Creates a reader of one class on a stream, as the detectors try each candidate.
using TTextParserFactory = std::unique_ptr<TTextParser, TObjectDeleter> (*)(QIODevice& stream,
                                                                            const TEncoding& encoding);

template <class T>
std::unique_ptr<TTextParser, TObjectDeleter> CreateTextParser(QIODevice& stream, const TEncoding& encoding)
{
    return std::unique_ptr<TTextParser, TObjectDeleter>(new T(stream, encoding));
}

// Whether the bytes from the stream's position on hold CR line ends and no LF at all,
// in the encoding's code units; a sequential stream answers false. The position is
// restored; at most one 64 KiB block is held at a time.
[[nodiscard]] bool HoldsOnlyLoneCRLineEnds(QIODevice& stream, const TEncoding& encoding);
