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

#include <memory>
#include <vector>

// One row of delimited text: texts, or Null for an unquoted empty CSV value.
using TVariantArray = std::vector<TVariant>;

class TTextParser : public TObject
{
public:
    // Reads from the stream's position; the encoding's preamble is skipped at the start
    // of the stream. The stream must outlive the reader.
    TTextParser(QIODevice& stream, const TEncoding& encoding);

    // The next row; an empty array when nothing is left (or, for CSV, for a row with an
    // error: LastError() then says what). Stream errors raise EReadError.
    virtual void ReadValues(TVariantArray& values) = 0;

    [[nodiscard]] const QString& LastError() const noexcept { return FLastError; }
    [[nodiscard]] bool Eof() const noexcept { return FEof; }
    [[nodiscard]] QChar Delimiter() const noexcept { return FDelimiter; }
    void SetDelimiter(QChar value) noexcept { FDelimiter = value; }

protected:
    // Adds the collected text (or Null) to the row and clears the collector.
    void AddValue(TVariantArray& values, bool asNull)
    {
        if (values.empty())
            values.reserve(InitialRowSize);
        if (asNull && FValue.Length() == 0)
            values.emplace_back(TVariant::Null());
        else
            values.emplace_back(FValue.ToString());
        FValue.Clear();
    }

    static constexpr std::size_t InitialRowSize = 64;

    QString FLastError;
    bool FEof = false;
    QChar FDelimiter = u',';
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
