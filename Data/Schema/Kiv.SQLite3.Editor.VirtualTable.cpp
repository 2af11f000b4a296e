/*
 * Writes the SQL that turns a stored virtual table into the edited one and publishes it on the
 * destination item. Setting the destination, a change of its GeneratedSQL or a call to Refresh
 * schedules a re-evaluation; Reevaluate then has GetSplitSQL work out the script and stores the
 * whole, its two halves and the set-aside table's name. The halves depend on each other: the first
 * opens a savepoint that the second releases, so they must run in that order on one connection.
 */
#include "Kiv.SQLite3.Editor.VirtualTable.h"

#include "Kiv.Data.Identifier.h"
#include "Kiv.SQLite3.SQLGen.h"
#include "Kiv.System.Rtti.h"
#include "Kiv.System.SysUtils.h"
#include "Kiv.System.ValidObject.h"

TSQLiteVirtualTableEditor::TSQLiteVirtualTableEditor() = default;

TSQLiteVirtualTableEditor::~TSQLiteVirtualTableEditor()
{
    StopNotifications();
    DetachDest();
}

void TSQLiteVirtualTableEditor::DetachDest()
{
    // ObjectDestroyed comes through here too, so the item may already be on its way out; it is
    // checked before its observer list is touched.
    if (FDestTableInfo && IsValidObject(FDestTableInfo, QStringLiteral("TSQLiteVirtualTableInfo"),
                                        QStringLiteral("TSQLiteVirtualTableEditor.SetDestTableInfo"))) {
        try {
            FDestTableInfo->RemoveObserver(
                TPropertyChangedEvent(this, &TSQLiteVirtualTableEditor::DestPropertyChanged));
        } catch (...) {
            // An observer that cannot be removed from a dying object is dropped with it.
        }
    }
    FDestTableInfo = nullptr;
}

void TSQLiteVirtualTableEditor::SetDestTableInfo(TSQLiteVirtualTableInfo* value)
{
    if (value != FDestTableInfo) {
        DetachDest();
        FDestTableInfo = value;
        if (FDestTableInfo)
            FDestTableInfo->AddObserver(
                TPropertyChangedEvent(this, &TSQLiteVirtualTableEditor::DestPropertyChanged));
        NotifyPropertyChanged(QStringLiteral("DestTableInfo"));
    }
    ScheduleReevaluation();
}

void TSQLiteVirtualTableEditor::SetSourceTableInfo(TSQLiteVirtualTableInfo* value)
{
    // Schedules nothing itself, unlike SetDestTableInfo: the scripts take the new source into
    // account at the next re-evaluation.
    if (value == FSourceTableInfo)
        return;
    FSourceTableInfo = value;
    NotifyPropertyChanged(QStringLiteral("SourceTableInfo"));
}

void TSQLiteVirtualTableEditor::ObjectDestroyed(TObject* sender)
{
    if (sender && sender == static_cast<TObject*>(FSourceTableInfo))
        FSourceTableInfo = nullptr;
    if (sender && sender == static_cast<TObject*>(FDestTableInfo))
        DetachDest();
}

void TSQLiteVirtualTableEditor::DestPropertyChanged(TObject*, const QString& propertyName)
{
    // Reevaluate writes several properties of this same item, so reacting to each of them could
    // schedule one run after another.
    if (propertyName == QLatin1StringView("GeneratedSQL"))
        ScheduleReevaluation();
}

void TSQLiteVirtualTableEditor::Refresh()
{
    ScheduleReevaluation();
}

void TSQLiteVirtualTableEditor::GetSplitSQL(QStringList& first, QStringList& second, QString& sourceTableName)
{
    sourceTableName.clear();
    if (!FDestTableInfo)
        return;
    // Without a source the table is new, so both flags start true and the code below goes straight
    // to the create branch.
    bool nameChanged = !FSourceTableInfo;
    bool moduleChanged = !FSourceTableInfo;
    if (FSourceTableInfo) {
        QStringList names;
        GetChangedProperties(FSourceTableInfo, FDestTableInfo, names);
        for (const QString& name : names) {
            nameChanged = nameChanged || name == QLatin1StringView("TableName");
            moduleChanged = moduleChanged || name == QLatin1StringView("ModuleName") ||
                            name == QLatin1StringView("ModuleArguments");
        }
        if (!nameChanged && !moduleChanged)
            return;
    }
    QString schema;
    QString name;
    SplitQualifiedName(FDestTableInfo->GetTableName(), schema, name);
    schema = DefaultSchemaName(schema);
    // A rename from "a" to "b" puts the savepoint and the rename in first and just the release in
    // second. sourceTableName stays empty, which tells the caller that there are no rows to copy.
    if (FSourceTableInfo && !moduleChanged) {
        first.append(StatementEntry(GenerateSavepoint(ApplyDesignSavepoint)));
        first.append(StatementEntry(GenerateRenameTable(FSourceTableInfo, name)));
        second.append(StatementEntry(GenerateRelease(ApplyDesignSavepoint)));
        return;
    }
    QString temp;
    if (FSourceTableInfo) {
        TDLSQLiteDatabase* connection = ConnectionOfItem(FSourceTableInfo);
        if (!connection)
            throw Exception(
                Format(QStringLiteral("Cannot write a change script for %s: the table does not belong to "
                                      "an open database."),
                       {FSourceTableInfo->GetTableName()}));
        temp = connection->GetUniqueTableName(schema, TempTablePrefix);
    }
    // The stored table is renamed before the create, which frees its name when the edited table
    // keeps it. Its drop goes into second, after the gap, because until then it holds the only
    // copy of the rows.
    first.append(StatementEntry(GenerateSavepoint(ApplyDesignSavepoint)));
    if (FSourceTableInfo) {
        first.append(StatementEntry(GenerateRenameTable(FSourceTableInfo, temp)));
        sourceTableName = JoinQualifiedName(schema, temp);
    }
    first.append(StatementEntry(GenerateCreateVirtualTable(FDestTableInfo)));
    if (FSourceTableInfo) {
        first.append(QStringLiteral("-- Prompt for column mapping and then copy data from old table\r\n"));
        second.append(StatementEntry(GenerateDropTable(schema, temp)));
    }
    second.append(StatementEntry(GenerateRelease(ApplyDesignSavepoint)));
}

void TSQLiteVirtualTableEditor::GetSQL(QStringList& strings)
{
    QStringList second;
    QString sourceTableName;
    GetSplitSQL(strings, second, sourceTableName);
    strings += second;
}

void TSQLiteVirtualTableEditor::Reevaluate()
{
    if (FDestTableInfo) {
        QStringList whole;
        GetSQL(whole);
        FDestTableInfo->SetChangeScript(ScriptText(whole));
        QStringList first;
        QStringList second;
        QString sourceTableName;
        GetSplitSQL(first, second, sourceTableName);
        FDestTableInfo->SetChangeScript1(ScriptText(first));
        FDestTableInfo->SetChangeScript2(ScriptText(second));
        FDestTableInfo->SetOldTableName(sourceTableName);
    }
    // With no source an existing destination always counts as modified; with no destination
    // nothing does.
    SetModified(FDestTableInfo &&
                !(FSourceTableInfo && ComparePublishedProperties(FSourceTableInfo, FDestTableInfo)));
}
