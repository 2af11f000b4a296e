/*
 * Supplies the query builder with table and view names and runs statements on a connection it
 * observes but does not own. LoadMetadataObjects takes three name lists from the schema model,
 * sorts them and passes each through a fetcher that appends to the container. Connecting,
 * disconnecting, executing and creating a data set raise an exception when no connection is
 * assigned.
 */
#include "Kiv.SQLiteMetaProvider.h"

#include <algorithm>

void TKivMetadataObjectsFetcherFromStringLists::LoadMetadata(TKivMetadataContainer& container,
                                                             const QString& filter,
                                                             const QString& database) const
{
    for (const QString& name : AllObjects) {
        if (!filter.isEmpty() && !name.contains(filter, Qt::CaseInsensitive))
            continue;
        // UserObjects wins: a name in both lists is added as an ordinary object, not a system one.
        container.Add({database, name, DefaultObjectClass,
                       SystemObjects.contains(name) && !UserObjects.contains(name)});
    }
}

bool TKivSQLiteMetadataProvider::Connected() const
{
    return FConnection && FConnection->Connected();
}

void TKivSQLiteMetadataProvider::CheckConnection() const
{
    if (!FConnection)
        throw Exception(QStringLiteral("Connection object is not specified (property %1 is not assigned)")
                            .arg(QStringLiteral("Connection")));
}

void TKivSQLiteMetadataProvider::Connect()
{
    CheckConnection();
    FConnection->SetConnected(true);
}

void TKivSQLiteMetadataProvider::Disconnect()
{
    CheckConnection();
    FConnection->SetConnected(false);
}

void TKivSQLiteMetadataProvider::ExecSQL(const QString& SQL, const TParams* Params)
{
    CheckConnection();
    FConnection->Execute(SQL, Params);
}

TOwned<TDLQuery> TKivSQLiteMetadataProvider::CreateDataSet()
{
    CheckConnection();
    // The query is not yet tied to the connection; PrepareDataSet does that and sets the SQL.
    return TOwned<TDLQuery>(new TDLQuery);
}

void TKivSQLiteMetadataProvider::PrepareDataSet(TDLQuery& DataSet, const QString& SQL)
{
    DataSet.SetDatabase(FConnection);
    DataSet.SetSQL(SQL);
}

void TKivSQLiteMetadataProvider::LoadMetadataObjects(TKivMetadataContainer& Container, const QString& Filter,
                                                     const QString& Database) const
{
    QStringList tables, views, virtualTables;
    // Without a schema model the lists stay empty, and nothing is added or raised.
    if (FMetadata) {
        FMetadata->GetTableNames(Database, tables, FShowSystemTables, FShowShadowTables);
        FMetadata->GetViewNames(Database, views);
        FMetadata->GetVirtualTableNames(Database, virtualTables);
    }
    // The stable sort keeps names that compare equal in the order the model gave them.
    for (QStringList* list : {&tables, &views, &virtualTables})
        std::stable_sort(list->begin(), list->end(),
                         [](const QString& a, const QString& b) { return CompareUnquotedNames(a, b) < 0; });
    TKivMetadataObjectsFetcherFromStringLists fetcher;
    fetcher.UserObjects = tables;
    fetcher.AllObjects = tables;
    fetcher.LoadMetadata(Container, Filter, Database);
    // Reset so nothing carries over: with the tables still in UserObjects, a virtual table also
    // listed there would lose its system mark.
    fetcher = {};
    fetcher.SystemObjects = virtualTables;
    fetcher.AllObjects = virtualTables;
    fetcher.LoadMetadata(Container, Filter, Database);
    fetcher = {};
    fetcher.UserObjects = views;
    fetcher.AllObjects = views;
    fetcher.DefaultObjectClass = TKivMetadataObjectClass::View;
    fetcher.LoadMetadata(Container, Filter, Database);
}
