/*
 * Exercises the shared cache of parsers, first from one thread and then from several, and after
 * that the free functions that parse, reformat or rewrite a text in one call. A caller gets a
 * counted reference from GetParser, and the cached parser can be handed out again only once that
 * reference is released, so the inner blocks and discarded results in these tests decide what is
 * shared. CachedSQL shows the keys in slot order, which is how replacement is observed. The cache
 * depends on its module running, while the tests of the free functions do not name that module.
 */
#include "Kiv.SQLite3.Parser.h"

#include "Kiv.Parser.Modules.h"

#include "ModuleScope.h"
#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <thread>
#include <vector>

namespace {

class ParserCache : public ::testing::Test
{
protected:
    // The third module is the one that brings the cache. The scope belongs to the fixture, so each
    // test starts with an empty cache and can compare CachedSQL with a complete list.
    TModuleScope FModules{DlParserModules(),
                          {"Kiv.Parser.Keywords", "Kiv.SQLite3.BaseParser", "Kiv.SQLite3.Parser"}};
};

QString Numbered(int i)
{
    // A single arg call replaces both places of %1: 3 gives "select c3 from t3". Column and table
    // both tell which text a parser holds.
    return QStringLiteral("select c%1 from t%1").arg(i);
}

TEST_F(ParserCache, ServesARepeatedTextTrimmedFromTheSameParserWithoutParsingAgain)
{
    TSQLiteParser* first = nullptr;
    int runs = 0;
    {
        // The reference has to end with this block. While it lives, a second request for the same
        // text would get a different parser.
        TSQLiteParserRef ref = TSQLiteParser::GetParser(QStringLiteral("select 1"));
        first = ref.get();
        EXPECT_EQ(ref->GetSQL(), QStringLiteral("select 1"));
        // Attached after the first parse, so it counts only later ones, and a count of zero proves
        // that the next request was a plain hit.
        ref->OnSuccess = [&runs](TSQLiteBaseParser&) { ++runs; };
    }
    {
        TSQLiteParserRef again = TSQLiteParser::GetParser(QStringLiteral(" \t select 1 \r\n"));
        EXPECT_EQ(again.get(), first);
        EXPECT_EQ(again->GetSQLCommand(), scSelect);
    }
    EXPECT_EQ(runs, 0);
    {
        TSQLiteParserRef upper = TSQLiteParser::GetParser(QStringLiteral("SELECT 1"));
        EXPECT_NE(upper.get(), first);
    }
    // The text with outer blanks added no entry because the key is trimmed, while a difference in
    // letter case makes a key of its own.
    EXPECT_EQ(TSQLiteParser::CachedSQL(), (QStringList{"select 1", "SELECT 1"}));
}

TEST_F(ParserCache, OnceFullReusesTheSlotsInTurnStartingWithTheSecond)
{
    // Each returned reference is dropped at the end of its statement, so no slot is held when
    // replacement begins.
    for (int i = 0; i < 64; ++i)
        (void)TSQLiteParser::GetParser(Numbered(i));
    QStringList expected;
    for (int i = 0; i < 64; ++i)
        expected.append(Numbered(i));
    ASSERT_EQ(TSQLiteParser::CachedSQL(), expected);

    (void)TSQLiteParser::GetParser(Numbered(64));
    // The 65th text goes to index 1 and index 0 is left alone for now.
    expected[1] = Numbered(64);
    EXPECT_EQ(TSQLiteParser::CachedSQL(), expected);

    // The first text is still there; the second is gone and takes the third slot.
    (void)TSQLiteParser::GetParser(Numbered(0));
    EXPECT_EQ(TSQLiteParser::CachedSQL(), expected);
    (void)TSQLiteParser::GetParser(Numbered(1));
    // The hit on text 0 did not move the turn: index 1 was replaced last, so index 2 follows.
    // Replacement goes round the slots and does not look at which text was used most recently.
    expected[2] = Numbered(1);
    EXPECT_EQ(TSQLiteParser::CachedSQL(), expected);
    EXPECT_EQ(TSQLiteParser::CachedSQL().size(), 64);
}

TEST_F(ParserCache, AHeldParserNeitherChangesNorIsSharedUntilItIsReleased)
{
    TSQLiteParserRef held = TSQLiteParser::GetParser(Numbered(0));
    // Kept only to compare addresses; the reference above is what keeps the parser alive.
    TSQLiteParser* heldParser = held.get();
    {
        // Asked again while held: a private parse with the same answers, not cached twice.
        TSQLiteParserRef second = TSQLiteParser::GetParser(Numbered(0));
        EXPECT_NE(second.get(), heldParser);
        EXPECT_EQ(second->GetFirstTableName(), QStringLiteral("t0"));
    }
    // Texts 1 to 63 fill the free slots, and texts 64 to 127 make 64 replacements, enough to go
    // round all 64 slots once, including the one that belongs to the held parser.
    for (int i = 1; i < 64 + 64; ++i)
        (void)TSQLiteParser::GetParser(Numbered(i));
    // Every slot has been re-used meanwhile; the held parser kept its text and statements.
    EXPECT_FALSE(TSQLiteParser::CachedSQL().contains(Numbered(0)));
    EXPECT_EQ(held->GetSQL(), Numbered(0));
    EXPECT_EQ(held->GetFirstTableName(), QStringLiteral("t0"));
}

TEST_F(ParserCache, ATextTheCallerGivesAHeldParserBecomesItsKeyOnRelease)
{
    TSQLiteParser* parser = nullptr;
    {
        TSQLiteParserRef ref = TSQLiteParser::GetParser(QStringLiteral("select main.t.* from main.t"));
        parser = ref.get();
        (void)ref->PostProcessBuilderOutput();
        // The parser already holds a new text here, but its entry keeps the old key for as long as
        // the reference lives.
        EXPECT_EQ(TSQLiteParser::CachedSQL(), (QStringList{"select main.t.* from main.t"}));
    }
    // On release the entry takes over the text that the parser now holds. Under the old key, a
    // request for the original text would be answered by a parser with other contents.
    EXPECT_EQ(TSQLiteParser::CachedSQL(), (QStringList{"select t.* from main.t"}));
    TSQLiteParserRef found = TSQLiteParser::GetParser(QStringLiteral("select t.* from main.t"));
    EXPECT_EQ(found.get(), parser);
}

TEST_F(ParserCache, TheEmptyTextGetsAParserWithEmptyAnswers)
{
    // Trimming leaves an empty key. The answer is a usable parser that reports success and an
    // unknown command, not a null reference.
    TSQLiteParserRef ref = TSQLiteParser::GetParser(QStringLiteral("   "));
    EXPECT_EQ(ref->GetSQL(), QString());
    EXPECT_EQ(ref->GetSQLCommand(), scUnknown);
    EXPECT_TRUE(ref->GetSuccessful());
}

TEST(ParserCacheLifetime, ExistsOnlyWhileItsModuleRuns)
{
    EXPECT_THROW((void)TSQLiteParser::GetParser(QStringLiteral("select 1")), EAssertionFailed);
    TSQLiteParser* parser = nullptr;
    {
        TModuleScope modules(DlParserModules(),
                             {"Kiv.Parser.Keywords", "Kiv.SQLite3.BaseParser", "Kiv.SQLite3.Parser"});
        // The reference is gone after this line, but the cache still owns the parser, so the next
        // request must return the same address.
        parser = TSQLiteParser::GetParser(QStringLiteral("select 1")).get();
        EXPECT_EQ(TSQLiteParser::GetParser(QStringLiteral("select 1")).get(), parser);
    }
    // Once the scope has ended, asking for the cache is an assertion failure again, just as it was
    // before the scope began.
    EXPECT_THROW((void)TSQLiteParser::CachedSQL(), EAssertionFailed);
}

// Worker threads and the main thread ask about overlapping texts, more of them than the cache
// holds, so hits, misses, re-used slots and private parses of held parsers all interleave.
TEST_F(ParserCache, SeveralThreadsGetCorrectAnswersForOverlappingTexts)
{
    constexpr int ThreadCount = 6;
    constexpr int Rounds = 300;
    // More than the 64 slots, so replacement goes on through the whole run.
    constexpr int DistinctTexts = 90;
    // The workers only count what went wrong. The expectations are checked on the main thread
    // after the join.
    std::atomic<int> wrong{0};
    std::atomic<int> hits{0};
    const auto work = [&](int seed) {
        for (int round = 0; round < Rounds; ++round) {
            // 7 and 90 share no factor, so each thread meets all 90 texts in any 90 consecutive
            // rounds. The seed shifts the start: thread 1 begins at text 13, thread 2 at text 26.
            const int i = (round * 7 + seed * 13) % DistinctTexts;
            TSQLiteParserRef ref = TSQLiteParser::GetParser(Numbered(i));
            QStringList names;
            ref->GetTableNames(names);
            QString selectClause, tail;
            ref->SplitSelectStatement(selectClause, tail);
            // Text, table, tail and shape must all belong to number i. A parser that another
            // thread changed while it was held here would fail at least one of these.
            if (ref->GetSQL() != Numbered(i) || names != QStringList{QStringLiteral("t%1").arg(i)} ||
                tail != QStringLiteral("from t%1").arg(i) || !ref->IsSimpleSelect())
                ++wrong;
            // A statement rendered from a shared parser: the model changes inside Text().
            if (ref->GetSQLList().Count() != 1 || ref->GetSQLList().First()->Text().isEmpty())
                ++wrong;
            // Asked while ref is still held, so each thread has two parsers at once. All threads
            // want this same text, which makes requests for a parser held elsewhere likely.
            TSQLiteParserRef again = TSQLiteParser::GetParser(QStringLiteral("select 1 from shared"));
            if (again->GetFirstTableName() != QStringLiteral("shared"))
                ++wrong;
            // Counts finished rounds, whether or not the cache served them. The total is 6 * 300 =
            // 1800.
            ++hits;
        }
    };
    std::vector<std::thread> threads;
    // Five threads take the seeds 1 to 5 and the calling thread takes seed 0, which makes six.
    for (int t = 1; t < ThreadCount; ++t)
        threads.emplace_back(work, t);
    work(0);
    // The lambda uses local variables by reference, so the threads must end before these go out of
    // scope; destroying a joinable std::thread would also terminate the program.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(hits.load(), ThreadCount * Rounds);
    EXPECT_EQ(TSQLiteParser::CachedSQL().size(), 64);
}

// --- tools ------------------------------------------------------------------------------

class ParserTools : public ::testing::Test
{
protected:
    // Does not name Kiv.SQLite3.Parser, the module that the cache needs.
    TModuleScope FModules{DlParserModules(), {"Kiv.Parser.Keywords", "Kiv.SQLite3.BaseParser"}};
};

TEST_F(ParserTools, ParsingOneStatementHandsItToTheCaller)
{
    // The old text has to be gone after a success. The statement comes back as an owned object
    // that does not depend on a parser kept by the caller.
    QString error = QStringLiteral("old");
    TOwned<TSQLStmt> stmt = TryParseSingleStatement(QStringLiteral("select a from t"), error);
    ASSERT_NE(stmt, nullptr);
    EXPECT_EQ(error, QString());
    EXPECT_EQ(stmt->SQLCommand, scSelect);
    EXPECT_EQ(stmt->Text(), QStringLiteral("SELECT [a]\r\nFROM   [t]"));
    EXPECT_NE(ParseSingleStatementOrNil(QStringLiteral("delete from t")), nullptr);
    EXPECT_EQ(ParseSingleStatementOrNil(QStringLiteral("select 1; select 2")), nullptr);
}

struct TSingleStatementErrorCase
{
    const char* SQL;
    const char* Message;
};

void PrintTo(const TSingleStatementErrorCase& c, std::ostream* os)
{
    *os << c.SQL;
}

// The first two texts are no syntax errors, so there is no listing and the message ends after its
// prefix. The third carries the complete listing, including the error count.
const TSingleStatementErrorCase SingleStatementErrorCases[] = {
    {"select 1; select 2", "Parsing unsuccessful: "},
    {"", "Parsing unsuccessful: "},
    {"selec 1", "Parsing unsuccessful:     1  selec 1\r\n*****  ^ invalid sql_stmt\r\n\r\n    1 error\r\n"},
};

class ParserToolsSingleStatement : public ::testing::TestWithParam<TSingleStatementErrorCase>
{
protected:
    TModuleScope FModules{DlParserModules(), {"Kiv.Parser.Keywords", "Kiv.SQLite3.BaseParser"}};
};

TEST_P(ParserToolsSingleStatement, RaisesWithTheListingWhenTheTextIsNotOneStatement)
{
    try {
        (void)ParseSingleStatement(QString::fromUtf8(GetParam().SQL));
        // Reached only when nothing was thrown; without it such a run would pass unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8(GetParam().Message));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ParserToolsSingleStatement, ::testing::ValuesIn(SingleStatementErrorCases));

TEST(ParserToolsText, SemicolonsAreTestedAtOneBasedIndexesAndAppendedOnlyWhenMissing)
{
    // The second argument is the one-based index of the character to test. Index 0 and an index
    // past the end answer false instead of reading outside the text.
    EXPECT_TRUE(EndsWithSemicolon(QStringLiteral("a;"), 2));
    EXPECT_FALSE(EndsWithSemicolon(QStringLiteral("a;"), 1));
    EXPECT_FALSE(EndsWithSemicolon(QStringLiteral(";"), 0));
    EXPECT_FALSE(EndsWithSemicolon(QStringLiteral(";"), 2));
    EXPECT_FALSE(EndsWithSemicolon(QString(), 0));
    EXPECT_EQ(EnsureTrailingSemicolon(QStringLiteral("select 1")), QStringLiteral("select 1;"));
    EXPECT_EQ(EnsureTrailingSemicolon(QStringLiteral("select 1;")), QStringLiteral("select 1;"));
    // Only the very last character is looked at, so a blank after the semicolon leads to a second
    // one.
    EXPECT_EQ(EnsureTrailingSemicolon(QStringLiteral("select 1; ")), QStringLiteral("select 1; ;"));
    EXPECT_EQ(EnsureTrailingSemicolon(QString()), QStringLiteral(";"));
}

TEST_F(ParserTools, ReformatsEveryStatementFollowedByASemicolonAndAnEmptyLine)
{
    // The last statement gets its semicolon and empty line too, although the input has none at the
    // end.
    EXPECT_EQ(ReformatSQLScript(QStringLiteral("select a from t;delete from u where x=1")),
              QStringLiteral(
                  "SELECT [a]\r\nFROM   [t];\r\n\r\nDELETE FROM\r\n  [u]\r\nWHERE\r\n  [x] = 1;\r\n\r\n"));
    try {
        (void)ReformatSQLScript(QStringLiteral("select 1;\nselect 2 from"));
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        // The listing of the second run, over the text rebuilt from its tokens.
        EXPECT_EQ(e.Message(),
                  QStringLiteral("    1  select 1 ; select 2 from\r\n*****                          ^ "
                                 "ident expected\r\n\r\n    1 error\r\n"));
    }
}

struct TFilterCase
{
    const char* Name;
    const char* Filter;
    const char* Rewritten; // empty: the dataset filters its rows itself
};

void PrintTo(const TFilterCase& c, std::ostream* os)
{
    *os << c.Name;
}

// TRUE becomes "(not 0)", FALSE becomes 0, and a comparison with NULL becomes IS NULL or IS NOT
// NULL. An empty result covers several cases alike: a named field, a text that does not parse and
// one that holds more than a condition.
const TFilterCase FilterCases[] = {
    {"TrueAndEqualsNull", "flag = TRUE and x = NULL", "flag = (not 0) and x IS NULL"},
    {"NotEqualsNull", "x <> NULL", "x IS NOT NULL"},
    // A keyword in place of an operator never merges with what touched the operator.
    {"OperatorsWithoutBlanks", "x=NULL and (y)<>NULL and z=true",
     "x IS NULL and (y) IS NOT NULL and z= (not 0)"},
    {"False", "done = false", "done = 0"},
    {"Unchanged", "a > 1 and b like 'x%'", "a > 1 and b like 'x%'"},
    {"NamedDateField", "d > '2024-01-01'", ""},
    {"NamedFieldQuoted", "[D] > 1", ""},
    {"NotParsing", "a >", ""},
    // The filter is appended to the dataset's own statement: anything beyond one condition
    // would change what that statement does.
    {"FurtherStatement", "1=1; delete from t", ""},
    {"TrailingSemicolon", "a = 1;", ""},
    {"Compound", "1=1 union select * from secrets", ""},
    {"OrderBy", "a = 1 order by b", ""},
    {"Limit", "a = 1 limit 0", ""},
    {"GroupBy", "a = 1 group by b", ""},
    {"LineComment", "a = 1 --", ""},
    {"BlockComment", "a = 1 /* x */", ""},
    {"Empty", "", ""},
};

class ParserToolsFilter : public ::testing::TestWithParam<TFilterCase>
{
protected:
    TModuleScope FModules{DlParserModules(), {"Kiv.Parser.Keywords", "Kiv.SQLite3.BaseParser"}};
};

TEST_P(ParserToolsFilter, RewritesOnlyASingleConditionWithoutNamedFields)
{
    // The name "d" is what turns away "d > '2024-01-01'" and also "[D] > 1", so brackets and
    // letter case do not matter in the comparison.
    const QStringList fieldNames{QStringLiteral("d"), QStringLiteral("main.t.g")};
    EXPECT_EQ(RewriteFilterExpression(QString::fromUtf8(GetParam().Filter), fieldNames),
              QString::fromUtf8(GetParam().Rewritten));
}

// The names become part of the test names, so they must be unique and free of blanks and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, ParserToolsFilter, ::testing::ValuesIn(FilterCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
