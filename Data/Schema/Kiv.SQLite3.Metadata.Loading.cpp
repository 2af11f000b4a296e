// Filling the SQLite model's items from schema rows: tables from their parsed CREATE
// TABLE (or from the connection when the text does not parse), with their indexes and
// triggers; views with the connection's columns and their parsed SELECT; virtual tables
// from the row.
#include "Kiv.SQLite3.Metadata.h"

#include "Kiv.SQLite3.DDLCache.h"
#include "Kiv.SQLite3.Parser.h"
#include "Kiv.SQLite3.SQLClasses.h"
#include "Kiv.System.ScopeExit.h"

#include <exception>

namespace {

const QString TempSchema = QStringLiteral("temp");

// Text of the parsed expression when there is one, otherwise the raw text the constraint kept.
QString ExprOrText(const TCheckConstraint& check)
{
    return check.Expr() ? check.Expr()->Text() : check.ExprText.ToString();
}

// Each entry is either a plain column or an expression, and just one of the two is set. For (name,
// lower(code)) the first item gets FieldName "name" and the second gets an Expression. The item is
// filled before it is added, so that observers of the list meet a finished one.
template <class Column>
void AddIndexColumns(TKivObjectListBase& target, const TSQLObjectList<TIndexColumn>& columns)
{
    for (const auto& column : columns) {
        auto* item = new Column;
        if (!column->ColumnName.isEmpty())
            item->SetFieldName(UnquoteIdentifier(column->ColumnName));
        else
            item->SetExpression(column->ExprText());
        item->SetCollate(UnquoteIdentifier(column->Collation));
        item->SetSortOrder(column->OrderDir);
        target.Add(item);
    }
}

// Serves both a REFERENCES on a column and a FOREIGN KEY of the table; onTable records which, so
// that the two can be told apart later. A clause without parent columns leaves ParentKey empty,
// and ResolveImplicitParentKeys fills it in once all tables are loaded.
TOwned<TSQLiteForeignKeyInfo> MakeForeignKey(const QString& name, const QStringList& childKey,
                                             TForeignKeyClause* clause, bool onTable)
{
    TOwned<TSQLiteForeignKeyInfo> key(new TSQLiteForeignKeyInfo);
    key->SetConstraintName(UnquoteIdentifier(name));
    key->OnTable = onTable;
    key->SetParentTableName(UnquoteIdentifier(clause->ParentTable));
    // Copies, because unquoting works in place and the originals belong to the parse tree or the
    // caller.
    QStringList child = childKey;
    UnquoteIdentifierList(child);
    key->SetChildKey(child);
    QStringList parent = clause->ParentColumns;
    UnquoteIdentifierList(parent);
    key->SetParentKey(parent);
    key->SetOnDeleteAction(clause->OnDeleteAction);
    key->SetOnUpdateAction(clause->OnUpdateAction);
    key->SetMatchIdentifier(clause->MatchIdentifier);
    key->SetDeferrable(clause->Deferrable);
    key->SetInitially(clause->Initially);
    return key;
}

TOwned<TSQLiteCheckConstraintInfo> MakeCheck(const TCheckConstraint& check)
{
    TOwned<TSQLiteCheckConstraintInfo> item(new TSQLiteCheckConstraintInfo);
    item->SetConstraintName(UnquoteIdentifier(check.ConstraintName));
    item->SetExpression(ExprOrText(check));
    item->SetConflictClause(check.ConflictClause);
    return item;
}

// One statement, parsed by the refresh's parser when there is one: making a parser for
// each of thousands of texts cost a good part of a first refresh. Errors read as those of
// ParseSingleStatement.
TOwned<TSQLStmt> ParseOne(TOwned<TSQLiteParser>* shared, const QString& sql)
{
    // The shared parser exists only while DoRefresh runs; a load at any other time takes this way.
    if (!shared || !*shared)
        return ParseSingleStatement(sql);
    TSQLiteParser& parser = **shared;
    bool parsed = false;
    try {
        // The parser skips a text it holds already, whose statement was taken.
        if (sql == parser.GetSQL())
            parser.SetSQL(QString());
        parser.SetSQL(sql);
        // Exactly one statement is accepted: an empty text or two statements in one text count as
        // a failure.
        parsed = parser.GetSuccessful() && parser.GetSQLList().Count() == 1;
    } catch (...) {
        shared->reset(new TSQLiteParser);
        throw;
    }
    // Taken out of the parser's list, so that the statement outlives the next SetSQL.
    if (parsed)
        return parser.GetSQLList().Extract(0);
    // Copied before the reset below, which frees the object that parser refers to.
    const QString error = parser.GetErrorMessage();
    // A parse that stopped short may leave some of its reading state behind.
    shared->reset(new TSQLiteParser);
    throw Exception(QStringLiteral("Parsing unsuccessful: ") + error);
}

// Parses sql and insists on the kind of statement the caller expects. The type is checked while
// stmt still owns the statement, so a mismatch frees it; release comes only after the check has
// passed.
template <class Stmt>
TOwned<Stmt> ParseAs(TOwned<TSQLiteParser>* shared, const QString& sql)
{
    TOwned<TSQLStmt> stmt = ParseOne(shared, sql);
    if (!dynamic_cast<Stmt*>(stmt.get()))
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    return TOwned<Stmt>(static_cast<Stmt*>(stmt.release()));
}

// The program's own exceptions carry a QString, which is used as it is; the bytes of any other are
// read as UTF-8.
QString MessageOf(const std::exception& error)
{
    const auto* own = dynamic_cast<const Exception*>(&error);
    return own ? own->Message() : QString::fromUtf8(error.what());
}

// Closes an item's update bracket however its load ends.
template <class Item>
class TItemUpdate
{
public:
    // The item is not owned and must outlive the bracket. Brackets may nest: LoadTable opens one
    // inside that of AddTable.
    explicit TItemUpdate(Item* item) : FItem(item) { FItem->BeginUpdate(); }
    ~TItemUpdate() { FItem->EndUpdate(); }
    TItemUpdate(const TItemUpdate&) = delete;
    TItemUpdate& operator=(const TItemUpdate&) = delete;

private:
    Item* FItem;
};

void LoadTrigger(TSQLiteTriggerInfo* trigger, const TDDLItem* row, TOwned<TSQLiteParser>* parser)
{
    // The text is stored before it is parsed, so a trigger that does not parse still shows its
    // SQL.
    trigger->SetSQL(row->SQL);
    if (row->SQL.isEmpty())
        return;
    TOwned<TCreateTriggerStmt> stmt = ParseAs<TCreateTriggerStmt>(parser, row->SQL);
    trigger->SetColumns(stmt->Columns);
    trigger->SetTriggerBody(stmt->TriggerBody());
    trigger->SetWhenClause(stmt->WhenClause);
    trigger->SetDatabaseEvent(stmt->DatabaseEvent);
    trigger->SetTriggerAction(stmt->TriggerAction);
    trigger->SetWhenExpression(stmt->WhenExpression() ? stmt->WhenExpression()->Text() : QString());
}

template <class Owner>
void FillTriggers(Owner* owner, const TDDLItem* row, TOwned<TSQLiteParser>* parser)
{
    owner->GetTriggers()->Clear();
    for (const TDDLItem* triggerRow : row->Triggers()) {
        auto* trigger = new TSQLiteTriggerInfo;
        // Listed before it is loaded: when the parse throws, the owner keeps the trigger with its
        // name, and the exception ends the loop, leaving later triggers out.
        owner->GetTriggers()->Add(trigger);
        trigger->SetTriggerName(triggerRow->ShortName);
        // The trigger's own database decides: a temporary trigger on a main view is
        // temporary, and an editor must recreate it as one.
        trigger->SetIsTemporary(SameIdentifier(triggerRow->DatabaseName, TempSchema));
        LoadTrigger(trigger, triggerRow, parser);
    }
}

} // namespace

// A new object is held in its update bracket from the start: its name and its entry in
// the list would each rebuild its script, which its load replaces anyway. The bracket
// closes only once the list holds the object, which may free it when taking it fails.
void TDLSQLiteMetadata::AddTable(const TDDLItem* row)
{
    auto* table = new TSQLiteTableInfo;
    table->BeginUpdate();
    table->SetTableName(row->ShortName);
    GetTables()->Add(TOwned<TBaseTableInfo>(table));
    const TScopeExit loaded([table] { table->EndUpdate(); });
    LoadTable(table, row);
}

void TDLSQLiteMetadata::AddView(const TDDLItem* row)
{
    auto* view = new TSQLiteViewInfo;
    view->BeginUpdate();
    view->SetViewName(row->ShortName);
    GetViews()->Add(TOwned<TBaseViewInfo>(view));
    const TScopeExit loaded([view] { view->EndUpdate(); });
    LoadView(view, row);
}

void TDLSQLiteMetadata::AddVirtualTable(const TDDLItem* row)
{
    auto* table = new TSQLiteVirtualTableInfo;
    table->BeginUpdate();
    table->SetTableName(row->ShortName);
    FVirtualTables->Add(TOwned<TSQLiteVirtualTableInfo>(table));
    const TScopeExit loaded([table] { table->EndUpdate(); });
    LoadVirtualTable(table, row);
}

// Loads a new table or reloads a known one, in two attempts. The first reads everything from the
// CREATE texts; if any of that throws, the second takes the columns from the connection. The first
// error is still raised at the end, so the caller learns of it although the table is usable.
void TDLSQLiteMetadata::LoadTable(TSQLiteTableInfo* tableInfo, const TDDLItem* row)
{
    TItemUpdate update(tableInfo);
    try {
        tableInfo->SetTableName(row->ShortName);
        tableInfo->OriginalName = row->ShortName;
        // ParseTableDefinition reads its text back from the item, so this has to come before it.
        tableInfo->SetSQL(row->SQL);
        tableInfo->SetIsShadow(row->IsShadow);
        tableInfo->SetIsTemporary(SameIdentifier(row->DatabaseName, TempSchema));
        tableInfo->SetIsSystemTable(row->IsSystem);
        std::exception_ptr first;
        try {
            ParseTableDefinition(tableInfo);
            LoadIndexes(tableInfo, row);
            LoadTriggers(tableInfo, row);
        } catch (...) {
            first = std::current_exception();
        }
        if (first) {
            // The columns the engine reports are better than none.
            ReadFields(tableInfo->GetTableName(), tableInfo->GetFields());
            // Both clear their list first, so running them a second time leaves no duplicates. If
            // one throws again, that error is the one reported.
            LoadIndexes(tableInfo, row);
            LoadTriggers(tableInfo, row);
            // Skips RefreshDDL and goes on to the handler below, which adds the table's name.
            std::rethrow_exception(first);
        }
        tableInfo->RefreshDDL();
    } catch (const std::exception& error) {
        // The inner message is kept behind the table's name: for "orders" the text reads Error
        // refreshing schema for table "orders": Parsing unsuccessful: and then the parser's
        // message.
        throw Exception(QStringLiteral("Error refreshing schema for table \"%1\": %2")
                            .arg(tableInfo->GetTableName(), MessageOf(error)));
    }
}

// Rebuilds the columns, keys and constraints from the stored CREATE TABLE. A reloaded item still
// holds those of its former text, so the lists are emptied first; the fields are emptied only once
// the parse has succeeded.
void TDLSQLiteMetadata::ParseTableDefinition(TSQLiteTableInfo* tableInfo)
{
    tableInfo->PrimaryKeyOnTable = false;
    tableInfo->SetPrimaryKeyConflictClause(QString());
    tableInfo->SetPrimaryKeyConstraintName(QString());
    tableInfo->GetPrimaryKeyColumns()->Clear();
    tableInfo->GetCheckConstraints()->Clear();
    tableInfo->GetUniqueConstraints()->Clear();
    tableInfo->GetForeignKeys()->Clear();

    TOwned<TCreateTableStmt> create = ParseAs<TCreateTableStmt>(&FLoadParser, tableInfo->GetSQL());
    tableInfo->SetWithoutRowID(create->WithoutRowid);
    tableInfo->SetStrict(create->Strict);
    // A CREATE TABLE ... AS SELECT lists no column definitions to read; the exception makes
    // LoadTable ask the connection for the columns.
    if (create->AsSelectStmt())
        throw Exception(QStringLiteral("Could not extract column information"));
    tableInfo->GetFields()->Clear();
    for (const auto& def : create->ColumnDefs) {
        const TColumnDef::TConstraintParts& parts = def->Constraints();
        TOwned<TBaseFieldInfo> made = CreateFieldInfo();
        auto* field = static_cast<TSQLiteFieldInfo*>(made.get());
        field->SetFieldName(UnquoteIdentifier(def->ColumnName));
        // A type may consist of several words: UNSIGNED, BIG and INT become "UNSIGNED BIG INT".
        // Size, precision and scale are kept apart from the name.
        field->SetSQLType(def->TypeName().Names.join(u' '));
        field->SetSize(def->TypeName().Size());
        field->SetPrecision(def->TypeName().Precision());
        field->SetScale(def->TypeName().Scale());
        field->SetPKDisplay(def->PrimaryKey);
        field->SetFKDisplay(QString());
        // A PRIMARY KEY written on the column: its conflict clause and constraint name are kept on
        // the table, as for a key of the table, while PrimaryKeyOnTable stays false to remember
        // where it was written.
        if (def->PrimaryKey) {
            auto* key = new TSQLitePrimaryKeyFieldInfo;
            key->SetFieldName(field->GetFieldName());
            key->SetSortOrder(parts.PrimaryKeyOrderDir);
            key->SetAutoincrement(def->PrimaryKeyAutoincrement);
            tableInfo->GetPrimaryKeyColumns()->Add(key);
            tableInfo->SetPrimaryKeyConflictClause(parts.PrimaryKeyConflictClause);
            tableInfo->SetPrimaryKeyConstraintName(UnquoteIdentifier(parts.PrimaryKeyConstraintName));
        }
        field->SetNotNull(def->NotNull);
        field->SetNotNullConstraintName(UnquoteIdentifier(parts.NotNullConstraintName));
        field->SetNotNullConflictClause(parts.NotNullConflictClause);
        field->SetUnique(def->Unique);
        field->SetUniqueConstraintName(UnquoteIdentifier(parts.UniqueConstraintName));
        field->SetUniqueConflictClause(parts.UniqueConflictClause);
        field->SetCollateConstraintName(UnquoteIdentifier(parts.CollateConstraintName));
        field->SetCollateValue(UnquoteIdentifier(parts.CollateValue));
        field->SetDefaultConstraintName(UnquoteIdentifier(parts.DefaultConstraintName));
        // An empty variant means the column has no DEFAULT and gives a null string.
        field->SetDefaultValue(parts.DefaultValue.IsEmpty() ? QString() : VarToStr(parts.DefaultValue));
        field->SetGeneratedConstraintName(UnquoteIdentifier(parts.GeneratedConstraintName));
        field->SetGeneratedExpr(parts.GeneratedExpr);
        field->SetGeneratedStorage(parts.GeneratedStorage);
        // Here the child key is the one column being defined, and false marks the key as written
        // on the column.
        for (const auto& reference : def->ForeignKeys)
            tableInfo->GetForeignKeys()->Add(MakeForeignKey(reference->ConstraintName, {def->ColumnName},
                                                            reference->ForeignKeyClause(), false));
        for (const auto& check : def->CheckConstraints)
            field->GetCheckConstraints()->Add(MakeCheck(*check));
        // field points into made, so the item is handed over only after its last use in this loop.
        tableInfo->GetFields()->Add(std::move(made));
    }
    // A PRIMARY KEY written as a table constraint. For PRIMARY KEY (a, b) two key items are added,
    // both get the AUTOINCREMENT setting of the constraint, and fields a and b are marked for
    // display. An entry that is an expression has no field name and marks no field.
    if (!create->PrimaryKeyColumns.IsEmpty()) {
        tableInfo->PrimaryKeyOnTable = true;
        tableInfo->SetPrimaryKeyConstraintName(UnquoteIdentifier(create->PrimaryKeyConstraintName));
        tableInfo->SetPrimaryKeyConflictClause(create->PrimaryKeyConflictClause);
        AddIndexColumns<TSQLitePrimaryKeyFieldInfo>(*tableInfo->GetPrimaryKeyColumns(),
                                                    create->PrimaryKeyColumns);
        auto& keys = *tableInfo->GetPrimaryKeyColumns();
        for (int i = 0; i < keys.Count(); ++i) {
            keys.Items(i)->SetAutoincrement(create->PrimaryKeyAutoincrement);
            if (!keys.Items(i)->GetFieldName().isEmpty())
                if (TBaseFieldInfo* field = tableInfo->FieldByName(keys.Items(i)->GetFieldName()))
                    field->SetPKDisplay(true);
        }
    }
    // These follow the keys written on columns, so the list holds column keys first and table keys
    // after them.
    for (const auto& key : create->ForeignKeys)
        tableInfo->GetForeignKeys()->Add(
            MakeForeignKey(key->ConstraintName, key->Columns, key->ForeignKeyClause(), true));
    for (const auto& check : create->CheckConstraints)
        tableInfo->GetCheckConstraints()->Add(MakeCheck(*check));
    // Only the UNIQUE constraints of the table become items here; one written on a column stays a
    // flag of its field.
    for (const auto& unique : create->UniqueConstraints) {
        auto* item = new TSQLiteUniqueConstraintInfo;
        item->SetConstraintName(UnquoteIdentifier(unique->ConstraintName));
        item->SetConflictClause(unique->ConflictClause);
        AddIndexColumns<TSQLiteIndexFieldInfo>(*item->GetFields(), unique->Columns);
        tableInfo->GetUniqueConstraints()->Add(item);
    }
    // The grid shows, per child column, the parent column it points at.
    auto& keys = *tableInfo->GetForeignKeys();
    for (int k = 0; k < keys.Count(); ++k) {
        const TSQLiteForeignKeyInfo* key = keys.Items(k);
        const QStringList child = key->GetChildKey();
        const QStringList parent = key->GetParentKey();
        // A key that names no parent columns has, for instance, one child and no parent entry at
        // this point, so nothing is shown for it.
        if (child.size() != parent.size())
            continue;
        for (qsizetype j = 0; j < child.size(); ++j)
            if (auto* field = static_cast<TSQLiteFieldInfo*>(tableInfo->FieldByName(child[j]))) {
                QString display = field->GetFKDisplay();
                // A column that takes part in two foreign keys shows both parents, separated by a
                // comma.
                if (!display.isEmpty())
                    display += QStringLiteral(", ");
                field->SetFKDisplay(display +
                                    JoinQualifiedNameIfNeeded(key->GetParentTableName(), parent[j]));
            }
    }
}

void TDLSQLiteMetadata::LoadIndexes(TSQLiteTableInfo* tableInfo, const TDDLItem* row)
{
    tableInfo->GetIndexes()->Clear();
    for (const TDDLItem* indexRow : row->Indexes()) {
        // The engine's own indexes of PRIMARY KEY and UNIQUE have no text.
        if (indexRow->SQL.isEmpty())
            continue;
        auto* index = new TSQLiteIndexInfo;
        // As with triggers, the index joins the list before its text is parsed, so a failing one
        // is still listed by name and SQL.
        tableInfo->GetIndexes()->Add(index);
        index->SetIndexName(indexRow->Name);
        index->SetSQL(indexRow->SQL);
        TOwned<TCreateIndexStmt> stmt = ParseAs<TCreateIndexStmt>(&FLoadParser, indexRow->SQL);
        if (stmt->Unique)
            index->SetOptions(ixUnique);
        // Empty for an index that covers all rows; otherwise the condition of a partial index.
        index->SetWhere(stmt->Where() ? stmt->Where()->Text() : QString());
        AddIndexColumns<TSQLiteIndexFieldInfo>(*index->GetIndexFields(), stmt->Columns);
    }
}

void TDLSQLiteMetadata::LoadTriggers(TSQLiteTableInfo* tableInfo, const TDDLItem* row)
{
    FillTriggers(tableInfo, row, &FLoadParser);
}

void TDLSQLiteMetadata::LoadViewTriggers(TSQLiteViewInfo* viewInfo, const TDDLItem* row)
{
    FillTriggers(viewInfo, row, &FLoadParser);
}

// Needs the item's SQL to be set already. The SELECT comes from the parsed tree when there is one
// and otherwise from the text the statement kept.
void TDLSQLiteMetadata::ParseViewDefinition(TSQLiteViewInfo* viewInfo)
{
    TOwned<TCreateViewStmt> stmt = ParseAs<TCreateViewStmt>(&FLoadParser, viewInfo->GetSQL());
    viewInfo->SetAsClause(stmt->SelectStmt() ? stmt->SelectStmt()->Text() : stmt->SelectSQL());
    viewInfo->SetColumns(stmt->Columns);
}

void TDLSQLiteMetadata::LoadView(TSQLiteViewInfo* viewInfo, const TDDLItem* row)
{
    TItemUpdate update(viewInfo);
    try {
        viewInfo->SetViewName(row->ShortName);
        viewInfo->SetSQL(row->SQL);
        viewInfo->SetIsTemporary(SameIdentifier(row->DatabaseName, TempSchema));
        try {
            ReadFields(viewInfo->GetViewName(), viewInfo->GetFields());
        } catch (const std::exception&) {
            // A view whose columns the engine cannot describe still loads.
        }
        LoadViewTriggers(viewInfo, row);
        ParseViewDefinition(viewInfo);
        viewInfo->RefreshDDL();
    } catch (const std::exception& error) {
        throw Exception(QStringLiteral("Error refreshing schema for view \"%1\": %2")
                            .arg(viewInfo->GetViewName(), MessageOf(error)));
    }
}

// The module name and arguments come ready from the row, so no CREATE text is parsed here. A parse
// error recorded in the row is raised only after they are set, and before the connection is asked
// for the columns.
void TDLSQLiteMetadata::LoadVirtualTable(TSQLiteVirtualTableInfo* item, const TDDLItem* row)
{
    TItemUpdate update(item);
    try {
        item->SetTableName(row->ShortName);
        item->SetSQL(row->SQL);
        item->RefreshDDL();
        item->SetModuleName(row->ModuleName);
        item->SetModuleArguments(row->ModuleArguments);
        if (!row->ParseError.isEmpty())
            throw Exception(row->ParseError);
        ReadFields(item->GetTableName(), item->GetFields());
    } catch (const std::exception& error) {
        throw Exception(QStringLiteral("Error refreshing schema for table \"%1\": %2")
                            .arg(item->GetTableName(), MessageOf(error)));
    }
}

// Replaces fields with what the connection reports, or leaves the list empty without a connection.
// Only the values a record carries are set: key marks, collation, checks and constraint names keep
// the defaults of a new field.
void TDLSQLiteMetadata::ReadFields(const QString& name, TKivObjectList<TBaseFieldInfo>* fields)
{
    fields->Clear();
    if (!GetDatabase())
        return;
    TFieldRecordArray records;
    GetDatabase()->GetFields(name, records);
    for (const TFieldRecord& record : records) {
        TOwned<TBaseFieldInfo> field = CreateFieldInfo();
        field->SetFieldName(record.FieldName);
        field->SetSQLType(record.SQLType);
        // The field holds these three as text, because a parsed definition supplies them that way.
        field->SetSize(QString::number(record.Size));
        field->SetPrecision(QString::number(record.Precision));
        field->SetScale(QString::number(record.Scale));
        field->SetNotNull(record.Required);
        field->SetDefaultValue(record.DefaultValue);
        fields->Add(std::move(field));
    }
}
