/*
 * Rebuilds a damaged database by running the statements the recover interface produces into a
 * newly created file. SQLiteRecover drives a run: Recovery opens the source and the copy and steps
 * the engine, which hands its statements to StatementCallback. For an in-place run the file swap
 * comes after Recovery has returned, when both of its connections are freed. The abort flag, the
 * counters and the error text are members shared by the callback, the messages and the closing
 * verdict. An abort only sets the flag, which is looked at between steps and statements.
 */
#include "Kiv.SQLite3.Recover.h"

#include "Kiv.SQLite3.Database.h"
#include "Kiv.SQLite3.FileSwap.h"

#include "Kiv.Data.Identifier.h"
#include "Kiv.System.Logging.h"
#include "Kiv.System.ScopeExit.h"

namespace {

// Option numbers of the recover interface.
constexpr int OptionLostAndFound = 1;
constexpr int OptionFreelistCorrupt = 2;
constexpr int OptionRowIDs = 3;

constexpr int ListedLines = 20; // error lines and already-present echoes listed, each

QString OneLine(QString text)
{
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

bool BeginsWith(const QString& text, QLatin1String word)
{
    return text.startsWith(word, Qt::CaseInsensitive);
}

QString WithoutLeadingBlanks(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    return text.mid(i);
}

} // namespace

TSQLiteRecover::TSQLiteRecover() = default;
TSQLiteRecover::~TSQLiteRecover() = default;

void TSQLiteRecover::DoMessage(const QString& Text)
{
    // An ordinary line ends the progress line, so the next progress text has to reserve a new one
    // instead of overwriting this text.
    FProgressPending = false;
    bool go = true;
    if (Callback.Assigned())
        Callback(Text, go);
    // A later callback that leaves go true does not take an abort back; the flag holds until the
    // next run starts.
    if (!go)
        FAborted = true;
}

void TSQLiteRecover::DoProgressMessage(const QString& Text)
{
    if (!FProgressPending)
        DoMessage(QStringLiteral(" "));
    // DoMessage clears the pending flag, so it is set again only afterwards. Progress at 1000
    // statements reserves a line and replaces it; at 2000 it replaces the same line, unless
    // another message came between, in which case a new line is reserved.
    DoMessage(QChar(u'\b') + Text);
    FProgressPending = true;
}

void TSQLiteRecover::SQLiteRecover(TSQLite3Driver* Driver, const QString& SourceFileName,
                                   const QString& DestFileName, const QByteArray& EncryptionKey, bool InPlace)
{
    // An abort of an earlier run must not stop this one; the counters and the error text are reset
    // in Recovery.
    FAborted = false;
    FSQLite3Driver = Driver;
    if (!Driver || !Driver->sqlite3drv_supports_recover())
        throw Exception(QStringLiteral("This SQLite library was built without the recover extension."));
    const auto finalMessage = [this] {
        if (FAborted)
            DoMessage(QStringLiteral("Recovery aborted!"));
        else if (FinishedWithErrors())
            DoMessage(QStringLiteral("Recovery finished with errors."));
        else
            DoMessage(QStringLiteral("Recovery successful!"));
    };
    if (!InPlace) {
        Recovery(SourceFileName, DestFileName, EncryptionKey);
        finalMessage();
        return;
    }
    const QString target = UniqueSwapFileName(SourceFileName, QStringLiteral(".recovered"));
    const QString backup = UniqueSwapFileName(SourceFileName, QStringLiteral(".bak"));
    Recovery(SourceFileName, target, EncryptionKey);
    // Failed statements alone do not prevent the swap: they are passed to it as FFailed > 0 and
    // lead to the verdict "finished with errors".
    if (FAborted || !FErrorMessage.isEmpty()) {
        DoMessage(FAborted ? QStringLiteral("Recovery was stopped, so the database has been left as it was.")
                           : QStringLiteral("Recovery failed, so the database has been left as it was."));
        DoMessage(QStringLiteral("What could be recovered has been saved to ") + target);
        return;
    }
    DoMessage(QStringLiteral("Closing source database"));
    if (BeforeRecover.Assigned())
        BeforeRecover(this);
    TSwapResult result = TSwapResult::SourceLocked;
    {
        // Runs however the swap ends, an exception included, so a BeforeRecover that returned is
        // always followed by AfterRecover.
        const TScopeExit after([this] {
            if (AfterRecover.Assigned())
                AfterRecover(this);
        });
        result = SwapDatabaseFiles(*Driver, SourceFileName, backup, target, EncryptionKey,
                                   QStringLiteral("recovered"), FFailed > 0,
                                   TSwapMessage(this, &TSQLiteRecover::DoMessage));
    }
    if (result == TSwapResult::Swapped)
        finalMessage();
}

// Leaves its outcome in FAborted, FErrorMessage and the counters instead of returning it; a
// failure to open, create or start throws.
void TSQLiteRecover::Recovery(const QString& Source, const QString& Dest, const QByteArray& Key)
{
    FDest = nullptr;
    FStatements = FFailed = FAlreadyThere = 0;
    FProgressPending = false;
    FErrorMessage.clear();
    TSQLite3Driver& driver = *FSQLite3Driver;

    TOwned<TDLSQLiteDatabase> source = NewToolConnection(FSQLite3Driver, Source, Key);
    TOwned<TDLSQLiteDatabase> dest;
    const TScopeExit freeBoth([&] {
        FDest = nullptr;
        // The source goes even when freeing the copy fails.
        const TScopeExit freeSource([&] { source.reset(); });
        dest.reset();
    });
    // Read-only and without the schema check: a truncated or header-damaged file still
    // opens, and the interface reads what it can (the rescue open sets writable_schema).
    source->SetOpenForRescue(true);
    source->SetConnected(true);
    // Each value that cannot be read keeps its default, and so do the ones after it.
    int autoVacuum = 0;
    int pageSize = 4096;
    QString encoding = QStringLiteral("UTF-8");
    try {
        // If reading the page size throws, autoVacuum already holds the source's value, while 4096
        // and UTF-8 stay in force.
        autoVacuum = source->DatabaseParams().AutoVacuum();
        pageSize = source->DatabaseParams().PageSize();
        encoding = source->DatabaseParams().Encoding();
    } catch (const std::exception&) {
        // A damaged header: the copy is made with the defaults.
        TLogging::LogDropped(QStringLiteral("reading the source's page size, encoding and auto-vacuum"));
    }

    dest = NewToolConnection(FSQLite3Driver, Dest, QByteArray());
    FDest = dest.get();
    DoMessage(QStringLiteral("Creating database ") + Dest);
    dest->CreateDatabase(autoVacuum, pageSize, encoding, Key);
    // Rows can arrive before the rows they refer to, or those may be lost for good; with
    // enforcement on, such inserts could fail.
    dest->Execute(QStringLiteral("PRAGMA foreign_keys = off"));
    // Nobody listens to the new file during the run.
    dest->DisableChangeNotifications();

    if (OnTotal.Assigned())
        CountRows(*source);

    {
        driver.sqlite3drv_suspend_auto_extensions();
        // Resumed however the run ends; a failure to resume reaches the caller unless an
        // error is already on its way out.
        const TScopeExit resume([&driver] { driver.sqlite3drv_resume_auto_extensions(); });
        sqlite3_recover* recover = driver.sqlite3_recover_init_sql(source->Handle(), "main",
                                                                   &TSQLiteRecover::StatementCallback, this);
        if (!recover)
            throw Exception(QStringLiteral("Could not start recovery."));
        // Declared after resume and therefore run before it: the handle is finished while auto
        // extensions are still suspended and while the source connection it reads from is still
        // open.
        const TScopeExit finish([&driver, recover]() noexcept { driver.sqlite3_recover_finish(recover); });
        QByteArray lostAndFound = FLostAndFound.toUtf8();
        if (!FLostAndFound.isEmpty()) {
            driver.sqlite3_recover_config(recover, OptionLostAndFound, lostAndFound.data());
            DoMessage(QStringLiteral("Orphaned pages will be written to ") + FLostAndFound);
            // Passed on only when a lost-and-found name is set; without one, FFreelistCorrupt has
            // no effect on the run.
            int freelistCorrupt = FFreelistCorrupt ? 1 : 0;
            driver.sqlite3_recover_config(recover, OptionFreelistCorrupt, &freelistCorrupt);
        }
        int rowIDs = FRecoverRowIDs ? 1 : 0;
        driver.sqlite3_recover_config(recover, OptionRowIDs, &rowIDs);

        DoMessage(QStringLiteral("Recovering ") + Source);
        // The body is empty because the work happens inside the step, which calls
        // StatementCallback. SQLITE_OK means there is more to do; completion and errors both
        // return another code and end the loop, so the error code is asked for afterwards.
        while (!FAborted && driver.sqlite3_recover_step(recover) == SQLITE_OK) {
        }
        // The callback answers an abort with SQLITE_ABORT, which the interface treats as an error;
        // testing the flag first keeps a user's stop out of FErrorMessage. An exception caught by
        // the callback's outer handler does not set the flag, so it is reported as an error here.
        if (!FAborted && driver.sqlite3_recover_errcode(recover) != SQLITE_OK) {
            const char* message = driver.sqlite3_recover_errmsg(recover);
            FErrorMessage = message && *message ? QString::fromUtf8(message)
                                                : ResultCodeText(driver.sqlite3_recover_errcode(recover));
        }
    }

    // Closes a transaction that a run stopped early may have left open, so that what was written
    // so far is kept. With none open the COMMIT fails, and its result is not looked at.
    driver.sqlite3_exec(dest->Handle(), "COMMIT", nullptr, nullptr, nullptr);
    // The first number includes the other two: 1000 statements, of which 3 fail and 2 meet an
    // existing object, read as executed 1000, failed 3, already in the new database 2.
    QString summary = QStringLiteral("Statements executed: %1, failed: %2").arg(FStatements).arg(FFailed);
    if (FAlreadyThere > 0)
        summary += QStringLiteral(", already in the new database: %1").arg(FAlreadyThere);
    DoMessage(summary);
    if (!FErrorMessage.isEmpty())
        DoMessage(QStringLiteral("Error: ") + FErrorMessage);
}

void TSQLiteRecover::CountRows(TDLSQLiteDatabase& Source)
{
    // Recovery reads pages, not tables: shadow tables count too.
    OnTotal(CountSourceRows(
        Source, QStringLiteral("Counting rows"),
        [](const QString& table) { return !BeginsWith(table, QLatin1String("sqlite_")); },
        [this](const QString& text) { DoMessage(text); }, [this] { return FAborted; }));
}

void TSQLiteRecover::RunStatement(const QString& SQL)
{
    if (BeginsWith(WithoutLeadingBlanks(SQL), QLatin1String("PRAGMA "))) {
        FDest->Execute(SQL);
        return;
    }
    TSQLite3Driver& driver = *FSQLite3Driver;
    char* error = nullptr;
    const int code = driver.sqlite3_exec(FDest->Handle(), SQL.toUtf8().constData(), nullptr, nullptr, &error);
    if (code == SQLITE_OK)
        return;
    // The text is copied before sqlite3_free releases the engine's buffer. When the engine gave no
    // text, error is null, which sqlite3_free accepts.
    QString message =
        error ? QString::fromUtf8(error) : driver.sqlite3drv_get_error_msg(FDest->Handle(), code);
    driver.sqlite3_free(error);
    throw Exception(message);
}

// Called from the engine's C code, which no exception may cross. The inner try makes a failing
// statement a counted event and lets recovery go on; the outer one catches what is thrown outside
// it, for instance by OnProgress, and ends the run.
int TSQLiteRecover::StatementCallback(void* Context, const char* SQL) noexcept
{
    auto* self = static_cast<TSQLiteRecover*>(Context);
    try {
        if (self->FAborted)
            return SQLITE_ABORT;
        ++self->FStatements;
        if (self->FStatements % 1000 == 0 && self->OnProgress.Assigned())
            self->OnProgress(self->FStatements);
        const QString sql = QString::fromUtf8(SQL);
        const bool isCreate = BeginsWith(sql, QLatin1String("CREATE "));
        try {
            self->RunStatement(sql);
            if (isCreate)
                self->DoMessage(OneLine(sql));
        } catch (const std::exception& e) {
            const QString message = QString::fromUtf8(e.what());
            // An existing object is counted apart from the failures, so it neither changes the
            // final verdict nor counts as a failure for the swap.
            if (isCreate && message.contains(QLatin1String(" already exists"))) {
                // The 20th echo is still listed and is followed by the note; from the 21st on
                // neither condition holds, so the note appears once. Failures have their own count
                // with the same limit.
                if (++self->FAlreadyThere <= ListedLines)
                    self->DoMessage(OneLine(sql) +
                                    QStringLiteral("  -- already in the new database, left as it is"));
                if (self->FAlreadyThere == ListedLines)
                    self->DoMessage(
                        QStringLiteral("Further objects already present are counted but not listed."));
            } else {
                if (++self->FFailed <= ListedLines)
                    self->DoMessage(message);
                if (self->FFailed == ListedLines)
                    self->DoMessage(QStringLiteral("Further errors are counted but not listed."));
            }
        }
        if (self->FStatements % 1000 == 0)
            self->DoProgressMessage(QStringLiteral("Statements executed: %1").arg(self->FStatements));
        // A message during this very statement may have set the flag, so the abort is answered now
        // instead of at the next statement.
        return self->FAborted ? SQLITE_ABORT : SQLITE_OK;
    } catch (...) {
        return SQLITE_ABORT;
    }
}
