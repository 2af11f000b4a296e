/*
 * Parses one CREATE TABLE statement and copies its parse tree into a new table item. The columns
 * come first, each bringing along the checks, primary key and foreign keys written inside its
 * definition; the table-level constraints follow in a second pass. Names lose one level of quotes
 * on the way, and both passes share the helpers that build foreign keys and read check texts. The
 * whole fill runs inside one BeginUpdate and EndUpdate pair.
 */
#include "SchemaLoaderForTests.h"

#include "Kiv.SQLite3.Parser.h"

namespace {

QString ExprOrText(const TCheckConstraint& check)
{
    // The parsed expression wins; the stored text is used only when there is no expression tree.
    return check.Expr() ? check.Expr()->Text() : check.ExprText.ToString();
}

template <class Column>
void AddIndexColumns(TKivObjectList<Column>& target, const TSQLObjectList<TIndexColumn>& columns)
{
    for (const auto& column : columns) {
        auto* item = new Column;
        // An entry without a column name is an expression, so its text is kept instead and the
        // item's field name stays unset.
        if (!column->ColumnName.isEmpty())
            item->SetFieldName(UnquoteIdentifier(column->ColumnName));
        else
            item->SetExpression(column->ExprText());
        item->SetCollate(UnquoteIdentifier(column->Collation));
        item->SetSortOrder(column->OrderDir);
        target.Add(item);
    }
}

// Serves both forms of foreign key: onTable is false for a REFERENCES clause inside a column and
// true for a table constraint. Names must arrive still quoted, because the unquoting happens here.
TSQLiteForeignKeyInfo* MakeForeignKey(const QString& name, const QStringList& childKey,
                                      TForeignKeyClause* clause, bool onTable)
{
    auto* key = new TSQLiteForeignKeyInfo;
    key->SetConstraintName(UnquoteIdentifier(name));
    key->OnTable = onTable;
    key->SetParentTableName(UnquoteIdentifier(clause->ParentTable));
    // Unquoting changes the list in place, so it works on copies and leaves the caller's list and
    // the parse tree as they were.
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

} // namespace

TOwned<TSQLiteTableInfo> LoadTableForTest(const QString& sql)
{
    TOwned<TSQLStmt> stmt = ParseSingleStatement(sql);
    // Only a borrowed view: stmt owns the tree and has to live until the last read from create.
    auto* create = dynamic_cast<TCreateTableStmt*>(stmt.get());
    // The cast gives null for any other kind of statement, which ends the load before a table is
    // made.
    if (!create)
        throw Exception(QStringLiteral("not a CREATE TABLE statement"));
    TOwned<TSQLiteTableInfo> table(new TSQLiteTableInfo);
    table->BeginUpdate();
    const QString schema = UnquoteIdentifier(create->DatabaseName);
    const QString name = UnquoteIdentifier(create->TableName);
    // A missing schema and main, in any ASCII case, both give the bare name: main.t1 and t1 load
    // alike, while aux.t1 keeps its prefix. The parts are unquoted first so that the comparison
    // sees plain text and quotes return only where needed.
    table->SetTableName(schema.isEmpty() || SameTextAscii(schema, QStringLiteral("main"))
                            ? QuoteIdentifierIfNeeded(name)
                            : JoinQualifiedNameIfNeeded(schema, name));
    table->SetIsTemporary(create->Temporary || create->Temp);
    table->SetWithoutRowID(create->WithoutRowid);
    table->SetStrict(create->Strict);
    for (const auto& def : create->ColumnDefs) {
        auto* field = new TSQLiteFieldInfo;
        field->SetFieldName(UnquoteIdentifier(def->ColumnName));
        // The words of the type are joined with single spaces; size, precision and scale are
        // stored separately and do not appear in this text.
        field->SetSQLType(def->TypeName().Names.join(u' '));
        field->SetSize(def->TypeName().Size);
        field->SetPrecision(def->TypeName().Precision);
        field->SetScale(def->TypeName().Scale);
        field->SetNotNull(def->NotNull);
        field->SetNotNullConstraintName(UnquoteIdentifier(def->NotNullConstraintName));
        field->SetNotNullConflictClause(def->NotNullConflictClause);
        field->SetUnique(def->Unique);
        field->SetUniqueConstraintName(UnquoteIdentifier(def->UniqueConstraintName));
        field->SetUniqueConflictClause(def->UniqueConflictClause);
        field->SetCollateConstraintName(UnquoteIdentifier(def->CollateConstraintName));
        field->SetCollateValue(UnquoteIdentifier(def->CollateValue));
        field->SetDefaultConstraintName(UnquoteIdentifier(def->DefaultConstraintName));
        // An empty variant means that there is no default, and it becomes a null string.
        field->SetDefaultValue(def->DefaultValue.IsEmpty() ? QString() : VarToStr(def->DefaultValue));
        field->SetGeneratedConstraintName(UnquoteIdentifier(def->GeneratedConstraintName));
        field->SetGeneratedExpr(def->GeneratedExpr);
        field->SetGeneratedStorage(def->GeneratedStorage);
        for (const auto& check : def->CheckConstraints) {
            auto* item = new TSQLiteCheckConstraintInfo;
            item->SetConstraintName(UnquoteIdentifier(check->ConstraintName));
            item->SetExpression(ExprOrText(*check));
            field->GetCheckConstraints()->Add(item);
        }
        table->GetFields()->Add(field);
        // The key column reuses the field's name, which is already unquoted. PrimaryKeyOnTable is
        // left alone here, which keeps this form apart from a table-level key.
        if (def->PrimaryKey) {
            auto* key = new TSQLitePrimaryKeyFieldInfo;
            key->SetFieldName(field->GetFieldName());
            key->SetSortOrder(def->PrimaryKeyOrderDir);
            key->SetAutoincrement(def->PrimaryKeyAutoincrement);
            table->GetPrimaryKeyColumns()->Add(key);
            table->SetPrimaryKeyConstraintName(UnquoteIdentifier(def->PrimaryKeyConstraintName));
            table->SetPrimaryKeyConflictClause(def->PrimaryKeyConflictClause);
            field->SetPKDisplay(true);
        }
        // Passes the raw column name, not the field's, since MakeForeignKey unquotes it and a
        // second pass could strip quotes that belong to the name.
        for (const auto& reference : def->ForeignKeys)
            table->GetForeignKeys()->Add(MakeForeignKey(reference->ConstraintName, {def->ColumnName},
                                                        reference->ForeignKeyClause(), false));
    }
    if (!create->PrimaryKeyColumns.IsEmpty()) {
        // Set only for a key written as a table constraint, even when it has a single column.
        table->PrimaryKeyOnTable = true;
        AddIndexColumns(*table->GetPrimaryKeyColumns(), create->PrimaryKeyColumns);
        // The flag belongs to a key column, so it is carried over only when the key has exactly
        // one; for a key on (a, b) it is not set.
        if (create->PrimaryKeyAutoincrement && table->GetPrimaryKeyColumns()->Count() == 1)
            table->GetPrimaryKeyColumns()->Items(0)->SetAutoincrement(true);
        table->SetPrimaryKeyConstraintName(UnquoteIdentifier(create->PrimaryKeyConstraintName));
        table->SetPrimaryKeyConflictClause(create->PrimaryKeyConflictClause);
    }
    for (const auto& check : create->CheckConstraints) {
        auto* item = new TSQLiteCheckConstraintInfo;
        item->SetConstraintName(UnquoteIdentifier(check->ConstraintName));
        item->SetExpression(ExprOrText(*check));
        // Taken over for table-level checks only; the column checks above carry just a name and an
        // expression.
        item->SetConflictClause(check->ConflictClause);
        table->GetCheckConstraints()->Add(item);
    }
    for (const auto& unique : create->UniqueConstraints) {
        auto* item = new TSQLiteUniqueConstraintInfo;
        item->SetConstraintName(UnquoteIdentifier(unique->ConstraintName));
        item->SetConflictClause(unique->ConflictClause);
        AddIndexColumns(*item->GetFields(), unique->Columns);
        table->GetUniqueConstraints()->Add(item);
    }
    // Here one key can span several columns: FOREIGN KEY (a, b) makes a single item with a
    // two-name child key.
    for (const auto& key : create->ForeignKeys)
        table->GetForeignKeys()->Add(
            MakeForeignKey(key->ConstraintName, key->Columns, key->ForeignKeyClause(), true));
    // Closes the update opened before the first setter, so the caller receives the table with that
    // update finished.
    table->EndUpdate();
    return table;
}
