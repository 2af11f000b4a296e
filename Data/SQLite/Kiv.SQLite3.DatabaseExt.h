// The connection the application opens for every database of the workspace: the plain
// connection plus the extensions loaded into it, four background query workers with
// read-only connections of their own, and a watcher on every file of the connection that
// runs the change check when another program writes the file.
#pragma once

#include "Kiv.SQLite3.Database.h"
#include "Kiv.SQLite3.Extensions.h"
#include "Kiv.SQLite3.QueryQueue.h"

#include "Kiv.FileNotification.h"

#include <memory>
#include <vector>

// Main thread, apart from the workers' own work.
class TDLSQLiteDatabaseExt : public TDLSQLiteDatabase
{
    Q_OBJECT

public:
    TDLSQLiteDatabaseExt();
    ~TDLSQLiteDatabaseExt() override;

    // How many workers an open file database gets.
    static constexpr int QueryWorkers = 4;
    // How long after a file's change notice the change check runs.
    static constexpr std::uint32_t ChangeCheckDelay = 250;

    // The automatic extensions (Auto) and the ones loaded into this connection; emptied at
    // every connect and disconnect.
    [[nodiscard]] const TExtensionList& Extensions() const noexcept { return FExtensions; }

    // Loads one extension library into this connection, unless it is listed already. An
    // empty EntryPoint lets the engine derive one. Throws Exception with the engine's
    // message; Extensions is then unchanged.
    void LoadExtension(const QString& FileName, const QString& EntryPoint = QString());

    // Gives the task to the next worker (in front of its queue when HighPriority); its
    // completion event runs on the main thread. A closed connection, or one without
    // workers (an in-memory database), frees the task unrun.
    void RunAsyncTask(TOwned<TBaseQueryTask> Task, bool HighPriority = false);
    // (Re)creates the workers of an open connection: four for a file on disk, none else.
    void InitializeQueryQueue();
    // Frees the workers; a task still queued is freed unrun.
    void FinalizeQueryQueue();

    // The base step; a changed key of an open connection restarts the workers with the
    // current key of "main".
    void SetEncryptionKeys(const QString& DatabaseName, const QByteArray& Key) override;

    // What runs at the moment, for diagnostics: the pool (null when none) and the files
    // watched.
    [[nodiscard]] const TThreadPool* QueryPool() const noexcept { return FThreadPool.get(); }
    [[nodiscard]] int QueryWorkerCount() const noexcept
    {
        return FThreadPool ? FThreadPool->ThreadCount() : 0;
    }
    [[nodiscard]] QStringList WatchedFiles() const;

protected:
    void BeforeDestruction() override;
    void DoConnect() override;
    void DoDisconnect() override;
    void OpenDatabaseHandle(bool Create) override;
    void AfterExecuteStatement(const QString& SQL, TSQLCommand Command) override;

private:
    void AddAutoExtensions();
    void AddExtension(const QString& FileName, const QString& EntryPoint, bool Auto);
    void RecordLoadedExtensions(const QString& SQL);
    void StartFileWatchers();
    void StopFileWatchers() noexcept;
    void OnDatabaseFileChanged(TObject* Sender);
    void DelayedCheckForChanges();
    void StopBackgroundWork() noexcept;

    TExtensionList FExtensions;
    TOwned<TThreadPool> FThreadPool;
    std::vector<TOwned<TKivFileNotification>> FFileNotifications;
    std::shared_ptr<IAsync> FChangeCheck; // this connection's own delayed change check
};

// Module start: the class registration. Main thread.
void InitializeSQLite3DatabaseExt();
void FinalizeSQLite3DatabaseExt();
