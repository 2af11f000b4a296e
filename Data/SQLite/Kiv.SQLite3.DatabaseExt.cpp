/*
 * Extends a SQLite connection with background helpers whose lifetime follows the connection.
 * Opening the handle builds a pool of query workers, and connecting then lists the driver's
 * automatic extensions and puts a watcher on each database file and its WAL side file. A file
 * notice queues a delayed change check, while executed statements are inspected afterwards because
 * ATTACH, DETACH and load_extension calls alter the watched files or the extension list.
 * Disconnecting and destruction take the watchers and the pool down again, and destruction also
 * cancels a change check that is still pending.
 */
#include "Kiv.SQLite3.DatabaseExt.h"

#include "Kiv.SQLite3.Driver.Hack.Extensions.h"
#include "Kiv.SQLite3.Parser.h"

#include "Kiv.System.Rtti.h"

#include <QFileInfo>

// The delayed checks get an IAsync of their own, so StopBackgroundWork can cancel all its tasks
// without touching those of another connection.
TDLSQLiteDatabaseExt::TDLSQLiteDatabaseExt() : FChangeCheck(CreateAsync()) {}

// Repeats the stop made in BeforeDestruction, which does no harm: the watcher list and the pool
// are then already empty. It has to happen here, while the members that the callbacks use still
// exist.
TDLSQLiteDatabaseExt::~TDLSQLiteDatabaseExt()
{
    StopBackgroundWork();
}

void TDLSQLiteDatabaseExt::BeforeDestruction()
{
    TDLSQLiteDatabase::BeforeDestruction();
    StopBackgroundWork();
}

// The watchers go first, because a notice arriving after StopAllTasks would queue a new check that
// holds a pointer to this object. Being noexcept, it must not let an exception out of any step, or
// the program terminates.
void TDLSQLiteDatabaseExt::StopBackgroundWork() noexcept
{
    StopFileWatchers();
    FinalizeQueryQueue();
    if (FChangeCheck)
        FChangeCheck->StopAllTasks();
}

QStringList TDLSQLiteDatabaseExt::WatchedFiles() const
{
    QStringList files;
    for (const TOwned<TKivFileNotification>& watcher : FFileNotifications)
        files.append(watcher->FileName());
    return files;
}

void TDLSQLiteDatabaseExt::DoConnect()
{
    // A repeated connect must stop here, since the steps below would empty the list of extensions
    // already loaded into the open connection.
    if (Connected())
        return;
    // Cleared before the base step, so a connect that throws leaves an empty list and starts no
    // watchers. The automatic extensions and the watchers follow only once the base step has
    // returned.
    FExtensions.Clear();
    TDLSQLiteDatabase::DoConnect();
    AddAutoExtensions();
    StartFileWatchers();
}

void TDLSQLiteDatabaseExt::DoDisconnect()
{
    // The helpers end before the base step closes the connection, so no notice is raised and no
    // worker keeps the file open on its behalf. A change check already queued is not cancelled
    // here; DelayedCheckForChanges deals with that case.
    StopFileWatchers();
    FinalizeQueryQueue();
    FExtensions.Clear();
    TDLSQLiteDatabase::DoDisconnect();
}

void TDLSQLiteDatabaseExt::OpenDatabaseHandle(bool Create)
{
    // The workers open the same file by name, so the base step comes first: with Create set, the
    // file may not exist until it has run.
    TDLSQLiteDatabase::OpenDatabaseHandle(Create);
    InitializeQueryQueue();
}

void TDLSQLiteDatabaseExt::AddAutoExtensions()
{
    // A driver without this interface, or no driver at all, gives null, and the connection then
    // simply starts with an empty list.
    const auto* driver = dynamic_cast<const TSQLite3DriverHackExtensions*>(SQLite3Driver());
    if (!driver)
        return;
    const TExtensionList& autoExtensions = driver->AutoExtensions();
    // This only lists the extensions with their Auto mark and reports them; no library is loaded
    // by this loop.
    for (int i = 0; i < autoExtensions.Count(); ++i)
        AddExtension(autoExtensions.Items(i)->FileName(), autoExtensions.Items(i)->EntryPoint(), true);
}

void TDLSQLiteDatabaseExt::AddExtension(const QString& FileName, const QString& EntryPoint, bool Auto)
{
    FExtensions.Add(TOwned<TSQLiteExtension>(new TSQLiteExtension(FileName, EntryPoint, Auto)));
    // Also for a library listed already: every load is reported.
    DoLoadExtension();
}

void TDLSQLiteDatabaseExt::InitializeQueryQueue()
{
    if (!Connected())
        return;
    // Old workers are dropped before new ones are made, so a call on a running pool replaces it
    // instead of adding four more workers.
    FinalizeQueryQueue();
    // The pool is created even when it will get no workers. RunAsyncTask relies on this: after
    // this call on an open connection it uses FThreadPool without a further null check.
    FThreadPool = MakeOwned<TThreadPool>();
    // An in-memory database is private to its connection, so a second connection could not see its
    // data. An empty name or a path that is not a regular file ends here too, leaving a pool with
    // zero workers.
    if (FileName().compare(QLatin1String(":memory:"), Qt::CaseInsensitive) == 0 ||
        !QFileInfo(FileName()).isFile())
        return;
    // The absolute path keeps the workers on the same file even if the process changes its current
    // directory later.
    const QString file = QFileInfo(FileName()).absoluteFilePath();
    // Workers are given the main file and its key only; keys of attached databases are not passed
    // on.
    const QByteArray key = GetEncryptionKeys(QStringLiteral("main"));
    for (int i = 0; i < QueryWorkers; ++i) {
        TOwned<TQueryQueue> worker(new TQueryQueue(SQLite3Driver(), file, key));
        worker->Start();
        FThreadPool->AddQueue(std::move(worker));
    }
}

void TDLSQLiteDatabaseExt::FinalizeQueryQueue()
{
    // Freeing the pool interrupts what its workers run, so this does not wait for them.
    TOwned<TThreadPool> pool = std::move(FThreadPool);
    // FThreadPool was emptied by the move before the pool is destroyed, so code that runs during
    // the teardown finds no pool rather than a half-destroyed one. With no pool this does nothing.
    pool.reset();
}

void TDLSQLiteDatabaseExt::RunAsyncTask(TOwned<TBaseQueryTask> Task, bool HighPriority)
{
    // Task is owned by this parameter, so returning here destroys it without running it and
    // without a completion event from this method.
    if (!Task || !Connected())
        return;
    // Covers an open connection whose pool was finalized separately; the first task afterwards
    // brings the workers back.
    if (!FThreadPool)
        InitializeQueryQueue();
    TOwned<TThreadTask> task(Task.release());
    // Without workers the task stays here and is freed unrun.
    FThreadPool->AddTask(task, HighPriority);
}

void TDLSQLiteDatabaseExt::SetEncryptionKeys(const QString& DatabaseName, const QByteArray& Key)
{
    // Read before the base step replaces the key, as the comparison below needs the old value.
    const QByteArray previous = GetEncryptionKeys(DatabaseName);
    TDLSQLiteDatabase::SetEncryptionKeys(DatabaseName, Key);
    // Running workers hold the key they were constructed with, so a new one reaches them only
    // through a restart. Setting the same key again keeps the pool and its queued tasks; a changed
    // key for any database name, not just "main", restarts it.
    if (previous != Key && Connected())
        InitializeQueryQueue();
}

void TDLSQLiteDatabaseExt::StartFileWatchers()
{
    // The list is rebuilt from scratch each time, so a detached file loses its watchers and a file
    // that stays attached is not watched twice. Two databases on disk give four watchers.
    StopFileWatchers();
    QStringList databases;
    GetDatabases(databases);
    for (const QString& entry : databases) {
        // Takes everything after the first equals sign, so a path may contain more of them:
        // "main=/data/a=b.db" gives "/data/a=b.db". An entry without a path gives an empty string
        // and is skipped.
        const QString file = entry.section(QLatin1Char('='), 1);
        if (file.isEmpty() || !QFileInfo(file).isFile())
            continue;
        // Writes in WAL mode land in the side file and leave the main file alone.
        for (const QString& watched : {file, file + QStringLiteral("-wal")}) {
            auto watcher = MakeOwned<TKivFileNotification>();
            watcher->SetFileName(watched);
            watcher->OnChanged = TNotifyEvent(this, &TDLSQLiteDatabaseExt::OnDatabaseFileChanged);
            // Enabled last, once the file name and the handler are set, so the first notice
            // already has somewhere to go.
            watcher->SetEnabled(true);
            FFileNotifications.push_back(std::move(watcher));
        }
    }
}

void TDLSQLiteDatabaseExt::StopFileWatchers() noexcept
{
    FFileNotifications.clear();
}

// With a delay of 250, notices at 0, 100 and 240 lead to one check at 250, and a notice at 260
// then queues the next one for 510.
void TDLSQLiteDatabaseExt::OnDatabaseFileChanged(TObject*)
{
    // A burst of notices makes one change check, ChangeCheckDelay after the first.
    FChangeCheck->DoAfter(TThreadMethod(this, &TDLSQLiteDatabaseExt::DelayedCheckForChanges),
                          ChangeCheckDelay, toIfNotQueued);
}

void TDLSQLiteDatabaseExt::DelayedCheckForChanges()
{
    // The connection may have been closed between the notice and this call, because disconnecting
    // leaves a queued check in place.
    if (Connected())
        CheckForChanges();
}

void TDLSQLiteDatabaseExt::AfterExecuteStatement(const QString& SQL, TSQLCommand Command)
{
    TDLSQLiteDatabase::AfterExecuteStatement(SQL, Command);
    // Both statements change which files belong to the connection, so the watchers are rebuilt
    // from the current database list.
    if (Command == scAttach || Command == scDetach)
        StartFileWatchers();
    else if (Command == scSelect && SQL.contains(QLatin1String("load_extension"), Qt::CaseInsensitive))
        RecordLoadedExtensions(SQL);
}

// Lists the libraries that a SELECT has just loaded through the SQL function. The caller's text
// search is only a cheap filter, which a string literal mentioning load_extension passes as well;
// the parsed statement decides what is found.
void TDLSQLiteDatabaseExt::RecordLoadedExtensions(const QString& SQL)
{
    TExtensionList found;
    {
        // The inner block drops the parser reference before AddExtension runs, so the parser is
        // not held while the loads are reported.
        TSQLiteParserRef parser = TSQLiteParser::GetParser(SQL);
        GetExtensionInfo(*parser, found);
    }
    for (int i = 0; i < found.Count(); ++i)
        if (!found.Items(i)->FileName().isEmpty())
            AddExtension(found.Items(i)->FileName(), found.Items(i)->EntryPoint(), false);
}

void TDLSQLiteDatabaseExt::LoadExtension(const QString& FileName, const QString& EntryPoint)
{
    // The match is on library and entry point together, so the same library with a different entry
    // point is loaded again.
    if (FExtensions.Find(FileName, EntryPoint))
        return;
    CheckConnected();
    TSQLite3Driver& driver = *SQLite3Driver();
    // These named arrays keep the UTF-8 bytes alive for the engine call, which receives bare
    // pointers into them.
    const QByteArray file = FileName.toUtf8();
    const QByteArray entry = EntryPoint.toUtf8();
    char* error = nullptr;
    // Extension loading is switched on for this single call and off again before the result is
    // examined, so a failed load does not leave it enabled.
    BeginEngineExtensionLoading();
    const int code = driver.sqlite3_load_extension(Handle(), file.constData(),
                                                   entry.isEmpty() ? nullptr : entry.constData(), &error);
    EndEngineExtensionLoading();
    // The text is copied first because the engine allocated it, and it must go back through the
    // same engine's sqlite3_free. Both happen before the throw below, so a failure does not leak
    // it.
    const QString message = error ? QString::fromUtf8(error) : QString();
    if (error)
        driver.sqlite3_free(error);
    if (code != SQLITE_OK)
        throw Exception(message);
    // Reached only after a successful load, which keeps the list unchanged when the engine refuses
    // the library.
    AddExtension(FileName, EntryPoint, false);
}

void InitializeSQLite3DatabaseExt()
{
    // Uses the same meta-object that FinalizeSQLite3DatabaseExt passes to UnregisterClass, so the
    // two calls form a pair.
    RegisterClass(&TDLSQLiteDatabaseExt::staticMetaObject);
}

void FinalizeSQLite3DatabaseExt()
{
    UnregisterClass(&TDLSQLiteDatabaseExt::staticMetaObject);
}
