// The process-wide store of the last applied change scripts and the outcome comments.
#include "Dorvane.LastChangeScript.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

// The two halves of the test separate what folds from what does not: Main/T1 and main/t1 share one
// entry, while Ä and ä keep one each.
TEST(LastChangeScriptStore, FindsScriptsWithAsciiCaseFolded)
{
    StoreLastChangeScript(QStringLiteral("Main"), QStringLiteral("T1"), QStringLiteral("DROP TABLE x;"));
    EXPECT_EQ(LoadLastChangeScript(QStringLiteral("main"), QStringLiteral("t1")),
              QStringLiteral("DROP TABLE x;"));
    // The engine folds ASCII letters only: these are two tables.
    StoreLastChangeScript(QStringLiteral("main"), QStringLiteral("Ä"), QStringLiteral("upper"));
    // Were ä folded to Ä, this store would overwrite "upper" and the first of the two loads below
    // would fail.
    StoreLastChangeScript(QStringLiteral("main"), QStringLiteral("ä"), QStringLiteral("lower"));
    EXPECT_EQ(LoadLastChangeScript(QStringLiteral("main"), QStringLiteral("Ä")), QStringLiteral("upper"));
    EXPECT_EQ(LoadLastChangeScript(QStringLiteral("main"), QStringLiteral("ä")), QStringLiteral("lower"));
    // The key is both names in lower case with U+0001 between them. The dot in aux.T1 stays part
    // of the table name and is not split off as a schema.
    EXPECT_EQ(LastChangeScriptKey(QStringLiteral("Main"), QStringLiteral("aux.T1")),
              QStringLiteral("main") + QChar(1) + QStringLiteral("aux.t1"));
}

TEST(LastChangeScriptStore, ABlankScriptRemovesAndABlankNameStoresNothing)
{
    StoreLastChangeScript(QStringLiteral("db"), QStringLiteral("t"), QStringLiteral("  kept as given \r\n"));
    EXPECT_EQ(LoadLastChangeScript(QStringLiteral("db"), QStringLiteral("t")),
              QStringLiteral("  kept as given \r\n"));
    // A script of white space alone erases the entry stored above. QString compares null and empty
    // as equal, so the check accepts either.
    StoreLastChangeScript(QStringLiteral("db"), QStringLiteral("t"), QStringLiteral(" \r\n\t "));
    EXPECT_EQ(LoadLastChangeScript(QStringLiteral("db"), QStringLiteral("t")), QString());
    StoreLastChangeScript(QStringLiteral("db"), QStringLiteral("  "), QStringLiteral("script"));
    EXPECT_EQ(LoadLastChangeScript(QStringLiteral("db"), QStringLiteral("  ")), QString());
}

struct TOutcomeCase
{
    const char* Label;
    const char* Error;
    const char* Expected;
};

// CRLF, LF and CR each count as one line break. A break at the end adds no further comment line,
// but an empty line in the middle does: a, break, break, b gives three lines, the second a bare
// "-- ".
const TOutcomeCase OutcomeCases[] = {
    {"Success", "", "-- This executed with no errors.\r\n"},
    {"BlankError", " \t", "-- This executed with no errors.\r\n"},
    {"TwoLines", "no such table: x\r\nat line 2", "-- Error: no such table: x\r\n-- at line 2\r\n"},
    {"LoneBreaks", "a\nb\rc\n", "-- Error: a\r\n-- b\r\n-- c\r\n"},
    {"EmptyLineKept", "a\n\nb", "-- Error: a\r\n-- \r\n-- b\r\n"},
};

class ScriptOutcome : public ::testing::TestWithParam<TOutcomeCase>
{};

TEST_P(ScriptOutcome, CommentsTheError)
{
    EXPECT_EQ(FormatScriptOutcome(QString::fromUtf8(GetParam().Error)),
              QString::fromUtf8(GetParam().Expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptOutcome, ::testing::ValuesIn(OutcomeCases),
                         [](const auto& info) { return std::string(info.param.Label); });

// No text gives no lines at all, not a single empty "-- ".
TEST(CommentLines, AnEmptyTextGivesNothing)
{
    EXPECT_EQ(CommentLines(QString()), QString());
}

} // namespace
