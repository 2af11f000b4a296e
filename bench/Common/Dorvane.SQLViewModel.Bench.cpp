// A script of 10,000 INSERT statements run through the SQL tab's runner, in one BEGIN ...
// COMMIT and autocommitted, next to the sqlite3 shell reading the same script file into a
// fresh copy of the same database. The rows carry what users' rows carry: several lines,
// non-ASCII text, empty and large values. Both sides must leave the same rows.
#include "Dorvane.MetadataList.h"
#include "Dorvane.SQLViewModel.h"
#include "Dorvane.Settings.h"
#include "Kiv.UI.Dialogs.Intf.h"

#include "BenchSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// The script is built once from this count, while the row checks and counters ask for it again
// later, so it has to give the same value for the whole run.
std::int64_t StatementCount()
{
    return BenchSize(10'000, 200);
}

// One INSERT per row; every 100th note is empty and every 1,000th is 64 KiB long.
QString InsertStatements()
{
    QStringList lines;
    lines.reserve(int(StatementCount()));
    // The size counts UTF-16 units. U+00E9 takes two bytes in UTF-8, so one such note is 65,536
    // characters to length() but 131,072 bytes in the script file.
    const QString large(64 * 1024, u'\u00E9');
    for (std::int64_t i = 1; i <= StatementCount(); ++i) {
        // The text goes into the SQL unescaped, so it must hold no single quote. For row 1 it has
        // 32 characters as SQLite counts them and 33 QChars, because the emoji is a surrogate
        // pair.
        QString note =
            QStringLiteral("first line %1\nzweite Zeile \u00C4\u20AC\U0001F600\n\u6771\u4EAC").arg(i);
        // This test has to come before the one for 1,000. Row 1000 meets both and must end up
        // large; in the other order it would be cleared again. Of 10,000 rows, 90 stay empty and
        // 10 are large.
        if (i % 100 == 0)
            note.clear();
        if (i % 1000 == 0)
            note = large;
        // The first arg() fills both %1 places and the second fills %2, so row 7 starts with (7,
        // 'Zoë 7'. A cleared note becomes '', an empty string and not NULL.
        lines.append(QStringLiteral("INSERT INTO t(id, name, note) VALUES (%1, 'Zo\u00EB %1', '%2');")
                         .arg(i)
                         .arg(note));
    }
    // The closing line feed puts the COMMIT that the constructor appends on a line of its own.
    return lines.join(u'\n') + u'\n';
}

// The script files and the empty database both sides start from, made once.
struct TScriptFiles
{
    // When the engine cannot be loaded, the constructor returns before Empty is set. RunScript and
    // RunShell take the blank path as the sign to skip.
    TScriptFiles()
    {
        TSQLite3Driver* driver = SQLite3DriverList()->SQLite3Driver();
        if (!driver->DriverLoaded() && !driver->sqlite3drv_load_library(QStringLiteral("libsqlite3.so.0")))
            return;
        Empty = Dir.filePath(QStringLiteral("empty.db"));
        TOwned<TDLSQLiteDatabase> create(new TDLSQLiteDatabase);
        create->SetSQLite3Driver(driver);
        create->SetFileName(Empty);
        create->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
        create->Execute(QStringLiteral("create table t(id integer primary key, name text, note text)"));
        const QString statements = InsertStatements();
        Autocommit = statements;
        // Both scripts hold the same INSERTs and differ only in the commits: one for the whole
        // script here, one per statement in the autocommitted form.
        Transaction = QStringLiteral("BEGIN;\n") + statements + QStringLiteral("COMMIT;\n");
        Write(QStringLiteral("autocommit.sql"), Autocommit);
        Write(QStringLiteral("transaction.sql"), Transaction);
    }
    void Write(const QString& name, const QString& text)
    {
        // Opened without the Text flag, so the line feeds inside the notes reach the shell
        // unchanged on every platform.
        QFile file(Dir.filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(text.toUtf8());
    }
    // A fresh copy of the empty database.
    QString FreshCopy(const QString& name) const
    {
        const QString path = Dir.filePath(name);
        // QFile::copy does not overwrite an existing file. Without the removal a second repetition
        // would keep the first one's rows, and its INSERTs would collide on the primary key.
        QFile::remove(path);
        QFile::copy(Empty, path);
        return path;
    }

    QTemporaryDir Dir;
    QString Empty; // empty when the engine did not load
    QString Autocommit, Transaction;
};

// Built on the first call and shared by all four benchmarks. Both runners call it ahead of their
// loops, so making the files is never timed.
const TScriptFiles& Files()
{
    static const TScriptFiles files;
    return files;
}

// What the rows add up to, the same question for both sides.
const QString RowDigest =
    QStringLiteral("select count(*) || '/' || total(id) || '/' || total(length(note)) || '/' || "
                   "total(length(name)) from t");

// Reads the file through a connection of its own, so it sees only what was committed. For 10,000
// rows the digest starts with 10000/50005000.0/. total() gives 0.0 for an empty table where sum()
// would give NULL and turn the whole joined text into NULL.
QString DigestOf(const QString& file)
{
    TOwned<TDLSQLiteDatabase> db(new TDLSQLiteDatabase);
    db->SetSQLite3Driver(SQLite3DriverList()->SQLite3Driver());
    db->SetFileName(file);
    db->SetConnected(true);
    return db->GetStringValue(RowDigest);
}

void RunScript(benchmark::State& state, bool inTransaction)
{
    const TScriptFiles& files = Files();
    if (files.Empty.isEmpty()) {
        state.SkipWithError("libsqlite3.so.0 cannot be loaded");
        return;
    }
    // Installed by raw pointer, so it is taken out again with nullptr below, before this owner
    // goes out of scope.
    TOwned<TDorvaneSettings> settings(new TDorvaneSettings);
    SetApplicationSettings(settings.get());
    // RunScript is entered several times per program, so the factory is registered only when no
    // service is found yet.
    if (!FindService(IDorvaneBaseSettings::IID))
        RegisterServiceFactory(MakeOwned<TDorvaneSettingsServiceFactory>());
    int messages = 0;
    // Counts each message and answers 1 in place of a dialog, which would stall the run. The
    // lambda refers to a local variable, so the old handler must be back before this function
    // returns.
    const TMessageDialogHandler old =
        SetMessageDialogHandler([&](const QString&, TMsgDlgType, TMsgDlgButtons, int, int, int,
                                    const QString&) { return ++messages, 1; });
    const QString& script = inTransaction ? files.Transaction : files.Autocommit;
    QString digest;
    for (auto _ : state) {
        state.PauseTiming();
        const QString file = files.FreshCopy(QStringLiteral("runner.db"));
        {
            // The inner block destroys the model first and then the list it took its metadata
            // from. Both are gone before DigestOf opens the file, and the timer is paused by then.
            TMetadataList list;
            TDorvaneSQLViewModel model;
            model.SetMetadata(list.OpenDatabase(file, QStringLiteral("bench"), false, QByteArray(), nullptr));
            state.ResumeTiming();
            model.ExecuteScript(script);
            state.PauseTiming();
        }
        digest = DigestOf(file);
        state.ResumeTiming();
    }
    SetMessageDialogHandler(old);
    SetApplicationSettings(nullptr);
    // A reported message wins over a row mismatch. The slash in the prefix makes the count exact:
    // 200/ does not match a digest that starts with 2001/.
    if (messages > 0)
        state.SkipWithError("the runner reported an error");
    else if (!digest.startsWith(QString::number(StatementCount()) + u'/'))
        state.SkipWithError("the runner lost rows");
    state.counters["statements"] = double(StatementCount());
    // The label prints the digest, so the runner's rows and the shell's can be compared in the
    // output.
    state.SetLabel(digest.toStdString());
}

void RunShell(benchmark::State& state, bool inTransaction)
{
    const TScriptFiles& files = Files();
    if (files.Empty.isEmpty() || !QFile::exists(QStringLiteral("/usr/bin/sqlite3"))) {
        state.SkipWithError("the sqlite3 shell or the engine is not installed");
        return;
    }
    const QString scriptFile = files.Dir.filePath(inTransaction ? QStringLiteral("transaction.sql")
                                                                : QStringLiteral("autocommit.sql"));
    QString digest;
    for (auto _ : state) {
        state.PauseTiming();
        const QString file = files.FreshCopy(QStringLiteral("shell.db"));
        QProcess shell;
        shell.setStandardInputFile(scriptFile);
        state.ResumeTiming();
        // The measured time includes starting and ending the process. With -bail the shell stops
        // at the first failing statement, and its exit code then shows the failure.
        shell.start(QStringLiteral("/usr/bin/sqlite3"), {QStringLiteral("-bail"), file});
        // -1 waits without a limit; the default of 30 seconds could cut off a slow autocommitted
        // run.
        shell.waitForFinished(-1);
        state.PauseTiming();
        digest = DigestOf(file);
        if (shell.exitCode() != 0 || !digest.startsWith(QString::number(StatementCount()) + u'/'))
            state.SkipWithError("the shell failed");
        state.ResumeTiming();
    }
    state.counters["statements"] = double(StatementCount());
    state.SetLabel(digest.toStdString());
}

void ScriptInTransaction(benchmark::State& state)
{
    RunScript(state, true);
}
void ShellInTransaction(benchmark::State& state)
{
    RunShell(state, true);
}
void ScriptAutocommitted(benchmark::State& state)
{
    RunScript(state, false);
}
void ShellAutocommitted(benchmark::State& state)
{
    RunShell(state, false);
}

// Real time is needed because the shell works in a child process, whose CPU time is not counted
// for this one.
BENCHMARK(ScriptInTransaction)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(2);
BENCHMARK(ShellInTransaction)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(2);
BENCHMARK(ScriptAutocommitted)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(ShellAutocommitted)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
