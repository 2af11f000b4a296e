/*
 * Arms and disarms the queue guard through the KIV_QUEUE_GUARD environment variable and checks the
 * ring size and the log line that result. The arming cases set the variable and name the log file
 * first, then call InitializeQueueGuard, and finalize again before the next case. Two further
 * tests pass closures straight through GuardQueuedProc, without arming anything.
 */
#include "Kiv.System.QueueGuard.h"

#include "DiagnosticsTestSupport.h"
#include "Kiv.System.DiagnosticsWriter.h"
#include "TestPrinters.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

struct TRingCase
{
    const char* Value;
    int Ring;
};

void PrintTo(const TRingCase& c, std::ostream* os)
{
    *os << "KIV_QUEUE_GUARD=" << c.Value << " -> " << c.Ring;
}

class QueueGuardArming : public ::testing::TestWithParam<TRingCase>
{
protected:
    // Also runs after a failed check, so no ring or log name leaks into the next case. On a normal
    // path this is the second finalize call in a row.
    void TearDown() override
    {
        FinalizeQueueGuard();
        SetDiagnosticsFileName(QString());
    }

    QTemporaryDir FDir;
    // Built from FDir, which must stay declared above it because members are initialised in
    // declaration order.
    const QString FLog = FDir.filePath(QStringLiteral("run.log"));
};

} // namespace

TEST_P(QueueGuardArming, SizesTheRingAndSaysItChecksNothing)
{
    const TScopedEnv env("KIV_QUEUE_GUARD", QByteArray(GetParam().Value));
    SetDiagnosticsFileName(FLog);
    InitializeQueueGuard();
    EXPECT_EQ(QueueGuardRingSize(), GetParam().Ring);
    const QString log = QString::fromUtf8(ReadWholeFile(FLog));
    // The timestamp changes from run to run and is skipped; the rest must match to its end, so an
    // extra log line fails too.
    EXPECT_EQ(log.mid(static_cast<qsizetype>(DiagnosticsTimestampLength)),
              QStringLiteral("queue guard pass-through: ring %1 entries unused; calls queued for a destroyed "
                             "receiver are dropped by the main-thread queue\r\n")
                  .arg(GetParam().Ring));
    FinalizeQueueGuard();
    EXPECT_EQ(QueueGuardRingSize(), 0);
}

// 3000 rounds up to 4096 and 5000 to 8192, while 5000000 is held at 1048576. Blanks around a
// number are ignored; 1, text and negatives give 4096.
INSTANTIATE_TEST_SUITE_P(Cases, QueueGuardArming,
                         ::testing::Values(TRingCase{"1", 4096}, TRingCase{"3000", 4096},
                                           TRingCase{"abc", 4096}, TRingCase{" 2 ", 2},
                                           TRingCase{"5000", 8192}, TRingCase{"5000000", 1048576},
                                           TRingCase{"-3", 4096}));

TEST(QueueGuardOff, UnsetOrBlankVariableArmsNothing)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("run.log"));
    SetDiagnosticsFileName(log);
    // The empty optional is the unset variable, the second value a blank one.
    for (const std::optional<QByteArray>& value :
         {std::optional<QByteArray>(), std::optional<QByteArray>("  ")}) {
        const TScopedEnv env("KIV_QUEUE_GUARD", value);
        InitializeQueueGuard();
        EXPECT_EQ(QueueGuardRingSize(), 0);
    }
    SetDiagnosticsFileName(QString());
    EXPECT_FALSE(QFile::exists(log));
}

TEST(GuardQueuedProc, ReturnsAClosureThatRunsTheOriginalOnce)
{
    int calls = 0;
    const std::function<void()> guarded = GuardQueuedProc([&calls] { ++calls; });
    ASSERT_TRUE(guarded);
    guarded();
    EXPECT_EQ(calls, 1);
}

TEST(GuardQueuedProc, LeavesAnEmptyClosureEmpty)
{
    EXPECT_FALSE(GuardQueuedProc({}));
}
