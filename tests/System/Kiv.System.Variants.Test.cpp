/*
 * Checks the rules of a variant type: conversion between its kinds, type codes, arrays,
 * comparison, an order for sorting, and the way to QVariant and back. Conversions, type codes and
 * comparisons come from tables; in those for conversion and comparison a row holds either the
 * expected result or the exact message of the exception. Plain literals turn into variants
 * implicitly, so the C++ type of a literal picks the kind under test. Two ways of comparing are
 * kept apart: VarCompareValue may answer "not equal" or raise, while CompareVariants ranks mixed
 * values, NaN and arrays included.
 */
#include "Kiv.System.Variants.h"

#include "Kiv.System.GUIDVariant.h"

#include "VariantPrinters.h"

#include <QDateTime>
#include <QPoint>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>

namespace {

// Written in lower case here, while the text cases expect upper case, so the change of case is
// tested too.
const QUuid SampleGuid(QStringLiteral("{00112233-4455-6677-8899-aabbccddeeff}"));
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The outcome of a conversion or comparison that may fail: the message it raised.
struct TRaised
{
    const char* Message;
};

// ---------------------------------------------------------------------------------------
// Conversions

struct TConversionCase
{
    const char* Name;
    TVariant Input;
    TVarType Target;
    std::optional<TVariant> Expected; // empty when the conversion raises
    // Read only when Expected is empty.
    const char* Error = "";
};

// GoogleTest finds this through the type of its argument and prints the name instead of the raw
// bytes of the case.
void PrintTo(const TConversionCase& c, std::ostream* os)
{
    *os << c.Name;
}

// Builds a row that must succeed; Error keeps its empty default and is not looked at.
TConversionCase Converts(const char* name, TVariant input, TVarType target, TVariant expected)
{
    return {name, std::move(input), target, std::move(expected)};
}

// Builds a row that must raise; the missing expected value is what sends the test down its
// exception path.
TConversionCase Raises(const char* name, TVariant input, TVarType target, const char* error)
{
    return {name, std::move(input), target, std::nullopt, error};
}

const TConversionCase ConversionCases[] = {
    // Unassigned reads as zero, False and the empty text; Null converts to nothing else.
    Converts("EmptyToInteger", TVariant(), varInteger, std::int32_t(0)),
    Converts("EmptyToText", TVariant(), varUString, QString()),
    Converts("EmptyToBoolean", TVariant(), varBoolean, false),
    Converts("NullToNull", TVariant::Null(), varNull, TVariant::Null()),
    Converts("NullToEmpty", TVariant::Null(), varEmpty, TVariant()),
    Converts("ValueToNull", 5, varNull, TVariant::Null()),
    Raises("NullToInteger", TVariant::Null(), varInteger,
           "Could not convert variant of type (Null) into type (Integer)"),
    Raises("NullToText", TVariant::Null(), varUString,
           "Could not convert variant of type (Null) into type (UnicodeString)"),
    // Booleans are -1 and 0 as numbers.
    Converts("TrueToInteger", true, varInteger, std::int32_t(-1)),
    Converts("FalseToDouble", false, varDouble, 0.0),
    Converts("TrueToText", true, varUString, QStringLiteral("True")),
    Converts("TwoToBoolean", 2, varBoolean, true),
    Converts("TextTrueToBoolean", "true", varBoolean, true),
    Converts("TextZeroToBoolean", "0", varBoolean, false),
    Raises("TextYesToBoolean", "yes", varBoolean,
           "Could not convert variant of type (UnicodeString) into type (Boolean)"),
    // Floats become integers rounded half to even.
    Converts("OneAndAHalfToInteger", 1.5, varInteger, std::int32_t(2)),
    Converts("TwoAndAHalfToInteger", 2.5, varInteger, std::int32_t(2)),
    Converts("MinusOneAndAHalfToInteger", -1.5, varInteger, std::int32_t(-2)),
    Converts("CurrencyToInteger", Currency::FromScaled(25000), varInteger, std::int32_t(2)),
    Raises("NaNToInteger", NaN, varInteger,
           "Overflow while converting variant of type (Double) into type (Integer)"),
    // Ranges are checked.
    Converts("IntegerToByte", 255, varByte, std::uint8_t(255)),
    Raises("IntegerToByteOverflow", 300, varByte,
           "Overflow while converting variant of type (Integer) into type (Byte)"),
    Raises("MinusOneToUInt64", -1, varUInt64,
           "Overflow while converting variant of type (Integer) into type (UInt64)"),
    Raises("UInt64MaxToInt64", std::numeric_limits<std::uint64_t>::max(), varInt64,
           "Overflow while converting variant of type (UInt64) into type (Int64)"),
    Raises("Int64MaxToInteger", std::numeric_limits<std::int64_t>::max(), varInteger,
           "Overflow while converting variant of type (Int64) into type (Integer)"),
    Raises("HugeDoubleToCurrency", 1e300, varCurrency,
           "Overflow while converting variant of type (Double) into type (Currency)"),
    Raises("HugeDoubleToSingle", 1e300, varSingle,
           "Overflow while converting variant of type (Double) into type (Single)"),
    // Texts are read with "." whatever the locale, with blanks around them.
    Converts("TextToInteger", " 42 ", varInteger, std::int32_t(42)),
    Converts("FloatTextToInteger", "1.5", varInteger, std::int32_t(2)),
    Converts("TextToDouble", "-1.25e2", varDouble, -125.0),
    Converts("TextToInt64", "9223372036854775807", varInt64, std::numeric_limits<std::int64_t>::max()),
    Raises("CommaTextToDouble", "1,5", varDouble,
           "Could not convert variant of type (UnicodeString) into type (Double)"),
    Raises("WordToInteger", "abc", varInteger,
           "Could not convert variant of type (UnicodeString) into type (Integer)"),
    Raises("EmptyTextToInteger", "", varInteger,
           "Could not convert variant of type (UnicodeString) into type (Integer)"),
    Converts("DoubleToCurrency", 1.23456, varCurrency, Currency::FromScaled(12346)),
    // Texts of numbers: 15 significant digits for doubles, 7 for singles, at most four
    // decimals for currency.
    Converts("DoubleText", 0.1, varUString, QStringLiteral("0.1")),
    Converts("WholeDoubleText", 100.0, varUString, QStringLiteral("100")),
    Converts("NegativeDoubleText", -0.25, varUString, QStringLiteral("-0.25")),
    Converts("LargeDoubleText", 1e20, varUString, QStringLiteral("1E20")),
    Converts("SmallDoubleText", 1.5e-7, varUString, QStringLiteral("1.5E-7")),
    Converts("ThirdText", 1.0 / 3, varUString, QStringLiteral("0.333333333333333")),
    Converts("SingleText", 0.1f, varUString, QStringLiteral("0.1")),
    Converts("CurrencyText", Currency::FromScaled(15000), varUString, QStringLiteral("1.5")),
    Converts("SmallestCurrencyText", Currency::FromScaled(std::numeric_limits<std::int64_t>::min()),
             varUString, QStringLiteral("-922337203685477.5808")),
    Converts("Int64Text", std::numeric_limits<std::int64_t>::min(), varUString,
             QStringLiteral("-9223372036854775808")),
    // Dates as text and back.
    Converts("DateText", TDateTime(0), varUString, QStringLiteral("1899-12-30")),
    Converts("DateTimeText", TDateTime(45322.5), varUString, QStringLiteral("2024-01-31 12:00:00")),
    Converts("NegativeDateTimeText", TDateTime(-1.25), varUString, QStringLiteral("1899-12-29 06:00:00")),
    Converts("MillisecondText", TDateTime(45322.0 + 1.0 / 86400000), varUString,
             QStringLiteral("2024-01-31 00:00:00.001")),
    Converts("TextToDate", "2024-01-31 18:00:00.000", varDate, TDateTime(45322.75)),
    Converts("DateOnlyTextToDate", "2024-01-31", varDate, TDateTime(45322)),
    Raises("BadTextToDate", "31/01/2024", varDate,
           "Could not convert variant of type (UnicodeString) into type (Date)"),
    // GUIDs: the braced upper-case text form.
    Converts("GuidText", SampleGuid, varUString, QStringLiteral("{00112233-4455-6677-8899-AABBCCDDEEFF}")),
    Converts("TextToGuid", "{00112233-4455-6677-8899-AABBCCDDEEFF}", varGUID, SampleGuid),
    Raises("UnbracedTextToGuid", "00112233-4455-6677-8899-AABBCCDDEEFF", varGUID,
           "'00112233-4455-6677-8899-AABBCCDDEEFF' is not a valid GUID value"),
    Raises("NumberToGuid", 5, varGUID, "'5' is not a valid GUID value"),
    Raises("GuidToInteger", SampleGuid, varInteger,
           "Could not convert variant of type (GUID) into type (Integer)"),
    // 8-bit text meets UTF-16 text as UTF-8.
    Converts("AnsiToText", TVariant::FromAnsiString("caf\xc3\xa9"), varUString, QStringLiteral("caf\u00e9")),
    Converts("TextToAnsi", QStringLiteral("caf\u00e9"), varString, TVariant::FromAnsiString("caf\xc3\xa9")),
    // Arrays convert to nothing else.
    Raises("BytesToText", TVariant::FromBytes("ab"), varUString,
           "Could not convert variant of type (Array Byte) into type (UnicodeString)"),
    Raises("ArrayToInteger", TVariant::FromArray({1, 2}), varInteger,
           "Could not convert variant of type (Array Variant) into type (Integer)"),
};

// The table cases run under the instantiation prefix, as Cases/VariantConversion. The plain tests
// below that use the same name form a separate suite.
class VariantConversion : public ::testing::TestWithParam<TConversionCase>
{};

TEST_P(VariantConversion, FollowsTheClassLibraryRules)
{
    const TConversionCase& c = GetParam();
    if (c.Expected) {
        EXPECT_EQ(VarAsType(c.Input, c.Target), *c.Expected);
        return;
    }
    try {
        const TVariant result = VarAsType(c.Input, c.Target);
        // Reached only when a conversion that should raise returned a value, which is printed to
        // show what came out.
        ADD_FAILURE() << "converted to " << ::testing::PrintToString(result);
    } catch (const Exception& e) {
        // The handler takes the common base class, so only the text is compared here; the exact
        // classes are checked in RaisesTheMatchingExceptionClass.
        EXPECT_EQ(e.Message(), QString::fromUtf8(c.Error));
    }
}

// The row name becomes part of the test name, so it has to be unique in the table and consist of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, VariantConversion, ::testing::ValuesIn(ConversionCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(VariantConversion, RaisesTheMatchingExceptionClass)
{
    EXPECT_THROW((void)TVariant::Null().AsInteger(), EVariantTypeCastError);
    // No conversion from a number to bytes exists, so this is a cast error. The next line has a
    // valid target type but a value above 255, which makes it an overflow.
    EXPECT_THROW((void)TVariant(300).AsBytes(), EVariantTypeCastError);
    EXPECT_THROW((void)VarAsType(300, varByte), EVariantOverflowError);
    EXPECT_THROW((void)TVariant("x").AsGUID(), EConvertError);
}

TEST(VariantConversion, TypedReadersAgreeWithVarAsType)
{
    const TVariant text(QStringLiteral("2.5"));
    // The text is read as the number 2.5 and then rounded half to even, giving 2 rather than 3.
    EXPECT_EQ(text.AsInteger(), 2);
    EXPECT_EQ(text.AsInt64(), 2);
    EXPECT_EQ(text.AsDouble(), 2.5);
    EXPECT_EQ(text.AsCurrency(), Currency::FromScaled(25000));
    // Text that reads as a number is True when that number is not zero.
    EXPECT_TRUE(text.AsBoolean());
    // One and a half days after 1899-12-30 is noon on the 31st.
    EXPECT_EQ(TVariant(TDateTime(1.5)).AsString(), QStringLiteral("1899-12-31 12:00:00"));
    // VarToStr is more lenient than VarAsType, which raises for Null with a text target, as the
    // NullToText row shows.
    EXPECT_EQ(VarToStr(TVariant::Null()), QString());
    EXPECT_EQ(VarToStr(TVariant()), QString());
    EXPECT_EQ(TVariant(SampleGuid).AsGUID(), SampleGuid);
}

// ---------------------------------------------------------------------------------------
// Unassigned, Null and type codes

TEST(VariantKinds, UnassignedDiffersFromNull)
{
    const TVariant unassigned;
    const TVariant null = TVariant::Null();
    EXPECT_TRUE(unassigned.IsEmpty());
    EXPECT_FALSE(unassigned.IsNull());
    EXPECT_TRUE(null.IsNull());
    EXPECT_FALSE(null.IsEmpty());
    // The two differ in every way of comparing: as unequal values here and as an ordered pair
    // below, with unassigned first.
    EXPECT_FALSE(unassigned == null);
    EXPECT_FALSE(VarSameValue(unassigned, null));
    EXPECT_EQ(VarCompareValue(unassigned, null), TVariantRelationship::vrLessThan);
}

struct TTypeCodeCase
{
    TVariant Value;
    TVarType Code;
    const char* Name;
};

void PrintTo(const TTypeCodeCase& c, std::ostream* os)
{
    *os << c.Name;
}

// The literal types matter: 1 is an Integer, 1u a LongWord and 1ull a UInt64. An array code is the
// array flag 0x2000 combined with the element's code, so a byte array is 0x2000 plus 0x0011, which
// gives 0x2011.
const TTypeCodeCase TypeCodeCases[] = {
    {TVariant(), 0x0000, "Empty"},
    {TVariant::Null(), 0x0001, "Null"},
    {std::int16_t(1), 0x0002, "Smallint"},
    {1, 0x0003, "Integer"},
    {1.0f, 0x0004, "Single"},
    {1.0, 0x0005, "Double"},
    {Currency(), 0x0006, "Currency"},
    {TDateTime(), 0x0007, "Date"},
    {true, 0x000B, "Boolean"},
    {std::int8_t(1), 0x0010, "ShortInt"},
    {std::uint8_t(1), 0x0011, "Byte"},
    {std::uint16_t(1), 0x0012, "Word"},
    {1u, 0x0013, "LongWord"},
    {std::int64_t(1), 0x0014, "Int64"},
    {1ull, 0x0015, "UInt64"},
    {TVariant::FromAnsiString("a"), 0x0100, "String"},
    {"a", 0x0102, "UnicodeString"},
    {SampleGuid, 0x010F, "GUID"},
    {TVariant::FromBytes("a"), 0x2011, "Array Byte"},
    {TVariant::FromArray({}), 0x200C, "Array Variant"},
};

class VariantTypeCode : public ::testing::TestWithParam<TTypeCodeCase>
{};

TEST_P(VariantTypeCode, IsTheClassLibraryCode)
{
    EXPECT_EQ(GetParam().Value.VarType(), GetParam().Code);
    EXPECT_EQ(VarTypeAsText(GetParam().Code), QString::fromLatin1(GetParam().Name));
}

// Without a name function the cases are numbered, since names such as "Array Byte" contain a blank
// that a test name may not have. PrintTo still shows the name on failure.
INSTANTIATE_TEST_SUITE_P(Cases, VariantTypeCode, ::testing::ValuesIn(TypeCodeCases));

// ---------------------------------------------------------------------------------------
// Arrays

TEST(VariantArray, ByteArrayElementsAreBytes)
{
    // The length is passed explicitly because the first byte is zero; read as a C string the data
    // would end there and the array would be empty.
    const TVariant bytes = TVariant::FromBytes(QByteArray("\x00\xff", 2));
    EXPECT_TRUE(bytes.IsArray());
    EXPECT_EQ(bytes.ArrayCount(), 2);
    // Indexes start at zero, so the high bound is one less than the count.
    EXPECT_EQ(bytes.ArrayHighBound(), 1);
    EXPECT_EQ(bytes.ArrayElement(1), TVariant(std::uint8_t(255)));
    EXPECT_EQ(bytes.AsBytes(), QByteArray("\x00\xff", 2));
}

TEST(VariantArray, NestedArraysCompareByContent)
{
    const TVariant a = TVariant::FromArray({1, "x", TVariant::FromArray({TVariant::Null()})});
    // Built separately from the first array, so the equality must come from comparing the
    // elements, down to the Null in the nested array.
    const TVariant b = TVariant::FromArray({1, "x", TVariant::FromArray({TVariant::Null()})});
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.ArrayElement(2).ArrayElement(0), TVariant::Null());
    // A shorter array is not equal to a longer one that begins with the same elements.
    EXPECT_FALSE(a == TVariant::FromArray({1, "x"}));
}

TEST(VariantArray, BadIndexAndNonArrayRaise)
{
    const TVariant bytes = TVariant::FromBytes("ab");
    // Caught by hand rather than with EXPECT_THROW, because the message is checked as well as the
    // class. Index 2 is the first one past the two elements.
    try {
        (void)bytes.ArrayElement(2);
        ADD_FAILURE() << "no exception";
    } catch (const EVariantBadIndexError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Variant or safe array index out of bounds"));
    }
    EXPECT_THROW((void)bytes.ArrayElement(-1), EVariantBadIndexError);
    try {
        (void)TVariant(5).ArrayCount();
        ADD_FAILURE() << "no exception";
    } catch (const EVariantInvalidOpError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid variant operation"));
    }
}

// ---------------------------------------------------------------------------------------
// Comparison

struct TCompareCase
{
    const char* Name;
    TVariant A;
    TVariant B;
    std::optional<TVariantRelationship> Expected; // empty when the comparison raises
    const char* Error = "";
};

void PrintTo(const TCompareCase& c, std::ostream* os)
{
    *os << c.Name;
}

// Builds a row whose comparison must give a relationship.
TCompareCase Gives(const char* name, TVariant a, TVariant b, TVariantRelationship expected)
{
    return {name, std::move(a), std::move(b), expected};
}

// Builds a row whose comparison must raise with this message.
TCompareCase Fails(const char* name, TVariant a, TVariant b, const char* error)
{
    return {name, std::move(a), std::move(b), std::nullopt, error};
}

constexpr auto Eq = TVariantRelationship::vrEqual;
constexpr auto Lt = TVariantRelationship::vrLessThan;
constexpr auto Gt = TVariantRelationship::vrGreaterThan;
constexpr auto Ne = TVariantRelationship::vrNotEqual;

// The largest Int64 is one below 9223372036854775808.0; turned into a double it would round up and
// look equal, so the expected "less" needs an exact comparison. In the same way the largest UInt64
// must not be read as the signed -1. "10" is above the number 9 but below the text "9", because
// two texts are compared as texts. The GUID starting 01000000 is stored as bytes 00 00 00 01 and
// the one starting 00000001 as 01 00 00 00, so the first is the lower.
const TCompareCase CompareCases[] = {
    Gives("EmptyEmpty", TVariant(), TVariant(), Eq),
    Gives("NullNull", TVariant::Null(), TVariant::Null(), Eq),
    Gives("EmptyBelowNull", TVariant(), TVariant::Null(), Lt),
    Gives("NullAboveEmpty", TVariant::Null(), TVariant(), Gt),
    Gives("NullBelowZero", TVariant::Null(), 0, Lt),
    Gives("EmptyBelowZero", TVariant(), 0, Lt),
    Gives("ZeroAboveNull", 0, TVariant::Null(), Gt),
    Gives("NullBelowEmptyText", TVariant::Null(), "", Lt),
    Gives("IntegerEqualsDouble", 1, 1.0, Eq),
    Gives("Int64MaxBelowItsDouble", std::numeric_limits<std::int64_t>::max(), 9223372036854775808.0, Lt),
    Gives("UInt64MaxAboveMinusOne", std::numeric_limits<std::uint64_t>::max(), -1, Gt),
    Gives("CurrencyEqualsDouble", Currency::FromScaled(15000), 1.5, Eq),
    Gives("CurrencyEqualsInteger", Currency::FromScaled(10000), 1, Eq),
    Gives("TrueEqualsMinusOne", true, -1, Eq),
    Gives("TextTrueEqualsTrue", "True", true, Eq),
    Gives("NumericTextAgainstNumber", "10", 9, Gt),
    Gives("NumberAgainstNumericText", 9, "10", Lt),
    Gives("NumericTextsAsTexts", "10", "9", Lt),
    Gives("TextsByCodeUnits", "a", "B", Gt),
    Gives("EqualTexts", "abc", TVariant::FromAnsiString("abc"), Eq),
    Gives("DateAgainstDateText", TDateTime(45322), "2024-01-31", Eq),
    Gives("NaNAgainstItself", NaN, NaN, Ne),
    Gives("NaNAgainstNumber", 1, NaN, Ne),
    // Memory order: Data1's least significant byte comes first.
    Gives("GuidsInMemoryOrder", QUuid(QStringLiteral("{01000000-0000-0000-0000-000000000000}")),
          QUuid(QStringLiteral("{00000001-0000-0000-0000-000000000000}")), Lt),
    Gives("GuidAgainstItsText", SampleGuid, "{00112233-4455-6677-8899-AABBCCDDEEFF}", Eq),
    Fails("GuidAgainstNumber", SampleGuid, 5, "'5' is not a valid GUID value"),
    Fails("WordAgainstNumber", "abc", 1,
          "Could not convert variant of type (UnicodeString) into type (Integer)"),
    Fails("ArrayAgainstNumber", TVariant::FromBytes("a"), 1, "Invalid variant operation"),
};

class VariantCompare : public ::testing::TestWithParam<TCompareCase>
{};

TEST_P(VariantCompare, FollowsTheClassLibraryRules)
{
    const TCompareCase& c = GetParam();
    if (c.Expected) {
        EXPECT_EQ(VarCompareValue(c.A, c.B), *c.Expected);
        // Runs VarSameValue over the same rows: it must be true for "equal" alone, so the NaN
        // rows, which give "not equal", count as different.
        EXPECT_EQ(VarSameValue(c.A, c.B), *c.Expected == Eq);
        return;
    }
    try {
        (void)VarCompareValue(c.A, c.B);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8(c.Error));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, VariantCompare, ::testing::ValuesIn(CompareCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(VariantCompare, GuidVariantsCompareOnlyWithGuids)
{
    const TVariant low(QUuid(QStringLiteral("{01000000-0000-0000-0000-000000000000}")));
    const TVariant high(QUuid(QStringLiteral("{00000001-0000-0000-0000-000000000000}")));
    // The result is checked as exactly -1, 0 or 1, not just by its sign.
    EXPECT_EQ(VarCompareGUIDs(low, high), -1);
    EXPECT_EQ(VarCompareGUIDs(high, low), 1);
    EXPECT_EQ(VarCompareGUIDs(low, low), 0);
    // VarCompareValue would convert this text to a GUID, as the GuidAgainstItsText row shows;
    // VarCompareGUIDs refuses it instead.
    EXPECT_THROW((void)VarCompareGUIDs(low, GUIDToString(low.AsGUID())), EVariantInvalidOpError);
}

// The values a sort may meet, in the order CompareVariants gives them.
std::vector<TVariant> OrderedValues()
{
    // No two entries may compare as equal, because std::sort does not keep the order of ties and
    // the expected result would be ambiguous. The kinds follow each other as unassigned, Null,
    // numbers, texts, GUIDs, byte arrays and variant arrays. Among the numbers False stands as 0
    // between -1 and 0.5, the currency 10000 is 1, and NaN comes after all the others. An array
    // comes before a longer one that starts with the same elements.
    return {TVariant(),
            TVariant::Null(),
            -std::numeric_limits<double>::infinity(),
            std::numeric_limits<std::int64_t>::min(),
            -1,
            false,
            0.5,
            Currency::FromScaled(10000),
            std::numeric_limits<std::int64_t>::max(),
            9223372036854775808.0,
            std::numeric_limits<std::uint64_t>::max(),
            NaN,
            "",
            "A",
            TVariant::FromAnsiString("a"),
            "b",
            QUuid(QStringLiteral("{01000000-0000-0000-0000-000000000000}")),
            QUuid(QStringLiteral("{00000001-0000-0000-0000-000000000000}")),
            TVariant::FromBytes(""),
            TVariant::FromBytes("a"),
            TVariant::FromBytes("ab"),
            TVariant::FromArray({}),
            TVariant::FromArray({1}),
            TVariant::FromArray({1, NaN})};
}

TEST(VariantTotalOrder, SortsMixedValuesIntoOneOrder)
{
    const std::vector<TVariant> expected = OrderedValues();
    std::vector<TVariant> values = expected;
    // The fixed seed makes the shuffle repeat from run to run, so a failure can be reproduced.
    std::shuffle(values.begin(), values.end(), std::mt19937(7));
    // The sort needs a strict weak ordering. VarCompareValue could not provide one, as it gives
    // "not equal" for NaN and raises for an array against a number.
    std::sort(values.begin(), values.end(),
              [](const TVariant& a, const TVariant& b) { return CompareVariants(a, b) < 0; });
    // The lists contain NaN, so this also relies on the equality of TVariant taking NaN as equal
    // to itself, unlike VarCompareValue.
    EXPECT_EQ(values, expected);
}

TEST(VariantTotalOrder, IsAntisymmetricAndTransitive)
{
    std::vector<TVariant> values = OrderedValues();
    // A second NaN, so that two separate ones are compared and not just a value with itself.
    values.push_back(NaN);
    values.push_back(1.0); // equal to the currency 1 and to integer 1
    values.push_back(1);
    for (const TVariant& a : values) {
        EXPECT_EQ(CompareVariants(a, a), 0) << ::testing::PrintToString(a);
        for (const TVariant& b : values) {
            // Checks more than opposite signs: the two results must have the same size, and an
            // equal pair must give 0 both ways.
            EXPECT_EQ(CompareVariants(a, b), -CompareVariants(b, a));
            // Goes through every triple of the 27 values, 19683 in all, so keep the list short
            // when adding to it.
            for (const TVariant& c : values) {
                if (CompareVariants(a, b) <= 0 && CompareVariants(b, c) <= 0) {
                    EXPECT_LE(CompareVariants(a, c), 0);
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Crossing into Qt

class VariantQtRoundTrip : public ::testing::TestWithParam<TVariant>
{};

TEST_P(VariantQtRoundTrip, KeepsTypeAndValue)
{
    // Equality here depends on the content surviving both directions, including the scaled
    // currency and the Null inside the array.
    EXPECT_EQ(VariantFromQVariant(VariantToQVariant(GetParam())), GetParam());
}

// Small and large integer types each get a value of their own, and 1 shifted by 40 does not fit in
// 32 bits, so a detour through a plain int would lose it.
INSTANTIATE_TEST_SUITE_P(
    Cases, VariantQtRoundTrip,
    ::testing::Values(TVariant(), TVariant::Null(), true, std::int8_t(-3), std::uint8_t(200),
                      std::int16_t(-300), std::uint16_t(60000), -5, 5u, std::int64_t(1) << 40,
                      std::numeric_limits<std::uint64_t>::max(), 0.25f, 0.1, Currency::FromScaled(12345),
                      TDateTime(45322.5), QStringLiteral("text"), SampleGuid, TVariant::FromBytes("\x01\x02"),
                      TVariant::FromArray({1, "a", TVariant::Null()})));

TEST(VariantQt, ReadsQtDatesAsDates)
{
    // A date alone becomes a whole number of days, 18:00 adds 0.75, and a time without a date
    // gives only the fraction, 0.25 for 06:00.
    EXPECT_EQ(VariantFromQVariant(QDate(2024, 1, 31)), TVariant(TDateTime(45322)));
    EXPECT_EQ(VariantFromQVariant(QDateTime(QDate(2024, 1, 31), QTime(18, 0))),
              TVariant(TDateTime(45322.75)));
    EXPECT_EQ(VariantFromQVariant(QTime(6, 0)), TVariant(TDateTime(0.25)));
}

TEST(VariantQt, UnknownQtTypeRaises)
{
    // A type with no variant counterpart must raise instead of giving an empty value, and the
    // message names the Qt type as the source.
    try {
        (void)VariantFromQVariant(QPoint(1, 2));
        ADD_FAILURE() << "no exception";
    } catch (const EVariantTypeCastError& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Could not convert variant of type (QPoint) into type (Variant)"));
    }
}

// Every type code against the two integer families: only the unsigned 64-bit type is an
// integer that is not a 64-bit signed value.
TEST(VariantTypes, IntegerFamilies)
{
    struct TCase
    {
        TVarType Type;
        bool Integer;
        bool Int64;
    };
    // The last row shows that the array flag takes a code out of both families even when its
    // element type is an integer. Boolean is in neither family, although it converts to -1 and 0.
    const TCase cases[] = {
        {varEmpty, false, false},    {varNull, false, false},
        {varSmallint, true, true},   {varInteger, true, true},
        {varSingle, false, false},   {varDouble, false, false},
        {varCurrency, false, false}, {varDate, false, false},
        {varBoolean, false, false},  {varVariant, false, false},
        {varShortInt, true, true},   {varByte, true, true},
        {varWord, true, true},       {varLongWord, true, true},
        {varInt64, true, true},      {varUInt64, true, false},
        {varString, false, false},   {varUString, false, false},
        {varGUID, false, false},     {varArray | varInteger, false, false},
    };
    for (const TCase& c : cases) {
        // The code is added to the message because all rows share one test, and a failure would
        // not tell which row it came from.
        EXPECT_EQ(IsIntegerVarType(c.Type), c.Integer) << c.Type;
        EXPECT_EQ(IsInt64VarType(c.Type), c.Int64) << c.Type;
    }
}

} // namespace
