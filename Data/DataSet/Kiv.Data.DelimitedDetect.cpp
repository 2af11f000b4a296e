/*
 * Both guesses work by trial: a sample goes through a real parser with candidate settings and the
 * outcome is scored. DetectDelimiter takes its sample from DelimiterSample, has TryDelimiter parse
 * it afresh for each candidate and keeps the best score. DetectDecimalSeparator parses one sample
 * with the delimiter it is given and tallies which number format the values fit. ForEachRow is the
 * reading loop of both and turns a parser's exception into false. Taking a sample moves the
 * caller's stream forward, so a caller that needs the same data again must reposition it.
 */
#include "Kiv.Data.DelimitedDetect.h"

#include "Kiv.Data.CSVParser.h"
#include "Kiv.Data.TSVParser.h"
#include "Kiv.Data.TextParser.h"
#include "Kiv.Data.Tools.h"

#include <QBuffer>
#include <QString>

#include <algorithm>
#include <limits>

namespace {

constexpr qint64 DelimiterSampleSize = 200000;
constexpr qint64 DecimalSampleSize = 1000000;
constexpr int MaxSampleRows = 256;

// A row of several empty values is not blank: its value count still tells something about the
// delimiter.
bool IsBlankRow(const TVariantArray& row)
{
    return row.size() == 1 && VarToStr(row[0]).trimmed().isEmpty();
}

// Reads up to maxRows rows (blank one-value rows among them) and hands the others to
// onRow. Answers false when the reader raised, which ends the reading.
template <class F>
bool ForEachRow(TTextParser& parser, int maxRows, F onRow)
{
    TVariantArray row;
    try {
        // Blank rows use up the limit too, so a sample full of them cannot prolong the loop.
        for (int read = 0; read < maxRows; ++read) {
            parser.ReadValues(row);
            if (row.empty())
                break;
            if (!IsBlankRow(row))
                onRow(row);
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// The smallest value count over the counted rows, or -1 when the candidate fails.
int TryDelimiter(const QByteArray& sample, bool wholeInput, const TEncoding& encoding,
                 TTextParserFactory factory, QChar delimiter)
{
    QBuffer stream;
    stream.setData(sample);
    stream.open(QIODevice::ReadOnly);
    const auto parser = factory(stream, encoding);
    parser->SetDelimiter(delimiter);
    int minimum = std::numeric_limits<int>::max();
    int maximum = 0;
    int previous = -1;
    // The last row is never counted: the sample's end may have cut it. A trial that
    // fails to read changes nothing.
    const bool complete = ForEachRow(*parser, MaxSampleRows, [&](const TVariantArray& row) {
        // A row is counted only once the next one arrives, which leaves the last one in previous.
        // Rows of 3, 3 and 1 values give 3 for both minimum and maximum.
        if (previous >= 0) {
            minimum = std::min(minimum, previous);
            maximum = std::max(maximum, previous);
        }
        previous = static_cast<int>(row.size());
    });
    if (!complete)
        return -1;
    // A text of one row (a header alone) cannot have been cut when it is the whole input:
    // it counts when the candidate splits it at all.
    if (previous >= 2 && maximum == 0 && wholeInput)
        return previous;
    // The smallest count must reach half of the largest, rounded down: 2 and 5 pass because 5 / 2
    // is 2, while 2 and 6 fail. With no row counted, minimum is still the largest int and the
    // candidate fails.
    if (maximum >= minimum && minimum >= maximum / 2)
        return minimum;
    return -1;
}

QByteArray DelimiterSample(QIODevice& stream, const TEncoding& encoding)
{
    QByteArray sample = stream.read(DelimiterSampleSize);
    // A full sample may end inside a multi-byte character, so UTF-8 is cut back to just after its
    // last line break, a byte that never occurs within such a character. In UTF-16, for one, the
    // same byte can be half of another character, so other encodings stay as read.
    if (sample.size() == DelimiterSampleSize && encoding.CodePage() == TEncoding::CodePageUTF8) {
        const qsizetype lastBreak = std::max(sample.lastIndexOf('\r'), sample.lastIndexOf('\n'));
        if (lastBreak >= 0)
            sample.truncate(std::max<qsizetype>(lastBreak + 1, 1));
    }
    return sample;
}

} // namespace

QChar DetectDelimiter(QIODevice& stream, const TEncoding* encoding)
{
    if (!encoding)
        return QChar(0);
    const QByteArray sample = DelimiterSample(stream, *encoding);
    const bool wholeInput = stream.atEnd();
    const QString text = encoding->GetString(sample);

    int bestScore = 0;
    QChar result(0);
    const auto consider = [&](TTextParserFactory factory, QChar candidate) {
        const int score = TryDelimiter(sample, wholeInput, *encoding, factory, candidate);
        // Strictly greater, so the earlier candidate wins a tie. Several rows that the comma does
        // not split score 1, and a later candidate then needs at least 2.
        if (score > bestScore) {
            bestScore = score;
            result = candidate;
        }
    };
    consider(&CreateTextParser<TCSVParser>, u',');
    consider(&CreateTextParser<TCSVParser>, u';');
    consider(&CreateTextParser<TTSVParser>, u'\t');
    static constexpr char16_t Punctuation[] = u"!#$%&()*+-./:<=>?@[\\]{|}~";
    // The view ends before the literal's closing NUL, which a loop over the array itself would
    // take as a candidate.
    for (const char16_t candidate : std::u16string_view(Punctuation)) {
        if (text.contains(QChar(candidate)))
            consider(&CreateTextParser<TCSVParser>, QChar(candidate));
    }
    return result;
}

QChar DetectDecimalSeparator(QIODevice& stream, const TEncoding* encoding, QChar delimiter, bool skipFirstRow)
{
    if (delimiter == u',')
        return u'.';
    const TNumberFormatSettings commaSettings{u',', u'.'};
    const TNumberFormatSettings pointSettings{u'.', u','};
    int commaCount = 0;
    int pointCount = 0;
    if (encoding) {
        QBuffer sample;
        sample.setData(stream.read(DecimalSampleSize));
        sample.open(QIODevice::ReadOnly);
        const auto parser = delimiter == u'\t' ? CreateTextParser<TTSVParser>(sample, *encoding)
                                               : CreateTextParser<TCSVParser>(sample, *encoding);
        parser->SetDelimiter(delimiter);
        TVariantArray header;
        try {
            if (skipFirstRow)
                parser->ReadValues(header);
        } catch (const std::exception&) {
            return u',';
        }
        // A reading error ends the count with what was counted.
        (void)ForEachRow(*parser, MaxSampleRows, [&](const TVariantArray& row) {
            for (const TVariant& value : row) {
                const QString text = VarToStr(value).trimmed();
                const qsizetype point = text.indexOf(u'.');
                const qsizetype comma = text.indexOf(u',');
                double number = 0;
                // With both characters present the later one is taken as the decimal separator:
                // "1.234,56" is tried with commaSettings, "1,234.56" with pointSettings. With one
                // present, that one is tried as the decimal separator, and a value with neither
                // counts for no side.
                if (point >= 0 && comma >= 0) {
                    if (point < comma && TryStrToFloatGrouped(text, number, commaSettings))
                        ++commaCount;
                    else if (comma < point && TryStrToFloatGrouped(text, number, pointSettings))
                        ++pointCount;
                } else if (comma >= 0) {
                    if (TryStrToFloatGrouped(text, number, commaSettings))
                        ++commaCount;
                } else if (point >= 0) {
                    if (TryStrToFloatGrouped(text, number, pointSettings))
                        ++pointCount;
                }
            }
        });
    }
    return pointCount > commaCount ? QChar(u'.') : QChar(u',');
}
