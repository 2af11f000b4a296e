#include "Kiv.SQLite3.Recover.h"

#include "ConnectionTestSupport.h"

#include "Kiv.SQLite3.Driver.Hack.Extensions.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>

#include <dlfcn.h>

namespace {

// Records what a run says and when the swap events come.
class TRecoverLog : public TObject
{
public:
    QStringList Lines;
    QStringList Events;
    QString AbortAt;               // the first line beginning with it aborts the run
    std::function<void()> OnAbort; // runs when the abort is given

    std::vector<std::int64_t> Totals, Positions;

    void Attach(TSQLiteRecover& recover)
    {
        recover.Callback = TRecoverCallback(this, &TRecoverLog::OnLine);
        recover.BeforeRecover = TNotifyEvent(this, &TRecoverLog::OnBefore);
        recover.AfterRecover = TNotifyEvent(this, &TRecoverLog::OnAfter);
    }
    [[nodiscard]] int Count(const QString& line) const { return int(Lines.count(line)); }
    [[nodiscard]] int CountStarting(const QString& head) const
    {
        return int(
            std::count_if(Lines.begin(), Lines.end(), [&](const QString& l) { return l.startsWith(head); }));
    }

private:
    void OnLine(const QString& text, bool& go)
    {
        Lines.append(text);
        if (!AbortAt.isEmpty() && text.startsWith(AbortAt)) {
            AbortAt.clear();
            if (OnAbort)
                OnAbort();
            go = false;
        }
    }
    void OnBefore(TObject*) { Events.append(QStringLiteral("before")); }
    void OnTotal(std::int64_t total) { Totals.push_back(total); }
    void OnProgress(std::int64_t position) { Positions.push_back(position); }

public:
    void AttachCounts(TSQLiteRecover& recover)
    {
        recover.OnTotal = TRecoverTotalEvent(this, &TRecoverLog::OnTotal);
        recover.OnProgress = TRecoverProgressEvent(this, &TRecoverLog::OnProgress);
    }
    void OnAfter(TObject*) { Events.append(QStringLiteral("after")); }
};

// --- Engines without the recover interface -----------------------------------------

class RecoverAbsent : public EngineTest
{};

TEST_P(RecoverAbsent, RefusesBeforeAnyFileIsMadeOrTouched)
{
    const QString source = OpenNew(FDriver, QStringLiteral("s.db"))->FileName();
    const QByteArray before = Sha256(source);
    const QStringList files = FilesIn(QFileInfo(source).path());
    ASSERT_FALSE(FDriver->sqlite3drv_supports_recover());
    for (const bool inPlace : {false, true}) {
        TSQLiteRecover recover;
        TRecoverLog log;
        log.Attach(recover);
        try {
            recover.SQLiteRecover(FDriver, source, Path(QStringLiteral("out.db")), QByteArray(), inPlace);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(),
                      QStringLiteral("This SQLite library was built without the recover extension."));
        }
        EXPECT_TRUE(log.Lines.isEmpty());
        EXPECT_TRUE(log.Events.isEmpty());
    }
    EXPECT_EQ(FilesIn(QFileInfo(source).path()), files);
    EXPECT_EQ(Sha256(source), before);
}

DORVANE_BOTH_ENGINES(RecoverAbsent);

// --- The executor, on the engine whose recover interface the test scripts -------------

class RecoverExecutor : public ConnectionTest
{
protected:
    void SetUp() override
    {
        FDriver = TOwned<TSQLite3DriverHackExtensions>(new TSQLite3DriverHackExtensions());
        if (!FDriver->sqlite3drv_load_library(QStringLiteral(DORVANE_ENGINE_FAKE_RECOVER)))
            GTEST_SKIP() << "the scripted recover engine cannot be loaded: "
                         << FDriver->LoadError().toStdString();
        ASSERT_TRUE(FDriver->sqlite3drv_supports_recover());
        FScript = reinterpret_cast<void (*)(const char*)>(
            dlsym(FDriver->DLLHandle(), "dorvane_fake_recover_script"));
        FCalls = reinterpret_cast<const char* (*)()>(dlsym(FDriver->DLLHandle(), "dorvane_fake_recover_log"));
        ASSERT_TRUE(FScript && FCalls);
        FScript("");
        auto db = NewConnection(FDriver.get(), Path(QStringLiteral("s.db")));
        db->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
        db->Execute(QStringLiteral("create table t(a integer primary key, b text);"
                                   "insert into t(b) values ('x'), ('y'), ('z');"
                                   "create index tb on t(b);"
                                   "create view v as select b from t;"));
        FSource = db->FileName();
        FLog.Attach(FRecover);
    }

    // BEGIN, two writable_schema pragmas, three CREATEs and three INSERTs.
    static constexpr int HealthyStatements = 9;

    void Script(const QStringList& lines) { FScript(lines.join(u'\n').toUtf8().constData()); }
    [[nodiscard]] QStringList Calls() const
    {
        return QString::fromUtf8(FCalls()).split(u'\n', Qt::SkipEmptyParts);
    }
    void Run(const QString& dest, bool inPlace = false)
    {
        FRecover.SQLiteRecover(FDriver.get(), FSource, dest, QByteArray(), inPlace);
    }
    QString Value(const QString& file, const QString& sql)
    {
        auto db = NewConnection(FDriver.get(), file);
        db->SetConnected(true);
        return db->GetStringValue(sql);
    }
    bool NewConnectionHasFunction()
    {
        sqlite3* db = nullptr;
        FDriver->sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr);
        const bool has =
            FDriver->sqlite3_exec(db, "select dorvane_test_answer()", nullptr, nullptr, nullptr) == SQLITE_OK;
        FDriver->sqlite3_close(db);
        return has;
    }

    TOwned<TSQLite3DriverHackExtensions> FDriver;
    void (*FScript)(const char*) = nullptr;
    const char* (*FCalls)() = nullptr;
    QString FSource;
    TSQLiteRecover FRecover;
    TRecoverLog FLog;
};

TEST_F(RecoverExecutor, AHealthySourceEndsWithThePlainSummaryAndSuccess)
{
    const QString dest = Path(QStringLiteral("new.db"));
    Run(dest);
    EXPECT_EQ(FLog.Lines.first(), QStringLiteral("Creating database ") + dest);
    EXPECT_EQ(FLog.Count(QStringLiteral("Recovering ") + FSource), 1);
    EXPECT_EQ(FLog.Count(QStringLiteral("CREATE TABLE t(a integer primary key, b text)")), 1);
    EXPECT_EQ(FLog.Count(QStringLiteral("CREATE VIEW v as select b from t")), 1);
    ASSERT_GE(FLog.Lines.size(), 2);
    EXPECT_EQ(FLog.Lines[FLog.Lines.size() - 2],
              QStringLiteral("Statements executed: %1, failed: 0").arg(HealthyStatements));
    EXPECT_EQ(FLog.Lines.last(), QStringLiteral("Recovery successful!"));
    EXPECT_EQ(Value(dest, QStringLiteral("select group_concat(a || b, ',') from t")),
              QStringLiteral("1x,2y,3z"));
    EXPECT_EQ(Value(dest, QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
    // Without a lost-and-found table only the rowid option is given.
    EXPECT_EQ(Calls(), QStringList({"init main", "config 3 1", "finish"}));
}

TEST_F(RecoverExecutor, ALostAndFoundTableBringsItsTwoOptions)
{
    FRecover.SetLostAndFound(QStringLiteral("lost"));
    FRecover.SetFreelistCorrupt(true);
    FRecover.SetRecoverRowIDs(false);
    Run(Path(QStringLiteral("new.db")));
    EXPECT_EQ(Calls(), QStringList({"init main", "config 1 lost", "config 2 1", "config 3 0", "finish"}));
    EXPECT_EQ(FLog.Count(QStringLiteral("Orphaned pages will be written to lost")), 1);
}

TEST_F(RecoverExecutor, RowsAreCountedFirstAndEveryThousandStatementsReported)
{
    FLog.AttachCounts(FRecover);
    Script(QStringList(1000 - HealthyStatements + 5, QStringLiteral("select 1")));
    Run(Path(QStringLiteral("new.db")));
    EXPECT_EQ(FLog.Totals, std::vector<std::int64_t>({3}));
    EXPECT_EQ(FLog.Lines.mid(1, 3), QStringList({"Counting rows", " ", "\bCounting rows: 3"}));
    EXPECT_EQ(FLog.Positions, std::vector<std::int64_t>({1000}));
    const qsizetype progress = FLog.Lines.indexOf(QStringLiteral("\bStatements executed: 1000"));
    ASSERT_GT(progress, 0);
    EXPECT_EQ(FLog.Lines[progress - 1], QStringLiteral(" "));
    EXPECT_EQ(FLog.Count(QStringLiteral("Statements executed: 1005, failed: 0")), 1);
}

TEST_F(RecoverExecutor, TwentyErrorLinesAreListedAndTheRestCounted)
{
    QStringList extra;
    for (int i = 0; i < 25; ++i)
        extra.append(QStringLiteral("INSERT INTO missing VALUES(%1)").arg(i));
    Script(extra);
    Run(Path(QStringLiteral("new.db")));
    EXPECT_EQ(FLog.Count(QStringLiteral("no such table: missing")), 20);
    EXPECT_EQ(FLog.Count(QStringLiteral("Further errors are counted but not listed.")), 1);
    const qsizetype further =
        FLog.Lines.indexOf(QStringLiteral("Further errors are counted but not listed."));
    EXPECT_EQ(FLog.Lines.lastIndexOf(QStringLiteral("no such table: missing")), further - 1);
    EXPECT_EQ(FLog.Count(QStringLiteral("Statements executed: %1, failed: 25").arg(HealthyStatements + 25)),
              1);
    EXPECT_EQ(FLog.Lines.last(), QStringLiteral("Recovery finished with errors."));
}

TEST_F(RecoverExecutor, CreatesOfObjectsAlreadyThereAreEchoedTwentyTimesThenCounted)
{
    // Script lines end at LF, so only the CR of the statement is shown replaced.
    const QString create = QStringLiteral("CREATE TABLE t(a integer\rprimary key, b text)");
    Script(QStringList(25, create));
    Run(Path(QStringLiteral("new.db")));
    EXPECT_EQ(FLog.Count(QStringLiteral("CREATE TABLE t(a integer primary key, b text)"
                                        "  -- already in the new database, left as it is")),
              20);
    EXPECT_EQ(FLog.Count(QStringLiteral("Further objects already present are counted but not listed.")), 1);
    EXPECT_EQ(FLog.Count(QStringLiteral("Statements executed: %1, failed: 0, already in the new database: 25")
                             .arg(HealthyStatements + 25)),
              1);
    EXPECT_EQ(FLog.Lines.last(), QStringLiteral("Recovery successful!"));
}

TEST_F(RecoverExecutor, PragmaLinesRunThroughTheConnection)
{
    Script({QStringLiteral("  pragma user_version = 7"), QStringLiteral("PRAGMA nosuch_pragma_at_all")});
    const QString dest = Path(QStringLiteral("new.db"));
    Run(dest);
    EXPECT_EQ(Value(dest, QStringLiteral("pragma user_version")), QStringLiteral("7"));
    EXPECT_EQ(FLog.Lines.last(), QStringLiteral("Recovery successful!"));
}

TEST_F(RecoverExecutor, AnInterfaceErrorIsReportedAndNeverCalledSuccess)
{
    Script({QStringLiteral("!error 11 database disk image is malformed")});
    Run(Path(QStringLiteral("new.db")));
    EXPECT_EQ(FLog.Lines[FLog.Lines.size() - 3],
              QStringLiteral("Statements executed: %1, failed: 0").arg(HealthyStatements));
    EXPECT_EQ(FLog.Lines[FLog.Lines.size() - 2], QStringLiteral("Error: database disk image is malformed"));
    EXPECT_EQ(FLog.Lines.last(), QStringLiteral("Recovery finished with errors."));
    EXPECT_EQ(FLog.Count(QStringLiteral("Recovery successful!")), 0);
}

TEST_F(RecoverExecutor, InPlaceAnInterfaceErrorLeavesTheSourceAsItWas)
{
    Script({QStringLiteral("!error 11 database disk image is malformed")});
    const QByteArray before = Sha256(FSource);
    Run(QString(), true);
    EXPECT_EQ(Sha256(FSource), before);
    EXPECT_TRUE(FLog.Events.isEmpty());
    const QStringList tail = FLog.Lines.mid(FLog.Lines.size() - 3);
    EXPECT_EQ(tail, QStringList({"Error: database disk image is malformed",
                                 "Recovery failed, so the database has been left as it was.",
                                 "What could be recovered has been saved to " + FSource + ".recovered"}));
    EXPECT_TRUE(QFile::exists(FSource + ".recovered"));
    EXPECT_FALSE(QFile::exists(FSource + ".bak"));
}

TEST_F(RecoverExecutor, StartFailureRaisesAndResumesAutoExtensions)
{
    QTemporaryDir dir;
    const QString extension = dir.filePath(QStringLiteral("libdorvane_recover_ext.so"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(DORVANE_TEST_EXTENSION), extension));
    FDriver->sqlite3drv_auto_load_extension(extension, QStringLiteral("sqlite3_dorvanetest_init"));
    Script({QStringLiteral("!noinit")});
    try {
        Run(Path(QStringLiteral("new.db")));
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Could not start recovery."));
    }
    EXPECT_FALSE(FDriver->Suspended());
    EXPECT_TRUE(NewConnectionHasFunction());
}

TEST_F(RecoverExecutor, AnAbortLeavesTheSourceAndBringsAutoExtensionsBack)
{
    QTemporaryDir dir;
    const QString extension = dir.filePath(QStringLiteral("libdorvane_recover_ext.so"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(DORVANE_TEST_EXTENSION), extension));
    FDriver->sqlite3drv_auto_load_extension(extension, QStringLiteral("sqlite3_dorvanetest_init"));
    ASSERT_TRUE(NewConnectionHasFunction());
    bool suspendedMeanwhile = false;
    FLog.AbortAt = QStringLiteral("CREATE INDEX");
    FLog.OnAbort = [&] { suspendedMeanwhile = !NewConnectionHasFunction(); };
    const QByteArray before = Sha256(FSource);
    Run(QString(), true);
    EXPECT_TRUE(suspendedMeanwhile);
    EXPECT_TRUE(NewConnectionHasFunction());
    EXPECT_EQ(Sha256(FSource), before);
    EXPECT_TRUE(FLog.Events.isEmpty());
    const QStringList tail = FLog.Lines.mid(FLog.Lines.size() - 2);
    EXPECT_EQ(tail, QStringList({"Recovery was stopped, so the database has been left as it was.",
                                 "What could be recovered has been saved to " + FSource + ".recovered"}));
    EXPECT_EQ(Value(FSource + ".recovered", QStringLiteral("select count(*) from t")), QStringLiteral("0"));
}

TEST_F(RecoverExecutor, InPlaceTheRecoveredFileTakesTheSourcesPlace)
{
    // Taken names get a number.
    for (const char* taken : {".recovered", ".bak"})
        QFile(FSource + taken).open(QIODevice::WriteOnly);
    Run(QString(), true);
    const QString bare = QFileInfo(FSource).fileName();
    const QStringList expected = {
        "Closing source database",
        "Renaming source database \"" + bare + "\" to \"" + bare + ".bak_1\"",
        "Renaming temporary database \"" + bare + ".recovered_1\" to \"" + bare + "\"",
        "Deleting old database \"" + bare + ".bak_1\"",
        "Recovery successful!",
    };
    EXPECT_EQ(FLog.Lines.mid(FLog.Lines.size() - 5), expected);
    EXPECT_EQ(FLog.Events, QStringList({"before", "after"}));
    EXPECT_EQ(FilesIn(QFileInfo(FSource).path()), QStringList({bare, bare + ".bak", bare + ".recovered"}));
    EXPECT_EQ(Value(FSource, QStringLiteral("select count(*) from t")), QStringLiteral("3"));
    EXPECT_EQ(Value(FSource, QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
}

TEST_F(RecoverExecutor, InPlaceAFailedStatementKeepsTheBackup)
{
    Script({QStringLiteral("INSERT INTO missing VALUES(1)")});
    const QByteArray before = Sha256(FSource);
    Run(QString(), true);
    EXPECT_EQ(Sha256(FSource + ".bak"), before);
    EXPECT_EQ(FLog.Count("The original database has been kept as " + FSource + ".bak"), 1);
    EXPECT_EQ(FLog.CountStarting(QStringLiteral("Deleting old database")), 0);
    EXPECT_EQ(FLog.Lines.last(), QStringLiteral("Recovery finished with errors."));
    EXPECT_EQ(Value(FSource, QStringLiteral("select count(*) from t")), QStringLiteral("3"));
}

// A source that another connection is using is not swapped, in either journal mode.
class RecoverLockedSource : public RecoverExecutor, public ::testing::WithParamInterface<const char*>
{};

TEST_P(RecoverLockedSource, KeepsTheSourceAndTheRecoveredCopy)
{
    {
        auto db = NewConnection(FDriver.get(), FSource);
        db->SetConnected(true);
        db->Execute(QStringLiteral("pragma journal_mode = %1").arg(QString::fromUtf8(GetParam())));
    }
    auto holder = NewConnection(FDriver.get(), FSource);
    holder->SetConnected(true);
    holder->Execute(QStringLiteral("begin; select count(*) from t;"));
    const QByteArray before = Sha256(FSource);
    Run(QString(), true);
    const QString bare = QFileInfo(FSource).fileName();
    const QStringList expected = {
        "Closing source database",
        "Renaming source database \"" + bare + "\" to \"" + bare + ".bak\"",
        "Error renaming source database.",
        "The source database might be locked.",
        "The recovered database has been saved to " + FSource + ".recovered",
    };
    EXPECT_EQ(FLog.Lines.mid(FLog.Lines.size() - 5), expected);
    EXPECT_EQ(FLog.Events, QStringList({"before", "after"}));
    EXPECT_EQ(Sha256(FSource), before);
    EXPECT_FALSE(QFile::exists(FSource + ".bak"));
    EXPECT_EQ(Value(FSource + ".recovered", QStringLiteral("select count(*) from t")), QStringLiteral("3"));
    holder->Execute(QStringLiteral("commit"));
}

INSTANTIATE_TEST_SUITE_P(JournalModes, RecoverLockedSource, ::testing::Values("delete", "wal"));

TEST_F(RecoverExecutor, AWriteAheadLogSourceIsSwappedWithoutSideFiles)
{
    {
        auto db = NewConnection(FDriver.get(), FSource);
        db->SetConnected(true);
        db->Execute(QStringLiteral("pragma journal_mode = wal; insert into t(b) values ('w');"));
    }
    Run(QString(), true);
    EXPECT_EQ(FLog.Lines.last(), QStringLiteral("Recovery successful!"));
    EXPECT_EQ(FilesIn(QFileInfo(FSource).path()), QStringList({QFileInfo(FSource).fileName()}));
    EXPECT_EQ(Value(FSource, QStringLiteral("select group_concat(b, '') from t")), QStringLiteral("xyzw"));
}

// --- Real recovery, on an engine built with the recover interface ----------------------

class RealRecovery : public ConnectionTest
{
protected:
    void SetUp() override
    {
#ifdef DORVANE_ENGINE_RECOVER
        FDriver = TOwned<TSQLite3DriverHackExtensions>(new TSQLite3DriverHackExtensions());
        if (!FDriver->sqlite3drv_load_library(QStringLiteral(DORVANE_ENGINE_RECOVER)))
            GTEST_SKIP() << "the recover-capable engine does not load: "
                         << FDriver->LoadError().toStdString();
        ASSERT_TRUE(FDriver->sqlite3drv_supports_recover());
        auto db = NewConnection(FDriver.get(), Path(QStringLiteral("damaged.db")));
        db->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
        db->Execute(
            QStringLiteral("create table t(a integer primary key, b text);"
                           "with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000) "
                           "insert into t select i, printf('row %d %s', i, hex(randomblob(20))) from n;"));
        FSource = db->FileName();
        FLeafPages = db->GetStringValue(QStringLiteral("select count(*) from dbstat where name = 't' and "
                                                       "pagetype = 'leaf'"))
                         .toInt();
        FDamagedPage =
            db->GetStringValue(QStringLiteral("select pageno from dbstat where name = 't' and "
                                              "pagetype = 'leaf' order by pageno limit 1 offset 3"))
                .toInt();
        FLog.Attach(FRecover);
#else
        GTEST_SKIP() << "no recover-capable engine: " << DORVANE_RECOVER_ENGINE_ABSENT;
#endif
    }

    // Overwrites one page of the source with bytes no page can hold.
    void DamagePage(int page)
    {
        QFile file(FSource);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(qint64(page - 1) * 4096));
        file.write(QByteArray(4096, '\xa5'));
    }
    QString Value(const QString& file, const QString& sql)
    {
        auto db = NewConnection(FDriver.get(), file);
        db->SetConnected(true);
        return db->GetStringValue(sql);
    }

    TOwned<TSQLite3DriverHackExtensions> FDriver;
    QString FSource;
    int FLeafPages = 0;
    int FDamagedPage = 0;
    TSQLiteRecover FRecover;
    TRecoverLog FLog;
};

TEST_F(RealRecovery, AnOverwrittenLeafPageLeavesAFileThatPassesTheCheck)
{
    ASSERT_GT(FLeafPages, 4);
    DamagePage(FDamagedPage);
    const QString dest = Path(QStringLiteral("recovered.db"));
    FRecover.SQLiteRecover(FDriver.get(), FSource, dest, QByteArray(), false);
    EXPECT_EQ(FLog.Lines.last(), QStringLiteral("Recovery successful!"))
        << FLog.Lines.join(u'\n').toStdString();
    EXPECT_EQ(Value(dest, QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
    const int rows = Value(dest, QStringLiteral("select count(*) from t")).toInt();
    EXPECT_GT(rows, 1000);
    EXPECT_LT(rows, 2000);
    // What is left is what was there: rowids kept, texts intact.
    EXPECT_EQ(Value(dest, QStringLiteral("select count(*) from t where b not like 'row ' || a || ' %'")),
              QStringLiteral("0"));
}

TEST_F(RealRecovery, OrphanedRowsGoToTheLostAndFoundTable)
{
    // Without its schema row the table's pages belong to nothing.
    {
        auto db = NewConnection(FDriver.get(), FSource);
        db->SetConnected(true);
        db->Execute(
            QStringLiteral("pragma writable_schema = on; delete from sqlite_master where name = 't';"));
    }
    FRecover.SetLostAndFound(QStringLiteral("lost"));
    const QString dest = Path(QStringLiteral("recovered.db"));
    FRecover.SQLiteRecover(FDriver.get(), FSource, dest, QByteArray(), false);
    EXPECT_EQ(FLog.Count(QStringLiteral("Orphaned pages will be written to lost")), 1);
    EXPECT_EQ(Value(dest, QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
    EXPECT_EQ(Value(dest, QStringLiteral("select count(*) from lost")), QStringLiteral("2000"));
    EXPECT_EQ(Value(dest, QStringLiteral("select count(*) from sqlite_master where name = 't'")),
              QStringLiteral("0"));
}

// Damage that makes the connection's usual open fail or leaves the first rows unreadable;
// the source is only read.
enum class TDamage
{
    TruncatedToHalf,
    HeaderZeroed,
    RootPageZeroed,
    AutoVacuumLeafOverwritten,
};

struct TDamageCase
{
    const char* name;
    TDamage damage;
    int fewestRows; // of the 2000 in t
};

class RealRecoveryOfDamage : public RealRecovery, public ::testing::WithParamInterface<TDamageCase>
{};

TEST_P(RealRecoveryOfDamage, EndsWithoutTouchingTheSource)
{
    if (GetParam().damage == TDamage::AutoVacuumLeafOverwritten) {
        // The same rows in a file that moves pages on every change.
        auto db = NewConnection(FDriver.get(), Path(QStringLiteral("vacuumed.db")));
        db->CreateDatabase(1, 4096, QStringLiteral("UTF-8"));
        db->Execute(
            QStringLiteral("create table t(a integer primary key, b text);"
                           "with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000) "
                           "insert into t select i, printf('row %d %s', i, hex(randomblob(20))) from n;"
                           "delete from t where a % 3 = 0;"));
        FSource = db->FileName();
        db.reset();
        DamagePage(12);
    }
    switch (GetParam().damage) {
    case TDamage::TruncatedToHalf:
        ASSERT_TRUE(QFile::resize(FSource, QFileInfo(FSource).size() / 2));
        break;
    case TDamage::HeaderZeroed: {
        QFile file(FSource);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_EQ(file.write(QByteArray(100, '\0')), 100);
        break;
    }
    case TDamage::RootPageZeroed: {
        QFile file(FSource);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(4096));
        ASSERT_EQ(file.write(QByteArray(4096, '\0')), 4096);
        break;
    }
    case TDamage::AutoVacuumLeafOverwritten:
        break;
    }
    const QByteArray before = Sha256(FSource);
    const QString dest = Path(QStringLiteral("recovered.db"));
    FRecover.SQLiteRecover(FDriver.get(), FSource, dest, QByteArray(), false);
    EXPECT_TRUE(FLog.Lines.last() == QStringLiteral("Recovery successful!") ||
                FLog.Lines.last() == QStringLiteral("Recovery finished with errors."))
        << FLog.Lines.join(u'\n').toStdString();
    EXPECT_EQ(Sha256(FSource), before);
    EXPECT_EQ(Value(dest, QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
    const int rows = Value(dest, QStringLiteral("select count(*) from t")).toInt();
    EXPECT_GE(rows, GetParam().fewestRows);
    EXPECT_EQ(Value(dest, QStringLiteral("select count(*) from t where b not like 'row ' || a || ' %'")),
              QStringLiteral("0"));
}

INSTANTIATE_TEST_SUITE_P(Shapes, RealRecoveryOfDamage,
                         ::testing::Values(TDamageCase{"TruncatedToHalf", TDamage::TruncatedToHalf, 500},
                                           TDamageCase{"HeaderZeroed", TDamage::HeaderZeroed, 2000},
                                           TDamageCase{"RootPageZeroed", TDamage::RootPageZeroed, 0},
                                           TDamageCase{"AutoVacuumLeafOverwritten",
                                                       TDamage::AutoVacuumLeafOverwritten, 1000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RealRecovery, InPlaceAHealthyFileKeepsEveryRow)
{
    FRecover.SQLiteRecover(FDriver.get(), FSource, QString(), QByteArray(), true);
    EXPECT_EQ(FLog.Lines.last(), QStringLiteral("Recovery successful!"));
    EXPECT_EQ(Value(FSource, QStringLiteral("select count(*) from t")), QStringLiteral("2000"));
    EXPECT_EQ(FilesIn(QFileInfo(FSource).path()), QStringList({QStringLiteral("damaged.db")}));
}

} // namespace
