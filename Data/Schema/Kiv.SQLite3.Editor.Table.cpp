/*
 * Turns the differences between a stored table, the source, and its edited copy, the destination,
 * into an SQL script. A change of the destination's SQL schedules Reevaluate, which calls GetSQL
 * and hands script and warnings back to the destination. GetSQL gets the kinds of change as a bit
 * set and chooses by it between rename, index and trigger script, ALTER TABLE and rebuild. The
 * column mapping follows renames and deletions in the destination, which is how a renamed column
 * is told from a dropped one. DependencyWarnings reads a flag left by the last script, so it must
 * run after GetSQL.
 */
#include "Kiv.SQLite3.Editor.Table.h"
#include "Kiv.SQLite3.Editor.Table_p.h"

#include "Kiv.Data.Identifier.h"
#include "Kiv.SQLite3.Dependencies.h"
#include "Kiv.System.Rtti.h"
#include "Kiv.System.SysUtils.h"
#include "Kiv.System.ValidObject.h"

#include <array>

// Read by GetSQL for structure changes only: a plain rename and a pure index or trigger edit keep
// their own scripts even when this is set.
bool AlwaysRebuildTables = false;
bool RestoreQuotingStyle = false;

using namespace TableEditorDetail;

// ---------------------------------------------------------------------------------------
// Life and the two tables

TSQLiteTableEditor::TSQLiteTableEditor() : FColumnMapping(new TColumnMappings) {}

TSQLiteTableEditor::~TSQLiteTableEditor()
{
    // Notifications stop first, then the handlers come off the destination. The editor does not
    // own the destination, which may live on and would otherwise call into a destroyed editor.
    StopNotifications();
    DetachDest();
}

void TSQLiteTableEditor::DetachDest()
{
    if (!FDestTableInfo)
        return;
    // The destination may already be gone, so its members are touched only after this check. If it
    // fails, the pointer is simply forgotten.
    if (IsValidObject(FDestTableInfo, QStringLiteral("TSQLiteTableInfo"),
                      QStringLiteral("TSQLiteTableEditor.SetDestTableInfo"))) {
        // The two field events hold one handler each and are cleared by assignment, while
        // observers form a list from which this editor must remove its own entry.
        FDestTableInfo->OnFieldRename = {};
        FDestTableInfo->OnFieldDelete = {};
        try {
            FDestTableInfo->RemoveObserver(
                TPropertyChangedEvent(this, &TSQLiteTableEditor::DestPropertyChanged));
        } catch (...) {
            // An observer that cannot be removed from a dying object is dropped with it.
        }
    }
    FDestTableInfo = nullptr;
}

void TSQLiteTableEditor::SetDestTableInfo(TSQLiteTableInfo* value)
{
    // Setting the same table again keeps handlers and mapping but still schedules a reevaluation.
    // Setting null detaches the old table, and the next Reevaluate then clears Modified.
    if (value != FDestTableInfo) {
        DetachDest();
        FDestTableInfo = value;
        if (FDestTableInfo) {
            FDestTableInfo->OnFieldRename = TRenameEvent(this, &TSQLiteTableEditor::DestFieldRenamed);
            FDestTableInfo->OnFieldDelete = TDeleteEvent(this, &TSQLiteTableEditor::DestFieldDeleted);
            FDestTableInfo->AddObserver(
                TPropertyChangedEvent(this, &TSQLiteTableEditor::DestPropertyChanged));
            // The mapping needs both tables, so the source should be set before the destination.
            // In the other order it stays empty here, and GetSQL fills it in while the two tables
            // still compare equal.
            ResetColumnMapping();
        }
        NotifyPropertyChanged(QStringLiteral("DestTableInfo"));
    }
    ScheduleReevaluation();
}

void TSQLiteTableEditor::SetSourceTableInfo(TSQLiteTableInfo* value)
{
    if (value == FSourceTableInfo)
        return;
    // The dependency map was built from the old source's connection and schema, so it cannot
    // answer for another table.
    FDependencyMap.reset();
    FSourceTableInfo = value;
    FConnection = ConnectionOfItem(value);
    NotifyPropertyChanged(QStringLiteral("SourceTableInfo"));
}

void TSQLiteTableEditor::ObjectDestroyed(TObject* sender)
{
    // FConnection is kept when the source goes, so Connection() can still answer from it.
    if (sender && sender == static_cast<TObject*>(FSourceTableInfo)) {
        FSourceTableInfo = nullptr;
        FDependencyMap.reset();
    }
    if (sender && sender == static_cast<TObject*>(FDestTableInfo))
        DetachDest();
}

void TSQLiteTableEditor::DestPropertyChanged(TObject*, const QString& propertyName)
{
    // Only a change of the generated SQL matters. Notices under other names are ignored, so one
    // for the ChangeScript that Reevaluate sets does not start another run.
    if (propertyName == QLatin1StringView("GeneratedSQL"))
        ScheduleReevaluation();
}

void TSQLiteTableEditor::Refresh()
{
    ScheduleReevaluation();
}

void TSQLiteTableEditor::Reevaluate()
{
    QString script;
    // GetSQL must come before DependencyWarnings, because it sets anew whether the script rebuilds
    // the table. If it throws, the destination keeps its previous script and warnings, and
    // Modified stays as it was.
    if (FDestTableInfo) {
        QStringList strings;
        GetSQL(strings);
        script = ScriptText(strings);
        FDestTableInfo->SetChangeScript(script);
        FDestTableInfo->SetChangeWarnings(DependencyWarnings());
    }
    // Modified follows the script: an edit that yields no SQL leaves the editor unmodified, and so
    // does a missing destination.
    SetModified(!TrimBlanks(script).isEmpty());
}

// ---------------------------------------------------------------------------------------
// The column mapping

QString TSQLiteTableEditor::RowIdAlias(const TSQLiteTableInfo* table)
{
    if (!table || table->GetWithoutRowID())
        return {};
    // A real column named like an alias hides the row id under that name. The search ignores case,
    // so a table with a column ROWID gets _rowid_.
    static const std::array<QString, 3> aliases = {QStringLiteral("rowid"), QStringLiteral("_rowid_"),
                                                   QStringLiteral("oid")};
    for (const QString& alias : aliases)
        if (FindColumnIndex(table, alias) < 0)
            return alias;
    return {};
}

void TSQLiteTableEditor::ResetColumnMapping()
{
    // Builds the starting state, in which each source column feeds the destination column of the
    // same name. This fits a destination that is still a plain copy. A column added to it later
    // has no entry, and that marks it as new.
    FColumnMapping->Clear();
    if (!FSourceTableInfo || !FDestTableInfo)
        return;
    const QString sourceAlias = RowIdAlias(FSourceTableInfo);
    const QString destAlias = RowIdAlias(FDestTableInfo);
    auto add = [this](const QString& source, const QString& dest, bool isRowId) {
        auto* entry = new TColumnMapping;
        entry->SetSourceField(source);
        entry->SetDestField(dest);
        entry->SetIsRowID(isRowId);
        FColumnMapping->Add(TOwned<TColumnMapping>(entry));
    };
    // The row id pair exists only if both tables can name their row id. It is flagged so that the
    // column checks can pass over it.
    if (!sourceAlias.isEmpty() && !destAlias.isEmpty())
        add(sourceAlias, destAlias, true);
    for (int i = 0; i < FSourceTableInfo->GetFields()->Count(); ++i) {
        const QString name = FSourceTableInfo->GetFields()->Items(i)->GetFieldName();
        add(name, name, false);
    }
}

void TSQLiteTableEditor::DestFieldRenamed(TObject*, const QString& oldName, const QString& newName)
{
    // Keeps the entry pointing at the same source column: after a is renamed to b, the entry a to
    // a becomes a to b, so the column does not count as dropped.
    if (!FDestTableInfo)
        return;
    // While another column still bears the old name, the entry may belong to it.
    if (!SameTextAscii(oldName, newName) && FindColumnIndex(FDestTableInfo, oldName) >= 0)
        return;
    for (int i = 0; i < FColumnMapping->Count(); ++i)
        if (SameTextAscii(FColumnMapping->Items(i)->GetDestField(), oldName))
            FColumnMapping->Items(i)->SetDestField(newName);
}

void TSQLiteTableEditor::DestFieldDeleted(TObject*, const QString& name)
{
    // Runs from the end because each deletion shifts the later entries down. The source column is
    // left without an entry and so counts as dropped.
    for (int i = FColumnMapping->Count() - 1; i >= 0; --i)
        if (SameTextAscii(FColumnMapping->Items(i)->GetDestField(), name))
            FColumnMapping->Delete(i);
}

// ---------------------------------------------------------------------------------------
// Change kinds

bool TSQLiteTableEditor::MappingChangesColumns() const
{
    // Finds edits that a comparison of the fields can miss. If column a is deleted and a new a
    // added with the same definition, the fields look alike, but the entry for a is gone and the
    // stored values are not meant for the new column. Both tables must be set.
    auto mapped = [this](const QString& name, bool source) {
        for (int i = 0; i < FColumnMapping->Count(); ++i) {
            const TColumnMapping* entry = FColumnMapping->Items(i);
            if (!entry->GetIsRowID() &&
                SameTextAscii(source ? entry->GetSourceField() : entry->GetDestField(), name))
                return true;
        }
        return false;
    };
    for (int i = 0; i < FSourceTableInfo->GetFields()->Count(); ++i)
        if (!mapped(FSourceTableInfo->GetFields()->Items(i)->GetFieldName(), true))
            return true;
    for (int i = 0; i < FDestTableInfo->GetFields()->Count(); ++i)
        if (!mapped(FDestTableInfo->GetFields()->Items(i)->GetFieldName(), false))
            return true;
    return false;
}

bool TSQLiteTableEditor::KeyFormChanged() const
{
    // Looks at how keys are written, with the column or as a table constraint. Gaining or losing a
    // primary key is not a change of form, so both tables must have one for this test.
    const bool sourceKey = FSourceTableInfo->GetPrimaryKeyColumns()->Count() > 0;
    const bool destKey = FDestTableInfo->GetPrimaryKeyColumns()->Count() > 0;
    if (sourceKey && destKey &&
        FSourceTableInfo->PrimaryKeyIsTableConstraint() != FDestTableInfo->PrimaryKeyIsTableConstraint())
        return true;
    const auto* sourceKeys = FSourceTableInfo->GetForeignKeys();
    const auto* destKeys = FDestTableInfo->GetForeignKeys();
    // Foreign keys are paired by position, which needs equal counts. With unequal counts there is
    // no pairing, and the answer is no change of form.
    if (sourceKeys->Count() != destKeys->Count())
        return false;
    for (int i = 0; i < sourceKeys->Count(); ++i)
        if (sourceKeys->Items(i)->IsTableConstraint() != destKeys->Items(i)->IsTableConstraint())
            return true;
    return false;
}

TTableChanges TSQLiteTableEditor::GetChangeKinds() const
{
    // Without a destination there is nothing to write. Without a source the table is new, and no
    // other bit is set beside tcNew.
    if (!FDestTableInfo)
        return 0;
    if (!FSourceTableInfo)
        return tcNew;
    QStringList names;
    GetChangedProperties(FSourceTableInfo, FDestTableInfo, names);
    TTableChanges changes = 0;
    static const std::array<QLatin1StringView, 10> structure = {QLatin1StringView("IsTemporary"),
                                                                QLatin1StringView("WithoutRowID"),
                                                                QLatin1StringView("Strict"),
                                                                QLatin1StringView("Fields"),
                                                                QLatin1StringView("PrimaryKeyColumns"),
                                                                QLatin1StringView("PrimaryKeyConstraintName"),
                                                                QLatin1StringView("PrimaryKeyConflictClause"),
                                                                QLatin1StringView("ForeignKeys"),
                                                                QLatin1StringView("UniqueConstraints"),
                                                                QLatin1StringView("CheckConstraints")};
    // Several bits can be set together: a changed index and a changed field give 4 + 16 = 20.
    // Names not listed here, such as those of derived properties, set no bit.
    for (const QString& name : names) {
        if (name == QLatin1StringView("TableName"))
            changes |= tcName;
        else if (name == QLatin1StringView("Indexes"))
            changes |= tcIndexes;
        else if (name == QLatin1StringView("Triggers"))
            changes |= tcTriggers;
        else if (std::find(structure.begin(), structure.end(), name) != structure.end())
            changes |= tcStructure;
    }
    // These two checks can set the structure bit even when none of the compared properties differ.
    if (MappingChangesColumns() || KeyFormChanged())
        changes |= tcStructure;
    return changes;
}

// ---------------------------------------------------------------------------------------
// Writing the script

TDLSQLiteDatabase* TSQLiteTableEditor::Connection() const
{
    // FConnection empties itself when the database object is destroyed; the source's own
    // connection is then asked instead.
    return FConnection ? FConnection.data() : ConnectionOfItem(FSourceTableInfo);
}

QString TSQLiteTableEditor::SchemaName() const
{
    QString schema;
    QString bare;
    SplitQualifiedName(FDestTableInfo->GetTableName(), schema, bare);
    return DefaultSchemaName(schema);
}

QString TSQLiteTableEditor::DestBareName() const
{
    return BareName(FDestTableInfo->GetTableName());
}

void TSQLiteTableEditor::GetSQL(QStringList& strings)
{
    // What the previous script left behind is cleared before any early return, so that later
    // readers never mix it with the result of this call.
    FPreImageKeys.clear();
    FPreImageTexts.clear();
    FRenamedFrom.clear();
    FRenamedTo.clear();
    FRenamedIsTable = false;
    FScriptRebuildsTable = false;
    // If the tables are equal but no entry names a column the source has, the mapping was never
    // filled or belongs to an earlier source. Left alone, it would make each source column look
    // dropped.
    if (FSourceTableInfo && FDestTableInfo && ComparePublishedProperties(FSourceTableInfo, FDestTableInfo)) {
        bool sourceMapped = false;
        for (int i = 0; i < FColumnMapping->Count() && !sourceMapped; ++i)
            sourceMapped = !FColumnMapping->Items(i)->GetIsRowID() &&
                           FindColumnIndex(FSourceTableInfo, FColumnMapping->Items(i)->GetSourceField()) >= 0;
        if (!sourceMapped)
            ResetColumnMapping();
    }
    if (!FDestTableInfo)
        return;
    const TTableChanges changes = GetChangeKinds();
    if (changes == 0)
        return;
    // A script for a table outside any open database could not name its temporary
    // table nor drop the old indexes: it would fail half-way or lose the old table.
    if (FSourceTableInfo && !Connection())
        throw Exception(
            Format(QStringLiteral(
                       "Cannot write a change script for %s: the table does not belong to an open database."),
                   {FSourceTableInfo->GetTableName()}));
    if (changes == tcName) {
        WriteRenameOnly(strings);
        return;
    }
    // Masks out the index and trigger bits, 4 and 8. An index edit alone leaves 0 and ends here. A
    // rename with an index edit is 2 + 4 = 6, leaves 2, and goes on to the rebuild, since the
    // ALTER TABLE attempt asks for the structure bit.
    if ((changes & ~(tcIndexes | tcTriggers)) == 0) {
        WriteIndexTriggerScript(strings, changes);
        return;
    }
    // A failed attempt appends nothing, so the rebuild below still starts from an unchanged list.
    if (!(changes & tcNew) && (changes & tcStructure) && !AlwaysRebuildTables && FSourceTableInfo &&
        TryAlterTableScript(strings))
        return;
    // Also reached for a new table, where there is no source.
    WriteRebuild(strings);
}

void TSQLiteTableEditor::WriteRenameOnly(QStringList& strings)
{
    const QString schema = SchemaName();
    const QString name = DestBareName();
    const QString sourceName = BareName(FSourceTableInfo->GetTableName());
    // With the legacy mode off, SQLite also rewrites references to the table in triggers and views
    // when it is renamed.
    strings.append(
        StatementEntry(GeneratePragma(schema, QStringLiteral("legacy_alter_table"), QStringLiteral("off"))));
    strings.append(StatementEntry(GenerateSavepoint(ApplyDesignSavepoint)));
    if (!SameTextAscii(sourceName, name)) {
        strings.append(StatementEntry(GenerateRenameTable(FSourceTableInfo, name)));
    } else {
        // The engine takes a rename to the same name in another case as no rename.
        const QString temp = Connection()->GetUniqueTableName(schema, TempTablePrefix);
        strings.append(StatementEntry(GenerateRenameTable(FSourceTableInfo, temp)));
        strings.append(StatementEntry(GenerateRenameTable(JoinQualifiedName(schema, temp), name)));
    }
    // The script has only been written, not run, so the stored schema still shows the old name at
    // this point. The header below is added only if a capture took place.
    RecordRename(sourceName, name, true);
    strings.append(StatementEntry(GenerateRelease(ApplyDesignSavepoint)));
    if (!FPreImageKeys.isEmpty())
        strings.append(RestoreQuotingHeader());
}

void TSQLiteTableEditor::WriteIndexTriggerScript(QStringList& strings, TTableChanges changes)
{
    strings.append(StatementEntry(GenerateSavepoint(ApplyDesignSavepoint)));
    // Indexes are compared by their CREATE text, not by name. An altered index is therefore
    // missing from both sides: its old form is dropped and its new form created. All drops come
    // first, so that the new one can reuse the name.
    if (changes & tcIndexes) {
        QStringList dest;
        QStringList source;
        for (int i = 0; i < FDestTableInfo->GetIndexes()->Count(); ++i)
            dest.append(GenerateCreateIndex(FDestTableInfo, static_cast<const TSQLiteIndexInfo*>(
                                                                FDestTableInfo->GetIndexes()->Items(i))));
        for (int i = 0; i < FSourceTableInfo->GetIndexes()->Count(); ++i)
            source.append(GenerateCreateIndex(
                FSourceTableInfo,
                static_cast<const TSQLiteIndexInfo*>(FSourceTableInfo->GetIndexes()->Items(i))));
        // The text list runs in step with the source's indexes, so position i in one is the same
        // index in the other.
        for (int i = 0; i < source.size(); ++i)
            if (!dest.contains(source.at(i)))
                strings.append(StatementEntry(
                    GenerateDropIndex(FSourceTableInfo, FSourceTableInfo->GetIndexes()->Items(i))));
        for (const QString& text : dest)
            if (!source.contains(text))
                strings.append(StatementEntry(text));
    }
    // Triggers follow the same scheme as the indexes: drop what the destination no longer has,
    // then create what the source lacks.
    if (changes & tcTriggers) {
        QStringList dest;
        QStringList source;
        for (int i = 0; i < FDestTableInfo->GetTriggers()->Count(); ++i)
            dest.append(GenerateCreateTrigger(
                static_cast<const TBaseTableInfo*>(FDestTableInfo),
                static_cast<const TSQLiteTriggerInfo*>(FDestTableInfo->GetTriggers()->Items(i))));
        for (int i = 0; i < FSourceTableInfo->GetTriggers()->Count(); ++i)
            source.append(GenerateCreateTrigger(
                static_cast<const TBaseTableInfo*>(FSourceTableInfo),
                static_cast<const TSQLiteTriggerInfo*>(FSourceTableInfo->GetTriggers()->Items(i))));
        for (int i = 0; i < source.size(); ++i)
            if (!dest.contains(source.at(i)))
                strings.append(StatementEntry(
                    GenerateDropTrigger(FSourceTableInfo, FSourceTableInfo->GetTriggers()->Items(i))));
        for (const QString& text : dest)
            if (!source.contains(text))
                strings.append(StatementEntry(text));
    }
    strings.append(StatementEntry(GenerateRelease(ApplyDesignSavepoint)));
}

void TSQLiteTableEditor::RecordRename(const QString& from, const QString& to, bool isTable)
{
    FRenamedFrom = from;
    FRenamedTo = to;
    FRenamedIsTable = isTable;
    // An empty name on either side records the rename but captures nothing.
    if (RestoreQuotingStyle && !from.isEmpty() && !to.isEmpty())
        CapturePreImage();
}

// ---------------------------------------------------------------------------------------
// Dependency warnings

QString TSQLiteTableEditor::DependencyWarnings()
{
    if (!FSourceTableInfo || !FDestTableInfo)
        return {};
    QStringList dropped;
    QStringList renamed;
    for (int i = 0; i < FSourceTableInfo->GetFields()->Count(); ++i) {
        const QString column = FSourceTableInfo->GetFields()->Items(i)->GetFieldName();
        QString target;
        bool found = false;
        for (int j = 0; j < FColumnMapping->Count() && !found; ++j)
            if (SameTextAscii(FColumnMapping->Items(j)->GetSourceField(), column)) {
                target = FColumnMapping->Items(j)->GetDestField();
                found = true;
            }
        // No entry, or one without a target, means the column is dropped. A rename counts only in
        // a rebuild, because ALTER TABLE RENAME COLUMN updates views and triggers itself. This
        // comparison respects case, so id to ID is a rename too.
        if (target.isEmpty())
            dropped.append(column);
        else if (FScriptRebuildsTable && target != column)
            renamed.append(column);
    }
    // Returns before the dependency map is needed, so an edit that touches no existing column
    // never pays for building it.
    if (dropped.isEmpty() && renamed.isEmpty())
        return {};
    if (!FDependencyMap) {
        TDLSQLiteDatabase* connection = Connection();
        if (!connection)
            return {};
        FDependencyMap = std::make_unique<TSQLiteDependencyMap>(connection);
        QString schema;
        QString bare;
        SplitQualifiedName(FSourceTableInfo->GetTableName(), schema, bare);
        bool built = false;
        try {
            built = FDependencyMap->Build(DefaultSchemaName(schema));
        } catch (const std::exception&) {
            built = false;
        }
        // A failed build costs only the warnings, not the script. The map is discarded so that the
        // next call tries again.
        if (!built) {
            FDependencyMap.reset();
            return {};
        }
    }
    const QString table = BareName(FSourceTableInfo->GetTableName());
    QString lines;
    // Writes one line per column and user: two dropped columns used by the same view give two
    // lines.
    auto warn = [&](const QStringList& columns, const QString& viewForm, const QString& triggerForm) {
        for (const QString& column : columns)
            for (const TSQLiteUsage& usage : FDependencyMap->UsersOfColumn(table, column))
                lines += Format(usage.Kind == ukView ? viewForm : triggerForm, {column, usage.Name}) +
                         QStringLiteral("\r\n");
    };
    warn(dropped, QStringLiteral("Column %s is used by view %s."),
         QStringLiteral("Column %s is used by trigger %s."));
    warn(renamed, QStringLiteral("Column %s is used by view %s, which this change will not update."),
         QStringLiteral("Column %s is used by trigger %s, which this change will not update."));
    return lines;
}
