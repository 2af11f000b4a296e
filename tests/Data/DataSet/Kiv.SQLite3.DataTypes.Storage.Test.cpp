/*
 * Checks the storage settings for SQLite data types and the helpers that interpret values by them.
 * SetSQLiteStorageSettings replaces the record in force, and SQLiteStorageSettings hands out a
 * snapshot that later replacements leave alone, even while other threads read. TextToBool looks
 * its text up in the word lists of the record in force, so tests that change the words do so
 * before calling it. WordInList and IsSafeInteger are tested without the settings fixture.
 */
#include "Kiv.SQLite3.DataTypes.Storage.h"

#include "Kiv.Data.Modules.h"

#include "ModuleScope.h"
#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

class StorageSettings : public ::testing::Test
{
protected:
    TModuleScope FModules{DlDataSetModules(), {"Kiv.SQLite3.DataTypes.Storage"}};
};

TEST_F(StorageSettings, StartWithTheDefaults)
{
    const auto settings = SQLiteStorageSettings();
    EXPECT_EQ(settings->NumTimeType, ntJulianDay);
    EXPECT_EQ(settings->TimeType, ttText);
    EXPECT_EQ(settings->GuidType, gtBlob);
    EXPECT_EQ(settings->BooleanTrueValues, QStringLiteral("1;true;t"));
    EXPECT_EQ(settings->BooleanFalseValues, QStringLiteral("0;false;f"));
}

TEST_F(StorageSettings, AHeldSnapshotNeverChanges)
{
    // Taken before the change and read after it: a setter that modified the shared record in place
    // would alter what this holds.
    const auto before = SQLiteStorageSettings();
    TSQLiteStorageSettings changed;
    changed.NumTimeType = ntUnixTimeMilliSec;
    changed.BooleanTrueValues = QStringLiteral("yes");
    SetSQLiteStorageSettings(changed);

    EXPECT_EQ(before->NumTimeType, ntJulianDay);
    EXPECT_EQ(before->BooleanTrueValues, QStringLiteral("1;true;t"));
    EXPECT_EQ(*SQLiteStorageSettings(), changed);
}

TEST_F(StorageSettings, FinalizingRestoresTheDefaults)
{
    TSQLiteStorageSettings changed;
    changed.TimeType = ttNumeric;
    SetSQLiteStorageSettings(changed);
    FinalizeSQLiteStorageSettings();
    EXPECT_EQ(*SQLiteStorageSettings(), TSQLiteStorageSettings{});
}

// Readers on other threads always see one whole record, never a mix of two (run under
// the thread sanitizer to see a race).
TEST_F(StorageSettings, ReadersSeeWholeRecords)
{
    // Record a equals the defaults, so a reader that runs before the first store still sees one of
    // the two accepted records. Record b differs from it in two fields, so a record with only one
    // of them changed equals neither.
    TSQLiteStorageSettings a;
    TSQLiteStorageSettings b;
    b.NumTimeType = ntMicrosoftTicks;
    b.BooleanTrueValues = QStringLiteral("ja");
    std::vector<std::thread> readers;
    std::atomic<int> mixed = 0;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                const auto s = SQLiteStorageSettings();
                if (!(*s == a || *s == b))
                    ++mixed;
            }
        });
    // Even steps store b and odd steps store a, so the record in force changes on nearly every
    // pass while the readers run.
    for (int i = 0; i < 2000; ++i)
        SetSQLiteStorageSettings(i % 2 ? a : b);
    // The readers capture a, b and mixed by reference, so they must finish before the count is
    // checked and these locals go away.
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(mixed.load(), 0);
}

struct TWordCase
{
    const char* List;
    const char* Word;
    bool Found;
};

class WordInListTest : public ::testing::TestWithParam<TWordCase>
{};

TEST_P(WordInListTest, MatchesWholeItemsIgnoringCase)
{
    const TWordCase& c = GetParam();
    EXPECT_EQ(WordInList(QString::fromUtf8(c.List), QString::fromUtf8(c.Word)), c.Found)
        << c.List << " / " << c.Word;
}

// Items are split at semicolons and keep their spaces: "1; yes" holds "1" and " yes", so "yes"
// alone is not found. An empty word matches only an empty item, as in "a;;b", "a;" or the empty
// list, but not in "a;b".
INSTANTIATE_TEST_SUITE_P(
    Cases, WordInListTest,
    ::testing::Values(TWordCase{"1;true;t", "TRUE", true}, TWordCase{"1;true;t", "t", true},
                      TWordCase{"1;true;t", "tr", false}, TWordCase{"1;true;t", "1;t", false},
                      TWordCase{"1; yes", "yes", false}, TWordCase{"1; yes", " yes", true},
                      TWordCase{"", "", true}, TWordCase{"a;;b", "", true}, TWordCase{"a;", "", true},
                      TWordCase{"a;b", "", false}, TWordCase{"ÄRGER;x", "ärger", true}));

struct TBoolCase
{
    const char* Text;
    bool Result;
    bool Value;
};

class TextToBoolTest : public StorageSettings, public ::testing::WithParamInterface<TBoolCase>
{};

TEST_P(TextToBoolTest, ReadsTheConfiguredWords)
{
    const TBoolCase& c = GetParam();
    // Starting from the opposite value proves that TextToBool writes its output. For "yes" it
    // starts as true and must end as false although the call reports no match.
    bool value = !c.Value;
    EXPECT_EQ(TextToBool(QString::fromUtf8(c.Text), value), c.Result) << c.Text;
    EXPECT_EQ(value, c.Value) << c.Text;
}

INSTANTIATE_TEST_SUITE_P(Cases, TextToBoolTest,
                         ::testing::Values(TBoolCase{"  TRUE ", true, true}, TBoolCase{"t", true, true},
                                           TBoolCase{"1", true, true}, TBoolCase{"F", true, false},
                                           TBoolCase{"0", true, false}, TBoolCase{"yes", false, false},
                                           TBoolCase{"", false, false}, TBoolCase{"   ", false, false},
                                           TBoolCase{"2", false, false}));

TEST_F(StorageSettings, TextToBoolFollowsTheWordsInForce)
{
    TSQLiteStorageSettings changed;
    // The second item is " oui" with its leading space, while the text looked up is trimmed.
    changed.BooleanTrueValues = QStringLiteral("ja; oui");
    changed.BooleanFalseValues = QStringLiteral("nein;true");
    SetSQLiteStorageSettings(changed);
    bool value = false;
    EXPECT_TRUE(TextToBool(QStringLiteral("JA"), value));
    EXPECT_TRUE(value);
    // Items are not trimmed, and the text is: " oui" can never match.
    EXPECT_FALSE(TextToBool(QStringLiteral(" oui"), value));
    // The true words are tried first, so a word in both lists is true; here only false has it.
    EXPECT_TRUE(TextToBool(QStringLiteral("true"), value));
    EXPECT_FALSE(value);
}

// The limit is 2^53 = 9007199254740992 on either side of zero. One further, 9007199254740993 has
// no double of its own and would round to a neighbour. INT64_MIN is a power of two that a double
// can hold, yet it lies outside the range; it also has no positive counterpart in 64 bits, so a
// check must not rely on negating it.
TEST(SafeInteger, CoversExactlyTheIntegersADoubleHolds)
{
    EXPECT_TRUE(IsSafeInteger(9007199254740992LL));
    EXPECT_TRUE(IsSafeInteger(-9007199254740992LL));
    EXPECT_TRUE(IsSafeInteger(0));
    EXPECT_FALSE(IsSafeInteger(9007199254740993LL));
    EXPECT_FALSE(IsSafeInteger(-9007199254740993LL));
    EXPECT_FALSE(IsSafeInteger(INT64_MIN));
}

} // namespace
