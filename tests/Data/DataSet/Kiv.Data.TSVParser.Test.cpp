/*
 * Reads byte arrays as tab-separated text and compares the rows with a table. ReadTsv runs each
 * input through two parsers, one giving variants by ReadValues and one giving text rows by
 * ReadRow, and requires both to agree, so each case covers both readers.
 */
#include "Kiv.Data.TSVParser.h"

#include "VariantPrinters.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using TRow = std::vector<QString>;

struct TTsvCase
{
    const char* Name;
    QByteArray Input;
    std::vector<TRow> Rows;
};

void PrintTo(const TTsvCase& c, std::ostream* os)
{
    *os << c.Name;
}

// The end of the input shows as an empty result, so a blank line that counts must come as one
// empty text; a row without values would end the loop early. The second pass needs its own buffer
// and parser because the first has read to the end.
std::vector<TRow> ReadTsv(const QByteArray& bytes, QChar delimiter = u'\t')
{
    QBuffer stream;
    stream.setData(bytes);
    stream.open(QIODevice::ReadOnly);
    TTSVParser parser(stream, TEncoding::UTF8());
    parser.SetDelimiter(delimiter);
    std::vector<TRow> rows;
    TVariantArray values;
    for (parser.ReadValues(values); !values.empty(); parser.ReadValues(values)) {
        TRow row;
        for (const TVariant& value : values) {
            EXPECT_EQ(value.VarType(), varUString) << "every value is text";
            row.push_back(value.AsString());
        }
        rows.push_back(row);
    }
    EXPECT_TRUE(parser.Eof());
    EXPECT_EQ(parser.LastError(), QString());
    // The row reader gives the same rows.
    QBuffer again;
    again.setData(bytes);
    again.open(QIODevice::ReadOnly);
    TTSVParser rowParser(again, TEncoding::UTF8());
    rowParser.SetDelimiter(delimiter);
    std::vector<TRow> byRows;
    TTextRow row;
    for (rowParser.ReadRow(row); !row.empty(); rowParser.ReadRow(row)) {
        TRow texts;
        for (std::size_t i = 0; i < row.size(); ++i) {
            EXPECT_FALSE(row.IsNull(i)) << "every value is text";
            texts.push_back(row.Text(i));
        }
        byRows.push_back(texts);
    }
    EXPECT_EQ(byRows, rows) << "the row reader differs";
    return rows;
}

class TsvRows : public ::testing::TestWithParam<TTsvCase>
{};

TEST_P(TsvRows, ReadAsExpected)
{
    EXPECT_EQ(ReadTsv(GetParam().Input), GetParam().Rows);
}

// The line end decides what a blank line means: "\r\n\r\n" gives a row with one empty text, "\n\n"
// gives nothing. With lone CRs the blank line counts too. Quotes have no meaning here and stay in
// the value.
const TTsvCase TsvCases[] = {
    {"EmptyFieldsAreEmptyTexts", "a\t\tb\t\n", {{"a", "", "b", ""}}},
    {"QuotesAreData", "\"a\"\tb\"c\n", {{"\"a\"", "b\"c"}}},
    {"CrLfEmptyLineGivesOneEmptyText", "a\r\n\r\nb\r\n", {{"a"}, {""}, {"b"}}},
    {"LfEmptyLineIsSkipped", "a\n\nb\n", {{"a"}, {"b"}}},
    {"MixedLineEnds", "a\tb\r\nc\td\ne", {{"a", "b"}, {"c", "d"}, {"e"}}},
    {"NulIsData", QByteArray("a\0b\tc", 5), {{QString::fromUtf16(u"a\0b", 3), "c"}}},
    {"MarkIsSkipped", "\xEF\xBB\xBFx\ty\n", {{"x", "y"}}},
    {"RaggedRows", "a\tb\tc\nd\n", {{"a", "b", "c"}, {"d"}}},
    {"EmptyFile", "", {}},
    {"LoneCrFileEndsRowsAtCr", "a\tb\rc\r\rd", {{"a", "b"}, {"c"}, {""}, {"d"}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, TsvRows, ::testing::ValuesIn(TsvCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace

TEST(TsvDelimiter, StartsAsTabAndTabAlwaysSeparates)
{
    QBuffer stream;
    stream.open(QIODevice::ReadOnly);
    EXPECT_EQ(TTSVParser(stream, TEncoding::UTF8()).Delimiter(), QChar(u'\t'));
    // The semicolon was set as delimiter, yet "a;b" stays whole and the tab still splits.
    EXPECT_EQ(ReadTsv("a;b\tc\n", u';'), (std::vector<TRow>{{"a;b", "c"}}));
}
