/*
 * Exercises two collection caches without a user interface: one keeps chosen columns per alias and
 * table, the other keeps database entries with nested lists. Each test fills caches local to its
 * body, changes them, and compares the result as plain strings or counts, so a failure prints the
 * whole list. The round trip writes both caches to JSON and reads them into fresh ones, which only
 * works while the modules held by the fixture are initialized.
 */
#include "Dorvane.ColumnsCache.h"
#include "Dorvane.DbCache.h"

#include "Dorvane.Common.Modules.h"
#include "Kiv.SQLite.Modules.h"
#include "Kiv.System.JSON.Serialization.h"
#include "Kiv.System.Modules.h"

#include "ModuleScope.h"
#include "TestPrinters.h"

#include <gtest/gtest.h>

namespace {

class Caches : public ::testing::Test
{
protected:
    // Members are built top to bottom and destroyed in reverse, so the system modules come up
    // first and go down last. Caches are locals of a test body and therefore die before any of
    // these scopes.
    TModuleScope FSystem{KivSystemModules(), {"Kiv.System.Rtti"}};
    TModuleScope FSQLite{DlSQLiteModules(), {"Kiv.SQLite3.Extensions", "Kiv.SQLite3.ExtensionsExt"}};
    TModuleScope FCommon{DorvaneCommonModules(), {"Dorvane.DbCache", "Dorvane.ColumnsCache"}};
};

// "alias/table:columns" per entry, in list order.
QStringList Entries(const TColumnsCache& cache)
{
    // List order is part of the comparison: {"x", "ä"} under alias a and table t becomes
    // "a/t:x,ä".
    QStringList lines;
    for (int i = 0; i < cache.Count(); ++i)
        lines.append(cache.Items(i)->AliasName() + u'/' + cache.Items(i)->TableName() + u':' +
                     cache.Items(i)->Columns().join(u','));
    return lines;
}

// Counts only what is announced while the change runs, since the counter is attached after the
// caller's setup and detached straight afterwards.
int Notifications(TColumnsCache& cache, const std::function<void()>& change)
{
    struct TCounter : TObject
    {
        int Count = 0;
        void Heard(TObject*, TObject*, TKivCollectionNotification) { ++Count; }
    } counter;
    // One handler value serves both calls, so the removal names exactly what was added. It points
    // at the local counter and must be gone before that leaves scope.
    const TKivCollectionNotifyEvent handler(&counter, &TCounter::Heard);
    cache.AddObserver(handler);
    change();
    cache.RemoveObserver(handler);
    return counter.Count;
}

} // namespace

TEST_F(Caches, ColumnsAreFoundByExactNames)
{
    TColumnsCache cache;
    cache.SetColumns(QStringLiteral("a"), QStringLiteral("t"), {QStringLiteral("x"), QStringLiteral("ä")});
    ASSERT_TRUE(cache.Find(QStringLiteral("a"), QStringLiteral("t")));
    EXPECT_FALSE(cache.Find(QStringLiteral("a"), QStringLiteral("T")));
    EXPECT_FALSE(cache.Find(QStringLiteral("A"), QStringLiteral("t")));
    // A name that differs only in case makes a second entry behind the first instead of replacing
    // it.
    cache.SetColumns(QStringLiteral("a"), QStringLiteral("T"), {QStringLiteral("y")});
    EXPECT_EQ(Entries(cache), (QStringList{QStringLiteral("a/t:x,ä"), QStringLiteral("a/T:y")}));
}

TEST_F(Caches, EmptyColumnChoiceMeansAllColumns)
{
    TColumnsCache cache;
    cache.SetColumns(QStringLiteral("a"), QStringLiteral("t"), {QStringLiteral("x")});
    // An empty list removes the existing entry; below, it also creates none for a table that had
    // none.
    cache.SetColumns(QStringLiteral("a"), QStringLiteral("t"), {});
    EXPECT_EQ(cache.Count(), 0);
    cache.SetColumns(QStringLiteral("a"), QStringLiteral("u"), {});
    EXPECT_EQ(cache.Count(), 0);
}

TEST_F(Caches, AliasAndTableChangesKeepOtherEntriesInOrder)
{
    TColumnsCache cache;
    // The entries of alias a are partly adjacent: a/t2 and a/t3 follow each other, so a clearing
    // loop that stepped on after each deletion would leave a/t3 behind.
    for (const char* entry : {"a/t1", "b/t1", "a/t2", "a/t3", "c/t1"}) {
        const QStringList parts = QString::fromUtf8(entry).split(u'/');
        cache.SetColumns(parts[0], parts[1], {QStringLiteral("x")});
    }
    cache.RenameTable(QStringLiteral("b"), QStringLiteral("t1"), QStringLiteral("n"));
    cache.RenameTable(QStringLiteral("b"), QStringLiteral("missing"), QStringLiteral("m"));
    cache.ClearAlias(QStringLiteral("a"));
    EXPECT_EQ(Entries(cache), (QStringList{QStringLiteral("b/n:x"), QStringLiteral("c/t1:x")}));
    // The target alias already exists. The entries do not merge or move, because their tables n
    // and t1 differ.
    cache.RenameAlias(QStringLiteral("c"), QStringLiteral("b"));
    EXPECT_EQ(Entries(cache), (QStringList{QStringLiteral("b/n:x"), QStringLiteral("b/t1:x")}));
}

TEST_F(Caches, ChangesInsideEntriesAreAnnounced)
{
    TColumnsCache cache;
    cache.SetColumns(QStringLiteral("a"), QStringLiteral("t"), {QStringLiteral("x")});
    // Only "more than zero" is required, so the number of announcements per change stays open; a
    // rename that matches nothing must give exactly zero.
    EXPECT_GT(Notifications(
                  cache,
                  [&] { cache.SetColumns(QStringLiteral("a"), QStringLiteral("t"), {QStringLiteral("y")}); }),
              0);
    EXPECT_GT(Notifications(cache, [&] { cache.RenameAlias(QStringLiteral("a"), QStringLiteral("b")); }), 0);
    EXPECT_EQ(Notifications(cache, [&] { cache.RenameAlias(QStringLiteral("zz"), QStringLiteral("b")); }), 0);
}

TEST_F(Caches, JSONRoundTripRecreatesItemsByClassName)
{
    TDbCache cache;
    auto item = MakeOwned<TDbCacheItem>();
    // The non-ASCII letter, the quotes, the CR LF pair and the null string below are values that
    // careless escaping would alter.
    item->SetFileName(QStringLiteral("/data/Straße \"q\".db"));
    item->SetAliasName(QStringLiteral("main"));
    item->SetOpenReadOnly(true);
    item->SetLayout(QStringLiteral("line 1\r\nline 2"));
    item->SetDiagramLayout(QString());
    auto attached = MakeOwned<TDbItem>();
    attached->SetFileName(QStringLiteral("/data/other.db"));
    attached->SetAliasName(QStringLiteral("aux"));
    // The list takes over the object, leaving the local pointer empty, so every property is set
    // before the move.
    item->DbItems()->Add(std::move(attached));
    item->Extensions()->Add(
        MakeOwned<TSQLiteExtension>(QStringLiteral("/lib/ext.so"), QStringLiteral("init"), false));
    cache.Add(std::move(item));

    TColumnsCache columns;
    columns.SetColumns(QStringLiteral("main"), QStringLiteral("t"),
                       {QStringLiteral("b"), QStringLiteral("a")});

    TDbCache cacheBack;
    TColumnsCache columnsBack;
    JSONToObject(ObjectToJSON(&cache), &cacheBack);
    JSONToObject(ObjectToJSON(&columns), &columnsBack);
    EXPECT_TRUE(ComparePublishedProperties(&cache, &cacheBack)) << ObjectToJSONText(&cacheBack).toStdString();
    ASSERT_EQ(cacheBack.Count(), 1);
    EXPECT_EQ(cacheBack.Items(0)->DbItems()->Items(0)->AliasName(), QStringLiteral("aux"));
    EXPECT_EQ(cacheBack.Items(0)->Extensions()->Items(0)->EntryPoint(), QStringLiteral("init"));
    // The columns come back as b,a, in the chosen order and not sorted.
    EXPECT_EQ(Entries(columnsBack), QStringList{QStringLiteral("main/t:b,a")});
}

TEST_F(Caches, CopiedItemsAreClonesNotSharedObjects)
{
    TDbCacheItem source;
    auto attached = MakeOwned<TDbItem>();
    attached->SetAliasName(QStringLiteral("aux"));
    source.DbItems()->Add(std::move(attached));
    TDbCacheItem copy;
    // The setter copies the contents: the counts match but the item pointers differ. Passing null
    // later empties the copy and leaves the source with its one item.
    copy.SetDbItems(source.DbItems());
    ASSERT_EQ(copy.DbItems()->Count(), 1);
    EXPECT_NE(copy.DbItems()->Items(0), source.DbItems()->Items(0));
    copy.SetDbItems(nullptr);
    EXPECT_EQ(copy.DbItems()->Count(), 0);
    EXPECT_EQ(source.DbItems()->Count(), 1);
}
