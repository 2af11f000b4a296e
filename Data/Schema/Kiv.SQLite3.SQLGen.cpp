#include "Kiv.SQLite3.SQLGen.h"

#include "Kiv.Data.SQLLiterals.h"
#include "Kiv.SQLite3.Parser.h"

#include <QRegularExpression>

namespace {

const QString CRLF = QStringLiteral("\r\n");
const QString StatementEnd = QStringLiteral(";");
const QString ScriptGap = QStringLiteral("\r\n\r\n");

struct TSplitName
{
    QString Schema;
    QString Name;
};

TSplitName Split(const QString& name)
{
    TSplitName result;
    SplitQualifiedName(name, result.Schema, result.Name);
    return result;
}

// The schema given, else the name's own, else "main".
QString ChosenSchema(const QString& schema, const QString& ownSchema)
{
    return DefaultSchemaName(schema.isEmpty() ? ownSchema : schema);
}

void FillTypeName(TTypeName& typeName, const TBaseFieldInfo* field)
{
    typeName.Names = field->GetSQLType().split(u' ', Qt::SkipEmptyParts);
    typeName.Size = field->GetSize();
    typeName.Precision = field->GetPrecision();
    typeName.Scale = field->GetScale();
}

TOwned<TExpr> ExprOrNull(const QString& text)
{
    return text.isEmpty() ? TOwned<TExpr>() : MakeSQL<TExpr>(text);
}

TOwned<TIndexColumn> MakeIndexColumn(const TBaseIndexFieldInfo* column)
{
    const auto* sqliteColumn = dynamic_cast<const TSQLiteIndexFieldInfo*>(column);
    const QString expression = sqliteColumn ? sqliteColumn->GetExpression() : QString();
    const QString collation = sqliteColumn ? sqliteColumn->GetCollate() : QString();
    return MakeSQL<TIndexColumn>(ExprOrNull(expression), column->GetFieldName(), collation,
                                 column->GetSortOrder());
}

TOwned<TForeignKeyClause> MakeForeignKeyClause(const TSQLiteForeignKeyInfo* key)
{
    auto clause = MakeSQL<TForeignKeyClause>();
    clause->ParentTable = key->GetParentTableName();
    clause->ParentColumns = key->GetParentKey();
    clause->OnDeleteAction = key->GetOnDeleteAction();
    clause->OnUpdateAction = key->GetOnUpdateAction();
    clause->MatchIdentifier = key->GetMatchIdentifier();
    clause->Deferrable = key->GetDeferrable();
    clause->Initially = key->GetInitially();
    return clause;
}

// "ALTER TABLE " and the table's schema ("main" when none) and bare name, quoted.
QString AlterTablePrefix(const TBaseTableInfo* table)
{
    const TSplitName name = Split(table->GetFullTableName());
    return QStringLiteral("ALTER TABLE ") + JoinQualifiedName(DefaultSchemaName(name.Schema), name.Name);
}

QStringList ArgumentLines(const QString& text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines;
    for (const QString& line : text.split(lineBreak))
        if (!line.trimmed().isEmpty())
            lines.append(line);
    return lines;
}

QString DeleteAll(const QString& schema, const QString& tableName)
{
    TDeleteStmt stmt;
    stmt.QualifiedTableName()->DatabaseName = schema;
    stmt.QualifiedTableName()->TableName = tableName;
    return stmt.Text();
}

QString DropTable(const QString& schema, const QString& tableName)
{
    TDropTableStmt stmt;
    stmt.IfExists = true;
    stmt.DatabaseName = schema;
    stmt.TableName = tableName;
    return stmt.Text();
}

} // namespace

TBaseIndexInfo* FindPrimaryKeyIndex(const TBaseTableInfo* table)
{
    for (int i = 0; i < table->GetIndexes()->Count(); ++i) {
        TBaseIndexInfo* index = table->GetIndexes()->Items(i);
        if (index->GetOptions().testFlag(ixPrimary) && index->GetIndexFields()->Count() > 0)
            return index;
    }
    return nullptr;
}

QString GenerateBaseCreateTable(const TBaseTableInfo* table, bool omitConstraints, const QString& tableName)
{
    TCreateTableStmt stmt;
    stmt.Temporary = table->GetIsTemporary();
    stmt.TableName = Split(tableName.isEmpty() ? table->GetTableName() : tableName).Name;
    for (int i = 0; i < table->GetFields()->Count(); ++i) {
        const TBaseFieldInfo* field = table->GetFields()->Items(i);
        auto def = MakeSQL<TColumnDef>(field->GetFieldName());
        FillTypeName(def->TypeName(), field);
        def->NotNull = !omitConstraints && field->GetNotNull();
        stmt.ColumnDefs.Add(std::move(def));
    }
    if (const TBaseIndexInfo* key = omitConstraints ? nullptr : FindPrimaryKeyIndex(table)) {
        for (int i = 0; i < key->GetIndexFields()->Count(); ++i) {
            const TBaseIndexFieldInfo* column = key->GetIndexFields()->Items(i);
            stmt.PrimaryKeyColumns.Add(MakeSQL<TIndexColumn>(TOwned<TExpr>(), column->GetFieldName(),
                                                             QString(), column->GetSortOrder()));
        }
    }
    return stmt.Text();
}

TOwned<TColumnDef> BuildColumnDef(const TSQLiteTableInfo* table, const TSQLiteFieldInfo* field,
                                  bool omitConstraints)
{
    auto def = MakeSQL<TColumnDef>(field->GetFieldName());
    FillTypeName(def->TypeName(), field);
    if (omitConstraints)
        return def;

    const TKivObjectList<TSQLitePrimaryKeyFieldInfo>* keyColumns = table->GetPrimaryKeyColumns();
    if (!table->PrimaryKeyIsTableConstraint() && keyColumns->Count() == 1 &&
        SameTextAscii(keyColumns->Items(0)->GetFieldName(), field->GetFieldName())) {
        const TSQLitePrimaryKeyFieldInfo* key = keyColumns->Items(0);
        def->PrimaryKey = true;
        def->PrimaryKeyConstraintName = table->GetPrimaryKeyConstraintName();
        def->PrimaryKeyOrderDir = key->GetSortOrder();
        def->PrimaryKeyConflictClause = table->GetPrimaryKeyConflictClause();
        // The engine takes AUTOINCREMENT only on a column declared exactly INTEGER.
        def->PrimaryKeyAutoincrement =
            key->GetAutoincrement() && SameTextAscii(field->GetSQLType(), QStringLiteral("INTEGER"));
    }

    def->NotNull = field->GetNotNull();
    def->NotNullConstraintName = field->GetNotNullConstraintName();
    def->NotNullConflictClause = field->GetNotNullConflictClause();
    def->Unique = field->GetUnique();
    def->UniqueConstraintName = field->GetUniqueConstraintName();
    def->UniqueConflictClause = field->GetUniqueConflictClause();
    def->CollateConstraintName = field->GetCollateConstraintName();
    def->CollateValue = field->GetCollateValue();
    def->DefaultConstraintName = field->GetDefaultConstraintName();
    if (!field->GetDefaultValue().isEmpty())
        def->DefaultValue = TVariant(field->GetDefaultValue());
    def->GeneratedConstraintName = field->GetGeneratedConstraintName();
    def->GeneratedExpr = field->GetGeneratedExpr();
    def->GeneratedStorage = field->GetGeneratedStorage();

    const TKivObjectList<TSQLiteForeignKeyInfo>* keys = table->GetForeignKeys();
    for (int i = 0; i < keys->Count(); ++i) {
        const TSQLiteForeignKeyInfo* key = keys->Items(i);
        if (key->IsTableConstraint() || !SameIdentifier(key->GetChildKey().front(), field->GetFieldName()))
            continue;
        auto reference = MakeSQL<TForeignKeyColumnConstraint>(key->GetConstraintName());
        reference->SetForeignKeyClause(MakeForeignKeyClause(key));
        def->ForeignKeys.Add(std::move(reference));
    }
    const TKivObjectList<TSQLiteCheckConstraintInfo>* checks = field->GetCheckConstraints();
    for (int i = 0; i < checks->Count(); ++i) {
        auto check = MakeSQL<TCheckConstraint>(checks->Items(i)->GetConstraintName());
        check->ExprText = checks->Items(i)->GetExpression();
        def->CheckConstraints.Add(std::move(check));
    }
    return def;
}

QString GenerateCreateTable(const TSQLiteTableInfo* table, bool omitConstraints)
{
    TCreateTableStmt stmt;
    stmt.Temporary = table->GetIsTemporary();
    stmt.WithoutRowid = table->GetWithoutRowID();
    stmt.Strict = table->GetStrict();
    const TSplitName name = Split(table->GetFullTableName());
    stmt.DatabaseName = table->GetIsTemporary() ? name.Schema : DefaultSchemaName(name.Schema);
    stmt.TableName = name.Name;
    for (int i = 0; i < table->GetFields()->Count(); ++i)
        if (const auto* field = dynamic_cast<const TSQLiteFieldInfo*>(table->GetFields()->Items(i)))
            stmt.ColumnDefs.Add(BuildColumnDef(table, field, omitConstraints));
    if (omitConstraints)
        return stmt.Text();

    const TKivObjectList<TSQLitePrimaryKeyFieldInfo>* keyColumns = table->GetPrimaryKeyColumns();
    if (keyColumns->Count() > 0 && table->PrimaryKeyIsTableConstraint()) {
        stmt.PrimaryKeyConstraintName = table->GetPrimaryKeyConstraintName();
        stmt.PrimaryKeyConflictClause = table->GetPrimaryKeyConflictClause();
        stmt.PrimaryKeyAutoincrement = keyColumns->Count() == 1 && keyColumns->Items(0)->GetAutoincrement();
        for (int i = 0; i < keyColumns->Count(); ++i)
            stmt.PrimaryKeyColumns.Add(MakeIndexColumn(keyColumns->Items(i)));
    }
    const TKivObjectList<TSQLiteCheckConstraintInfo>* checks = table->GetCheckConstraints();
    for (int i = 0; i < checks->Count(); ++i) {
        auto check = MakeSQL<TCheckConstraint>(checks->Items(i)->GetConstraintName());
        check->ExprText = checks->Items(i)->GetExpression();
        check->ConflictClause = checks->Items(i)->GetConflictClause();
        stmt.CheckConstraints.Add(std::move(check));
    }
    const TKivObjectList<TSQLiteUniqueConstraintInfo>* uniques = table->GetUniqueConstraints();
    for (int i = 0; i < uniques->Count(); ++i) {
        const TSQLiteUniqueConstraintInfo* unique = uniques->Items(i);
        auto constraint = MakeSQL<TUniqueTableConstraint>(unique->GetConstraintName());
        constraint->ConflictClause = unique->GetConflictClause();
        for (int j = 0; j < unique->GetFields()->Count(); ++j)
            constraint->Columns.Add(MakeIndexColumn(unique->GetFields()->Items(j)));
        stmt.UniqueConstraints.Add(std::move(constraint));
    }
    const TKivObjectList<TSQLiteForeignKeyInfo>* keys = table->GetForeignKeys();
    for (int i = 0; i < keys->Count(); ++i) {
        const TSQLiteForeignKeyInfo* key = keys->Items(i);
        if (!key->IsTableConstraint())
            continue;
        auto constraint = MakeSQL<TForeignKeyTableConstraint>(key->GetConstraintName());
        constraint->Columns = key->GetChildKey();
        constraint->SetForeignKeyClause(MakeForeignKeyClause(key));
        stmt.ForeignKeys.Add(std::move(constraint));
    }
    return stmt.Text();
}

QString GenerateBaseCreateIndex(const TBaseTableInfo* table, const TBaseIndexInfo* index,
                                const QString& tableName)
{
    TCreateIndexStmt stmt;
    stmt.Unique = index->GetOptions().testFlag(ixUnique);
    stmt.IndexName = index->GetIndexName();
    stmt.TableName = Split(tableName.isEmpty() ? table->GetTableName() : tableName).Name;
    for (int i = 0; i < index->GetIndexFields()->Count(); ++i) {
        const TBaseIndexFieldInfo* column = index->GetIndexFields()->Items(i);
        stmt.Columns.Add(MakeSQL<TIndexColumn>(TOwned<TExpr>(), column->GetFieldName(), QString(),
                                               column->GetSortOrder()));
    }
    return stmt.Text();
}

QString GenerateCreateIndex(const TSQLiteTableInfo* table, const TSQLiteIndexInfo* index)
{
    TCreateIndexStmt stmt;
    const TSplitName name = Split(table->GetFullTableName());
    stmt.DatabaseName = DefaultSchemaName(name.Schema);
    stmt.TableName = name.Name;
    stmt.IndexName = index->GetIndexName();
    stmt.Unique = index->GetOptions().testFlag(ixUnique);
    if (!index->GetWhere().isEmpty())
        stmt.Where()->SetText(index->GetWhere());
    for (int i = 0; i < index->GetIndexFields()->Count(); ++i)
        stmt.Columns.Add(MakeIndexColumn(index->GetIndexFields()->Items(i)));
    return stmt.Text();
}

QString GenerateCreateTrigger(const QString& targetName, const TSQLiteTriggerInfo* trigger)
{
    TCreateTriggerStmt stmt;
    stmt.Temporary = trigger->GetIsTemporary();
    const TSplitName target = Split(targetName);
    stmt.DatabaseName = DefaultSchemaName(target.Schema);
    stmt.TableName = target.Name;
    stmt.TriggerName = trigger->GetTriggerName();
    stmt.Columns = trigger->GetColumns();
    stmt.WhenClause = trigger->GetWhenClause();
    stmt.DatabaseEvent = trigger->GetDatabaseEvent();
    stmt.TriggerAction = trigger->GetTriggerAction();
    if (!trigger->GetWhenExpression().isEmpty())
        stmt.WhenExpression()->SetText(trigger->GetWhenExpression());
    stmt.SetTriggerBody(trigger->GetTriggerBody());
    return stmt.Text();
}

QString GenerateCreateTrigger(const TBaseTableInfo* table, const TSQLiteTriggerInfo* trigger)
{
    return GenerateCreateTrigger(table->GetTableName(), trigger);
}

QString GenerateCreateTrigger(const TBaseViewInfo* view, const TSQLiteTriggerInfo* trigger)
{
    return GenerateCreateTrigger(view->GetViewName(), trigger);
}

QString GenerateTableScript(const TSQLiteTableInfo* table)
{
    QString script = GenerateCreateTable(table, false) + StatementEnd;
    for (int i = 0; i < table->GetIndexes()->Count(); ++i) {
        const TBaseIndexInfo* index = table->GetIndexes()->Items(i);
        const auto* sqliteIndex = dynamic_cast<const TSQLiteIndexInfo*>(index);
        script +=
            ScriptGap +
            (sqliteIndex ? GenerateCreateIndex(table, sqliteIndex) : GenerateBaseCreateIndex(table, index)) +
            StatementEnd;
    }
    for (int i = 0; i < table->GetTriggers()->Count(); ++i) {
        const TBaseTriggerInfo* trigger = table->GetTriggers()->Items(i);
        const auto* sqliteTrigger = dynamic_cast<const TSQLiteTriggerInfo*>(trigger);
        script += ScriptGap +
                  (sqliteTrigger ? GenerateCreateTrigger(table, sqliteTrigger) : trigger->GetSQL()) +
                  StatementEnd;
    }
    return script;
}

QString GenerateCreateView(const TSQLiteViewInfo* view)
{
    TCreateViewStmt stmt;
    stmt.Temporary = view->GetIsTemporary();
    const TSplitName name = Split(view->GetFullViewName());
    stmt.DatabaseName = view->GetIsTemporary() ? name.Schema : DefaultSchemaName(name.Schema);
    stmt.ViewName = name.Name;
    stmt.Columns = view->GetColumns();
    TOwned<TSQLStmt> select = ParseSingleStatementOrNil(view->GetAsClause());
    if (select && select->SQLCommand == scSelect)
        stmt.SetSelectStmt(std::move(select));
    else
        stmt.SetSelectSQL(view->GetAsClause());
    return stmt.Text();
}

QString GenerateViewScript(const TSQLiteViewInfo* view)
{
    QString script = GenerateCreateView(view) + StatementEnd;
    for (int i = 0; i < view->GetTriggers()->Count(); ++i)
        script += ScriptGap + GenerateCreateTrigger(view, view->GetTriggers()->Items(i)) + StatementEnd;
    return script;
}

QString GenerateCreateVirtualTable(const TSQLiteVirtualTableInfo* table)
{
    TCreateVirtualTableStmt stmt;
    const TSplitName name = Split(table->GetTableName());
    stmt.DatabaseName = DefaultSchemaName(name.Schema);
    stmt.TableName = name.Name;
    stmt.ModuleName = table->GetModuleName();
    stmt.Arguments = ArgumentLines(table->GetModuleArguments());
    return stmt.Text();
}

QString GenerateDeleteAll(const QString& schema, const QString& tableName)
{
    const TSplitName name = Split(tableName);
    return DeleteAll(ChosenSchema(schema, name.Schema), name.Name);
}

QString GenerateDeleteAll(const QString& schema, const TBaseTableInfo* table)
{
    return GenerateDeleteAll(schema, table->GetFullTableName());
}

QString GenerateDeleteAll(const QString& schema, const TSQLiteVirtualTableInfo* table)
{
    return GenerateDeleteAll(schema, table->GetFullTableName());
}

QString GenerateDropTable(const QString& schema, const QString& tableName)
{
    const TSplitName name = Split(tableName);
    return DropTable(ChosenSchema(schema, name.Schema), name.Name);
}

QString GenerateDropTable(const QString& schema, const TBaseTableInfo* table)
{
    return GenerateDropTable(schema, table->GetFullTableName());
}

QString GenerateDropTable(const QString& schema, const TSQLiteVirtualTableInfo* table)
{
    return GenerateDropTable(schema, table->GetFullTableName());
}

QString GenerateDropIndex(const TBaseTableInfo* table, const TBaseIndexInfo* index)
{
    TDropIndexStmt stmt;
    stmt.DatabaseName = DefaultSchemaName(Split(table->GetFullTableName()).Schema);
    stmt.IndexName = index->GetIndexName();
    return stmt.Text();
}

QString GenerateDropTrigger(const QString& schema, const TBaseTriggerInfo* trigger)
{
    TDropTriggerStmt stmt;
    stmt.DatabaseName = DefaultSchemaName(schema);
    stmt.TriggerName = trigger->GetTriggerName();
    return stmt.Text();
}

QString GenerateDropTrigger(const TBaseTableInfo* table, const TBaseTriggerInfo* trigger)
{
    return GenerateDropTrigger(Split(table->GetFullTableName()).Schema, trigger);
}

QString GenerateDropView(const TBaseViewInfo* view)
{
    TDropViewStmt stmt;
    stmt.IfExists = true;
    const TSplitName name = Split(view->GetFullViewName());
    stmt.DatabaseName = DefaultSchemaName(name.Schema);
    stmt.ViewName = name.Name;
    return stmt.Text();
}

QString GenerateRenameTable(const QString& oldName, const QString& newName)
{
    TAlterTableStmt stmt;
    const TSplitName old = Split(oldName);
    stmt.DatabaseName = DefaultSchemaName(old.Schema);
    stmt.TableName = old.Name;
    stmt.IsRename = true;
    stmt.NewTableName = Split(newName).Name;
    return stmt.Text();
}

QString GenerateRenameTable(const TBaseTableInfo* table, const QString& newName)
{
    return GenerateRenameTable(table->GetFullTableName(), newName);
}

QString GenerateRenameTable(const TSQLiteVirtualTableInfo* table, const QString& newName)
{
    return GenerateRenameTable(table->GetFullTableName(), newName);
}

QString GenerateAddColumn(const TSQLiteTableInfo* table, const TSQLiteFieldInfo* field)
{
    TAlterTableStmt stmt;
    const TSplitName name = Split(table->GetFullTableName());
    stmt.DatabaseName = DefaultSchemaName(name.Schema);
    stmt.TableName = name.Name;
    stmt.IsAddColumn = true;
    stmt.UseColumn = true;
    stmt.SetColumnDef(BuildColumnDef(table, field, false));
    return stmt.Text();
}

QString GenerateColumnDefinition(const TSQLiteTableInfo* table, const TSQLiteFieldInfo* field)
{
    return BuildColumnDef(table, field, false)->Text();
}

QString GenerateDropColumn(const TBaseTableInfo* table, const QString& columnName)
{
    return AlterTablePrefix(table) + QStringLiteral(" DROP COLUMN ") + QuoteIdentifier(columnName);
}

QString GenerateRenameColumn(const TBaseTableInfo* table, const QString& oldName, const QString& newName)
{
    return AlterTablePrefix(table) + QStringLiteral(" RENAME COLUMN ") + QuoteIdentifier(oldName) +
           QStringLiteral(" TO ") + QuoteIdentifier(newName);
}

QString GenerateAlterColumnNotNull(const TBaseTableInfo* table, const QString& columnName, bool notNull,
                                   const QString& conflictClause)
{
    QString text = AlterTablePrefix(table) + QStringLiteral(" ALTER COLUMN ") + QuoteIdentifier(columnName);
    if (!notNull)
        return text + QStringLiteral(" DROP NOT NULL");
    text += QStringLiteral(" SET NOT NULL");
    if (!conflictClause.isEmpty())
        text += QStringLiteral(" ON CONFLICT ") + conflictClause;
    return text;
}

QString GenerateAddCheckConstraint(const TBaseTableInfo* table, const TSQLiteCheckConstraintInfo* check)
{
    QString text = AlterTablePrefix(table) + QStringLiteral(" ADD ");
    if (!check->GetConstraintName().isEmpty())
        text += QStringLiteral("CONSTRAINT ") + QuoteIdentifier(check->GetConstraintName()) + u' ';
    return text + QStringLiteral("CHECK (") + check->GetExpression() + u')';
}

QString GenerateDropConstraint(const TBaseTableInfo* table, const QString& constraintName)
{
    return AlterTablePrefix(table) + QStringLiteral(" DROP CONSTRAINT ") + QuoteIdentifier(constraintName);
}

QString GenerateBegin()
{
    return TBeginStmt().Text();
}

QString GenerateCommit()
{
    return TCommitStmt().Text();
}

QString GenerateSavepoint(const QString& name)
{
    TSavepointStmt stmt;
    stmt.SavepointName = name;
    return stmt.Text();
}

QString GenerateRollbackTo(const QString& name)
{
    TRollbackStmt stmt;
    stmt.SavepointName = name;
    return stmt.Text();
}

QString GenerateRelease(const QString& name)
{
    TReleaseStmt stmt;
    stmt.SavepointName = name;
    return stmt.Text();
}

QString GeneratePragma(const QString& schema, const QString& pragmaName, const QString& value)
{
    TPragmaStmt stmt;
    stmt.DatabaseName = schema;
    stmt.PragmaName = pragmaName;
    stmt.Value = value;
    return stmt.Text();
}

QString GeneratePragma(const QString& schema, const QString& pragmaName, qint64 value)
{
    return GeneratePragma(schema, pragmaName, QString::number(value));
}

QString GenerateCopyData(const QString& sourceName, const QString& destName, const TColumnMappings& mapping)
{
    TSQLBuilder builder;
    builder.AppendKeyword(QStringLiteral("INSERT INTO "));
    builder.AppendObject(FullyQualifiedName(destName));
    builder.AppendKeyword(QStringLiteral("("));
    for (int i = 0; i < mapping.Count(); ++i) {
        if (i > 0)
            builder.AppendKeyword(QStringLiteral(", "));
        builder.AppendIdentifier(mapping.Items(i)->GetDestField());
    }
    builder.AppendKeyword(QStringLiteral(")"));
    builder.Append(CRLF);
    builder.AppendKeyword(QStringLiteral("SELECT "));
    for (int i = 0; i < mapping.Count(); ++i) {
        if (i > 0)
            builder.Append(QStringLiteral(", "));
        builder.AppendIdentifier(mapping.Items(i)->GetSourceField());
    }
    builder.Append(CRLF);
    builder.AppendKeyword(QStringLiteral("FROM "));
    builder.AppendObject(FullyQualifiedName(sourceName));
    return builder.ToString();
}

QString GenerateSchemaSqlUpdate(const QString& schema, const QString& type, const QString& name,
                                const QString& sql)
{
    // Joined before quoting, so a schema name holding a dot stays one part.
    const QString schemaTable =
        SameTextAscii(schema, QStringLiteral("temp"))
            ? QStringLiteral("sqlite_temp_master")
            : JoinQualifiedName(DefaultSchemaName(schema), QStringLiteral("sqlite_master"));
    TSQLBuilder builder;
    builder.AppendKeyword(QStringLiteral("UPDATE "));
    builder.Append(TSQLBuilder::GetAsObject(schemaTable));
    builder.AppendKeyword(QStringLiteral(" SET "));
    builder.AppendIdentifier(QStringLiteral("sql"));
    builder.Append(QStringLiteral(" = ") + TextToSQLLiteral(sql));
    builder.AppendKeyword(QStringLiteral(" WHERE "));
    builder.AppendIdentifier(QStringLiteral("type"));
    builder.Append(QStringLiteral(" = ") + TextToSQLLiteral(type));
    builder.AppendKeyword(QStringLiteral(" AND "));
    builder.AppendIdentifier(QStringLiteral("name"));
    builder.Append(QStringLiteral(" = ") + TextToSQLLiteral(name));
    return builder.ToString();
}
