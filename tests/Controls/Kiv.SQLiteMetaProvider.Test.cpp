/*
 * Runs the metadata provider against a database file that the system engine creates, and checks
 * the default quotes of the syntax provider. Open writes the schema over one short-lived
 * connection, then binds a model to a second connection, which the provider borrows from the
 * fixture. Results come back in a container, which Names reduces to comparable lists. Without an
 * engine the fixture tests are skipped.
 */
#include "Kiv.SQLiteMetaProvider.h"
#include "Kiv.SQLiteSyntaxProvider.h"

#include "Kiv.Binding.Modules.h"
#include "Kiv.Parser.Modules.h"
#include "Kiv.SQLite.Modules.h"
#include "Kiv.SQLite3.DatabaseExt.h"
#include "Kiv.Schema.Modules.h"
#include "Kiv.System.Modules.h"

#include "ConnectionTestSupport.h"

namespace {

class MetadataProvider : public ConnectionTest
{
protected:
    void SetUp() override
    {
        FDriver = EngineDriver(SystemEngine);
        // A skip in SetUp also keeps the test body from running, so Open can rely on FDriver being
        // set.
        if (!FDriver)
            GTEST_SKIP() << "the system engine cannot be loaded here";
    }

    // A model of a new file made by sql, bound to its open connection.
    void Open(const QString& sql)
    {
        const QString file = CreateFile(FDriver, QStringLiteral("q.db"));
        {
            // The inner block ends the writing connection before FDb opens the same file, so the
            // model reads a finished schema.
            TOwned<TDLSQLiteDatabase> db = NewConnection(FDriver, file);
            db->SetConnected(true);
            db->Execute(sql);
        }
        FDb.reset(new TDLSQLiteDatabaseExt);
        FDb->SetSQLite3Driver(FDriver);
        FDb->SetFileName(file);
        FModel.reset(new TDLSQLiteMetadata);
        // The model is attached while the database is still closed, so it is in place when the
        // connection opens.
        FModel->SetDatabase(FDb.get());
        FDb->SetConnected(true);
    }

    static QStringList Names(const TKivMetadataContainer& container, bool system,
                             TKivMetadataObjectClass kind)
    {
        // Container order is kept, so comparing the result with a literal list checks the sorting
        // too.
        QStringList names;
        for (const TKivMetadataObject& object : container.Objects())
            if (object.System == system && object.Class == kind)
                names.append(object.Name);
        return names;
    }

    TSQLite3Driver* FDriver = nullptr;
    TModuleScope FMore{KivSystemModules(), {"Kiv.System.Services", "Kiv.System.SmartReferences"}};
    TModuleScope FSQLiteExt{DlSQLiteModules(), {"Kiv.SQLite3.LockWatch", "Kiv.SQLite3.DatabaseExt"}};
    TModuleRunner FBinding;
    // The comma expression runs Initialize between the construction of its neighbours. Members die
    // in reverse order, so the model goes first, then the database, then the modules.
    bool FBindingStarted = (FBinding.Initialize(KivBindingModules()), true);
    TOwned<TDLSQLiteDatabaseExt> FDb;
    TOwned<TDLSQLiteMetadata> FModel;
};

} // namespace

TEST_F(MetadataProvider, ListsTablesAndViewsAsUserObjectsAndVirtualTablesAsSystemOnesSorted)
{
    Open(QStringLiteral(
        "create table \"b t\"(x); create table A(x); create table [c](x); "
        "create view zv as select 1; create view \"Av\" as select 1; "
        "create virtual table docs using fts5(body); create virtual table Alpha using fts5(b);"));
    TKivSQLiteMetadataProvider provider;
    provider.SetConnection(FDb.get());
    provider.SetMetadata(FModel.get());
    TKivMetadataContainer container;
    provider.LoadMetadataObjects(container, QString(), QStringLiteral("main"));
    // The tables were made as b t, A, c, so this order comes from sorting. Only the name with a
    // blank keeps brackets; [c] comes back as c.
    EXPECT_EQ(Names(container, false, TKivMetadataObjectClass::Table), QStringList({"A", "[b t]", "c"}));
    EXPECT_EQ(Names(container, false, TKivMetadataObjectClass::View), QStringList({"Av", "zv"}));
    EXPECT_EQ(Names(container, true, TKivMetadataObjectClass::Table), QStringList({"Alpha", "docs"}));

    // Shadow tables only when asked.
    provider.SetShowShadowTables(true);
    TKivMetadataContainer withShadows;
    provider.LoadMetadataObjects(withShadows, QString(), QStringLiteral("main"));
    EXPECT_TRUE(
        Names(withShadows, false, TKivMetadataObjectClass::Table).contains(QStringLiteral("docs_data")));

    // Without a model nothing is listed.
    provider.SetMetadata(nullptr);
    TKivMetadataContainer none;
    provider.LoadMetadataObjects(none, QString(), QStringLiteral("main"));
    EXPECT_TRUE(none.Objects().empty());
}

TEST_F(MetadataProvider, WithoutAConnectionEveryStepRaisesAndAFreedOneIsForgotten)
{
    TKivSQLiteMetadataProvider provider;
    const QString message =
        QStringLiteral("Connection object is not specified (property Connection is not assigned)");
    // These four calls share one message, while Connected just answers false.
    EXPECT_EQ(MessageOf([&] { provider.Connect(); }), message);
    EXPECT_EQ(MessageOf([&] { provider.Disconnect(); }), message);
    EXPECT_EQ(MessageOf([&] { provider.ExecSQL(QStringLiteral("select 1")); }), message);
    EXPECT_EQ(MessageOf([&] { (void)provider.CreateDataSet(); }), message);
    EXPECT_FALSE(provider.Connected());

    Open(QStringLiteral("create table t(x);"));
    provider.SetConnection(FDb.get());
    EXPECT_TRUE(provider.Connected());
    provider.Disconnect();
    EXPECT_FALSE(FDb->Connected());
    provider.Connect();
    EXPECT_TRUE(FDb->Connected());
    // The model points at the database, so it is freed first. The provider outlives both and must
    // then return null instead of a stale pointer.
    FModel.reset();
    FDb.reset();
    EXPECT_EQ(provider.Connection(), nullptr);
    EXPECT_EQ(TKivSQLiteMetadataProvider::GetConnectionDescription(), QStringLiteral("SQLite Connection"));
}

TEST(SyntaxProvider, QuotesWithBracketsUntilTold)
{
    TKivSQLiteSyntaxProvider syntax;
    EXPECT_EQ(syntax.QuoteBegin() + syntax.QuoteEnd(), QStringLiteral("[]"));
    syntax.SetQuoteBegin(QStringLiteral("\""));
    syntax.SetQuoteEnd(QStringLiteral("\""));
    EXPECT_EQ(syntax.QuoteBegin() + syntax.QuoteEnd(), QStringLiteral("\"\""));
}
