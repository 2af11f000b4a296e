/*
 * Checks TEncoding's conversions between text and code page bytes, and TStreamDecoder's list of
 * the places where it put a replacement character. A table of literal byte sequences drives the
 * round trip in both directions; a wider loop only asks that each code page can carry plain ASCII.
 * Other tests cover lookup by number and by name, preambles, size bounds and the decoding of
 * invalid bytes. The last test feeds one decoder several pieces, because a character cut between
 * two pieces is settled only by a later call.
 */
#include "Kiv.System.TextEncoding.h"

#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

struct TCodePageCase
{
    int CodePage;
    const char* Text; // UTF-8 source of a text the code page can hold
    QByteArray Bytes;
};

// googletest finds this function through the argument's type and shows a failing case as, say,
// cp1252 instead of dumping the struct's raw bytes.
void PrintTo(const TCodePageCase& c, std::ostream* os)
{
    *os << "cp" << c.CodePage;
}

class EncodingRoundTrip : public ::testing::TestWithParam<TCodePageCase>
{};

// Each direction is compared with the literal bytes, not with the other direction's output, so an
// encoder and a decoder that share the same mistake still fail.
TEST_P(EncodingRoundTrip, EncodesToTheCodePagesBytesAndBack)
{
    const TEncoding encoding = TEncoding::GetEncoding(GetParam().CodePage);
    const QString text = QString::fromUtf8(GetParam().Text);
    EXPECT_EQ(encoding.CodePage(), GetParam().CodePage);
    EXPECT_EQ(encoding.GetBytes(text), GetParam().Bytes);
    EXPECT_EQ(encoding.GetString(GetParam().Bytes), text);
}

// Rows with zero bytes give their length, because QByteArray stops a plain literal at the first
// zero: without the 4, the row for 1200 would hold just "h". In the row for 1252 the UTF-8 source
// spells the euro sign and an e with acute, expected as the two bytes 80 E9.
const TCodePageCase CodePageCases[] = {
    {65001, "h\xC3\xA9", QByteArray("h\xC3\xA9")},
    {1200, "h\xC3\xA9", QByteArray("h\0\xE9\0", 4)},
    {1201, "h\xC3\xA9", QByteArray("\0h\0\xE9", 4)},
    {12000, "h", QByteArray("h\0\0\0", 4)},
    {1252, "\xE2\x82\xAC\xC3\xA9", QByteArray("\x80\xE9")},
    {1251, "\xD0\x96", QByteArray("\xC6")},
    {932, "\xE6\x9D\xB1", QByteArray("\x93\x8C")},
    {936, "\xE4\xB8\xAD", QByteArray("\xD6\xD0")},
    {949, "\xED\x95\x9C", QByteArray("\xC7\xD1")},
    {950, "\xE4\xB8\xAD", QByteArray("\xA4\xA4")},
    {54936, "\xE4\xB8\xAD", QByteArray("\xD6\xD0")},
    {20866, "\xD0\x96", QByteArray("\xF6")},
    {28591, "\xC3\xA9", QByteArray("\xE9")},
    {437, "\xC3\xA9", QByteArray("\x82")},
};

INSTANTIATE_TEST_SUITE_P(Cases, EncodingRoundTrip, ::testing::ValuesIn(CodePageCases));

// The text is ASCII because all these code pages can hold it. A pass therefore shows that a
// converter exists and works, not that its other characters are mapped correctly. The number is
// streamed out since the loop goes on after a failure.
TEST(EncodingTable, EveryRowHasAWorkingConverter)
{
    for (int codePage :
         {65001, 1200, 1201,  12000, 12001, 20127, 1250,  1251,  1252,  1253,  1254,  1255,  1256,  1257,
          1258,  874,  28591, 28592, 28593, 28594, 28595, 28596, 28597, 28598, 28599, 28603, 28605, 20866,
          21866, 437,  850,   852,   855,   866,   10000, 932,   936,   949,   950,   51932, 51949, 54936}) {
        const TEncoding encoding = TEncoding::GetEncoding(codePage);
        EXPECT_EQ(encoding.GetString(encoding.GetBytes(QStringLiteral("abc"))), QStringLiteral("abc"))
            << codePage;
        EXPECT_FALSE(encoding.EncodingName().isEmpty()) << codePage;
    }
}

TEST(EncodingTable, UnknownCodePageRaises)
{
    try {
        (void)TEncoding::GetEncoding(-1);
        // Reached only if nothing was thrown. The try block stands in for EXPECT_THROW so that the
        // message can be compared too.
        FAIL();
    } catch (const EEncodingError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid code page"));
    }
}

// Lookup by name answers -1 for an empty or unknown name, whereas GetEncoding raises for an
// unknown number; callers have to check the result themselves.
TEST(EncodingTable, NamesAndAliasesFindTheirCodePage)
{
    EXPECT_EQ(TEncoding::CodePageOfName(QStringLiteral("WINDOWS-1252")), 1252);
    EXPECT_EQ(TEncoding::CodePageOfName(QStringLiteral("SHIFT_JIS")), 932);
    EXPECT_EQ(TEncoding::CodePageOfName(QStringLiteral("utf-8")), 65001);
    EXPECT_EQ(TEncoding::CodePageOfName(QStringLiteral("TIS-620")), 874);
    EXPECT_EQ(TEncoding::CodePageOfName(QString()), -1);
    EXPECT_EQ(TEncoding::CodePageOfName(QStringLiteral("no-such-charset")), -1);
}

TEST(EncodingPreamble, OnlyTheUnicodeFormsHaveOne)
{
    EXPECT_EQ(TEncoding::UTF8().GetPreamble(), QByteArray("\xEF\xBB\xBF"));
    EXPECT_EQ(TEncoding::Unicode().GetPreamble(), QByteArray("\xFF\xFE"));
    EXPECT_EQ(TEncoding::BigEndianUnicode().GetPreamble(), QByteArray("\xFE\xFF"));
    EXPECT_EQ(TEncoding::GetEncoding(12000).GetPreamble(), QByteArray("\xFF\xFE\0\0", 4));
    EXPECT_EQ(TEncoding::GetEncoding(1252).GetPreamble(), QByteArray());
    EXPECT_EQ(TEncoding::ANSI().GetPreamble(), QByteArray());
    // ANSI shares its code page number with UTF8() but has no preamble, so the number alone does
    // not tell whether a mark belongs in front of the bytes.
    EXPECT_EQ(TEncoding::ANSI().CodePage(), 65001);
}

// The bound leaves room for one character more than asked: zero characters give 1 * 3 bytes in
// UTF-8, 1 * 2 in UTF-16 and 1 * 4 in UTF-32, and nine characters in a single-byte code page give
// 10.
TEST(EncodingPreamble, MaxByteCountOfZeroCharacters)
{
    EXPECT_EQ(TEncoding::UTF8().GetMaxByteCount(0), 3);
    EXPECT_EQ(TEncoding::Unicode().GetMaxByteCount(0), 2);
    EXPECT_EQ(TEncoding::GetEncoding(12001).GetMaxByteCount(0), 4);
    EXPECT_EQ(TEncoding::GetEncoding(1252).GetMaxByteCount(9), 10);
}

TEST(EncodingDecode, InvalidBytesBecomeReplacementCharacters)
{
    // The literal is split because a hex escape swallows every hex digit after it; joined, the b
    // would become part of the escape.
    EXPECT_EQ(TEncoding::UTF8().GetString(QByteArrayView("a\xFF"
                                                         "b")),
              QStringLiteral("a\uFFFDb"));
    // A mark inside the bytes is data: the callers strip preambles themselves.
    EXPECT_EQ(TEncoding::UTF8().GetString(QByteArrayView("\xEF\xBB\xBFx")), QStringLiteral("\uFEFFx"));
    // A character cut off at the end is replaced, not dropped.
    EXPECT_EQ(TEncoding::UTF8().GetString(QByteArrayView("ok\xE2\x82")), QStringLiteral("ok\uFFFD"));
    // A UTF-32 value past U+10FFFF is no character: never half a surrogate pair.
    EXPECT_EQ(TEncoding::GetEncoding(12000).GetString(QByteArray("\x00\x00\x11\x00", 4)),
              QStringLiteral("\uFFFD"));
    EXPECT_EQ(TEncoding::GetEncoding(12001).GetString(QByteArray("\x7F\xFF\xFF\xFF", 4)),
              QStringLiteral("\uFFFD"));
}

// The decoder says which U+FFFD it put for bytes it could not read, also across pieces
// and at the end; a U+FFFD the bytes spell out is not among them.
TEST(EncodingDecode, ReplacementsAreListedWhereTheDecoderPutThem)
{
    const struct
    {
        int CodePage;
        std::vector<QByteArray> Pieces;
        // Positions count from the start of the text returned by that one call. In the first case
        // the piece decodes to a, U+FFFD, b, U+FFFD: only index 1 is listed, as the second U+FFFD
        // was spelled out by EF BF BD. The trailing C3 waits for more input and is replaced at
        // index 0 by Finish.
        std::vector<std::vector<qsizetype>> Replaced; // per piece, then for Finish
    } cases[] = {
        {TEncoding::CodePageUTF8,
         {"a\xFF"
          "b\xEF\xBF\xBD\xC3"},
         {{1}, {0}}},
        {TEncoding::CodePageUTF8, {"x\xE2\x82", "y"}, {{}, {0}, {}}},
        {TEncoding::CodePageUTF8, {"\xF0\x9F\x98\x80ok"}, {{}, {}}},
        {TEncoding::CodePageUTF32LE, {QByteArray("A\0\0\0\0\0\x11\0", 8)}, {{1}, {}}},
    };
    for (const auto& c : cases) {
        TStreamDecoder decoder = TEncoding::GetEncoding(c.CodePage).MakeDecoder();
        std::vector<std::vector<qsizetype>> replaced;
        for (const QByteArray& piece : c.Pieces) {
            (void)decoder.Decode(piece);
            // Read after each call, since the list describes the latest one only: in the second
            // case the cut sequence shows up as {0} with the piece "y", and the list is empty
            // again after Finish.
            replaced.push_back(decoder.Replaced());
        }
        (void)decoder.Finish();
        replaced.push_back(decoder.Replaced());
        EXPECT_EQ(replaced, c.Replaced) << c.Pieces.front().toHex().toStdString();
    }
}
