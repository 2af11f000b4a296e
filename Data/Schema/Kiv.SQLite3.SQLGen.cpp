/*
 * Turns schema objects and plain names into SQLite statement text; nothing is executed here.
 * Functions fill a statement node and return its Text(), or join the pieces themselves where they
 * write forms such as DROP COLUMN. Qualified names pass through Split, and an empty schema usually
 * becomes "main" on the way. For CREATE TABLE, the key shape, the column references and the last
 * type's words are worked out once and handed to MakeColumnDef for each column, while
 * BuildColumnDef gathers them afresh for a single column. The script functions then join the
 * object's CREATE text with those of its indexes or triggers, the object first.
 */
#include "Kiv.SQLite3.SQLGen.h"

#include "Kiv.Data.SQLLiterals.h"
#include "Kiv.SQLite3.Parser.h"

#include <QRegularExpression>

#include <vector>

namespace {

const QString CRLF = QStringLiteral("\r\n");
// Added by the script functions only; a function that generates a single statement returns it
// without this terminator.
const QString StatementEnd = QStringLiteral(";");
const QString ScriptGap = QStringLiteral("\r\n\r\n");

struct TSplitName
{
    QString Schema;
    QString Name;
};

// An empty Schema means the name carried none; callers decide whether that becomes "main" or stays
// empty.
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

// Texts most columns leave empty are set only when they hold something: a new node's
// texts start empty, and a column's constraint texts live out of line once one is set.
void SetText(TColumnDef& def, TCompactText TColumnDef::TConstraintParts::*to, const QString& text)
{
    if (!text.isEmpty())
        def.EditConstraints().*to = text;
}

// VARYING CHARACTER gives two words, and "long type" x gives "long type" and x. Runs of blanks
// yield no empty words, and an empty type yields no words at all.
void SplitTypeWords(TCompactTextList& names, const QString& type)
{
    // Each word straight into its text, with no list of words in between. A quoted word
    // ("long type name", [a b]) keeps its blanks: split there, it would come back as
    // separately quoted pieces and change the declared type.
    const QStringView text(type);
    QChar closing; // the quote that ends the quoted part the scan is in
    qsizetype start = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!closing.isNull()) {
            // A doubled quote inside a quoted word closes it here and opens it again on the next
            // character, so the word still holds together.
            if (c == closing)
                closing = QChar();
        } else if (c == u' ') {
            // start is -1 between words, so a second blank in a row adds nothing.
            if (start >= 0)
                names.append(TCompactText(text.mid(start, i - start)));
            start = -1;
        } else {
            if (start < 0)
                start = i;
            if (c == u'"' || c == u'\'' || c == u'`')
                closing = c;
            else if (c == u'[')
                closing = u']';
        }
    }
    // start is still 0 only when no unquoted blank was met after a first word at the very
    // beginning, so the whole text is that word, as with DECIMAL(10,2).
    if (start == 0)
        names.append(TCompactText(type)); // one word: the text itself, shared where it can be
    else if (start > 0)
        names.append(TCompactText(text.mid(start)));
}

// The type words of the column written last: a table's columns mostly repeat a few
// declared types, whose words are then shared instead of split and copied again.
class TTypeWords
{
public:
    // Use one instance per table and call it column by column. Types are compared exactly, so
    // integer and INTEGER are split separately and each keeps its spelling.
    void Fill(TCompactTextList& names, const QString& type)
    {
        if (!FFilled || type != FType) {
            // SplitTypeWords appends, so without a new list the words of the previous type would
            // stay in front.
            FNames = TCompactTextList();
            SplitTypeWords(FNames, type);
            FType = type;
            FFilled = true;
        }
        names = FNames;
    }

private:
    bool FFilled = false;
    QString FType;
    TCompactTextList FNames;
};

// Into the type of a new column definition.
void FillTypeName(TTypeName& typeName, const TBaseFieldInfo* field, TTypeWords& words)
{
    words.Fill(typeName.Names, field->GetSQLType());
    typeName.SetSize(field->GetSize());
    typeName.SetPrecision(field->GetPrecision());
    typeName.SetScale(field->GetScale());
}

// The items of a list that still belong to owner. An item leaving its list has lost its
// Owner already while the list still holds it (the holder announces the change, and so
// regenerates its script, before the list lets go), and is not written.
template <class T>
std::vector<const T*> Members(const TKivObjectList<T>& list, const TObject* owner)
{
    // The pointers are borrowed and keep the list's order; they hold only as long as the list
    // keeps its items. The owner passed must be the object the items name as theirs, such as the
    // field for its own checks.
    std::vector<const T*> items;
    if (list.Count() == 0)
        return items;
    items.reserve(std::size_t(list.Count()));
    for (int i = 0; i < list.Count(); ++i) {
        const T* item = list.Items(i);
        if (item && item->GetOwner() == owner)
            items.push_back(item);
    }
    return items;
}

// The key columns written, and whether they form a table constraint (a column constraint
// cannot carry several columns or a collation).
struct TKeyShape
{
    // Columns can be empty while OnTable is true, because the table's flag alone sets it; a writer
    // of the table constraint has to test both.
    std::vector<const TSQLitePrimaryKeyFieldInfo*> Columns;
    bool OnTable = false;
};

// Decides where PRIMARY KEY is written. One plain column goes to MakeColumnDef; two columns, one
// column with a collation, or the table's own flag send it to the table constraint in
// GenerateCreateTable. Both read the same shape, so the key is not written twice.
TKeyShape KeyShape(const TSQLiteTableInfo* table)
{
    TKeyShape shape{Members(*table->GetPrimaryKeyColumns(), table)};
    shape.OnTable = table->PrimaryKeyOnTable || shape.Columns.size() > 1 ||
                    (shape.Columns.size() == 1 && !shape.Columns.front()->GetCollate().isEmpty());
    return shape;
}

// An empty text gives a null node rather than an expression without content.
TOwned<TExpr> ExprOrNull(const QString& text)
{
    return text.isEmpty() ? TOwned<TExpr>() : MakeSQL<TExpr>(text);
}

// Serves key, UNIQUE and index columns alike. A column that is not a TSQLiteIndexFieldInfo has no
// expression or collation to offer and is written with its name and sort order.
TOwned<TIndexColumn> MakeIndexColumn(const TBaseIndexFieldInfo* column)
{
    const auto* sqliteColumn = dynamic_cast<const TSQLiteIndexFieldInfo*>(column);
    const QString expression = sqliteColumn ? sqliteColumn->GetExpression() : QString();
    const QString collation = sqliteColumn ? sqliteColumn->GetCollate() : QString();
    return MakeSQL<TIndexColumn>(ExprOrNull(expression), column->GetFieldName(), collation,
                                 column->GetSortOrder());
}

// Used for both the column and the table form of a foreign key. The child columns are not part of
// the clause: the column form implies its column, and the table form sets them on its constraint.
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
    // Ends without a blank, so what a caller appends has to begin with one.
    return QStringLiteral("ALTER TABLE ") + JoinQualifiedName(DefaultSchemaName(name.Schema), name.Name);
}

QStringList ArgumentLines(const QString& text)
{
    // \r\n comes first in the pattern, so a Windows line break is matched as one break and not as
    // two.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines;
    // Each line that is not blank becomes one module argument, with its own leading and trailing
    // blanks kept.
    for (const QString& line : text.split(lineBreak))
        if (!line.trimmed().isEmpty())
            lines.append(line);
    return lines;
}

// Without a WHERE the statement empties the table. The schema is used as given, so callers resolve
// it with ChosenSchema first.
QString DeleteAll(const QString& schema, const QString& tableName)
{
    TDeleteStmt stmt;
    stmt.QualifiedTableName()->SetDatabaseName(schema);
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

// The first primary index with at least one column wins; one without columns is passed over, so no
// empty key list gets written. The result still belongs to the table and is null when there is no
// such index.
TBaseIndexInfo* FindPrimaryKeyIndex(const TBaseTableInfo* table)
{
    for (int i = 0; i < table->GetIndexes()->Count(); ++i) {
        TBaseIndexInfo* index = table->GetIndexes()->Items(i);
        if (index->GetOptions().testFlag(ixPrimary) && index->GetIndexFields()->Count() > 0)
            return index;
    }
    return nullptr;
}

// The form for tables known only by their base class. A schema in the name is dropped, tableName
// replaces the table's own name when given, and omitConstraints leaves just names and types.
QString GenerateBaseCreateTable(const TBaseTableInfo* table, bool omitConstraints, const QString& tableName)
{
    TCreateTableStmt stmt;
    stmt.Temporary = table->GetIsTemporary();
    stmt.TableName = Split(tableName.isEmpty() ? table->GetTableName() : tableName).Name;
    TTypeWords words;
    for (int i = 0; i < table->GetFields()->Count(); ++i) {
        const TBaseFieldInfo* field = table->GetFields()->Items(i);
        auto def = MakeSQL<TColumnDef>(field->GetFieldName());
        FillTypeName(def->TypeName(), field, words);
        def->NotNull = !omitConstraints && field->GetNotNull();
        stmt.ColumnDefs.Add(std::move(def));
    }
    // With omitConstraints the key is not even looked up. Otherwise it goes to the statement's key
    // list, also when it has a single column.
    if (const TBaseIndexInfo* key = omitConstraints ? nullptr : FindPrimaryKeyIndex(table)) {
        for (int i = 0; i < key->GetIndexFields()->Count(); ++i) {
            const TBaseIndexFieldInfo* column = key->GetIndexFields()->Items(i);
            stmt.PrimaryKeyColumns.Add(MakeSQL<TIndexColumn>(TOwned<TExpr>(), column->GetFieldName(),
                                                             QString(), column->GetSortOrder()));
        }
    }
    return stmt.Text();
}

namespace {

// The foreign keys written as a REFERENCES clause, each with its one child column unquoted:
// found once per table, not once per column.
struct TColumnReference
{
    QString Column;
    // Borrowed from the table, which must outlive the list of references.
    const TSQLiteForeignKeyInfo* Key;
};

std::vector<TColumnReference> ColumnReferences(const TSQLiteTableInfo* table)
{
    std::vector<TColumnReference> references;
    // Takes exactly the keys that GenerateCreateTable skips in its own loop, so a foreign key is
    // written in one of the two places. Such a key must have a child column, because constFirst
    // needs a non-empty list.
    for (const TSQLiteForeignKeyInfo* key : Members(*table->GetForeignKeys(), table))
        if (!key->IsTableConstraint())
            references.push_back({UnquoteIdentifier(key->GetChildKey().constFirst()), key});
    // Unquoted here and again on the field's side in MakeColumnDef, so the two match however each
    // was quoted.
    return references;
}

// Builds one column from data the caller worked out for the whole table. The caller also keeps
// words alive across columns, so repeated types are split once.
TOwned<TColumnDef> MakeColumnDef(const TSQLiteTableInfo* table, const TSQLiteFieldInfo* field,
                                 bool omitConstraints, const TKeyShape& key,
                                 const std::vector<TColumnReference>& references, TTypeWords& words)
{
    using TParts = TColumnDef::TConstraintParts;
    auto def = MakeSQL<TColumnDef>(field->GetFieldName());
    FillTypeName(def->TypeName(), field, words);
    // The name and type are already set at this point, so a column without constraints still keeps
    // its declared type.
    if (omitConstraints)
        return def;

    // Only a key that KeyShape left off the table is written here, and only on the column that
    // bears its name.
    if (!key.OnTable && key.Columns.size() == 1 &&
        SameTextAscii(key.Columns.front()->GetFieldName(), field->GetFieldName())) {
        const TSQLitePrimaryKeyFieldInfo* column = key.Columns.front();
        def->PrimaryKey = true;
        SetText(*def, &TParts::PrimaryKeyConstraintName, table->GetPrimaryKeyConstraintName());
        SetText(*def, &TParts::PrimaryKeyOrderDir, column->GetSortOrder());
        SetText(*def, &TParts::PrimaryKeyConflictClause, table->GetPrimaryKeyConflictClause());
        // The engine takes AUTOINCREMENT only on a column declared exactly INTEGER.
        def->PrimaryKeyAutoincrement =
            column->GetAutoincrement() && SameTextAscii(field->GetSQLType(), QStringLiteral("INTEGER"));
    }

    def->NotNull = field->GetNotNull();
    SetText(*def, &TParts::NotNullConstraintName, field->GetNotNullConstraintName());
    SetText(*def, &TParts::NotNullConflictClause, field->GetNotNullConflictClause());
    def->Unique = field->GetUnique();
    SetText(*def, &TParts::UniqueConstraintName, field->GetUniqueConstraintName());
    SetText(*def, &TParts::UniqueConflictClause, field->GetUniqueConflictClause());
    SetText(*def, &TParts::CollateConstraintName, field->GetCollateConstraintName());
    SetText(*def, &TParts::CollateValue, field->GetCollateValue());
    SetText(*def, &TParts::DefaultConstraintName, field->GetDefaultConstraintName());
    // The default is stored as a variant, not as a compact text, so it cannot go through SetText
    // and repeats the same test for empty.
    if (!field->GetDefaultValue().isEmpty())
        def->EditConstraints().DefaultValue = TVariant(field->GetDefaultValue());
    SetText(*def, &TParts::GeneratedConstraintName, field->GetGeneratedConstraintName());
    SetText(*def, &TParts::GeneratedExpr, field->GetGeneratedExpr());
    SetText(*def, &TParts::GeneratedStorage, field->GetGeneratedStorage());

    if (!references.empty()) {
        const QString column = UnquoteIdentifier(field->GetFieldName());
        // There is no stop at the first match: a column with two single-column foreign keys gets
        // both REFERENCES clauses.
        for (const TColumnReference& reference : references) {
            if (!SameTextAscii(reference.Column, column))
                continue;
            auto constraint = MakeSQL<TForeignKeyColumnConstraint>(reference.Key->GetConstraintName());
            constraint->SetForeignKeyClause(MakeForeignKeyClause(reference.Key));
            def->ForeignKeys.Add(std::move(constraint));
        }
    }
    // These checks belong to the field and not to the table, so the field is the owner to compare
    // with; the table's own checks are added in GenerateCreateTable.
    for (const TSQLiteCheckConstraintInfo* item : Members(*field->GetCheckConstraints(), field)) {
        auto check = MakeSQL<TCheckConstraint>(item->GetConstraintName());
        check->ExprText = item->GetExpression();
        def->CheckConstraints.Add(std::move(check));
    }
    return def;
}

} // namespace

// For a single column on its own, as in ADD COLUMN. It scans the keys and references of the table
// on every call, so a loop over all columns should do as GenerateCreateTable does and share them.
TOwned<TColumnDef> BuildColumnDef(const TSQLiteTableInfo* table, const TSQLiteFieldInfo* field,
                                  bool omitConstraints)
{
    TTypeWords words;
    return MakeColumnDef(table, field, omitConstraints, KeyShape(table), ColumnReferences(table), words);
}

// Columns come first, each with its own constraints, then the constraints of the table. With
// omitConstraints both kinds are left out.
QString GenerateCreateTable(const TSQLiteTableInfo* table, bool omitConstraints)
{
    TCreateTableStmt stmt;
    stmt.Temporary = table->GetIsTemporary();
    stmt.WithoutRowid = table->GetWithoutRowID();
    stmt.Strict = table->GetStrict();
    const TSplitName name = Split(table->GetFullTableName());
    // A temporary table keeps an empty schema empty, because SQLite rejects CREATE TEMP TABLE with
    // a name qualified by main.
    stmt.DatabaseName = table->GetIsTemporary() ? name.Schema : DefaultSchemaName(name.Schema);
    stmt.TableName = name.Name;
    // Worked out once before the loop; the same key shape then decides below whether a table
    // constraint is due.
    const TKeyShape key = KeyShape(table);
    const std::vector<TColumnReference> references = ColumnReferences(table);
    TTypeWords words;
    // A field that is not a TSQLiteFieldInfo is passed over without an error, as is one that is
    // just leaving the list.
    for (const TBaseFieldInfo* column : Members(*table->GetFields(), table))
        if (const auto* field = dynamic_cast<const TSQLiteFieldInfo*>(column))
            stmt.ColumnDefs.Add(MakeColumnDef(table, field, omitConstraints, key, references, words));
    if (omitConstraints)
        return stmt.Text();

    // The counterpart of the test in MakeColumnDef: OnTable is true here and false there.
    if (!key.Columns.empty() && key.OnTable) {
        stmt.PrimaryKeyConstraintName = table->GetPrimaryKeyConstraintName();
        stmt.PrimaryKeyConflictClause = table->GetPrimaryKeyConflictClause();
        // SQLite allows AUTOINCREMENT only on a key of one column, so it is dropped for a
        // composite key.
        stmt.PrimaryKeyAutoincrement = key.Columns.size() == 1 && key.Columns.front()->GetAutoincrement();
        for (const TSQLitePrimaryKeyFieldInfo* column : key.Columns)
            stmt.PrimaryKeyColumns.Add(MakeIndexColumn(column));
    }
    for (const TSQLiteCheckConstraintInfo* item : Members(*table->GetCheckConstraints(), table)) {
        auto check = MakeSQL<TCheckConstraint>(item->GetConstraintName());
        check->ExprText = item->GetExpression();
        check->ConflictClause = item->GetConflictClause();
        stmt.CheckConstraints.Add(std::move(check));
    }
    for (const TSQLiteUniqueConstraintInfo* unique : Members(*table->GetUniqueConstraints(), table)) {
        auto constraint = MakeSQL<TUniqueTableConstraint>(unique->GetConstraintName());
        constraint->ConflictClause = unique->GetConflictClause();
        // The owner of these columns is the unique constraint, not the table; comparing with the
        // table would leave the list empty.
        for (const TSQLiteIndexFieldInfo* column : Members(*unique->GetFields(), unique))
            constraint->Columns.Add(MakeIndexColumn(column));
        stmt.UniqueConstraints.Add(std::move(constraint));
    }
    for (const TSQLiteForeignKeyInfo* foreignKey : Members(*table->GetForeignKeys(), table)) {
        // The column forms were already written through ColumnReferences.
        if (!foreignKey->IsTableConstraint())
            continue;
        auto constraint = MakeSQL<TForeignKeyTableConstraint>(foreignKey->GetConstraintName());
        constraint->Columns = foreignKey->GetChildKey();
        constraint->SetForeignKeyClause(MakeForeignKeyClause(foreignKey));
        stmt.ForeignKeys.Add(std::move(constraint));
    }
    return stmt.Text();
}

// The base form writes names and sort orders only and drops any schema from the table name;
// GenerateCreateIndex adds the schema, the WHERE condition, expressions and collations.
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
    // In SQLite the schema of CREATE INDEX qualifies the index name, while the table after ON
    // stays bare; hence the table's full name is split in two.
    stmt.DatabaseName = DefaultSchemaName(name.Schema);
    stmt.TableName = name.Name;
    stmt.IndexName = index->GetIndexName();
    stmt.Unique = index->GetOptions().testFlag(ixUnique);
    // The node behind Where() is touched only for a partial index, that is, when there is a
    // condition to set.
    if (!index->GetWhere().isEmpty())
        stmt.Where()->SetText(index->GetWhere());
    for (const TBaseIndexFieldInfo* column : Members(*index->GetIndexFields(), index))
        stmt.Columns.Add(MakeIndexColumn(column));
    return stmt.Text();
}

// targetName may be a table or a view and may carry a schema, which then becomes the schema of the
// statement. The two overloads below only supply that name.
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

// The table has to come first, since the indexes and triggers after it refer to it. Statements end
// in ; and are set apart by one empty line.
QString GenerateTableScript(const TSQLiteTableInfo* table)
{
    QString script = GenerateCreateTable(table, false) + StatementEnd;
    for (const TBaseIndexInfo* index : Members(*table->GetIndexes(), table)) {
        const auto* sqliteIndex = dynamic_cast<const TSQLiteIndexInfo*>(index);
        // An index known only by its base class gets the plain form, without a schema.
        script +=
            ScriptGap +
            (sqliteIndex ? GenerateCreateIndex(table, sqliteIndex) : GenerateBaseCreateIndex(table, index)) +
            StatementEnd;
    }
    for (const TBaseTriggerInfo* trigger : Members(*table->GetTriggers(), table)) {
        const auto* sqliteTrigger = dynamic_cast<const TSQLiteTriggerInfo*>(trigger);
        // A trigger that is no TSQLiteTriggerInfo has no parts to build from, so its own SQL text
        // is used.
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
    // The same rule as for temporary tables: the default "main" must not be put before a temporary
    // view.
    stmt.DatabaseName = view->GetIsTemporary() ? name.Schema : DefaultSchemaName(name.Schema);
    stmt.ViewName = name.Name;
    stmt.Columns = view->GetColumns();
    // A clause that parses as a SELECT is handed over as a node. Anything else, including a text
    // the parser cannot read, goes in unchanged, so the user's text is not lost.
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
    // No cast and no fallback is needed here, unlike in GenerateTableScript: the view's list
    // already yields SQLite triggers.
    for (const TSQLiteTriggerInfo* trigger : Members(*view->GetTriggers(), view))
        script += ScriptGap + GenerateCreateTrigger(view, trigger) + StatementEnd;
    return script;
}

QString GenerateCreateVirtualTable(const TSQLiteVirtualTableInfo* table)
{
    TCreateVirtualTableStmt stmt;
    const TSplitName name = Split(table->GetTableName());
    stmt.DatabaseName = DefaultSchemaName(name.Schema);
    stmt.TableName = name.Name;
    stmt.ModuleName = table->GetModuleName();
    // The arguments are edited as text with one argument per line, so a line break separates them
    // and a comma does not.
    stmt.Arguments = ArgumentLines(table->GetModuleArguments());
    return stmt.Text();
}

// A schema passed in wins over the one in the name: an empty schema with aux.t empties aux.t,
// while temp with aux.t empties temp.t.
QString GenerateDeleteAll(const QString& schema, const QString& tableName)
{
    const TSplitName name = Split(tableName);
    return DeleteAll(ChosenSchema(schema, name.Schema), name.Name);
}

QString GenerateDeleteAll(const QString& schema, const TBaseTableInfo* table)
{
    // The full name is passed so that the table's own schema can serve when the argument is empty.
    return GenerateDeleteAll(schema, table->GetFullTableName());
}

QString GenerateDeleteAll(const QString& schema, const TSQLiteVirtualTableInfo* table)
{
    return GenerateDeleteAll(schema, table->GetFullTableName());
}

// Resolves the schema in the same way as GenerateDeleteAll. The statement has IF EXISTS, so a
// table that is already gone is no error.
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
    // An index lives in the same database as its table, so the table's schema is the one to name.
    stmt.DatabaseName = DefaultSchemaName(Split(table->GetFullTableName()).Schema);
    stmt.IndexName = index->GetIndexName();
    return stmt.Text();
}

// Expects the schema of the trigger itself; an empty one means "main". The overload for a table
// passes that table's schema.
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

// The new name is reduced to its bare part, because RENAME TO takes no schema: a rename cannot
// move a table to another database.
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
    // Built with constraints, so the added column carries its NOT NULL, DEFAULT, REFERENCES and
    // the rest.
    stmt.SetColumnDef(BuildColumnDef(table, field, false));
    return stmt.Text();
}

// The same definition that GenerateAddColumn writes, without the ALTER TABLE around it, so the two
// agree for one field.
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
    // The names are quoted one by one, as bare column names without a table before them.
    return AlterTablePrefix(table) + QStringLiteral(" RENAME COLUMN ") + QuoteIdentifier(oldName) +
           QStringLiteral(" TO ") + QuoteIdentifier(newName);
}

// conflictClause matters only when NOT NULL is set. It is appended as it stands, so it has to be
// the bare word, such as ABORT, without ON CONFLICT.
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
    // The parentheses are added here and the expression goes in unchanged, so a > 0 becomes CHECK
    // (a > 0).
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

// The savepoint functions work as a set and need the same name. In SQLite, ROLLBACK TO undoes the
// changes but leaves the savepoint open, so a RELEASE still has to follow.
QString GenerateSavepoint(const QString& name)
{
    TSavepointStmt stmt;
    stmt.SavepointName = name;
    return stmt.Text();
}

QString GenerateRollbackTo(const QString& name)
{
    // The savepoint name makes this a partial rollback; the transaction around it goes on.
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

// The schema is used as given and an empty one does not become "main", unlike in the statements
// for tables and views.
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

// Columns are paired by position, so both loops must walk the mapping in the same order. Mapping a
// to x and b to y gives the target list x, y and then SELECT a, b. The mapping needs at least one
// pair to make a valid statement.
QString GenerateCopyData(const QString& sourceName, const QString& destName, const TColumnMappings& mapping,
                         bool abortOnConflict)
{
    TSQLBuilder builder;
    // In SQLite an explicit OR ABORT overrides the ON CONFLICT clauses of the target's
    // constraints, so a duplicate stops the copy even where the table says IGNORE or REPLACE.
    builder.AppendKeyword(abortOnConflict ? QStringLiteral("INSERT OR ABORT INTO ")
                                          : QStringLiteral("INSERT INTO "));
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

// Rewrites the stored CREATE text of one object. SQLite accepts this UPDATE only while
// writable_schema is on, which the caller has to arrange.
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
    // The stored text is full of quotes of its own, so it must go in as an escaped literal; type
    // and name are treated the same way.
    builder.Append(QStringLiteral(" = ") + TextToSQLLiteral(sql));
    // Type and name are tested together to pick out the object's row, since a trigger may share
    // its name with a table.
    builder.AppendKeyword(QStringLiteral(" WHERE "));
    builder.AppendIdentifier(QStringLiteral("type"));
    builder.Append(QStringLiteral(" = ") + TextToSQLLiteral(type));
    builder.AppendKeyword(QStringLiteral(" AND "));
    builder.AppendIdentifier(QStringLiteral("name"));
    builder.Append(QStringLiteral(" = ") + TextToSQLLiteral(name));
    return builder.ToString();
}

// Adds a guard: the row changes only while its text still equals expectedSql. If it was altered in
// the meantime, no row matches and nothing is overwritten.
QString GenerateSchemaSqlUpdate(const QString& schema, const QString& type, const QString& name,
                                const QString& sql, const QString& expectedSql)
{
    TSQLBuilder builder;
    builder.Append(GenerateSchemaSqlUpdate(schema, type, name, sql));
    // This relies on the shorter form ending inside its WHERE clause, so one more condition can
    // simply be appended.
    builder.AppendKeyword(QStringLiteral(" AND "));
    builder.AppendIdentifier(QStringLiteral("sql"));
    builder.Append(QStringLiteral(" = ") + TextToSQLLiteral(expectedSql));
    return builder.ToString();
}
