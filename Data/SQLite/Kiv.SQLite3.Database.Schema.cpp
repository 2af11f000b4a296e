// Questions about stored objects answered from the schema tables.
#include "Kiv.SQLite3.Database.h"

#include "Kiv.Data.Identifier.h"
#include "Kiv.Data.SQLLiterals.h"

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
        CountRows(
            QStringLiteral("select name from %1 where [type] like 'table' and name = %2 collate nocase ")
                .arg(SchemaTableName(schema), TextToSQLLiteral(table))) > 0)
        return true;
    return !ownSchema &&
           CountRows(
               QStringLiteral("select name from sqlite_temp_master where [type] like 'table' and name = %1 "
                              "collate nocase")
                   .arg(TextToSQLLiteral(table))) > 0;
}

void TDLSQLiteDatabase::DropTable(const QString& TableName)
{
    Execute(QStringLiteral("drop table ") + QuoteQualifiedName(TableName));
}

void TDLSQLiteDatabase::DropView(const QString& ViewName)
{
    Execute(QStringLiteral("drop view ") + QuoteQualifiedName(ViewName));
}
