/*
 * Feeds small byte samples to the delimiter and decimal-separator detectors through an in-memory
 * device and checks the character that comes back. The table of samples and the single delimiter
 * tests mostly go through DelimiterOf, the decimal tests through DecimalOf, and both helpers open
 * a fresh device at position 0 for every call. A test that needs another start position, or a null
 * encoding for the decimal detector, opens its own buffer.
 */
#include "Kiv.Data.DelimitedDetect.h"

#include "TestPrinters.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

QChar DelimiterOf(const QByteArray& bytes, const TEncoding* encoding)
{
    QBuffer stream;
    stream.setData(bytes);
    stream.open(QIODevice::ReadOnly);
    return DetectDelimiter(stream, encoding);
}

QChar DelimiterOf(const QByteArray& bytes)
{
    const TEncoding utf8 = TEncoding::UTF8();
    return DelimiterOf(bytes, &utf8);
}

struct TDelimiterCase
{
    const char* Name;
    QByteArray Sample;
    // Zero stands for no delimiter found and compares equal to a null QChar.
    char16_t Expected;
};

void PrintTo(const TDelimiterCase& c, std::ostream* os)
{
    *os << c.Name;
}

class DelimiterDetection : public ::testing::TestWithParam<TDelimiterCase>
{};

TEST_P(DelimiterDetection, ChoosesTheMostRegularCandidate)
{
    EXPECT_EQ(DelimiterOf(GetParam().Sample), QChar(GetParam().Expected));
}

// Where candidates compete, count the values per row. In MoreValuesWin commas give 2 and
// semicolons 3 on each row, so the semicolon wins; in the tie case both give 2 and the comma is
// kept. In IrregularCommasLoseToOneValueRows commas give 5, 1, 5 and 1, so the semicolon is
// expected although it does not occur in the sample.
const TDelimiterCase DelimiterCases[] = {
    {"Semicolons", "a;b;c\nd;e;f\ng;h;i\n", u';'},
    {"LastCutLineIsNotCounted", "a,b,c,d\ne,f,g,h\ni,j\n", u','},
    {"HeaderAloneGivesItsDelimiter", "a;b;c\n", u';'},
    {"HeaderAloneWithoutLineEnd", "a|b|c", u'|'},
    {"SingleLineWithoutDelimiterGivesNothing", "abc\n", 0},
    {"LoneCrLineEnds", "a;b;c\rd;e;f\rg;h;i\r", u';'},
    {"LoneCrHeaderAlone", "a\tb\r", u'\t'},
    {"Tabs", "a\tb\tc\nd\te\tf\ng\th\ti\n", u'\t'},
    {"Pipes", "a|b|c\nd|e|f\ng|h|i\n", u'|'},
    {"BlankLinesAreSkipped", "a;b\n\n   \nc;d\n\ne;f\n", u';'},
    {"MoreValuesWin", "a,b;c;d\ne,f;g;h\ni,j;k;l\n", u';'},
    {"TieKeepsTheEarlierCandidate", "a,b;c\nd,e;f\ng,h;i\n", u','},
    {"IrregularCommasLoseToOneValueRows", "a,b,c,d,e\nf\ng,h,i,j,k\nl\n", u';'},
    {"EmptySample", "", 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, DelimiterDetection, ::testing::ValuesIn(DelimiterCases),
                         [](const auto& info) { return std::string(info.param.Name); });

QChar DecimalOf(const QByteArray& bytes, QChar delimiter, bool skipFirstRow)
{
    QBuffer stream;
    stream.setData(bytes);
    stream.open(QIODevice::ReadOnly);
    const TEncoding utf8 = TEncoding::UTF8();
    return DetectDecimalSeparator(stream, &utf8, delimiter, skipFirstRow);
}

} // namespace

// Text of this shape gives a semicolon under UTF-8, so the null result comes from the missing
// encoding alone.
TEST(DelimiterDetectionInput, NoEncodingGivesNul)
{
    EXPECT_EQ(DelimiterOf("a;b\nc;d\ne;f\n", nullptr), QChar(0));
}

TEST(DelimiterDetectionInput, LongUtf8SampleIsCutAtItsLastLineBreak)
{
    // Longer than the sample, with two-byte characters a byte cut could split.
    QByteArray sample;
    // One line is 24 bytes, so the loop ends at 250008 bytes, a whole number of lines; a cut
    // inside a line can only come from the detector.
    while (sample.size() < 250000)
        sample += "alpha;beta;\xC3\xA9t\xC3\xA9;delta\r\n";
    EXPECT_EQ(DelimiterOf(sample), QChar(u';'));
}

TEST(DelimiterDetectionInput, ReadsFromTheCurrentPosition)
{
    QBuffer stream;
    stream.setData("junk line\na;b\nc;d\ne;f\n");
    stream.open(QIODevice::ReadOnly);
    // The first line with its line break is 10 bytes, so reading starts at the a of the first row.
    stream.seek(10);
    const TEncoding utf8 = TEncoding::UTF8();
    EXPECT_EQ(DetectDelimiter(stream, &utf8), QChar(u';'));
}

// One value is written with a point (1.5) and two with a comma (2,25 and 3,75), so the comma has
// the majority.
TEST(DecimalDetection, CommaValues)
{
    // The empty value between the delimiters is Null, which must not end the count.
    EXPECT_EQ(DecimalOf("1.5;;2,25\n3,75;x\n", u';', false), QChar(u','));
}

TEST(DecimalDetection, PointValuesWithThousands)
{
    // The comma in 1,234.5 groups thousands, so the value must count for the point although it
    // holds both characters.
    EXPECT_EQ(DecimalOf("1.5;1,234.5\n", u';', false), QChar(u'.'));
    EXPECT_EQ(DecimalOf("1.5\t(1,234.50)\n", u'\t', false), QChar(u'.'));
}

TEST(DecimalDetection, NoNumbersGiveComma)
{
    EXPECT_EQ(DecimalOf("a;b\nc;d\n", u';', false), QChar(u','));
    EXPECT_EQ(DecimalOf("", u';', false), QChar(u','));
}

TEST(DecimalDetection, CommaDelimiterGivesPointAtOnce)
{
    // The sample has no fraction to judge by, and with another delimiter that would give a comma;
    // here the comma is already taken as delimiter.
    EXPECT_EQ(DecimalOf("1;5\n", u',', false), QChar(u'.'));
}

TEST(DecimalDetection, SkippedHeaderDoesNotCount)
{
    // With the first row counted, points lead 3 to 1; with it skipped, 4,5 is the one number left.
    const QByteArray text("1.5;2.5;3.5\n4,5;x\n");
    EXPECT_EQ(DecimalOf(text, u';', false), QChar(u'.'));
    EXPECT_EQ(DecimalOf(text, u';', true), QChar(u','));
}

TEST(DecimalDetection, NoEncodingGivesComma)
{
    QBuffer stream;
    stream.setData("1.5;2.5\n");
    stream.open(QIODevice::ReadOnly);
    // Both numbers use a point, so the comma shows the fallback and not a count.
    EXPECT_EQ(DetectDecimalSeparator(stream, nullptr, u';', false), QChar(u','));
}
