// Row counts for the object tree, gathered without holding up the window: on the
// connections' read-only workers where possible, on a worker of its own per attached
// file, and in short slices on the main thread where only the user's connection sees the rows (an open
// transaction, a temporary or in-memory database, a view of an attached database). A database is counted one
// quiet second after its last change. Main thread only.
#pragma once

#include "Dorvane.MetadataList.h"

#include "Kiv.SQLite3.QueryQueue.h"
#include "Kiv.System.Async.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

// Sender, AliasName, ObjectName, Count.
using TRecordCountEvent = TMethod<TObject*, const QString&, const QString&, std::int64_t>;

// "select count(*) from" the object; SQLObjectName, when given, is the name the worker's
// connection knows it by.
class TRecordCountTask : public TQueryTask
{
public:
    TRecordCountTask(const QString& AliasName, const QString& ObjectName, const TNotifyEvent& OnTerminate,
                     const QString& SQLObjectName = QString());

    [[nodiscard]] const QString& AliasName() const noexcept { return FAliasName; }
    [[nodiscard]] const QString& ObjectName() const noexcept { return FObjectName; }

    // Keeps whatever the completion handler needs alive until the task is freed.
    std::shared_ptr<void> KeepAlive;

private:
    QString FAliasName;
    QString FObjectName;
};

// One database's pending count request.
class TMetadataTask : public TObject
{
public:
    explicit TMetadataTask(TDLSQLiteMetadata* Metadata) : FMetadata(Metadata) {}

    TDLSQLiteMetadata* FMetadata; // observed; the request goes with the database
    std::chrono::steady_clock::time_point FLastModified;
    // Set once the pass has started: the objects still to count on the user's connection.
    bool FStarted = false;
    QStringList FMainThreadObjects;
};

// The pending requests, at most one per database.
class TMetadataTasks
{
public:
    [[nodiscard]] TMetadataTask* Find(const TDLSQLiteMetadata* Metadata) const;
    TMetadataTask* Add(TDLSQLiteMetadata* Metadata);
    void RemoveTasks(const TDLSQLiteMetadata* Metadata);
    void Remove(TMetadataTask* Task);
    [[nodiscard]] int Count() const noexcept { return int(FItems.size()); }
    [[nodiscard]] TMetadataTask* Items(int Index) const { return FItems[std::size_t(Index)].get(); }
    void Clear() { FItems.clear(); }

private:
    std::vector<TOwned<TMetadataTask>> FItems;
};

class TRecordCounter : public QObject, public TObject
{
    Q_OBJECT

public:
    TRecordCounter();
    ~TRecordCounter() override;

    // How long a database must be quiet before it is counted, and how long the main
    // thread may count per tick before it waits for the next one.
    static constexpr std::chrono::milliseconds QuietPeriod{1000};
    static constexpr std::chrono::milliseconds MainThreadSlice{50};
    static constexpr std::uint32_t TickInterval = 100;

    [[nodiscard]] bool Enabled() const noexcept { return FEnabled; }
    // Switching on requests counts of every open database.
    void SetEnabled(bool value);
    [[nodiscard]] TMetadataList* MetadataList() const noexcept { return FMetadataList; }
    void SetMetadataList(TMetadataList* value);

    // The workers of attached files, for diagnostics and tests.
    [[nodiscard]] int FileWorkerCount() const noexcept { return int(FFileQueues.size()); }
    [[nodiscard]] QStringList FileWorkerFiles() const;
    [[nodiscard]] int PendingRequests() const noexcept { return FMetadataTasks.Count(); }

    void MetadataChange(TObject* Sender);
    void MetadataAfterRefresh(TObject* Sender);
    void MetadataAfterExecute(TObject* Sender, const QString& SQL);

    // Called on the main thread with each count.
    TRecordCountEvent OnRecordCount;

private:
    struct TFileQueue
    {
        QString FileName;
        TOwned<TQueryQueue> Queue;
    };
    class TRelay;

    void RequestCounts(TDLSQLiteMetadata* Metadata);
    bool Tick();
    void StartPass(TMetadataTask& Task);
    void CountObject(TMetadataTask& Task, const QString& ObjectName, bool FileRoute);
    // Counts what is left on the user's connection until the slice is spent; answers
    // whether everything was counted.
    bool CountOnConnection(TMetadataTask& Task, std::chrono::steady_clock::time_point SliceEnd);
    void PruneFileQueues();
    TQueryQueue* FileQueue(TDLSQLiteDatabaseExt& Database, const QString& FileName, const QByteArray& Key);
    void ListNotify(TObject* Sender, TObject* Item, TKivCollectionNotification Action);
    void TaskDone(TRecordCountTask& Task);

    TMetadataList* FMetadataList = nullptr; // observed
    bool FEnabled = false;
    std::shared_ptr<IAsync> FAsync;
    TMetadataTasks FMetadataTasks;
    std::vector<TFileQueue> FFileQueues;
    // Completions may arrive after the counter is gone (the connections' own workers
    // outlive it); they reach it through this, which forgets the counter first.
    std::shared_ptr<TRelay> FRelay;
    std::chrono::milliseconds FQuietPeriod;
};
