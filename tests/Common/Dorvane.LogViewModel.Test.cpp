// The SQL log on real connections of the open-database list: its display texts, the rows
// of profiled and failed statements, the row limit, hooking as databases open and close,
// batched display, and workers reporting while the log goes away.

#include "Dorvane.LogViewModel.h"

#include "Kiv.Data.DataLink.h"
#include "Kiv.Data.Fields.h"
#include "Kiv.SQLite3.SQLDataSet.h"
#include "Kiv.System.StackTrace.h"

#include "DataSetChangeCounter.h"
#include "OpenDatabasesTestSupport.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(LogDisplayTexts, TimesSQLAndStacksAsTheGridShowsThem)
{
    // The argument is in milliseconds, and the day part is left out when it is zero. 86401000 is
    // one day of 86400000 plus 1000, and 3723004 is 1 h, 2 min, 3 s and 4 ms.
    EXPECT_EQ(TDorvaneLogViewModel::DeltaText(0), QStringLiteral("00:00:00.000"));
    EXPECT_EQ(TDorvaneLogViewModel::DeltaText(86401000), QStringLiteral("1 days 00:00:01.000"));
    EXPECT_EQ(TDorvaneLogViewModel::DeltaText(2 * 86400000LL + 3723004),
              QStringLiteral("2 days 01:02:03.004"));
    EXPECT_EQ(TDorvaneLogViewModel::DateTimeText(QDateTime(QDate(2026, 12, 17), QTime(8, 9, 10, 123))),
              QStringLiteral("2026-12-17 08:09:10.123"));
    // With 301 characters the cut at 300 keeps the first accented letter and drops the second,
    // which shows that characters are counted and not UTF-8 bytes.
    const QString sql = QString(299, u'x') + QStringLiteral("\u00e9\u00e9");
    EXPECT_EQ(TDorvaneLogViewModel::SQLDisplayText(sql), sql.left(300));

    QStringList frames;
    for (int i = 0; i < 9; ++i)
        frames.append(QStringLiteral("#%1 0x00 in frame%1 lib.so").arg(i));
    const QString stack = frames.join(u'\n');
    const QString compact = TDorvaneLogViewModel::StackDisplayText(stack, false);
    EXPECT_EQ(compact, GetCompactStackTrace(stack));
    // Starting at -1 makes the first search begin at index 0; six rounds then find the sixth bar.
    // The shortened text keeps that bar and puts three dots after it.
    qsizetype sixth = -1;
    for (int bars = 0; bars < 6; ++bars)
        sixth = compact.indexOf(u'|', sixth + 1);
    ASSERT_GT(sixth, 0);
    EXPECT_EQ(TDorvaneLogViewModel::StackDisplayText(stack, true),
              compact.left(sixth + 1) + QStringLiteral("..."));
    EXPECT_EQ(TDorvaneLogViewModel::StackDisplayText(QStringLiteral("one two"), true),
              GetCompactStackTrace(QStringLiteral("one two")));
}

class SQLLogTest : public OpenDatabasesTest
{
protected:
    void SetUp() override
    {
        OpenDatabasesTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be checked here
        // before the log is made.
        if (IsSkipped())
            return;
        FLog = std::make_unique<TDorvaneLogViewModel>();
        // The lambda reads FNow at each call, so a test moves the log's clock just by assigning to
        // it, and the times shown are exact.
        FLog->SetClock([this] { return FNow; });
    }
    void TearDown() override
    {
        // The log goes first, while the databases it has hooked still exist for it to unhook.
        FLog.reset();
        OpenDatabasesTest::TearDown();
    }

    // Reads from the current row, so callers position the data set first.
    [[nodiscard]] QString Text(const char* field) const
    {
        return FLog->DataSet()->FieldByName(QString::fromLatin1(field))->DisplayText();
    }

    QDateTime FNow{QDate(2026, 1, 2), QTime(3, 4, 5, 6)};
    std::unique_ptr<TDorvaneLogViewModel> FLog;
};

TEST_F(SQLLogTest, ProfiledAndFailedStatementsGiveTheirRows)
{
    TDLSQLiteMetadata* model =
        Open(MakeFile(QStringLiteral("a.db"), QStringLiteral("create table t(x);")), QStringLiteral("first"));
    ASSERT_NE(model, nullptr);
    // Assigning the list must also hook a database that was opened before the log knew of it.
    FLog->SetMetadataList(FList.get());
    EXPECT_TRUE(model->GetDatabase()->AfterPrepare.Assigned());
    EXPECT_TRUE(model->GetDatabase()->OnProfile.Assigned());

    // The time is passed in nanoseconds, and TotalTime shows milliseconds: 2500000000 becomes
    // 2500.
    FLog->DatabaseOnProfile(model->GetDatabase(), QStringLiteral("select * from t"), 2500000000ULL);
    TDataSet* ds = FLog->DataSet();
    ds->Last();
    EXPECT_EQ(Text("ID"), QStringLiteral("1"));
    EXPECT_EQ(Text("Delta"), QStringLiteral("00:00:00.000"));
    EXPECT_EQ(Text("DateTime"), QStringLiteral("2026-01-02 03:04:05.006"));
    EXPECT_EQ(Text("TotalTime"), QStringLiteral("2500"));
    // A profiled statement leaves the error fields null, and the failed one below leaves TotalTime
    // null.
    EXPECT_TRUE(ds->FieldByName(QStringLiteral("ErrorCode"))->IsNull());
    EXPECT_EQ(Text("Alias"), QStringLiteral("first"));
    EXPECT_EQ(Text("Stack"), QString());

    FNow = FNow.addDays(1).addMSecs(1000);
    // No direct call to the log this time: the statement fails while being prepared, and the row
    // has to arrive through the AfterPrepare hook while the exception still reaches the caller.
    EXPECT_THROW(model->GetDatabase()->Execute(QStringLiteral("select * from missing")), std::exception);
    ds->Last();
    EXPECT_EQ(Text("Delta"), QStringLiteral("1 days 00:00:01.000"));
    EXPECT_TRUE(ds->FieldByName(QStringLiteral("TotalTime"))->IsNull());
    EXPECT_EQ(Text("ErrorCode"), QStringLiteral("1"));
    EXPECT_FALSE(Text("ErrorMessage").isEmpty());
    EXPECT_TRUE(Text("SQL").contains(QStringLiteral("missing")));
    EXPECT_FALSE(ds->FieldByName(QStringLiteral("Stack"))->AsString().isEmpty());
    EXPECT_EQ(FLog->DataSet()->FieldByName(QStringLiteral("DateTime"))->DisplayLabel(),
              QStringLiteral("Date/Time"));
}

TEST_F(SQLLogTest, TheRowLimitHalvesTheLogAndIDsKeepCounting)
{
    // The row that reaches the limit triggers the halving at once. The limit is 20000, so IDs 1 to
    // 10000 go and 10001 to 20000 stay; the next entry gets 20001.
    for (int i = 0; i < TDorvaneLogViewModel::RowLimit; ++i)
        FLog->Add(nullptr, QStringLiteral("select %1").arg(i), QString(), 0, -1, 1);
    EXPECT_EQ(FLog->DataSet()->RecordCount(), TDorvaneLogViewModel::RowLimit / 2);
    FLog->Add(nullptr, QStringLiteral("next"), QString(), 0, -1, 1);
    FLog->DataSet()->Last();
    EXPECT_EQ(Text("ID"), QStringLiteral("20001"));
    FLog->DataSet()->First();
    EXPECT_EQ(Text("ID"), QStringLiteral("10001"));

    FLog->Clear(nullptr);
    EXPECT_EQ(FLog->DataSet()->RecordCount(), 0);
    FNow = FNow.addSecs(5);
    // Clearing restarts both the IDs and the time base, so the five seconds that have passed do
    // not show up in Delta.
    FLog->Add(nullptr, QStringLiteral("after"), QString(), 0, -1, 1);
    FLog->DataSet()->Last();
    EXPECT_EQ(Text("ID"), QStringLiteral("1"));
    EXPECT_EQ(Text("Delta"), QStringLiteral("00:00:00.000"));
}

TEST_F(SQLLogTest, EntriesBetweenTwoTicksAreShownOnce)
{
    TDataSource source;
    source.SetDataSet(FLog->DataSet());
    TChangeCounter counter;
    counter.SetDataSource(&source);
    // This tick uses up whatever was pending from the setup, so that the counter starts from a
    // settled state.
    FLog->DisplayTick(nullptr);
    counter.Changes = 0;
    for (int i = 0; i < 1000; ++i)
        FLog->Add(nullptr, QStringLiteral("select 1"), QString(), 0, -1, 1);
    EXPECT_EQ(counter.Changes, 0) << "no repaint per entry";
    FLog->DisplayTick(nullptr);
    EXPECT_EQ(counter.Changes, 1);
    FLog->DisplayTick(nullptr);
    EXPECT_EQ(counter.Changes, 1) << "a tick without entries shows nothing again";
    counter.SetDataSource(nullptr);
}

TEST_F(SQLLogTest, DatabasesAreHookedAsTheyOpenAndLetGoWithTheList)
{
    TDLSQLiteMetadata* first = Open(MakeFile(QStringLiteral("a.db")), QStringLiteral("a"));
    FLog->SetMetadataList(FList.get());
    // No second SetMetadataList call follows, so the log has to notice the opening by itself.
    TDLSQLiteMetadata* second = Open(MakeFile(QStringLiteral("b.db")), QStringLiteral("b"));
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->GetDatabase()->OnProfile.Assigned()) << "opened while the log exists";
    FLog->SetMetadataList(nullptr);
    EXPECT_FALSE(first->GetDatabase()->OnProfile.Assigned());
    EXPECT_FALSE(second->GetDatabase()->AfterPrepare.Assigned());

    FLog->SetMetadataList(FList.get());
    // The list is destroyed before the log here. The log must drop its pointer, or its own
    // destruction later would reach into a freed list.
    FList.reset();
    EXPECT_EQ(FLog->MetadataList(), nullptr) << "a freed list is forgotten";
}

TEST_F(SQLLogTest, WorkersReportingWhileTheLogGoesAddNothingAfterwards)
{
    std::vector<TDLSQLiteDatabase*> connections;
    for (int i = 0; i < 4; ++i) {
        TDLSQLiteMetadata* model =
            Open(MakeFile(QStringLiteral("w%1.db").arg(i)), QStringLiteral("w%1").arg(i));
        ASSERT_NE(model, nullptr);
        connections.push_back(model->GetDatabase());
    }
    FLog->SetMetadataList(FList.get());
    std::atomic<bool> stop{false};
    std::atomic<int> reported{0};
    std::vector<std::thread> workers;
    // The pointer is captured by value because the loop variable changes; the two atomics are
    // captured by reference and outlive the threads, which are joined below.
    for (TDLSQLiteDatabase* db : connections)
        workers.emplace_back([db, &stop, &reported] {
            while (!stop) {
                // What the engine's callbacks raise on the thread that runs a statement.
                db->OnProfile(db, QStringLiteral("select 1"), 1000000);
                db->AfterPrepare(db, QStringLiteral("select bad"), 1);
                ++reported;
            }
        });
    // Waiting for 200 rounds makes sure that workers are reporting, and pumping events lets queued
    // entries be stored meanwhile.
    while (reported < 200)
        QCoreApplication::processEvents();
    // The log is destroyed before stop is set, so its destruction overlaps with running callbacks;
    // the other order would test nothing.
    FLog.reset();
    stop = true;
    for (std::thread& worker : workers)
        worker.join();
    for (TDLSQLiteDatabase* db : connections) {
        EXPECT_FALSE(db->OnProfile.Assigned());
        EXPECT_FALSE(db->AfterPrepare.Assigned());
    }
    // Entries still waiting from the workers are dropped by the dead token, never given to
    // a log made after it.
    TDorvaneLogViewModel next;
    QCoreApplication::processEvents();
    // The short wait, with event processing around it, gives late entries the chance to arrive
    // wrongly before the counts are checked.
    QTest::qWait(20);
    QCoreApplication::processEvents();
    EXPECT_EQ(next.LastID(), 0);
    EXPECT_EQ(next.DataSet()->RecordCount(), 0);
}

TEST_F(SQLLogTest, EntriesFromAWorkerArriveInTheirOrderWithTheirValues)
{
    TDLSQLiteMetadata* model = Open(MakeFile(QStringLiteral("a.db")), QStringLiteral("\u00e4lias"));
    ASSERT_NE(model, nullptr);
    FLog->SetMetadataList(FList.get());
    TDLSQLiteDatabase* db = model->GetDatabase();
    std::int64_t workerID = 0;
    std::thread worker([&] {
        // Converted to a 64-bit integer so that it can be compared with the ThreadID field of the
        // rows.
        workerID = std::int64_t(reinterpret_cast<std::intptr_t>(QThread::currentThreadId()));
        for (int i = 0; i < 50; ++i)
            db->OnProfile(db, QStringLiteral("select %1 -- \u20ac\n2").arg(i), 3000000);
        db->AfterPrepare(db, QStringLiteral("select bad"), 1);
    });
    // After the join all 51 entries have been reported and workerID, a plain variable written by
    // the worker, may be read here.
    worker.join();
    EXPECT_EQ(FLog->LastID(), 0) << "nothing stored off the main thread";
    // Queued entries are stored when the main thread processes its events: 50 profiled statements
    // and one failed make 51.
    QCoreApplication::processEvents();
    ASSERT_EQ(FLog->LastID(), 51);
    TDataSet* ds = FLog->DataSet();
    ds->First();
    // After 50 steps the cursor stands on the 51st row, the failed statement, which the checks
    // after the loop read. The euro sign and the line break in the SQL must arrive unchanged.
    for (int i = 0; i < 50; ++i, ds->Next()) {
        EXPECT_EQ(ds->FieldByName(QStringLiteral("SQL"))->AsString(),
                  QStringLiteral("select %1 -- \u20ac\n2").arg(i));
        EXPECT_EQ(Text("TotalTime"), QStringLiteral("3"));
    }
    EXPECT_EQ(Text("ErrorCode"), QStringLiteral("1"));
    EXPECT_EQ(Text("Alias"), QStringLiteral("\u00e4lias"));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("ThreadID"))->AsLargeInt(), workerID);
}

} // namespace
