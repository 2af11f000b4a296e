/*
 * Checks how messages become single time-stamped lines in the run log, directly through a file
 * logger and through the logging modules as a program starts and stops them. The first fixture
 * aims both the diagnostics file name and its logger at one file in a temporary folder, then reads
 * that file back without the stamps. The module fixture starts three modules in order and
 * finalizes them in reverse. The diagnostics file name and the logging switches outlive a single
 * test, so both fixtures reset what they changed.
 */
#include "Kiv.System.Logging.LogFile.h"

#include "DiagnosticsTestSupport.h"
#include "Kiv.System.DebugSwitches.h"
#include "Kiv.System.DiagnosticsWriter.h"
#include "TestPrinters.h"
#include "TestSupport.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

struct TFlattenCase
{
    const char* In;
    const char* Out;
};

// Percent-encoding makes control characters visible in the case name, for example a line feed as
// %0A, while blanks and bars stay readable.
void PrintTo(const TFlattenCase& c, std::ostream* os)
{
    *os << '"' << QString::fromUtf8(c.In).toUtf8().toPercentEncoding(" |").toStdString() << '"';
}

class Flatten : public ::testing::TestWithParam<TFlattenCase>
{};

// The run-log target in a folder of its own, and a logger writing there.
class FileLogger : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This path and the folder and file name given to the logger below must describe the same
        // file, since Messages reads only FLog.
        SetDiagnosticsFileName(FLog);
        FLogger.SetFolder(FFolder);
        FLogger.SetFileName(QStringLiteral("run.log"));
    }
    void TearDown() override { SetDiagnosticsFileName(QString()); }

    // The log's lines without their time stamps, checking each stamp's shape.
    QStringList Messages() const
    {
        QString text = QString::fromUtf8(ReadWholeFile(FLog));
        EXPECT_TRUE(text.isEmpty() || text.endsWith(QStringLiteral("\r\n")));
        // Drops the final CR LF; on an empty text this does nothing.
        text.chop(2);
        QStringList out;
        const QRegularExpression stamp(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}  "));
        for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            EXPECT_TRUE(stamp.match(line).hasMatch()) << line.toStdString();
            // The stamp takes 25 characters: 10 for the date, a blank, 12 for the time with
            // milliseconds, and two blanks.
            out.append(line.mid(25));
        }
        return out;
    }

    // The order of these members matters: each path is built from the one before it, and the
    // logger, declared last, is destroyed before the temporary folder is removed.
    QTemporaryDir FDir;
    const QString FFolder = FDir.filePath(QStringLiteral("diag"));
    const QString FLog = FFolder + QStringLiteral("/run.log");
    TFileLogger FLogger;
};

// Pretends that 15.042 seconds have passed, so the slow-start report can be tested without waiting
// and with a predictable text.
class TSlowStartLogger : public TFileLogger
{
protected:
    std::chrono::steady_clock::duration Elapsed() const override { return std::chrono::milliseconds(15042); }
};

// The logging modules started over a data folder and a diagnostics folder of their own.
class FileLoggerModule : public ::testing::Test
{
protected:
    void Start()
    {
        InitializeLogging();
        InitializeDebugSwitches();
        InitializeLogFile();
    }
    // Finalizes in reverse, as the program does, and turns logging off for later tests.
    void Stop()
    {
        // A test may already have finalized the log file itself, so this call has to tolerate
        // being the second one.
        FinalizeLogFile();
        FinalizeDebugSwitches();
        FinalizeLogging();
        SetDiagnosticsFileName(QString());
        TLogging::Enabled = false;
        TLogging::Active = false;
    }

    // The folder comes first because the paths and scoped settings below are built from it, and
    // they are destroyed before it.
    QTemporaryDir FDir;
    const QString FDiag = FDir.filePath(QStringLiteral("diag"));
    TScopedAppFolders FFolders{FDir.path()};
    TScopedEnv FDiagDir{"KIV_DIAG_DIR", FDiag.toLocal8Bit()};
    TScopedEnv FHeapProbe{"KIV_HEAP_PROBE", std::nullopt};
    TScopedEnv FQueueGuard{"KIV_QUEUE_GUARD", std::nullopt};
};

} // namespace

TEST_P(Flatten, MakesOneLine)
{
    EXPECT_EQ(FlattenLogText(QString::fromUtf8(GetParam().In)), QString::fromUtf8(GetParam().Out));
}

// A run of line breaks, with the indentation after it, becomes one bar, and breaks at either end
// vanish. Blanks inside a line survive, including those before a break: "a \nb" keeps its blank
// and then gains " | ", hence two blanks before the bar.
INSTANTIATE_TEST_SUITE_P(Cases, Flatten,
                         ::testing::Values(TFlattenCase{"first\r\n  second", "first | second"},
                                           TFlattenCase{"  a\tb", "a b"}, TFlattenCase{"a   b", "a   b"},
                                           TFlattenCase{"a\n\n \r\nb", "a | b"}, TFlattenCase{"a\r\n", "a"},
                                           TFlattenCase{"\r\n\r\na", "a"}, TFlattenCase{"", ""},
                                           TFlattenCase{"a \nb", "a  | b"}));

TEST_F(FileLogger, WritesOneLinePerMessageParamsAfterOneBlank)
{
    FLogger.Log(QStringLiteral("first\r\n  second"), QString());
    FLogger.Log(QStringLiteral("with"), QStringLiteral("params\n here"));
    // Message, joining blank and parameters are trimmed together at the end, so blank parameters
    // leave no trace.
    FLogger.Log(QStringLiteral("trailing  \t"), QStringLiteral(" "));
    EXPECT_EQ(Messages(), QStringList({QStringLiteral("first | second"), QStringLiteral("with params | here"),
                                       QStringLiteral("trailing")}));
}

TEST_F(FileLogger, DisabledLoggerWritesNothing)
{
    FLogger.SetEnabled(false);
    FLogger.Log(QStringLiteral("hidden"), QString());
    EXPECT_FALSE(QFile::exists(FLog));
}

TEST_F(FileLogger, RecreatesAVanishedFolder)
{
    FLogger.Log(QStringLiteral("one"), QString());
    // The first line disappears with the folder, so finding just "two" shows that folder and file
    // were made anew.
    ASSERT_TRUE(QDir(FFolder).removeRecursively());
    FLogger.Log(QStringLiteral("two"), QString());
    EXPECT_EQ(Messages(), QStringList({QStringLiteral("two")}));
}

TEST_F(FileLogger, CachedLinesAreWrittenByTheThreadInOrder)
{
    QDir().mkpath(FFolder);
    FLogger.SetCached(true);
    FLogger.Log(QStringLiteral("a"), QString());
    FLogger.Log(QStringLiteral("b"), QString());
    // Cached lines are written by another thread, so the test polls the file instead of reading it
    // straight after logging.
    ASSERT_TRUE(PumpUntil([this] { return Messages().size() == 2; }));
    EXPECT_EQ(Messages(), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
}

TEST_F(FileLogger, StartupCheckReportsOnlyASlowStart)
{
    // The limit is a fraction of a day: 14 of 86400 seconds. The fixture's logger does not
    // override the elapsed time and is expected to be below it, while the slow one reports 15.042
    // seconds.
    FLogger.CheckStartupTime(14.0 / 86400.0);
    EXPECT_FALSE(QFile::exists(FLog));
    TSlowStartLogger slow;
    slow.SetFolder(FFolder);
    slow.CheckStartupTime(14.0 / 86400.0);
    EXPECT_EQ(Messages(), QStringList({QStringLiteral("Slow startup detected: 00:00:15.042")}));
}

TEST_F(FileLoggerModule, LevelOffCreatesNoLoggerAndNoLog)
{
    // The settings must be on disk and closed before Start, because the switches are expected to
    // take effect during initialization.
    QDir().mkpath(FDir.filePath(QStringLiteral("Settings")));
    QFile ini(FDir.filePath(QStringLiteral("Settings/debug.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Debug]\nLevel=0\n");
    ini.close();

    Start();
    EXPECT_FALSE(TLogging::Active);
    TLogging::Log(QStringLiteral("nowhere"));
    Stop();
    EXPECT_TRUE(QDir(FDiag).isEmpty());
}

TEST_F(FileLoggerModule, WritesProgramStartedAndStopped)
{
    Start();
    // Fetched while the modules run, because Stop clears the diagnostics file name.
    const QString log = GetRunLogFileName();
    TLogging::Log(QStringLiteral("between"));
    FinalizeLogFile();
    TLogging::Log(QStringLiteral("after"));
    Stop();

    const QString text = QString::fromUtf8(ReadWholeFile(log));
    // The text ends with CR LF, so the last element is empty and the messages are counted back
    // from there. That "Program stopped" comes right before it also shows that "after" was not
    // written.
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 3) << text.toStdString();
    EXPECT_TRUE(lines[lines.size() - 4].endsWith(QStringLiteral("  Program started"))) << text.toStdString();
    EXPECT_TRUE(lines[lines.size() - 3].endsWith(QStringLiteral("  between")));
    EXPECT_TRUE(lines[lines.size() - 2].endsWith(QStringLiteral("  Program stopped")));
    EXPECT_EQ(lines.last(), QString());
}
