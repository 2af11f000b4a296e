// Questions about stored objects answered from the schema tables.
#include "Kiv.SQLite3.Database.h"

#include "Kiv.Data.Identifier.h"
#include "Kiv.Data.SQLLiterals.h"

#include "Kiv.System.ScopeExit.h"

#include <cstring>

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
    if (TableName.isEmpty() || !IsKnownSchema(schema))
        return false;
    // The open that asks this asks whether the name is a view next: one read answers both.
    const TNamedObjects found = AskNamedObjects(SchemaTableName(schema), table, !ownSchema);
    RememberFlagToo(QStringLiteral("view|") + TableName, found.View);
    return found.Table;
}

TDLSQLiteDatabase::TNamedObjects TDLSQLiteDatabase::AskNamedObjects(const QString& Catalogue,
                                                                    const QString& Name, bool WithTemp)
{
    // A kept statement per schema table, with the name bound, is parsed once per
    // connection instead of once per ask.
    const QString part = QStringLiteral("select type from %1 where name = ?1 collate nocase and "
                                        "type in ('table', 'view')");
    TSQLiteSQLHandle& handle = KeptStatement(WithTemp ? part.arg(Catalogue) + QStringLiteral(" union all ") +
                                                            part.arg(SchemaTableName(TempSchema))
                                                      : part.arg(Catalogue));
    const TScopeExit reset([&handle]() noexcept { handle.Reset(); });
    TNamedObjects found;
    sqlite3_stmt* stmt = handle.Handle();
    if (!stmt)
        return found;
    TSQLite3Driver& driver = Driver();
    driver.sqlite3_bind_text16(stmt, 1, Name.utf16(), int(Name.size() * 2), SQLITE_TRANSIENT);
    while (StepKeptStatement(handle, nullptr) == SQLITE_ROW) {
        const char* type = reinterpret_cast<const char*>(driver.sqlite3_column_text(stmt, 0));
        const bool isView = type && std::strcmp(type, "view") == 0;
        (isView ? found.View : found.Table) = true;
    }
    return found;
}

void TDLSQLiteDatabase::RememberFlagToo(const QString& Key, bool Value)
{
    if (FSchemaFactsDepth > 0 && !FSchemaFacts.Flags.contains(Key))
        FSchemaFacts.Flags.insert(Key, Value);
}

void TDLSQLiteDatabase::DropTable(const QString& TableName)
{
    Execute(QStringLiteral("drop table ") + QuoteQualifiedName(TableName));
}

void TDLSQLiteDatabase::DropView(const QString& ViewName)
{
    Execute(QStringLiteral("drop view ") + QuoteQualifiedName(ViewName));
}
