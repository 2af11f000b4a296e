/*
 * Runs TDLQuery against a small real table to check parameters, master-detail links, execution of
 * several statements and filtering. QueryBase opens the database and supplies queries bound to it;
 * its two subclasses differ only in the test parameter they take the engine from. Results are
 * compared as one string built by RowsOf, and RowsOfT reads the table through a separate query to
 * show what really changed in it. SetUp must have found a driver before a test body may use FDb.
 */
#include "Kiv.SQLite3.Query.h"

#include "ConnectionTestSupport.h"

#include "Kiv.Data.Modules.h"
#include "Kiv.MemDataSet.h"

#include <functional>

namespace {

// Each test starts on a file with t(x integer primary key, y text) holding a, b and c.
class QueryBase : public ConnectionTest
{
protected:
    // Leaves FDriver and FDb null when the engine cannot be loaded. The SetUp that calls this has
    // to test FDriver and skip, because GTEST_SKIP ends only the function it stands in.
    void Start(const QString& engine)
    {
        FDriver = EngineDriver(engine);
        if (FDriver)
            FDb = OpenNew(FDriver);
    }

    // The query gets a plain pointer to the database that FDb owns, so it must not be used after
    // FDb is gone. It is returned closed, with its parameters already parsed from the text.
    TOwned<TDLQuery> NewQuery(const QString& sql)
    {
        TOwned<TDLQuery> query(new TDLQuery);
        query->SetDatabase(FDb.get());
        query->SetSQL(sql);
        return query;
    }

    // Every row of an open dataset from the first, its fields joined by "|".
    static QString RowsOf(TDataSet& ds)
    {
        QStringList rows;
        // Earlier reads leave the cursor at the end, so it is moved back first. This also lets a
        // test call RowsOf repeatedly on the same open dataset.
        ds.First();
        while (!ds.Eof()) {
            QStringList values;
            for (int i = 0; i < ds.FieldCount(); ++i)
                if (ds.Fields(i)->Visible())
                    values.append(ds.Fields(i)->IsNull() ? QStringLiteral("NULL") : ds.Fields(i)->AsString());
            rows.append(values.join(u'|'));
            ds.Next();
        }
        // Rows are joined by commas, as in "1|a,2|b"; a dataset without rows gives an empty
        // string.
        return rows.join(u',');
    }
    QString RowsOfT()
    {
        TOwned<TDLQuery> query = NewQuery(QStringLiteral("select x, y from t order by x"));
        query->Open();
        return RowsOf(*query);
    }

    TSQLite3Driver* FDriver = nullptr;
    TOwned<TDLSQLiteDatabase> FDb;

private:
    // As members, these scopes are in place before SetUp opens the database.
    TModuleScope FReferences{KivSystemModules(), {"Kiv.System.SmartReferences"}};
    TModuleScope FData{DlDataSetModules(),
                       {"Kiv.Data.Identifier", "Kiv.DbCommon.TypeMappingExt", "Kiv.SQLite3.DataTypes.Storage",
                        "Kiv.Data.DateTime", "Kiv.Data.Blobs", "Kiv.Data.FloatField"}};
};

class QueryTest : public QueryBase, public ::testing::WithParamInterface<QString>
{
protected:
    void SetUp() override
    {
        Start(GetParam());
        if (!FDriver)
            GTEST_SKIP() << GetParam().toStdString() << " cannot be loaded here";
    }
};

// --- Parameters ----------------------------------------------------------------------------

TEST_P(QueryTest, AParameterWithoutAValueStopsTheOpen)
{
    TOwned<TDLQuery> query = NewQuery(QStringLiteral("select y from t where x = :id"));
    ASSERT_EQ(query->ParamCount(), 1);
    // The message gives the name without its colon, although ParamByName below is called with it.
    // The failed open leaves the query closed but usable.
    EXPECT_EQ(MessageOf([&] { query->Open(); }), QStringLiteral("Required param not set: id"));
    EXPECT_FALSE(query->Active());
    query->ParamByName(QStringLiteral(":id")).SetAsLargeInt(2);
    query->Open();
    EXPECT_EQ(RowsOf(*query), QStringLiteral("b"));
    query->Close();
    query->Open();
    EXPECT_EQ(RowsOf(*query), QStringLiteral("b")) << "values survive reopening";
}

TEST_P(QueryTest, AnExplainRunsWithoutItsParameters)
{
    // No value is set for :id, which would stop an ordinary select from opening.
    TOwned<TDLQuery> query = NewQuery(QStringLiteral("explain query plan select y from t where x = :id"));
    query->Open();
    EXPECT_FALSE(query->IsEmpty());
}

TEST_P(QueryTest, NewTextClosesTheQueryAndBringsItsParameters)
{
    TOwned<TDLQuery> query = NewQuery(QStringLiteral("select y from t order by x"));
    query->Open();
    // The query is still open here; assigning new text closes it and replaces the parameter list.
    query->SetSQL(QStringLiteral("select y from t where x > :low and x < :high"));
    EXPECT_FALSE(query->Active());
    ASSERT_EQ(query->ParamCount(), 2);
    query->ParamByName(QStringLiteral(":low")).SetAsLargeInt(1);
    query->ParamByName(QStringLiteral(":high")).SetAsLargeInt(3);
    query->Open();
    EXPECT_EQ(RowsOf(*query), QStringLiteral("b"));
}

TEST_P(QueryTest, TakesParametersFromTheMasterAndFollowsIt)
{
    TDLMemDataSet master;
    master.FieldDefs().Add(QStringLiteral("id"), ftInteger, 0);
    master.Open();
    // The ids are stored out of order, so following the master gives "c" for 3 first and then "a"
    // for 1, which differs from the table's own order.
    for (int id : {3, 1}) {
        master.Append();
        master.FieldByName(QStringLiteral("id"))->SetAsInteger(id);
        master.Post();
    }
    master.First();
    TDataSource source;
    source.SetDataSet(&master);
    TOwned<TDLQuery> query = NewQuery(QStringLiteral("select y from t where x = :id"));
    query->SetDataSource(&source);
    query->Open();
    EXPECT_EQ(RowsOf(*query), QStringLiteral("c"));
    // Moving the master is enough: the detail fetches its rows again without a call to Open.
    master.Next();
    EXPECT_TRUE(query->Active());
    EXPECT_EQ(RowsOf(*query), QStringLiteral("a"));
    // A value taken from the master does not count as bound. If it did, it would look like one set
    // by hand.
    EXPECT_FALSE(query->ParamByName(QStringLiteral(":id")).Bound()) << "it keeps following the master";
}

TEST_P(QueryTest, AMasterWithoutTheParametersFieldIsAnError)
{
    TDLMemDataSet master;
    master.FieldDefs().Add(QStringLiteral("other"), ftInteger, 0);
    master.Open();
    TDataSource source;
    source.SetDataSet(&master);
    TOwned<TDLQuery> query = NewQuery(QStringLiteral("select y from t where x = :id"));
    query->SetDataSource(&source);
    EXPECT_EQ(MessageOf([&] { query->Open(); }), QStringLiteral("Field 'id' not found"));
}

TEST_P(QueryTest, ALinkBackToItselfIsRefused)
{
    TOwned<TDLQuery> query = NewQuery(QStringLiteral("select y from t"));
    TDataSource own;
    own.SetDataSet(query.get());
    EXPECT_EQ(MessageOf([&] { query->SetDataSource(&own); }), QStringLiteral("Circular reference"));
    // The longer loop: detail already reads from query, so linking query to detail would make each
    // wait for the other.
    TOwned<TDLQuery> detail = NewQuery(QStringLiteral("select y from t"));
    detail->SetDataSource(&own);
    TDataSource ofDetail;
    ofDetail.SetDataSet(detail.get());
    EXPECT_EQ(MessageOf([&] { query->SetDataSource(&ofDetail); }), QStringLiteral("Circular reference"));
    // A refused link is not stored, so the query still has no source.
    EXPECT_EQ(query->DataSource(), nullptr);
}

// --- Running statements ------------------------------------------------------------------

TEST_P(QueryTest, ExecSQLRunsEveryStatementWithItsParameters)
{
    TEventLog log;
    log.Attach(*FDb);
    TOwned<TDLQuery> query =
        NewQuery(QStringLiteral("delete from t where x = :a; delete from t where x = :b"));
    EXPECT_FALSE(query->GetServerFilter());
    query->ParamByName(QStringLiteral(":a")).SetAsLargeInt(1);
    // Parameters of the whole script are checked before the first statement runs. :a has a value,
    // yet its delete must not happen while :b is missing.
    EXPECT_EQ(MessageOf([&] { query->ExecSQL(); }), QStringLiteral("Required param not set: b"));
    EXPECT_EQ(RowsOfT(), QStringLiteral("1|a,2|b,3|c")) << "nothing ran";
    query->ParamByName(QStringLiteral(":b")).SetAsLargeInt(3);
    // Forgets the failed attempt and the select made by RowsOfT, so that only the two deletes are
    // collected.
    log.Clear();
    query->ExecSQL();
    QStringList ran;
    for (const QString& statement : log.AfterExecute)
        ran.append(StripTrailingSemicolons(statement));
    // The log shows the parameter names and not the values, and one entry per statement in script
    // order.
    EXPECT_EQ(ran, (QStringList{QStringLiteral("delete from t where x = :a"),
                                QStringLiteral("delete from t where x = :b")}));
    EXPECT_EQ(RowsOfT(), QStringLiteral("2|b"));
}

// --- Filters the engine applies -------------------------------------------------------------

struct TServerFilterCase
{
    const char* Label;
    const char* SQL;
    const char* Filter;
    // True when the filter is expected to be added to the SQL, false when the dataset has to drop
    // rows itself after fetching them.
    bool ByEngine;
    const char* Rows;
};

// The parameter is a pair of engine name and case, so each case runs on each engine.
class ServerFilterTest : public QueryBase,
                         public ::testing::WithParamInterface<std::tuple<QString, TServerFilterCase>>
{
protected:
    void SetUp() override
    {
        Start(std::get<0>(GetParam()));
        if (!FDriver)
            GTEST_SKIP() << std::get<0>(GetParam()).toStdString() << " cannot be loaded here";
    }
};

TEST_P(ServerFilterTest, AppendsOneSafeConditionOrFiltersLocally)
{
    const TServerFilterCase& c = std::get<1>(GetParam());
    const QString sql = QString::fromUtf8(c.SQL);
    const QString filter = QString::fromUtf8(c.Filter);
    TOwned<TDLQuery> query = NewQuery(sql);
    query->SetFilterText(filter);
    query->SetFiltered(true);
    // The choice is already known before the query is opened.
    EXPECT_EQ(query->GetServerFilter(), c.ByEngine);
    query->Open();
    // For "select x, y from t;" and "x > 1" the engine gets "select x, y from t", a line break and
    // " WHERE x > 1". When filtering locally the SQL stays exactly as given, semicolon included.
    EXPECT_EQ(query->SQLStr(),
              c.ByEngine ? StripTrailingSemicolons(sql) + QStringLiteral("\r\n WHERE ") + filter : sql);
    EXPECT_EQ(RowsOf(*query), QString::fromUtf8(c.Rows));
    // The table must stay whole, above all in the case whose filter carries a delete.
    EXPECT_EQ(RowsOfT(), QStringLiteral("1|a,2|b,3|c"));
}

// A WHERE can only be appended if nothing that must follow or replace it is there already. With
// "limit 2" the engine returns rows 1 and 2 and the local filter keeps 2; applying the condition
// before the limit would give 2 and 3 instead. The last case expects no rows, as its filter is not
// a usable condition.
const TServerFilterCase ServerFilterCases[] = {
    {"a plain select takes the condition", "select x, y from t", "x > 1", true, "2|b,3|c"},
    {"a trailing semicolon is dropped first", "select x, y from t;", "x > 1", true, "2|b,3|c"},
    {"a select with a where clause filters locally", "select x, y from t where x < 3", "x > 1", false, "2|b"},
    {"a select with an order by filters locally", "select x, y from t order by x desc", "x > 1", false,
     "3|c,2|b"},
    {"a select with a limit filters locally", "select x, y from t limit 2", "x > 1", false, "2|b"},
    {"a filter that is not one condition filters locally", "select x, y from t", "x > 1; delete from t",
     false, ""},
};

// Two engines times six cases make twelve tests.
INSTANTIATE_TEST_SUITE_P(Cases, ServerFilterTest,
                         ::testing::Combine(::testing::Values(SystemEngine, CipherEngine),
                                            ::testing::ValuesIn(ServerFilterCases)),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in a test
                             // name, so the spaces of the label are replaced. EngineName expects a
                             // parameter that is just the engine, hence the smaller info object
                             // built from the pair.
                             std::string label = std::get<1>(info.param).Label;
                             for (char& ch : label)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return EngineName({std::get<0>(info.param), info.index}) + "_" + label;
                         });

// QueryTest needs only the engine as its parameter, so the shared macro is enough here.
DORVANE_BOTH_ENGINES(QueryTest);

} // namespace
