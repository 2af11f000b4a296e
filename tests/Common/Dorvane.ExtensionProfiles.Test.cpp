/*
 * Exercises a list that keeps, for each database file, the extensions to load into it and the
 * entry point of each. Remember and Forget edit the list and tell observers, Contains and
 * IndexOfDatabase query it, and Apply loads the stored extensions into an open connection,
 * collecting failures as text. The fixture first brings up the SQLite units and then the profile
 * unit, and offers a way to count change notifications. Most cases need no engine; the last one
 * loads real libraries and is skipped when the system engine cannot be loaded.
 */
#include "Dorvane.ExtensionProfiles.h"

#include "Dorvane.Common.Modules.h"
#include "Kiv.SQLite3.DatabaseExt.h"
#include "Kiv.System.JSON.Serialization.h"

#include "ConnectionTestSupport.h"

namespace {

// The non-ASCII letter makes the cases that use this name, the JSON round trip among them, carry
// it through comparison and storage.
const QString Db = QStringLiteral("/data/Ä.db");
const QString Ext = QStringLiteral("/lib/ext.so");

class Profiles : public ConnectionTest
{
protected:
    // Returns how many vnListModified notifications the change causes; other actions add 0. The
    // handler points to a counter on this stack frame, so it has to be removed before the return.
    int Notified(TExtensionProfileList& list, const std::function<void()>& change)
    {
        struct TCounter : TObject
        {
            int Count = 0;
            void Heard(TObject*, TObject*, TKivCollectionNotification action)
            {
                Count += action == vnListModified ? 1 : 0;
            }
        } counter;
        const TKivCollectionNotifyEvent handler(&counter, &TCounter::Heard);
        list.AddObserver(handler);
        change();
        list.RemoveObserver(handler);
        return counter.Count;
    }

    // Members are built in declaration order and destroyed in reverse, so the SQLite units' scope
    // encloses that of the profile unit below.
    TModuleScope FExtensions{DlSQLiteModules(),
                             {"Kiv.SQLite3.Extensions", "Kiv.SQLite3.ExtensionsExt", "Kiv.SQLite3.LockWatch",
                              "Kiv.SQLite3.DatabaseExt"}};
    TModuleScope FCommon{DorvaneCommonModules(), {"Dorvane.ExtensionProfiles"}};
};

} // namespace

TEST(ExtensionProfileNames, FileDatabaseExcludesMemoryAndEmpty)
{
    EXPECT_FALSE(IsFileDatabase(QString()));
    EXPECT_FALSE(IsFileDatabase(QStringLiteral(":MEMORY:")));
    EXPECT_FALSE(IsFileDatabase(QStringLiteral(":memory:")));
    EXPECT_TRUE(IsFileDatabase(QStringLiteral("memory.db")));
}

TEST_F(Profiles, RememberKeepsOneEntryAndNotifiesOnce)
{
    TExtensionProfileList list;
    // Only the first call changes anything: the second is an exact duplicate, and the third
    // differs just in the case of the entry point, which is ignored.
    EXPECT_EQ(Notified(list,
                       [&] {
                           list.Remember(Db, Ext, QStringLiteral("init"));
                           list.Remember(Db, Ext, QStringLiteral("init"));
                           list.Remember(Db, Ext, QStringLiteral("INIT"));
                       }),
              1);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0)->Extensions()->Count(), 1);
    EXPECT_TRUE(list.Contains(Db, Ext, QStringLiteral("Init")));
    // Unlike the entry point, the library path is compared with case, as two such files can exist
    // side by side.
    EXPECT_FALSE(list.Contains(Db, QStringLiteral("/lib/EXT.so"), QStringLiteral("init")));
}

TEST_F(Profiles, NoProfileForMemoryOrWithoutFile)
{
    TExtensionProfileList list;
    list.Remember(QStringLiteral(":Memory:"), Ext, QString());
    list.Remember(QString(), Ext, QString());
    list.Remember(Db, QString(), QString());
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(Profiles, DatabaseNamesCompareExactly)
{
    TExtensionProfileList list;
    list.Remember(QStringLiteral("/data/A.db"), Ext, QString());
    list.Remember(QStringLiteral("/data/a.db"), Ext, QString());
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.IndexOfDatabase(QStringLiteral("/data/a.db")), 1);
    EXPECT_EQ(list.IndexOfDatabase(QStringLiteral("/data/A.DB")), -1);
}

TEST_F(Profiles, ForgettingTheLastEntryRemovesTheProfile)
{
    TExtensionProfileList list;
    list.Remember(Db, Ext, QStringLiteral("one"));
    list.Remember(Db, Ext, QStringLiteral("two"));
    // An unknown entry leaves the list untouched and therefore silent.
    EXPECT_EQ(Notified(list, [&] { list.Forget(Db, Ext, QStringLiteral("missing")); }), 0);
    list.Forget(Db, Ext, QStringLiteral("ONE"));
    ASSERT_EQ(list.Count(), 1);
    // Removing the last entry also removes its profile, yet observers hear of it once, not twice.
    EXPECT_EQ(Notified(list, [&] { list.Forget(Db, Ext, QStringLiteral("two")); }), 1);
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(Profiles, JSONRoundTrip)
{
    TExtensionProfileList list;
    list.Remember(Db, Ext, QStringLiteral("init"));
    TExtensionProfileList back;
    JSONToObject(ObjectToJSON(&list), &back);
    EXPECT_TRUE(back.Contains(Db, Ext, QStringLiteral("init")));
}

TEST_F(Profiles, ApplyGoesOnPastAFailingExtension)
{
    TSQLite3Driver* driver = EngineDriver(SystemEngine);
    if (!driver)
        GTEST_SKIP() << "the system engine cannot be loaded here";
    const QString first = QString::fromUtf8(DORVANE_TEST_EXTENSION);
    // Placed second in the list, the missing library shows that a failure does not stop the
    // entries after it.
    const QString missing = Path(QStringLiteral("no such ext.so"));
    // The same library under another path counts as a separate extension; the blanks in the name
    // must survive too.
    const QString third = Path(QStringLiteral("copy of ext.so"));
    ASSERT_TRUE(QFile::copy(first, third));
    const QString file = CreateFile(driver, QStringLiteral("p.db"));

    TExtensionProfileList list;
    for (const QString& ext : {first, missing, third})
        list.Remember(file, ext, QStringLiteral("sqlite3_dorvanetest_init"));

    TDLSQLiteDatabaseExt db;
    db.SetSQLite3Driver(driver);
    db.SetFileName(file);
    db.SetConnected(true);
    QStringList failures;
    list.Apply(&db, &failures);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith(missing + QStringLiteral(" could not be loaded for this database: ")))
        << failures[0].toStdString();
    // A longer text than the fixed prefix proves that a reason follows it.
    EXPECT_GT(failures[0].size(),
              (missing + QStringLiteral(" could not be loaded for this database: ")).size());
    EXPECT_EQ(db.Extensions().Count(), 2);
    // A null failure list is accepted even though the missing library fails again, and the two
    // loaded extensions are not added twice.
    list.Apply(&db, nullptr);
    EXPECT_EQ(db.Extensions().Count(), 2);
}
