/*
 * Checks keyword and reserved-word lookup against fixed words, the lists' sizes and order, their
 * replacement and reset, and the keyword list of an installed SQLite library. The lookups share
 * module state, so the fixture creates the lists before a test and frees them after it; a test may
 * therefore clear or refill them without disturbing the next. The lifetime test stays outside that
 * fixture because it needs the state in which no lists exist.
 */
#include "Kiv.Parser.Keywords.h"

#include "Kiv.System.SysUtils.h"

#include "TestEngine.h"
#include "TestPrinters.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <ostream>

namespace {

class KeywordLists : public ::testing::Test
{
protected:
    void SetUp() override { InitializeKeywordLists(); }
    void TearDown() override { FinalizeKeywordLists(); }
};

struct TWordCase
{
    const char* Word;
    bool Keyword;
    bool Reserved;
};

// GoogleTest finds this overload through the argument's namespace, so it has to stay beside
// TWordCase; without it a failure would show the struct's raw bytes.
void PrintTo(const TWordCase& c, std::ostream* os)
{
    *os << c.Word;
}

class KeywordWords : public KeywordLists, public ::testing::WithParamInterface<TWordCase>
{};

TEST_P(KeywordWords, AreKnownWithoutLetterCase)
{
    const QString word = QString::fromUtf8(GetParam().Word);
    EXPECT_EQ(IsSQLKeyword(word), GetParam().Keyword);
    EXPECT_EQ(IsReservedSQLWord(word), GetParam().Reserved);
}

// The word is compared whole and untrimmed: "sel" and "SELECT " with its trailing blank are
// unknown though "SELECT" is known. Rows such as KEY and abort are keywords without being
// reserved.
const TWordCase WordCases[] = {
    {"select", true, true},    {"Select", true, true},  {"SELECT", true, true},
    {"selects", false, false}, {"ROWID", false, false}, {"STRICT", false, false},
    {"KEY", true, false},      {"nothing", true, true}, {"without", true, false},
    {"abort", true, false},    {"Insert", true, true},  {"", false, false},
    {"SELECT ", false, false}, {"sel", false, false},   {"current_timestamp", true, false},
};

INSTANTIATE_TEST_SUITE_P(Words, KeywordWords, ::testing::ValuesIn(WordCases), [](const auto& info) {
    // Test names may hold letters, digits and underscores, so blanks are replaced. The index keeps
    // spellings apart: "SELECT" in row 2 becomes SELECT_2 and "SELECT " in row 12 becomes
    // SELECT__12. The empty word gets a fixed name, so a second empty row would clash.
    std::string name = info.param.Word;
    std::replace(name.begin(), name.end(), ' ', '_');
    return name.empty() ? std::string("Empty") : name + "_" + std::to_string(info.index);
});

TEST_F(KeywordLists, BuiltInListsHaveTheirSizes)
{
    EXPECT_EQ(KeywordList().Count(), 147);
    EXPECT_EQ(ReservedWordList().Count(), 58);
    EXPECT_EQ(KeywordList().Words().first(), QStringLiteral("ABORT"));
    EXPECT_EQ(KeywordList().Words().last(), QStringLiteral("WITHOUT"));
}

// Under a Turkish collation "i" and "I" are different letters; the lists must not care.
TEST_F(KeywordLists, LookupIgnoresTheUsersLocale)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    // Both words contain an "i", the letter whose case pairs differ in Turkish. The results are
    // stored so that the old locale is back before anything is reported.
    const bool insert = IsSQLKeyword(QStringLiteral("insert"));
    const bool limit = IsReservedSQLWord(QStringLiteral("limit"));
    QLocale::setDefault(saved);
    EXPECT_TRUE(insert);
    EXPECT_TRUE(limit);
}

TEST_F(KeywordLists, ListFollowsReplacementAndResetRestoresBuiltIns)
{
    KeywordList().Clear();
    KeywordList().Add(QStringLiteral("strict"));
    KeywordList().Add(QStringLiteral("STRICT"));
    KeywordList().Add(QStringLiteral("select"));
    // Adding "STRICT" after "strict" leaves one entry in the first spelling, and the list is
    // sorted, so "select" comes first though it was added last.
    EXPECT_EQ(KeywordList().CommaText(), QStringLiteral("select,strict"));
    EXPECT_TRUE(IsSQLKeyword(QStringLiteral("Strict")));
    EXPECT_FALSE(IsSQLKeyword(QStringLiteral("FROM")));
    EXPECT_TRUE(IsReservedSQLWord(QStringLiteral("FROM")));

    ResetKeywordList();
    EXPECT_EQ(KeywordList().Count(), 147);
    EXPECT_FALSE(IsSQLKeyword(QStringLiteral("strict")));
    EXPECT_TRUE(IsSQLKeyword(QStringLiteral("FROM")));
}

TEST(KeywordListsLifetime, UseOutsideTheModuleRaises)
{
    try {
        (void)IsSQLKeyword(QStringLiteral("select"));
        ADD_FAILURE() << "no error";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Keyword lists used outside their module's lifetime (Kiv.Parser.Keywords)"));
    }
}

// The engine's own keyword list, read from the system library at run time.
QStringList EngineKeywords(QString& version)
{
    const TTestEngine& engine = SystemEngine();
    QStringList words;
    // The two keyword functions are checked apart from the library itself; where either is
    // missing, list and version stay empty and the caller skips its test.
    if (engine.Loaded() && engine.sqlite3_keyword_count && engine.sqlite3_keyword_name) {
        version = QString::fromUtf8(engine.sqlite3_libversion());
        for (int i = 0; i < engine.sqlite3_keyword_count(); ++i) {
            const char* text = nullptr;
            int size = 0;
            // The library returns 0 on success and gives a pointer and a length without a
            // terminating zero, so the text is built from both.
            if (engine.sqlite3_keyword_name(i, &text, &size) == 0 && size > 0)
                words << QString::fromUtf8(text, size);
        }
    }
    return words;
}

// Engines only ever add keywords, so every built-in word must be one of a current
// engine's; words the engine has beyond ours are reported (a newer engine may add some).
TEST_F(KeywordLists, BuiltInWordsAreEngineKeywords)
{
    QString version;
    const QStringList engine = EngineKeywords(version);
    if (engine.isEmpty())
        GTEST_SKIP() << "libsqlite3.so.0 with a keyword list is not installed";

    TKeywordList engineList;
    for (const QString& word : engine)
        engineList.Add(word);
    QStringList oursOnly;
    for (const QString& word : KeywordList().Words())
        if (!engineList.Contains(word))
            oursOnly << word;
    QStringList engineOnly;
    for (const QString& word : engineList.Words())
        if (!IsSQLKeyword(word))
            engineOnly << word;

    std::cout << "engine " << version.toStdString() << ": " << engine.size() << " keywords; only ours: ["
              << oursOnly.join(u',').toStdString() << "]; only the engine's: ["
              << engineOnly.join(u',').toStdString() << "]\n";
    RecordProperty("OnlyOurs", oursOnly.join(u',').toStdString());
    RecordProperty("OnlyEngine", engineOnly.join(u',').toStdString());
    EXPECT_EQ(oursOnly, QStringList());
}

} // namespace
