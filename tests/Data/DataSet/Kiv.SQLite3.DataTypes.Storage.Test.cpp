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
    for (int i = 0; i < 2000; ++i)
        SetSQLiteStorageSettings(i % 2 ? a : b);
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(mixed.load(), 0);
}

} // namespace
