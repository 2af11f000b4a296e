// A log of what the engine ran on the open databases: statements with their durations and
// failed prepares with the engine's message, the thread and the stack that asked. Reports
// arrive on the threads that run the statements; rows change on the main thread only.
#pragma once

#include "Dorvane.MetadataList.h"

#include "Kiv.UI.ViewModel.h"

#include "Kiv.MemDataSet.h"

#include "Kiv.System.Collections.Common.h"
#include "Kiv.System.Method.h"

#include <QDateTime>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>

class TDLSQLiteDatabase;
class TThreadTimer;

// Shared by the log and the entries queued to it; killed when the log goes, so a late
// entry is dropped. Read and killed on the main thread only.
class ILogAliveToken
{
public:
    virtual ~ILogAliveToken() = default;
    [[nodiscard]] virtual bool IsAlive() const = 0;
    virtual void Kill() = 0;
};

class TLogAliveToken : public ILogAliveToken
{
public:
    [[nodiscard]] bool IsAlive() const override { return FAlive; }
    void Kill() override { FAlive = false; }

private:
    bool FAlive = true;
};

// The time entries are stamped with; tests set their own.
using TLogClock = std::function<QDateTime()>;

class TDorvaneLogViewModel : public TViewModel
{
    Q_OBJECT

public:
    static constexpr int RowLimit = 20000;
    static constexpr int DisplayInterval = 100; // milliseconds

    Q_INVOKABLE TDorvaneLogViewModel();
    ~TDorvaneLogViewModel() override;

    [[nodiscard]] TDLMemDataSet* DataSet() const { return FDataSet.get(); }
    [[nodiscard]] TMetadataList* MetadataList() const { return FMetadataList; }
    // Unhooks the connections of the list it replaces and hooks those of the new one.
    void SetMetadataList(TMetadataList* value);

    // Any thread. Time and ErrorCode -1 mean none. Off the main thread the entry waits in a
    // mailbox for the main thread; it is dropped if the log is gone by the time it is taken.
    void Add(TObject* Sender, const QString& SQL, const QString& ErrorMsg, int Time, int ErrorCode,
             std::int64_t ThreadID);
    Q_INVOKABLE void Clear(TObject* Sender);
    // The connections' handlers; any thread.
    void DatabaseOnProfile(TObject* Sender, const QString& SQL, std::uint64_t Time);
    void DatabaseAfterPrepare(TObject* Sender, const QString& SQL, int ErrorCode);

    // What the display timer runs: shows the newest entry once per batch of entries.
    void DisplayTick(TObject* Sender);
    [[nodiscard]] std::int64_t LastID() const { return FLastID; }
    void SetClock(TLogClock clock) { FClock = std::move(clock); }

    // The grid's texts of the log's columns ("yyyy-mm-dd hh:mm:ss.zzz" with the user's
    // time separator, the delta with its days, SQL and stack cut).
    [[nodiscard]] static QString DateTimeText(const QDateTime& value);
    [[nodiscard]] static QString DeltaText(std::int64_t milliseconds);
    [[nodiscard]] static QString SQLDisplayText(const QString& sql);
    [[nodiscard]] static QString StackDisplayText(const QString& stack, bool displayText);

private:
    struct TEntry;
    struct TMailbox;
    [[nodiscard]] static TMailbox& Mailbox();
    // Main thread: stores what the workers left in the mailbox, for the logs still alive.
    static void StoreMailedEntries();
    void Store(const TEntry& entry);
    void Hook(TDLSQLiteDatabase* database);
    void Unhook(TDLSQLiteDatabase* database);
    void ListChanged(TObject* Sender, TObject* Item, TKivCollectionNotification Action);
    void ListDestroyed(TObject* Sender);
    [[nodiscard]] QString AliasOf(const TDLSQLiteDatabase* database) const;

    std::shared_ptr<ILogAliveToken> FAliveToken;
    std::unique_ptr<TDLMemDataSet> FDataSet;
    std::int64_t FLastID = 0;
    QDateTime FFirstTime;
    std::unique_ptr<TThreadTimer, TObjectDeleter> FTimer;
    QPointer<TMetadataList> FMetadataList; // not owned
    TLogClock FClock;
};
