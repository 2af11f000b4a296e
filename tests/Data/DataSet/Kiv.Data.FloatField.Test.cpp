/*
 * Checks how floating-point numbers become text, first through the free functions FloatToStrF and
 * FormatFloat, then through the float and currency fields of an open dataset. The first half is
 * table-driven: a row holds input and expected text, and further tests cover reading back,
 * agreement between two writing paths and locale settings. The second half feeds an in-memory
 * dataset from a list of optional doubles, loaded by a callback when the store asks for records.
 * Its fixture sets the default locale, opens the dataset and hands out the two typed fields. The
 * default locale is shared by the whole process, so tests that change it put the C locale back
 * afterwards.
 */
#include "Kiv.Data.FloatField.h"

#include "Kiv.Data.Blobs.h"
#include "Kiv.Data.BufferedData.h"
#include "Kiv.Data.DataLink.h"
#include "Kiv.Data.Modules.h"
#include "Kiv.DataSet.h"

#include "Kiv.System.DataConversion.h"
#include "Kiv.System.ScopeExit.h"

#include "ModuleScope.h"
#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// --- Float-to-text conversions -----------------------------------------------------

TFloatFormatSettings Dollars()
{
    // %1 marks where the amount goes. The negative layout carries its own parentheses, so the
    // amount is put in without a minus. The separators keep their defaults, and the table below
    // expects those to be a comma and a point.
    TFloatFormatSettings s;
    s.PositiveCurrency = QStringLiteral("$%1");
    s.NegativeCurrency = QStringLiteral("($%1)");
    return s;
}

struct TFloatTextCase
{
    const char* Name;
    double Value;
    TFloatFormat Format;
    int Precision;
    int Digits;
    const char* Expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it a failure would print the raw bytes of the struct.
void PrintTo(const TFloatTextCase& c, std::ostream* os)
{
    *os << c.Name;
}

class FloatToText : public ::testing::TestWithParam<TFloatTextCase>
{};

TEST_P(FloatToText, WritesTheExpectedText)
{
    const TFloatTextCase& c = GetParam();
    // The settings are passed in explicitly, so the expected texts do not depend on the machine's
    // locale.
    EXPECT_EQ(FloatToStrF(c.Value, c.Format, c.Precision, c.Digits, Dollars()),
              QString::fromUtf8(c.Expected));
}

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// Rounding works on the exact binary value: 0.125 is stored exactly, so two digits meet a true tie
// and give 0.13, while 0.15 is stored slightly below its decimal form and gives 0.1 at one digit.
// The largest double cut to 15 digits would be 1.79769313486232E308, which is above the range and
// reads back as infinity, so it is expected with 17 digits.
const TFloatTextCase FloatTextCases[] = {
    // General: every significant digit, the digits argument is the exponent's width.
    {"GeneralKeepsAllDecimals", 1234.5678, TFloatFormat::ffGeneral, 15, 2, "1234.5678"},
    {"GeneralWholeNumber", 1200, TFloatFormat::ffGeneral, 15, 2, "1200"},
    {"GeneralRoundsToPrecision", 2.0 / 3.0, TFloatFormat::ffGeneral, 5, 0, "0.66667"},
    {"GeneralSmallStaysFixed", 0.00001, TFloatFormat::ffGeneral, 15, 0, "0.00001"},
    {"GeneralTinyIsScientific", 0.000001, TFloatFormat::ffGeneral, 15, 0, "1E-6"},
    {"GeneralBigIsScientific", 1e20, TFloatFormat::ffGeneral, 15, 0, "1E20"},
    {"GeneralExponentWidth", -1.5e20, TFloatFormat::ffGeneral, 15, 4, "-1.5E0020"},
    {"GeneralIntegerPartBeyondPrecision", 123456, TFloatFormat::ffGeneral, 5, 0, "1.2346E5"},
    {"GeneralZero", 0, TFloatFormat::ffGeneral, 15, 2, "0"},
    {"Exponent", 12345, TFloatFormat::ffExponent, 3, 2, "1.23E+04"},
    {"FixedPads", 2.5, TFloatFormat::ffFixed, 15, 2, "2.50"},
    {"FixedRoundsHalfAwayFromZero", 2.25, TFloatFormat::ffFixed, 15, 1, "2.3"},
    {"FixedRoundsUpIntoANewDigit", 9.96, TFloatFormat::ffFixed, 15, 1, "10.0"},
    {"FixedKeepsTrailingIntegerZeros", 1200, TFloatFormat::ffFixed, 15, 0, "1200"},
    {"FixedNegativeZeroHasNoSign", -0.001, TFloatFormat::ffFixed, 15, 2, "0.00"},
    {"FixedBeyondPrecisionIsScientific", 1e16, TFloatFormat::ffFixed, 3, 2, "1.00E+16"},
    {"NumberGroups", -1234567.891, TFloatFormat::ffNumber, 15, 2, "-1,234,567.89"},
    {"CurrencyLayout", 1234.5, TFloatFormat::ffCurrency, 15, 2, "$1,234.50"},
    {"CurrencyNegativeLayout", -1234.5, TFloatFormat::ffCurrency, 15, 0, "($1,235)"},
    {"NotANumber", NaN, TFloatFormat::ffGeneral, 15, 0, "NAN"},
    {"MinusInfinity", -Inf, TFloatFormat::ffFixed, 15, 2, "-INF"},
    {"GeneralTieRoundsHalfAwayFromZero", 0.125, TFloatFormat::ffGeneral, 2, 0, "0.13"},
    {"GeneralJustBelowATieRoundsDown", 0.15, TFloatFormat::ffGeneral, 1, 0, "0.1"},
    {"GeneralLargestDoubleKeepsTheDigitsItNeeds", std::numeric_limits<double>::max(), TFloatFormat::ffGeneral,
     15, 0, "1.7976931348623157E308"},
    {"GeneralLargeButRoundableStaysAt15", 1.5e308, TFloatFormat::ffGeneral, 15, 0, "1.5E308"},
};
// The case name becomes part of the test name, so names must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, FloatToText, ::testing::ValuesIn(FloatTextCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Every double written by the general form with 15 digits reads back finite, of its
// own class (normal or subnormal) and within 15 digits of itself.
TEST(FloatToTextRoundTrip, ExtremesReadBackFiniteAndAlike)
{
    using L = std::numeric_limits<double>;
    // These sit where 15 digits can change the class of a number. The smallest normal double,
    // 2.2250738585072014e-308, would round down to 2.22507385850720e-308 and come back subnormal;
    // the last value in the list lies just below that border.
    for (const double value : {L::max(), -L::max(), std::nextafter(L::max(), 0.0), L::min(), -L::min(),
                               L::denorm_min(), 9.999999999999999e307, 2.2250738585072009e-308}) {
        const QString text = FloatToStrF(value, TFloatFormat::ffGeneral, 15, 0, TFloatFormatSettings());
        bool ok = false;
        const double back = text.toDouble(&ok);
        EXPECT_TRUE(ok && std::isfinite(back)) << text.toStdString();
        EXPECT_EQ(std::fpclassify(back), std::fpclassify(value)) << text.toStdString();
        EXPECT_EQ(std::signbit(back), std::signbit(value)) << text.toStdString();
        // The ratio makes the tolerance relative, which one absolute bound could not do from
        // 5e-324 up to 1e308. No value in the list is zero, so the division is well defined.
        EXPECT_NEAR(back / value, 1.0, 1e-14) << text.toStdString();
    }
}

// Texts with an ASCII decimal separator are written straight from to_chars' digits; a
// separator beyond ASCII still takes the digit strings. Both must give the same text,
// ties, carries into a new digit and the edges of the fixed form included.
TEST(FloatTextForms, PlainFormWritesWhatTheDigitStringsWrite)
{
    TFloatFormatSettings dot;
    TFloatFormatSettings middle;
    // The two settings differ in the separator alone, so once it is replaced below the texts can
    // be compared directly.
    middle.DecimalSeparator = QString(QChar(0x00B7));
    std::vector<double> values{0.125,     2.5,      0.5,       1.5,
                               9.5,       0.95,     99.95,     999999999999999.0,
                               1e15,      1e14,     0.00001,   0.000015,
                               0.0000095, 123456.5, 1.0 / 3.0, -2.0 / 3.0,
                               -0.0,      5e-324,   1e-5,      9.9999999999999995e-6,
                               0.1 + 0.2, 1234.5678};
    // A xorshift generator with a fixed seed yields the same values on every run, so a failure can
    // be repeated. The seed must not be zero, because the shifts and xors would then stay at zero.
    std::uint64_t seed = 88172645463325252ULL;
    for (int i = 0; i < 1500; ++i) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        // Dividing by 7919 gives mantissas up to about 1.26e7, mostly with long decimal tails.
        const double mantissa = double(seed % 100000000000ULL) / 7919.0;
        // The power of ten runs from -14 to 9, so the values fall on both sides of the limits
        // between fixed and scientific form.
        const double value = mantissa * std::pow(10.0, int((seed >> 40) % 24) - 14);
        values.push_back((seed >> 20) % 2 ? -value : value);
        values.push_back(std::round(value * 1000.0) / 1000.0); // ties at a few decimals
    }
    for (const double value : values) {
        // Each precision moves the rounding place and the switch to scientific form. At precision
        // 1, for example, 9.5 is an exact tie that carries into a second integer digit. The
        // assertion stops at the first mismatch, since thousands of values run through this loop.
        for (int precision = 1; precision <= 15; ++precision) {
            const QString plain = FloatToStrF(value, TFloatFormat::ffGeneral, precision, 2, dot);
            QString long_ = FloatToStrF(value, TFloatFormat::ffGeneral, precision, 2, middle);
            long_.replace(QChar(0x00B7), u'.');
            ASSERT_EQ(plain, long_) << value << " at " << precision;
        }
    }
}

struct TFormatCase
{
    const char* Name;
    const char* Format;
    double Value;
    const char* Expected;
};

void PrintTo(const TFormatCase& c, std::ostream* os)
{
    *os << c.Name;
}

class FormatFloatText : public ::testing::TestWithParam<TFormatCase>
{};

TEST_P(FormatFloatText, WritesTheExpectedText)
{
    const TFormatCase& c = GetParam();
    EXPECT_EQ(FormatFloat(QString::fromUtf8(c.Format), c.Value, TFloatFormatSettings{}),
              QString::fromUtf8(c.Expected));
}

// Semicolons outside quotes part the positive, negative and zero sections. A negative section
// replaces the sign, so -2.5 gives (2.50), whereas an absent or empty one falls back to the first
// section with a minus. The sign is decided after rounding: -0.4 under "0" becomes 0 without a
// minus.
const TFormatCase FormatCases[] = {
    {"Decimals", "0.00", 3.14159, "3.14"},
    {"Thousands", "#,##0.00", 1234567.5, "1,234,567.50"},
    {"OptionalDigits", "#.##", 0.5, ".5"},
    {"OptionalDecimalsDropTrailingZeros", "0.##", 2.5, "2.5"},
    {"LeadingZeros", "000", 7, "007"},
    {"NegativeSection", "0.00;(0.00)", -2.5, "(2.50)"},
    {"NegativeWithoutSectionGetsASign", "0.0", -2.25, "-2.3"},
    {"RoundsToZeroWithoutSign", "0", -0.4, "0"},
    {"ZeroSection", "0.0;-0.0;'zero'", 0, "zero"},
    {"EmptyNegativeSectionUsesThePositiveOne", "0.0;;'none'", -1, "-1.0"},
    {"Scientific", "0.00E+00", 12345, "1.23E+04"},
    {"ScientificSignOnlyWhenNegative", "0.0E-0", 0.00012, "1.2E-4"},
    {"QuotedText", "'$'#,##0", 1234, "$1,234"},
    {"QuotedSemicolon", "0 'a;b'", 3, "3 a;b"},
    {"EmptyFormatIsGeneral", "", 1.5, "1.5"},
};
INSTANTIATE_TEST_SUITE_P(Cases, FormatFloatText, ::testing::ValuesIn(FormatCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(FloatFormatSettings, TakeTheLocalesSeparatorsAndCurrency)
{
    const TFloatFormatSettings us =
        TFloatFormatSettings::FromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(us.DecimalSeparator, QStringLiteral("."));
    EXPECT_EQ(us.ThousandSeparator, QStringLiteral(","));
    EXPECT_EQ(us.PositiveCurrency, QStringLiteral("$%1"));
    EXPECT_EQ(us.CurrencyDecimals, 2);
    const TFloatFormatSettings de =
        TFloatFormatSettings::FromLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(de.DecimalSeparator, QStringLiteral(","));
    EXPECT_EQ(de.ThousandSeparator, QStringLiteral("."));
    EXPECT_EQ(FloatToStrF(1234.5, TFloatFormat::ffNumber, 15, 2, de), QStringLiteral("1.234,50"));
    // The yen is used without a minor unit, so the decimals must come from the locale and not from
    // a fixed 2.
    EXPECT_EQ(TFloatFormatSettings::FromLocale(QLocale(QLocale::Japanese, QLocale::Japan)).CurrencyDecimals,
              0);
}

// The kept settings of the default locale follow each change of it, back and forth, also
// between two reads that both hit the kept copy.
TEST(FloatFormatSettings, CurrentFollowsTheDefaultLocale)
{
    // Declared before the first change of locale, so the reset runs however the test is left.
    const TScopeExit restore([]() noexcept { QLocale::setDefault(QLocale::c()); });
    for (const auto& [locale, separator] : {std::pair{QLocale(QLocale::German, QLocale::Germany), ","},
                                            std::pair{QLocale(QLocale::English, QLocale::UnitedStates), "."},
                                            std::pair{QLocale(QLocale::German, QLocale::Germany), ","}}) {
        QLocale::setDefault(locale);
        EXPECT_EQ(TFloatFormatSettings::Current().DecimalSeparator, QLatin1String(separator))
            << locale.name().toStdString();
        // Equal addresses show that a second read under an unchanged locale returns the kept
        // object itself.
        EXPECT_EQ(&TFloatFormatSettings::Current(), &TFloatFormatSettings::Current());
        EXPECT_EQ(TFloatFormatSettings::Current().DecimalSeparator, QLatin1String(separator));
    }
}

// --- The fields in a dataset -------------------------------------------------------

// One row per value: a float, a currency amount and a wide memo; an empty optional is NULL.
class TNumberDataSet : public TDLDataSet
{
public:
    explicit TNumberDataSet(std::vector<std::optional<double>> values) : FValues(std::move(values))
    {
        FieldDefs().Add("id", ftLargeint);
        FieldDefs().Add("f", ftFloat);
        FieldDefs().Add("c", ftCurrency);
        FieldDefs().Add("m", ftWideMemo);
        SetKeyFieldNames("id");
    }
    // Closing here happens while FValues and the overrides of this class still exist. In the base
    // destructor, virtual calls would no longer reach them.
    ~TNumberDataSet() override { Close(); }
    int GetUnfilteredCount() const override { return Active() ? int(FValues.size()) : 0; }

protected:
    // The store holds no rows of its own at first; it calls the lambda with a window of rows. The
    // lambda captures this, so the dataset must outlive any load.
    TOwned<TDLDataSetData> CreateDataSetData() override
    {
        auto store = MakeOwned<TDLBufferedEditableData>(this);
        store->OnLoadRecords = [this](TDLBufferedData* sender, std::int64_t offset, std::int64_t limit) {
            sender->Clear();
            // The end is cut to the number of values: offset 2 and limit 10 over four values load
            // rows 2 and 3, and an offset at the end loads nothing.
            for (std::int64_t i = offset; i < std::min<std::int64_t>(offset + limit, FValues.size()); ++i) {
                TDLRecData* rec = sender->CreateRecData(GetRecDataClass());
                rec->SetRawData(FieldByName("id"), Int64ToBytes(i));
                rec->SetHasData(FieldByName("id"), true);
                // For an empty optional neither raw data nor the has-data flag is set for f and c,
                // which makes them NULL. The memo is left unset in every row.
                if (const auto& v = FValues[std::size_t(i)]) {
                    rec->SetRawData(FieldByName("f"), DoubleToBytes(*v));
                    rec->SetHasData(FieldByName("f"), true);
                    // Currency travels as an integer with four implied decimals: 1234.5678 becomes
                    // 12345678. Rounding rather than truncating keeps a product slightly below the
                    // whole number from losing one unit.
                    rec->SetRawData(FieldByName("c"), Int64ToBytes(std::llround(*v * 10000)));
                    rec->SetHasData(FieldByName("c"), true);
                }
                sender->Append(rec);
            }
        };
        return store;
    }

private:
    std::vector<std::optional<double>> FValues;
};

class NumberFields : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        FDataSet.Open();
        FFloat = dynamic_cast<TDLFloatField*>(FDataSet.FieldByName("f"));
        FCurrency = dynamic_cast<TDLCurrencyField*>(FDataSet.FieldByName("c"));
        // A fatal failure in SetUp keeps the test body from running, so the tests can use both
        // pointers without checking them.
        ASSERT_NE(FFloat, nullptr) << "ftFloat does not get the data layer's class";
        ASSERT_NE(FCurrency, nullptr) << "ftCurrency does not get the data layer's class";
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    // Members are built in this order and destroyed in reverse, so the module scope is in place
    // before the dataset exists and until it is gone.
    TModuleScope FModules{DlDataSetModules(), {"Kiv.Data.Blobs", "Kiv.Data.FloatField"}};
    // The tests rely on these positions: record 2 is the negative amount, record 3 the scientific
    // one and the last is NULL.
    TNumberDataSet FDataSet{{1234.5678, -1234.5678, 1e20, std::nullopt}};
    TDLFloatField* FFloat = nullptr;
    TDLCurrencyField* FCurrency = nullptr;
};

TEST_F(NumberFields, FloatScaleIsTheExponentWidthOfTheGeneralForm)
{
    FFloat->SetScale(2);
    EXPECT_EQ(FFloat->DisplayText(), QStringLiteral("1234.5678"));
    // Record numbers start at 1, so this is the third value, 1e20.
    FDataSet.SetRecNo(3);
    EXPECT_EQ(FFloat->DisplayText(), QStringLiteral("1E20"));
    FFloat->SetScale(4);
    EXPECT_EQ(FFloat->DisplayText(), QStringLiteral("1E0020"));
}

TEST_F(NumberFields, DisplayFormatDecidesAloneAndEditFormatServesEditing)
{
    // This scale would matter to the general form; it is set to show that it has no effect once a
    // display format exists.
    FFloat->SetScale(4);
    FFloat->SetDisplayFormat(QStringLiteral("#,##0.00"));
    EXPECT_EQ(FFloat->DisplayText(), QStringLiteral("1,234.57"));
    EXPECT_EQ(FFloat->Text(), QStringLiteral("1,234.57")); // no edit format: the display one
    FFloat->SetEditFormat(QStringLiteral("0.0"));
    EXPECT_EQ(FFloat->Text(), QStringLiteral("1234.6"));
    EXPECT_EQ(FFloat->DisplayText(), QStringLiteral("1,234.57"));
}

TEST_F(NumberFields, CurrencyShowsTheLocalesDecimalsUntilAScaleIsSet)
{
    // A negative scale stands for the locale's decimals, two for the United States, so 1234.5678
    // shows as 1,234.57. The edit text takes the same decimals but neither symbol nor grouping.
    EXPECT_EQ(FCurrency->Scale(), -1);
    EXPECT_EQ(FCurrency->DisplayText(), QStringLiteral("$1,234.57"));
    EXPECT_EQ(FCurrency->Text(), QStringLiteral("1234.57"));
    FCurrency->SetScale(3);
    EXPECT_EQ(FCurrency->DisplayText(), QStringLiteral("$1,234.568"));
    FDataSet.Next();
    EXPECT_EQ(FCurrency->DisplayText(), QStringLiteral("($1,234.568)")); // the locale's own layout
    EXPECT_EQ(FCurrency->Text(), QStringLiteral("-1234.568"));
    // A float field marked as currency takes the same road.
    FFloat->SetCurrency(true);
    // The scale of 3 belongs to the other field, so this one shows the locale's two decimals.
    EXPECT_EQ(FFloat->DisplayText(), QStringLiteral("($1,234.57)"));
}

TEST_F(NumberFields, NullShowsNothing)
{
    FDataSet.Last();
    for (bool displayText : {true, false}) {
        EXPECT_EQ(FFloat->GetText(displayText), QString());
        EXPECT_EQ(FCurrency->GetText(displayText), QString());
    }
}

TEST_F(NumberFields, ScaleIsClampedToPrecision)
{
    // The float field is held between 0 and its precision, while the currency field has just the
    // upper limit, as negative values carry a meaning there.
    FFloat->SetScale(-5);
    EXPECT_EQ(FFloat->Scale(), 0);
    FFloat->SetScale(99);
    EXPECT_EQ(FFloat->Scale(), FFloat->Precision());
    FCurrency->SetScale(-5); // below zero stays: the locale's decimals
    EXPECT_EQ(FCurrency->Scale(), -5);
    EXPECT_EQ(FCurrency->DisplayText(), QStringLiteral("$1,234.57"));
    FCurrency->SetScale(99);
    EXPECT_EQ(FCurrency->Scale(), FCurrency->Precision());
}

class TChangeLink : public TDataLink
{
public:
    int Changes = 0;

protected:
    void DataSetChanged() override { ++Changes; }
};

TEST_F(NumberFields, AScaleChangeIsAnnouncedOnce)
{
    TDataSource source;
    TChangeLink link;
    link.SetDataSource(&source);
    source.SetDataSet(&FDataSet);
    // Notifications sent while the dataset was being attached must not count.
    link.Changes = 0;
    FFloat->SetScale(2);
    FFloat->SetScale(2);
    FCurrency->SetScale(3);
    FCurrency->SetScale(3);
    // One for each field: setting the same scale a second time stays silent.
    EXPECT_EQ(link.Changes, 2);
    // The dataset belongs to the fixture and outlives the local source, so the two are parted
    // before the source goes.
    source.SetDataSet(nullptr);
}

TEST_F(NumberFields, MemoStreamReservesIn64ByteSteps)
{
    FDataSet.Edit();
    auto stream = FDataSet.CreateBlobStream(FDataSet.FieldByName("m"), TBlobStreamMode::bmWrite);
    // A borrowed view of the stream, needed to reach its buffer; it must not be used after the
    // reset below.
    auto* memo = dynamic_cast<TDLBlobStream*>(stream.get());
    ASSERT_NE(memo, nullptr);
    ASSERT_EQ(memo->write(QByteArray(10, 'a')), 10);
    // Ten bytes reserve one step of 64; sixty more make 70, which passes it and takes the capacity
    // to 128.
    EXPECT_EQ(memo->buffer().capacity(), 64);
    ASSERT_EQ(memo->write(QByteArray(60, 'b')), 60);
    EXPECT_EQ(memo->buffer().capacity(), 128);
    // The stream is destroyed before the field is read, so the check covers what the field holds
    // once writing has ended.
    stream.reset();
    EXPECT_EQ(FDataSet.FieldByName("m")->AsBytes(), QByteArray(10, 'a') + QByteArray(60, 'b'));
    FDataSet.Cancel();
}

} // namespace
