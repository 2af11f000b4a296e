/*
 * Checks how typed-in text is classified, converted, stored and shown for an SQLite column, and
 * compares the storage predictions with what real engines do. Most tests walk a table of literal
 * cases. The prediction test instead binds each value into a new table, asks the engine for its
 * typeof and holds that against the predicted class, for two engines where they can be loaded. The
 * float tests change the process-wide C locale and Qt's default locale, and their fixture has to
 * put both back so that other tests are not affected.
 */
#include "Kiv.SQLite3.ValueInfo.h"

#include "ConnectionTestSupport.h"

#include <QLocale>

#include <clocale>
#include <cstdlib>
#include <vector>

namespace {

// --- Affinities and numeric text ---------------------------------------------------------

struct TAffinityCase
{
    // Printed by the test on failure, because this struct has no PrintTo of its own.
    const char* Type;
    TSQLiteAffinity Affinity;
};

class AffinityTest : public ::testing::TestWithParam<TAffinityCase>
{};

TEST_P(AffinityTest, FollowsTheEnginesRules)
{
    EXPECT_EQ(AffinityOfDeclaredType(QString::fromUtf8(GetParam().Type)), GetParam().Affinity)
        << GetParam().Type;
}

// The name is searched for fragments in a fixed order, regardless of case. POINT contains INT and
// so is an integer type; charint contains both CHAR and INT, and INT wins. An empty type gives
// BLOB affinity, and a name without a known fragment, such as date, falls through to NUMERIC.
INSTANTIATE_TEST_SUITE_P(Cases, AffinityTest,
                         ::testing::Values(TAffinityCase{"POINT", afInteger},
                                           TAffinityCase{"VARCHAR(20)", afText}, TAffinityCase{"", afBlob},
                                           TAffinityCase{"DOUBLE PRECISION", afReal},
                                           TAffinityCase{"DECIMAL(10,5)", afNumeric},
                                           TAffinityCase{"blob", afBlob}, TAffinityCase{"floating", afReal},
                                           TAffinityCase{"charint", afInteger},
                                           TAffinityCase{"date", afNumeric}));

struct TNumericCase
{
    const char* Text;
    TSQLiteStorageClass Class;
};

class NumericTextTest : public ::testing::TestWithParam<TNumericCase>
{};

TEST_P(NumericTextTest, ClassifiesAsNumericAffinityWould)
{
    EXPECT_EQ(NumericTextClass(QString::fromUtf8(GetParam().Text)), GetParam().Class) << GetParam().Text;
}

// The class follows the way the number is written, before any reduction to an integer: 4.0 stays
// real here. Whole numbers outside the signed 64-bit range become real too, so 9223372036854775807
// is an integer and 9223372036854775808 is not. Surrounding blanks are allowed, but hexadecimal
// and half-finished forms such as "1e" remain text.
INSTANTIATE_TEST_SUITE_P(Cases, NumericTextTest,
                         ::testing::Values(TNumericCase{" 42 ", scInteger}, TNumericCase{"+7", scInteger},
                                           TNumericCase{"-0", scInteger}, TNumericCase{"4.0", scReal},
                                           TNumericCase{".5", scReal}, TNumericCase{"5.", scReal},
                                           TNumericCase{"1e5", scReal}, TNumericCase{"1E-3", scReal},
                                           TNumericCase{"1e", scText}, TNumericCase{"0x1A", scText},
                                           TNumericCase{".", scText}, TNumericCase{"", scText},
                                           TNumericCase{"12abc", scText},
                                           TNumericCase{"99999999999999999999", scReal},
                                           TNumericCase{"9223372036854775807", scInteger},
                                           TNumericCase{"-9223372036854775808", scInteger},
                                           TNumericCase{"9223372036854775808", scReal}));

// --- Storage options, exactly as listed --------------------------------------------------

struct TOptionsCase
{
    const char* Type;
    bool Strict;
    const char* Text;
    // Each pair holds the class to bind first and the class the column ends up with second. The
    // order of the pairs counts, since whole vectors are compared.
    std::vector<TSQLiteStorageOption> Options;
};

void PrintTo(const TOptionsCase& c, std::ostream* os)
{
    *os << c.Type << (c.Strict ? " strict" : "") << " '" << c.Text << "'";
}

class StorageOptionsTest : public ::testing::TestWithParam<TOptionsCase>
{};

TEST_P(StorageOptionsTest, ListEachStoredClassOnce)
{
    const TOptionsCase& c = GetParam();
    EXPECT_EQ(
        GetStorageOptions(DeclaredTypeInfo(QString::fromUtf8(c.Type), c.Strict), QString::fromUtf8(c.Text)),
        c.Options);
}

// A stored class is offered once, however many ways lead to it. For NUMERIC and 1e5, binding a
// real already ends as an integer, so no second route to an integer is listed. BLOB appears only
// if the text is valid hex: "ab" qualifies in the untyped column, while "5" in the ANY column has
// an odd number of digits. The strict INT column refuses 5.5 in every form, which leaves NULL
// alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, StorageOptionsTest,
    ::testing::Values(TOptionsCase{"NUMERIC", false, "1e5", {{scReal, scInteger}, {scNull, scNull}}},
                      TOptionsCase{"REAL", false, "1e5", {{scReal, scReal}, {scNull, scNull}}},
                      TOptionsCase{"TEXT", false, "1e5", {{scReal, scText}, {scNull, scNull}}},
                      TOptionsCase{"INTEGER", false, "5", {{scInteger, scInteger}, {scNull, scNull}}},
                      TOptionsCase{"INT", true, "5.5", {{scNull, scNull}}},
                      TOptionsCase{"", false, "ab", {{scText, scText}, {scBlob, scBlob}, {scNull, scNull}}},
                      TOptionsCase{
                          "ANY",
                          true,
                          "5",
                          {{scInteger, scInteger}, {scReal, scReal}, {scText, scText}, {scNull, scNull}}}));

// --- Predictions against the engine ------------------------------------------------------

// A declared type, whether its table is STRICT, and the typed-in text.
struct TPredictCase
{
    const char* Type;
    bool Strict;
    const char* Text;
};

void PrintTo(const TPredictCase& c, std::ostream* os)
{
    *os << c.Type << (c.Strict ? " strict" : "") << " '" << c.Text << "'";
}

// No expected class is written here, because the engine itself supplies it. A new row needs just a
// type, the strictness and a text. The long numbers lie at or beyond the signed 64-bit limits,
// where the choice between integer and real changes.
const TPredictCase PredictCases[] = {
    {"NUMERIC", false, "1e5"},
    {"NUMERIC", false, "1.0"},
    {"NUMERIC", false, " 42 "},
    {"NUMERIC", false, "1e17"},
    {"NUMERIC", false, "99999999999999999999"},
    {"NUMERIC", false, "9223372036854775808"},
    {"NUMERIC", false, "-9223372036854775808.0"},
    {"NUMERIC", false, "0x1A"},
    {"DECIMAL(10,5)", false, "2.5"},
    {"INTEGER", false, "5"},
    {"INTEGER", false, "5.5"},
    {"INTEGER", false, "-0"},
    {"REAL", false, "1e5"},
    {"REAL", false, "7"},
    {"DOUBLE", false, "abc"},
    {"TEXT", false, "1e5"},
    {"VARCHAR(20)", false, "12"},
    {"", false, "12"},
    {"BLOB", false, "0a0b"},
    {"", false, "ab cd"},
    {"INT", true, "5"},
    {"INT", true, "5.5"},
    {"INT", true, "5.0"},
    {"INTEGER", true, "1e5"},
    {"INT", true, "abc"},
    {"REAL", true, "7"},
    {"REAL", true, "abc"},
    {"TEXT", true, "12"},
    {"TEXT", true, "0a0b"},
    {"BLOB", true, "0a0b"},
    {"BLOB", true, "12"},
    {"ANY", true, "12"},
    {"ANY", true, "1.5"},
    {"ANY", true, "abcd"},
};

// WithParamInterface adds only the parameter access; ConnectionTest already brings the GoogleTest
// fixture base, which must not be inherited twice.
class StoragePredictionTest : public ConnectionTest,
                              public ::testing::WithParamInterface<std::tuple<QString, TPredictCase>>
{
protected:
    // Binds the text as the class into a fresh column of the case's type and answers the
    // typeof the engine stored, or empty when the engine refused the value.
    QString EngineStores(TDLSQLiteDatabase& db, const TPredictCase& c, TSQLiteStorageClass bound,
                         const TSQLiteValue& value)
    {
        // The table is rebuilt for every value, so the select at the end finds a single row and
        // never one left by an earlier class. This call stays outside the try block: a failure to
        // create the table must fail the test and not pass for a refused value.
        db.Execute(QStringLiteral("drop table if exists p; create table p(v %1)%2")
                       .arg(QString::fromUtf8(c.Type), c.Strict ? QStringLiteral(" strict") : QString()));
        TParams params;
        // The name is empty because the insert uses a positional question mark. The real data type
        // follows in the switch.
        TParam& param = params.CreateParam(ftUnknown, QString(), ptInput);
        switch (bound) {
        case scInteger:
            param.SetDataType(ftLargeint);
            param.SetAsLargeInt(value.AsInt);
            break;
        case scReal:
            param.SetDataType(ftFloat);
            param.SetAsFloat(value.AsFloat);
            break;
        case scText:
            param.SetDataType(ftWideString);
            // Takes the typed text itself, including blanks as in " 42 ", so that any conversion
            // is left to the column.
            param.SetAsString(QString::fromUtf8(c.Text));
            break;
        case scBlob:
            param.SetDataType(ftBlob);
            param.SetAsBytes(value.AsBytes);
            break;
        case scNull:
            // A type is set but no value, which is how null is bound.
            param.SetDataType(ftWideString);
            break;
        }
        try {
            db.Execute(QStringLiteral("insert into p values (?)"), &params);
        } catch (const ESQLiteException&) {
            // A refusal by a STRICT column becomes an empty string. It cannot be mistaken for a
            // stored class, since typeof always answers with a name.
            return QString();
        }
        // The engine answers in lower case, while StorageClassName gives upper-case names such as
        // BLOB.
        return db.GetStringValue(QStringLiteral("select typeof(v) from p")).toUpper();
    }
};

// Works in two passes over the same case. The first binds every class the text can be parsed as
// and checks both the verdict and the stored class. The second checks the shorter list offered by
// GetStorageOptions, whose entries must all be accepted by the engine.
TEST_P(StoragePredictionTest, EveryBoundClassEndsAsPredicted)
{
    const auto& [engine, c] = GetParam();
    TSQLite3Driver* driver = EngineDriver(engine);
    if (!driver)
        GTEST_SKIP() << engine.toStdString() << " cannot be loaded here";
    // Without this skip the create statement itself would raise an error and fail the test.
    if (c.Strict && engine == CipherEngine)
        GTEST_SKIP() << "the 3.15.2 engine has no STRICT tables";
    auto db = OpenNew(driver);
    const TColumnStorageInfo info = DeclaredTypeInfo(QString::fromUtf8(c.Type), c.Strict);
    const QString text = QString::fromUtf8(c.Text);
    for (TSQLiteStorageClass bound : {scInteger, scReal, scText, scBlob, scNull}) {
        const TSQLiteValue value = ParseStorageValue(bound, text);
        // A text that does not parse as this class has no value to bind: "abc" is passed over for
        // integer, real and blob, but is still tried as text and null.
        if (!value.Ok())
            continue;
        // Only read when StoredClassFor accepts the value, so the initial class carries no
        // meaning.
        TSQLiteStorageClass stored = scNull;
        const bool accepted = StoredClassFor(info, bound, text, value.AsFloat, stored);
        EXPECT_EQ(EngineStores(*db, c, bound, value), accepted ? StorageClassName(stored) : QString())
            << "bound as " << StorageClassName(bound).toStdString();
    }
    // Every offered option is one the engine really ends with.
    for (const TSQLiteStorageOption& option : GetStorageOptions(info, text))
        EXPECT_EQ(EngineStores(*db, c, option.Bound, ParseStorageValue(option.Bound, text)),
                  StorageClassName(option.Stored))
            << "option bound as " << StorageClassName(option.Bound).toStdString();
}

// GoogleTest wants unique test names made of letters, digits and underscores. Types such as
// DECIMAL(10,5) would break that, so the index stands in for the case.
std::string PredictName(const ::testing::TestParamInfo<std::tuple<QString, TPredictCase>>& info)
{
    return (std::get<0>(info.param) == CipherEngine ? "SQLCipher_" : "SQLite_") + std::to_string(info.index);
}

// Combine forms every pairing of engine and case, so a row added to PredictCases runs on both
// engines.
INSTANTIATE_TEST_SUITE_P(Cases, StoragePredictionTest,
                         ::testing::Combine(::testing::Values(SystemEngine, CipherEngine),
                                            ::testing::ValuesIn(PredictCases)),
                         PredictName);

// --- Typed-in values and previews --------------------------------------------------------

struct TParseCase
{
    TSQLiteStorageClass Class;
    const char* Text;
    TValueProblem Problem;
    // The expected bytes in lower-case hex, as toHex writes them. Empty for the other classes and
    // for blobs that fail to parse, which must leave no partial bytes behind.
    const char* Hex;
};

class ParseValueTest : public ::testing::TestWithParam<TParseCase>
{};

TEST_P(ParseValueTest, ParsesOrNamesTheProblem)
{
    const TParseCase& c = GetParam();
    const TSQLiteValue value = ParseStorageValue(c.Class, QString::fromUtf8(c.Text));
    EXPECT_EQ(value.Problem, c.Problem) << c.Text;
    EXPECT_EQ(value.AsBytes.toHex(), QByteArray(c.Hex)) << c.Text;
}

// Blanks, tabs and line breaks between hex digits are dropped, but an odd digit count or the
// x'...' notation is an error. An integer that is too large is reported as a problem and does not
// turn into a real.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseValueTest,
    ::testing::Values(TParseCase{scBlob, "0A 0b\r\n\t0c", vpNone, "0a0b0c"},
                      TParseCase{scBlob, "", vpNone, ""}, TParseCase{scBlob, "0a0", vpNotHexBytes, ""},
                      TParseCase{scBlob, "x'0a0b'", vpNotHexBytes, ""},
                      TParseCase{scBlob, "zz", vpNotHexBytes, ""}, TParseCase{scInteger, " 12 ", vpNone, ""},
                      TParseCase{scInteger, "1.5", vpNotAnInteger, ""},
                      TParseCase{scInteger, "99999999999999999999", vpNotAnInteger, ""},
                      TParseCase{scReal, "1,5x", vpNotAReal, ""}, TParseCase{scReal, "abc", vpNotAReal, ""},
                      TParseCase{scText, "anything", vpNone, ""},
                      TParseCase{scNull, "anything", vpNone, ""}));

// The preview depends on the stored class as well as the bound one: 12.75 shows as 12 once the
// pair ends in an integer, and unchanged when it ends in a real.
TEST(StoragePreview, ShowsTheValueAsTheColumnWouldHoldIt)
{
    const QString text = QStringLiteral("12.75");
    EXPECT_EQ(StoragePreviewText({scReal, scInteger}, text, ParseStorageValue(scReal, text)),
              QStringLiteral("12"));
    EXPECT_EQ(StoragePreviewText({scReal, scReal}, text, ParseStorageValue(scReal, text)),
              QStringLiteral("12.75"));
    EXPECT_EQ(StoragePreviewText({scText, scReal}, text, ParseStorageValue(scText, text)),
              QStringLiteral("12.75"));
    EXPECT_EQ(StoragePreviewText({scInteger, scReal}, QStringLiteral("3"),
                                 ParseStorageValue(scInteger, QStringLiteral("3"))),
              QStringLiteral("3"));
    // A text preview is made from the typed text, so an empty parsed value is enough here. The
    // blob preview below gets properly parsed bytes.
    EXPECT_EQ(StoragePreviewText({scText, scText}, QStringLiteral("a\tb"), {}), QStringLiteral("a<TAB>b"));
    EXPECT_EQ(StoragePreviewText({scBlob, scBlob}, QStringLiteral("0a0b"),
                                 ParseStorageValue(scBlob, QStringLiteral("0a0b"))),
              QStringLiteral("0A 0B"));
    EXPECT_TRUE(StoragePreviewText({scNull, scNull}, text, {}).isEmpty());
}

// Affinity explains the gaps: a TEXT column turns numbers into text, and a REAL column turns
// integers into reals, so those classes cannot remain there. Blobs and null pass through both. The
// strict INT column admits only integers and null.
TEST(StorageClasses, NamePossibleClassesInTheirOrder)
{
    EXPECT_EQ(StorageClassSetText(PossibleStorageClasses(DeclaredTypeInfo(QStringLiteral("TEXT"), false))),
              QStringLiteral("TEXT, BLOB, NULL"));
    EXPECT_EQ(StorageClassSetText(PossibleStorageClasses(DeclaredTypeInfo(QStringLiteral("REAL"), false))),
              QStringLiteral("REAL, TEXT, BLOB, NULL"));
    EXPECT_EQ(StorageClassSetText(PossibleStorageClasses(DeclaredTypeInfo(QStringLiteral("INT"), true))),
              QStringLiteral("INTEGER, NULL"));
    EXPECT_EQ(StorageClassSetText(PossibleStorageClasses(DeclaredTypeInfo(QStringLiteral("any"), true))),
              QStringLiteral("INTEGER, REAL, TEXT, BLOB, NULL"));
    EXPECT_EQ(StrictTypeOf(QStringLiteral(" integer ")), stInt);
    EXPECT_EQ(StrictTypeOf(QStringLiteral("varchar")), stNone);
    // These are the codes returned by sqlite3_column_type, where 2 stands for a float and 5 for
    // null.
    EXPECT_EQ(StorageClassOfColumnType(2), scReal);
    EXPECT_EQ(StorageClassOfColumnType(5), scNull);
    EXPECT_EQ(AffinityName(afBlob), QStringLiteral("BLOB"));
}

// --- Exact float text, under a comma-decimal locale --------------------------------------

struct TFloatCase
{
    double Value;
    const char* Text;
};

class ExactFloatTest : public ::testing::TestWithParam<TFloatCase>
{
public:
    // A comma-decimal C locale built once for the suite when the machine can build one.
    static void SetUpTestSuite()
    {
#ifdef DORVANE_TEST_LOCALES
        // Has to come before setlocale, which consults LOCPATH when it looks for the locale's
        // files.
        setenv("LOCPATH", DORVANE_TEST_LOCALES, 1);
#endif
        // A null result means that the locale is not available and the current one stays in force;
        // the flag lets the dependent test skip itself.
        CLocaleSet = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    }
    static void TearDownTestSuite()
    {
        // The C locale belongs to the whole process. Left at a decimal comma, it would change
        // number parsing and printing in later suites.
        std::setlocale(LC_NUMERIC, "C");
        unsetenv("LOCPATH");
    }

protected:
    void SetUp() override
    {
        // Qt keeps a default locale apart from the C one, so it is switched as well, around each
        // single test.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    void TearDown() override
    {
        QLocale::setDefault(QLocale::c());
    }
    // Static because the suite-wide setup runs without a fixture object, while every test creates
    // its own.
    static inline bool CLocaleSet = false;
};

TEST_P(ExactFloatTest, IsTheShortestTextThatReadsBack)
{
    EXPECT_EQ(ExactFloatText(GetParam().Value), QString::fromUtf8(GetParam().Text));
}

TEST_P(ExactFloatTest, IgnoresTheCLocale)
{
    if (!CLocaleSet)
        GTEST_SKIP() << "no comma-decimal C locale can be set here";
    // Makes sure the comma is really in force; otherwise the comparison below would pass without
    // proving anything.
    EXPECT_EQ(std::localeconv()->decimal_point, std::string(","));
    EXPECT_EQ(ExactFloatText(GetParam().Value), QString::fromUtf8(GetParam().Text));
}

// Small numbers switch to an exponent between 1e-7, still written out, and 1e-8. 0.1 + 0.2 needs
// 17 digits to read back as the same double, whereas 123456789012345678 needs only the digits
// 12345678901234568 and is filled up with a zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExactFloatTest,
    ::testing::Values(TFloatCase{0.1, "0.1"}, TFloatCase{0.1 + 0.2, "0.30000000000000004"},
                      TFloatCase{100.0, "100"}, TFloatCase{1e19, "1E19"}, TFloatCase{1e-6, "0.000001"},
                      TFloatCase{1e-7, "0.0000001"}, TFloatCase{1e-8, "1E-8"}, TFloatCase{-2.5, "-2.5"},
                      TFloatCase{1.5e-8, "1.5E-8"}, TFloatCase{123456789012345678.0, "123456789012345680"},
                      TFloatCase{0.0, "0"}, TFloatCase{1.0 / 3.0, "0.3333333333333333"}));

// --- Date readings and display helpers ---------------------------------------------------

TEST(DateReadings, ReadEveryKindAndMarkTheOnesThatFail)
{
    // As microseconds 1e15 is 1,000,000,000 seconds after the Unix epoch, which gives the date in
    // 2001. As a Julian Day it is far out of range, yet the failed reading keeps its slot, so the
    // indexes stay fixed.
    const TDateReadings readings = GetDateReadings(1e15, true);
    // Fatal on purpose, as the lines below index up to 5.
    ASSERT_EQ(readings.size(), 6u);
    EXPECT_EQ(readings[0].Name, QStringLiteral("Julian Day"));
    EXPECT_FALSE(readings[0].Valid);
    EXPECT_TRUE(readings[0].Text.isEmpty());
    EXPECT_EQ(readings[3].Name, QStringLiteral("Unix microseconds"));
    EXPECT_TRUE(readings[3].Valid);
    EXPECT_EQ(readings[3].Text, QStringLiteral("2001-09-09 01:46:40.000"));
    EXPECT_EQ(readings[5].Name, QStringLiteral("Microsoft Ticks"));

    // Julian days begin at noon, so the half puts this value at midnight.
    const TDateReadings julian = GetDateReadings(2415018.5, false);
    EXPECT_EQ(julian[0].Text, QStringLiteral("1899-12-30 00:00:00.000"));
    EXPECT_TRUE(julian[0].Valid);
    EXPECT_EQ(julian[4].Name, QStringLiteral("Days since 1899-12-30"));
}

struct TLineBreakCase
{
    const char* Text;
    const char* Break;
};

class LineBreakTest : public ::testing::TestWithParam<TLineBreakCase>
{};

TEST_P(LineBreakTest, IsFoundOnlyWhenOfOneKind)
{
    EXPECT_EQ(DetectLineBreak(QString::fromUtf8(GetParam().Text)), QString::fromUtf8(GetParam().Break));
}

// CR LF counts as one break, but LF followed by CR is two different ones. Mixed kinds give an
// empty result, just like a text without any break.
INSTANTIATE_TEST_SUITE_P(Cases, LineBreakTest,
                         ::testing::Values(TLineBreakCase{"a\r\nb\r\n", "\r\n"}, TLineBreakCase{"a\nb", "\n"},
                                           TLineBreakCase{"a\rb", "\r"}, TLineBreakCase{"a\r\nb\nc", ""},
                                           TLineBreakCase{"abc", ""}, TLineBreakCase{"a\n\rb", ""}));

TEST(Excerpts, CutTextAndBytesWhereAsked)
{
    EXPECT_EQ(RenderControlChars(QStringLiteral("a\tb\nc\rd") + QChar(0)),
              QStringLiteral("a<TAB>b<LF>c<CR>d<NUL>"));
    // Control characters are expanded before the cut: "a<TAB>bc" is cut after four characters,
    // which may split the marker itself.
    EXPECT_EQ(DisplayTextExcerpt(QStringLiteral("a\tbc"), 4), QStringLiteral("a<TA..."));
    EXPECT_EQ(DisplayTextExcerpt(QStringLiteral("abc"), 3), QStringLiteral("abc"));
    EXPECT_TRUE(HexBytesExcerpt(QByteArray(), 32).isEmpty());
    // 40 bytes exceed the limit of 32 and get the dots; exactly 32 bytes do not. A limit of 0,
    // used last, shows all bytes.
    EXPECT_TRUE(HexBytesExcerpt(QByteArray(40, '\x01'), 32).endsWith(QStringLiteral("01 ...")));
    EXPECT_FALSE(HexBytesExcerpt(QByteArray(32, '\x01'), 32).endsWith(QStringLiteral("...")));
    EXPECT_EQ(HexBytesExcerpt(QByteArray("\xab\x01", 2), 0), QStringLiteral("AB 01"));
}

} // namespace
