// The parser's tokens: eight bytes each with long lengths aside, scanned as the grammar
// reaches them and given back once their statement is read. A room of a few tokens makes
// every statement, look-ahead and error live through the tokens being moved or the room
// grown; a parser that keeps every token is the reference each run must match exactly.
#include "Kiv.SQLite3.BaseParser.h"

#include "Kiv.Parser.Keywords.h"
#include "Kiv.SQLite3.Parser.h"
#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

class TRoomParser : public TSQLiteBaseParser
{
public:
    TRoomParser(unsigned roomShift, bool keepEveryToken)
    {
        SetSymbolRoomShift(roomShift);
        SetKeepEveryToken(keepEveryToken);
    }
};

struct TRun
{
    bool Successful = false;
    std::vector<TCocoError> Errors;
    QStringList Texts;
    QString Listing;
};

TRun ParseWith(TSQLiteBaseParser& parser, const QString& text)
{
    parser.SetSourceText(text);
    parser.Execute();
    TRun run{parser.Successful(), parser.ErrorList(), {}, parser.ListStream()};
    for (const auto& stmt : parser.SQLList())
        run.Texts.append(stmt->Text());
    return run;
}

void ExpectSameErrors(const std::vector<TCocoError>& actual, const std::vector<TCocoError>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].ErrorCode, expected[i].ErrorCode) << "error " << i;
        EXPECT_EQ(actual[i].Line, expected[i].Line) << "error " << i;
        EXPECT_EQ(actual[i].Col, expected[i].Col) << "error " << i;
    }
}

class ParserTokens : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeKeywordLists();
        InitializeSQLClasses();
    }
};

// ---------------------------------------------------------------------------------------
// The eight-byte encoding

TEST(ParserSymbolList, KeepsEveryKindStartAndLengthLongOnesAside)
{
    const TParserSymbol symbols[] = {
        {0, 0, 0},
        {ErrorSymbol, 5, 1},
        {255, INT_MAX, 3},
        {1, 10, int(TParserSymbolList::LongLength) - 1},
        {5, 20, int(TParserSymbolList::LongLength)},
        {5, 30, int(TParserSymbolList::LongLength) + 1},
        {4, 40, INT_MAX},
        {7, 50, 1},
    };
    TParserSymbolList list(1); // room for two tokens at first
    for (const TParserSymbol& symbol : symbols)
        list.Add(symbol);
    ASSERT_EQ(list.Count(), std::size(symbols));
    const auto expectFrom = [&](std::size_t first) {
        for (std::size_t i = first; i < std::size(symbols); ++i) {
            SCOPED_TRACE(i);
            const TParserSymbol read = list.At(i);
            EXPECT_EQ(read.Kind, symbols[i].Kind);
            EXPECT_EQ(read.Pos, symbols[i].Pos);
            EXPECT_EQ(read.Len, symbols[i].Len);
        }
    };
    expectFrom(0);
    EXPECT_EQ(list.Base(), 0u);

    // A new kind leaves the length alone, long or not.
    list.SetKind(5, 1);
    list.SetKind(3, 2);
    EXPECT_EQ(list.At(5).Len, symbols[5].Len);
    EXPECT_EQ(list.At(3).Len, symbols[3].Len);
    list.SetKind(5, symbols[5].Kind);
    list.SetKind(3, symbols[3].Kind);

    // Given-back tokens go when room is needed: the rest moves to the front of the room,
    // or to a larger one, long lengths and all.
    list.ReleaseBefore(5);
    expectFrom(5);
    std::vector<TParserSymbol> more;
    for (int i = 0; i < 20; ++i)
        more.push_back({9, 60 + i, int(TParserSymbolList::LongLength) - 2 + (i % 4)});
    for (const TParserSymbol& symbol : more)
        list.Add(symbol);
    EXPECT_EQ(list.Base(), 5u);
    expectFrom(5);
    for (std::size_t i = 0; i < more.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list.At(std::size(symbols) + i).Pos, more[i].Pos);
        EXPECT_EQ(list.At(std::size(symbols) + i).Len, more[i].Len);
    }
    // Once all are given back, the next room needed starts at the next token.
    const std::size_t released = list.Count();
    list.ReleaseBefore(released);
    for (int i = 0; list.Base() != released && i < 100; ++i)
        list.Add({2, 100 + i, 3});
    EXPECT_EQ(list.Base(), released);
    EXPECT_EQ(list.At(released).Pos, 100);
    EXPECT_EQ(list.At(list.Count() - 1).Pos, 100 + int(list.Count() - 1 - released));

    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(list.Base(), 0u);
    list.Add({3, 1, 2});
    EXPECT_EQ(list.At(0).Len, 2);
}

// ---------------------------------------------------------------------------------------
// Scripts read in a tiny room

struct TScriptCase
{
    const char* Name;
    const char* Sql;
    int Number; // of the first error; -1 for none
    int Line;
    int Col;
    int ErrorCount;
    int StatementCount;
};

void PrintTo(const TScriptCase& c, std::ostream* os)
{
    *os << c.Name;
}

const TScriptCase ScriptCases[] = {
    {"StatementsOverManyLines", "SELECT 1;\nSELECT a,\n  b FROM t\n  WHERE a > 1;\nSELECT 2", -1, 0, 0, 0, 3},
    {"FailedStatementAmongOthers", "SELECT 1;\nSELECT a,\n  b FROM t;\nSELECT 1 AS ADD;\nSELECT 2;", 1, 4, 13,
     1, 3},
    {"StatementAfterAFailedOne", "SELECT 1 FROM;\nSELECT a FROM t WHERE a = 1 AND b = 2;\nSELECT 3", 1, 1, 14,
     1, 3},
    {"ErrorsInTwoStatements", "SELECT 1 +;\nSELECT 2;\nSELECT 3 +", 190, 1, 11, 2, 3},
    // Reported at a token read well before the one that decided it.
    {"ErrorAtAnEarlierToken", "SELECT 1;\nSELECT a FROM t ORDER BY a\n  UNION SELECT b FROM u;\nSELECT 3",
     213, 2, 17, 1, 3},
    {"ConstraintWithoutJoin", "SELECT 1;\nSELECT * FROM t\n  ON 1 = 1;\nSELECT 2", 198, 3, 3, 1, 3},
    // Raised only once the statement is read whole, at a token long read.
    {"ErrorAtTheStatementsEnd", "SELECT 1;\nCREATE TABLE t(a) STRICT,\n  FOO;\nSELECT 2", 211, 3, 3, 1, 3},
    {"DeferredInANameList", "CREATE VIEW v(a COLLATE nocase, b) AS SELECT 1, 2;\nSELECT 2", 216, 1, 17, 1, 2},
    // WINDOW, OVER and FILTER are decided by the two tokens after them; GENERATED and a
    // qualified call look up to three ahead.
    {"LookAheadForContextKeywords",
     "SELECT sum(a) OVER w, count(*) FILTER (WHERE a > 1) FROM t WINDOW w AS (ORDER BY a);\n"
     "SELECT window, over, filter FROM t window;\nSELECT sum(a) OVER (w) FROM t",
     -1, 0, 0, 0, 3},
    {"LookAheadThreeTokens",
     "CREATE TABLE t(a GENERATED ALWAYS AS (1), b generated, c INT);\nSELECT main.t.a, s.f(1) FROM t", 0, 2,
     21, 1, 2},
    {"EmptyStatementsBetween", ";;SELECT 1;;;\n;SELECT 2;;", -1, 0, 0, 0, 2},
    {"UnterminatedStringAtTheEnd", "SELECT 1;\nSELECT 'abc\ndef", 190, 2, 8, 1, 2},
    {"TrailingGarbage", "SELECT 1;\nSELECT 2;\ngarbage here", 0, 3, 1, 1, 2},
};

class ScriptInATinyRoom : public ParserTokens, public ::testing::WithParamInterface<TScriptCase>
{};

TEST_P(ScriptInATinyRoom, ReadsAsWithEveryTokenHeld)
{
    const TScriptCase& c = GetParam();
    // "SELECT 0;" lines before the script move it by three tokens each, so that over four
    // paddings every token of it comes first in a room of four once.
    for (const unsigned shift : {0u, 1u, 2u}) {
        for (int padding = 0; padding < 4; ++padding) {
            SCOPED_TRACE(testing::Message() << "room shift " << shift << ", padding " << padding);
            const QString text = QStringLiteral("SELECT 0;\n").repeated(padding) + QString::fromUtf8(c.Sql);
            TRoomParser reference(DefaultTokenRoomShift, true);
            const TRun expected = ParseWith(reference, text);
            TRoomParser parser(shift, false);
            const TRun run = ParseWith(parser, text);

            EXPECT_EQ(run.Successful, c.Number < 0);
            ASSERT_EQ(int(run.Errors.size()), c.ErrorCount);
            if (c.Number >= 0) {
                EXPECT_EQ(run.Errors.front().ErrorCode, c.Number);
                EXPECT_EQ(run.Errors.front().Line, c.Line + padding);
                EXPECT_EQ(run.Errors.front().Col, c.Col);
            }
            EXPECT_EQ(int(run.Texts.size()), c.StatementCount + padding);
            ExpectSameErrors(run.Errors, expected.Errors);
            EXPECT_EQ(run.Texts, expected.Texts);
            EXPECT_EQ(run.Listing, expected.Listing);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptInATinyRoom, ::testing::ValuesIn(ScriptCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ParserTokens, FinishedStatementsAreGivenBackUnlessEveryTokenIsKept)
{
    const QString text = QStringLiteral("SELECT a FROM t;\n").repeated(50) + QStringLiteral("SELECT 1 +");
    const std::size_t tokens = 50 * 5 + 3 + 1; // the end of input last

    TRoomParser streaming(2, false);
    const TRun run = ParseWith(streaming, text);
    ASSERT_EQ(run.Errors.size(), 1u);
    EXPECT_EQ(run.Errors.front().Line, 51);
    EXPECT_EQ(run.Errors.front().Col, 11);
    // Held: the last statement's tokens only.
    EXPECT_EQ(streaming.Symbols().Base(), 250u);
    EXPECT_EQ(streaming.Symbols().Count(), tokens);
    EXPECT_EQ(streaming.SymbolPosition(0).Line, 0);
    EXPECT_THROW((void)streaming.Symbols()[0], EAssertionFailed);
    EXPECT_THROW((void)streaming.Symbols()[249], EAssertionFailed);
    const TSymbolPosition last = streaming.SymbolPosition(252);
    EXPECT_EQ(last.Line, 51);
    EXPECT_EQ(last.Col, 10);
    EXPECT_EQ(last.Len, 1);
    // Past the end of input reads the end of input.
    EXPECT_EQ(streaming.Symbols()[tokens + 10].Kind, 0);

    TRoomParser keeping(2, true);
    (void)ParseWith(keeping, text);
    EXPECT_EQ(keeping.Symbols().Base(), 0u);
    EXPECT_EQ(keeping.Symbols().Count(), tokens);
    const TSymbolPosition first = keeping.SymbolPosition(0);
    EXPECT_EQ(first.Line, 1);
    EXPECT_EQ(first.Col, 1);
    EXPECT_EQ(first.Len, 6);
    EXPECT_EQ(keeping.SymbolPosition(5).Line, 2);
}

TEST_F(ParserTokens, TooDeepANestingAfterOtherStatementsStopsWhereItStands)
{
    const QString text = QStringLiteral("SELECT 1;\nSELECT 2;\nSELECT ") + QString(u'(').repeated(1001) +
                         QStringLiteral("1") + QString(u')').repeated(1001) + QStringLiteral(";\nSELECT 3");
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        TRoomParser parser(3, keep);
        const TRun run = ParseWith(parser, text);
        ASSERT_EQ(run.Errors.size(), 1u);
        EXPECT_EQ(run.Errors.front().ErrorCode, NestingErrorNumber);
        EXPECT_EQ(run.Errors.front().Line, 3);
        EXPECT_EQ(run.Errors.front().Col, 8 + MaxNestingDepth);
    }
}

// The facade keeps every token of the text, also past a failed statement, in text order.
TEST_F(ParserTokens, TheFacadeSeesEveryTokenOfALongScript)
{
    constexpr int Statements = 4000; // more tokens than the first room holds
    QString text;
    for (int i = 0; i < Statements; ++i)
        text += QStringLiteral("SELECT c%1 FROM t;\n").arg(i);
    text += QStringLiteral("SELEC x; SELECT 'tail'");
    TSQLiteParser parser;
    parser.SetSQL(text);
    EXPECT_FALSE(parser.GetSuccessful());
    const std::vector<TTokenInfo>& tokens = parser.GetTokens();
    ASSERT_EQ(tokens.size(), std::size_t(Statements) * 5 + 5);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const TTokenInfo& token = tokens[i];
        ASSERT_EQ(parser.GetPreprocessedSQL().mid(token.Position, token.Len), token.CurrentString) << i;
        if (i > 0) {
            ASSERT_GT(token.Position, tokens[i - 1].Position) << i;
        }
    }
    EXPECT_EQ(tokens[std::size_t(Statements - 1) * 5 + 1].CurrentString,
              QStringLiteral("c%1").arg(Statements - 1));
    EXPECT_EQ(tokens.back().InputSymbol, TSQLiteBaseParser::StringLiteralSymbol());
    EXPECT_EQ(tokens.back().CurrentString, QStringLiteral("'tail'"));
}

// The tokens are made when first asked for; they always describe the text set last.
TEST_F(ParserTokens, TheFacadesTokensFollowEachNewText)
{
    const auto written = [](const TSQLiteParser& parser) {
        QStringList texts;
        for (const TTokenInfo& token : parser.GetTokens())
            texts.append(token.CurrentString);
        return texts.join(u' ');
    };
    TSQLiteParser parser;
    parser.SetSQL(QStringLiteral("SELECT a FROM t"));
    parser.SetSQL(QStringLiteral("DELETE FROM u WHERE b = ?"));
    EXPECT_EQ(written(parser), QStringLiteral("DELETE FROM u WHERE b = ?"));
    parser.SetSQL(QStringLiteral("SELECT load_extension('x.so')"));
    EXPECT_TRUE(parser.IsLoadExtension());
    EXPECT_EQ(written(parser), QStringLiteral("SELECT load_extension ( 'x.so' )"));
    parser.SetSQL(QStringLiteral("UPDATE t SET a = :v"));
    QStringList params;
    parser.GetParams(params);
    EXPECT_EQ(params, QStringList{QStringLiteral(":v")});
    EXPECT_FALSE(parser.IsLoadExtension());
    EXPECT_EQ(written(parser), QStringLiteral("UPDATE t SET a = :v"));
}

} // namespace
