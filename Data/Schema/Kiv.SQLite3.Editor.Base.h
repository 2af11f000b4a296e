// The base of the change-script editors: an editor compares an edited copy of a schema
// object with the object as stored and writes the script that turns one into the other.
// Main thread only.
#pragma once

#include "Kiv.System.NotifyProperty.h"

#include <QString>
#include <QStringList>

#include <memory>

class IAsync;
class TCloneableItem;
class TDLSQLiteDatabase;

class TSQLiteBaseEditor : public TNotifyPropertyChanged
{
    Q_OBJECT
    Q_PROPERTY(bool Modified READ GetModified WRITE SetModified)

public:
    TSQLiteBaseEditor();
    ~TSQLiteBaseEditor() override;

    [[nodiscard]] bool GetModified() const noexcept { return FModified; }
    void SetModified(bool value);

    // Appends the change script, one statement per entry, each followed by ";" and CR LF.
    // Throws the generator's or the connection's errors.
    virtual void GetSQL(QStringList& strings) = 0;
    // Asks for a re-evaluation on the main thread's loop.
    virtual void Refresh() = 0;
    // The deferred re-evaluation: the edited copy's scripts, and Modified.
    virtual void Reevaluate() = 0;

protected:
    // Queues one re-evaluation; a burst of requests gives one.
    void ScheduleReevaluation();
    // The source or the edited copy the editor holds is about to be destroyed.
    virtual void ObjectDestroyed(TObject* sender) = 0;
    // Drops pending re-evaluations and destroy notifications; the first step of a
    // derived destructor, so that neither reaches a half-destroyed editor.
    void StopNotifications();

private:
    void RunReevaluation();
    void DestroyNotified(TObject* sender);

    bool FModified = false;
    std::shared_ptr<IAsync> FAsync;
    bool FObserving = false;
};

// The text a designer shows in place of the engine's error when a rename failed because
// another object no longer compiles; empty when that is not the case.
[[nodiscard]] QString FormatBrokenObjectMessage(const QString& errorMessage, bool isRename);

// The savepoint every change script runs in.
inline constexpr QLatin1StringView ApplyDesignSavepoint("dorvane_apply_design_transaction");
// Renamed-away copies of tables being rebuilt or split carry this prefix and a number.
inline constexpr QLatin1StringView TempTablePrefix("_dorvane_temp_table_");
// The text of a statement entry of a script.
[[nodiscard]] QString StatementEntry(const QString& statement);
// The connection of the schema model an item belongs to, directly or through an
// attached database; null for an item outside any model.
[[nodiscard]] TDLSQLiteDatabase* ConnectionOfItem(const TCloneableItem* item);
// A script's entries as one text, each followed by CR LF, so that a blank line follows
// every statement.
[[nodiscard]] QString ScriptText(const QStringList& strings);
