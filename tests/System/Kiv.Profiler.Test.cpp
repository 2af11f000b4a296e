/*
 * Tests a call profiler in two settings. The first fixture builds a TProfiler on a fake clock,
 * opens spans with BeginProc, moves the clock, lets the spans go and compares report and log with
 * exact values. The second starts profiling from an ini file in a temporary folder and checks
 * whether a global profiler appears and old reports go. Both change process-wide state (the
 * TLogging switches, the global profiler and, in the first, the counter frequency), so TearDown
 * must put it back before the next test.
 */
#include "Kiv.Profiler.h"

#include "DiagnosticsTestSupport.h"
#include "Kiv.System.HiresTimer.h"
#include "Kiv.System.IniFiles.h"
#include "RecordingLogger.h"
#include "TestPrinters.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace {

const QString Header = QStringLiteral(
    "Procedure,Calls,Counter,Time(\u03BCs),Time/Call(\u03BCs),Percent,TotalTime(\u03BCs),OwnPercent");

// A profiler on a hand-moved clock of 1000 ticks a second, with profiling switched on and
// the log captured.
class Profiler : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The frequency is global, so the old value is kept for TearDown. At 1000 a second one
        // tick is 1000 microseconds, which is why a counter of 70 reads 70000.00 below.
        FSavedFrequency = CounterFrequency.load();
        CounterFrequency.store(1000);
        TLogging::Enabled = true;
        TLogging::Active = true;
        TLogging::RegisterLogger(FLogger);
        const TScopedAppFolders folders(FDir.path());
        InitializeProfilerFrom(WriteIni(QStringLiteral("Enabled=1")));
        TLogging::Profiler.reset(); // switched on; this test makes its own profiler
        FProfiler = std::make_shared<TProfiler>([this] { return FNow; });
        FProfiler->SetFolder(FDir.path() + u'/');
        FProfiler->SetFileName(QStringLiteral("report.csv"));
    }
    void TearDown() override
    {
        // Releasing the profiler writes its report and may log a failure, so it goes first, while
        // the logger is still registered and the frequency is still 1000.
        FProfiler.reset();
        FinalizeProfiler();
        TLogging::UnregisterLogger(FLogger);
        TLogging::Enabled = false;
        TLogging::Active = false;
        CounterFrequency.store(FSavedFrequency);
    }

    QString WriteIni(const QString& profilerLines)
    {
        const QString name = FDir.filePath(QStringLiteral("dorvane.ini"));
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(("[Profiler]\r\n" + profilerLines + "\r\n").toUtf8());
        return name;
    }
    QString Report() const
    {
        return QString::fromUtf8(ReadWholeFile(FDir.filePath(QStringLiteral("report.csv"))));
    }

    QTemporaryDir FDir;
    // The clock lambda reads this through the fixture, so a test sets a span's length by changing
    // it while the span is alive.
    std::int64_t FNow = 0;
    std::int64_t FSavedFrequency = 0;
    std::shared_ptr<TRecordingLogger> FLogger = std::make_shared<TRecordingLogger>();
    std::shared_ptr<TProfiler> FProfiler;
};

} // namespace

// A runs from 0 to 100 and B from 20 to 50. B's 30 ticks are taken off A, which leaves 70: 70
// percent of the 100 ticks measured and 70 percent of A's own total. The title joins both
// arguments with a space, hence the trailing one in "A ".
TEST_F(Profiler, NestedSpanTimeIsNotTheOuterSpansOwn)
{
    {
        const auto outer = FProfiler->BeginProc(QStringLiteral("A"), QString());
        ASSERT_NE(outer, nullptr);
        FNow = 20;
        {
            const auto inner = FProfiler->BeginProc(QStringLiteral("B"), QString());
            FNow = 50;
        }
        FNow = 100;
    }
    EXPECT_EQ(FProfiler->ReportLines(),
              (QStringList{Header, QStringLiteral("\"A \",1,70,70000.00,70000.00,70.00,100000.00,70.00"),
                           QStringLiteral("\"B \",1,30,30000.00,30000.00,30.00,30000.00,100.00")}));
    EXPECT_EQ(FLogger->Lines(), (QStringList{QStringLiteral("B exit"), QStringLiteral("A exit")}));
}

// Ten spans of 3 ticks share the title "Load t1", giving 30 ticks, 30000.00 in total and 3000.00 a
// call. The log is not summed and gets ten exit lines.
TEST_F(Profiler, SameTitleSumsIntoOneLineAndIsWrittenOnRelease)
{
    for (int i = 0; i < 10; ++i) {
        const auto span = FProfiler->BeginProc(QStringLiteral("Load"), QStringLiteral("t1"));
        FNow += 3;
    }
    FProfiler.reset();
    EXPECT_EQ(Report(),
              Header + QStringLiteral("\r\n\"Load t1\",10,30,30000.00,3000.00,100.00,30000.00,100.00\r\n"));
    EXPECT_EQ(FLogger->Lines().size(), 10);
    EXPECT_EQ(FLogger->Lines().first(), QStringLiteral("Load exit / t1"));
}

TEST_F(Profiler, QuotesInTitlesAreDoubled)
{
    {
        // The comma can stay as it is because the title is a quoted CSV field, but a quote inside
        // has to be doubled or it would end the field early.
        const auto span = FProfiler->BeginProc(QStringLiteral("Run \"x\","), QStringLiteral("a\"b"));
        FNow = 1;
    }
    EXPECT_EQ(FProfiler->ReportLines().value(1),
              QStringLiteral("\"Run \"\"x\"\", a\"\"b\",1,1,1000.00,1000.00,100.00,1000.00,100.00"));
}

TEST_F(Profiler, SpansOfNoTimeGiveZeroPercent)
{
    {
        const auto a = FProfiler->BeginProc(QStringLiteral("A"), QString());
    }
    {
        const auto b = FProfiler->BeginProc(QStringLiteral("B"), QString());
    }
    EXPECT_EQ(FProfiler->ReportLines(),
              (QStringList{Header, QStringLiteral("\"A \",1,0,0.00,0.00,0.00,0.00,0.00"),
                           QStringLiteral("\"B \",1,0,0.00,0.00,0.00,0.00,0.00")}));
}

// A is released at 10 while B is on top of the stack, so A gets a log line but no report line. B
// still ends normally at 25, and C runs from 25 to 30. Percentages are of the 30 recorded ticks:
// 25 / 30 is 83.33 and 5 / 30 is 16.67.
TEST_F(Profiler, OutOfOrderEndIsLoggedAndTheRestStillCounts)
{
    auto outer = FProfiler->BeginProc(QStringLiteral("A"), QString());
    auto inner = FProfiler->BeginProc(QStringLiteral("B"), QString());
    FNow = 10;
    outer.reset(); // ends before the span it contains: not recorded, no throw
    FNow = 25;
    inner.reset();
    {
        const auto later = FProfiler->BeginProc(QStringLiteral("C"), QString());
        FNow = 30;
    }
    EXPECT_EQ(FLogger->Lines(), (QStringList{QStringLiteral("Expected \"A \", found \"B \" on stack"),
                                             QStringLiteral("B exit"), QStringLiteral("C exit")}));
    EXPECT_EQ(FProfiler->ReportLines(),
              (QStringList{Header, QStringLiteral("\"B \",1,25,25000.00,25000.00,83.33,25000.00,100.00"),
                           QStringLiteral("\"C \",1,5,5000.00,5000.00,16.67,5000.00,100.00")}));
}

TEST_F(Profiler, NothingRecordedWritesNoReport)
{
    FProfiler.reset();
    EXPECT_FALSE(QFile::exists(FDir.filePath(QStringLiteral("report.csv"))));
}

TEST_F(Profiler, SpanOutlivingItsProfilerEndsQuietly)
{
    auto span = FProfiler->BeginProc(QStringLiteral("A"), QString());
    FProfiler.reset();
    span.reset();
    EXPECT_TRUE(FLogger->Lines().isEmpty());
}

TEST_F(Profiler, OtherThreadsAndASwitchedOffProfilerGetNoSpan)
{
    // Starts as true so that the check fails unless the worker stores its answer; the join orders
    // that write before the read.
    bool gotSpan = true;
    std::thread worker([&] { gotSpan = FProfiler->BeginProc(QStringLiteral("A"), QString()) != nullptr; });
    worker.join();
    EXPECT_FALSE(gotSpan);
    FinalizeProfiler();
    EXPECT_EQ(FProfiler->BeginProc(QStringLiteral("A"), QString()), nullptr);
}

TEST_F(Profiler, ProfilerWithoutSharedOwnerGivesNoSpan)
{
    TProfiler unowned([this] { return FNow; });
    EXPECT_EQ(unowned.BeginProc(QStringLiteral("A"), QString()), nullptr);
    EXPECT_TRUE(unowned.ReportLines().isEmpty());
}

TEST_F(Profiler, UnwritableReportIsLoggedNotRaised)
{
    {
        const auto span = FProfiler->BeginProc(QStringLiteral("A"), QString());
    }
    FProfiler->SetFolder(FDir.filePath(QStringLiteral("missing/folder/")));
    // A direct call passes the error on, whereas the release that follows must turn it into a log
    // line. The log then holds "A exit" and one message, of which the start is compared.
    EXPECT_THROW(FProfiler->SaveReport(), Exception);
    FProfiler.reset();
    ASSERT_EQ(FLogger->Lines().size(), 2);
    EXPECT_TRUE(FLogger->Lines()[1].startsWith(QStringLiteral("Cannot write the profiler report ") +
                                               FDir.filePath(QStringLiteral("missing/folder/report.csv")) +
                                               QStringLiteral(": ")))
        << FLogger->Lines()[1].toStdString();
}

namespace {

class ProfilerStartUp : public ::testing::Test
{
protected:
    void TearDown() override
    {
        TLogging::Profiler.reset();
        FinalizeProfiler();
        TLogging::Enabled = false;
    }

    QString WriteIni(const QByteArray& text)
    {
        const QString name = FDir.filePath(QStringLiteral("dorvane.ini"));
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return name;
    }

    QTemporaryDir FDir;
    // Built from FDir, so it must stay declared after it.
    const QString FProfiling = FDir.path() + QStringLiteral("/Profiling/");
};

} // namespace

// Profiling needs Enabled=1 under [Profiler]: an empty file, a 0, the right key in another
// section, the word yes and a missing file all leave it off.
TEST_F(ProfilerStartUp, WithoutTheSwitchNothingIsCreated)
{
    const TScopedAppFolders folders(FDir.path());
    for (const QByteArray& ini :
         {QByteArray(), QByteArray("[Profiler]\r\nEnabled=0\r\n"), QByteArray("[Settings]\r\nEnabled=1\r\n"),
          QByteArray("[Profiler]\r\nEnabled=yes\r\n")}) {
        InitializeProfilerFrom(WriteIni(ini));
        EXPECT_FALSE(IsProfilingOn()) << ini.constData();
        EXPECT_EQ(TLogging::Profiler, nullptr);
        EXPECT_FALSE(QDir(FProfiling).exists());
    }
    InitializeProfilerFrom(FDir.filePath(QStringLiteral("no-such.ini")));
    EXPECT_FALSE(IsProfilingOn());
}

TEST_F(ProfilerStartUp, SwitchedOnItRegistersAndPurgesWeekOldReports)
{
    ASSERT_TRUE(QDir().mkpath(FProfiling));
    const QDateTime now = QDateTime::currentDateTime();
    // Age alone decides what goes: notes.txt is purged although it is no csv, and recent.csv stays
    // at 6 days because the limit is a week.
    for (const auto& [name, age] :
         {std::pair{"old.csv", 8}, std::pair{"notes.txt", 30}, std::pair{"recent.csv", 6}}) {
        QFile file(FProfiling + QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.setFileTime(now.addDays(-age), QFileDevice::FileModificationTime));
    }
    const TScopedAppFolders folders(FDir.path());
    InitializeProfilerFrom(WriteIni("[Profiler]\r\nEnabled=1\r\n"));
    EXPECT_TRUE(IsProfilingOn());
    EXPECT_TRUE(TLogging::Enabled.load());
    auto* profiler = dynamic_cast<TProfiler*>(TLogging::Profiler.get());
    ASSERT_NE(profiler, nullptr);
    EXPECT_EQ(profiler->Folder(), FProfiling);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d_\\d{6}\\.csv$"))
                    .match(profiler->FileName())
                    .hasMatch())
        << profiler->FileName().toStdString();
    EXPECT_EQ(QDir(FProfiling).entryList(QDir::Files), QStringList{QStringLiteral("recent.csv")});

    {
        const auto span = TLogging::Profiler->BeginProc(QStringLiteral("Open"), QStringLiteral("x.db"));
    }
    // The path is taken now because the raw profiler pointer dangles once the reference below is
    // released.
    const QString report = FProfiling + profiler->FileName();
    TLogging::Profiler.reset(); // the only reference: releasing it writes the report
    EXPECT_TRUE(ReadWholeFile(report).startsWith(Header.toUtf8() + "\r\n\"Open x.db\",1,"));
}
