// Names, stored texts and kinds of the objects of a database, read from the schema
// tables and the catalogue pragmas.
#include "Kiv.SQLite3.Database.h"

#include "Kiv.Data.Identifier.h"
#include "Kiv.Data.SQLLiterals.h"
#include "Kiv.SQLite3.Parser.h"
#include "Kiv.SQLite3.SQLClasses.h"

#include <QCollator>

#include <algorithm>

namespace {

const QString TempSchema = QStringLiteral("temp");
const QString MainSchema = QStringLiteral("main");
// Each query that appends this already has a where clause, as the text starts with "and". The
// escape makes the underscore literal instead of a wildcard: sqlite_sequence is cut to "sqlite_"
// and left out, while sqlitedata gives "sqlited" and stays.
const QString NoSystemObjects =
    QStringLiteral(" and not (substr(lower(name),1,7) like 'sqlite|_%' escape '|')");

// Folds only ASCII letters, as identifiers compare.
int CompareAsciiText(const QString& a, const QString& b)
{
    // The shared length is compared first, and a tie goes to the shorter text: "Ab" against "abc"
    // has n = 2, folds to the same two letters and gives -1. Characters outside A to Z compare by
    // their UTF-16 value.
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a.at(i).unicode();
        char16_t y = b.at(i).unicode();
        if (x >= u'A' && x <= u'Z')
            x = char16_t(x + 32);
        if (y >= u'A' && y <= u'Z')
            y = char16_t(y + 32);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// A listed name: main and unqualified lists never carry the schema.
QString ListedName(const QString& schema, const QString& name, bool qualify)
{
    // The schema is dropped here for good, so a caller that needs to look the object up in its own
    // schema has to join the name itself, as the shadow test in GetTableNames does.
    if (!qualify || SameIdentifier(schema, MainSchema))
        return JoinQualifiedNameIfNeeded(QString(), name);
    return JoinQualifiedNameIfNeeded(schema, name);
}

bool EndsWithText(const QString& name, const QString& suffix)
{
    return name.endsWith(suffix, Qt::CaseInsensitive);
}

// Modules does not own its strings or its array. In a static table of rules the arrays live as
// long as the table, so copying a rule is fine there; a rule built from a temporary list and kept
// would dangle.
struct TShadowRule
{
    const char* Suffix;
    std::initializer_list<const char*> Modules;
};

// Runs list for every schema of the connection, in the order the engine lists them.
template <class F>
void ForEverySchema(TDLSQLiteDatabase& db, F&& list)
{
    // The schema names are complete before the first call of list, so the queries that list runs
    // do not overlap the reading of the names.
    QStringList schemas;
    db.GetDatabaseNames(schemas);
    for (const QString& schema : schemas)
        list(schema);
}

} // namespace

int TDLSQLiteDatabase::LocaleCompareText(const QString& A, const QString& B)
{
    // Setting up a collator is too dear for each comparison of a sort, and one object must not be
    // shared between threads without a lock, so each thread keeps its own. It takes the default
    // locale of the moment it is first used on that thread.
    thread_local QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator.compare(A, B);
}

// --- Name lists ------------------------------------------------------------------------

void TDLSQLiteDatabase::GetTableNames(const QString& DatabaseName, TTableEntries& TableNames,
                                      bool SystemTables, bool ShadowTables, bool QualifyTableNames)
{
    const QString schemaTable = SchemaTableName(DatabaseName);
    QStringList shadowSet;
    // The result tells an empty shadowSet apart from one that could not be read: with false,
    // IsShadowEntry falls back to suffixes and module names.
    const bool tableList = GetShadowTableNames(DatabaseName, shadowSet);
    shadowSet.sort(Qt::CaseInsensitive);

    // Virtual tables have the type 'table' too, so they come in here and are told apart further
    // down by their stored text.
    QString sql = QStringLiteral("select name from %1 where [type] like 'table' ").arg(schemaTable);
    if (!SystemTables)
        sql += NoSystemObjects;
    QStringList working;
    GetColumnValues(sql, working, 0);
    // The schema tables have no row for themselves, so they are added by hand. They stand ahead of
    // the sorted names and take no part in the sort.
    if (SystemTables && !SameIdentifier(DatabaseName, TempSchema)) {
        TableNames.push_back({QStringLiteral("sqlite_master"), 0});
        TableNames.push_back({QStringLiteral("sqlite_temp_master"), 0});
    }
    // Running from the end keeps the indexes still to be visited valid after a removal. The name
    // is joined with its schema because the fallback by suffix looks up the virtual table the name
    // belongs to.
    if (!ShadowTables)
        for (qsizetype i = working.size() - 1; i >= 0; --i)
            if (IsShadowEntry(JoinQualifiedNameIfNeeded(DatabaseName, working.at(i)), tableList, shadowSet))
                working.removeAt(i);

    TTableEntries entries;
    entries.reserve(std::size_t(working.size()));
    for (const QString& name : working) {
        TTableEntry entry{ListedName(DatabaseName, name, QualifyTableNames), 0};
        // Mark 1 stands for a virtual or a shadow table. Without ShadowTables the shadow tables
        // are already gone from working, so the second test is skipped.
        if (IsVirtualTable(entry.Name) || (ShadowTables && IsShadowEntry(entry.Name, tableList, shadowSet)))
            entry.Mark = 1;
        entries.push_back(entry);
    }
    // The mark outranks the name: an ordinary table "zoo" (0) comes before a virtual table "books"
    // (1). Within one mark the locale decides, and names it holds equal keep the order of the
    // query.
    std::stable_sort(entries.begin(), entries.end(), [](const TTableEntry& a, const TTableEntry& b) {
        if (a.Mark != b.Mark)
            return a.Mark < b.Mark;
        return LocaleCompareText(a.Name, b.Name) < 0;
    });
    // Sorting was done on a separate list, so what the caller already had in TableNames, such as
    // the tables of an earlier schema, keeps its place.
    TableNames.insert(TableNames.end(), entries.begin(), entries.end());
}

void TDLSQLiteDatabase::GetTableNames(TTableEntries& List, bool SystemTables)
{
    // Shadow tables are left out here, and names outside main carry their schema. The result is
    // sorted within a schema, not across schemas.
    ForEverySchema(*this,
                   [&](const QString& schema) { GetTableNames(schema, List, SystemTables, false, true); });
}

void TDLSQLiteDatabase::AppendSortedNames(const QString& SQL, const QString& DatabaseName, bool Qualify,
                                          QStringList& List)
{
    // A list of its own keeps the sort away from the entries that List already holds.
    QStringList names;
    GetColumnValues(SQL, names, 0);
    for (QString& name : names)
        name = ListedName(DatabaseName, name, Qualify);
    // The names may have been quoted by ListedName. Comparing them unquoted stops a quoting
    // character from deciding the place of a name.
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return CompareAsciiText(UnquoteIdentifier(a), UnquoteIdentifier(b)) < 0;
    });
    List.append(names);
}

void TDLSQLiteDatabase::GetViewNames(const QString& DatabaseName, QStringList& ViewNames,
                                     bool QualifyViewNames)
{
    AppendSortedNames(
        QStringLiteral("select name from %1 where [type] like 'view' ").arg(SchemaTableName(DatabaseName)),
        DatabaseName, QualifyViewNames, ViewNames);
}

void TDLSQLiteDatabase::GetViewNames(QStringList& List)
{
    // Lists are appended schema by schema, each sorted on its own, so views of two schemas are not
    // mixed.
    ForEverySchema(*this, [&](const QString& schema) { GetViewNames(schema, List, true); });
}

void TDLSQLiteDatabase::GetTriggerNames(const QString& DatabaseName, QStringList& List,
                                        bool QualifyTriggerNames)
{
    AppendSortedNames(
        QStringLiteral("select name from %1 where [type] like 'trigger'").arg(SchemaTableName(DatabaseName)),
        DatabaseName, QualifyTriggerNames, List);
}

void TDLSQLiteDatabase::GetTriggerNames(QStringList& List)
{
    ForEverySchema(*this, [&](const QString& schema) { GetTriggerNames(schema, List, true); });
}

void TDLSQLiteDatabase::GetIndexNames(const QString& DatabaseName, QStringList& IndexNames,
                                      bool SystemIndexes, bool QualifyIndexNames)
{
    QString sql =
        QStringLiteral("select name from %1 where [type] like 'index' ").arg(SchemaTableName(DatabaseName));
    // This also drops the indexes the engine makes for primary key and unique constraints, as
    // their names start with sqlite_autoindex_.
    if (!SystemIndexes)
        sql += NoSystemObjects;
    QStringList names;
    GetColumnValues(sql, names, 0);
    for (QString& name : names)
        name = ListedName(DatabaseName, name, QualifyIndexNames);
    // The order is that of the locale, on the names as listed. AppendSortedNames folds ASCII and
    // compares unquoted names, so moving this list over to it would change the order.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return LocaleCompareText(a, b) < 0; });
    IndexNames.append(names);
}

void TDLSQLiteDatabase::GetIndexNames(QStringList& List, bool SystemIndexes)
{
    ForEverySchema(*this, [&](const QString& schema) { GetIndexNames(schema, List, SystemIndexes, true); });
}

void TDLSQLiteDatabase::GetIndexNames(const QString& TableName, QStringList& IndexNames)
{
    CheckConnected();
    QString schema;
    QString table;
    SplitQualifiedName(TableName, schema, table);
    // This has to be noted before the next line fills in the default schema; afterwards a name
    // written without a schema looks like a qualified one.
    const bool ownSchema = !schema.isEmpty();
    schema = DefaultSchemaName(schema);
    // An unknown schema has no schema table, and the query on it would fail. IndexNames is left as
    // it was.
    if (!IsKnownSchema(schema))
        return;
    const QString condition = QStringLiteral(" where tbl_name = %1 collate nocase and [type] like 'index'")
                                  .arg(TextToSQLLiteral(table));
    GetColumnValues(QStringLiteral("select name from ") + SchemaTableName(schema) + condition, IndexNames, 0);
    // A name without a schema may also mean a temporary table, whose indexes are in the temporary
    // schema table. They are appended after the others, with no check for duplicates.
    if (!ownSchema)
        GetColumnValues(QStringLiteral("select name from sqlite_temp_master") + condition, IndexNames, 0);
}

void TDLSQLiteDatabase::GetIndexes(const QString& TableName, QStringList& Indexes)
{
    QString schema;
    QString table;
    SplitQualifiedName(TableName, schema, table);
    // The engine stores no text for the indexes it makes itself for primary key and unique
    // constraints, so the test on sql leaves those made by a create index statement.
    const auto rows =
        GetRecordSet(QStringLiteral("select * from ") + SchemaTableName(DefaultSchemaName(schema)) +
                     QStringLiteral(" where tbl_name = ") + TextToSQLLiteral(table) +
                     QStringLiteral(" and type = 'index' and sql is not null"));
    for (int row = 0; row < rows->RecordCount(); ++row)
        Indexes.append(rows->GetValueByName(row, QStringLiteral("name")));
}

void TDLSQLiteDatabase::GetTriggerNames(const QString& TableName, QStringList& TriggerNames)
{
    CheckConnected();
    QString schema;
    QString table;
    SplitQualifiedName(TableName, schema, table);
    schema = DefaultSchemaName(schema);
    // For a table of the temporary schema nothing is added here; its triggers come from
    // GetTemporaryTriggerNames.
    if (SameIdentifier(schema, TempSchema) || !IsKnownSchema(schema))
        return;
    GetColumnValues(
        QStringLiteral("select name from %1 where tbl_name = %2 collate nocase and [type] like 'trigger'")
            .arg(SchemaTableName(schema), TextToSQLLiteral(table)),
        TriggerNames, 0);
}

void TDLSQLiteDatabase::GetTemporaryTriggerNames(const QString& TableName, QStringList& TriggerNames)
{
    CheckConnected();
    QString schema;
    QString table;
    SplitQualifiedName(TableName, schema, table);
    schema = DefaultSchemaName(schema);
    const QString sql =
        QStringLiteral("select name from sqlite_temp_master where tbl_name = %1 collate nocase and "
                       "[type] like 'trigger'")
            .arg(TextToSQLLiteral(table));
    // The sql text was built before this test because both ways need it; here its rows go to the
    // caller as they are, with no parsing.
    if (SameIdentifier(schema, TempSchema)) {
        GetColumnValues(sql, TriggerNames, 0);
        return;
    }
    // The column tbl_name holds no schema: temporary triggers on main.t and on aux.t both say "t".
    // For aux.t both names are therefore collected first, and the text of each is parsed to see
    // which schema it names.
    QStringList triggers;
    GetColumnValues(sql, triggers, 0);
    for (const QString& trigger : triggers) {
        const QString text = GetStringValue(
            QStringLiteral(
                "select sql from sqlite_temp_master where name = %1 collate nocase and [type] like 'trigger'")
                .arg(TextToSQLLiteral(trigger)));
        const TOwned<TSQLStmt> stmt = ParseSingleStatement(text);
        // The cast gives null for anything but a create trigger statement, and such an entry is
        // passed over.
        const auto* create = dynamic_cast<const TCreateTriggerStmt*>(stmt.get());
        // The stored text has no TEMP: a schema before the table stands in TableSchema.
        if (create && SameIdentifier(UnquoteIdentifier(create->TableSchema.isEmpty() ? create->DatabaseName
                                                                                     : create->TableSchema),
                                     schema))
            TriggerNames.append(trigger);
    }
}

bool TDLSQLiteDatabase::GetShadowTableNames(const QString& DatabaseName, QStringList& List)
{
    // False means the list could not be asked for and List is untouched. True with nothing added
    // means the schema has no shadow tables.
    if (!SupportsTableList())
        return false;
    const auto rows =
        GetRecordSet(QStringLiteral("pragma ") + QuoteIdentifier(DefaultSchemaName(DatabaseName)) +
                     QStringLiteral(".table_list"));
    for (int row = 0; row < rows->RecordCount(); ++row)
        if (rows->GetValueByName(row, QStringLiteral("type"))
                .compare(QLatin1StringView("shadow"), Qt::CaseInsensitive) == 0)
            List.append(rows->GetValueByName(row, QStringLiteral("name")));
    return true;
}

// --- Tests and texts of one object -------------------------------------------------------

bool TDLSQLiteDatabase::ViewExists(const QString& ViewName)
{
    // This comes before the remembering, so the "no" of a closed connection is not stored as a
    // fact about the schema.
    if (!Connected())
        return false;
    // The key has to be spelled as KeepNamedObjects spells it, prefix and name as asked, or the
    // answer stored there by a table or text question would not be found. Outside a facts scope
    // the question is asked anew.
    return RememberedFlag(QStringLiteral("view|") + ViewName,
                          [this, &ViewName] { return AskViewExists(ViewName); });
}

bool TDLSQLiteDatabase::AskViewExists(const QString& ViewName)
{
    QString schema;
    QString view;
    SplitQualifiedName(ViewName, schema, view);
    const bool ownSchema = !schema.isEmpty();
    schema = DefaultSchemaName(schema);
    if (!IsKnownSchema(schema))
        return false;
    // With no schema written, the temporary rows are read as well, and a view in either place
    // makes the answer true.
    const TNamedObjects found = AskNamedObjects(SchemaTableName(schema), view, !ownSchema);
    KeepNamedObjects(ViewName, found);
    return found.View;
}

bool TDLSQLiteDatabase::ObjectExists(const QString& ObjectName)
{
    CheckConnected();
    QString schema;
    QString name;
    SplitQualifiedName(ObjectName, schema, name);
    const bool ownSchema = !schema.isEmpty();
    schema = DefaultSchemaName(schema);
    // Any kind of object counts, be it table, index, view or trigger. A result that is no number
    // becomes 0 and so means absent.
    const auto count = [this, &name](const QString& schemaTable) {
        return GetStringValue(QStringLiteral("select count(*) from %1 where name = %2 collate nocase")
                                  .arg(schemaTable, TextToSQLLiteral(name)))
            .toInt();
    };
    if (IsKnownSchema(schema) && count(SchemaTableName(schema)) > 0)
        return true;
    // A name with a written schema is not looked for among the temporary objects: aux.t stays
    // absent even where a temporary t exists.
    return !ownSchema && count(QStringLiteral("sqlite_temp_master")) > 0;
}

bool TDLSQLiteDatabase::IsTempTrigger(const QString& TriggerName)
{
    // The name goes into the literal as it stands, with no schema split off, so callers pass the
    // bare trigger name.
    return CountRows(
               QStringLiteral("select name from sqlite_temp_master where [type] like 'trigger' and name = %1")
                   .arg(TextToSQLLiteral(TriggerName))) > 0;
}

bool TDLSQLiteDatabase::IsTemporaryTable(const QString& TableName)
{
    QString schema;
    QString table;
    SplitQualifiedName(TableName, schema, table);
    // The written schema alone decides and the database is not read: "temp.t" gives true, a plain
    // "t" gives false.
    return SameIdentifier(schema, TempSchema);
}

bool TDLSQLiteDatabase::IsTemporaryView(const QString& ViewName)
{
    return IsTemporaryTable(ViewName);
}

bool TDLSQLiteDatabase::IsSystemTable(const QString& TableName)
{
    // Upper case is folded first: SQLITE_Sequence is cut to "sqlite_" and matches, while
    // sqlitedata gives "sqlited" and does not.
    return TableName.left(7).toLower() == QLatin1StringView("sqlite_");
}

bool TDLSQLiteDatabase::CanModifyTable(const QString& TableName)
{
    return !IsSystemTable(TableName) && !IsShadowTable(TableName);
}

QString TDLSQLiteDatabase::GetObjectDDL(const QString& OwnerName, const QString& ObjectName)
{
    CheckConnected();
    QString schema;
    QString name;
    SplitQualifiedName(ObjectName, schema, name);
    if (!OwnerName.isEmpty()) {
        // The owner is a schema name, plain or written qualified.
        QString ownerSchema;
        QString ownerName;
        SplitQualifiedName(OwnerName, ownerSchema, ownerName);
        // The owner replaces a schema written in ObjectName. "aux" splits into an empty schema and
        // the name aux, "aux.t" into aux and t; both give aux.
        schema = ownerSchema.isEmpty() ? ownerName : ownerSchema;
    }
    const bool ownSchema = !schema.isEmpty();
    schema = DefaultSchemaName(schema);
    // The key takes ObjectName as passed and must agree with the one KeepNamedObjects builds,
    // since texts stored there are looked up here.
    const QString key = ObjectDDLKey(schema, ownSchema, ObjectName);
    // An empty text is kept like any other, so an object that was not found stays not found until
    // the cache is cleared. This cache also works outside a facts scope, unlike the remembered
    // flags.
    const auto cached = FDDLCache.constFind(key);
    if (cached != FDDLCache.constEnd())
        return *cached;
    // The read that tells a table from a view gives the text too, and the open that asks
    // for the text asks those next.
    if (OwnerName.isEmpty() && IsKnownSchema(schema)) {
        const TNamedObjects found = AskNamedObjects(SchemaTableName(schema), name, !ownSchema);
        KeepNamedObjects(ObjectName, found);
        return found.FirstText;
    }
    // An unqualified name is the temporary schema's object where there is one, as the engine
    // resolves it, and main's otherwise: one statement, the temporary rows first.
    const QString text =
        ownSchema ? GetStringValue(QStringLiteral("select SQL from %1 where name = %2 collate nocase")
                                       .arg(SchemaTableName(schema), TextToSQLLiteral(name)))
                  : GetStringValue(
                        QStringLiteral("select SQL from sqlite_temp_master where name = %2 collate nocase "
                                       "union all select SQL from %1 where name = %2 collate nocase "
                                       "limit 1")
                            .arg(SchemaTableName(schema), TextToSQLLiteral(name)));
    // Texts asked for with an owner get here and are stored under this key alone; the table and
    // view flags are not filled in on this way.
    FDDLCache.insert(key, text);
    return text;
}

QString TDLSQLiteDatabase::GetTriggerDDL(const QString& OwnerName, const QString& ObjectName,
                                         bool IsTemporary)
{
    CheckConnected();
    QString schema;
    QString name;
    SplitQualifiedName(ObjectName, schema, name);
    if (!OwnerName.isEmpty()) {
        QString ownerSchema;
        QString ownerName;
        SplitQualifiedName(OwnerName, ownerSchema, ownerName);
        schema = ownerSchema.isEmpty() ? ownerName : ownerSchema;
    }
    const bool ownSchema = !schema.isEmpty();
    schema = DefaultSchemaName(schema);
    // Triggers have a name space of their own, so a trigger may be called the same as a table.
    // Without the type test the text of the table could come back.
    const QString condition = QStringLiteral(" where name = %1 collate nocase and [type] like 'trigger'")
                                  .arg(TextToSQLLiteral(name));
    // IsTemporary outranks any schema that was given.
    const QString schemaTable = IsTemporary || SameIdentifier(schema, TempSchema)
                                    ? QStringLiteral("sqlite_temp_master")
                                    : SchemaTableName(schema);
    QString text = GetStringValue(QStringLiteral("select SQL from ") + schemaTable + condition);
    // A plain name is looked for in the default schema first and among the temporary triggers
    // second, the reverse of GetObjectDDL. The result is not cached.
    if (text.isEmpty() && !ownSchema)
        text = GetStringValue(QStringLiteral("select SQL from sqlite_temp_master") + condition);
    return text;
}

bool TDLSQLiteDatabase::IsVirtualTable(const QString& TableName)
{
    const QString text = GetObjectDDL(QString(), TableName);
    // Searching for two words is cheaper than parsing and settles most names, a missing object
    // with its empty text among them. An ordinary table may hold both words, say in column names,
    // so the parser has the last word.
    const QString upper = text.toUpper();
    if (!upper.contains(QLatin1StringView("USING")) || !upper.contains(QLatin1StringView("VIRTUAL")))
        return false;
    return TSQLiteParser::GetParser(text)->GetMainSQLCommand() == scCreateVirtualTable;
}

bool TDLSQLiteDatabase::IsVirtualTable(const QString& TableName, QString& ModuleName)
{
    // Cleared first, so a caller that passes a used string does not find an old module name after
    // a false result.
    ModuleName.clear();
    if (!IsVirtualTable(TableName))
        return false;
    // The text comes from the cache that the test above has filled. If it yields no create virtual
    // table statement, the result is still true and ModuleName stays empty.
    const TOwned<TSQLStmt> stmt = ParseSingleStatementOrNil(GetObjectDDL(QString(), TableName));
    if (const auto* create = dynamic_cast<const TCreateVirtualTableStmt*>(stmt.get()))
        ModuleName = create->ModuleName;
    return true;
}

bool TDLSQLiteDatabase::IsTable(const QString& ObjectName)
{
    // A virtual table is a different command to the parser and gives false here, although
    // GetTableNames lists it.
    return TSQLiteParser::GetParser(GetObjectDDL(QString(), ObjectName))->GetMainSQLCommand() ==
           scCreateTable;
}

bool TDLSQLiteDatabase::IsFtsVirtualTable(const QString& TableName)
{
    QString module;
    if (!IsVirtualTable(TableName, module))
        return false;
    // Module names compare without regard to case, as the create statement may write FTS5 or fts5.
    return module.compare(QLatin1StringView("fts3"), Qt::CaseInsensitive) == 0 ||
           module.compare(QLatin1StringView("fts4"), Qt::CaseInsensitive) == 0 ||
           module.compare(QLatin1StringView("fts5"), Qt::CaseInsensitive) == 0;
}

bool TDLSQLiteDatabase::IsWithoutRowID(const QString& TableName)
{
    const QString text = GetObjectDDL(QString(), TableName);
    // The option is read from the stored create text. A missing object has an empty text, which
    // gives false without going to the parser.
    return !text.isEmpty() && TSQLiteParser::GetParser(text)->IsWithoutRowID();
}

bool TDLSQLiteDatabase::IsStrict(const QString& TableName)
{
    const QString text = GetObjectDDL(QString(), TableName);
    // Same way as IsWithoutRowID: no stored text means false, and the text usually comes from the
    // cache.
    return !text.isEmpty() && TSQLiteParser::GetParser(text)->IsStrict();
}

bool TDLSQLiteDatabase::IsShadowTable(const QString& TableName)
{
    // The engine takes a table for a shadow table only when what comes before an
    // underscore of its name names a virtual table: without one, there is nothing to ask.
    if (!TableName.contains(u'_'))
        return false;
    // Without the table list the suffix rules decide, by looking for the virtual table that the
    // rest of the name points to.
    if (!SupportsTableList())
        return IsFtsShadowTable(TableName) || IsRtreeShadowTable(TableName);
    QString schema;
    QString table;
    SplitQualifiedName(TableName, schema, table);
    const auto rows = GetRecordSet(QStringLiteral("pragma ") + QuoteIdentifier(DefaultSchemaName(schema)) +
                                   QStringLiteral(".table_list(") + QuoteIdentifier(table) + u')');
    // The count is tested first because a table that does not exist gives no row to read the type
    // from.
    return rows->RecordCount() > 0 && rows->GetValueByName(0, QStringLiteral("type"))
                                              .compare(QLatin1StringView("shadow"), Qt::CaseInsensitive) == 0;
}

bool TDLSQLiteDatabase::IsShadowEntry(const QString& Name, bool TableListRead, const QStringList& ShadowSet)
{
    // An empty ShadowSet cannot stand for a list that was not read, hence the separate flag.
    if (!TableListRead)
        return IsFtsShadowTable(Name) || IsRtreeShadowTable(Name);
    // The set holds bare names of one schema, so the schema is taken off before the search. Name
    // has to belong to the schema the set was read from.
    QString schema;
    QString table;
    SplitQualifiedName(Name, schema, table);
    return ShadowSet.contains(table, Qt::CaseInsensitive);
}

bool TDLSQLiteDatabase::ShadowSuffixHolds(const QString& TableName, const QString& Suffix,
                                          std::initializer_list<const char*> Modules)
{
    // The suffix is tested first because the next step may read the schema and parse a text.
    if (!EndsWithText(TableName, Suffix))
        return false;
    QString module;
    // For "aux.docs_content" the 8 characters of "_content" are cut off, which leaves "aux.docs";
    // the schema stays in front, so the virtual table is looked for beside its shadow table.
    if (!IsVirtualTable(TableName.left(TableName.size() - Suffix.size()), module))
        return false;
    return std::any_of(Modules.begin(), Modules.end(), [&module](const char* accepted) {
        return module.compare(QLatin1StringView(accepted), Qt::CaseInsensitive) == 0;
    });
}

bool TDLSQLiteDatabase::IsFtsShadowTable(const QString& TableName)
{
    // A suffix counts only together with a module listed for it: docs_idx is a shadow table if
    // docs uses fts5, but not if it uses fts4.
    static const TShadowRule rules[] = {
        {"_content", {"fts3", "fts4", "fts5"}},
        {"_segdir", {"fts3", "fts4"}},
        {"_segments", {"fts3", "fts4"}},
        {"_stat", {"fts4"}},
        {"_docsize", {"fts4", "fts5"}},
        {"_config", {"fts5"}},
        {"_data", {"fts5"}},
        {"_idx", {"fts5"}},
    };
    return std::any_of(std::begin(rules), std::end(rules), [&](const TShadowRule& rule) {
        return ShadowSuffixHolds(TableName, QString::fromLatin1(rule.Suffix), rule.Modules);
    });
}

bool TDLSQLiteDatabase::IsRtreeShadowTable(const QString& TableName)
{
    // For map_rowid the table map must exist as an rtree or rtree_i32 table; an ordinary table map
    // makes the answer false.
    for (const char* suffix : {"_node", "_rowid", "_parent"})
        if (ShadowSuffixHolds(TableName, QString::fromLatin1(suffix), {"rtree", "rtree_i32"}))
            return true;
    return false;
}

QString TDLSQLiteDatabase::GetUniqueTableName(const QString& DatabaseName, const QString& Prefix)
{
    // With "Copy" as prefix and Copy1 and Copy2 taken, the third round returns Copy3. Gaps are
    // filled, as counting starts at 1 on every call.
    for (int n = 1;; ++n) {
        const QString name = Prefix + QString::number(n);
        // The schema serves the test alone: the returned name is bare, and the caller has to put
        // the schema before it. Nothing reserves the name until a table is made.
        if (!TableExists(JoinQualifiedName(DatabaseName, name)))
            return name;
    }
}

QString TDLSQLiteDatabase::TableSelectSQL(const QString& TableName, const QString& RowID, const QString& List)
{
    // The alias fixes the name of the result column, as the engine may otherwise report the name
    // of the integer primary key column that rowid stands for. RowID and List go in as they are,
    // so any quoting is up to the caller.
    const QString rowid = RowID.isEmpty() ? QString() : QStringLiteral("%1 as %1, ").arg(RowID);
    return QStringLiteral("select ") + rowid + List + QStringLiteral(" from ") +
           QuoteQualifiedName(TableName);
}

QString TDLSQLiteDatabase::GetSelectSQL(const QString& TableName, const QStringList& Fields)
{
    QStringList quoted;
    for (const QString& field : Fields)
        quoted.append(QuoteIdentifier(field));
    const QString list = quoted.isEmpty() ? QStringLiteral("*") : quoted.join(QStringLiteral(", "));
    // A row id is asked for only where the name is a table; a view gets the plain column list.
    const QString text =
        TableSelectSQL(TableName, TableExists(TableName) ? GetRowIDFieldName(TableName) : QString(), list);
    // The text is tried out before it is handed back, because some virtual tables refuse a plain
    // select.
    if (IsValidSQL(text))
        return text;
    QString schema;
    QString table;
    SplitQualifiedName(TableName, schema, table);
    // Full-text tables have a hidden column named like the table, and match is applied to that
    // one. It is a second try, used if the engine accepts it.
    const QString docids = QStringLiteral("select docid from ") + QuoteQualifiedName(TableName) +
                           QStringLiteral(" where ") + QuoteIdentifier(table) + QStringLiteral(" match '%'");
    // If neither text is valid, the plain select goes back, so the caller gets a statement in any
    // case and has to expect an error when running it.
    return IsValidSQL(docids) ? docids : text;
}

int TDLSQLiteDatabase::PageCount()
{
    if (!Connected())
        return 0;
    // An error while reading becomes 0, the same as a closed connection, so callers have to take 0
    // as "not known". Attached databases are not counted.
    try {
        return GetStringValue(QStringLiteral("pragma [main].page_count")).toInt();
    } catch (const std::exception&) {
        return 0;
    }
}

int TDLSQLiteDatabase::PageSize()
{
    if (!Connected())
        return 0;
    // As in PageCount, 0 stands for "not known" and must be ruled out before dividing by it. With
    // both known, 10 pages of 4096 bytes make a main database of 40960 bytes.
    try {
        return GetStringValue(QStringLiteral("pragma [main].page_size")).toInt();
    } catch (const std::exception&) {
        return 0;
    }
}
