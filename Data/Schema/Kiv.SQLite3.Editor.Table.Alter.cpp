// The table editor's ALTER TABLE plan, the full rebuild and the quoting restore.
#include "Kiv.SQLite3.Editor.Table.h"
#include "Kiv.SQLite3.Editor.Table_p.h"

#include "Kiv.Data.Identifier.h"
#include "Kiv.Data.SQLLiterals.h"
#include "Kiv.SQLite3.DDLCache.h"
#include "Kiv.System.Rtti.h"

#include <QStringList>

using namespace TableEditorDetail;

namespace {

bool IndexHasColumn(const TBaseIndexInfo* index, const QString& name)
{
    for (int i = 0; i < index->GetIndexFields()->Count(); ++i)
        if (SameTextAscii(index->GetIndexFields()->Items(i)->GetFieldName(), name))
            return true;
    return false;
}

// Null when CloneObject gives nothing or an object of another type; in the latter case the
// instance still owns the object and disposes of it. On success ownership moves from the instance
// to the result.
template <class T>
TOwned<T> Clone(const T* item)
{
    TInstance copy = CloneObject(item);
    auto* typed = dynamic_cast<T*>(copy.get());
    if (!typed)
        return {};
    copy.release();
    return TOwned<T>(typed);
}

void WrapWritableSchema(QStringList& strings, const QStringList& statements)
{
    if (statements.isEmpty())
        return;
    strings.append(
        StatementEntry(GeneratePragma(QString(), QStringLiteral("writable_schema"), QStringLiteral("on"))));
    for (const QString& statement : statements)
        strings.append(StatementEntry(statement));
    strings.append(
        StatementEntry(GeneratePragma(QString(), QStringLiteral("writable_schema"), QStringLiteral("off"))));
}

bool HasAutoincrement(const TSQLiteTableInfo* table)
{
    for (int i = 0; i < table->GetPrimaryKeyColumns()->Count(); ++i)
        if (table->GetPrimaryKeyColumns()->Items(i)->GetAutoincrement())
            return true;
    return false;
}

// The quoting updates run in a savepoint of their own, apart from ApplyDesignSavepoint, because
// GetPostApplySQL can work them out only from the schema the change script leaves behind.
const QString RestoreQuotingTransaction = QStringLiteral("dorvane_restore_quoting_transaction");

} // namespace

// The result holds SQL comment lines only, so it goes into a script without StatementEntry and its
// semicolon.
QString RestoreQuotingHeader()
{
    static const std::array<QLatin1StringView, 9> lines = {
        QLatin1StringView("-- Renaming a table or a column makes SQLite rewrite every CREATE statement"),
        QLatin1StringView("-- that mentions it, always double-quoting the new name. Dorvane puts the"),
        QLatin1StringView("-- configured quoting style back in the names SQLite substituted -- and only"),
        QLatin1StringView("-- those: a name already present in the text, one inside a string literal"),
        QLatin1StringView("-- included, is left exactly as it stands. Nothing it does changes what any"),
        QLatin1StringView("-- object means."),
        QLatin1StringView("-- It runs as a second transaction once the rename above has been applied,"),
        QLatin1StringView("-- because what it patches depends on the schema as it stands afterwards."),
        QLatin1StringView("-- Turn it off under Tools > Options > Code generation > Quote identifiers."),
    };
    QString text;
    for (const QLatin1StringView line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

// Whole-word search in plain text, without parsing SQL: a word inside a string literal or a
// comment counts too. For "id" in "grid id" the hit at 2 is rejected because an identifier
// character precedes it, and the search goes on from 3 to accept the hit at 5. An empty text or
// word gives false.
bool ContainsIdentifier(const QString& text, const QString& word)
{
    if (text.isEmpty() || word.isEmpty())
        return false;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(word, from, Qt::CaseInsensitive);
        if (at < 0)
            return false;
        // indexOf folds beyond ASCII; the hit must also match with ASCII folding only.
        const bool same = SameTextAscii(text.mid(at, word.size()), word);
        const bool before = at == 0 || !IsIdentChar(text.at(at - 1));
        const bool after = at + word.size() >= text.size() || !IsIdentChar(text.at(at + word.size()));
        if (same && before && after)
            return true;
        // Advances by one character and not by the word's length, so that a hit overlapping the
        // rejected one is still tried.
        from = at + 1;
    }
}

// Appends to two parallel lists: keys.at(i) names the object whose CREATE text is texts.at(i).
// Callers compare the sizes afterwards and give up when they differ, since the pairing is then
// lost.
void ReadSchemaTexts(TDLSQLiteDatabase* connection, const QString& schema, QStringList& keys,
                     QStringList& texts)
{
    // The temp schema is read as well, because temporary views and triggers can refer to tables of
    // another database.
    for (const QString& database : {schema, QStringLiteral("temp")}) {
        const QString schemaTable = SameTextAscii(database, QStringLiteral("temp"))
                                        ? QuoteQualifiedName(QStringLiteral("sqlite_temp_master"))
                                        : JoinQualifiedName(database, QStringLiteral("sqlite_master"));
        // Both queries share this tail, so the same filter and order put an object at the same
        // position in both lists. Objects without a text, such as the automatic indexes of
        // constraints, are left out.
        const QString tail = QStringLiteral(" FROM ") + schemaTable +
                             QStringLiteral(" WHERE sql IS NOT NULL ORDER BY type, name");
        const qsizetype first = keys.size();
        connection->GetValues(QStringLiteral("SELECT type || char(1) || name") + tail, keys);
        // Only the rows this pass added get the schema prefix. Table orders in main ends up as
        // main, table and orders joined by character 1, the form GetPostApplySQL splits again.
        for (qsizetype i = first; i < keys.size(); ++i)
            keys[i] = LowerAscii(database) + QChar(1) + keys.at(i);
        connection->GetValues(QStringLiteral("SELECT sql") + tail, texts);
    }
}

// Records the schema texts as they stand before the rename runs, so it must be called while the
// script is being written and not after it was applied. GetPostApplySQL later compares these texts
// with the new ones.
void TSQLiteTableEditor::CapturePreImage()
{
    FPreImageKeys.clear();
    FPreImageTexts.clear();
    TDLSQLiteDatabase* connection = Connection();
    if (!connection || !FDestTableInfo)
        return;
    ReadSchemaTexts(connection, SchemaName(), FPreImageKeys, FPreImageTexts);
    // Lists of different length cannot be paired; leaving both empty makes GetPostApplySQL do
    // nothing.
    if (FPreImageKeys.size() != FPreImageTexts.size()) {
        FPreImageKeys.clear();
        FPreImageTexts.clear();
    }
}

// To be called once the rename has been applied: it reads the schema again, pairs each object with
// its pre-image and writes updates for the texts whose quoting can be restored. It adds nothing
// without a recorded rename, a pre-image or the RestoreQuotingStyle setting.
void TSQLiteTableEditor::GetPostApplySQL(QStringList& strings)
{
    TDLSQLiteDatabase* connection = Connection();
    if (FRenamedFrom.isEmpty() || FRenamedTo.isEmpty() || FPreImageKeys.isEmpty() || !RestoreQuotingStyle ||
        !connection || !FDestTableInfo)
        return;
    QStringList keys;
    QStringList texts;
    ReadSchemaTexts(connection, SchemaName(), keys, texts);
    if (keys.size() != texts.size())
        return;
    QStringList updates;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QStringList parts = keys.at(i).split(QChar(1));
        // A name that itself contains character 1 splits into more than three parts and is passed
        // over.
        if (parts.size() != 3)
            continue;
        qsizetype found = -1;
        for (qsizetype j = 0; j < FPreImageKeys.size() && found < 0; ++j)
            if (SameTextAscii(FPreImageKeys.at(j), keys.at(i)))
                found = j;
        // A renamed table is the one object whose own key changed. After orders became customers,
        // the key for customers has no pre-image, so the lookup is repeated with the old name in
        // the same schema.
        if (found < 0 && FRenamedIsTable && parts.at(1) == QLatin1StringView("table") &&
            SameTextAscii(parts.at(2), FRenamedTo)) {
            const QString oldKey = parts.at(0) + QChar(1) + parts.at(1) + QChar(1) + FRenamedFrom;
            for (qsizetype j = 0; j < FPreImageKeys.size() && found < 0; ++j)
                if (SameTextAscii(FPreImageKeys.at(j), oldKey))
                    found = j;
        }
        QString restored;
        // An object that did not exist before the rename has no pre-image and is left alone. The
        // text just read is passed along with the restored one, so the update is built from both.
        if (found >= 0 && RestoreIdentifierQuoting(FPreImageTexts.at(found), texts.at(i), FRenamedFrom,
                                                   FRenamedTo, restored))
            updates.append(
                GenerateSchemaSqlUpdate(parts.at(0), parts.at(1), parts.at(2), restored, texts.at(i)));
    }
    if (updates.isEmpty())
        return;
    strings.append(StatementEntry(GenerateSavepoint(RestoreQuotingTransaction)));
    WrapWritableSchema(strings, updates);
    strings.append(StatementEntry(GenerateRelease(RestoreQuotingTransaction)));
}

// ---------------------------------------------------------------------------------------
// The ALTER TABLE plan

bool TSQLiteTableEditor::CanDropColumn(const QString& name) const
{
    // Tells whether ALTER TABLE DROP COLUMN can be used, as SQLite refuses it for a column that
    // keys, constraints, triggers or other expressions still need. Plain membership in an index is
    // not tested here, because BuildColumnAlters drops such indexes first.
    const TSQLiteTableInfo* table = FSourceTableInfo;
    for (int i = 0; i < table->GetPrimaryKeyColumns()->Count(); ++i)
        if (SameTextAscii(table->GetPrimaryKeyColumns()->Items(i)->GetFieldName(), name))
            return false;
    for (int i = 0; i < table->GetUniqueConstraints()->Count(); ++i) {
        const auto* fields = table->GetUniqueConstraints()->Items(i)->GetFields();
        for (int j = 0; j < fields->Count(); ++j)
            if (SameTextAscii(static_cast<TBaseIndexFieldInfo*>(fields->Items(j))->GetFieldName(), name))
                return false;
    }
    for (int i = 0; i < table->GetForeignKeys()->Count(); ++i)
        for (const QString& child : table->GetForeignKeys()->Items(i)->GetChildKey())
            if (SameTextAscii(child, name))
                return false;
    for (int i = 0; i < table->GetTriggers()->Count(); ++i) {
        const auto* trigger = static_cast<const TSQLiteTriggerInfo*>(table->GetTriggers()->Items(i));
        for (const QString& column : trigger->GetColumns())
            if (SameTextAscii(column, name))
                return false;
        // Trigger texts are searched as plain words, so a mere mention, even of another table's
        // column with the same name, forbids the drop. The mistake costs a plan, not a broken
        // trigger.
        if (ContainsIdentifier(trigger->GetSQL(), name) ||
            ContainsIdentifier(trigger->GetTriggerBody(), name) ||
            ContainsIdentifier(trigger->GetWhenExpression(), name))
            return false;
    }
    // The condition of a partial index can name a column that is not among the indexed ones, which
    // the index test in BuildColumnAlters would not notice.
    for (int i = 0; i < table->GetIndexes()->Count(); ++i)
        if (ContainsIdentifier(
                static_cast<const TSQLiteIndexInfo*>(table->GetIndexes()->Items(i))->GetWhere(), name))
            return false;
    for (int i = 0; i < table->GetCheckConstraints()->Count(); ++i)
        if (ContainsIdentifier(table->GetCheckConstraints()->Items(i)->GetExpression(), name))
            return false;
    for (int i = 0; i < table->GetFields()->Count(); ++i) {
        const auto* field = static_cast<const TSQLiteFieldInfo*>(table->GetFields()->Items(i));
        if (SameTextAscii(field->GetFieldName(), name)) {
            // The column's own checks and generated expression disappear with it, so only UNIQUE
            // stands in the way; the expressions of the other columns are tested below.
            if (field->GetUnique())
                return false;
            continue;
        }
        if (ContainsIdentifier(field->GetGeneratedExpr(), name))
            return false;
        for (int j = 0; j < field->GetCheckConstraints()->Count(); ++j)
            if (ContainsIdentifier(field->GetCheckConstraints()->Items(j)->GetExpression(), name))
                return false;
    }
    return true;
}

// Appends the statements that turn the source columns into the edited ones and repeats each step
// on work, so that later steps and the caller's final comparison see the columns as they will then
// be. The order is drop, rename, NOT NULL, add, then indexes. False means no such plan exists;
// statements may by then hold a partial list, which the caller discards. Statements name the
// source table, since a table rename comes last.
bool TSQLiteTableEditor::BuildColumnAlters(QStringList& statements, TSQLiteTableInfo* work,
                                           QStringList& droppedIndexes)
{
    const TSQLiteTableInfo* source = FSourceTableInfo;
    const TSQLiteTableInfo* dest = FDestTableInfo;
    // An empty answer means that the source column has no counterpart and is to be dropped. Rowid
    // entries are ignored because they stand for no declared column.
    auto destFieldOf = [this](const QString& sourceField) {
        for (int i = 0; i < FColumnMapping->Count(); ++i) {
            const TColumnMapping* entry = FColumnMapping->Items(i);
            if (!entry->GetIsRowID() && SameTextAscii(entry->GetSourceField(), sourceField))
                return entry->GetDestField();
        }
        return QString();
    };
    QStringList dropped;
    QList<QPair<QString, QString>> renames;
    for (int i = 0; i < source->GetFields()->Count(); ++i) {
        const QString name = source->GetFields()->Items(i)->GetFieldName();
        const QString target = destFieldOf(name);
        if (target.isEmpty()) {
            dropped.append(name);
            continue;
        }
        if (!FindColumn(dest, target))
            return false;
        // Compared exactly, so a change of letter case alone also counts as a rename.
        if (target != name)
            renames.append({name, target});
    }
    // Every drop is checked before the first statement is written, as one column that must stay
    // rules out the plan.
    for (const QString& name : dropped)
        if (!CanDropColumn(name))
            return false;
    // SQLite will not drop an indexed column, so these indexes go first; their names are kept for
    // recreating those the edited table still has.
    for (int i = 0; i < source->GetIndexes()->Count(); ++i) {
        const TBaseIndexInfo* index = source->GetIndexes()->Items(i);
        bool hit = false;
        for (const QString& name : dropped)
            hit = hit || IndexHasColumn(index, name);
        if (hit) {
            statements.append(GenerateDropIndex(source, index));
            droppedIndexes.append(index->GetIndexName());
        }
    }
    for (const QString& name : dropped) {
        const int at = FindColumnIndex(work, name);
        if (at < 0)
            return false;
        statements.append(GenerateDropColumn(source, name));
        work->GetFields()->Delete(at);
    }
    const QList<QPair<QString, QString>> allRenames = renames;
    // A rename must wait while another column holds its target name. With a to b and b to c, the
    // first pass skips a, renames b to c, and the second pass renames a to b. A swap of a and b
    // makes no progress in a pass, which ends the plan instead of looping forever. When the lookup
    // finds the column itself, nothing is in the way.
    while (!renames.isEmpty()) {
        bool progress = false;
        for (qsizetype i = 0; i < renames.size();) {
            TSQLiteFieldInfo* field = FindColumn(work, renames.at(i).first);
            if (!field)
                return false;
            TSQLiteFieldInfo* holder = FindColumn(work, renames.at(i).second);
            if (holder && holder != field) {
                ++i;
                continue;
            }
            statements.append(GenerateRenameColumn(source, renames.at(i).first, renames.at(i).second));
            field->SetFieldName(renames.at(i).second);
            renames.removeAt(i);
            progress = true;
        }
        if (!progress)
            return false;
    }
    // Runs after the renames, so columns are matched by their final names, and before the
    // additions, so a new column is not yet in work and is skipped; its NOT NULL belongs to its
    // own definition.
    for (int i = 0; i < dest->GetFields()->Count(); ++i) {
        const auto* destField = static_cast<const TSQLiteFieldInfo*>(dest->GetFields()->Items(i));
        TSQLiteFieldInfo* field = FindColumn(work, destField->GetFieldName());
        if (!field)
            continue;
        if (field->GetNotNull() != destField->GetNotNull() ||
            field->GetNotNullConflictClause() != destField->GetNotNullConflictClause()) {
            statements.append(GenerateAlterColumnNotNull(source, destField->GetFieldName(),
                                                         destField->GetNotNull(),
                                                         destField->GetNotNullConflictClause()));
            field->SetNotNull(destField->GetNotNull());
            field->SetNotNullConflictClause(destField->GetNotNullConflictClause());
        }
    }
    // Edited columns that no mapping entry targets are new. Adding them after the drops and
    // renames lets a new column take a name that has just become free.
    for (int i = 0; i < dest->GetFields()->Count(); ++i) {
        const auto* destField = static_cast<const TSQLiteFieldInfo*>(dest->GetFields()->Items(i));
        bool mapped = false;
        for (int j = 0; j < FColumnMapping->Count() && !mapped; ++j)
            mapped = !FColumnMapping->Items(j)->GetIsRowID() &&
                     SameTextAscii(FColumnMapping->Items(j)->GetDestField(), destField->GetFieldName());
        if (mapped)
            continue;
        const QString defaultValue = TrimBlanks(destField->GetDefaultValue());
        // SQLite cannot add a UNIQUE column, nor a NOT NULL one without a default, since existing
        // rows would have no value for it. Generated columns are turned down here as well.
        if (destField->GetUnique() || !destField->GetGeneratedExpr().isEmpty() ||
            (destField->GetNotNull() && defaultValue.isEmpty()))
            return false;
        // ALTER TABLE cannot add a column to the primary key.
        for (int j = 0; j < dest->GetPrimaryKeyColumns()->Count(); ++j)
            if (SameTextAscii(dest->GetPrimaryKeyColumns()->Items(j)->GetFieldName(),
                              destField->GetFieldName()))
                return false;
        // With foreign keys enforced, SQLite adds a REFERENCES column only if its default is NULL;
        // any other default would put an unchecked reference into each existing row.
        for (int j = 0; j < dest->GetForeignKeys()->Count(); ++j) {
            const TSQLiteForeignKeyInfo* key = dest->GetForeignKeys()->Items(j);
            if (!key->IsTableConstraint() && !key->GetChildKey().isEmpty() &&
                SameTextAscii(key->GetChildKey().first(), destField->GetFieldName()) &&
                !defaultValue.isEmpty() && !SameTextAscii(defaultValue, QStringLiteral("NULL")))
                return false;
        }
        // SQLite wants a constant default for an added column, so CURRENT_TIME and its kin and
        // expressions in parentheses are refused. The test looks for the character alone: a
        // literal such as 'a(b' is refused too.
        if (!defaultValue.isEmpty() &&
            (defaultValue.contains(u'(') || SameTextAscii(defaultValue, QStringLiteral("CURRENT_TIME")) ||
             SameTextAscii(defaultValue, QStringLiteral("CURRENT_DATE")) ||
             SameTextAscii(defaultValue, QStringLiteral("CURRENT_TIMESTAMP"))))
            return false;
        statements.append(GenerateAddColumn(source, destField));
        TOwned<TSQLiteFieldInfo> copy = Clone(destField);
        if (!copy)
            return false;
        // The work table owns its fields, hence a clone. It goes to the end, where ADD COLUMN puts
        // it; a column meant for the middle therefore fails the caller's comparison.
        work->GetFields()->Add(TOwned<TBaseFieldInfo>(copy.release()));
    }
    // Only indexes dropped above are recreated, in their edited form and after the renames, so
    // that the columns they name exist.
    for (int i = 0; i < dest->GetIndexes()->Count(); ++i) {
        const auto* index = static_cast<const TSQLiteIndexInfo*>(dest->GetIndexes()->Items(i));
        if (IdentifierInList(droppedIndexes, index->GetIndexName()))
            statements.append(GenerateCreateIndex(source, index));
    }
    // Text repair and quoting restore apply only when one column was added or renamed and nothing
    // else happened. The last field can stand for the added one, because the caller rejects a plan
    // whose new column is not last.
    if (statements.size() == 1) {
        if (dropped.isEmpty() && allRenames.isEmpty() &&
            dest->GetFields()->Count() == source->GetFields()->Count() + 1)
            FAddedColumnDef =
                GenerateColumnDefinition(dest, static_cast<const TSQLiteFieldInfo*>(
                                                   dest->GetFields()->Items(dest->GetFields()->Count() - 1)));
        if (allRenames.size() == 1) {
            FRenamedFrom = allRenames.first().first;
            FRenamedTo = allRenames.first().second;
        }
    }
    return true;
}

// Checks have no ALTER form, so a changed one is dropped and added anew. If c goes from a > 0 to a
// > 1, neither version finds a match: the first loop drops c, the second adds it, and the name is
// free in between.
bool TSQLiteTableEditor::BuildCheckConstraintAlters(QStringList& statements, TSQLiteTableInfo* work)
{
    const auto* sourceChecks = FSourceTableInfo->GetCheckConstraints();
    const auto* destChecks = FDestTableInfo->GetCheckConstraints();
    auto matches = [](const TSQLiteCheckConstraintInfo* a, const TSQLiteCheckConstraintInfo* b) {
        return SameTextAscii(a->GetConstraintName(), b->GetConstraintName()) &&
               a->GetExpression() == b->GetExpression();
    };
    auto hasMatch = [&](const TSQLiteCheckConstraintInfo* check,
                        const TKivObjectList<TSQLiteCheckConstraintInfo>* in) {
        for (int i = 0; i < in->Count(); ++i)
            if (matches(check, in->Items(i)))
                return true;
        return false;
    };
    // Goes backwards so that deleting entry i from work leaves the lower positions in step with
    // the source.
    for (int i = sourceChecks->Count() - 1; i >= 0; --i) {
        const TSQLiteCheckConstraintInfo* check = sourceChecks->Items(i);
        if (hasMatch(check, destChecks))
            continue;
        // DROP CONSTRAINT needs a name, so an unnamed check that is gone or changed cannot be
        // removed this way.
        if (check->GetConstraintName().isEmpty())
            return false;
        statements.append(GenerateDropConstraint(FSourceTableInfo, check->GetConstraintName()));
        if (i < work->GetCheckConstraints()->Count())
            work->GetCheckConstraints()->Delete(i);
    }
    for (int i = 0; i < destChecks->Count(); ++i) {
        const TSQLiteCheckConstraintInfo* check = destChecks->Items(i);
        if (hasMatch(check, sourceChecks))
            continue;
        statements.append(GenerateAddCheckConstraint(FSourceTableInfo, check));
        TOwned<TSQLiteCheckConstraintInfo> copy = Clone(check);
        if (!copy)
            return false;
        work->GetCheckConstraints()->Add(std::move(copy));
    }
    return true;
}

// Tries to express the edit as ALTER TABLE statements, simulating them on a clone of the source.
// All the tests come before the first append, so strings is untouched whenever the answer is
// false; the same goes for an edit that needs no statement.
bool TSQLiteTableEditor::TryAlterTableScript(QStringList& strings)
{
    FAddedColumnDef.clear();
    FRenamedTo.clear();
    FRenamedFrom.clear();
    TDLSQLiteDatabase* connection = Connection();
    if (!FSourceTableInfo || !FDestTableInfo || !connection)
        return false;
    TOwned<TSQLiteTableInfo> work = Clone(FSourceTableInfo);
    if (!work)
        return false;
    // The plan renames and deletes fields on this private copy; with both handlers empty, these
    // edits notify nobody.
    work->OnFieldRename = {};
    work->OnFieldDelete = {};
    const QString sourceName = BareName(FSourceTableInfo->GetTableName());
    const QString destName = DestBareName();
    // A table rename that changes only letter case is not attempted here.
    if (SameTextAscii(sourceName, destName) && sourceName != destName)
        return false;
    const bool renamesTable = sourceName != destName;
    QStringList statements;
    QStringList droppedIndexes;
    if (!BuildColumnAlters(statements, work.get(), droppedIndexes) ||
        !BuildCheckConstraintAlters(statements, work.get()))
        return false;
    // Comes last because the statements before it address the table by its old name.
    if (renamesTable) {
        statements.append(GenerateRenameTable(FSourceTableInfo, destName));
        work->SetTableName(FDestTableInfo->GetTableName());
    }
    if (statements.isEmpty())
        return false;
    // Proves the plan: the simulated table must generate exactly the script of the edited one. A
    // changed column type, for example, yields no statement above, so next to a rename it would be
    // lost silently; here the texts differ and the plan is refused.
    if (GenerateTableScript(work.get()) != GenerateTableScript(FDestTableInfo))
        return false;
    // A single statement the connected engine does not know rules out the whole plan.
    for (const QString& statement : statements)
        if (connection->IsUnsupportedSyntax(statement))
            return false;
    const QString schema = SchemaName();
    // Outside legacy mode SQLite carries a table's new name into the triggers and views that
    // mention it, so the mode is set explicitly before the rename.
    if (renamesTable)
        strings.append(StatementEntry(
            GeneratePragma(schema, QStringLiteral("legacy_alter_table"), QStringLiteral("off"))));
    strings.append(StatementEntry(GenerateSavepoint(ApplyDesignSavepoint)));
    for (const QString& statement : statements)
        strings.append(StatementEntry(statement));
    // Counted again, as check constraints or a table rename may have joined the column statement
    // since BuildColumnAlters made its notes.
    if (statements.size() == 1) {
        if (!FAddedColumnDef.isEmpty())
            FixAddedColumnText(strings);
        if (!FRenamedTo.isEmpty() && RestoreQuotingStyle)
            CapturePreImage();
    }
    strings.append(StatementEntry(GenerateRelease(ApplyDesignSavepoint)));
    if (!FPreImageKeys.isEmpty())
        strings.append(RestoreQuotingHeader());
    return true;
}

// Follows ADD COLUMN inside the same savepoint and replaces the CREATE text SQLite stores with one
// that has the definition placed by InsertColumnDefinition. If either text cannot be worked out,
// nothing is added and SQLite's own text stays.
void TSQLiteTableEditor::FixAddedColumnText(QStringList& strings)
{
    const QString stored = FSourceTableInfo->GetSQL();
    QString newText;
    if (!InsertColumnDefinition(stored, FAddedColumnDef, newText))
        return;
    // The text the schema table is expected to hold once ADD COLUMN has run; it goes into the
    // update beside the wanted one.
    const QString expected = AddedColumnText(stored, FAddedColumnDef);
    if (expected.isEmpty())
        return;
    WrapWritableSchema(strings, {GenerateSchemaSqlUpdate(SchemaName(), QStringLiteral("table"),
                                                         DestBareName(), newText, expected)});
}

// ---------------------------------------------------------------------------------------
// The full rebuild

void TSQLiteTableEditor::WriteRebuild(QStringList& strings)
{
    // Moves the old table aside, creates the edited one, copies the rows and drops the old table.
    // Without a source table only the creation of the table, its indexes and its triggers remains.
    FScriptRebuildsTable = true;
    const QString schema = SchemaName();
    const QString name = DestBareName();
    // In legacy mode, and with foreign keys off, renaming the old table leaves references in other
    // objects on the original name, which the new table then takes over. Otherwise they would
    // follow the old table to its temporary name.
    strings.append(
        StatementEntry(GeneratePragma(schema, QStringLiteral("legacy_alter_table"), QStringLiteral("on"))));
    strings.append(
        StatementEntry(GeneratePragma(schema, QStringLiteral("foreign_keys"), QStringLiteral("off"))));
    strings.append(StatementEntry(GenerateSavepoint(ApplyDesignSavepoint)));
    QString temp;
    if (FSourceTableInfo) {
        // Indexes and triggers would stay attached to the renamed table and keep their names
        // occupied, so that creating the edited ones would fail.
        for (int i = 0; i < FSourceTableInfo->GetIndexes()->Count(); ++i)
            strings.append(StatementEntry(
                GenerateDropIndex(FSourceTableInfo, FSourceTableInfo->GetIndexes()->Items(i))));
        for (int i = 0; i < FSourceTableInfo->GetTriggers()->Count(); ++i)
            strings.append(StatementEntry(
                GenerateDropTrigger(FSourceTableInfo, FSourceTableInfo->GetTriggers()->Items(i))));
        temp = Connection()->GetUniqueTableName(schema, TempTablePrefix);
        strings.append(StatementEntry(GenerateRenameTable(FSourceTableInfo, temp)));
    }
    strings.append(StatementEntry(GenerateCreateTable(FDestTableInfo)));
    if (FSourceTableInfo) {
        TColumnMappings copy;
        for (int i = 0; i < FColumnMapping->Count(); ++i) {
            const TColumnMapping* entry = FColumnMapping->Items(i);
            // A rowid can be carried over only if both tables have one.
            if (entry->GetIsRowID() &&
                (FSourceTableInfo->GetWithoutRowID() || FDestTableInfo->GetWithoutRowID()))
                continue;
            const TSQLiteFieldInfo* target = FindColumn(FDestTableInfo, entry->GetDestField());
            // SQLite computes generated columns itself and rejects an INSERT that names them.
            if (!entry->GetIsRowID() && target && !target->GetGeneratedExpr().isEmpty())
                continue;
            auto* kept = new TColumnMapping;
            kept->SetIsRowID(entry->GetIsRowID());
            kept->SetSourceField(entry->GetSourceField());
            kept->SetDestField(entry->GetDestField());
            copy.Add(TOwned<TColumnMapping>(kept));
        }
        const QString tempName = JoinQualifiedName(schema, temp);
        // With no mapping left there is nothing to copy, and the old rows go with the old table.
        if (copy.Count() > 0)
            strings.append(
                StatementEntry(GenerateCopyData(tempName, FDestTableInfo->GetTableName(), copy, true)));
        if (HasAutoincrement(FDestTableInfo)) {
            // The copy leaves the sequence at the largest copied key; the ids of deleted
            // rows must not be handed out again.
            const QString sequence = JoinQualifiedName(schema, QStringLiteral("sqlite_sequence"));
            const QString oldLiteral = TextToSQLLiteral(temp);
            const QString newLiteral = TextToSQLLiteral(name);
            // The rename has moved the old counter to the temporary name. If ids ran to 10 and
            // rows 8 to 10 were deleted, the copy leaves 7 and this raises it to max(7, 10) = 10,
            // so the next id is 11. Passing all arguments to one arg call keeps a percent sign in
            // a table name from being read as a placeholder.
            strings.append(StatementEntry(
                QStringLiteral(
                    "UPDATE %1 SET seq = max(seq, coalesce((SELECT seq FROM %1 WHERE name = %2), 0)) "
                    "WHERE name = %3")
                    .arg(sequence, oldLiteral, newLiteral)));
            // Covers an old table without rows: nothing was copied, so the new name has no counter
            // to update and takes over the old one.
            strings.append(StatementEntry(
                QStringLiteral(
                    "INSERT INTO %1(name, seq) SELECT %3, seq FROM %1 WHERE name = %2 AND NOT EXISTS "
                    "(SELECT 1 FROM %1 WHERE name = %3)")
                    .arg(sequence, oldLiteral, newLiteral)));
        }
        // Must follow the counter statements, because SQLite removes a table's sqlite_sequence row
        // when the table is dropped.
        strings.append(StatementEntry(GenerateDropTable(schema, temp)));
    }
    for (int i = 0; i < FDestTableInfo->GetIndexes()->Count(); ++i)
        strings.append(StatementEntry(GenerateCreateIndex(
            FDestTableInfo, static_cast<const TSQLiteIndexInfo*>(FDestTableInfo->GetIndexes()->Items(i)))));
    // Created only after the copy, so that the copied rows do not fire the table's INSERT
    // triggers.
    for (int i = 0; i < FDestTableInfo->GetTriggers()->Count(); ++i)
        strings.append(StatementEntry(GenerateCreateTrigger(
            static_cast<const TBaseTableInfo*>(FDestTableInfo),
            static_cast<const TSQLiteTriggerInfo*>(FDestTableInfo->GetTriggers()->Items(i)))));
    strings.append(StatementEntry(GenerateRelease(ApplyDesignSavepoint)));
    // Placed after the release for the same reason as its counterpart above: within the savepoint
    // it would have no effect.
    strings.append(
        StatementEntry(GeneratePragma(schema, QStringLiteral("foreign_keys"), QStringLiteral("on"))));
    strings.append(
        StatementEntry(GeneratePragma(schema, QStringLiteral("legacy_alter_table"), QStringLiteral("off"))));
}
