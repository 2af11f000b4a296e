/*
 * Runs table-driven GoogleTest cases on the helpers that turn an SQLite result code or a failing
 * statement into readable text, and one plain test on the exception that carries such an error.
 * Each table row becomes a test of its own: the body fetches it with GetParam, makes a single call
 * and compares the result. Places in a statement are the delicate part: byte offsets count from 0,
 * character positions from 1, and a 0 or an empty string is the answer for a place outside the
 * text.
 */
#include "Kiv.SQLite3.Types.h"

#include "TestPrinters.h"

#include <gtest/gtest.h>

namespace {

struct TCodeCase
{
    int Code;
    const char* Text;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of its type. Without it a failing row would be printed as raw bytes.
void PrintTo(const TCodeCase& c, std::ostream* os)
{
    *os << c.Code;
}

class ResultCodeTextTest : public ::testing::TestWithParam<TCodeCase>
{};

TEST_P(ResultCodeTextTest, GivesTheCodesText)
{
    EXPECT_EQ(ResultCodeText(GetParam().Code), QString::fromUtf8(GetParam().Text));
}

// The low byte is what remains modulo 256: 2323 is 9 * 256 + 19 and reads as code 19, 266 is 256 +
// 10 and reads as code 10, and 256 leaves 0, hence the empty text. For -1 the low byte is 255.
INSTANTIATE_TEST_SUITE_P(
    Codes, ResultCodeTextTest,
    ::testing::Values(TCodeCase{0, ""}, TCodeCase{1, "SQL error or missing database"},
                      TCodeCase{5, "The database file is locked"},
                      TCodeCase{26, "File is encrypted or not a database"},
                      TCodeCase{27, "Unknown error, code 27"}, TCodeCase{100, "Unknown error, code 100"},
                      TCodeCase{255, "Unknown error, code 255"},
                      // extended codes with a row of their own
                      TCodeCase{517, "The database was changed by another connection since this one read it"},
                      TCodeCase{2067, "A UNIQUE constraint was violated"},
                      TCodeCase{3091, "A value does not fit the column type of a STRICT table"},
                      // other codes take the text of their low byte
                      TCodeCase{2323, "Abort due to constraint violation"},
                      TCodeCase{266, "Some kind of disk I/O error occurred"}, TCodeCase{256, ""},
                      TCodeCase{-1, "Unknown error, code 255"}));

// A statement text, a position or byte offset in it, and the number expected there.
struct TTextCase
{
    const char* Label;
    QString SQL;
    // Counts from 0 as a UTF-8 byte offset in the offset tests, but from 1 as a character position
    // in the token tests.
    int At;
    int Expected;
};

void PrintTo(const TTextCase& c, std::ostream* os)
{
    *os << c.Label;
}

class Utf8OffsetTest : public ::testing::TestWithParam<TTextCase>
{};

TEST_P(Utf8OffsetTest, CountsCharactersBeforeTheOffset)
{
    EXPECT_EQ(Utf8OffsetToCharIndex(GetParam().SQL, GetParam().At), GetParam().Expected);
}

// The result counts UTF-16 units from 1. U+1F600 takes four bytes but two units, so offset 4 gives
// 3. The offset just past the end is still accepted, 3 in "abc" giving 4, whereas an empty text
// gives 0 even for offset 0.
INSTANTIATE_TEST_SUITE_P(
    Offsets, Utf8OffsetTest,
    ::testing::Values(TTextCase{"start", u"select"_qs, 0, 1}, TTextCase{"end", u"abc"_qs, 3, 4},
                      TTextCase{"beyond", u"abc"_qs, 4, 0}, TTextCase{"negative", u"abc"_qs, -1, 0},
                      TTextCase{"empty text", QString(), 0, 0},
                      TTextCase{"after a two-byte character", u"\u00e9a"_qs, 2, 2},
                      TTextCase{"after a character outside the BMP", u"\U0001F600x"_qs, 4, 3},
                      TTextCase{"after a three-byte character", u"\u20ac = x"_qs, 4, 3}));

class ErrorTokenLengthTest : public ::testing::TestWithParam<TTextCase>
{};

TEST_P(ErrorTokenLengthTest, MeasuresTheToken)
{
    EXPECT_EQ(ErrorTokenLength(GetParam().SQL, GetParam().At), GetParam().Expected);
}

// An unclosed quote runs to the end of the text: from position 5 of 12 characters that makes 8. A
// dot belongs to a word, so t1.c2 measures 5 as a whole.
INSTANTIATE_TEST_SUITE_P(Tokens, ErrorTokenLengthTest,
                         ::testing::Values(TTextCase{"bracketed name", u"[my table] x"_qs, 1, 10},
                                           TTextCase{"unclosed text", u"x = 'abc def"_qs, 5, 8},
                                           TTextCase{"doubled quote ends the token", u"\"a\"\"b\""_qs, 1, 3},
                                           TTextCase{"back quotes", u"`q` = 1"_qs, 1, 3},
                                           TTextCase{"dotted word", u"t1.c2 = 5"_qs, 1, 5},
                                           TTextCase{"operator", u"t1.c2 = 5"_qs, 7, 1},
                                           TTextCase{"dollar and underscore", u"$a_1+"_qs, 1, 4},
                                           TTextCase{"euro sign and above are word characters",
                                                     u"x\u20acy z"_qs, 1, 3},
                                           TTextCase{"Latin-1 letters are not", u"\u00e9t\u00e9"_qs, 1, 1},
                                           TTextCase{"position 0", u"abc"_qs, 0, 0},
                                           TTextCase{"beyond the text", u"abc"_qs, 4, 0}));

struct TPositionCase
{
    const char* Label;
    QString SQL;
    int Position;
    QString Expected;
};

void PrintTo(const TPositionCase& c, std::ostream* os)
{
    *os << c.Label;
}

class FormatErrorPositionTest : public ::testing::TestWithParam<TPositionCase>
{};

TEST_P(FormatErrorPositionTest, ShowsLineColumnAndExcerpt)
{
    EXPECT_EQ(FormatErrorPosition(GetParam().SQL, GetParam().Position), GetParam().Expected);
}

// In the CR LF row the second line starts at position 11, so position 18 is column 8. The column
// refers to the whole line even where the excerpt is cut, as with column 66.
INSTANTIATE_TEST_SUITE_P(
    Positions, FormatErrorPositionTest,
    ::testing::Values(
        TPositionCase{"short line", u"select * form t"_qs, 10,
                      u"Error at line 1, column 10 of the statement:\r\n    select * form t"_qs},
        TPositionCase{"second line after CR LF", u"select *\r\nfrom t whre x"_qs, 18,
                      u"Error at line 2, column 8 of the statement:\r\n    from t whre x"_qs},
        TPositionCase{"lone CR, lone LF and CR LF each count once", u"a\rb\nc\r\nd"_qs, 8,
                      u"Error at line 4, column 1 of the statement:\r\n    d"_qs},
        TPositionCase{
            "long line is cut at word boundaries on both sides",
            u"select first_column, second_column, third_column from some_table whre x = 1 order by "
            u"first_column"_qs,
            66,
            u"Error at line 1, column 66 of the statement:\r\n    ...some_table whre x = 1 order by..."_qs},
        TPositionCase{"tabs become blanks", u"select\t*\tfrom"_qs, 1,
                      u"Error at line 1, column 1 of the statement:\r\n    select * from"_qs},
        TPositionCase{"blank line has no excerpt", u"select 1;\n   "_qs, 12,
                      u"Error at line 2, column 2 of the statement:"_qs},
        TPositionCase{"position 0", u"select"_qs, 0, QString()},
        TPositionCase{"beyond the text", u"select"_qs, 7, QString()}));

TEST(SQLiteException, IsACustomExceptionWithoutPositionAtFirst)
{
    try {
        ESQLiteException error(QStringLiteral("no such table: t"));
        error.SetParam(QStringLiteral("ErrorCode"), QStringLiteral("1"));
        throw error;
    } catch (const ECustomException& e) {
        const auto* engineError = dynamic_cast<const ESQLiteException*>(&e);
        // The fatal assertion leaves the test here when the cast fails, before the pointer is used
        // below.
        ASSERT_NE(engineError, nullptr);
        EXPECT_EQ(engineError->Message(), u"no such table: t"_qs);
        // The key was set as "ErrorCode", so this lookup also proves that parameter names ignore
        // case.
        EXPECT_EQ(engineError->GetParam(QStringLiteral("errorcode")), u"1"_qs);
        EXPECT_EQ(engineError->ErrorOffset(), 0);
        EXPECT_EQ(engineError->ErrorLength(), 0);
        EXPECT_FALSE(engineError->IsFatal());
    }
}

} // namespace
