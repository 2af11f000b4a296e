/*
 * Exercises the clean-up of a diagnostics folder: old run logs are deleted, oversized ones are cut
 * to their tail, and the folder's size is put into words. The Purge fixture points KIV_DIAG_DIR at
 * a folder inside a temporary directory; a test fills it through Put, calls the function under
 * test, then compares the folder listing and the file bytes. Tests that need the name of the
 * current run's log call InitializeDebugSwitches first, and TearDown takes that state down again
 * because it belongs to the process, not to the fixture.
 */
#include "Kiv.System.DiagnosticsPurge.h"

#include "DiagnosticsTestSupport.h"
#include "Kiv.System.DebugSwitches.h"
#include "Kiv.System.DiagnosticsWriter.h"
#include "TestPrinters.h"

#include <QDir>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

#include <sys/resource.h>

namespace {

// Lowers the process's file-size limit while it lives; writes past it fail with EFBIG
// instead of raising SIGXFSZ.
class TFileSizeLimit
{
public:
    // Lowers the soft limit and keeps the hard one, since a process without privileges may raise
    // its soft limit again only up to the hard one. Without that the destructor could not restore
    // it.
    explicit TFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &FSaved);
        // Ignoring the signal comes before lowering the limit; its default action would end the
        // whole test process at the first oversized write.
        FSavedSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = FSaved;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~TFileSizeLimit()
    {
        // Undone in reverse order: the limit goes up while the signal is still ignored.
        setrlimit(RLIMIT_FSIZE, &FSaved);
        std::signal(SIGXFSZ, FSavedSignal);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit FSaved{};
    void (*FSavedSignal)(int) = SIG_DFL;
};

// A diagnostics folder of its own (KIV_DIAG_DIR) with files the test writes.
class Purge : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Runs after tests that never called InitializeDebugSwitches too, so finalizing has to
        // work without a matching start.
        FinalizeDebugSwitches();
        SetDiagnosticsFileName(QString());
    }

    // Creates or overwrites a file and returns its path. The folder must exist already, because
    // QFile makes no directories. The content is flushed when the local QFile is destroyed, so it
    // is on disk once Put returns.
    QString Put(const QString& name, const QByteArray& content)
    {
        const QString path = FDiag + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    QStringList Names() const { return QDir(FDiag).entryList(QDir::Files, QDir::Name); }

    // The order of these members matters: FDiag and FFolders take their paths from FDir, and
    // FDiagDir takes its value from FDiag, so each has to come after its source.
    QTemporaryDir FDir;
    // The trailing slash lets tests build a path as FDiag + name.
    const QString FDiag = FDir.filePath(QStringLiteral("diag/"));
    TScopedAppFolders FFolders{FDir.path()};
    TScopedEnv FDiagDir{"KIV_DIAG_DIR", FDiag.toLocal8Bit()};
    TScopedEnv FHeapProbe{"KIV_HEAP_PROBE", std::nullopt};
    TScopedEnv FQueueGuard{"KIV_QUEUE_GUARD", std::nullopt};
};

// Day 3 gives "2024-05-03_120000_p4711.log". The zero padding makes name order equal day order,
// which the sorted result of Names relies on.
QString RunLog(int day)
{
    return QStringLiteral("2024-05-%1_120000_p4711.log").arg(day, 2, 10, QLatin1Char('0'));
}

// Numbered lines of 64 bytes ending with CR LF, so cuts are visible.
QByteArray Lines(qint64 bytes)
{
    // The last line may be cut short to hit the exact size: 1048577 bytes are 16384 full lines
    // plus one byte of the next.
    QByteArray out;
    for (int i = 0; out.size() < bytes; ++i)
        out += QByteArray::number(i).rightJustified(62, '.') + "\r\n";
    out.truncate(bytes);
    return out;
}

struct TNameCase
{
    const char* Name;
    bool RunLog;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the sentence for a
// failing case instead of raw bytes.
void PrintTo(const TNameCase& c, std::ostream* os)
{
    *os << c.Name << (c.RunLog ? " is" : " is not") << " a run log";
}

class RunLogName : public ::testing::TestWithParam<TNameCase>
{};

} // namespace

TEST_P(RunLogName, Recognised)
{
    EXPECT_EQ(IsRunLogName(QString::fromUtf8(GetParam().Name)), GetParam().RunLog);
}

// A leading folder and an upper-case extension are accepted. A year of 0024, a letter other than p
// before the number, or a time of two digits is enough to be refused.
INSTANTIATE_TEST_SUITE_P(Cases, RunLogName,
                         ::testing::Values(TNameCase{"2024-05-01_120000_p4711.log", true},
                                           TNameCase{"/some/folder/2024-05-01_120000_p1.LOG", true},
                                           TNameCase{"notes.log", false}, TNameCase{"x_p.log", false},
                                           TNameCase{"0024-05-01_120000_p4711.log", false},
                                           TNameCase{"2024-05-01_120000_x4711.log", false},
                                           TNameCase{"2024-05-01_120000_p4711.txt", false},
                                           TNameCase{"2024-05-01_12_p1.log", false}));

TEST_F(Purge, KeepsTheNewestTenRunLogsWithTheirReports)
{
    QDir().mkpath(FDiag);
    for (int day = 1; day <= 12; ++day) {
        Put(RunLog(day), "log");
        Put(RunLog(day).replace(QStringLiteral(".log"), QStringLiteral(".bugreport.txt")), "report");
    }
    // Neither name has the run-log form, so they must neither be deleted nor use up one of the ten
    // places.
    Put(QStringLiteral("notes.log"), "mine");
    Put(QStringLiteral("x_p.log"), "mine");
    KeepNewestRunLogs(10);
    const QStringList names = Names();
    EXPECT_FALSE(names.contains(RunLog(1)));
    EXPECT_FALSE(names.contains(QStringLiteral("2024-05-01_120000_p4711.bugreport.txt")));
    EXPECT_FALSE(names.contains(RunLog(2)));
    EXPECT_TRUE(names.contains(RunLog(3)));
    EXPECT_TRUE(names.contains(QStringLiteral("2024-05-03_120000_p4711.bugreport.txt")));
    EXPECT_TRUE(names.contains(QStringLiteral("notes.log")));
    EXPECT_TRUE(names.contains(QStringLiteral("x_p.log")));
    // 12 logs, 12 reports and 2 other files make 26; the two oldest logs go with their reports,
    // which leaves 22.
    EXPECT_EQ(names.size(), 22);
}

TEST_F(Purge, TrimsAboveOneMebibyteToTheLastWholeLinesOfTheLast256KiB)
{
    QDir().mkpath(FDiag);
    // One byte above 1 MiB is trimmed, while the second log at exactly 1048576 bytes must stay as
    // it is.
    const QByteArray big = Lines(1048577);
    const QString path = Put(RunLog(1), big);
    const QString exact = Put(RunLog(2), Lines(1048576));
    TrimRunLog(path);
    TrimRunLog(exact);

    const QByteArray trimmed = ReadWholeFile(path);
    // The header line is followed by an empty line, so the first double CR LF ends it. Adding 4
    // steps past those breaks to the first kept entry.
    const qsizetype headerEnd = trimmed.indexOf("\r\n\r\n") + 4;
    const QRegularExpression header(
        QStringLiteral("^=== earlier entries removed on \\d{4}-\\d\\d-\\d\\d "
                       "\\d\\d:\\d\\d:\\d\\d: the log had reached 1048577 bytes ===$"));
    EXPECT_TRUE(header.match(QString::fromLatin1(trimmed.left(headerEnd - 4))).hasMatch());
    const QByteArray tail = big.right(262144);
    EXPECT_EQ(trimmed.mid(headerEnd), tail.mid(tail.indexOf('\n') + 1));
    EXPECT_EQ(ReadWholeFile(exact).size(), 1048576);
    EXPECT_EQ(Names(), QStringList({RunLog(1), RunLog(2)})) << "no temporary file is left";
}

TEST_F(Purge, FailedTrimLeavesTheLogWhole)
{
    QDir().mkpath(FDiag);
    const QByteArray big = Lines(1100000);
    const QString path = Put(RunLog(1), big);
    {
        // A file-size limit below the trimmed size makes writing the replacement fail for
        // every user, root included (a read-only folder does not stop root).
        const TFileSizeLimit limit(4096);
        TrimRunLog(path);
    }
    EXPECT_EQ(ReadWholeFile(path), big);
    EXPECT_EQ(Names(), QStringList({RunLog(1)})) << "no temporary file is left";
}

TEST_F(Purge, StartUpPurgeKeepsTenAndSparesThisRunsLog)
{
    InitializeDebugSwitches();
    const QString current = QFileInfo(GetRunLogFileName()).fileName();
    Put(current, Lines(1200000));
    // With this run's log there are twelve. Days 1 and 2 go and nine old ones stay, so the current
    // log counts as one of the ten.
    for (int day = 1; day <= 11; ++day)
        Put(RunLog(day), Lines(day == 11 ? 1200000 : 10));
    Put(QStringLiteral("notes.log"), Lines(1200000));
    PurgeDiagnostics();
    EXPECT_EQ(ReadWholeFile(FDiag + current).size(), 1200000);
    EXPECT_EQ(ReadWholeFile(FDiag + QStringLiteral("notes.log")).size(), 1200000);
    EXPECT_FALSE(QFile::exists(FDiag + RunLog(1)));
    EXPECT_FALSE(QFile::exists(FDiag + RunLog(2)));
    EXPECT_TRUE(QFile::exists(FDiag + RunLog(3)));
    // The 100 extra bytes leave room for the header. Day 11 is cut although the current log and
    // notes.log, equally large, keep their 1200000 bytes.
    EXPECT_LT(ReadWholeFile(FDiag + RunLog(11)).size(), 262144 + 100);
}

TEST_F(Purge, ClearDeletesEverythingButThisRunsLog)
{
    InitializeDebugSwitches();
    const QString current = QFileInfo(GetRunLogFileName()).fileName();
    Put(current, "now");
    Put(RunLog(1), "old");
    // Clearing, unlike the start-up purge, also removes files that are not run logs.
    Put(QStringLiteral("notes.log"), "mine");
    ClearDiagnostics();
    EXPECT_EQ(Names(), QStringList({current}));
}

TEST_F(Purge, SizeSummary)
{
    EXPECT_EQ(GetDiagnosticsSizeText(), QStringLiteral("Nothing yet"));
    Put(QStringLiteral("a.log"), QByteArray(512, 'x'));
    EXPECT_EQ(GetDiagnosticsSizeText(), QStringLiteral("512 bytes in 1 file"));
    Put(QStringLiteral("b.txt"), QByteArray(1024, 'x'));
    Put(QStringLiteral("c"), QByteArray(1024, 'x'));
    const QString decimal = QLocale().decimalPoint();
    // 512 + 1024 + 1024 = 2560 bytes, which is 2.5 KB at 1024 bytes each; the decimal sign follows
    // the locale.
    EXPECT_EQ(GetDiagnosticsSizeText(), QStringLiteral("2") + decimal + QStringLiteral("5 KB in 3 files"));
    Put(QStringLiteral("d"), QByteArray(1048576 + 200000, 'x'));
    // 2560 + 1248576 = 1251136 bytes, about 1.19 MB, shown rounded to one decimal.
    EXPECT_EQ(GetDiagnosticsSizeText(), QStringLiteral("1") + decimal + QStringLiteral("2 MB in 4 files"));
}
