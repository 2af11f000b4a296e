/*
 * Writes the script that replaces a stored view, the source, with its edited copy, the
 * destination, or creates it when there is no source. A change of the destination's SQL schedules
 * Reevaluate, which stores the script from GetSQL in the destination and sets Modified. Neither
 * view is owned, and both pointers are cleared when their objects are destroyed.
 */
#include "Kiv.SQLite3.Editor.View.h"

#include "Kiv.SQLite3.SQLGen.h"
#include "Kiv.System.Rtti.h"
#include "Kiv.System.ValidObject.h"

TSQLiteViewEditor::TSQLiteViewEditor() = default;

TSQLiteViewEditor::~TSQLiteViewEditor()
{
    StopNotifications();
    DetachDest();
}

void TSQLiteViewEditor::DetachDest()
{
    // The view may already be destroyed, so it is used only if it passes this check; the pointer
    // is cleared either way.
    if (FDestViewInfo && IsValidObject(FDestViewInfo, QStringLiteral("TSQLiteViewInfo"),
                                       QStringLiteral("TSQLiteViewEditor.SetDestViewInfo"))) {
        try {
            FDestViewInfo->RemoveObserver(
                TPropertyChangedEvent(this, &TSQLiteViewEditor::DestPropertyChanged));
        } catch (...) {
            // An observer that cannot be removed from a dying object is dropped with it.
        }
    }
    FDestViewInfo = nullptr;
}

void TSQLiteViewEditor::SetDestViewInfo(TSQLiteViewInfo* value)
{
    if (value != FDestViewInfo) {
        DetachDest();
        FDestViewInfo = value;
        if (FDestViewInfo)
            FDestViewInfo->AddObserver(TPropertyChangedEvent(this, &TSQLiteViewEditor::DestPropertyChanged));
        NotifyPropertyChanged(QStringLiteral("DestViewInfo"));
    }
    ScheduleReevaluation();
}

void TSQLiteViewEditor::SetSourceViewInfo(TSQLiteViewInfo* value)
{
    // Does not schedule a reevaluation itself, so set the source before the destination or call
    // Refresh afterwards.
    if (value == FSourceViewInfo)
        return;
    FSourceViewInfo = value;
    NotifyPropertyChanged(QStringLiteral("SourceViewInfo"));
}

void TSQLiteViewEditor::ObjectDestroyed(TObject* sender)
{
    if (sender && sender == static_cast<TObject*>(FSourceViewInfo))
        FSourceViewInfo = nullptr;
    if (sender && sender == static_cast<TObject*>(FDestViewInfo))
        DetachDest();
}

void TSQLiteViewEditor::DestPropertyChanged(TObject*, const QString& propertyName)
{
    if (propertyName == QLatin1StringView("GeneratedSQL"))
        ScheduleReevaluation();
}

void TSQLiteViewEditor::Refresh()
{
    ScheduleReevaluation();
}

void TSQLiteViewEditor::GetSQL(QStringList& strings)
{
    if (!FDestViewInfo)
        return;
    // Only these five properties lead to a script; a difference in others leaves the list
    // untouched. A new view skips the test.
    if (FSourceViewInfo) {
        QStringList names;
        GetChangedProperties(FSourceViewInfo, FDestViewInfo, names);
        bool changed = false;
        for (const QString& name : names)
            changed = changed || name == QLatin1StringView("ViewName") ||
                      name == QLatin1StringView("Triggers") || name == QLatin1StringView("IsTemporary") ||
                      name == QLatin1StringView("AsClause") || name == QLatin1StringView("Columns");
        if (!changed)
            return;
    }
    strings.append(StatementEntry(GenerateSavepoint(ApplyDesignSavepoint)));
    // SQLite cannot alter a view, so it is dropped and created again. The drop goes by the source,
    // which still has the stored name, and comes first to free that name.
    if (FSourceViewInfo)
        strings.append(StatementEntry(GenerateDropView(FSourceViewInfo)));
    strings.append(StatementEntry(GenerateCreateView(FDestViewInfo)));
    // Dropping a view also drops its triggers, so all of the destination's are written again, even
    // unchanged ones.
    for (int i = 0; i < FDestViewInfo->GetTriggers()->Count(); ++i)
        strings.append(StatementEntry(GenerateCreateTrigger(
            static_cast<const TBaseViewInfo*>(FDestViewInfo),
            static_cast<const TSQLiteTriggerInfo*>(FDestViewInfo->GetTriggers()->Items(i)))));
    strings.append(StatementEntry(GenerateRelease(ApplyDesignSavepoint)));
}

void TSQLiteViewEditor::Reevaluate()
{
    if (FDestViewInfo) {
        QStringList strings;
        GetSQL(strings);
        FDestViewInfo->SetChangeScript(ScriptText(strings));
    }
    // Modified comes from comparing the views, not from the script, so it can be true while the
    // script is empty. A view without a source counts as modified.
    SetModified(FDestViewInfo &&
                !(FSourceViewInfo && ComparePublishedProperties(FSourceViewInfo, FDestViewInfo)));
}
