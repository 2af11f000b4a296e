/*
 * Keeps the row counts of tables and views current without holding up the main thread for long.
 * List events and executed statements end in RequestCounts, which just stamps a task for the
 * database; the periodic Tick starts a pass once the database has been quiet for FQuietPeriod.
 * StartPass sends each object to the connection's workers, to a queue for an attached file or to
 * the list that CountOnConnection works off in time slices. Results from all three routes leave
 * through OnRecordCount, those of the workers by way of TRelay and TaskDone.
 */
#include "Dorvane.RecordCounter.h"

#include "Kiv.SQLite3.Parser.h"

#include <QFileInfo>

#include <algorithm>

namespace {

using TClock = std::chrono::steady_clock;

// Statements after which row counts may have moved; schema statements bring a refresh,
// which requests counts by itself.
bool MayChangeRowCounts(TSQLCommand command)
{
    // A statement of unknown kind counts as a change, as does WITH, which can lead into an insert,
    // update or delete. COMMIT and ROLLBACK are here because they settle which rows remain.
    switch (command) {
    case scUnknown:
    case scAnalyze:
    case scCommit:
    case scDelete:
    case scEnd:
    case scExplain:
    case scInsert:
    case scRelease:
    case scRollback:
    case scUpdate:
    case scWith:
        return true;
    default:
        return false;
    }
}

bool IsMainSchema(const QString& schema)
{
    // A name without a schema is treated as belonging to main.
    return schema.isEmpty() || SameTextAscii(schema, QStringLiteral("main"));
}

// The file the connection lists for the schema, empty when none.
QString DatabaseFile(const TDLSQLiteDatabase& database, const QString& schema)
{
    QStringList databases;
    database.GetDatabases(databases);
    for (const QString& entry : databases) {
        // Cut at the first "=", so a file name may hold one itself: "arc=a=b.db" gives the schema
        // "arc" and the file "a=b.db".
        const qsizetype eq = entry.indexOf(u'=');
        if (eq >= 0 && SameTextAscii(entry.left(eq), schema))
            return entry.mid(eq + 1);
    }
    return {};
}

} // namespace

// SQLObjectName is for a file queue, where the attached file is opened by itself and its schema
// name does not exist. For arc.orders the statement counts orders, while ObjectName still reports
// arc.orders.
TRecordCountTask::TRecordCountTask(const QString& AliasName, const QString& ObjectName,
                                   const TNotifyEvent& OnTerminate, const QString& SQLObjectName)
    : TQueryTask(QStringLiteral("select count(*) from ") +
                     QuoteQualifiedNameIfNeeded(SQLObjectName.isEmpty() ? ObjectName : SQLObjectName),
                 OnTerminate),
      FAliasName(AliasName), FObjectName(ObjectName)
{}

TMetadataTask* TMetadataTasks::Find(const TDLSQLiteMetadata* Metadata) const
{
    // RequestCounts adds a task just when this finds none, so a database has at most one.
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
        if ((*it)->FMetadata == Metadata)
            return it->get();
    return nullptr;
}

TMetadataTask* TMetadataTasks::Add(TDLSQLiteMetadata* Metadata)
{
    FItems.push_back(TOwned<TMetadataTask>(new TMetadataTask(Metadata)));
    return FItems.back().get();
}

void TMetadataTasks::RemoveTasks(const TDLSQLiteMetadata* Metadata)
{
    std::erase_if(FItems,
                  [Metadata](const TOwned<TMetadataTask>& task) { return task->FMetadata == Metadata; });
}

void TMetadataTasks::Remove(TMetadataTask* Task)
{
    std::erase_if(FItems, [Task](const TOwned<TMetadataTask>& task) { return task.get() == Task; });
}

// The completion target of every count task.
class TRecordCounter::TRelay : public TObject
{
public:
    // Stands between the tasks and the counter because a task may finish after the counter is
    // gone. Each task shares ownership of the relay, and a null Counter makes Done do nothing.
    explicit TRelay(TRecordCounter* counter) : Counter(counter) {}
    void Done(TObject* sender)
    {
        if (auto* task = dynamic_cast<TRecordCountTask*>(sender); task && Counter)
            Counter->TaskDone(*task);
    }
    TRecordCounter* Counter; // cleared when the counter goes
};

TRecordCounter::TRecordCounter()
    : FAsync(CreateAsync()), FRelay(std::make_shared<TRelay>(this)),
      FQuietPeriod(ScaleAsyncDelay(std::uint32_t(QuietPeriod.count()), ReadAsyncFastFactor()))
{
    FAsync->DoEvery(TThreadBoolFunction([this] { return Tick(); }), TickInterval);
}

TRecordCounter::~TRecordCounter()
{
    // The order matters: ticks stop before the lists they use are taken apart, and the relay is
    // cut off before the queues end, so a late result cannot reach a half-destroyed counter.
    FAsync->StopAllTasks();
    FRelay->Counter = nullptr;
    SetMetadataList(nullptr);
    FMetadataTasks.Clear();
    // Told to stop all at once (each interrupts its statement), then joined.
    for (TFileQueue& queue : FFileQueues)
        queue.Queue->Terminate();
    FFileQueues.clear();
}

void TRecordCounter::SetEnabled(bool value)
{
    if (value == FEnabled)
        return;
    // Switching on asks for all counts again, since requests made while off were ignored. Requests
    // still waiting when it is switched off are dropped by StartPass.
    FEnabled = value;
    if (FEnabled && FMetadataList)
        for (int i = 0; i < FMetadataList->Count(); ++i)
            RequestCounts(FMetadataList->Items(i));
}

void TRecordCounter::SetMetadataList(TMetadataList* value)
{
    if (value == FMetadataList)
        return;
    if (FMetadataList) {
        // Signals and the observer are registered separately, so both must be undone before the
        // pointer changes.
        disconnect(FMetadataList, nullptr, this, nullptr);
        FMetadataList->RemoveObserver(TKivCollectionNotifyEvent(this, &TRecordCounter::ListNotify));
    }
    FMetadataList = value;
    if (!FMetadataList)
        return;
    connect(FMetadataList, &TMetadataList::RefreshHeard, this, &TRecordCounter::MetadataAfterRefresh);
    connect(FMetadataList, &TMetadataList::ChangeHeard, this, &TRecordCounter::MetadataChange);
    connect(FMetadataList, &TMetadataList::ExecuteHeard, this, &TRecordCounter::MetadataAfterExecute);
    FMetadataList->AddObserver(TKivCollectionNotifyEvent(this, &TRecordCounter::ListNotify));
    for (int i = 0; i < FMetadataList->Count(); ++i)
        RequestCounts(FMetadataList->Items(i));
}

void TRecordCounter::ListNotify(TObject*, TObject* Item, TKivCollectionNotification Action)
{
    // A task keeps a plain pointer to its metadata, so it must go as soon as the metadata leaves
    // the list.
    if (Action == vnRemoved || Action == vnExtracted)
        if (auto* model = dynamic_cast<TDLSQLiteMetadata*>(Item))
            FMetadataTasks.RemoveTasks(model);
}

QStringList TRecordCounter::FileWorkerFiles() const
{
    QStringList files;
    for (const TFileQueue& queue : FFileQueues)
        files.append(queue.FileName);
    return files;
}

void TRecordCounter::MetadataChange(TObject* Sender)
{
    // A sender of another class becomes null in the cast, which RequestCounts ignores.
    RequestCounts(dynamic_cast<TDLSQLiteMetadata*>(Sender));
}

void TRecordCounter::MetadataAfterRefresh(TObject* Sender)
{
    RequestCounts(dynamic_cast<TDLSQLiteMetadata*>(Sender));
}

void TRecordCounter::MetadataAfterExecute(TObject* Sender, const QString& SQL)
{
    auto* database = dynamic_cast<TBaseDatabase*>(Sender);
    if (!database || !FMetadataList)
        return;
    if (MayChangeRowCounts(TSQLiteParser::GetParser(SQL)->GetMainSQLCommand()))
        RequestCounts(FMetadataList->FindAlias(database->AliasName()));
}

void TRecordCounter::RequestCounts(TDLSQLiteMetadata* Metadata)
{
    if (!FEnabled || !Metadata || !Metadata->GetDatabase())
        return;
    // Just notes the request. A hundred inserts in a row share one task and each moves the start
    // of the quiet period, so they lead to one pass. Counts already given to workers are not
    // called back.
    TMetadataTask* task = FMetadataTasks.Find(Metadata);
    if (!task)
        task = FMetadataTasks.Add(Metadata);
    // A change during a pass starts it over once the database is quiet again.
    task->FLastModified = TClock::now();
    task->FStarted = false;
    task->FMainThreadObjects.clear();
}

bool TRecordCounter::Tick()
{
    try {
        const TClock::time_point now = TClock::now();
        // One slice is shared by all databases of this tick, not granted to each.
        const TClock::time_point sliceEnd = now + MainThreadSlice;
        // Goes backwards because Remove erases the current entry, which leaves the lower indexes
        // unchanged.
        for (int i = FMetadataTasks.Count() - 1; i >= 0; --i) {
            TMetadataTask* task = FMetadataTasks.Items(i);
            if (!task->FStarted) {
                if (now - task->FLastModified <= FQuietPeriod)
                    continue;
                StartPass(*task);
            }
            if (!CountOnConnection(*task, sliceEnd))
                break; // the slice is spent: go on at the next tick
            // The task can go while workers are still counting: their results carry alias and
            // object name and do not need it.
            FMetadataTasks.Remove(task);
        }
        PruneFileQueues();
    } catch (const std::exception&) {
        // The request that failed is counted again at the next tick.
    }
    return true;
}

void TRecordCounter::StartPass(TMetadataTask& Task)
{
    Task.FStarted = true;
    Task.FMainThreadObjects.clear();
    // Leaves the object list empty, so CountOnConnection returns true at once and Tick removes the
    // task.
    if (!FEnabled || !Task.FMetadata->GetDatabase())
        return;
    TDLSQLiteMetadata& model = *Task.FMetadata;
    for (int i = 0; i < model.GetTables()->Count(); ++i)
        CountObject(Task, model.GetTables()->Items(i)->GetTableName(), true);
    // With false, a view of an attached schema is not sent to a file queue but counted on the
    // connection.
    for (int i = 0; i < model.GetViews()->Count(); ++i)
        CountObject(Task, model.GetViews()->Items(i)->GetViewName(), false);
    for (int i = 0; i < model.GetVirtualTables()->Count(); ++i)
        CountObject(Task, model.GetVirtualTables()->Items(i)->GetTableName(), true);
}

void TRecordCounter::CountObject(TMetadataTask& Task, const QString& ObjectName, bool FileRoute)
{
    TDLSQLiteDatabaseExt& database = *Task.FMetadata->GetDatabase();
    const QString alias = Task.FMetadata->GetAliasName();
    QString schema, name;
    SplitQualifiedName(ObjectName, schema, name);
    const TNotifyEvent done(FRelay.get(), &TRelay::Done);
    // Another connection does not see uncommitted rows, so during a transaction each object goes
    // to the list at the end.
    if (!database.InTransaction()) {
        // A connection without workers (in memory, or an engine without threads) would
        // drop the task unrun: its objects are counted on the connection instead.
        if (IsMainSchema(schema) && database.QueryWorkerCount() > 0) {
            auto* task = new TRecordCountTask(alias, ObjectName, done);
            // The event holds a plain pointer to the relay; this shared one keeps the relay alive
            // as long as the task.
            task->KeepAlive = FRelay;
            database.RunAsyncTask(TOwned<TBaseQueryTask>(task));
            return;
        }
        if (!IsMainSchema(schema) && FileRoute) {
            const QString file = DatabaseFile(database, schema);
            // A schema without a file on disk, such as an attached in-memory database, falls
            // through to the connection.
            if (!file.isEmpty() && QFileInfo(file).isFile()) {
                TQueryQueue* queue = FileQueue(database, file, database.GetEncryptionKeys(schema));
                auto* task = new TRecordCountTask(alias, ObjectName, done, QuoteIdentifierIfNeeded(name));
                task->KeepAlive = FRelay;
                queue->AddTask(TOwned<TThreadTask>(task));
                return;
            }
        }
    }
    Task.FMainThreadObjects.append(ObjectName);
}

bool TRecordCounter::CountOnConnection(TMetadataTask& Task, TClock::time_point SliceEnd)
{
    while (!Task.FMainThreadObjects.isEmpty()) {
        // False means that time ran out with objects left; the next tick goes on with them. Time
        // is checked between objects, so one long count can exceed the slice.
        if (TClock::now() >= SliceEnd)
            return false;
        TDLSQLiteDatabaseExt* database = Task.FMetadata->GetDatabase();
        if (!database)
            return true;
        const QString objectName = Task.FMainThreadObjects.first();
        std::int64_t count = 0;
        try {
            count = database->GetRecordCount(QStringLiteral("select * from ") +
                                             QuoteQualifiedNameIfNeeded(objectName));
        } catch (...) {
            // The whole pass runs again after the next tick, as long as the failure lasts.
            Task.FStarted = false;
            Task.FMainThreadObjects.clear();
            throw;
        }
        // Taken out before the handler runs, because a handler that leads to RequestCounts clears
        // this list and removeFirst needs an entry.
        Task.FMainThreadObjects.removeFirst();
        if (OnRecordCount.Assigned())
            OnRecordCount(this, Task.FMetadata->GetAliasName(), objectName, count);
    }
    return true;
}

TQueryQueue* TRecordCounter::FileQueue(TDLSQLiteDatabaseExt& Database, const QString& FileName,
                                       const QByteArray& Key)
{
    // One queue serves a file for all connections that attach it; the first one supplies driver
    // and key. The stored name has the same form that PruneFileQueues compares. The caller does
    // not own the returned queue.
    const QString key = DatabaseFileKey(FileName);
    for (TFileQueue& queue : FFileQueues)
        if (queue.FileName == key)
            return queue.Queue.get();
    TOwned<TQueryQueue> queue(new TQueryQueue(Database.SQLite3Driver(), FileName, Key));
    queue->Start();
    FFileQueues.push_back({key, std::move(queue)});
    return FFileQueues.back().Queue.get();
}

void TRecordCounter::PruneFileQueues()
{
    // A queue stays while at least one listed database still names its file. Without a metadata
    // list this stays empty and all queues end.
    QStringList files;
    if (FMetadataList)
        for (int i = 0; i < FMetadataList->Count(); ++i)
            if (TDLSQLiteDatabaseExt* database = FMetadataList->Items(i)->GetDatabase()) {
                QStringList databases;
                database->GetDatabases(databases);
                for (const QString& entry : databases) {
                    // An entry without "=" gives -1 + 1 = 0 and is taken whole as the file.
                    const QString file = entry.mid(entry.indexOf(u'=') + 1);
                    if (!file.isEmpty())
                        files.append(DatabaseFileKey(file));
                }
            }
    // Holds the removed queues until the function returns, so all of them are told to stop before
    // the first is joined.
    std::vector<TOwned<TQueryQueue>> gone;
    for (auto it = FFileQueues.begin(); it != FFileQueues.end();) {
        if (files.contains(it->FileName)) {
            ++it;
            continue;
        }
        // Terminating interrupts a running count, so the join below does not wait for it.
        it->Queue->Terminate();
        gone.push_back(std::move(it->Queue));
        it = FFileQueues.erase(it);
    }
}

void TRecordCounter::TaskDone(TRecordCountTask& Task)
{
    // A task that ended without a value reports nothing, rather than a false count.
    if (Task.Result().IsNull())
        return;
    if (OnRecordCount.Assigned())
        OnRecordCount(this, Task.AliasName(), Task.ObjectName(), Task.Result().AsInt64());
}
