/*
 * Gives the change-script editors their deferred re-evaluation, destroy notifications and Modified
 * flag, along with helpers for script text. A request travels through FAsync to RunReevaluation
 * and on to the derived Reevaluate; a destroyed object is passed through DestroyNotified to
 * ObjectDestroyed. Both paths end in pure virtual calls, so StopNotifications has to cut them
 * before the derived part of an editor is gone.
 */
#include "Kiv.SQLite3.Editor.Base.h"

#include "Kiv.Data.Identifier.h"
#include "Kiv.SQLite3.Metadata.h"
#include "Kiv.System.Async.h"
#include "Kiv.System.SmartReferences.h"

TSQLiteBaseEditor::TSQLiteBaseEditor() : FAsync(CreateAsync()), FObserving(true)
{
    AddDestroyObserver(TNotifyEvent(this, &TSQLiteBaseEditor::DestroyNotified));
}

TSQLiteBaseEditor::~TSQLiteBaseEditor()
{
    StopNotifications();
}

void TSQLiteBaseEditor::StopNotifications()
{
    // The flag lets this run twice, first from a derived destructor and then from the base one.
    if (FObserving) {
        RemoveDestroyObserver(TNotifyEvent(this, &TSQLiteBaseEditor::DestroyNotified));
        FObserving = false;
    }
    FAsync.reset();
}

void TSQLiteBaseEditor::ScheduleReevaluation()
{
    // FAsync is null after StopNotifications, so a late request is dropped.
    if (FAsync)
        FAsync->DoLater(TThreadMethod(this, &TSQLiteBaseEditor::RunReevaluation), toIfNotQueued);
}

void TSQLiteBaseEditor::RunReevaluation()
{
    Reevaluate();
}

void TSQLiteBaseEditor::DestroyNotified(TObject* sender)
{
    ObjectDestroyed(sender);
}

void TSQLiteBaseEditor::SetModified(bool value)
{
    SetAndNotify(FModified, value, QStringLiteral("Modified"));
}

QString FormatBrokenObjectMessage(const QString& errorMessage, bool isRename)
{
    // SQLite reports such a failure as "error in view v: ...", hence the search for that phrase in
    // any letter case.
    if (!isRename || !errorMessage.toLower().contains(QLatin1StringView("error in ")))
        return {};
    const QString gap = QStringLiteral("\r\n\r\n");
    return QStringLiteral(
               "This change was not applied, because another object in the database no longer works:") +
           gap + QStringLiteral("    ") + TrimBlanks(errorMessage) + gap +
           QStringLiteral("Renaming carries the new name into every view and trigger that refers to the old "
                          "one, and SQLite cannot do that while any of them is broken.") +
           gap +
           QStringLiteral(
               "Correct or drop the object named above, then try again. Nothing has been changed.");
}

QString StatementEntry(const QString& statement)
{
    return statement + QStringLiteral(";\r\n");
}

QString ScriptText(const QStringList& strings)
{
    QString text;
    for (const QString& entry : strings)
        text += entry + QStringLiteral("\r\n");
    return text;
}

TDLSQLiteDatabase* ConnectionOfItem(const TCloneableItem* item)
{
    TObject* owner = item ? item->GetOwner() : nullptr;
    // Climbs owner by owner to the first schema model; an owner that is neither a model nor an
    // item ends the climb with null.
    while (owner) {
        if (auto* model = dynamic_cast<TDLSQLiteMetadata*>(owner))
            return model->GetDatabase();
        auto* parent = dynamic_cast<TCloneableItem*>(owner);
        owner = parent ? parent->GetOwner() : nullptr;
    }
    return nullptr;
}
