/*
 * Checks the conversions between values and SQL literals in two steps. The first compares the
 * exact text written for bytes, GUIDs, reals, strings and dataset fields. The second hands the
 * literal to an SQLite engine through TLiteralReader and compares the type and value that come
 * back, for a UTF-8 and a UTF-16 database. Field cases do both in one test, and the tests that
 * need the engine are skipped when it cannot be loaded.
 */
#include "Kiv.Data.SQLLiterals.h"
#include "Kiv.DataSet.h"

#include "Kiv.Data.Modules.h"

#include "Kiv.System.Variants.h"

#include "ModuleScope.h"
#include "RowsDataSet.h"
#include "TestEngine.h"
#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

namespace {

// Returns the message of the conversion error, or a fixed text when nothing was raised, so a
// missing exception shows up as a failed comparison. Exceptions of other types pass through.
QString ConversionMessage(const QString& text)
{
    try {
        (void)HexToBytes(text);
    } catch (const EConvertError& e) {
        return e.Message();
    }
    return QStringLiteral("(no error)");
}

// --- Hex text and byte literals -------------------------------------------------

TEST(HexToBytes, DecodesPairsInEitherCase)
{
    EXPECT_EQ(HexToBytes(QStringLiteral("0aFf")), QByteArray::fromHex("0aff"));
    EXPECT_EQ(HexToBytes(QStringLiteral("00")), QByteArray(1, '\0'));
    EXPECT_EQ(HexToBytes(QString()), QByteArray());
}

TEST(HexToBytes, RefusesWhatIsNoHexText)
{
    const QString expected = QStringLiteral("Conversion error hex to string");
    // "abc" has an odd number of digits, "0g" and "g0" put the bad character in the second and the
    // first place of a pair, and "x'00'" is a whole literal where only its digits are accepted.
    for (const char* bad : {"abc", "0g", "g0", "0 ", "x'00'", "-1"})
        EXPECT_EQ(ConversionMessage(QString::fromLatin1(bad)), expected) << bad;
    // A digit from another script is no hex digit.
    EXPECT_EQ(ConversionMessage(QString::fromUtf8("\u0661\u0662")), expected);
}

TEST(IsSQLHexLiteral, NeedsPrefixAndClosingQuote)
{
    EXPECT_TRUE(IsSQLHexLiteral(QStringLiteral("x''")));
    EXPECT_TRUE(IsSQLHexLiteral(QStringLiteral("X'0A'")));
    EXPECT_TRUE(IsSQLHexLiteral(QStringLiteral("x'zz'"))); // the digits are not checked here
    // The text starts with the prefix and ends with a quote, but it is the same quote. The
    // shortest literal therefore has three characters, x''.
    EXPECT_FALSE(IsSQLHexLiteral(QStringLiteral("x'")));
    EXPECT_FALSE(IsSQLHexLiteral(QStringLiteral("'0A'")));
    EXPECT_FALSE(IsSQLHexLiteral(QStringLiteral("x'0A")));
    EXPECT_FALSE(IsSQLHexLiteral(QStringLiteral("y'0A'")));
}

struct TBytesCase
{
    QString Literal;
    QByteArray Bytes;
};

void PrintTo(const TBytesCase& c, std::ostream* os)
{
    *os << '{' << c.Literal.toStdString() << " -> 0x" << c.Bytes.toHex().toStdString() << '}';
}

class SQLLiteralToBytesTest : public ::testing::TestWithParam<TBytesCase>
{};

TEST_P(SQLLiteralToBytesTest, GivesTheMeantBytes)
{
    EXPECT_EQ(SQLLiteralToBytes(GetParam().Literal), GetParam().Bytes);
}

// A text that is neither a hex literal nor enclosed in two quotes gives its own characters as
// bytes: a single quote stays a quote, and x'0A without its closing quote stays four characters.
// Text is turned into UTF-8, so U+00E9 gives the two bytes C3 A9.
INSTANTIATE_TEST_SUITE_P(Cases, SQLLiteralToBytesTest,
                         ::testing::Values(TBytesCase{"X'00'", QByteArray(1, '\0')},
                                           TBytesCase{"x''", QByteArray()},
                                           TBytesCase{"x'01aB'", QByteArray::fromHex("01ab")},
                                           // A doubled quote stays doubled, as keys set this way always were.
                                           TBytesCase{"'it''s'", "it''s"}, TBytesCase{"''", QByteArray()},
                                           TBytesCase{"'", "'"}, TBytesCase{"abc", "abc"},
                                           TBytesCase{QString::fromUtf8("'\u00e9'"), "\xc3\xa9"},
                                           TBytesCase{"x'0A", "x'0A"}, TBytesCase{"", QByteArray()}));

TEST(SQLLiteralToBytes, BadHexLiteralRaisesAndGivesNothing)
{
    // One digit is half a pair. IsSQLHexLiteral does not look at the digits, so both bad forms are
    // only found while decoding.
    EXPECT_THROW((void)SQLLiteralToBytes(QStringLiteral("x'0'")), EConvertError);
    EXPECT_THROW((void)SQLLiteralToBytes(QStringLiteral("x'0g'")), EConvertError);
}

TEST(BytesToSQLLiteral, WritesUpperCaseHex)
{
    EXPECT_EQ(BytesToSQLLiteral(QByteArray::fromHex("01ab")), QStringLiteral("x'01AB'"));
    // The two writers differ for empty input: this one gives an empty text literal, the hex writer
    // an empty blob literal. The engine gives them different types.
    EXPECT_EQ(BytesToSQLLiteral(QByteArray()), QStringLiteral("''"));
    EXPECT_EQ(BytesToSQLHexLiteral(QByteArray::fromHex("ff00")), QStringLiteral("x'FF00'"));
    EXPECT_EQ(BytesToSQLHexLiteral(QByteArray()), QStringLiteral("x''"));
}

TEST(GuidToSQLHexLiteral, WritesTheInMemoryByteOrder)
{
    const QUuid guid(QStringLiteral("{00112233-4455-6677-8899-AABBCCDDEEFF}"));
    // The first three groups are written with their bytes reversed, so 00112233 becomes 33221100,
    // 4455 becomes 5544 and 6677 becomes 7766. The last eight bytes keep their order.
    EXPECT_EQ(GuidToSQLHexLiteral(guid), QStringLiteral("x'33221100554477668899AABBCCDDEEFF'"));
    EXPECT_EQ(GuidToSQLHexLiteral(QUuid()), QStringLiteral("x'00000000000000000000000000000000'"));
}

// --- Float and text literals ----------------------------------------------------

struct TFloatCase
{
    double Value;
    QString Text;
};

void PrintTo(const TFloatCase& c, std::ostream* os)
{
    *os << '{' << c.Text.toStdString() << '}';
}

class FloatToSQLTextTest : public ::testing::TestWithParam<TFloatCase>
{};

TEST_P(FloatToSQLTextTest, WritesShortestDigits)
{
    EXPECT_EQ(FloatToSQLText(GetParam().Value), GetParam().Text);
}

// Whole numbers get ".0" so that they stay reals. 1e16 is still written out and 1e17 takes an
// exponent; on the small side the change lies between 1e-5 and 9.99e-6. The exact form is a whole
// number scaled by powers of two: 0.1 + 0.2 is 1351079888211149 / 2^52. A larger power is split
// into factors of at most 2^62, the largest that fits a signed 64-bit integer, so 2^72 is written
// as 2^62 and then 1024.
INSTANTIATE_TEST_SUITE_P(
    Cases, FloatToSQLTextTest,
    ::testing::Values(TFloatCase{2, "2.0"}, TFloatCase{-3, "-3.0"}, TFloatCase{0, "0.0"},
                      TFloatCase{1e20, "1E20"}, TFloatCase{0.5, "0.5"}, TFloatCase{0.1, "0.1"},
                      TFloatCase{1e-5, "0.00001"}, TFloatCase{9.99e-6, "9.99E-6"},
                      TFloatCase{1e16, "10000000000000000.0"}, TFloatCase{1e17, "1E17"},
                      TFloatCase{12345678901234568.0, "12345678901234568.0"},
                      // Digits an engine may read as a neighbouring double: the exact
                      // binary value instead.
                      TFloatCase{0.1 + 0.2, "(1351079888211149.0/4503599627370496)"},
                      TFloatCase{-0.75 * std::ldexp(1.0, -70), "(-3.0/4611686018427387904/1024)"},
                      TFloatCase{std::numeric_limits<double>::max(),
                                 "(9007199254740991.0" + QString("*4611686018427387904").repeated(15) +
                                     "*2199023255552)"},
                      TFloatCase{std::numeric_limits<double>::quiet_NaN(), "null"},
                      TFloatCase{std::numeric_limits<double>::infinity(), "9.0e+999"},
                      TFloatCase{-std::numeric_limits<double>::infinity(), "-9.0e+999"}));

TEST(TextToSQLLiteral, QuotesAndDoublesInnerQuotes)
{
    EXPECT_EQ(TextToSQLLiteral(QStringLiteral("it's")), QStringLiteral("'it''s'"));
    EXPECT_EQ(TextToSQLLiteral(QString()), QStringLiteral("''"));
    // U+E000, which is 57344, stands in for the NUL inside the quotes, and replace() puts char(0)
    // back when the engine evaluates the literal.
    EXPECT_EQ(TextToSQLLiteral(QString::fromUtf16(u"a\0b", 3)),
              u"replace('a\uE000b', char(57344), char(0))"_qs);
    EXPECT_EQ(TextToSQLLiteral(QString::fromUtf16(u"\uE000\0", 2)),
              u"replace('\uE000\uE001', char(57345), char(0))"_qs);
    // A lone surrogate would take the closing quote with it.
    EXPECT_EQ(TextToSQLLiteral(u"a\xD800"_qs), u"'a\uFFFD'"_qs);
    // Only the unpaired units at both ends are replaced. D83D DE00 in the middle is a valid pair
    // and stays one character.
    EXPECT_EQ(TextToSQLLiteral(u"\xDC00\xD83D\xDE00\xD83D"_qs), u"'\uFFFD\U0001F600\uFFFD'"_qs);
}

// --- Read back by the engine ----------------------------------------------------

// One database file per text encoding, on the engine loaded at run time.
class TLiteralReader
{
public:
    explicit TLiteralReader(const char* encoding)
    {
        if (FDatabase.Available())
            FDatabase.Execute(QStringLiteral("PRAGMA encoding = '%1'").arg(QLatin1String(encoding)));
    }

    [[nodiscard]] bool Available() const { return FDatabase.Available(); }

    // SELECT literal, the way a generated script would embed it; throws with the engine's
    // message when the text is no valid SQL.
    TEngineValue Select(const QString& literal) { return FDatabase.SelectValue("SELECT " + literal); }

private:
    TEngineDatabase FDatabase;
};

class EngineReadsBack : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so the bodies below can call
        // Select without asking again.
        if (!FReader.Available())
            GTEST_SKIP() << "libsqlite3.so.0 cannot be loaded or the database cannot be created";
    }
    // Built from the test parameter, so each test gets its own reader in the encoding under test.
    TLiteralReader FReader{GetParam()};
};

TEST_P(EngineReadsBack, EveryRealExactly)
{
    // Besides ordinary values this takes the limits of the type, neighbours one step above 1.0 and
    // 0.1, subnormals such as 5e-324 * 3, and 9007199254740993.0, which is 2^53 + 1 and already
    // rounds to an even neighbour in the source.
    const double values[] = {0.1,
                             0.1 + 0.2,
                             1.0 / 3,
                             M_PI,
                             -2.5,
                             2,
                             1e20,
                             1e-5,
                             9.99e-6,
                             1e16,
                             12345678901234568.0,
                             9007199254740993.0,
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::lowest(),
                             std::numeric_limits<double>::min(),
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::epsilon(),
                             std::nextafter(1.0, 2.0),
                             std::nextafter(0.1, 1.0),
                             5e-324 * 3,
                             1.7976931348623155e308,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    for (const double value : values) {
        const QString literal = FloatToSQLText(value);
        const TEngineValue read = FReader.Select(literal);
        // The type matters as much as the value: 2 written without a decimal point would come back
        // as an integer.
        EXPECT_EQ(read.Type, SQLITE_FLOAT) << literal.toStdString();
        // Comparing the bytes demands the same bit pattern, where == would accept a zero with the
        // wrong sign.
        EXPECT_EQ(std::memcmp(&read.Real, &value, sizeof value), 0)
            << literal.toStdString() << " read back as " << read.Real;
    }
}

// Reals from every part of the range, and many of the tiny ones whose digits an engine
// scales by inexact powers of ten, each read back bit for bit.
TEST_P(EngineReadsBack, RandomRealsExactly)
{
    // A fixed seed keeps the values the same from run to run, so a failure can be repeated.
    std::mt19937_64 random(20240531);
    std::vector<double> values;
    while (values.size() < 4000) {
        // Random bit patterns spread over the exponents, where a uniform distribution would give
        // almost only large numbers. Patterns that form a NaN or an infinity are dropped, hence
        // the loop until 4000 are kept.
        const std::uint64_t bits = random();
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value))
            values.push_back(value);
    }
    std::uniform_real_distribution<double> mantissa(1, 10);
    std::uniform_int_distribution<int> exponent(-300, -251);
    // Adds 2000 values between about 1e-300 and 1e-250, which makes 6000 in all.
    for (int i = 0; i < 2000; ++i)
        values.push_back(mantissa(random) * std::pow(10.0, exponent(random)));
    int wrong = 0;
    for (const double value : values) {
        const QString literal = FloatToSQLText(value);
        const TEngineValue read = FReader.Select(literal);
        if (read.Type != SQLITE_FLOAT || std::memcmp(&read.Real, &value, sizeof value) != 0) {
            // Each mismatch is counted but only the first five are printed; the check after the
            // loop fails on the total.
            if (++wrong <= 5)
                ADD_FAILURE() << literal.toStdString() << " read back as " << read.Real;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_P(EngineReadsBack, NaNAsNull)
{
    // NaN cannot be compared with what was read, since it differs even from itself, so only the
    // type is checked.
    EXPECT_EQ(FReader.Select(FloatToSQLText(std::numeric_limits<double>::quiet_NaN())).Type, SQLITE_NULL);
}

TEST_P(EngineReadsBack, EveryTextExactly)
{
    // Some of these texts look like SQL themselves, such as x'00' and null. They have to come back
    // as text and not as a blob or a NULL. Others have NULs at the start, at the end and next to a
    // quote.
    const QString texts[] = {QString(),
                             QStringLiteral("it's"),
                             QStringLiteral("''"),
                             QStringLiteral("x'00'"),
                             QStringLiteral("null"),
                             QStringLiteral("a\"b]c[`d"),
                             QStringLiteral("line\r\nbreak\ttab"),
                             QString::fromUtf16(u"a\0b", 3),
                             QString::fromUtf16(u"\0", 1),
                             QString::fromUtf16(u"\0'\0\0", 4),
                             QString::fromUtf16(u"end\0", 4),
                             QString::fromUtf8("\u00e9\u6771\U0001F600"),
                             QStringLiteral("'); DROP TABLE t; --")};
    for (const QString& text : texts) {
        const QString literal = TextToSQLLiteral(text);
        const TEngineValue read = FReader.Select(literal);
        EXPECT_EQ(read.Type, SQLITE_TEXT) << literal.toStdString();
        EXPECT_EQ(read.Text, text) << literal.toStdString();
    }
}

// However many NULs a text holds, its literal stays within the engine's expression
// depth; a text that holds every private-use character still gets a literal.
TEST_P(EngineReadsBack, TextsWithManyNulsExactly)
{
    QString allPrivate;
    for (char16_t c = 0xE000; c <= 0xF8FF; ++c)
        allPrivate += QChar(c);
    // The second text holds 5000 NULs spread between letters, so an expression that grew by one
    // level per NUL would become far too deep. The third puts NULs before, between and around the
    // full private range.
    const QString texts[] = {QString(500, QChar(u'\0')), QStringLiteral("a\0").repeated(5000),
                             QString(1, QChar(u'\0')) + allPrivate + QString(3000, QChar(u'\0')) +
                                 allPrivate};
    for (const QString& text : texts) {
        const TEngineValue read = FReader.Select(TextToSQLLiteral(text));
        EXPECT_EQ(read.Type, SQLITE_TEXT);
        // Only the length is printed on failure, as the texts run to thousands of characters.
        EXPECT_EQ(read.Text, text) << text.size();
    }
}

// The engine's UTF-16 reader takes the unit after a lone surrogate into it: a closing
// quote there would let the rest of the text run as SQL.
TEST_P(EngineReadsBack, LoneSurrogatesAsReplacementCharacters)
{
    const QString text = u"x\xD800'; DELETE FROM t; --"_qs;
    const TEngineValue read = FReader.Select(TextToSQLLiteral(text));
    EXPECT_EQ(read.Type, SQLITE_TEXT);
    // Just the surrogate is changed. The quote after it is doubled in the literal and read back as
    // one, and the rest stays part of the text.
    EXPECT_EQ(read.Text, u"x\uFFFD'; DELETE FROM t; --"_qs);
}

TEST_P(EngineReadsBack, EveryBlobExactly)
{
    const QByteArray blobs[] = {QByteArray(), QByteArray(1, '\0'), QByteArray::fromHex("00ff7f80"),
                                QByteArray("'x'"), QByteArray(1000, '\xAB')};
    for (const QByteArray& blob : blobs) {
        const QString literal = BytesToSQLHexLiteral(blob);
        const TEngineValue read = FReader.Select(literal);
        EXPECT_EQ(read.Type, SQLITE_BLOB) << literal.toStdString();
        EXPECT_EQ(read.Blob, blob) << literal.toStdString();
        // The empty blob is left out because BytesToSQLLiteral writes '' for it, which the engine
        // reads as text.
        if (!blob.isEmpty()) {
            EXPECT_EQ(FReader.Select(BytesToSQLLiteral(blob)).Blob, blob);
        }
    }
}

TEST_P(EngineReadsBack, GuidAsItsSixteenBytes)
{
    const QUuid guid(QStringLiteral("{00112233-4455-6677-8899-AABBCCDDEEFF}"));
    const TEngineValue read = FReader.Select(GuidToSQLHexLiteral(guid));
    EXPECT_EQ(read.Type, SQLITE_BLOB);
    EXPECT_EQ(read.Blob, QByteArray::fromHex("33221100554477668899aabbccddeeff"));
}

INSTANTIATE_TEST_SUITE_P(Encodings, EngineReadsBack, ::testing::Values("UTF-8", "UTF-16le"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "UTF-8" cannot be used itself. The index follows the
                             // order of the values above, so both have to be changed together.
                             return info.index == 0 ? std::string("Utf8") : std::string("Utf16le");
                         });

// --- Field values ---------------------------------------------------------------

struct TFieldCase
{
    // Becomes part of the test name, so it must be unique and hold only letters and digits.
    const char* Name;
    TFieldType Type;
    int Size;
    std::function<void(TField*)> Set;
    QString Literal;
    TEngineValue Read; // what the engine makes of the literal
};

void PrintTo(const TFieldCase& c, std::ostream* os)
{
    *os << c.Name;
}

// These four helpers build the expected results in the member order type, integer, real, text,
// blob, and leave the members that do not belong to the type empty or zero.
TEngineValue Integer(std::int64_t value)
{
    return {SQLITE_INTEGER, value, double(value), {}, {}};
}
TEngineValue Real(double value)
{
    return {SQLITE_FLOAT, 0, value, {}, {}};
}
TEngineValue Text(const QString& value)
{
    return {SQLITE_TEXT, 0, 0, value, {}};
}
TEngineValue Blob(const QByteArray& value)
{
    return {SQLITE_BLOB, 0, 0, {}, value};
}

// LargeintMin has to read back as an integer although its digits without the sign exceed the
// 64-bit maximum. Dates and times are normalized on the way: "10:20:30.5" gains two zeros, and the
// T and Z of the timestamp give way to a single space. A Guid field is written as its text in
// braces, unlike the blob GuidToSQLHexLiteral gives. The empty expected value of NullInteger has
// type 0, which the test takes as NULL.
const TFieldCase FieldCases[] = {
    {"LargeintMax", ftLargeint, 0,
     [](TField* f) { f->SetAsLargeInt(std::numeric_limits<std::int64_t>::max()); }, "9223372036854775807",
     Integer(std::numeric_limits<std::int64_t>::max())},
    {"LargeintMin", ftLargeint, 0,
     [](TField* f) { f->SetAsLargeInt(std::numeric_limits<std::int64_t>::min()); }, "-9223372036854775808",
     Integer(std::numeric_limits<std::int64_t>::min())},
    {"IntegerMin", ftInteger, 0, [](TField* f) { f->SetAsInteger(std::numeric_limits<std::int32_t>::min()); },
     "-2147483648", Integer(std::numeric_limits<std::int32_t>::min())},
    {"BooleanTrue", ftBoolean, 0, [](TField* f) { f->SetAsBoolean(true); }, "1", Integer(1)},
    {"BooleanFalse", ftBoolean, 0, [](TField* f) { f->SetAsBoolean(false); }, "0", Integer(0)},
    {"FloatTenth", ftFloat, 0, [](TField* f) { f->SetAsFloat(0.1); }, "0.1", Real(0.1)},
    {"FloatWhole", ftFloat, 0, [](TField* f) { f->SetAsFloat(3); }, "3.0", Real(3)},
    {"FloatThird", ftFloat, 0, [](TField* f) { f->SetAsFloat(1.0 / 3); }, "0.3333333333333333",
     Real(1.0 / 3)},
    {"Currency", ftCurrency, 0, [](TField* f) { f->SetAsFloat(12.3456); }, "12.3456", Real(12.3456)},
    {"Date", ftDate, 0, [](TField* f) { f->SetAsString(QStringLiteral("2024-01-31")); }, "'2024-01-31'",
     Text("2024-01-31")},
    {"Time", ftTime, 0, [](TField* f) { f->SetAsString(QStringLiteral("10:20:30.5")); }, "'10:20:30.500'",
     Text("10:20:30.500")},
    {"DateTime", ftDateTime, 0, [](TField* f) { f->SetAsString(QStringLiteral("2024-01-31T10:20:30.123Z")); },
     "'2024-01-31 10:20:30.123'", Text("2024-01-31 10:20:30.123")},
    {"TextWithQuote", ftWideString, 20, [](TField* f) { f->SetAsString(QStringLiteral("it's")); }, "'it''s'",
     Text("it's")},
    {"MemoWithNul", ftWideMemo, 0, [](TField* f) { f->SetAsString(QString::fromUtf16(u"a\0b", 3)); },
     u"replace('a\uE000b', char(57344), char(0))"_qs, Text(QString::fromUtf16(u"a\0b", 3))},
    // Units that look like byte-order marks are text like any other.
    {"TextWithLeadingFeff", ftWideString, 20, [](TField* f) { f->SetAsString(u"\uFEFFabc"_qs); },
     u"'\uFEFFabc'"_qs, Text(u"\uFEFFabc"_qs)},

    {"EmptyTextIsNoNull", ftWideString, 20, [](TField* f) { f->SetAsString(QString()); }, "''",
     Text(QString())},
    {"Blob", ftBlob, 0, [](TField* f) { f->SetAsBytes(QByteArray::fromHex("00ff27")); }, "x'00FF27'",
     Blob(QByteArray::fromHex("00ff27"))},
    {"EmptyBlob", ftBlob, 0, [](TField* f) { f->SetAsBytes(QByteArray()); }, "x''", Blob(QByteArray())},
    {"Guid", ftGuid, 38,
     [](TField* f) { f->SetAsString(QStringLiteral("{00112233-4455-6677-8899-AABBCCDDEEFF}")); },
     "'{00112233-4455-6677-8899-AABBCCDDEEFF}'", Text("{00112233-4455-6677-8899-AABBCCDDEEFF}")},
    {"NullInteger", ftInteger, 0, [](TField* f) { f->Clear(); }, "null", {}},
};

// Holds a dataset with a single field "v" of the type under test. SetUp opens it, starts an edit
// and lets the case set the value; the test then takes the literal straight from the field,
// without a Post.
class FieldToSQLLiteralTest : public ::testing::TestWithParam<TFieldCase>
{
protected:
    void SetUp() override
    {
        FDataSet.Open();
        FDataSet.Edit();
        GetParam().Set(Field());
    }
    TField* Field() const { return FDataSet.FieldByName(QStringLiteral("v")); }

    // Members are built in this order and destroyed in reverse, so the module scope exists before
    // the dataset and outlives it.
    TModuleScope FModules{DlDataSetModules(), {"Kiv.SQLite3.DataTypes.Storage", "Kiv.Data.DateTime"}};
    TRowsDataSet FDataSet{{"v", GetParam().Type, GetParam().Size}};
    TLiteralReader FReader{"UTF-8"};
};

TEST_P(FieldToSQLLiteralTest, WritesTheLiteralTheEngineReadsBack)
{
    QString literal;
    // Stops here on failure, since an empty literal would only produce a misleading engine error
    // below.
    ASSERT_TRUE(FieldToSQLLiteral(Field(), literal));
    EXPECT_EQ(literal, GetParam().Literal);
    // The skip comes after the comparison of the text, so the literal itself is checked even where
    // no engine is available.
    if (!FReader.Available())
        GTEST_SKIP() << "libsqlite3.so.0 cannot be loaded or the database cannot be created";
    const TEngineValue read = FReader.Select(literal);
    const TEngineValue& expected = GetParam().Read;
    EXPECT_EQ(read.Type, expected.Type == 0 ? SQLITE_NULL : expected.Type);
    switch (read.Type) {
    case SQLITE_INTEGER:
        EXPECT_EQ(read.Integer, expected.Integer);
        break;
    case SQLITE_FLOAT:
        EXPECT_EQ(read.Real, expected.Real);
        break;
    case SQLITE_TEXT:
        EXPECT_EQ(read.Text, expected.Text);
        break;
    case SQLITE_BLOB:
        EXPECT_EQ(read.Blob, expected.Blob);
        break;
    // A NULL has no value to compare; the type check above is enough.
    default:
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Types, FieldToSQLLiteralTest, ::testing::ValuesIn(FieldCases),
                         [](const ::testing::TestParamInfo<TFieldCase>& info) {
                             return std::string(info.param.Name);
                         });

TEST(FieldToSQLLiteral, ATypeWithoutLiteralGivesFalseAndNoText)
{
    TRowsDataSet dataSet{{"v", ftVariant, 10}};
    dataSet.Open();
    dataSet.Edit();
    dataSet.FieldByName(QStringLiteral("v"))->SetAsString(QStringLiteral("x"));
    // Filled beforehand to show that a refused type clears the output and does not leave an
    // earlier literal standing.
    QString literal = QStringLiteral("left over");
    EXPECT_FALSE(FieldToSQLLiteral(dataSet.FieldByName(QStringLiteral("v")), literal));
    EXPECT_EQ(literal, QString());
}

} // namespace
