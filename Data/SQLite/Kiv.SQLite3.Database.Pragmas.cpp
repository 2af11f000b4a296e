// Transactions, pragma writes and the connection's list of databases.
#include "Kiv.SQLite3.Database.h"

void TDLSQLiteDatabase::BeginTransaction()
{
    KIV_ASSERT_OWNER_THREAD(OnOwnerThread());
    CheckConnected();
    if (InTransaction())
        throw CreateSQLiteError(QStringLiteral("Transaction already open"), false);
    Execute(QStringLiteral("BEGIN TRANSACTION"));
}

void TDLSQLiteDatabase::Commit()
{
    KIV_ASSERT_OWNER_THREAD(OnOwnerThread());
    CheckConnected();
    if (!InTransaction())
        throw CreateSQLiteError(QStringLiteral("No open transaction"), false);
    Execute(QStringLiteral("COMMIT"));
}

void TDLSQLiteDatabase::Rollback()
{
    KIV_ASSERT_OWNER_THREAD(OnOwnerThread());
    CheckConnected();
    if (!InTransaction())
        throw CreateSQLiteError(QStringLiteral("No open transaction"), false);
    Execute(QStringLiteral("ROLLBACK"));
}

bool TDLSQLiteDatabase::InTransaction() const
{
    return Connected() && Driver().sqlite3_get_autocommit(FDB) == 0;
}

void TDLSQLiteDatabase::ExecutePragmaAssignment(const QString& Reference, const QString& Value)
{
    QString quoted = Value;
    quoted.replace(u'"', QStringLiteral("\"\""));
    ExecuteSingleStatement(QStringLiteral("pragma ") + Reference + QStringLiteral(" = \"") + quoted +
                           QStringLiteral("\""));
}

void TDLSQLiteDatabase::RefreshDatabaseList()
{
    ReadDatabaseList(FDatabases);
}

void TDLSQLiteDatabase::ReadDatabaseList(QStringList& List)
{
    List.clear();
    if (!Connected())
        return;
    const std::shared_ptr<IRecordSet> rows = GetRecordSet(QStringLiteral("pragma database_list"));
    for (int i = 0; i < rows->RecordCount(); ++i)
        List.append(rows->GetValueByName(i, QStringLiteral("name")) + u'=' +
                    rows->GetValueByName(i, QStringLiteral("file")));
}

void TDLSQLiteDatabase::GetDatabaseNames(QStringList& List) const
{
    List.clear();
    if (!Connected())
        return;
    for (const QString& entry : FDatabases)
        List.append(entry.left(entry.indexOf(u'=')));
}

bool TDLSQLiteDatabase::GetDatabaseReadOnly(const QString& Database) const
{
    return Connected() && Driver().sqlite3_db_readonly(FDB, Database.toUtf8().constData()) == 1;
}
