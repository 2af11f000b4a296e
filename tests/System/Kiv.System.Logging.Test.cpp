/*
 * Exercises the static logging front end: its two switches, the thread prefix, the enter and exit
 * lines of spans, and the way messages reach registered loggers. The fixture turns logging on and
 * registers one recording logger, whose lines the tests compare with the expected ones. Switches
 * and registrations are shared by all callers, so tests that alter them start from the state the
 * fixture sets up. Registration order decides which logger is called first, which matters once one
 * of them throws.
 */
#include "Kiv.System.Logging.h"

#include "Kiv.System.SysUtils.h"

#include "RecordingLogger.h"
#include "TestPrinters.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <thread>

#include <unistd.h>

// Outside any namespace, so its class name is just its name.
class TLoggedSample : public TObject
{};

namespace {

// Throws a standard exception from one method and the library's own Exception from the other, so
// that both operations can be tested with a logger that fails.
class TThrowingLogger : public ILogger
{
public:
    void Log(const QString&, const QString&) override { throw std::runtime_error("broken logger"); }
    void CheckStartupTime(double) override { throw Exception(QStringLiteral("broken start-up check")); }
};

// Logging on, one recording logger registered.
class Logging : public ::testing::Test
{
protected:
    // Must be declared before the reference below, which binds to a member of it.
    TRecordedLogging FLogging;
    const std::shared_ptr<TRecordingLogger>& FLogger = FLogging.Logger;
};

struct TSwitchCase
{
    bool Enabled;
    bool Active;
};

void PrintTo(const TSwitchCase& c, std::ostream* os)
{
    *os << "Enabled=" << c.Enabled << " Active=" << c.Active;
}

// The rows cover each combination except both switches on, which is the state the fixture
// provides.
class LoggingSwitchedOff : public Logging, public ::testing::WithParamInterface<TSwitchCase>
{};

} // namespace

TEST_P(LoggingSwitchedOff, EveryOperationDoesNothing)
{
    TLogging::Enabled = GetParam().Enabled;
    TLogging::Active = GetParam().Active;
    TLogging::Log(QStringLiteral("hidden"));
    // The span is still alive when the lines are compared, so IsActive is what tells that it will
    // not write an exit line later.
    const TLogItem span = TLogging::BeginProc(QStringLiteral("Proc"));
    EXPECT_FALSE(span.IsActive());
    TLogging::CheckStartupTime(1.0);
    EXPECT_TRUE(FLogger->Lines().isEmpty());
    EXPECT_TRUE(FLogger->StartupLimits().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, LoggingSwitchedOff,
                         ::testing::Values(TSwitchCase{true, false}, TSwitchCase{false, true},
                                           TSwitchCase{false, false}));

TEST_F(Logging, MainThreadMessagesArriveUnchangedWorkersGetAPrefix)
{
    TLogging::Log(QStringLiteral("main"), QStringLiteral("p"));
    long worker = 0;
    std::thread thread([&worker] {
        // The worker stores its own kernel thread id, the number expected in the prefix. It may be
        // read only after join, which also ensures that the message has been recorded.
        worker = gettid();
        TLogging::Log(QStringLiteral("work"));
    });
    thread.join();
    EXPECT_EQ(FLogger->Lines(),
              QStringList({QStringLiteral("main / p"), QStringLiteral("[thread %1] work").arg(worker)}));
}

TEST_F(Logging, NestedSpansNumberConsecutivelyAndExitInReleaseOrder)
{
    {
        const TLogItem outer = TLogging::BeginProc(QStringLiteral("Outer"), QStringLiteral("a=1"));
        // Locals are destroyed in reverse order, so the inner span writes its exit line before the
        // outer one.
        const TLogItem inner = TLogging::BeginProc(QStringLiteral("Inner"));
    }
    const QStringList lines = FLogger->Lines();
    ASSERT_EQ(lines.size(), 4);
    // "Outer enter " is 12 characters long and the span number after it has 10 digits. The
    // starting number is not fixed, so it is read from the first line and the next one derived
    // from it: 0000000007 would be followed by 0000000008.
    const QString first = lines[0].mid(12, 10);
    bool ok = false;
    const qint64 n = first.toLongLong(&ok);
    ASSERT_TRUE(ok) << lines[0].toStdString();
    const QString next = QString::number(n + 1).rightJustified(10, u'0');
    EXPECT_EQ(lines,
              QStringList({QStringLiteral("Outer enter ") + first + QStringLiteral(" / a=1"),
                           QStringLiteral("Inner enter ") + next, QStringLiteral("Inner exit  ") + next,
                           QStringLiteral("Outer exit  ") + first + QStringLiteral(" / a=1")}));
}

TEST_F(Logging, MovedSpanEndsOnce)
{
    {
        TLogItem span = TLogging::BeginProc(QStringLiteral("P"));
        TLogItem moved = std::move(span);
        EXPECT_FALSE(span.IsActive());
        EXPECT_TRUE(moved.IsActive());
    }
    // One enter and one exit line: the moved-from span must not write a second exit when it is
    // destroyed.
    EXPECT_EQ(FLogger->Lines().size(), 2);
}

TEST_F(Logging, ExitLineDependsOnTheSwitchesAtTheEnd)
{
    {
        const TLogItem span = TLogging::BeginProc(QStringLiteral("P"));
        // Switched off while the span is open, so its destructor adds nothing and the enter line
        // stands alone.
        TLogging::Active = false;
    }
    EXPECT_EQ(FLogger->Lines().size(), 1);
}

TEST_F(Logging, ThrowingLoggerIsSkippedInLogButNotInStartupCheck)
{
    // Drops the fixture's registration so that the throwing logger can be placed ahead of the
    // recording one. Otherwise the recorder would be called first, and the test could not show
    // what happens after a failure.
    FinalizeLogging();
    TLogging::RegisterLogger(std::make_shared<TThrowingLogger>());
    TLogging::RegisterLogger(FLogger);
    EXPECT_NO_THROW(TLogging::Log(QStringLiteral("still here")));
    EXPECT_EQ(FLogger->Lines(), QStringList({QStringLiteral("still here")}));
    try {
        TLogging::CheckStartupTime(14.0 / 86400.0);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("broken start-up check"));
    }
    EXPECT_TRUE(FLogger->StartupLimits().isEmpty()) << "loggers after the failing one are skipped";
}

TEST_F(Logging, DuplicateRegistrationHearsTwiceUntilUnregisteredOnce)
{
    // The fixture has already registered this logger, so it now has two entries and hears "a"
    // twice. Each unregistration removes one entry: "b" arrives once and "c" not at all.
    TLogging::RegisterLogger(FLogger);
    TLogging::Log(QStringLiteral("a"));
    TLogging::UnregisterLogger(FLogger);
    TLogging::Log(QStringLiteral("b"));
    TLogging::UnregisterLogger(FLogger);
    TLogging::UnregisterLogger(FLogger); // not registered any more: ignored
    TLogging::Log(QStringLiteral("c"));
    EXPECT_EQ(FLogger->Lines(), QStringList({QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("b")}));
}

TEST_F(Logging, ObjectMessagesNameAddressAndClass)
{
    TLoggedSample* sample = new TLoggedSample;
    TLogging::Log(sample, QStringLiteral("created"));
    // A null object is accepted and produces no line, as the single expected entry shows.
    TLogging::Log(static_cast<const TObject*>(nullptr), QStringLiteral("nothing"));
    // The address is written in decimal, followed by the class name and the text.
    EXPECT_EQ(FLogger->Lines(), QStringList({QString::number(reinterpret_cast<quintptr>(sample)) +
                                             QStringLiteral(" ") + QStringLiteral("TLoggedSample created")}));
    sample->Free();
}

TEST_F(Logging, StartupCheckReachesEveryLogger)
{
    TLogging::CheckStartupTime(0.5);
    EXPECT_EQ(FLogger->StartupLimits(), QList<double>({0.5}));
}
