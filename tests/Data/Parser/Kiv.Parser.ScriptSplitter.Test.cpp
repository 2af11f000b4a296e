/*
 * Checks how a script is cut into statements, how the pieces are cached and how tokens are joined
 * again with normal spacing. The rows of one script table drive three tests: the expected pieces,
 * the order and bounds of the ranges from both splitters, and the cut positions against SQLite's
 * own sense of a complete statement. Split goes through the cache, which exists only between its
 * module's initialization and finalization, so a test that wants pieces from it takes the fixture
 * or runs the library's start-up list. Calling a splitter directly or rejoining tokens needs no
 * cache.
 */
#include "Kiv.Parser.ScriptSplitter.h"

#include "Kiv.Parser.Modules.h"
#include "Kiv.System.ModuleInit.h"
#include "Kiv.System.SysUtils.h"

#include "GrammarEngine.h"
#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

// The cache is created anew for each test, so entry counts start at 0 and no piece comes from an
// earlier test's script.
class SplitCacheModule : public ::testing::Test
{
protected:
    void SetUp() override { InitializeSplitCache(); }
    void TearDown() override { FinalizeSplitCache(); }
};

QStringList Split(const QString& text)
{
    // The list starts with a stale entry: SplitSQLScript has to replace the caller's contents, and
    // one that merely appended would fail every comparison, the empty script's too.
    QStringList list{QStringLiteral("left over from the caller")};
    SplitSQLScript(text, list);
    return list;
}

struct TSplitCase
{
    // Doubles as the test's name, so it must be unique in the table and made of letters, digits
    // and underscores.
    const char* Name;
    QString Script;
    QStringList Pieces;
    bool EngineComparable = true; // the engine reads up to a character code 0 only
};

// Prints the name in place of the script, which may hold control characters or a character 0.
void PrintTo(const TSplitCase& c, std::ostream* os)
{
    *os << c.Name;
}

// Holds an END that does not end the statement: in "THEN 2 END;" the word follows "2", not a
// semicolon. The cut comes after the last "; END;", which closes the body. Defined ahead of
// SplitCases because that table copies it while being initialized, and objects in one source file
// are initialized in order of definition.
const QString Trigger =
    QStringLiteral("CREATE TRIGGER t AFTER INSERT ON a BEGIN UPDATE b SET x = CASE WHEN 1 "
                   "THEN 2 END; DELETE FROM c; END;");

// Blanks at a cut depend on the text. "SELECT 1; SELECT 2" leaves the blank at the head of the
// second piece, and a line break after the last semicolon becomes a piece of its own. In rows
// whose text has both "create" and "trigger", even in a comment or inside a longer name such as
// trigger_log, the blanks before the next statement are dropped; where just a comment follows, as
// in " -- done", they stay. An unclosed quote or block comment takes in the rest of the script.
const TSplitCase SplitCases[] = {
    {"TwoStatements", QStringLiteral("SELECT 1; SELECT 2"), {"SELECT 1;", " SELECT 2"}},
    {"TrailingLineBreak", QStringLiteral("SELECT 1;\n"), {"SELECT 1;", "\n"}},
    {"LeadingCommentStays", QStringLiteral("  -- c;\nSELECT 1;"), {"  -- c;\nSELECT 1;"}},
    {"SemicolonInString", QStringLiteral("SELECT ';'; SELECT 2"), {"SELECT ';';", " SELECT 2"}},
    {"DoubledQuoteInString", QStringLiteral("SELECT 'it''s;'; SELECT 2"), {"SELECT 'it''s;';", " SELECT 2"}},
    {"SemicolonInDoubleQuotes", QStringLiteral("SELECT \"a;b\""), {"SELECT \"a;b\""}},
    {"SemicolonInBrackets", QStringLiteral("SELECT [a\"b;c]; x"), {"SELECT [a\"b;c];", " x"}},
    {"SemicolonInBackQuotes", QStringLiteral("SELECT `a;b`; x"), {"SELECT `a;b`;", " x"}},
    {"UnbalancedQuoteKeepsRest", QStringLiteral("SELECT 'abc; SELECT 2;"), {"SELECT 'abc; SELECT 2;"}},
    {"LineComment", QStringLiteral("SELECT 1 -- a; b\nSELECT 2;"), {"SELECT 1 -- a; b\nSELECT 2;"}},
    {"TabDoesNotEndLineComment",
     QStringLiteral("DELETE FROM t -- note\t;\nWHERE id=1;"),
     {"DELETE FROM t -- note\t;\nWHERE id=1;"}},
    {"LoneCRDoesNotEndLineComment",
     QStringLiteral("DELETE FROM t -- note\r;\rWHERE id=1;"),
     {"DELETE FROM t -- note\r;\rWHERE id=1;"}},
    {"DoubleSlashIsNoComment", QStringLiteral("SELECT 4 // 2; SELECT 2"), {"SELECT 4 // 2;", " SELECT 2"}},
    {"QuoteAfterMinus", QStringLiteral("SELECT 5-';'; SELECT 2"), {"SELECT 5-';';", " SELECT 2"}},
    {"SplitRightAfterBlockComment", QStringLiteral("SELECT 1/*x*/;SELECT 3"), {"SELECT 1/*x*/;", "SELECT 3"}},
    {"UnterminatedBlockComment", QStringLiteral("SELECT 1 /* ; SELECT 2;"), {"SELECT 1 /* ; SELECT 2;"}},
    {"EmptyStatements", QStringLiteral(";;"), {";", ";"}},
    {"CharacterZeroIsKept",
     QStringLiteral("SELECT 1;") + QChar(0) + QStringLiteral(" SELECT 2;"),
     {"SELECT 1;", QChar(0) + QStringLiteral(" SELECT 2;")},
     false},
    {"TriggerBodyKeptWhole", Trigger + QStringLiteral(" SELECT 1;"), {Trigger, "SELECT 1;"}},
    {"TriggerInLowerCase",
     QStringLiteral("create trigger t after delete on a begin select 1; end; select 2;"),
     {"create trigger t after delete on a begin select 1; end;", "select 2;"}},
    {"TempTrigger",
     QStringLiteral("CREATE TEMP TRIGGER t AFTER INSERT ON a BEGIN SELECT 1; END; SELECT 2;"),
     {"CREATE TEMP TRIGGER t AFTER INSERT ON a BEGIN SELECT 1; END;", "SELECT 2;"}},
    {"TemporaryTrigger",
     QStringLiteral("CREATE TEMPORARY TRIGGER t AFTER INSERT ON a BEGIN SELECT 1; END; SELECT 2;"),
     {"CREATE TEMPORARY TRIGGER t AFTER INSERT ON a BEGIN SELECT 1; END;", "SELECT 2;"}},
    {"ExplainTrigger",
     QStringLiteral("EXPLAIN CREATE TRIGGER t AFTER INSERT ON a BEGIN SELECT 1; END;"),
     {"EXPLAIN CREATE TRIGGER t AFTER INSERT ON a BEGIN SELECT 1; END;"}},
    {"ExplainTempTriggerKeepsItsBody",
     QStringLiteral("EXPLAIN CREATE TEMP TRIGGER t AFTER INSERT ON a BEGIN DELETE FROM c; END; SELECT 2;"),
     {"EXPLAIN CREATE TEMP TRIGGER t AFTER INSERT ON a BEGIN DELETE FROM c; END;", "SELECT 2;"}},
    {"ExplainQueryPlanTrigger",
     QStringLiteral("EXPLAIN QUERY PLAN CREATE TRIGGER t AFTER INSERT ON a BEGIN DELETE FROM c; END;"),
     {"EXPLAIN QUERY PLAN CREATE TRIGGER t AFTER INSERT ON a BEGIN DELETE FROM c; END;"}},
    // After EXPLAIN any number of words may come before CREATE … TRIGGER, a comment
    // hiding the ";" between them too.
    {"ExplainWordsThenTrigger",
     QStringLiteral(
         "EXPLAIN QUERY PLAN SELECT a, b, c, d, e, f, g, h -- x;\nCREATE TEMP TRIGGER t AFTER INSERT ON a "
         "BEGIN SELECT 1; END; SELECT 2;"),
     {"EXPLAIN QUERY PLAN SELECT a, b, c, d, e, f, g, h -- x;\nCREATE TEMP TRIGGER t AFTER INSERT ON a BEGIN "
      "SELECT 1; END;",
      "SELECT 2;"}},
    // Characters as the engine reads them: "--" after a number's exponent sign starts a
    // comment; a control character ends a word; a form feed is a blank.
    {"CommentAfterExponentSignInTrigger",
     QStringLiteral("CREATE TRIGGER t AFTER INSERT ON a BEGIN SELECT 2E--x; END;\nSELECT 1; END; SELECT 2;"),
     {"CREATE TRIGGER t AFTER INSERT ON a BEGIN SELECT 2E--x; END;\nSELECT 1; END;", "SELECT 2;"}},
    {"ControlCharacterEndsKeyword",
     QStringLiteral("CREATE TRIGGER\x1dt AFTER INSERT ON a BEGIN SELECT 1; END; SELECT 2;"),
     {"CREATE TRIGGER\x1dt AFTER INSERT ON a BEGIN SELECT 1; END;", "SELECT 2;"}},
    {"FormFeedBetweenKeywords",
     QStringLiteral("CREATE\fTEMP\fTRIGGER t AFTER INSERT ON a BEGIN SELECT 1; END; SELECT 2;"),
     {"CREATE\fTEMP\fTRIGGER t AFTER INSERT ON a BEGIN SELECT 1; END;", "SELECT 2;"}},
    {"ExplainWordsThenCreateOther",
     QStringLiteral("EXPLAIN SELECT create, trigger FROM a; SELECT 2;"),
     {"EXPLAIN SELECT create, trigger FROM a;", "SELECT 2;"}},
    {"EndUsedAsNameInBody",
     QStringLiteral("CREATE TRIGGER t AFTER INSERT ON a BEGIN SELECT 1 AS end; END; SELECT 2;"),
     {"CREATE TRIGGER t AFTER INSERT ON a BEGIN SELECT 1 AS end; END;", "SELECT 2;"}},
    {"TriggerWordsOnlyInComment",
     QStringLiteral("-- create the trigger later\nSELECT 1;  SELECT 2;"),
     {"-- create the trigger later\nSELECT 1;", "SELECT 2;"}},
    {"CommentOnlyScript", QStringLiteral("/* CREATE TRIGGER */ -- x"), {"/* CREATE TRIGGER */ -- x"}},
    // After a trigger, an unterminated literal, quoted name or comment runs to the end.
    {"TriggerThenOpenString",
     QStringLiteral("CREATE TRIGGER t AFTER INSERT ON a BEGIN SELECT 1; END; SELECT 'open; SELECT 2;"),
     {"CREATE TRIGGER t AFTER INSERT ON a BEGIN SELECT 1; END;", "SELECT 'open; SELECT 2;"}},
    {"TriggerThenOpenDoubleQuote",
     QStringLiteral("CREATE TRIGGER t AFTER INSERT ON a BEGIN SELECT 1; END; SELECT \"open; SELECT 2;"),
     {"CREATE TRIGGER t AFTER INSERT ON a BEGIN SELECT 1; END;", "SELECT \"open; SELECT 2;"}},
    {"TriggerThenOpenBracket",
     QStringLiteral("CREATE TRIGGER t AFTER INSERT ON a BEGIN SELECT 1; END; SELECT [open; SELECT 2;"),
     {"CREATE TRIGGER t AFTER INSERT ON a BEGIN SELECT 1; END;", "SELECT [open; SELECT 2;"}},
    {"TriggerThenOpenComment",
     QStringLiteral("CREATE TRIGGER t AFTER INSERT ON a BEGIN SELECT 1; END; SELECT 1 /* open; SELECT 2;"),
     {"CREATE TRIGGER t AFTER INSERT ON a BEGIN SELECT 1; END;", "SELECT 1 /* open; SELECT 2;"}},
    {"OpenStringInTriggerBody",
     QStringLiteral("CREATE TRIGGER t AFTER INSERT ON a BEGIN SELECT 'x; END; SELECT 2;"),
     {"CREATE TRIGGER t AFTER INSERT ON a BEGIN SELECT 'x; END; SELECT 2;"}},
    {"TextAfterTriggerIsOwnItem",
     QStringLiteral("CREATE TRIGGER t AFTER INSERT ON a BEGIN SELECT 1; END; -- done\n"),
     {"CREATE TRIGGER t AFTER INSERT ON a BEGIN SELECT 1; END;", " -- done\n"}},
    {"UnterminatedTriggerBody",
     QStringLiteral("CREATE TRIGGER t AFTER INSERT ON a BEGIN SELECT 1; SELECT 2;"),
     {"CREATE TRIGGER t AFTER INSERT ON a BEGIN SELECT 1; SELECT 2;"}},
    {"TriggerWithoutBegin", QStringLiteral("CREATE TRIGGER t; SELECT 1;"), {"CREATE TRIGGER t; SELECT 1;"}},
    {"TriggerScriptWithTabInComment",
     QStringLiteral("CREATE TABLE trigger_log(x);\nDELETE FROM t -- note\t;\nWHERE id=1;"),
     {"CREATE TABLE trigger_log(x);", "DELETE FROM t -- note\t;\nWHERE id=1;"}},
    // Only ASCII letters fold: a long s makes a name, not the word CASE.
    {"CaseLikeNameInBody",
     QStringLiteral("CREATE TRIGGER t AFTER INSERT ON a BEGIN UPDATE b SET ca\u017Fe = 1; END; SELECT 2;"),
     {"CREATE TRIGGER t AFTER INSERT ON a BEGIN UPDATE b SET ca\u017Fe = 1; END;", "SELECT 2;"}},
    // Only "; END ;" ends a trigger statement, with BEGIN or without, whatever CASE
    // stands in it; CREATE may take any run of TEMP.
    {"TriggerWithoutBeginEndsAtEnd",
     QStringLiteral("CREATE TRIGGER t INSERT ON a DELETE FROM b; END; SELECT 2;"),
     {"CREATE TRIGGER t INSERT ON a DELETE FROM b; END;", "SELECT 2;"}},
    {"TriggerWithUnclosedCase",
     QStringLiteral("CREATE TRIGGER t AFTER INSERT ON a BEGIN INSERT INTO CASE VALUES (1); END; SELECT 2;"),
     {"CREATE TRIGGER t AFTER INSERT ON a BEGIN INSERT INTO CASE VALUES (1); END;", "SELECT 2;"}},
    {"TriggerAfterTwoTemps",
     QStringLiteral("CREATE TEMP TEMP TRIGGER t AFTER INSERT ON a BEGIN SELECT 1; END; SELECT 2;"),
     {"CREATE TEMP TEMP TRIGGER t AFTER INSERT ON a BEGIN SELECT 1; END;", "SELECT 2;"}},
    {"ExplainedTrigger",
     QStringLiteral("EXPLAIN QUERY PLAN CREATE TRIGGER t AFTER INSERT ON a BEGIN SELECT 1; END; SELECT 2;"),
     {"EXPLAIN QUERY PLAN CREATE TRIGGER t AFTER INSERT ON a BEGIN SELECT 1; END;", "SELECT 2;"}},
    {"TriggerScriptWithQuotedSemicolons",
     QStringLiteral("CREATE TRIGGER \"t;\" AFTER INSERT ON [a;] BEGIN SELECT ';', `;`; END; SELECT 2"),
     {"CREATE TRIGGER \"t;\" AFTER INSERT ON [a;] BEGIN SELECT ';', `;`; END;", "SELECT 2"}},
};

class ScriptSplitting : public SplitCacheModule, public ::testing::WithParamInterface<TSplitCase>
{};

TEST_P(ScriptSplitting, GivesThePieces)
{
    EXPECT_EQ(Split(GetParam().Script), GetParam().Pieces);
}

// Both splitters hand out ranges in text order that never overlap and stay inside the script.
TEST_P(ScriptSplitting, RangesStandInOrderInsideTheScript)
{
    const QString& script = GetParam().Script;
    // The casts choose the overload that fills ranges; SplitScriptWithTriggers has another that
    // fills a QStringList. They also give both entries one type, which the braced list needs. Both
    // splitters run on every row, whichever of them suits the script.
    for (auto split :
         {static_cast<void (*)(const QString&, std::vector<TStatementRange>&)>(SplitScriptPlain),
          static_cast<void (*)(const QString&, std::vector<TStatementRange>&)>(SplitScriptWithTriggers)}) {
        std::vector<TStatementRange> ranges;
        split(script, ranges);
        // End of the previous range, exclusive. Starting at 0 also rules out a negative first
        // start. A gap is allowed, since blanks between statements may be dropped; an overlap is
        // not.
        qsizetype end = 0;
        for (const TStatementRange& range : ranges) {
            EXPECT_GE(range.Start, end);
            EXPECT_GT(range.Length, 0);
            end = range.Start + range.Length;
        }
        // With the starts in order and the lengths above 0, the last end is the largest, so one
        // comparison covers all ranges.
        EXPECT_LE(end, script.size());
    }
}

// Where each piece ends in the script (exclusive), found in text order.
std::vector<qsizetype> PieceEnds(const QString& script, const QStringList& pieces)
{
    std::vector<qsizetype> ends;
    // Searching on from the previous end keeps equal pieces apart: ";;" with the pieces ";" and
    // ";" gives the ends 1 and 2, while a search from 0 would find the first one twice. For
    // "SELECT 1; SELECT 2" the ends are 9 and 18.
    qsizetype position = 0;
    for (const QString& piece : pieces) {
        const qsizetype at = script.indexOf(piece, position);
        // A piece that does not occur in the script yields no ends at all, which then differ from
        // the engine's wherever it finds some.
        if (at < 0)
            return {};
        position = at + piece.size();
        ends.push_back(position);
    }
    return ends;
}

// Just the ends are compared, so it does not matter whether a piece keeps the blanks before its
// statement or a splitter drops them. The test is skipped where no engine can be loaded and for
// the row with a character 0.
TEST_P(ScriptSplitting, CutsWhereTheEngineEndsStatements)
{
    const TTestEngine& engine = SystemEngine();
    if (!engine.Loaded())
        GTEST_SKIP() << engine.Problem().toStdString();
    if (!GetParam().EngineComparable)
        GTEST_SKIP() << "the engine stops reading at a character code 0";
    const QString& script = GetParam().Script;
    EXPECT_EQ(PieceEnds(script, Split(script)), GrammarEngine::EngineEnds(script, engine.sqlite3_complete));
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptSplitting, ::testing::ValuesIn(SplitCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A text over a caller's buffer ends at its size, also where the buffer runs on.
TEST(TokenSplitting, RawTextEndsAtItsSize)
{
    const QString whole =
        QStringLiteral("CREATE TRIGGER t AFTER INSERT ON a BEGIN SELECT 1; END; SELECT 2; SELECT 3;");
    // fromRawData shares the buffer of whole without copying, so whole must outlive raw. The text
    // stops right behind "SELECT 2;", yet " SELECT 3;" follows in memory and would show up as a
    // third piece if the size were passed over.
    const QString raw = QString::fromRawData(whole.constData(), whole.indexOf(QStringLiteral(" SELECT 3")));
    QStringList pieces;
    SplitScriptWithTriggers(raw, pieces);
    EXPECT_EQ(pieces, QStringList({"CREATE TRIGGER t AFTER INSERT ON a BEGIN SELECT 1; END;", "SELECT 2;"}));
    // The first 14 characters are exactly "CREATE TRIGGER"; the buffer goes on with " t AFTER".
    EXPECT_EQ(RejoinSQLTokens(QString::fromRawData(whole.constData(), 14)), QStringLiteral("CREATE TRIGGER"));
}

TEST_F(SplitCacheModule, EmptyTextGivesNothing)
{
    // Empty text clears the caller's list and makes no cache entry.
    EXPECT_EQ(Split(QString()), QStringList());
    EXPECT_EQ(SplitCache().Count(), 0);
}

TEST_F(SplitCacheModule, SecondSplitComesFromTheCache)
{
    const QString script = QStringLiteral("SELECT 1; SELECT 2");
    QStringList first = Split(script);
    // Changing the returned list must not reach the cached one: the entry read next still holds
    // "SELECT 1;" first. The count of 1 shows that the second split added no entry.
    first[0] = QStringLiteral("changed by the caller");
    EXPECT_EQ(GetSplitCacheEntry(script), QStringList({"SELECT 1;", " SELECT 2"}));
    EXPECT_EQ(Split(script), QStringList({"SELECT 1;", " SELECT 2"}));
    EXPECT_EQ(SplitCache().Count(), 1);
}

TEST_F(SplitCacheModule, TextsCompareExactly)
{
    (void)Split(QStringLiteral("SELECT 1; SELECT 2"));
    EXPECT_EQ(Split(QStringLiteral("select 1; select 2")), QStringList({"select 1;", " select 2"}));
    // A soft hyphen is ignorable under a collation, but it is part of the script.
    const QString hyphen = QStringLiteral("SELECT 1;\u00AD SELECT 2");
    EXPECT_EQ(Split(hyphen), QStringList({"SELECT 1;", "\u00AD SELECT 2"}));
    EXPECT_EQ(SplitCache().Count(), 3);
}

TEST_F(SplitCacheModule, SixtyFifthTextEvictsTheOldestInsertion)
{
    auto script = [](int i) { return QStringLiteral("SELECT %1;").arg(i); };
    for (int i = 0; i < TSplitCache::MaxEntries; ++i) {
        (void)Split(script(i));
        (void)Split(script(0)); // lookups do not make an entry younger
    }
    EXPECT_EQ(SplitCache().Count(), 64);
    (void)Split(script(64));
    // The 65th text came in and one left, so the count stays at 64. The one gone is script 0,
    // although it was looked up last, because age counts from insertion.
    EXPECT_EQ(SplitCache().Count(), 64);
    // Script 1 is asked for first because the query for the missing script 0 adds an entry to a
    // full cache and could push out script 1, by then the oldest.
    EXPECT_EQ(GetSplitCacheEntry(script(1)), QStringList({"SELECT 1;"}));
    EXPECT_EQ(GetSplitCacheEntry(script(0)), QStringList()); // gone: a new, empty entry
}

// No fixture here: the split has to fail because no cache exists. The catch names the type, so
// another kind of exception fails the test.
TEST(SplitCacheLifetime, UseOutsideTheModuleRaises)
{
    try {
        (void)Split(QStringLiteral("SELECT 1"));
        ADD_FAILURE() << "no error";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(
            e.Message(),
            QStringLiteral("Split cache used outside its module's lifetime (Kiv.Parser.ScriptSplitter)"));
    }
}

// The library's start-up list is what the program runs: it must create the cache and
// free it again at finalization.
TEST(SplitCacheLifetime, LibraryStartUpCreatesAndFreesIt)
{
    {
        // The inner block sets the runner's lifetime: leaving it destroys the runner, which must
        // finalize the modules it started, so the cache is gone when SplitCache() is called below.
        TModuleRunner runner;
        runner.Initialize(DlParserModules());
        EXPECT_EQ(Split(QStringLiteral("SELECT 1;SELECT 2")), QStringList({"SELECT 1;", "SELECT 2"}));
    }
    EXPECT_THROW((void)SplitCache(), EAssertionFailed);
}

struct TRejoinCase
{
    const char* Name;
    QString Text;
    QString Joined;
};

void PrintTo(const TRejoinCase& c, std::ostream* os)
{
    *os << c.Name;
}

class TokenRejoin : public ::testing::TestWithParam<TRejoinCase>
{};

TEST_P(TokenRejoin, NormalisesSpacing)
{
    EXPECT_EQ(RejoinSQLTokens(GetParam().Text), GetParam().Joined);
}

// Builds "a1 a2 a3" for 1 to 3, both ends included, which makes the token count of a row plain to
// see.
QString Words(int from, int to)
{
    QStringList words;
    for (int i = from; i <= to; ++i)
        words << QStringLiteral("a%1").arg(i);
    return words.join(u' ');
}

// Tokens are joined with one blank, commas too, but none stands around a dot, and comments vanish.
// After 21 tokens a CR LF takes the place of the blank. In the last row "t" is token 21 and a dot
// follows, so the break waits until "t.c" is complete, behind token 23, and a24 opens the new
// line.
const TRejoinCase RejoinCases[] = {
    {"Spacing", QStringLiteral("select  a ,b from main . t -- x"),
     QStringLiteral("select a , b from main.t")},
    {"QuotesKept", QStringLiteral("select \"a b\" , 'x'/* c */from [t]"),
     QStringLiteral("select \"a b\" , 'x' from [t]")},
    {"Empty", QString(), QString()},
    {"CommentsOnly", QStringLiteral(" -- x\n/* y */"), QString()},
    {"LineBreakAfterTwentyOneTokens", Words(1, 25), Words(1, 21) + QStringLiteral("\r\n") + Words(22, 25)},
    {"BreakMovesPastADot", Words(1, 20) + QStringLiteral(" t . c ") + Words(24, 25),
     Words(1, 20) + QStringLiteral(" t.c\r\n") + Words(24, 25)},
};

INSTANTIATE_TEST_SUITE_P(Texts, TokenRejoin, ::testing::ValuesIn(RejoinCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
