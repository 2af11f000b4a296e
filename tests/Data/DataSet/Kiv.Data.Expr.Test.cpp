/*
 * Runs TDLExpr over many expression texts and checks its value, its recorded error or the answer
 * of Matches. ExprFixture sets a text, executes it and returns the value, with identifiers read
 * from a map of variants; the value, error and nesting tables go through it. The typed-field tests
 * run one expression through that path and through fields given as reader callbacks or as offsets
 * into a structure, and demand the same value or exception. Others change handlers between runs,
 * let the owner decide LIKE, or compare dates with text in a set format.
 */
#include "Kiv.Data.Expr.h"

#include "TestPrinters.h"

#include <QDate>
#include <QTime>

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <limits>
#include <map>
#include <ostream>

namespace {

using TRecord = std::map<QString, TVariant>;

// Fixes the variant type at 32-bit integer. Expected values are compared by type as well as by
// value, so Int(7) is not the same as 7.0.
TVariant Int(std::int32_t value)
{
    return TVariant(value);
}

// Counts days from 30 December 1899 and adds the time as a fraction of the 86400000 milliseconds
// in a day: noon on 1 January 1900 gives 2.5.
TDateTime MakeDateTime(int y, int m, int d, int h = 0, int n = 0, int s = 0, int ms = 0)
{
    return TDateTime(double(QDate(1899, 12, 30).daysTo(QDate(y, m, d))) +
                     QTime(h, n, s, ms).msecsSinceStartOfDay() / 86400000.0);
}

// An evaluator whose identifiers read one record; names are looked up as written.
class ExprFixture
{
public:
    ExprFixture()
    {
        // The handler captures this, so a fixture has to stay where it was built. A name missing
        // from the record leaves the value as it came in, which is how absent fields read as Null.
        FExpr.OnGetIdentifier = [this](const QString& ident, TVariant& value) {
            FAsked.append(ident);
            if (const auto it = FRecord.find(ident); it != FRecord.end())
                value = it->second;
        };
    }

    // Replaces the record before executing, since the handler looks names up in FRecord. Calling
    // it again with the same text and another record is how tests check that a parsed expression
    // can be reused.
    TVariant Evaluate(const QString& expression, const TRecord& record = {})
    {
        FRecord = record;
        FExpr.SetExpression(expression);
        FExpr.Execute();
        return FExpr.Value();
    }

    TDLExpr FExpr;
    TRecord FRecord;
    // Grows with each name asked for and is not cleared between evaluations, so a check on it
    // covers the fixture's whole life.
    QStringList FAsked;
};

// --- Results ------------------------------------------------------------------------

struct TValueCase
{
    QString Expression;
    TRecord Record;
    TVariant Expected;
};

void PrintTo(const TValueCase& c, std::ostream* os)
{
    *os << '{' << c.Expression.toStdString();
    for (const auto& [name, value] : c.Record)
        *os << ", " << name.toStdString() << '=' << VarToStr(value).toStdString();
    *os << " -> " << (c.Expected.IsNull() ? std::string("NULL") : VarToStr(c.Expected).toStdString()) << '}';
}

class ExprValueTest : public ::testing::TestWithParam<TValueCase>, public ExprFixture
{};

TEST_P(ExprValueTest, EvaluatesAsAUserExpects)
{
    const TValueCase& c = GetParam();
    const TVariant value = Evaluate(c.Expression, c.Record);
    // The message is read from the error list only if the check fails, that is, when an error has
    // been recorded.
    EXPECT_TRUE(FExpr.Successful()) << FExpr.ErrorList().front().Message.toStdString();
    // Identity: the same type and the same value.
    EXPECT_TRUE(value == c.Expected) << "got " << VarTypeAsText(value.VarType()).toStdString() << ' '
                                     << VarToStr(value).toStdString();
}

const TRecord A1B2{{"a", Int(1)}, {"b", Int(2)}};
const TRecord A1B3{{"a", Int(1)}, {"b", Int(3)}};

// With a = 1 and b = 2, a = 1 OR b = 5 AND a = 2 is True through its left side, while the form
// with the OR in parentheses fails on a = 2; this shows AND binding tighter. Operators of one
// level group from the left: 10 - 4 - 3 is 3 and not 9. Division gives a floating-point result
// even where it comes out whole, so 12 / 4 / 3 expects 1.0. NOT covers the whole comparison after
// it.
INSTANTIATE_TEST_SUITE_P(
    Precedence, ExprValueTest,
    ::testing::Values(TValueCase{"a = 1 AND b = 2", A1B2, true}, TValueCase{"a = 1 AND b = 2", A1B3, false},
                      TValueCase{"a = 1 and b = 2", A1B2, true},
                      TValueCase{"(a = 1) AND (b = 2)", A1B2, true},
                      TValueCase{"a = 2 OR b = 2 AND a = 1", A1B2, true},
                      TValueCase{"a = 1 OR b = 5 AND a = 2", A1B2, true},
                      TValueCase{"(a = 1 OR b = 5) AND a = 2", A1B2, false},
                      TValueCase{"NOT a = 1", A1B2, false}, TValueCase{"NOT a = 2 AND b = 2", A1B2, true},
                      TValueCase{"NOT (a = 1 AND b = 3)", A1B2, true}, TValueCase{"a + 1 = b", A1B2, true},
                      TValueCase{"b * 3 > a + 4", A1B2, true}, TValueCase{"1 + 2 * 3", {}, Int(7)},
                      TValueCase{"(1 + 2) * 3", {}, Int(9)}, TValueCase{"10 - 4 - 3", {}, Int(3)},
                      TValueCase{"12 / 4 / 3", {}, 1.0}, TValueCase{"-2 * 3", {}, Int(-6)},
                      TValueCase{"- -2", {}, Int(2)}, TValueCase{"2 - -1", {}, Int(3)},
                      TValueCase{"a = 1 = TRUE", A1B2, true}));

// Two cases use b = 3 on purpose: if the text after the tab or line break were dropped, a = 1
// alone would give True in place of the expected False.
INSTANTIATE_TEST_SUITE_P(Blanks, ExprValueTest,
                         ::testing::Values(TValueCase{"a = 1\tAND\tb = 2", A1B2, true},
                                           TValueCase{"a = 1\tAND b = 2", A1B3, false},
                                           TValueCase{"a = 1\r\nAND\nb = 2", A1B3, false},
                                           TValueCase{"\t a=1 AND b=2 \r\n", A1B2, true}));

// BETWEEN takes the first AND for itself and leaves the next to logic: x BETWEEN 1 AND 3 AND y = 1
// is False for x = 2 and y = 2 because of y. Both bounds may be sums or products, and the upper
// one is included, so 4 lies between 1 + 1 and 2 * 2. LIKE ignores case, and on a Null it is False
// while NOT LIKE is True.
INSTANTIATE_TEST_SUITE_P(
    Predicates, ExprValueTest,
    ::testing::Values(
        TValueCase{"x IN (1, 2)", {{"x", Int(2)}}, true}, TValueCase{"x IN (1, 2)", {{"x", Int(3)}}, false},
        TValueCase{"x IN 1, 2, 3", {{"x", Int(2)}}, true}, TValueCase{"x IN ('a', 'b')", {{"x", "b"}}, true},
        TValueCase{"x IN (1, 2) AND y = 1", {{"x", Int(1)}, {"y", Int(2)}}, false},
        TValueCase{"x BETWEEN 1 AND 3", {{"x", Int(3)}}, true},
        TValueCase{"x BETWEEN 1 AND 3", {{"x", Int(4)}}, false},
        TValueCase{"x BETWEEN 1 AND 3 AND y = 1", {{"x", Int(2)}, {"y", Int(2)}}, false},
        TValueCase{"x BETWEEN 1 + 1 AND 2 * 2", {{"x", Int(4)}}, true}, TValueCase{"c IS NULL", {}, true},
        TValueCase{"c IS NOT NULL", {}, false}, TValueCase{"c is not null", {{"c", Int(0)}}, true},
        TValueCase{"c IS NULL OR c > 10", {{"c", Int(11)}}, true},
        TValueCase{"name LIKE 'ab%'", {{"name", "ABC"}}, true},
        TValueCase{"name LIKE 'ab%'", {{"name", "xabc"}}, false},
        TValueCase{"name NOT LIKE 'ab%'", {{"name", "ABC"}}, false},
        TValueCase{"'a''b' LIKE 'a''b'", {}, true}, TValueCase{"x LIKE '%'", {{"x", ""}}, true},
        TValueCase{"x LIKE '%'", {}, false}, TValueCase{"x NOT LIKE '%'", {}, true},
        TValueCase{"n LIKE '1%'", {{"n", Int(123)}}, true}));

// Whole numbers widen to 64 bits when 32 are too few, in literals and in sums such as 2147483647 +
// 1. Division by zero gives Null, and so does arithmetic on a Null. NULL AND FALSE is False, but
// NULL AND TRUE stays Null. Comparisons treat Null as a value that can be equal or different: c =
// NULL and c <> 1 are True for an absent c, while c < 1 is False. Brackets and quotes remain part
// of a name.
INSTANTIATE_TEST_SUITE_P(
    Values, ExprValueTest,
    ::testing::Values(
        TValueCase{"12E5", {}, 1200000.0}, TValueCase{"12e5", {}, 1200000.0}, TValueCase{"1.5E-1", {}, 0.15},
        TValueCase{".5", {}, 0.5}, TValueCase{"5.", {}, 5.0},
        TValueCase{"3000000000", {}, TVariant(std::int64_t(3000000000))},
        TValueCase{"2147483647 + 1", {}, TVariant(std::int64_t(2147483648))}, TValueCase{"7 / 2", {}, 3.5},
        TValueCase{"1 / 0", {}, TVariant::Null()}, TValueCase{"c / 2", {}, TVariant::Null()},
        TValueCase{"c + 1", {}, TVariant::Null()}, TValueCase{"'ab' + 'cd'", {}, "abcd"},
        TValueCase{"'it''s'", {}, "it's"}, TValueCase{"TRUE", {}, true}, TValueCase{"false", {}, false},
        TValueCase{"NULL", {}, TVariant::Null()}, TValueCase{"NULL AND FALSE", {}, false},
        TValueCase{"NULL OR TRUE", {}, true}, TValueCase{"NULL AND TRUE", {}, TVariant::Null()},
        TValueCase{"c = NULL", {}, true}, TValueCase{"c <> 1", {}, true}, TValueCase{"c < 1", {}, false},
        TValueCase{"'b' > 'a'", {}, true}, TValueCase{"1.5 >= 1", {}, true}, TValueCase{"2 <= 1", {}, false},
        TValueCase{"[my field] = 3", {{"[my field]", Int(3)}}, true},
        TValueCase{"\"q r\" = 4", {{"\"q r\"", Int(4)}}, true},
        TValueCase{"[a]b = 5", {{"[a]b", Int(5)}}, true}, TValueCase{"f_1$ = 6", {{"f_1$", Int(6)}}, true},
        TValueCase{QString::fromUtf8("Größe = 7"), {{QString::fromUtf8("Größe"), Int(7)}}, true}));

TEST(ExprIdentifiers, AreAskedForAsWritten)
{
    ExprFixture f;
    // None of the three names is in the record, so every comparison is False and the OR chain has
    // to go on to the last one.
    f.Evaluate("[A b] = 1 OR \"c\" = 2 OR Plain = 3");
    EXPECT_EQ(f.FAsked, (QStringList{"[A b]", "\"c\"", "Plain"}));
}

TEST(ExprIdentifiers, WithoutAHandlerAreNull)
{
    TDLExpr expr;
    expr.SetExpression("a IS NULL");
    expr.Execute();
    EXPECT_TRUE(expr.Value() == TVariant(true));
}

// Fields by handle: names are resolved once per parse, values read by handle on every
// evaluation, and a name without a handle still goes to OnGetIdentifier.
TEST(ExprIdentifiers, ResolvedOncePerParseAndReadByHandle)
{
    ExprFixture f;
    QStringList resolved;
    std::vector<TVariant> fields = {Int(5), TVariant(QStringLiteral("xa"))};
    QList<int> read;
    f.FExpr.OnResolveIdentifier = [&resolved](const QString& ident) {
        resolved << ident;
        // A negative answer means that the name has no handle, so other is read through
        // OnGetIdentifier while a and [b] use handles 0 and 1.
        return ident == u"a" ? 0 : ident == u"[b]" ? 1 : -1;
    };
    f.FExpr.OnGetFieldValue = [&](int handle, TVariant& value) {
        EXPECT_TRUE(value.IsNull());
        read << handle;
        value = fields[std::size_t(handle)];
    };
    const QString filter = QStringLiteral("(a > 1 AND [b] LIKE 'x%') OR other IS NULL");
    EXPECT_TRUE(f.Evaluate(filter, {{"other", Int(1)}}) == TVariant(true));
    fields[0] = Int(0);
    EXPECT_TRUE(f.Evaluate(filter, {{"other", Int(1)}}) == TVariant(false));
    EXPECT_EQ(resolved, (QStringList{"a", "[b]", "other"}));
    // In the first run 5 > 1 holds and xa fits the pattern, so handles 0 and 1 are read and the OR
    // is settled. In the second, 0 > 1 fails, [b] is not read, and evaluation moves on to other.
    EXPECT_EQ(read, (QList<int>{0, 1, 0}));
    EXPECT_EQ(f.FAsked, (QStringList{"other"})); // the first record was settled before it
}

// A field's text may view the owner's buffer; the result must not change with it.
TEST(ExprIdentifiers, TextResultOutlivesTheFieldsBuffer)
{
    QString buffer = QStringLiteral("first");
    TDLExpr expr;
    expr.OnGetIdentifier = [&buffer](const QString&, TVariant& value) {
        // fromRawData points into the buffer without copying it, so a result that merely kept this
        // string would depend on a buffer the expression does not own.
        value = QString::fromRawData(buffer.constData(), buffer.size());
    };
    expr.SetExpression("name");
    expr.Execute();
    buffer[0] = u'F';
    buffer = QStringLiteral("other");
    EXPECT_TRUE(expr.Value() == TVariant(QStringLiteral("first")));
}

TEST(ExprEvaluation, ReusesTheParsedFormUntilTheTextChanges)
{
    ExprFixture f;
    EXPECT_TRUE(f.Evaluate("a > 1", {{"a", Int(2)}}) == TVariant(true));
    EXPECT_TRUE(f.Evaluate("a > 1", {{"a", Int(0)}}) == TVariant(false));
    // The record is the same as before and only the text differs; holding on to the parse of a > 1
    // would give False here.
    EXPECT_TRUE(f.Evaluate("a < 1", {{"a", Int(0)}}) == TVariant(true));
}

// --- Malformed expressions ------------------------------------------------------------

struct TErrorCase
{
    QString Expression;
    int Code;
    int Line;
    // Columns and lines count from 1 and mark the symbol where parsing failed. If the text simply
    // ends too early, the column is one past its last character: a = 1 AND has 9 characters and
    // reports 10.
    int Col;
    QString Message;
};

void PrintTo(const TErrorCase& c, std::ostream* os)
{
    *os << '{' << c.Expression.toStdString() << " -> " << c.Message.toStdString() << '}';
}

class ExprErrorTest : public ::testing::TestWithParam<TErrorCase>, public ExprFixture
{};

TEST_P(ExprErrorTest, RecordsAClearErrorAndAcceptsNothing)
{
    const TErrorCase& c = GetParam();
    const TRecord record{{"a", Int(1)}, {"b", Int(2)}};
    // A text that does not parse gives Null even though both of its fields have values.
    EXPECT_TRUE(Evaluate(c.Expression, record).IsNull());
    EXPECT_FALSE(FExpr.Successful());
    ASSERT_EQ(FExpr.ErrorList().size(), 1u);
    const TDLExprError& error = FExpr.ErrorList().front();
    EXPECT_EQ(error.Code, c.Code);
    EXPECT_EQ(error.Line, c.Line);
    EXPECT_EQ(error.Col, c.Col);
    EXPECT_EQ(error.Message, c.Message);
    // The next run of the same text reports the same error again.
    FExpr.Execute();
    // The count stays at 1, so each run starts a new error list and does not add to the old one.
    EXPECT_EQ(FExpr.ErrorList().size(), 1u);
    EXPECT_TRUE(FExpr.Value().IsNull());
}

// An error belongs to the symbol that does not fit: in 12e the number ends after two digits and
// the stray e is reported at column 3. An unclosed string is reported at its opening quote, column
// 5, not where the text ends. The last case has well-formed digits, but the number exceeds 64
// bits, so it gets code 201 with the digits in the message.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExprErrorTest,
    ::testing::Values(
        TErrorCase{"a = 1 )", 0, 1, 7, "EOF expected"}, TErrorCase{"a = 1 ; b = 2", 0, 1, 7, "EOF expected"},
        TErrorCase{"a = 1 b = 2", 0, 1, 7, "EOF expected"}, TErrorCase{"12e", 0, 1, 3, "EOF expected"},
        TErrorCase{"a = 1 AND", 30, 1, 10, "invalid Term"}, TErrorCase{"", 30, 1, 1, "invalid Term"},
        TErrorCase{"a = ", 30, 1, 5, "invalid Term"}, TErrorCase{"a == 1", 30, 1, 4, "invalid Term"},
        TErrorCase{"a = 'abc", 30, 1, 5, "invalid Term"}, TErrorCase{"a = 'x\ry'", 30, 1, 5, "invalid Term"},
        TErrorCase{"a = .", 30, 1, 5, "invalid Term"}, TErrorCase{"a = \x01", 30, 1, 5, "invalid Term"},
        TErrorCase{"a = []", 30, 1, 5, "invalid Term"}, TErrorCase{"a = -", 29, 1, 6, "invalid Factor"},
        TErrorCase{"a = 1 AND NOT", 29, 1, 14, "invalid Factor"},
        TErrorCase{"2 * / 3", 29, 1, 5, "invalid Factor"}, TErrorCase{"(a = 1", 27, 1, 7, "\")\" expected"},
        TErrorCase{"a IN (1, 2", 27, 1, 11, "\")\" expected"},
        TErrorCase{"a IS 1", 15, 1, 6, "\"NULL\" expected"},
        TErrorCase{"a NOT IN (1)", 16, 1, 7, "\"LIKE\" expected"},
        TErrorCase{"a BETWEEN 1 OR 2", 11, 1, 13, "\"AND\" expected"},
        TErrorCase{"a = 1\n  AND )", 30, 2, 7, "invalid Term"},
        TErrorCase{"99999999999999999999 = 1", 201, 1, 1, "Error: 201 (99999999999999999999)"}));

TEST(ExprErrorStr, NamesEveryCode)
{
    TDLExpr expr;
    EXPECT_EQ(expr.ErrorStr(0, ""), "EOF expected");
    EXPECT_EQ(expr.ErrorStr(1, ""), "ident expected");
    EXPECT_EQ(expr.ErrorStr(4, ""), "string expected");
    EXPECT_EQ(expr.ErrorStr(8, ""), "\"<>\" expected");
    EXPECT_EQ(expr.ErrorStr(19, ""), "\"BETWEEN\" expected");
    EXPECT_EQ(expr.ErrorStr(27, ""), "\")\" expected");
    EXPECT_EQ(expr.ErrorStr(28, ""), "not expected");
    EXPECT_EQ(expr.ErrorStr(29, ""), "invalid Factor");
    EXPECT_EQ(expr.ErrorStr(30, ""), "invalid Term");
    EXPECT_EQ(expr.ErrorStr(201, ""), "Error: 201");
    // Data made up of blanks counts as none, so no empty parentheses appear.
    EXPECT_EQ(expr.ErrorStr(201, "  "), "Error: 201");
    EXPECT_EQ(expr.ErrorStr(99, "x"), "Error: 99 (x)");
    // The handler supplies text for 99, a code without a message of its own; 30 keeps its built-in
    // message even with the handler set.
    expr.OnCustomError = [](int code, const QString& data) {
        return QStringLiteral("custom %1 %2").arg(code).arg(data);
    };
    EXPECT_EQ(expr.ErrorStr(99, "x"), "custom 99 x");
    EXPECT_EQ(expr.ErrorStr(30, "x"), "invalid Term");
}

// --- Nesting -------------------------------------------------------------------------

struct TNestingCase
{
    const char* Name;
    QString Expression;
    int Col; // where the limit was met; 0 for a text within it
};

void PrintTo(const TNestingCase& c, std::ostream* os)
{
    *os << c.Name;
}

QString Repeated(const QString& part, int count)
{
    return part.repeated(count);
}

class ExprNestingTest : public ::testing::TestWithParam<TNestingCase>, public ExprFixture
{};

// Nesting past the limit stops the parse with one clear error instead of exhausting the
// stack; long AND and OR chains are no nesting.
TEST_P(ExprNestingTest, StopsAtTheLimitWithOneError)
{
    const TNestingCase& c = GetParam();
    const TVariant value = Evaluate(c.Expression, {{"a", Int(1)}});
    // A text within the limit has to evaluate to True for a = 1 as well as parse, so a chain that
    // was cut short is noticed.
    if (c.Col == 0) {
        EXPECT_TRUE(FExpr.Successful()) << FExpr.ErrorList().front().Message.toStdString();
        EXPECT_TRUE(value == TVariant(true));
        return;
    }
    EXPECT_TRUE(value.IsNull());
    ASSERT_EQ(FExpr.ErrorList().size(), 1u);
    const TDLExprError& error = FExpr.ErrorList().front();
    EXPECT_EQ(error.Code, 233);
    EXPECT_EQ(error.Message, "nesting deeper than 1000 levels");
    EXPECT_EQ(error.Line, 1);
    EXPECT_EQ(error.Col, c.Col);
    // Matches has to reject a record when the filter was not parsed to its end.
    EXPECT_FALSE(FExpr.Matches());
}

// The columns follow from the lengths. The 1001st parenthesis or sign stands at column 1001, and
// the 1001st NOT, at four characters each, at 4 * 1000 + 1 = 4001. With 1000 NOTs the limit is met
// only inside the comparison, so the error lies just past the text: 999 * 4 + 9 + 1 = 4006. The
// operator chain is 5 + 1000 * 4 = 4005 characters and also reports 4006. In the long OR chain
// only the last operand is True, so the whole chain is evaluated.
const TNestingCase NestingCases[] = {
    {"ParenthesesAtTheLimit", Repeated("(", 1000) + "a = 1" + Repeated(")", 1000), 0},
    {"ParenthesesPastIt", Repeated("(", 1001) + "a = 1" + Repeated(")", 1001), 1001},
    {"FiveThousandParentheses", Repeated("(", 5000) + "a = 1" + Repeated(")", 5000), 1001},
    // Each NOT is one level above the comparison's two.
    {"NotsAtTheLimit", Repeated("NOT ", 998) + "a = 1", 0},
    {"NotsPastIt", Repeated("NOT ", 999) + "NOT a = 1", 4006},
    {"SevenThousandNots", Repeated("NOT ", 7000) + "a = 1", 4001},
    {"Signs", Repeated("-", 5000) + "1 = a", 1001},
    // Found once the last operand is read, so at the symbol after it.
    {"OperatorChain", "a = 1" + Repeated(" + 1", 1000), 4006},
    {"LongOrChain", "a = 0" + Repeated(" OR a = 0", 5000) + " OR a = 1", 0},
    {"LongAndChain", Repeated("a = 1 AND ", 5000) + "a = 1", 0},
};
INSTANTIATE_TEST_SUITE_P(Cases, ExprNestingTest, ::testing::ValuesIn(NestingCases));

// --- Typed fields ----------------------------------------------------------------------

// The same records through variants (OnGetIdentifier) and through typed readers
// (OnResolveField): every expression must give the same value, the same exception, and
// Matches() must answer whether that value is True.
const std::vector<TRecord>& TypedRecords()
{
    // Built once and kept for the whole run, so pointers and text views taken into a record stay
    // valid. A field left out of a record is Null.
    static const std::vector<TRecord> records = {
        {{"a", Int(15)}, {"b", "xylophone"}, {"c", TVariant(std::int64_t(7))}, {"d", 2.5}, {"f", true}},
        {{"a", Int(3)}, {"b", "Xenon"}, {"d", std::numeric_limits<double>::quiet_NaN()}, {"f", false}},
        {{"c", TVariant(std::int64_t(-5))}, {"d", -0.0}},
        {{"a", Int(11)}, {"b", ""}, {"c", TVariant(std::int64_t(3000000000))}, {"d", 11.0}, {"f", true}},
        // Texts past ASCII where a prefix is compared, and one shorter than most prefixes.
        {{"a", Int(20)}, {"b", QStringLiteral("\u00C9cole x")}, {"c", TVariant(std::int64_t(1))}},
        {{"a", Int(2)}, {"b", QStringLiteral("\u00E9crin")}, {"f", false}},
        {{"a", Int(12)}, {"b", "x"}},
        // The ends of the integer ranges; letters past ASCII whose upper case is ASCII;
        // ASCII neighbours of letters that differ from them only in bit 5.
        {{"a", Int(std::numeric_limits<std::int32_t>::min())},
         {"b", QStringLiteral("\u017Fun")},
         {"c", TVariant(std::numeric_limits<std::int64_t>::max())}},
        {{"a", Int(std::numeric_limits<std::int32_t>::max())},
         {"b", QStringLiteral("\u0131x")},
         {"c", TVariant(std::numeric_limits<std::int64_t>::min())}},
        {{"a", Int(-1)}, {"b", "@x`"}, {"c", TVariant(std::int64_t(0))}},
        {{"b", "`X@y"}, {"c", TVariant(std::int64_t(-1))}},
        {{"a", Int(10)}, {"b", "ab"}, {"c", TVariant(std::int64_t(2147483648))}},
        {{"a", Int(0)}, {"b", QStringLiteral("Sx\u00E9")}},
    };
    return records;
}

TDLExprField TypedField(const QString& name, const TRecord*& current)
{
    using K = TDLExprField::TKind;
    // The readers copy this lambda along with its own copy of name, because they run after
    // TypedField has returned. The current record stays a reference: a field is resolved once and
    // then follows the caller's pointer from record to record, so that pointer variable must live
    // as long as the expression does.
    const auto value = [&current, name]() -> const TVariant* {
        const auto it = current->find(name);
        return it == current->end() ? nullptr : &it->second;
    };
    TDLExprField field;
    // A reader returns false for Null and then leaves its output untouched.
    const auto readInteger = [value](std::int64_t& out) {
        const TVariant* v = value();
        if (v)
            out = v->AsInt64();
        return v != nullptr;
    };
    if (name == u"a" || name == u"c") {
        field.Kind = name == u"a" ? K::Int32 : K::Int64;
        field.ReadInteger = readInteger;
    } else if (name == u"f") {
        field.Kind = K::Boolean;
        // Booleans go through the integer reader as 1 or 0; Kind is what tells them from numbers.
        field.ReadInteger = [value](std::int64_t& out) {
            const TVariant* v = value();
            if (v)
                out = v->AsBoolean() ? 1 : 0;
            return v != nullptr;
        };
    } else if (name == u"d") {
        field.Kind = K::Double;
        field.ReadDouble = [value](double& out) {
            const TVariant* v = value();
            if (v)
                out = v->AsDouble();
            return v != nullptr;
        };
    } else if (name == u"b") {
        field.Kind = K::Text;
        // Hands out a view of the text inside the variant without copying, valid as long as the
        // record is left unchanged.
        field.ReadText = [value](QStringView& out) {
            const TVariant* v = value();
            if (v)
                out = *v->TryGet<QString>();
            return v != nullptr;
        };
    }
    return field;
}

// The value, or the exception's class and message.
QString Outcome(const std::function<TVariant()>& run)
{
    // The type name goes in front of the value, so results that print alike but differ in type do
    // not compare equal. Both exception texts begin with E, and the caller relies on that to tell
    // them from values.
    try {
        const TVariant v = run();
        return VarTypeAsText(v.VarType()) + u' ' + (v.IsNull() ? QStringLiteral("NULL") : VarToStr(v));
    } catch (const EVariantError& e) {
        return "EVariantError " + e.Message();
    } catch (const Exception& e) {
        return "Exception " + e.Message();
    }
}

// The same record as an owner's record buffer holds it, read in place.
struct TRow
{
    // Each value has a flag of its own, reached by a second offset. The value alone cannot show a
    // Null, since a missing number simply stays 0.
    std::int32_t A = 0;
    bool HasA = false;
    // Borrows the text of the record the row was made from, so a row must not outlive that record.
    QStringView B;
    bool HasB = false;
    std::int64_t C = 0;
    bool HasC = false;
    double D = 0;
    bool HasD = false;
    bool F = false;
    bool HasF = false;
};

TRow RowOf(const TRecord& record)
{
    TRow row;
    // Each condition below stores the flag and tests it in one step; at throws for a missing name,
    // so a value is fetched only once its flag is known to be set.
    const auto has = [&record](const char* name) { return record.count(name) != 0; };
    if ((row.HasA = has("a")))
        row.A = std::int32_t(record.at("a").AsInt64());
    if ((row.HasB = has("b")))
        row.B = *record.at("b").TryGet<QString>();
    if ((row.HasC = has("c")))
        row.C = record.at("c").AsInt64();
    if ((row.HasD = has("d")))
        row.D = record.at("d").AsDouble();
    if ((row.HasF = has("f")))
        row.F = record.at("f").AsBoolean();
    return row;
}

TDLExprField LocatedField(const QString& name, const TRow*& current)
{
    using K = TDLExprField::TKind;
    struct TPlace
    {
        const char* Name;
        K Kind;
        std::ptrdiff_t Offset;
        std::ptrdiff_t HasValueOffset;
    };
    // The offsets are fixed at compile time and belong to TRow, so a new field needs a value and a
    // flag there, an entry here and a line in RowOf.
    static constexpr TPlace Places[] = {
        {"a", K::Int32, offsetof(TRow, A), offsetof(TRow, HasA)},
        {"b", K::Text, offsetof(TRow, B), offsetof(TRow, HasB)},
        {"c", K::Int64, offsetof(TRow, C), offsetof(TRow, HasC)},
        {"d", K::Double, offsetof(TRow, D), offsetof(TRow, HasD)},
        {"f", K::Boolean, offsetof(TRow, F), offsetof(TRow, HasF)},
    };
    TDLExprField field;
    for (const TPlace& place : Places) {
        if (name == QLatin1String(place.Name)) {
            field.Kind = place.Kind;
            // This is the address of the caller's pointer and not of a row. A read follows it to
            // the present row and adds the offset, so changing the pointer is enough to move every
            // resolved field to another record.
            field.Record = reinterpret_cast<const void* const*>(&current);
            field.Offset = place.Offset;
            field.HasValueOffset = place.HasValueOffset;
        }
    }
    return field;
}

class ExprTypedFields : public ::testing::TestWithParam<const char*>
{};

// For each record the variant path gives the expected outcome, and four typed evaluators must
// repeat it: by readers, in place, in place with some fields declared never Null, and in place
// with a LIKE handler set.
TEST_P(ExprTypedFields, AnswerAsTheVariantPath)
{
    const QString expression = QString::fromUtf8(GetParam());
    ExprFixture variants;
    const TRecord* current = nullptr;
    const TRow* row = nullptr;
    TDLExpr readers;
    readers.OnResolveField = [&current](const QString& ident) { return TypedField(ident, current); };
    TDLExpr located;
    located.OnResolveField = [&row](const QString& ident) { return LocatedField(ident, row); };
    // In place again, with the fields this record has told never to be Null (parsed anew
    // for each record).
    TDLExpr bare;
    // Looks at the row present during parsing. A field that has a value gets -1 in place of its
    // flag's offset, which declares it never Null; a missing field keeps its flag.
    bare.OnResolveField = [&row](const QString& ident) {
        TDLExprField field = LocatedField(ident, row);
        if (field.Record && *(reinterpret_cast<const bool*>(row) + field.HasValueOffset))
            field.HasValueOffset = -1;
        return field;
    };
    // In place with a LIKE handler set, as a dataset's filter has it: a filter without LIKE
    // never asks it.
    TDLExpr handled;
    handled.OnResolveField = [&row](const QString& ident) { return LocatedField(ident, row); };
    handled.OnCustomLike = [](const TVariant&, const TVariant&, bool&) {
        ADD_FAILURE() << "LIKE handler asked";
    };
    const bool withLike = expression.contains(QStringLiteral("LIKE"));
    for (std::size_t i = 0; i < TypedRecords().size(); ++i) {
        current = &TypedRecords()[i];
        // The row is local to one pass, and the shared pointer is set to the new row before any
        // evaluator runs.
        const TRow thisRow = RowOf(*current);
        row = &thisRow;
        // Which fields may be declared never Null differs between records, so the earlier parse
        // must be dropped before the next one is read.
        bare.Unprepare();
        const QString expected = Outcome([&] { return variants.Evaluate(expression, *current); });
        // A mistyped expression could give Null on every path and agree with itself, so the text
        // must be known to parse.
        ASSERT_TRUE(variants.FExpr.Successful());
        for (TDLExpr* typed : {&readers, &located, &bare, &handled}) {
            // Its handler reports a failure whenever it is asked, so it can run only expressions
            // without LIKE.
            if (typed == &handled && withLike)
                continue;
            SCOPED_TRACE(testing::Message() << "record " << i
                                            << (typed == &readers   ? " by readers"
                                                : typed == &located ? " in place"
                                                : typed == &bare    ? " in place, never Null"
                                                                    : " in place, LIKE handler set"));
            // The text is the same for each record, so all evaluators but the unprepared one go on
            // with their first parse.
            typed->SetExpression(expression);
            const QString got = Outcome([&] {
                typed->Execute();
                return typed->Value();
            });
            EXPECT_EQ(got, expected);
            // Matches is compared only where evaluation gives a value. It must be True for a
            // Boolean True alone, so a Null, a number or a text counts as no match.
            if (!expected.startsWith(u'E')) {
                EXPECT_EQ(typed->Matches(), expected == u"Boolean True");
            }
        }
    }
}

// Several literals sit at the very ends of the integer ranges, where moving a bound by one would
// overflow: no 32-bit value is above 2147483647, and only the lowest one satisfies a <=
// -2147483648. Comparing d with itself matters for the record that holds a NaN. With the literal
// on the left, the comparison has to be turned round. b = 1 raises for text that is no number, and
// then the exception must be the same too.
INSTANTIATE_TEST_SUITE_P(
    Comparisons, ExprTypedFields,
    ::testing::Values("a > 10", "a >= 11", "a < 3", "a <= 3", "a = 15", "a <> 15", "10 < a", "a = c", "a < c",
                      "a > 2.5", "a = 11.0", "d > 2", "d = 11", "d <> d", "d = d", "d < a", "d >= -0.0",
                      "c = 3000000000", "c > a", "b = 'Xenon'", "b < 'y'", "a > 2147483647",
                      "a >= 2147483647", "a < -2147483648", "a <= -2147483648", "a <> -2147483648",
                      "a = 2147483647", "c > 9223372036854775807", "c < 9223372036854775807",
                      "c >= 9223372036854775807", "c <> 9223372036854775807", "c > 2147483647",
                      "c <= 2147483648", "-1 < c", "0 >= a", "'Xenon' <> b", "b >= b", "b = 1", "a = 'x'",
                      "f = TRUE", "a = NULL", "NULL <> c"));

// The patterns starting with s and i meet records that begin with a long s and a dotless i, whose
// upper-case forms are the ASCII letters S and I. The characters @ and ` differ in bit 5 alone,
// just as A and a do, but are not letters, so a comparison that folds case by that bit would
// wrongly match them. A pattern longer than the field's text, such as abc% against ab, tests the
// end of the text.
INSTANTIATE_TEST_SUITE_P(
    Predicates, ExprTypedFields,
    ::testing::Values("a IS NULL", "b IS NOT NULL", "c IS NULL", "d IS NULL", "f IS NULL", "b LIKE 'x%'",
                      "b LIKE 'X%%'", "b NOT LIKE 'x%'", "b LIKE '%on%'", "b LIKE '_enon'", "b LIKE '%'",
                      "b LIKE ''", "a LIKE '1%'", "a BETWEEN 3 AND 11", "d BETWEEN -1 AND 3",
                      "a IN (3, 11, 99)", "b IN ('yak', 'Xenon')", "c IN (-5, 1)", "a IN (3, 'x')",
                      // prefixes up to the length held in a step, and past it
                      "b LIKE 'xylo%'", "b LIKE 'XYLOP%'", "b LIKE 'x%%%'", "b LIKE '\u00E9c%'",
                      "b NOT LIKE '\u00C9C%'", "b LIKE 'x\u00E9%'",
                      // letters folded, neighbours not; upper case past ASCII; short texts
                      "b LIKE 's%'", "b LIKE 'SU%'", "b LIKE 'I%'", "b LIKE '\u0131%'", "b LIKE '@%'",
                      "b LIKE '`%'", "b LIKE '`x@%'", "b LIKE '@X`%'", "b NOT LIKE '`%'", "b LIKE 'AB%'",
                      "b LIKE 'abc%'", "b LIKE 'SX\u00C9%'", "b LIKE 'sx%'"));

// Null and False must be kept apart under a NOT. For a = 3, a > 10 AND NULL is False and its NOT
// is True; for a = 15 the inner result is Null, so an evaluator that works with a plain yes or no
// inside the NOT could answer differently from the variant path.
INSTANTIATE_TEST_SUITE_P(Logic, ExprTypedFields,
                         ::testing::Values("(a > 10 AND b LIKE 'x%') OR c IS NULL",
                                           "a > 10 AND c > 0 AND d > 0", "a > 10 OR b = 'Xenon' OR c IS NULL",
                                           "NOT a > 10", "NOT (a > 10 OR c IS NULL)", "a > 10 AND NULL",
                                           "a > 10 OR NULL", "NOT NULL", "TRUE AND a = 3", "f",
                                           "f AND a > 10", "a AND 6", "a > 10 AND b = 1",
                                           // NOT pushed down through chains that hold a Null
                                           "NOT (a > 10 AND NULL)", "NOT (a < 5 OR NULL)", "NOT NOT a < 5",
                                           "NOT (b LIKE 'x%' OR a IS NULL) AND c IS NOT NULL",
                                           "(a = 3 OR NULL) AND NOT (c IN (-5, 1) OR f)",
                                           "a > 10 AND c > 0 OR NOT d IS NULL AND b NOT LIKE '%n'",
                                           "NOT (15 = a OR 3 <> a) OR NOT (b < 'y' AND d BETWEEN -1 AND 3)",
                                           "a > 10 AND (NULL OR b LIKE '%o%') AND NOT (c < 0 AND NULL)",
                                           // a test past ASCII part way, then more tests
                                           "(b LIKE '\u00E9%' OR a > 10) AND c IS NULL",
                                           "b LIKE 'x%' AND c > 0 OR NOT b LIKE '\u00C9%' AND a < 5",
                                           // each test asked to fail as well as to hold
                                           "NOT (a > 10 AND b LIKE 's%') OR c IS NOT NULL",
                                           "NOT (a <> 15 OR b IS NULL)", "NOT (c > 0) AND NOT b LIKE '`%'",
                                           "(a > 10 OR NOT c IS NULL) AND NOT (a = 12 OR b LIKE 'x%')"));

// Bare fields and arithmetic, whose results are mostly not Boolean. They check the type of the
// result, and that Matches is not satisfied by a number or a text.
INSTANTIATE_TEST_SUITE_P(Values, ExprTypedFields,
                         ::testing::Values("a", "b", "c", "d", "f", "a + 1 > 11", "a * 2",
                                           "b + 'z' = 'xylophonez'", "-d"));

// A filter over typed fields reads no variant event; an owner that sets a LIKE handler
// later gets it asked.
TEST(ExprMatches, FollowsALikeHandlerSetLater)
{
    const TRecord record{{"b", "xylophone"}};
    const TRecord* current = &record;
    TDLExpr expr;
    expr.OnResolveField = [&current](const QString& ident) { return TypedField(ident, current); };
    // Fails the test if a name is asked for here, which would mean that a typed field had gone
    // through variants.
    expr.OnGetIdentifier = [](const QString& ident, TVariant&) { ADD_FAILURE() << ident.toStdString(); };
    expr.SetExpression("b LIKE 'x%' AND b IS NOT NULL");
    EXPECT_TRUE(expr.Matches());
    QStringList calls;
    expr.OnCustomLike = [&calls](const TVariant& source, const TVariant& pattern, bool& result) {
        calls << VarToStr(source) + u'|' + VarToStr(pattern);
        result = false;
    };
    // The text is not set again between the two calls, so the expression already in use has to
    // notice the new handler. The handler answers False, and that outweighs the built-in match.
    EXPECT_FALSE(expr.Matches());
    EXPECT_EQ(calls, QStringList{"xylophone|x%"});
}

// The same over fields read in place, where a filter without LIKE is laid out as jumps
// with or without a handler: setting or clearing the handler between records keeps every
// answer.
TEST(ExprMatches, InPlaceFollowsALikeHandlerSetOrCleared)
{
    TRow row;
    row.B = u"xylophone";
    row.HasB = true;
    const TRow* current = &row;
    QStringList calls;
    const auto handler = [&calls](const TVariant& source, const TVariant& pattern, bool& result) {
        calls << VarToStr(source) + u'|' + VarToStr(pattern);
        result = false;
    };
    TDLExpr expr;
    expr.OnResolveField = [&current](const QString& ident) { return LocatedField(ident, current); };
    expr.SetExpression("b LIKE 'x%' AND b IS NOT NULL");
    EXPECT_TRUE(expr.Matches());
    // The built-in comparison says True and the handler says False, so the answers below show
    // which of the two decided. Clearing the handler must bring the built-in answer back.
    expr.OnCustomLike = handler;
    EXPECT_FALSE(expr.Matches());
    EXPECT_EQ(calls, QStringList{"xylophone|x%"});
    expr.OnCustomLike = nullptr;
    EXPECT_TRUE(expr.Matches());

    // This filter has no LIKE, so setting or clearing the handler must change nothing. EqualsTrue
    // is checked beside Matches and has to agree with it.
    expr.SetExpression("b >= 'x' AND a IS NULL");
    expr.OnCustomLike = handler;
    EXPECT_TRUE(expr.Matches());
    EXPECT_TRUE(expr.EqualsTrue());
    expr.OnCustomLike = nullptr;
    EXPECT_TRUE(expr.Matches());
    // Only the flag changes and the value stays 0, so a IS NULL turns False through the flag
    // alone.
    row.HasA = true;
    EXPECT_FALSE(expr.Matches());
    expr.OnCustomLike = handler;
    EXPECT_FALSE(expr.EqualsTrue());
    // The single call comes from the LIKE filter above; the second filter added none.
    EXPECT_EQ(calls.size(), 1);
}

TEST(ExprMatches, MalformedFilterMatchesNothing)
{
    TDLExpr expr;
    expr.SetExpression("a = ");
    // Matches is called with no Execute before it, so it has to parse the text itself and record
    // the error.
    EXPECT_FALSE(expr.Matches());
    ASSERT_EQ(expr.ErrorList().size(), 1u);
    EXPECT_EQ(expr.ErrorList().front().Message, "invalid Term");
}

// --- LIKE through the owner -----------------------------------------------------------

TEST(ExprCustomLike, DecidesEveryLikeOnAValue)
{
    ExprFixture f;
    QStringList calls;
    f.FExpr.OnCustomLike = [&calls](const TVariant& source, const TVariant& pattern, bool& result) {
        calls.append(VarToStr(source) + '|' + VarToStr(pattern));
        // The result arrives as False, so a handler that leaves it alone means no match.
        EXPECT_FALSE(result);
        result = VarToStr(source) == "yes";
    };
    // The doubled quote is resolved before the handler sees the pattern, so it receives p'q.
    EXPECT_TRUE(f.Evaluate("x LIKE 'p''q'", {{"x", "yes"}}) == TVariant(true));
    // The handler answers False for this source, and NOT turns that into True: it decides the
    // plain LIKE, not the negated form.
    EXPECT_TRUE(f.Evaluate("x NOT LIKE 'p'", {{"x", "no"}}) == TVariant(true));
    // x is Null here, so the answer is False without asking the handler, and the list of calls has
    // two entries for three evaluations.
    EXPECT_TRUE(f.Evaluate("x LIKE 'p'", {}) == TVariant(false));
    EXPECT_EQ(calls, (QStringList{"yes|p'q", "no|p"}));
}

// --- Dates ----------------------------------------------------------------------------

class ExprDates : public ::testing::Test, public ExprFixture
{
protected:
    void SetUp() override
    {
        FExpr.SetDateFormat("yyyy-mm-dd");
        FExpr.SetTimeFormat("hh:mm:ss.zzz");
        FExpr.SetDecimalSeparator(u'.');
    }
    // The half second lets the tests tell whether fractions of a second are read.
    const TRecord FRec{{"d", TVariant(MakeDateTime(2024, 1, 31, 10, 0, 0, 500))}};
};

TEST_F(ExprDates, TextIsReadInTheExpressionsFormats)
{
    EXPECT_EQ(FExpr.DateSeparator(), u'-');
    EXPECT_EQ(FExpr.TimeSeparator(), u':');
    EXPECT_TRUE(Evaluate("d = '2024-01-31 10:00:00.500'", FRec) == TVariant(true));
    // The digits after the point are a decimal fraction: .5 means 500 milliseconds, the same as
    // .500, and not 5.
    EXPECT_TRUE(Evaluate("'2024-01-31 10:00:00.5' = d", FRec) == TVariant(true));
    // A date without a time means midnight, so ten o'clock on the same day is later.
    EXPECT_TRUE(Evaluate("d > '2024-01-31'", FRec) == TVariant(true));
    EXPECT_TRUE(Evaluate("d < '2024-02-01 00:00'", FRec) == TVariant(true));
    // Changing the format also changes the separator, and later texts are read in the new order of
    // day, month and year.
    FExpr.SetDateFormat("dd.mm.yyyy");
    EXPECT_EQ(FExpr.DateSeparator(), u'.');
    EXPECT_TRUE(Evaluate("d >= '31.01.2024 10:00:00'", FRec) == TVariant(true));
}

TEST_F(ExprDates, UnreadableDateTextRaises)
{
    // The samples are a month 13, an hour 25, a date in another format, a fraction that is no
    // number and a plain word. The message has to quote the complete text, even where only its
    // time is wrong.
    for (const char* text :
         {"2024-13-01", "2024-01-31 25:00", "31.01.2024", "2024-01-31 10:00:00.x", "soon"}) {
        try {
            Evaluate(QStringLiteral("d = '%1'").arg(text), FRec);
            ADD_FAILURE() << text << " was read as a date";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("'%1' is not a valid date and time").arg(text));
        }
    }
}

TEST(ExprFormats, SeparatorIsTheFirstCharacterThatIsNoLowerCaseLetter)
{
    TDLExpr expr;
    EXPECT_TRUE(expr.DateSeparator().isNull());
    expr.SetDateFormat("yyyymmdd");
    EXPECT_TRUE(expr.DateSeparator().isNull());
    expr.SetDateFormat("yyyyMMdd");
    // A capital letter is no lower-case letter, so the first M counts as the separator.
    EXPECT_EQ(expr.DateSeparator(), u'M');
    expr.SetDateFormat("yyyy/mm/dd");
    EXPECT_EQ(expr.DateSeparator(), u'/');
    expr.SetDateFormat("yyyymmdd");
    // A format without a separator leaves the last one in place; the same format gave none earlier
    // because nothing had been set before it.
    EXPECT_EQ(expr.DateSeparator(), u'/');
}

TEST(ExprRuntimeErrors, ImpossibleComparisonsRaise)
{
    ExprFixture f;
    // The text parses, but abc cannot be compared with a number. Such a failure reaches the caller
    // as an exception, whereas a malformed expression goes into the error list.
    EXPECT_THROW(f.Evaluate("n = 1", {{"n", "abc"}}), EVariantError);
}

} // namespace
