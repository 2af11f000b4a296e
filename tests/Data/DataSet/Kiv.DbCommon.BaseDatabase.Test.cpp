#include "Kiv.DbCommon.BaseDatabase.h"

#include "Kiv.System.Modules.h"
#include "Kiv.System.ValidObject.h"

#include "ModuleScope.h"
#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

namespace {

class TMemoryDatabase : public TBaseDatabase
{
public:
    [[nodiscard]] bool InTransaction() const override { return false; }
    void BeginTransaction() override {}
    void Commit() override {}
    void Rollback() override {}
    [[nodiscard]] bool TableExists(const QString&) override { return false; }
    void DropTable(const QString&) override {}
    void DropView(const QString&) override {}
};

class TRenameListener : public TObject
{
public:
    void Renamed(TObject* sender) { Senders.push_back(sender); }
    std::vector<TObject*> Senders;
};

} // namespace

TEST(DatabaseAlias, RenameFiresOnlyForADifferentText)
{
    TOwned<TMemoryDatabase> database(new TMemoryDatabase);
    TRenameListener listener;
    database->SetAliasName(QStringLiteral("main")); // no handler yet: nothing to call
    database->SetOnRenameAlias(TNotifyEvent(&listener, &TRenameListener::Renamed));
    database->SetAliasName(QStringLiteral("main"));
    EXPECT_TRUE(listener.Senders.empty());
    database->SetAliasName(QStringLiteral("Main"));
    EXPECT_EQ(listener.Senders, std::vector<TObject*>{database.get()});
    EXPECT_EQ(database->AliasName(), QStringLiteral("Main"));
}

namespace {

// A marker-carrying object laid out as a connection is up to its TObject part.
class TMarkedNeighbour : public QObject, public TValidObject
{};

} // namespace

// A connection allocated where a destroyed object lived must not read as destroyed: holders
// that check it would drop a live connection.
TEST(DatabaseValidity, AConnectionWhereADestroyedObjectLivedIsAlive)
{
    TModuleScope modules(KivSystemModules(), {"Kiv.System.ValidObject"});
    alignas(
        std::max_align_t) static std::byte slot[std::max(sizeof(TMemoryDatabase), sizeof(TMarkedNeighbour))];
    auto* gone = new (slot) TMarkedNeighbour;
    const TObject* address = gone;
    gone->~TMarkedNeighbour();
    ASSERT_FALSE(IsValidObject(address, QString(), QString()));

    auto* database = new (slot) TMemoryDatabase;
    ASSERT_EQ(static_cast<const TObject*>(database), address);
    EXPECT_TRUE(IsValidObject(database, QString(), QString()));
    database->~TMemoryDatabase();
    EXPECT_FALSE(IsValidObject(address, QString(), QString()));
}
