// What the SQL dataset tests share: one fixture file for the whole test program, built on
// first use, the modules a dataset needs, and a connection on the fixture per engine.
#pragma once

#include "Kiv.SQLite3.SQLDataSet.h"

#include "ConnectionTestSupport.h"

#include "Kiv.Data.Modules.h"

#include <QTemporaryDir>

// The fixture: dense(id 1..100000, a 'a'||id, b id % 7); gapped(id 3, 6, ... 300000, the
// same a); small(id 1..1000, v NULL in every tenth); values(k, v) of mixed storage classes.
inline const QString& SQLDataSetFixture(TSQLite3Driver* driver)
{
    static QTemporaryDir dir;
    static QString path;
    if (!path.isEmpty())
        return path;
    const QString file = dir.filePath(QStringLiteral("sqldataset.db"));
    TOwned<TDLSQLiteDatabase> db(new TDLSQLiteDatabase);
    db->SetSQLite3Driver(driver);
    db->SetFileName(file);
    db->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
    db->DisableChangeNotifications();
    db->Execute(QStringLiteral(
        "begin;"
        "create table dense(id integer primary key, a text, b integer);"
        "with recursive c(x) as (select 1 union all select x + 1 from c where x < 100000) "
        "insert into dense select x, 'a' || x, x % 7 from c;"
        "create table gapped(id integer primary key, a text);"
        "insert into gapped select 3 * id, a from dense;"
        "create table small(id integer primary key, v text);"
        "insert into small select id, case when id % 10 = 0 then null else 'v' || id end from dense "
        "where id <= 1000;"
        "commit;"));
    db->EnableChangeNotifications();
    db->SetConnected(false);
    path = file;
    return path;
}

// A connection on the fixture, and datasets over it.
class SQLDataSetBase : public ConnectionTest
{
protected:
    // False (the test should skip) when the engine cannot be loaded.
    bool OpenOn(const QString& engine)
    {
        FDriver = EngineDriver(engine);
        if (!FDriver)
            return false;
        FDb = NewConnection(FDriver, SQLDataSetFixture(FDriver));
        FDb->SetConnected(true);
        return true;
    }

    // A closed dataset over sql on the fixture's connection.
    TOwned<TDLSQLDataSet> NewDataSet(const QString& sql, bool keyset = false)
    {
        TOwned<TDLSQLDataSet> ds(new TDLSQLDataSet);
        ds->SetDatabase(FDb.get());
        ds->SetSQLStr(sql);
        ds->SetKeysetPaging(keyset);
        return ds;
    }

    // A closed dataset over sql with every setting as a new dataset has it.
    TOwned<TDLSQLDataSet> DefaultDataSet(const QString& sql)
    {
        TOwned<TDLSQLDataSet> ds(new TDLSQLDataSet);
        ds->SetDatabase(FDb.get());
        ds->SetSQLStr(sql);
        return ds;
    }

    TSQLite3Driver* FDriver = nullptr;
    TOwned<TDLSQLiteDatabase> FDb;

private:
    TModuleScope FReferences{KivSystemModules(), {"Kiv.System.SmartReferences"}};
    TModuleScope FData{DlDataSetModules(),
                       {"Kiv.Data.Identifier", "Kiv.DbCommon.TypeMappingExt", "Kiv.SQLite3.DataTypes.Storage",
                        "Kiv.Data.DateTime", "Kiv.Data.Blobs", "Kiv.Data.FloatField"}};
};

// "<engine>_<case name>" for tests over (engine, case) pairs whose cases have a Name.
template <class Case>
std::string EngineAndCaseName(const ::testing::TestParamInfo<std::tuple<QString, Case>>& info)
{
    return EngineName(::testing::TestParamInfo<QString>(std::get<0>(info.param), info.index)) + '_' +
           std::get<1>(info.param).Name;
}

// A dataset test run once per engine.
class SQLDataSetTest : public SQLDataSetBase, public ::testing::WithParamInterface<QString>
{
protected:
    void SetUp() override
    {
        if (!OpenOn(GetParam()))
            GTEST_SKIP() << GetParam().toStdString() << " cannot be loaded here";
    }
};
