#include "Kiv.DbCommon.BaseDatabase.h"

#include "TestPrinters.h"

#include <gtest/gtest.h>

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
