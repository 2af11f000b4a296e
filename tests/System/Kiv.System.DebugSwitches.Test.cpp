/*
 * Checks how the diagnostic level is chosen and what it sets in motion. A stored level comes from
 * debug.ini in the settings folder; InitializeDebugSwitches combines it with two environment
 * variables, fixes the running level and, when logging is on, opens a run log and arms the crash
 * guard. Tests therefore prepare the file and the variables first and initialise afterwards. The
 * running level, the log target and the environment belong to the whole process, so the fixture
 * resets them around each test, and tests about arming run in a child.
 */
#include "Kiv.System.DebugSwitches.h"

#include "DiagnosticsTestSupport.h"
#include "Kiv.System.CrashGuard.h"
#include "Kiv.System.DiagnosticsWriter.h"
#include "TestPrinters.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

using TEnvValue = std::optional<QByteArray>;

// A data folder of its own and no diagnostics variables unless a test sets them.
class Diagnostics : public ::testing::Test
{
protected:
    // Runs before the members are destroyed, so logging has let go of its file while the temporary
    // folder still exists, and the next test starts with the level off.
    void TearDown() override
    {
        FinalizeDebugSwitches();
        SetDiagnosticsFileName(QString());
    }

    void StoreIni(const QByteArray& content)
    {
        // QFile does not create missing folders, so the settings folder has to be there before the
        // file is opened.
        QDir().mkpath(FDir.filePath(QStringLiteral("Settings")));
        // The content is written as raw bytes, so a test can store broken values that a settings
        // writer would not produce. The file is closed when this object goes out of scope.
        QFile file(GetDebugIniFileName());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // Must be declared before FFolders, which takes its path; members are built in this order and
    // destroyed in reverse.
    TSharedTempDir FDir;
    TScopedAppFolders FFolders{FDir.path()};
    // An empty optional stands for an unset variable, unlike an optional that holds an empty
    // value.
    TScopedEnv FDiagDir{"KIV_DIAG_DIR", TEnvValue()};
    TScopedEnv FHeapProbe{"KIV_HEAP_PROBE", TEnvValue()};
    TScopedEnv FQueueGuard{"KIV_QUEUE_GUARD", TEnvValue()};
};

struct TStoredCase
{
    const char* Ini; // nullptr: no file
    TDiagnosticLevel Level;
};

void PrintTo(const TStoredCase& c, std::ostream* os)
{
    *os << (c.Ini ? c.Ini : "(no file)") << " -> " << c.Level;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from Diagnostics.
class StoredLevel : public Diagnostics, public ::testing::WithParamInterface<TStoredCase>
{};

struct TRunCase
{
    const char* Stored;
    const char* HeapProbe;  // nullptr: unset
    const char* QueueGuard; // nullptr: unset
    TDiagnosticLevel Level;
    const char* QueueGuardAfter;
    const char* HeapProbeAfter;
};

void PrintTo(const TRunCase& c, std::ostream* os)
{
    *os << "stored " << c.Stored << ", KIV_HEAP_PROBE=" << (c.HeapProbe ? c.HeapProbe : "(unset)")
        << ", KIV_QUEUE_GUARD=" << (c.QueueGuard ? c.QueueGuard : "(unset)") << " -> " << c.Level;
}

class RunLevel : public Diagnostics, public ::testing::WithParamInterface<TRunCase>
{};

// Keeps a null pointer, meaning unset, apart from a string that happens to be empty.
TEnvValue EnvOf(const char* value)
{
    return value ? TEnvValue(QByteArray(value)) : TEnvValue();
}

} // namespace

TEST_P(StoredLevel, TakesZeroToTwoAndDefaultsToLogging)
{
    if (GetParam().Ini)
        StoreIni(GetParam().Ini);
    EXPECT_EQ(ReadDiagnosticLevel(), GetParam().Level);
    EXPECT_EQ(GetStoredDiagnosticLevel(), GetParam().Level);
}

// A number out of range is not clamped: 7 gives logging rather than deep, and -1 gives logging
// rather than off. A Level in another section does not count.
INSTANTIATE_TEST_SUITE_P(Cases, StoredLevel,
                         ::testing::Values(TStoredCase{"[Debug]\nLevel=0\n", dlOff},
                                           TStoredCase{"[Debug]\nLevel=2\n", dlDeep},
                                           TStoredCase{"[Debug]\nLevel=7\n", dlLogging},
                                           TStoredCase{"[Debug]\nLevel=-1\n", dlLogging},
                                           TStoredCase{"[Debug]\nLevel=abc\n", dlLogging},
                                           TStoredCase{"[Other]\nLevel=0\n", dlLogging},
                                           TStoredCase{nullptr, dlLogging}));

TEST_F(Diagnostics, FoldersHangOffTheDataFolder)
{
    const QString data = FDir.path() + u'/';
    EXPECT_EQ(GetDataFolder(), data);
    EXPECT_EQ(GetSettingsFolder(), data + QStringLiteral("Settings/"));
    EXPECT_EQ(GetDebugIniFileName(), data + QStringLiteral("Settings/debug.ini"));
    EXPECT_EQ(GetDiagnosticsFolder(), data + QStringLiteral("Diagnostics/"));
    // Passes only after the GetDiagnosticsFolder call above, since asking for the folder is what
    // creates it.
    EXPECT_TRUE(QFileInfo(data + QStringLiteral("Diagnostics")).isDir());
}

TEST_F(Diagnostics, DiagDirVariableNamesTheFolderAndItIsCreated)
{
    // Neither a nor b exists yet, so the parent folder has to be created as well.
    const QString own = FDir.filePath(QStringLiteral("a/b"));
    const TScopedEnv env("KIV_DIAG_DIR", own.toLocal8Bit());
    EXPECT_EQ(GetDiagnosticsFolder(), own + u'/');
    EXPECT_TRUE(QFileInfo(own).isDir());
}

TEST_F(Diagnostics, WrittenLevelIsReadBackAndOtherSettingsStay)
{
    StoreIni("[Debug]\nLevel=1\nKeep=me\n");
    ASSERT_TRUE(WriteDiagnosticLevel(dlDeep));
    EXPECT_EQ(ReadDiagnosticLevel(), dlDeep);
    // The whole file is compared: Level changes in its place, Keep stays, and the LF endings that
    // were stored come back as CR LF.
    EXPECT_EQ(ReadWholeFile(GetDebugIniFileName()), QByteArray("[Debug]\r\nLevel=2\r\nKeep=me\r\n"));
    // This test does not initialise the switches, so the running level is still off although the
    // file now says 2.
    EXPECT_EQ(GetDiagnosticLevel(), dlOff) << "the running level does not change";
}

TEST_F(Diagnostics, WritingWhereTheSettingsFolderCannotExistFails)
{
    QFile blocker(FDir.filePath(QStringLiteral("Settings")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder belongs
    blocker.close();
    EXPECT_FALSE(WriteDiagnosticLevel(dlDeep));
    // The file in the way must be left as it was, with nothing written into it.
    EXPECT_EQ(blocker.size(), 0);
}

TEST_F(Diagnostics, EnvironmentDefaultLeavesAValueTheUserSet)
{
    const TScopedEnv set("KIV_TEST_DEFAULT", QByteArray("7"));
    SetEnvironmentDefault("KIV_TEST_DEFAULT", QStringLiteral("1"));
    EXPECT_EQ(qgetenv("KIV_TEST_DEFAULT"), QByteArray("7"));
    // A variable that is set but empty counts as missing, so the default replaces it.
    const TScopedEnv empty("KIV_TEST_EMPTY", QByteArray());
    SetEnvironmentDefault("KIV_TEST_EMPTY", QStringLiteral("1"));
    EXPECT_EQ(qgetenv("KIV_TEST_EMPTY"), QByteArray("1"));
}

TEST_P(RunLevel, EnvironmentRaisesTheStoredLevel)
{
    // The file and both variables have to be in place before InitializeDebugSwitches, which reads
    // them to settle the level.
    StoreIni(QByteArray("[Debug]\nLevel=") + GetParam().Stored + "\n");
    const TScopedEnv heap("KIV_HEAP_PROBE", EnvOf(GetParam().HeapProbe));
    const TScopedEnv queue("KIV_QUEUE_GUARD", EnvOf(GetParam().QueueGuard));
    InitializeDebugSwitches();
    EXPECT_EQ(GetDiagnosticLevel(), GetParam().Level);
    EXPECT_EQ(IsLoggingOn(), GetParam().Level > dlOff);
    EXPECT_EQ(IsDeepDiagnostics(), GetParam().Level == dlDeep);
    EXPECT_EQ(qgetenv("KIV_QUEUE_GUARD"), QByteArray(GetParam().QueueGuardAfter));
    EXPECT_EQ(qgetenv("KIV_HEAP_PROBE"), QByteArray(GetParam().HeapProbeAfter));
}

// The variables can raise the level but not lower it: stored 0 with a heap probe becomes deep,
// with only a queue guard it becomes logging, and stored 2 with a queue guard stays deep. Logging
// fills in a missing queue guard with 1 and deep also fills in the heap probe, while values
// already there, such as 64 and 300, are kept.
INSTANTIATE_TEST_SUITE_P(Cases, RunLevel,
                         ::testing::Values(TRunCase{"1", nullptr, nullptr, dlLogging, "1", ""},
                                           TRunCase{"0", "1", nullptr, dlDeep, "1", "1"},
                                           TRunCase{"0", nullptr, "1", dlLogging, "1", ""},
                                           TRunCase{"2", nullptr, "1", dlDeep, "1", "1"},
                                           TRunCase{"2", "64", "300", dlDeep, "300", "64"},
                                           TRunCase{"0", nullptr, nullptr, dlOff, "", ""}));

TEST_F(Diagnostics, RunLogIsNamedByStartTimeAndProcessAndBecomesTheTarget)
{
    const TScopedEnv env("KIV_DIAG_DIR", FDir.filePath(QStringLiteral("diag")).toLocal8Bit());
    // No debug.ini is stored here, so the default level, logging, applies and a run log is named.
    InitializeDebugSwitches();
    const QString name = GetRunLogFileName();
    const QRegularExpression shape(
        QRegularExpression::escape(FDir.filePath(QStringLiteral("diag/"))) +
        QStringLiteral("\\d{4}-\\d\\d-\\d\\d_\\d{6}_p%1\\.log$").arg(QCoreApplication::applicationPid()));
    EXPECT_TRUE(shape.match(name).hasMatch()) << name.toStdString();
    AppendDiagnosticsText(QStringLiteral("x"));
    EXPECT_TRUE(ReadWholeFile(name).endsWith("\r\nx")) << "after the crash guard's line";
    FinalizeDebugSwitches();
    EXPECT_EQ(GetRunLogFileName(), QString());
}

TEST_F(Diagnostics, LevelOffCreatesTheFolderButWritesAndArmsNothing)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    StoreIni("[Debug]\nLevel=0\n");
    const QString diag = FDir.filePath(QStringLiteral("diag"));
    const TScopedEnv env("KIV_DIAG_DIR", diag.toLocal8Bit());
    // In a child, so no earlier test's arming counts.
    EXPECT_EXIT(
        {
            InitializeDebugSwitches();
            std::exit(IsCrashGuardArmed() || GetDiagnosticLevel() != dlOff ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(QFileInfo(diag).isDir());
    // An empty folder shows that no run log was started, not even an empty one.
    EXPECT_TRUE(QDir(diag).isEmpty());
}

TEST_F(Diagnostics, LoggingLevelArmsTheCrashGuardFirstInTheLog)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString diag = FDir.filePath(QStringLiteral("diag"));
    const TScopedEnv env("KIV_DIAG_DIR", diag.toLocal8Bit());
    EXPECT_EXIT(
        {
            InitializeDebugSwitches();
            std::exit(IsCrashGuardArmed() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    const QStringList logs = QDir(diag).entryList(QDir::Files);
    // Only the child initialises the switches in this test, so the one file here is its run log.
    ASSERT_EQ(logs.size(), 1);
    const QString text = QString::fromUtf8(ReadWholeFile(QDir(diag).filePath(logs[0])));
    // The timestamp has a fixed length and is skipped. Comparing the whole remainder shows that
    // the guard's line is the only thing in the log.
    EXPECT_EQ(text.mid(static_cast<qsizetype>(DiagnosticsTimestampLength)),
              QStringLiteral("crash guard armed: stack guarantee 65536 bytes\r\n"));
}
