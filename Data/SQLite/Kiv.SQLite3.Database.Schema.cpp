// Questions about stored objects answered from the schema tables.
#include "Kiv.SQLite3.Database.h"

#include "Kiv.Data.Identifier.h"
#include "Kiv.Data.SQLLiterals.h"

#include "Kiv.System.ScopeExit.h"

namespace {

const QString TempSchema = QStringLiteral("temp");

} // namespace

QString TDLSQLiteDatabase::SchemaTableName(const QString& Schema)
{
    if (SameIdentifier(Schema, TempSchema))
        return QStringLiteral("sqlite_temp_master");
    return JoinQualifiedName(Schema, QStringLiteral("sqlite_master"));
}

bool TDLSQLiteDatabase::IsKnownSchema(const QString& Schema) const
{
    if (Schema.isEmpty())
        return true;
    for (const QString& entry : FDatabases)
        if (SameIdentifier(entry.left(entry.indexOf(u'=')), Schema))
            return true;
    return false;
}

bool TDLSQLiteDatabase::TableExists(const QString& TableName)
{
    if (!Connected())
        return false;
    return RememberedFlag(QStringLiteral("table|") + TableName,
                          [this, &TableName] { return AskTableExists(TableName); });
}

bool TDLSQLiteDatabase::AskTableExists(const QString& TableName)
{
    QString schema;
    QString table;
    SplitQualifiedName(TableName, schema, table);
    const bool ownSchema = !schema.isEmpty();
    schema = DefaultSchemaName(schema);
    if (SameIdentifier(schema, QStringLiteral("main")) &&
        (SameIdentifier(TableName, QStringLiteral("sqlite_master")) ||
         SameIdentifier(TableName, QStringLiteral("sqlite_temp_master"))))
        return true;
    if (!TableName.isEmpty() && IsKnownSchema(schema) &&
        CatalogueHolds(SchemaTableName(schema), "table", table))
        return true;
    return !ownSchema && CatalogueHolds(SchemaTableName(TempSchema), "table", table);
}

bool TDLSQLiteDatabase::CatalogueHolds(const QString& Catalogue, const char* Type, const QString& Name)
{
    // Every open asks this of its table and again of views: one kept statement per schema
    // table, with the name bound, is parsed once per connection instead of once per ask.
    TSQLiteSQLHandle& handle = KeptStatement(
        QStringLiteral("select 1 from %1 where [type] like ?1 and name = ?2 collate nocase").arg(Catalogue));
    const TScopeExit reset([&handle]() noexcept { handle.Reset(); });
    sqlite3_stmt* stmt = handle.Handle();
    if (!stmt)
        return false;
    TSQLite3Driver& driver = Driver();
    driver.sqlite3_bind_text(stmt, 1, Type, -1, SQLITE_STATIC);
    driver.sqlite3_bind_text16(stmt, 2, Name.utf16(), int(Name.size() * 2), SQLITE_TRANSIENT);
    return StepKeptStatement(handle, nullptr) == SQLITE_ROW;
}

void TDLSQLiteDatabase::DropTable(const QString& TableName)
{
    Execute(QStringLiteral("drop table ") + QuoteQualifiedName(TableName));
}

void TDLSQLiteDatabase::DropView(const QString& ViewName)
{
    Execute(QStringLiteral("drop view ") + QuoteQualifiedName(ViewName));
}
