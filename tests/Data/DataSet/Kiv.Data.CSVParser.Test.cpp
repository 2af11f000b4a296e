/*
 * Feeds byte strings, files and generated devices to the CSV and TSV parsers and checks the rows,
 * errors, line numbers and warnings they give. Two loops drain a parser into a TRead, one through
 * variants and one through row blocks, and ReadCsv requires them to agree. Other groups bound peak
 * memory, compare with the sqlite3 shell's import, and read the same text as UTF-8, as UTF-16 and
 * in small pieces. An empty row from the parser means either a refused row or the end of the
 * input, and Eof tells which.
 */
#include "Kiv.Data.CSVParser.h"
#include "Kiv.Data.TSVParser.h"

#include "VariantPrinters.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// A row as texts, "<null>" for Null, so whole rows compare and print readably.
using TRow = std::vector<QString>;

const QString NullText = QStringLiteral("<null>");

// Null becomes the marker text and an empty value stays empty, so the two remain distinct in a
// comparison.
TRow RowTexts(const TVariantArray& values)
{
    TRow row;
    for (const TVariant& value : values)
        row.push_back(value.IsNull() ? NullText : value.AsString());
    return row;
}

// Rows and Lines grow together, so Lines[i] belongs to Rows[i]. A refused row adds to Errors only
// and leaves no gap in the other two.
struct TRead
{
    std::vector<TRow> Rows;
    std::vector<QString> Errors; // LastError of each call that gave an empty row before the end
    std::vector<std::pair<std::int64_t, QStringList>> Lines; // each row's line and warnings
};

// An empty line in the input still gives one Null, so a row of size zero is free to signal a
// refused row or the end. The loop stops only when the row is empty and Eof is true; a refused row
// is noted and reading goes on.
TRead ReadAll(TTextParser& parser)
{
    TRead result;
    TVariantArray values;
    for (;;) {
        parser.ReadValues(values);
        if (values.empty()) {
            if (parser.Eof())
                break;
            result.Errors.push_back(parser.LastError());
            continue;
        }
        result.Rows.push_back(RowTexts(values));
        // Taken before the next read, because the line number and warnings describe the row just
        // read.
        result.Lines.emplace_back(parser.LineNumber(), parser.Warnings());
    }
    return result;
}

// The same through the row blocks.
TRead ReadAllRows(TTextParser& parser)
{
    // The row and the variants are reused for the whole input, so leftovers from a longer earlier
    // row would show as extra values in a shorter one.
    TRead result;
    TTextRow row;
    TVariantArray values;
    for (;;) {
        parser.ReadRow(row);
        if (row.empty()) {
            if (parser.Eof())
                break;
            result.Errors.push_back(parser.LastError());
            continue;
        }
        row.ToVariants(values);
        result.Rows.push_back(RowTexts(values));
        result.Lines.emplace_back(parser.LineNumber(), parser.Warnings());
    }
    return result;
}

// Reads with both readers (variants, row blocks): they must agree value for value.
TRead ReadCsv(const QByteArray& bytes, const TEncoding& encoding = TEncoding::UTF8(), QChar delimiter = u',')
{
    // Each reader gets a stream and a parser of its own, so both begin at the first byte and
    // neither sees state left by the other.
    const auto read = [&](auto&& readAll) {
        QBuffer stream;
        stream.setData(bytes);
        stream.open(QIODevice::ReadOnly);
        TCSVParser parser(stream, encoding);
        parser.SetDelimiter(delimiter);
        return readAll(parser);
    };
    const TRead byValues = read([](TTextParser& parser) { return ReadAll(parser); });
    const TRead byRows = read([](TTextParser& parser) { return ReadAllRows(parser); });
    // A difference is recorded as a failure, but the test still goes on with the variant reader's
    // result.
    EXPECT_EQ(byRows.Rows, byValues.Rows) << "the row reader differs";
    EXPECT_EQ(byRows.Errors, byValues.Errors) << "the row reader differs";
    EXPECT_EQ(byRows.Lines, byValues.Lines) << "the row reader differs";
    return byValues;
}

struct TCsvCase
{
    const char* Name;
    QByteArray Input;
    std::vector<TRow> Rows;
};

void PrintTo(const TCsvCase& c, std::ostream* os)
{
    *os << c.Name;
}

class CsvRows : public ::testing::TestWithParam<TCsvCase>
{};

TEST_P(CsvRows, ReadAsExpected)
{
    const TRead read = ReadCsv(GetParam().Input);
    EXPECT_EQ(read.Rows, GetParam().Rows);
    EXPECT_TRUE(read.Errors.empty());
}

const QString N = NullText;

// Entries with a NUL give their length, 8 and 10 bytes, or the literal would be cut there. The
// lone CR cases show two readings: in "a\rb\nc" the input has a line feed, so the CR only
// separates the values a and b, while in an input without line feeds each CR outside quotes ends a
// row. A NUL outside quotes ends everything: of "a,b\0c,d\ne\n" only a and b remain.
const TCsvCase CsvCases[] = {
    {"NullAndEmptyText", "a,,\"\",b", {{"a", N, "", "b"}}},
    {"DoubledQuoteAndLineBreakInQuotes", "\"say \"\"hi\"\"\r\nnow\",x\r\n", {{"say \"hi\"\r\nnow", "x"}}},
    {"LfAndCrLfBothEndRows", "a,b\nc,d\r\ne,f", {{"a", "b"}, {"c", "d"}, {"e", "f"}}},
    {"LoneCrContinuesTheRow", "a\rb\nc", {{"a", "b"}, {"c"}}},
    {"EmptyLinesGiveOneNull", "a\n\r\n\nb\n", {{"a"}, {N}, {N}, {"b"}}},
    {"TrailingDelimiterGivesNull", "a,\n,\n", {{"a", N}, {N, N}}},
    {"RaggedRowsKeepTheirLengths", "a,b,c\nd\ne,f\n", {{"a", "b", "c"}, {"d"}, {"e", "f"}}},
    {"TextAfterClosingQuoteIsDropped", "\"ab\"cd,e\n", {{"ab", "e"}}},
    {"UnterminatedQuoteAtTheEndIsAddedAsRead", "a,\"open\nstill", {{"a", "open\nstill"}}},
    {"EmptyQuotedAtTheEnd", "a,\"\"", {{"a", ""}}},
    {"NulInsideQuotesIsData", QByteArray("\"a\0b\",c\n", 8), {{QString::fromUtf16(u"a\0b", 3), "c"}}},
    {"NulOutsideQuotesEndsTheInput", QByteArray("a,b\0c,d\ne\n", 10), {{"a", "b"}}},
    {"MarkInsideTheTextIsData",
     "a,\xEF\xBB\xBF"
     "b\n\xEF\xBB\xBF\n",
     {{"a", QStringLiteral("\uFEFFb")}, {QStringLiteral("\uFEFF")}}},
    {"Utf8MarkIsSkipped", "\xEF\xBB\xBFh1,h2\n1,2\n", {{"h1", "h2"}, {"1", "2"}}},
    {"EmptyFile", "", {}},
    {"OnlyALineBreak", "\r\n", {{N}}},
    {"LoneCrFileEndsRowsAtCr", "a,b\rc,\"d\re\"\r\rf", {{"a", "b"}, {"c", "d\re"}, {N}, {"f"}}},
    {"LoneCrKeepsContinuingWhereLfEndsLines", "a\rb\nc\rd\n", {{"a", "b"}, {"c", "d"}}},
};

// The case names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CsvRows, ::testing::ValuesIn(CsvCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(CsvErrors, QuoteInsideAnUnquotedValueDiscardsThatRowOnly)
{
    // The second line is dropped whole, including its good value d, and reading resumes at the
    // third line.
    const TRead read = ReadCsv("x,y\nab\"c,d\nz\n");
    EXPECT_EQ(read.Rows, (std::vector<TRow>{{"x", "y"}, {"z"}}));
    EXPECT_EQ(read.Errors,
              std::vector<QString>{QStringLiteral("CSV parser error: unexpected double-quote character.")});
}

TEST(CsvErrors, TheErrorLastsUntilTheNextRow)
{
    QBuffer stream;
    stream.setData("ab\"c\nd\n");
    stream.open(QIODevice::ReadOnly);
    TCSVParser parser(stream, TEncoding::UTF8());
    TVariantArray values;
    parser.ReadValues(values);
    // The bad line comes first and another follows, so the empty row must not be taken for the end
    // of the input.
    EXPECT_TRUE(values.empty());
    EXPECT_FALSE(parser.Eof());
    EXPECT_EQ(parser.LastError(), QStringLiteral("CSV parser error: unexpected double-quote character."));
    parser.ReadValues(values);
    EXPECT_EQ(RowTexts(values), TRow{"d"});
    // A row that reads well clears the error, so a caller has to fetch it before reading on.
    EXPECT_EQ(parser.LastError(), QString());
}

// The line of the input a row began on, counting the line breaks inside quoted values.
TEST(CsvLines, RowsKnowTheLineTheyBeganOn)
{
    for (const auto& [input, lines] : std::vector<std::pair<QByteArray, std::vector<std::int64_t>>>{
             {"h\n\"a\nb\nc\"\nd\r\n\ne", {1, 2, 5, 6, 7}},
             {"h\r\"a\rb\"\rc\r", {1, 2, 4}},
         }) {
        std::vector<std::int64_t> seen;
        for (const auto& line : ReadCsv(input).Lines)
            seen.push_back(line.first);
        EXPECT_EQ(seen, lines) << input.toStdString();
    }
}

// Malformed quoting keeps its reading, and says what it lost or merged.
TEST(CsvWarnings, DroppedTextAndUnterminatedQuotesAreReported)
{
    const TRead read = ReadCsv("x\n\"abc\"def,\"g\"h\"\"i\nok\n1,\"open\nrest\n");
    std::vector<std::pair<TRow, QStringList>> rows;
    // Pairs each row with its warnings through the shared index.
    for (std::size_t i = 0; i < read.Rows.size(); ++i)
        rows.emplace_back(read.Rows[i], read.Lines[i].second);
    const std::vector<std::pair<TRow, QStringList>> expected{
        {{"x"}, {}},
        {{"abc", "g\""},
         {"Line 2, column 6: text after a closing quote was dropped",
          "Line 2, column 13: text after a closing quote was dropped",
          "Line 2, column 16: text after a closing quote was dropped"}},
        {{"ok"}, {}},
        {{"1", "open\nrest\n"},
         {"Line 4, column 3: a quote opened here is never closed; the rest of the input was read as one "
          "value"}},
    };
    EXPECT_EQ(rows, expected);
}

TEST(CsvDelimiter, AnyDelimiterSeparatesAndCommaBecomesData)
{
    EXPECT_EQ(ReadCsv("1,5;\"x;y\";\n", TEncoding::UTF8(), u';').Rows,
              (std::vector<TRow>{{"1,5", "x;y", N}}));
}

// A row block read into again takes the new row whole, whether it is longer or shorter;
// a copy keeps its own values, and a row moved away leaves one that reads anew.
TEST(CsvRowBlocks, ReusedMovedAndCopiedBlocksKeepTheirRows)
{
    // Four rows of very different sizes: two short values, a 3000-character row, a single z, and a
    // row of 20000 characters. Each passes through the same block, so it has to grow, shrink and
    // grow again.
    QBuffer stream;
    stream.setData("a,bb\n" + QByteArray(3000, 'x') + ",\"\",\nz\n" + QByteArray(20000, 'y') + ",,\"\"\n");
    stream.open(QIODevice::ReadOnly);
    TCSVParser parser(stream, TEncoding::UTF8());
    TTextRow row;
    parser.ReadRow(row);
    std::vector<TTextRow> kept;
    kept.push_back(std::move(row));
    // The moved-from block is checked as empty and then handed to the parser again, so moving must
    // leave it usable.
    EXPECT_TRUE(row.empty());
    parser.ReadRow(row);
    // The copy is taken before the next read overwrites the block and is examined only afterwards,
    // so it cannot share the block's storage.
    const TTextRow second = row;
    parser.ReadRow(row);
    TVariantArray values;
    kept[0].ToVariants(values);
    EXPECT_EQ(RowTexts(values), (TRow{"a", "bb"}));
    second.ToVariants(values);
    EXPECT_EQ(RowTexts(values), (TRow{QString(3000, u'x'), "", N}));
    // The text form of a Null is an empty string as well, so only isNull can show that a quoted
    // empty value was kept as a value.
    EXPECT_FALSE(second.Text(1).isNull()) << "a quoted empty value is an empty text";
    row.ToVariants(values);
    EXPECT_EQ(RowTexts(values), TRow{"z"});
    EXPECT_EQ(row.Utf8(0), "z");
    // Past 16 KiB the ends take more room, with the same marks.
    parser.ReadRow(row);
    const TTextRow large = row;
    large.ToVariants(values);
    EXPECT_EQ(RowTexts(values), (TRow{QString(20000, u'y'), N, ""}));
    // Each y is one byte in UTF-8, so the byte count equals the character count.
    EXPECT_EQ(large.Utf8(0).size(), 20000u);
}

// Rows read as variants keep their own values after the reader moves on; setting or
// adding a value changes that row only, and a row read into again holds the new row.
TEST(CsvVariantRows, KeptCopiedAndChangedRowsHoldTheirValues)
{
    QBuffer stream;
    stream.setData("a,,\"\"\n\"x\"\"y\",\xC3\xA9\nlast\n");
    stream.open(QIODevice::ReadOnly);
    TCSVParser parser(stream, TEncoding::UTF8());
    std::vector<TVariantArray> kept;
    TVariantArray row;
    // Stops at the first empty row, which would be a refused row as well as the end; the count
    // checked below shows that all three rows arrived. Each row is moved out, so the parser next
    // fills a moved-from array.
    for (parser.ReadValues(row); !row.empty(); parser.ReadValues(row))
        kept.push_back(std::move(row));
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(RowTexts(kept[0]), (TRow{"a", N, ""}));
    EXPECT_TRUE(kept[0].IsNull(1));
    EXPECT_FALSE(kept[0].IsNull(2)) << "a quoted empty value is an empty text";
    EXPECT_EQ(RowTexts(kept[1]), (TRow{"x\"y", QString::fromUtf8("\xC3\xA9")}));

    // A row that came from the parser is copied, then changed and extended. The source is checked
    // again below, so the change must not reach back through shared storage.
    TVariantArray changed = kept[1];
    changed.Set(0, TVariant(std::int64_t(5)));
    changed.push_back(TVariant::Null());
    ASSERT_EQ(changed.size(), 3u);
    EXPECT_EQ(changed[0], TVariant(std::int64_t(5)));
    EXPECT_EQ(changed[1], TVariant(QString::fromUtf8("\xC3\xA9")));
    EXPECT_TRUE(changed.back().IsNull());
    EXPECT_EQ(RowTexts(kept[1]), (TRow{"x\"y", QString::fromUtf8("\xC3\xA9")}))
        << "the copy is a row of its own";

    // Assigns a one-value row over one that has three values, one of them added by hand; none of
    // the old ones may remain.
    changed = kept[2];
    EXPECT_EQ(RowTexts(changed), TRow{"last"});
    const TVariantArray listed{TVariant(1), TVariant::Null()};
    EXPECT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed.front(), TVariant(1));
    EXPECT_TRUE(listed.IsNull(1));
}

// Files in other encodings: the expected rows are the decoded texts.
struct TEncodedCase
{
    const char* Name;
    int CodePage;
    QByteArray Bytes;
    std::vector<TRow> Rows;
};

void PrintTo(const TEncodedCase& c, std::ostream* os)
{
    *os << c.Name;
}

class CsvEncodings : public ::testing::TestWithParam<TEncodedCase>
{};

TEST_P(CsvEncodings, ReadAsDecodedTexts)
{
    EXPECT_EQ(ReadCsv(GetParam().Bytes, TEncoding::GetEncoding(GetParam().CodePage)).Rows, GetParam().Rows);
}

// In the lone CR file the last character is U+010A, whose first byte is 0A. It must not count as a
// line feed, so the search for line ends has to look at characters and not at bytes. In the
// surrogate case the pair D83D DE00 becomes one character, while the unpaired halves are kept as
// they are. The lengths keep the zero bytes that each UTF-16 text contains.
const TEncodedCase EncodedCases[] = {
    {"Utf16WithMark",
     1200,
     QByteArray("\xFF\xFE"
                "a\0,\0\xE9\0\n\0\"\0x\0\"\0",
                16),
     {{"a", QStringLiteral("\u00E9")}, {"x"}}},
    {"Windows1252",
     1252,
     QByteArray("caf\xE9,\x80\r\n"),
     {{QStringLiteral("caf\u00E9"), QStringLiteral("\u20AC")}}},
    {"Utf16LoneCrFile",
     1200,
     QByteArray("a\0,\0b\0\r\0c\0\r\0\x0A\x01", 14),
     {{"a", "b"}, {"c"}, {QStringLiteral("\u010A")}}},
    {"Utf16SurrogatesPairedAndLone",
     1200,
     QByteArray("\x3D\xD8\x00\xDE,\0\x00\xD8"
                "a\0,\0\x00\xDC\n\0\x3D\xD8",
                18),
     {{QString::fromUtf16(u"\U0001F600"),
       QString::fromUtf16(u"\xD800"
                          u"a",
                          2),
       QString::fromUtf16(u"\xDC00", 1)},
      {QString::fromUtf16(u"\xD83D", 1)}}},
    {"ShiftJis",
     932,
     QByteArray("\x93\x8C,\x8B\x9E\n"),
     {{QStringLiteral("\u6771"), QStringLiteral("\u4EAC")}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, CsvEncodings, ::testing::ValuesIn(EncodedCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A device that makes a long line on the fly: nothing of the input is held in whole.
class TGeneratedLine : public QIODevice
{
public:
    // Opened on construction, so a test can pass it straight to a parser.
    explicit TGeneratedLine(qint64 size) : FSize(size) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // Never goes past the promised size; once all has been handed out the count is 0.
        const qint64 count = std::min(maxSize, FSize - FDone);
        // The comma falls on each hundredth character, counted from the start of the input and not
        // of this block, so the pattern does not depend on how much is asked for at a time.
        for (qint64 i = 0; i < count; ++i)
            data[i] = (FDone + i) % 100 == 99 ? ',' : 'x';
        FDone += count;
        // The last character becomes the line feed. With a size that is a multiple of 100 it
        // replaces a comma, so the row ends after a full value and not with an extra Null. The
        // count is tested because a read after the end would otherwise write in front of the
        // block.
        if (FDone == FSize && count > 0)
            data[count - 1] = '\n';
        return count;
    }
    // Read only: a write reports failure.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 FSize;
    qint64 FDone = 0;
};

// Reads the highest resident size the kernel has recorded for this process. The number follows the
// six characters of "VmHWM:", and stol skips the blanks before it and stops at the unit after it.
// Where the file or the line is missing the result is empty, and the tests skip.
std::optional<long> PeakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return std::nullopt;
}

// Asks the kernel to set the recorded peak back to the present size, so memory used by earlier
// tests does not hide growth in this one. The flush forces the write out, since a refusal only
// shows then; a file that did not open gives false too.
bool ResetPeakResident()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return static_cast<bool>(clear.flush());
}

} // namespace

// The bounds scale with the input: 16 MB shows a copy of it as well as 100 MB did, in
// a fraction of the time.
TEST(CsvLongLine, LongLineIsReadInBoundedMemory)
{
#if defined(DORVANE_ASAN)
    GTEST_SKIP() << "peak memory under AddressSanitizer includes its shadow memory and quarantine";
#elif defined(DORVANE_TSAN)
    GTEST_SKIP() << "peak memory under ThreadSanitizer includes its shadow memory";
#endif
    constexpr qint64 Size = 16 * 1000 * 1000;
    // The reset comes before the reading, so the check also leaves a fresh peak for the baseline
    // below.
    if (!ResetPeakResident() || !PeakResidentKiB())
        GTEST_SKIP() << "this kernel does not let a process reset and read its peak memory";
    const long before = *PeakResidentKiB();
    TGeneratedLine input(Size);
    TCSVParser parser(input, TEncoding::UTF8());
    TVariantArray values;
    parser.ReadValues(values);
    // 16,000,000 characters in groups of 100 give 160,000 values. The test stops if that fails,
    // because front() needs at least one.
    ASSERT_EQ(values.size(), std::size_t(Size / 100));
    EXPECT_EQ(values.front().AsString(), QString(99, u'x'));
    qint64 characters = 0;
    for (const TVariant& value : values)
        characters += value.AsString().size();
    // 160,000 values of 99 characters are 15,840,000: all but the commas and the line feed.
    EXPECT_EQ(characters, Size / 100 * 99);
    // A second read finds nothing, so the final line feed was taken with the row and does not open
    // an empty one.
    parser.ReadValues(values);
    EXPECT_TRUE(values.empty());
    EXPECT_TRUE(parser.Eof());
    // The row itself is 160,000 texts of 99 characters (about 40 MB); a copy of the
    // whole input in bytes and in characters (48 MB) would show above this bound.
    const long growthKiB = *PeakResidentKiB() - before;
    EXPECT_LT(growthKiB, 80L * 1024) << "peak memory grew by " << growthKiB << " KiB";
}

TEST(CsvLongLine, LongValueIsReadInBoundedMemory)
{
#if defined(DORVANE_ASAN)
    GTEST_SKIP() << "peak memory under AddressSanitizer includes its shadow memory and quarantine";
#elif defined(DORVANE_TSAN)
    GTEST_SKIP() << "peak memory under ThreadSanitizer includes its shadow memory";
#endif
    constexpr qint64 Size = 16 * 1000 * 1000;
    // The whole input is one quoted value: quotes at the first and last but one byte, then a line
    // feed. It is built before the baseline, so its own 16 MB do not count as growth.
    QByteArray bytes(Size, 'v');
    bytes[0] = '"';
    bytes[Size - 2] = '"';
    bytes[Size - 1] = '\n';
    if (!ResetPeakResident() || !PeakResidentKiB())
        GTEST_SKIP() << "this kernel does not let a process reset and read its peak memory";
    const long before = *PeakResidentKiB();
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    TCSVParser parser(stream, TEncoding::UTF8());
    TVariantArray values;
    parser.ReadValues(values);
    ASSERT_EQ(values.size(), 1u);
    // The two quotes and the line feed are not part of the value, which leaves 15,999,997
    // characters.
    EXPECT_EQ(values[0].AsString().size(), Size - 3);
    // The collector, grown by doubling past 32 MB of characters, and the value's own copy:
    // about 70 MB; a copy of the whole input in characters (32 MB) would pass the bound.
    const long growthKiB = *PeakResidentKiB() - before;
    EXPECT_LT(growthKiB, 95L * 1024) << "peak memory grew by " << growthKiB << " KiB";
}

// Rows kept as variants cost about what their text and one small block each do, where a
// variant and a heap string per value would cost four times as much.
TEST(CsvKeptRows, RowsKeptAsVariantsCostLittleMoreThanOneBlockEach)
{
#if defined(DORVANE_ASAN)
    GTEST_SKIP() << "peak memory under AddressSanitizer includes its shadow memory and quarantine";
#elif defined(DORVANE_TSAN)
    GTEST_SKIP() << "peak memory under ThreadSanitizer includes its shadow memory";
#endif
    constexpr int Rows = 200000;
    QByteArray bytes;
    for (int i = 0; i < Rows; ++i)
        bytes += QByteArray::number(i) + ",t\xC3\xA9xt " + QByteArray::number(i % 97) + ",,3.25\n";
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    std::vector<TVariantArray> kept;
    // Room for all rows is reserved up front, because a vector growing during the measurement
    // would hold its old and new storage at once and raise the peak.
    kept.reserve(Rows);
    if (!ResetPeakResident() || !PeakResidentKiB())
        GTEST_SKIP() << "this kernel does not let a process reset and read its peak memory";
    const long before = *PeakResidentKiB();
    TCSVParser parser(stream, TEncoding::UTF8());
    TVariantArray row;
    for (parser.ReadValues(row); !row.empty(); parser.ReadValues(row))
        kept.push_back(std::move(row));
    // The loop also ends at a refused row, so the count makes sure that the memory figure covers
    // all 200,000 rows.
    ASSERT_EQ(kept.size(), std::size_t(Rows));
    EXPECT_EQ(RowTexts(kept[Rows - 1]),
              (TRow{QString::number(Rows - 1),
                    QString::fromUtf8("t\xC3\xA9xt ") + QString::number((Rows - 1) % 97), N, "3.25"}));
    // About 48 bytes a row in its block; variants would take near 300.
    const long growthKiB = *PeakResidentKiB() - before;
    // 200,000 rows at 120 bytes each are 23,437 KiB, which leaves room above the expected block
    // size and stays well below the cost of separate variants.
    EXPECT_LT(growthKiB, long(Rows) * 120 / 1024) << "peak memory grew by " << growthKiB << " KiB";
}

namespace {

// The sqlite3 shell's own CSV import of the same file, read back as texts; the shell
// cannot store NULL from CSV, so an unquoted empty value compares as the empty text.
class CsvAgainstShell : public ::testing::TestWithParam<TCsvCase>
{
protected:
    // Skipping here also keeps the test body from running. The temporary directory is asserted
    // only after that, as it is of no use without the shell.
    void SetUp() override
    {
        FShell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        if (FShell.isEmpty())
            GTEST_SKIP() << "the sqlite3 shell is not installed (package sqlite3)";
        ASSERT_TRUE(FDir.isValid());
    }

    // Creates a table with the given number of columns, lets the shell import the file into it and
    // returns the stored values in insertion order. Because the table exists beforehand, the first
    // line is imported as data and not used for column names.
    std::vector<TRow> ShellRows(const QString& csvName, std::size_t columns)
    {
        QStringList names;
        QStringList hexes;
        for (std::size_t i = 1; i <= columns; ++i) {
            names << QStringLiteral("c%1").arg(i);
            // The values are printed as hex, so line breaks, commas and quotes inside them cannot
            // disturb the splitting of the output: "a,1" comes out as 612C31.
            hexes << QStringLiteral("hex(c%1)").arg(i);
        }
        const QString script = QStringLiteral("CREATE TABLE t(%1);\n.import --csv \"%2\" t\n"
                                              "SELECT %3 FROM t ORDER BY rowid;\n")
                                   .arg(names.join(u','), csvName, hexes.join(QStringLiteral("||','||")));
        QProcess shell;
        shell.start(FShell, {FDir.filePath(QStringLiteral("shell.db"))});
        EXPECT_TRUE(shell.waitForStarted());
        shell.write(script.toUtf8());
        // Closing its input is what makes the shell end; otherwise the wait below would run into
        // its time limit.
        shell.closeWriteChannel();
        EXPECT_TRUE(shell.waitForFinished(60000));
        // The shell reports import problems on its error output, so anything there fails the test.
        EXPECT_EQ(QString::fromUtf8(shell.readAllStandardError()), QString());
        std::vector<TRow> rows;
        const QList<QByteArray> lines = shell.readAllStandardOutput().split('\n');
        for (const QByteArray& line : lines) {
            // The output ends in a line break, which leaves an empty last piece. A one-column row
            // holding an empty value would look the same, so the cases need at least two columns.
            if (line.isEmpty())
                continue;
            TRow row;
            for (const QByteArray& hex : line.split(','))
                row.push_back(QString::fromUtf8(QByteArray::fromHex(hex)));
            rows.push_back(row);
        }
        return rows;
    }

    QString FShell;
    // A new directory for each test, so the database file is new too and creating the table cannot
    // meet an old one.
    QTemporaryDir FDir;
};

TEST_P(CsvAgainstShell, ReadsTheRowsTheShellImports)
{
    const QString csvName = FDir.filePath(QStringLiteral("in.csv"));
    QFile file(csvName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(GetParam().Input);
    // Closed before either reader starts, so that the bytes are on disk when the shell opens the
    // file.
    file.close();

    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    TCSVParser parser(file, TEncoding::UTF8());
    std::vector<TRow> ours = ReadAll(parser).Rows;
    std::size_t columns = 0;
    for (TRow& row : ours) {
        // The widest row sets the number of columns of the shell's table.
        columns = std::max(columns, row.size());
        for (QString& value : row) {
            if (value == NullText)
                value.clear();
        }
    }
    // A parser that returned no rows would leave nothing to build a table from, so the test stops
    // here.
    ASSERT_GT(columns, 0u);
    EXPECT_EQ(ours, ShellRows(csvName, columns));
}

// The expected rows stay empty, since they come from the shell.
const TCsvCase ShellCases[] = {
    {"Plain", "a,b,c\n1,2,3\n", {}},
    {"CrLfLineEnds", "a,b\r\nc,d\r\n", {}},
    {"NoFinalLineEnd", "a,b\nc,d", {}},
    {"QuotesAndDoubledQuotes", "\"a,1\",\"say \"\"hi\"\"\"\n\"\"\"\",x\n", {}},
    {"LineBreaksInQuotes", "\"line1\nline2\",\"cr\r\nlf\"\nz,y\n", {}},
    {"EmptyFields", "a,,c\n,,\n\"\",\"\",x\n", {}},
    {"ByteOrderMark", "\xEF\xBB\xBFh1,h2\nv1,v2\n", {}},
    {"Unicode", "\xC3\xA9t\xC3\xA9,\xE6\x9D\xB1\xE4\xBA\xAC\n\xF0\x9F\x98\x80,x\n", {}},
    {"SpacesKept", " a , b \n\" c \",d\n", {}},
};

INSTANTIATE_TEST_SUITE_P(Files, CsvAgainstShell, ::testing::ValuesIn(ShellCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace

// UTF-8 is read as bytes straight into the rows; every other encoding goes through the
// decoder character by character. Both must give the same rows, errors, lines and
// warnings (columns count UTF-16 units), and so must UTF-8 that arrives a few bytes per
// read, with characters, the byte order mark and line ends cut between reads.
namespace {

// Hands out at most piece bytes per read; a sequential one cannot be sought back.
class TPieces : public QIODevice
{
public:
    TPieces(QByteArray bytes, qint64 piece, bool sequential)
        : FBytes(std::move(bytes)), FPiece(piece), FSequential(sequential)
    {
        // Unbuffered keeps QIODevice from reading ahead into a buffer of its own, which would join
        // the small pieces before the parser sees them.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return FSequential; }
    qint64 size() const override { return FSequential ? 0 : FBytes.size(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // A sequential device has no useful pos(), so it counts for itself; the other kind follows
        // pos(), which lets a seek take effect.
        const qint64 at = FSequential ? FDone : pos();
        // Bounded by the caller's room, the piece size and what is left, so at the end the count
        // is 0 and nothing is copied.
        const qint64 count = std::min({maxSize, FPiece, FBytes.size() - at});
        std::memcpy(data, FBytes.constData() + at, std::size_t(count));
        FDone = at + count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray FBytes;
    qint64 FPiece;
    bool FSequential;
    qint64 FDone = 0;
};

TRead ReadFrom(QIODevice& stream, const TEncoding& encoding, bool tsv, bool byRows)
{
    const auto parser =
        tsv ? CreateTextParser<TTSVParser>(stream, encoding) : CreateTextParser<TCSVParser>(stream, encoding);
    return byRows ? ReadAllRows(*parser) : ReadAll(*parser);
}

TRead ReadWhole(const QByteArray& bytes, const TEncoding& encoding, bool tsv, bool byRows)
{
    QBuffer stream;
    stream.setData(bytes);
    stream.open(QIODevice::ReadOnly);
    return ReadFrom(stream, encoding, tsv, byRows);
}

// The same text as UTF-16 with its byte order mark, when the UTF-8 has one.
QByteArray AsUtf16(const QByteArray& utf8)
{
    // The mark is taken off and written anew in its UTF-16 form, so a text without one stays
    // without one.
    const bool mark = utf8.startsWith("\xEF\xBB\xBF");
    const QString text = QString::fromUtf8(mark ? utf8.mid(3) : utf8);
    QByteArray bytes = mark ? QByteArray("\xFF\xFE") : QByteArray();
    // Copies the units in the machine's own byte order, which matches code page 1200 on
    // little-endian machines. The length is two bytes per unit, so a character outside the basic
    // plane takes four.
    bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return bytes;
}

void ExpectSame(const TRead& a, const TRead& b, const std::string& what)
{
    EXPECT_EQ(a.Rows, b.Rows) << what;
    EXPECT_EQ(a.Errors, b.Errors) << what;
    EXPECT_EQ(a.Lines, b.Lines) << what;
}

// Valid says whether the UTF-16 comparison makes sense. Bytes that are not valid UTF-8 have no
// faithful UTF-16 twin, so such cases are only compared with themselves over different read sizes.
struct TBytesCase
{
    const char* Name;
    QByteArray Utf8;
    bool Tsv = false;
    bool Valid = true; // the text is valid UTF-8 and holds no NUL outside quotes
};

void PrintTo(const TBytesCase& c, std::ostream* os)
{
    *os << c.Name;
}

class BytesAndCharacters : public ::testing::TestWithParam<TBytesCase>
{};

TEST_P(BytesAndCharacters, GiveTheSameRowsLinesAndWarnings)
{
    const TBytesCase& c = GetParam();
    for (const bool byRows : {false, true}) {
        // The reading from one whole buffer is the reference for all the others in this round.
        const TRead whole = ReadWhole(c.Utf8, TEncoding::UTF8(), c.Tsv, byRows);
        if (c.Valid)
            ExpectSame(whole, ReadWhole(AsUtf16(c.Utf8), TEncoding::GetEncoding(1200), c.Tsv, byRows),
                       "UTF-16 reads differently");
        // Only a stream that can be sought back is checked for lone CR line ends.
        const bool loneCr = c.Utf8.contains('\r') && !c.Utf8.contains('\n');
        for (const bool sequential : {false, true}) {
            if (sequential && loneCr)
                continue;
            // A piece of 1 cuts each multi-byte character, the byte order mark and each CR LF
            // pair; 2, 3 and 5 move the cuts to other places. 4097 is longer than any input here,
            // so it delivers the text at once through the same device.
            for (const qint64 piece : {1, 2, 3, 5, 4097}) {
                TPieces stream(c.Utf8, piece, sequential);
                ExpectSame(whole, ReadFrom(stream, TEncoding::UTF8(), c.Tsv, byRows),
                           "reads of " + std::to_string(piece) + " bytes differ" +
                               (sequential ? ", sequential" : ""));
            }
        }
    }
}

// The two flags after the bytes are Tsv and Valid, in that order. Entries with a NUL that must
// reach the parser give their length, such as the 17 bytes of the one that ends at a NUL outside
// quotes.
const TBytesCase BytesCases[] = {
    {"QuotedLineBreaksAndDoubledQuotes", "id,note\r\n1,\"a \"\"b\"\"\r\nc, d\"\r\n2,\"\"\r\n3,\r\n"},
    {"NonAsciiOfEveryLength", "\xC3\xA9,\xE6\x9D\xB1,\xF0\x9F\x98\x80x\n\"\xF0\x9F\x98\x80\"y,z\n"},
    {"MarkFirstAndInside", "\xEF\xBB\xBFh,\xEF\xBB\xBFi\n1,2\n"},
    {"TextAfterQuoteAfterWideCharacters", "\xF0\x9F\x98\x80\xC3\xA9,\"q\"tail,x\n"},
    {"UnterminatedQuote", "a,b\n\xE6\x9D\xB1,\"open\n\xC3\xA9\n"},
    {"MisplacedQuote", "a,b\"c\nd,e\n"},
    {"LoneCrFile", "a,\xC3\xA9\r\"x\ry\",b\r"},
    {"NulInsideQuotes", QByteArray("\"a\0b\",c\n", 8)},
    {"Tsv", "a\t\xC3\xA9\tb\r\n\t\t\r\n\r\nx\0y\tz\n", true},
    {"TsvLoneCr", "a\tb\rc\xF0\x9F\x98\x80\t\r", true},
    {"NulOutsideQuotesEndsTheText", QByteArray("a,\xC3\xA9\n\xC3\xA9\0rest,\xE6\x9D\xB1\n", 17), false,
     false},
    {"InvalidBytes", "a,x\xFFy\xFE\n\"\xFF\n\xC3\"\n\xE6\x9D,\xF0\x9F\x98\n\xC3", false, false},
    {"OverlongAndSurrogateForms", "\xC0\xAF,\xED\xA0\x80,\xF4\x90\x80\x80,\xE0\x80\x80\n", false, false},
    {"InvalidBytesInTsv", "\xFF\t\xC3\n\xE6\x9D\t\xF0\n", true, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, BytesAndCharacters, ::testing::ValuesIn(BytesCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// What the byte reader says of bad bytes and where, cut between reads or not.
TEST(BytesAndCharacters, BadBytesAreReportedWithTheirLineAndColumn)
{
    const QByteArray bytes("a,\xF0\x9F\x98\x80x\xFF\n\"\xE6\x9D\n\xFF\xFF\"\n", 16);
    // Reads of 1 and 3 bytes split the four-byte character and the broken sequence; 1000 delivers
    // everything at once. The reports must not depend on it.
    for (const qint64 piece : {1, 3, 1000}) {
        TPieces stream(bytes, piece, true);
        const TRead read = ReadFrom(stream, TEncoding::UTF8(), false, true);
        ASSERT_EQ(read.Rows.size(), 2u) << piece;
        EXPECT_EQ(read.Rows[0], (TRow{"a", QStringLiteral("\U0001F600x\uFFFD")})) << piece;
        EXPECT_EQ(read.Rows[1], (TRow{QStringLiteral("\uFFFD\n\uFFFD\uFFFD")})) << piece;
        // Columns count UTF-16 units: a is 1, the comma 2, the four-byte character takes 3 and 4,
        // x is 5, so the bad byte stands at 6.
        EXPECT_EQ(read.Lines[0].second,
                  QStringList{"Line 1, column 6: a byte sequence that is not valid in the text's encoding "
                              "was read as U+FFFD"})
            << piece;
        // The cut-off two-byte sequence gives a single U+FFFD, while the two bad bytes on the next
        // line give one each. Those two share one warning with a count, placed at the first of
        // them, and the line number moves on inside the quoted value.
        EXPECT_EQ(read.Lines[1].second,
                  QStringList({"Line 2, column 2: a byte sequence that is not valid in the text's encoding "
                               "was read as U+FFFD",
                               "Line 3, column 1: 2 byte sequences that are not valid in the text's encoding "
                               "were read as U+FFFD"}))
            << piece;
    }
}

} // namespace
