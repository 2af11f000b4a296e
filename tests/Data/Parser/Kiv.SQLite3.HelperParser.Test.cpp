/*
 * Checks the parser for SQL fragments, which turns a single statement, an expression or a trigger
 * body into model objects, and a few text helpers for indentation, numbers and parentheses. In the
 * FragmentParser tests the fixture installs a factory whose engines look the text up in FAnswers
 * and count the run in FRuns. A test fills the map, parses, and then compares the result, the
 * message or the count. The factory outlasts the call that sets it, so it is removed after each of
 * these tests, and a later test relies on finding none.
 */
#include "Kiv.SQLite3.HelperParser.h"

#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// A stand-in grammar: answers the texts of a table with prepared statements or listings,
// so the fragment parser's own rules are tested without the real grammar.
struct TCannedParse
{
    std::function<void(TSQLStmtList&)> Statements;
    TSQLParseOutcome Outcome;
};

class TCannedGrammar : public ISQLParserEngine
{
public:
    // Keeps references instead of copies, so answers that a test adds after SetUp are still found
    // and the count goes on from one engine to the next. The map and the counter must outlive the
    // engine.
    TCannedGrammar(const std::map<QString, TCannedParse>& answers, int& runs) : FAnswers(answers), FRuns(runs)
    {}

    TSQLParseOutcome Execute(const QString& source, TSQLStmtList& statements) override
    {
        ++FRuns;
        const auto found = FAnswers.find(source);
        // A text outside the table fails with a listing of one line, a marker, an empty line and
        // an error count. Tests use this for input such as "SELEC 1" without registering it. The
        // lookup is exact, so one more blank makes it another text.
        if (found == FAnswers.end())
            return {false, QStringLiteral("    1  ") + source +
                               QStringLiteral("\r\n*****  ^ invalid sql_stmt\r\n"
                                              "\r\n1 error")};
        // Answers that carry only an outcome leave this empty, and calling an empty std::function
        // would throw.
        if (found->second.Statements)
            found->second.Statements(statements);
        return found->second.Outcome;
    }

private:
    const std::map<QString, TCannedParse>& FAnswers;
    int& FRuns;
};

// Puts the items into the expression of one result column: {a, +, 1} becomes a SELECT with one
// column of three items, not with three columns.
TOwned<TSelectStmt> SelectOf(std::initializer_list<std::pair<TSQLToken, const char*>> items)
{
    auto core = MakeSQL<TSelectCore>();
    auto column = MakeSQL<TResultColumn>();
    auto expr = MakeSQL<TExpr>();
    for (const auto& [kind, text] : items)
        expr->Add(kind, QString::fromUtf8(text));
    column->SetExpr(std::move(expr));
    core->Columns.Add(std::move(column));
    return MakeSQL<TSelectStmt>(std::move(core));
}

QString Listing(int lines, int errorLine)
{
    QString listing;
    for (int i = 1; i <= lines; ++i) {
        listing += QStringLiteral("%1  line %2\r\n").arg(i, 5).arg(i);
        if (i == errorLine)
            listing += QStringLiteral("*****  ^ \";\" expected\r\n*****  ^ not expected\r\n");
    }
    return listing + QStringLiteral("\r\n2 errors");
}

class FragmentParser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetSQLParserFactory([this] { return std::make_unique<TCannedGrammar>(FAnswers, FRuns); });
    }
    // The factory captures the fixture through this, so leaving it installed would let a later
    // parse reach a destroyed object.
    void TearDown() override { SetSQLParserFactory({}); }

    std::map<QString, TCannedParse> FAnswers;
    int FRuns = 0;
};

} // namespace

TEST_F(FragmentParser, ReturnsTheOneStatementAndOwnsNothingAfterwards)
{
    FAnswers[QStringLiteral("SELECT 1")] = {[](TSQLStmtList& list) {
                                                list.Add(SelectOf({{stNumber, "1"}}));
                                            },
                                            {}};
    // Starts with old text to prove that a successful parse clears the message instead of leaving
    // it alone.
    QString message = QStringLiteral("stale");
    TOwned<TSQLStmt> stmt = ParseSQLStatement(QStringLiteral("SELECT 1"), message);
    ASSERT_NE(stmt, nullptr);
    EXPECT_EQ(stmt->SQLCommand, scSelect);
    EXPECT_EQ(stmt->Text(), QStringLiteral("SELECT 1"));
    EXPECT_EQ(message, QString());
}

TEST_F(FragmentParser, SeveralStatementsGiveNothingAndNoMessage)
{
    // The grammar accepts this text, so there is no listing to report. A null result with an empty
    // message therefore means "not exactly one statement", not a syntax error.
    FAnswers[QStringLiteral("SELECT 1; SELECT 2")] = {[](TSQLStmtList& list) {
                                                          list.Add(SelectOf({{stNumber, "1"}}));
                                                          list.Add(SelectOf({{stNumber, "2"}}));
                                                      },
                                                      {}};
    QString message;
    EXPECT_EQ(ParseSQLStatement(QStringLiteral("SELECT 1; SELECT 2"), message), nullptr);
    EXPECT_EQ(message, QString());
}

TEST_F(FragmentParser, FailureGivesTheListingUpToTheFirstMarker)
{
    QString message;
    EXPECT_EQ(ParseSQLStatement(QStringLiteral("SELEC 1"), message), nullptr);
    // The empty line and the "1 error" line of the canned listing are cut off, since they come
    // after the first marker.
    EXPECT_EQ(message, QStringLiteral("    1  SELEC 1\r\n*****  ^ invalid sql_stmt\r\n"));
}

TEST_F(FragmentParser, FriendlyMessageKeepsFourteenLinesBeforeTheFirstMarker)
{
    const QString text = QStringLiteral("forty lines");
    FAnswers[text] = {{}, {false, Listing(40, 30)}};
    TOwned<TSQLiteHelperParser> parser(new TSQLiteHelperParser);
    parser->SetSQL(text);
    EXPECT_FALSE(parser->Successful());
    EXPECT_EQ(parser->ErrorMessage(), Listing(40, 30));
    QString expected;
    for (int i = 17; i <= 30; ++i)
        expected += QStringLiteral("%1  line %2\r\n").arg(i, 5).arg(i);
    expected += QStringLiteral("*****  ^ \";\" expected\r\n");
    EXPECT_EQ(parser->FriendlyErrorMessage(), expected);
}

TEST_F(FragmentParser, ParsesOnlyWhenTheTextChanges)
{
    TOwned<TSQLiteHelperParser> parser(new TSQLiteHelperParser);
    EXPECT_TRUE(parser->Successful());
    // A new parser already holds the empty text and counts as successful, so setting the empty
    // text is no change and starts no run.
    parser->SetSQL(QString());
    EXPECT_EQ(FRuns, 0);
    parser->SetSQL(QStringLiteral("SELEC 1"));
    parser->SetSQL(QStringLiteral("SELEC 1"));
    EXPECT_EQ(FRuns, 1);
    // Going back to the empty text is a change, so here the grammar does run on it.
    parser->SetSQL(QString());
    EXPECT_EQ(FRuns, 2);

    QString message = QStringLiteral("stale");
    // The free function starts no run for an empty text, yet it still clears the message.
    EXPECT_EQ(ParseSQLStatement(QString(), message), nullptr);
    EXPECT_EQ(message, QString());
    EXPECT_EQ(FRuns, 2);
}

TEST_F(FragmentParser, ExpressionTakesTheItemsOfTheSingleResultColumn)
{
    // The expression is parsed as the result column of a SELECT, hence the key "SELECT a+1" for
    // the text "a+1". The rendered form comes from the items, which is why the identifier gains
    // brackets.
    FAnswers[QStringLiteral("SELECT a+1")] = {
        [](TSQLStmtList& list) {
            list.Add(SelectOf({{stIdentifier, "a"}, {stOperator, "+"}, {stNumber, "1"}}));
        },
        {}};
    TExpr expr(QStringLiteral("a+1"));
    EXPECT_EQ(expr.Items().Count(), 3);
    EXPECT_EQ(expr.Text(), QStringLiteral("[a] + 1"));
}

TEST_F(FragmentParser, ExpressionKeepsTextThatIsNoSingleExpressionRaw)
{
    // This answer parses, but its column is a star without an expression, so there are no items to
    // take over. The other text, " a + ", fails in the grammar. Both keep their exact text, outer
    // blanks included.
    FAnswers[QStringLiteral("SELECT *")] = {[](TSQLStmtList& list) {
                                                auto core = MakeSQL<TSelectCore>();
                                                core->Columns.Add(MakeSQL<TResultColumn>())->All = true;
                                                list.Add(MakeSQL<TSelectStmt>(std::move(core)));
                                            },
                                            {}};
    for (const QString& text : {QStringLiteral("*"), QStringLiteral(" a + ")}) {
        TExpr expr(text);
        EXPECT_TRUE(expr.Items().IsEmpty());
        EXPECT_EQ(expr.Text(), text);
    }
    // Blank text becomes empty without asking the grammar: the count of 2 belongs to the two texts
    // of the loop.
    TExpr blank(QStringLiteral(" \t\r\n"));
    EXPECT_EQ(blank.Text(), QString());
    EXPECT_EQ(FRuns, 2);
}

TEST_F(FragmentParser, TriggerBodyMovesParsedStatementsAndKeepsFailuresRaw)
{
    // The whole body is looked up as one text, and its statements then become the trigger's own.
    // Each is rendered with a semicolon and a line break.
    FAnswers[QStringLiteral("SELECT 1; SELECT 2;")] = {[](TSQLStmtList& list) {
                                                           list.Add(SelectOf({{stNumber, "1"}}));
                                                           list.Add(SelectOf({{stNumber, "2"}}));
                                                       },
                                                       {}};
    TCreateTriggerStmt trigger;
    trigger.SetTriggerBody(QStringLiteral("SELECT 1; SELECT 2;"));
    EXPECT_TRUE(trigger.HasValidBody());
    EXPECT_EQ(trigger.TriggerBody(), QStringLiteral("SELECT 1;\r\nSELECT 2;\r\n"));

    // A failing body replaces the statements parsed before, and its raw text is given back with a
    // line break added.
    trigger.SetTriggerBody(QStringLiteral("SELEC 1;"));
    EXPECT_FALSE(trigger.HasValidBody());
    EXPECT_EQ(trigger.TriggerBody(), QStringLiteral("SELEC 1;\r\n"));

    // An added statement takes precedence over the raw text. Deleting it again does not bring the
    // raw text back, so only the line break is left.
    trigger.Statements().Add(SelectOf({{stNumber, "3"}}));
    EXPECT_EQ(trigger.TriggerBody(), QStringLiteral("SELECT 3;\r\n"));
    trigger.Statements().Delete(0);
    EXPECT_EQ(trigger.TriggerBody(), QStringLiteral("\r\n"));
}

TEST(FragmentParserWithoutGrammar, SaysSoAndKeepsTextsRaw)
{
    // Holds only if the fixture above has removed its factory. The texts below are valid SQL, so
    // it is the lack of a grammar that keeps them raw.
    ASSERT_FALSE(HasSQLParserFactory());
    QString message;
    EXPECT_EQ(ParseSQLStatement(QStringLiteral("SELECT 1"), message), nullptr);
    EXPECT_EQ(message, QStringLiteral("No SQL parser is available"));

    TExpr expr(QStringLiteral("a > 0"));
    EXPECT_EQ(expr.Text(), QStringLiteral("a > 0"));

    TCreateTriggerStmt trigger;
    trigger.SetTriggerBody(QStringLiteral("DELETE FROM t;"));
    EXPECT_FALSE(trigger.HasValidBody());
    EXPECT_EQ(trigger.TriggerBody(), QStringLiteral("DELETE FROM t;\r\n"));
}

TEST(IndentText, IndentsLaterLinesAndNormalizesBreaks)
{
    EXPECT_EQ(IndentText(QStringLiteral("a\r\nb"), 2, false), QStringLiteral("a\r\n  b"));
    EXPECT_EQ(IndentText(QStringLiteral("a\r\nb"), 2, true), QStringLiteral("  a\r\n  b"));
    // A lone LF, a lone CR and a CRLF each become CRLF, and the break at the very end is dropped.
    // In the next case the empty line is indented as well.
    EXPECT_EQ(IndentText(QStringLiteral("a\nb\rc\r\n"), 1, false), QStringLiteral("a\r\n b\r\n c"));
    EXPECT_EQ(IndentText(QStringLiteral("a\n\nb"), 1, false), QStringLiteral("a\r\n \r\n b"));
    // A line comment at the end keeps its break, or it would take in what follows.
    EXPECT_EQ(IndentText(QStringLiteral("a -- c\n"), 1, false), QStringLiteral("a -- c\r\n "));
    // The comment is not on the last line here, so the final break goes. In the case after it the
    // dashes stand inside a string literal and start no comment.
    EXPECT_EQ(IndentText(QStringLiteral("a -- c\nb\n"), 1, false), QStringLiteral("a -- c\r\n b"));
    EXPECT_EQ(IndentText(QStringLiteral("'--'\n"), 1, false), QStringLiteral("'--'"));
    EXPECT_EQ(IndentText(QString(), 4, true), QString());
    EXPECT_EQ(SpaceString(-1), QString());
    EXPECT_EQ(SpaceString(3), QStringLiteral("   "));
}

namespace {

struct TTextCase
{
    const char* Text;
    bool Expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of its
// parameter type.
void PrintTo(const TTextCase& c, std::ostream* os)
{
    *os << '\'' << c.Text << "' -> " << (c.Expected ? "true" : "false");
}

struct TValueCase
{
    const char* Value;
    const char* Expected;
};

void PrintTo(const TValueCase& c, std::ostream* os)
{
    *os << c.Value << " -> " << c.Expected;
}

class NumberText : public ::testing::TestWithParam<TTextCase>
{};

class DefaultValueParentheses : public ::testing::TestWithParam<TValueCase>
{};

} // namespace

TEST_P(NumberText, AcceptsSignedDecimalsOnly)
{
    EXPECT_EQ(IsNumberText(QString::fromUtf8(GetParam().Text)), GetParam().Expected);
}

// At least one digit is needed, with an optional sign and at most one point, which may come first
// or last. Exponents and hexadecimal forms are refused.
INSTANTIATE_TEST_SUITE_P(Cases, NumberText,
                         ::testing::Values(TTextCase{"+", false}, TTextCase{".", false},
                                           TTextCase{"1e5", false}, TTextCase{"0x10", false},
                                           TTextCase{"", false}, TTextCase{"1.2.3", false},
                                           TTextCase{"+.5", true}, TTextCase{"12.", true},
                                           TTextCase{"-7", true}));

TEST_P(DefaultValueParentheses, WrapsExpressionsOnly)
{
    EXPECT_EQ(ParenthesizeValue(QString::fromUtf8(GetParam().Value)), QString::fromUtf8(GetParam().Expected));
}

// Looking at the outer characters is not enough. "(a)+(b)" starts and ends with parentheses that
// do not match each other, and "'a' || 'b'" is two literals, so both are wrapped. In "(')' || x)"
// the quoted parenthesis closes nothing, and in "'it''s'" the doubled quote does not end the
// literal.
INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultValueParentheses,
    ::testing::Values(TValueCase{"0", "0"}, TValueCase{"-1.5", "-1.5"}, TValueCase{"'abc'", "'abc'"},
                      TValueCase{"\"x\"", "\"x\""}, TValueCase{"CURRENT_TIMESTAMP", "CURRENT_TIMESTAMP"},
                      TValueCase{"(a+b)", "(a+b)"}, TValueCase{"a+b", "(a+b)"},
                      TValueCase{"datetime('now')", "(datetime('now'))"}, TValueCase{"(a)+(b)", "((a)+(b))"},
                      TValueCase{"(')' || x)", "(')' || x)"}, TValueCase{"'it''s'", "'it''s'"},
                      TValueCase{"'a' || 'b'", "('a' || 'b')"}));
