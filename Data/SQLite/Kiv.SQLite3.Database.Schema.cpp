// Questions about stored objects answered from the schema tables.
#include "Kiv.SQLite3.Database.h"

#include "Kiv.Data.Identifier.h"
#include "Kiv.Data.SQLLiterals.h"

#include "Kiv.System.ScopeExit.h"

#include <algorithm>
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
    // The open that asks this asks whether the name is a view and for its text too: one
    // read answers all three.
    const TNamedObjects found = AskNamedObjects(SchemaTableName(schema), table, !ownSchema);
    KeepNamedObjects(TableName, found);
    return found.Table;
}

bool TDLSQLiteDatabase::TempDatabaseOpened() const
{
    // The engine sets the temporary database up when a statement first uses it, and only
    // then has it a file name, empty as it is; one never set up holds no object. Reading
    // its schema table would set it up, a pager and page cache for each fresh connection.
    TSQLite3Driver& driver = Driver();
    return !driver.sqlite3_db_filename || driver.sqlite3_db_filename(FDB, "temp") != nullptr;
}

TDLSQLiteDatabase::TNamedObjects TDLSQLiteDatabase::AskNamedObjects(const QString& Catalogue,
                                                                    const QString& Name, bool WithTemp)
{
    // A kept statement per schema table, with the name bound, is parsed once per
    // connection instead of once per ask. The temporary rows come first, as the engine
    // looks an unqualified name up there first.
    const QString part = QStringLiteral("select type, sql from %1 where name = ?1 collate nocase");
    WithTemp = WithTemp && TempDatabaseOpened();
    TSQLiteSQLHandle& handle = KeptStatement(
        WithTemp ? part.arg(SchemaTableName(TempSchema)) + QStringLiteral(" union all ") + part.arg(Catalogue)
                 : part.arg(Catalogue));
    const TScopeExit reset([&handle]() noexcept { handle.Reset(); });
    TNamedObjects found;
    sqlite3_stmt* stmt = handle.Handle();
    if (!stmt)
        return found;
    TSQLite3Driver& driver = Driver();
    driver.sqlite3_bind_text16(stmt, 1, Name.utf16(), int(Name.size() * 2), SQLITE_TRANSIENT);
    for (bool first = true; StepKeptStatement(handle, nullptr) == SQLITE_ROW; first = false) {
        const char* type = reinterpret_cast<const char*>(driver.sqlite3_column_text(stmt, 0));
        if (type && std::strcmp(type, "view") == 0)
            found.View = true;
        else if (type && std::strcmp(type, "table") == 0)
            found.Table = true;
        if (first)
            if (const void* text = driver.sqlite3_column_text16(stmt, 1))
                found.FirstText = QString::fromUtf16(static_cast<const char16_t*>(text),
                                                     driver.sqlite3_column_bytes16(stmt, 1) / 2);
    }
    return found;
}

QString TDLSQLiteDatabase::ObjectDDLKey(const QString& Schema, bool OwnSchema, const QString& ObjectName)
{
    // An unqualified name may be answered by the temporary schema: it has a key of its own.
    return (OwnSchema ? QuoteIdentifier(Schema) : QString()) + u'|' + QuoteIdentifier(ObjectName);
}

void TDLSQLiteDatabase::KeepNamedObjects(const QString& ObjectName, const TNamedObjects& Found)
{
    QString schema;
    QString name;
    SplitQualifiedName(ObjectName, schema, name);
    FDDLCache.insert(ObjectDDLKey(DefaultSchemaName(schema), !schema.isEmpty(), ObjectName), Found.FirstText);
    // A plain name is also asked in the form the field info writes the tables it reads in.
    QStringList names{ObjectName};
    if (std::all_of(ObjectName.begin(), ObjectName.end(),
                    [](QChar c) { return c == u'_' || (c.unicode() < 128 && c.isLetterOrNumber()); }))
        names.append(JoinQualifiedName(QString(), ObjectName));
    for (const QString& asked : names) {
        // The engine's own tables are answered by name on the table side.
        if (!IsSystemTable(name))
            RememberFlagToo(QStringLiteral("table|") + asked, Found.Table);
        RememberFlagToo(QStringLiteral("view|") + asked, Found.View);
    }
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
