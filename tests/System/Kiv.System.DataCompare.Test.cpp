/*
 * Pins down the three-way comparison functions, first on single pairs and then as the ordering
 * behind std::sort. The table stores each answer beside the expected -1, 0 or 1, and one
 * parameterised test compares the two. The sorting tests then show that the special cases, NaN and
 * the empty array, fit into one consistent order with both at the end.
 */
#include "Kiv.System.DataCompare.h"

#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

struct TCompareCase
{
    const char* Name;
    int Actual;
    int Expected;
};

// GoogleTest finds this by argument type, so it has to stay in the namespace of TCompareCase;
// failures then print the case name instead of raw bytes.
void PrintTo(const TCompareCase& c, std::ostream* os)
{
    *os << c.Name;
}

QByteArray Hex(const char* hex)
{
    return QByteArray::fromHex(hex);
}

// The comparisons run while this table is initialised, before the tests start. Several pairs would
// come out the other way under a different rule: 0x80000000 is negative as a signed integer, ff is
// below 7f as signed bytes, and 62 would precede 6162 if length were compared first.
const TCompareCase CompareCases[] = {
    {"CardinalsAboveSignedRange", CompareCardinals(0x80000000u, 1u), 1},
    {"CardinalsEqual", CompareCardinals(7u, 7u), 0},
    {"BooleansFalseFirst", CompareBooleans(false, true), -1},
    {"BooleansTrueLast", CompareBooleans(true, false), 1},
    {"IntegersNegative", CompareIntegers(-5, 3), -1},
    {"Int64sExtremes",
     CompareInt64s(std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()), 1},
    {"CurrenciesScaled", CompareCurrencies(Currency::FromScaled(1), Currency::FromScaled(-1)), 1},
    {"DoublesLess", CompareDoubles(1.0, 2.0), -1},
    {"DoublesSignedZeros", CompareDoubles(-0.0, 0.0), 0},
    {"DoublesInfinity", CompareDoubles(Inf, 1e308), 1},
    // NaN is one value that sorts after every number, so sorting stays defined.
    {"NaNAgainstItself", CompareDoubles(NaN, NaN), 0},
    {"NaNAfterNumber", CompareDoubles(NaN, 1.0), 1},
    {"NumberBeforeNaN", CompareDoubles(Inf, NaN), -1},
    {"DateTimesAsDoubles", CompareDateTimes(TDateTime(NaN), TDateTime(1)), 1},
    // An empty array sorts after every non-empty one.
    {"BytesBothEmpty", CompareByteArrays({}, {}), 0},
    {"BytesEmptyAfterZeroByte", CompareByteArrays({}, Hex("00")), 1},
    {"BytesZeroByteBeforeEmpty", CompareByteArrays(Hex("00"), {}), -1},
    {"BytesPrefixFirst", CompareByteArrays(Hex("01"), Hex("0102")), -1},
    {"BytesUnsigned", CompareByteArrays(Hex("ff"), Hex("7f")), 1},
    {"BytesFirstDifferenceDecides", CompareByteArrays(Hex("62"), Hex("6162")), 1},
    {"BuffersUnsigned", CompareBuffers("\x80", "\x01", 1), 1},
    {"BuffersWithinLength", CompareBuffers("abX", "abY", 2), 0},
    {"BuffersZeroLength", CompareBuffers("a", "b", 0), 0},
    {"BuffersNegativeLength", CompareBuffers("a", "b", -1), 0},
};

class DataCompare : public ::testing::TestWithParam<TCompareCase>
{};

TEST_P(DataCompare, AnswersThreeWay)
{
    EXPECT_EQ(GetParam().Actual, GetParam().Expected);
}

// The name becomes part of the test name, so it must be unique in the table and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, DataCompare, ::testing::ValuesIn(CompareCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(DataCompareOrder, SortsDoublesWithNaNLast)
{
    std::vector<double> values{3.0, NaN, -Inf, 0.0, NaN, Inf, -1.5, 2.0, NaN, 1e-300};
    // The fixed seed makes a failing order come up again on the next run.
    std::mt19937 random(11);
    for (int round = 0; round < 20; ++round) {
        std::shuffle(values.begin(), values.end(), random);
        // The plain < operator would not do here: it calls NaN equivalent to every number, which
        // breaks the ordering std::sort requires.
        std::sort(values.begin(), values.end(), [](double a, double b) { return CompareDoubles(a, b) < 0; });
        // Three of the ten values are NaN, so the numbers fill indexes 0 to 6, from -Inf at the
        // front to Inf at 6.
        EXPECT_TRUE(std::is_sorted(values.begin(), values.begin() + 7));
        EXPECT_EQ(values.front(), -Inf);
        EXPECT_EQ(values[6], Inf);
        EXPECT_TRUE(std::all_of(values.begin() + 7, values.end(), [](double v) { return std::isnan(v); }));
    }
}

TEST(DataCompareOrder, SortsByteArraysWithEmptyLast)
{
    std::vector<QByteArray> values{{}, Hex("02"), Hex("0102"), Hex("01"), Hex("ff"), Hex("00")};
    std::sort(values.begin(), values.end(),
              [](const QByteArray& a, const QByteArray& b) { return CompareByteArrays(a, b) < 0; });
    // 01 precedes 0102 because it is a prefix, and 0102 precedes 02 because the first byte decides
    // before the length does.
    const std::vector<QByteArray> expected{Hex("00"), Hex("01"), Hex("0102"), Hex("02"), Hex("ff"), {}};
    EXPECT_EQ(values, expected);
}

} // namespace
