/*
 * Fixes the byte layout of converted values and the way bytes are read back. One table compares
 * conversions with written-out hex, which pins the little-endian order; round trips then check
 * that reading undoes writing. The remaining tests cover input of unusual length: short integers
 * are widened with zeros, lengths that do not fit give the type's default, and an odd byte at the
 * end of a string still counts.
 */
#include "Kiv.System.DataConversion.h"

#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

QByteArray Hex(const char* hex)
{
    return QByteArray::fromHex(hex);
}

struct TToBytesCase
{
    const char* Name;
    QByteArray Actual;
    const char* ExpectedHex;
};

void PrintTo(const TToBytesCase& c, std::ostream* os)
{
    *os << c.Name;
}

// Must stay above the table, which uses it during its own initialisation; objects in one source
// file are initialised in the order they are defined.
const QUuid SampleGuid(QStringLiteral("{00112233-4455-6677-8899-AABBCCDDEEFF}"));

// The lowest byte comes first. -2 is fffffffe and is stored as fe ff ff ff; a currency of one is
// 10000 scaled units, hexadecimal 2710, stored as 10 27 and six zero bytes; the euro sign U+20AC
// becomes ac 20.
const TToBytesCase ToBytesCases[] = {
    {"BooleanTrue", BooleanToBytes(true), "01"},
    {"BooleanFalse", BooleanToBytes(false), "00"},
    {"IntegerMinusTwo", IntegerToBytes(-2), "feffffff"},
    {"Cardinal", CardinalToBytes(0x01020304u), "04030201"},
    {"Int64", Int64ToBytes(0x0102030405060708), "0807060504030201"},
    {"CurrencyOne", CurrencyToBytes(Currency::FromScaled(10000)), "1027000000000000"},
    {"DoubleOne", DoubleToBytes(1.0), "000000000000f03f"},
    {"DateTimeHalf", DateTimeToBytes(TDateTime(0.5)), "000000000000e03f"},
    // The Windows in-memory layout: Data1, Data2 and Data3 little-endian, Data4 as it is.
    {"Guid", GUIDToBytes(SampleGuid), "33221100554477668899aabbccddeeff"},
    {"String", StringToBytes(QStringLiteral("A\u20ac")), "4100ac20"},
    {"WideString", WideStringToBytes(QStringLiteral("A")), "4100"},
    {"PWideChar", PWideCharToBytes(u"hi"), "68006900"},
    {"PWideCharNull", PWideCharToBytes(nullptr), ""},
    // Units that look like a byte-order mark are text like any other.
    {"PWideCharLeadingFeff", PWideCharToBytes(u"\uFEFFa"), "fffe6100"},
    {"PWideCharLeadingFffe", PWideCharToBytes(u"\uFFFEa"), "feff6100"},
    {"AnsiString", AnsiStringToBytes("abc"), "616263"},
};

class ToBytes : public ::testing::TestWithParam<TToBytesCase>
{};

TEST_P(ToBytes, LaysOutValuesAsInMemory)
{
    EXPECT_EQ(GetParam().Actual, Hex(GetParam().ExpectedHex));
}

INSTANTIATE_TEST_SUITE_P(Cases, ToBytes, ::testing::ValuesIn(ToBytesCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(FromBytes, ReadsBackWhatWasWritten)
{
    EXPECT_TRUE(BytesToBoolean(BooleanToBytes(true)));
    EXPECT_EQ(BytesToInteger(IntegerToBytes(-2)), -2);
    EXPECT_EQ(BytesToInt64(Int64ToBytes(std::numeric_limits<std::int64_t>::min())),
              std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(BytesToCurrency(CurrencyToBytes(Currency::FromScaled(-15))), Currency::FromScaled(-15));
    EXPECT_EQ(BytesToDouble(DoubleToBytes(0.1)), 0.1);
    EXPECT_EQ(BytesToDateTime(DateTimeToBytes(TDateTime(45322.5))), TDateTime(45322.5));
    EXPECT_EQ(BytesToGUID(GUIDToBytes(SampleGuid)), SampleGuid);
    // Reading fixed bytes catches a layout mistake that writer and reader share, which the round
    // trip above would let through.
    EXPECT_EQ(BytesToGUID(Hex("33221100554477668899aabbccddeeff")), SampleGuid);
    // The last character lies outside the 16-bit range and takes two code units, so this text is 4
    // units or 8 bytes long.
    EXPECT_EQ(BytesToString(StringToBytes(QStringLiteral("A\u20ac\U0001F600"))),
              QStringLiteral("A\u20ac\U0001F600"));
    EXPECT_EQ(BytesToAnsiString("\xff\x00"), QByteArray("\xff\x00"));
}

// Missing high bytes count as zero and the sign is not extended: ff ff is 0000ffff, or 65535, and
// only four ff bytes make -1. The same four bytes read as a 64-bit number give 4294967295.
TEST(FromBytes, ZeroExtendsShortIntegers)
{
    EXPECT_EQ(BytesToInteger(Hex("ffff")), 65535);
    EXPECT_EQ(BytesToInteger(Hex("ff")), 255);
    EXPECT_EQ(BytesToInteger(Hex("ffffffff")), -1);
    EXPECT_EQ(BytesToInt64(Hex("ffffffff")), 4294967295);
    EXPECT_EQ(BytesToInt64(Hex("0100000000")), 1);
}

struct TWrongLengthCase
{
    const char* Name;
    bool IsDefault;
};

void PrintTo(const TWrongLengthCase& c, std::ostream* os)
{
    *os << c.Name;
}

// The non-empty inputs are made of 01 bytes, so a reader that ignored the length would give
// something other than the default. Only the outcome of each check is stored, so a failure shows
// the case name but not the value that was read.
const TWrongLengthCase WrongLengthCases[] = {
    {"BooleanOfTwoBytes", BytesToBoolean(Hex("0101")) == false},
    {"BooleanOfNothing", BytesToBoolean({}) == false},
    {"IntegerOfFiveBytes", BytesToInteger(Hex("0101010101")) == 0},
    {"IntegerOfNothing", BytesToInteger({}) == 0},
    {"Int64OfNineBytes", BytesToInt64(Hex("010101010101010101")) == 0},
    {"CurrencyOfSevenBytes", BytesToCurrency(Hex("01010101010101")) == Currency()},
    {"DoubleOfSevenBytes", BytesToDouble(Hex("01010101010101")) == 0.0},
    {"DateTimeOfNineBytes", BytesToDateTime(Hex("010101010101010101")) == TDateTime()},
    {"GuidOfFifteenBytes", BytesToGUID(Hex("010101010101010101010101010101")).isNull()},
};

class FromBytesWrongLength : public ::testing::TestWithParam<TWrongLengthCase>
{};

TEST_P(FromBytesWrongLength, GivesTheDefault)
{
    EXPECT_TRUE(GetParam().IsDefault);
}

INSTANTIATE_TEST_SUITE_P(Cases, FromBytesWrongLength, ::testing::ValuesIn(WrongLengthCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(FromBytes, AnyNonZeroByteIsTrue)
{
    // 02 has its lowest bit clear, so a test of that bit alone would fail here.
    EXPECT_TRUE(BytesToBoolean(Hex("02")));
    EXPECT_FALSE(BytesToBoolean(Hex("00")));
}

TEST(FromBytes, OddLastByteBecomesOneMoreCodeUnit)
{
    // 41 00 is the unit 0041, and the lone cc is completed with a zero high byte to 00CC.
    const QString text = BytesToString(Hex("4100cc"));
    // Stops the test before text[1] is read from a string that is too short.
    ASSERT_EQ(text.size(), 2);
    EXPECT_EQ(text[0], QChar(u'A'));
    EXPECT_EQ(text[1].unicode(), 0x00CC);
    EXPECT_EQ(BytesToString({}), QString());
}

} // namespace
