/*
 * Makes child processes fault on purpose and checks both the crash record they leave and the
 * signal that kills them. A child names the log, arms the guard and then overflows a worker's
 * stack, reads through a null pointer or aborts; the parent waits for the death, reads the log,
 * and expects the armed line first and a three-line record at the end. Two more tests use fresh
 * threads to check that the alternate signal stack is set up once and that a large enough one is
 * left in place.
 */
#include "Kiv.System.CrashGuard.h"

#include "DiagnosticsTestSupport.h"
#include "Kiv.System.DiagnosticsWriter.h"
#include "TestPrinters.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// With a null first argument sigaltstack changes nothing and only reports the calling thread's
// setting, so this must run on the thread being examined.
stack_t CurrentAltStack()
{
    stack_t current{};
    sigaltstack(nullptr, &current);
    return current;
}

// Recursion the compiler cannot turn into a loop: each frame keeps a buffer it reads back.
// The depth limit only keeps the compiler from calling it endless; the stack ends first.
volatile int DepthLimit = 1 << 30;

int Recurse(int depth)
{
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    // A frame takes at least 512 bytes, so reaching 1 << 30 frames would need 512 GiB of stack.
    if (depth >= DepthLimit)
        return frame[0];
    // The addition happens after the inner call returns, so the call is not a tail call and this
    // frame has to stay on the stack.
    return Recurse(depth + 1) + frame[0];
}

// Children arm the guard on a log of their own, then fault; the parent reads the log.
void ArmOn(const QString& log)
{
    SetDiagnosticsFileName(log);
    ArmCrashGuard();
}

[[noreturn]] void OverflowOnWorker(const QString& log)
{
    ArmOn(log);
    std::thread worker([] {
        // An alternate signal stack belongs to one thread, so the worker needs its own before it
        // overflows: a handler cannot run on a stack that is used up.
        EnsureThreadStackGuarantee();
        // The kernel's thread id goes into the log so that the parent can require the same number
        // in the crash record.
        const long tid = syscall(SYS_gettid);
        AppendDiagnosticsText(QStringLiteral("worker %1\r\n").arg(tid));
        std::exit(Recurse(0));
    });
    worker.join();
    // Reached only if the worker came back; the normal exit then fails the parent's check for a
    // killing signal.
    std::exit(0);
}

[[noreturn]] void DereferenceNull(const QString& log)
{
    ArmOn(log);
    // The volatile pointee asks the compiler to keep the read although its value is of no
    // interest.
    volatile int* nothing = nullptr;
    std::exit(*nothing);
}

[[noreturn]] void Abort(const QString& log)
{
    ArmOn(log);
    std::abort();
}

// The run log's lines (each written with CR LF).
QStringList LogLines(const QString& log)
{
    QString text = QString::fromUtf8(ReadWholeFile(log));
    // The last line must be complete. Its CR LF is cut off before the split, so two written lines
    // give two entries and no empty third one.
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n")));
    text.chop(2);
    return text.split(QStringLiteral("\r\n"));
}

// Checks the three lines starting at index at. The name, signal and thread arguments go into the
// pattern unescaped, so thread may be an exact id or an expression such as \d+.
void ExpectRecord(const QStringList& lines, qsizetype at, const QString& name, const QString& signal,
                  const QString& thread)
{
    // A failed ASSERT leaves only this helper, not the calling test, but it does keep the indexing
    // below in range.
    ASSERT_GE(lines.size(), at + 3) << lines.join(u'\n').toStdString();
    // The open end of the pattern lets a record carry more after the image base, such as the fault
    // address the null test checks for itself.
    const QRegularExpression first(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}  ") +
                                   name + QStringLiteral(" \\(") + signal +
                                   QStringLiteral("\\) at [0-9A-F]{16} on thread ") + thread +
                                   QStringLiteral(", image base [0-9A-F]{16}.*$"));
    EXPECT_TRUE(first.match(lines[at]).hasMatch()) << lines[at].toStdString();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^  frames:( [0-9A-F]{16})+$")).match(lines[at + 1]).hasMatch())
        << lines[at + 1].toStdString();
    EXPECT_EQ(lines[at + 2],
              QStringLiteral("  (the addresses above are return addresses inside the program)"));
}

void ExpectArmedLine(const QString& line)
{
    // Only the end is compared, because the line starts with a timestamp that differs on each run.
    EXPECT_TRUE(line.endsWith(QStringLiteral("  crash guard armed: stack guarantee 65536 bytes")))
        << line.toStdString();
}

class CrashGuardDeath : public ::testing::Test
{
protected:
    void SetUp() override
    {
#ifdef DORVANE_ASAN
        GTEST_SKIP() << "AddressSanitizer owns the fatal-signal handlers in this build";
#endif
        // In this style the child starts the test program afresh and runs the test up to its death
        // statement. The fixture is therefore built in both processes, and both must arrive at the
        // same log path.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }

    TSharedTempDir FDir;
    const QString FLog = FDir.filePath(QStringLiteral("run.log"));
};

} // namespace

TEST(StackGuarantee, GivesAFreshThreadAnAlternateStackOnce)
{
#ifdef DORVANE_ASAN
    GTEST_SKIP() << "AddressSanitizer gives every new thread an alternate stack of its own";
#endif
    std::thread worker([] {
        ASSERT_TRUE(CurrentAltStack().ss_flags & SS_DISABLE) << "a new thread starts without one";
        EnsureThreadStackGuarantee();
        const stack_t first = CurrentAltStack();
        EXPECT_FALSE(first.ss_flags & SS_DISABLE);
        EXPECT_GE(first.ss_size, static_cast<size_t>(CrashGuardStackGuarantee));
        // The second call must find the first stack and keep it, which shows as an unchanged base
        // address.
        EnsureThreadStackGuarantee();
        EXPECT_EQ(CurrentAltStack().ss_sp, first.ss_sp);
    });
    worker.join();
}

TEST(StackGuarantee, KeepsALargeEnoughStackTheThreadAlreadyHas)
{
    std::thread worker([] {
        // Twice the guarantee, so the size is no reason to replace it. Thread storage keeps the
        // buffer alive for as long as the thread may use it.
        alignas(16) static thread_local char own[2 * CrashGuardStackGuarantee];
        stack_t stack{};
        stack.ss_sp = own;
        stack.ss_size = sizeof own;
        ASSERT_EQ(sigaltstack(&stack, nullptr), 0);
        EnsureThreadStackGuarantee();
        EXPECT_EQ(CurrentAltStack().ss_sp, static_cast<void*>(own));
        // Switched off before the thread ends, because the buffer goes away with the thread.
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
    });
    worker.join();
}

TEST_F(CrashGuardDeath, StackOverflowOnAWorkerIsRecordedAndStillKills)
{
#ifdef DORVANE_TSAN
    GTEST_SKIP() << "ThreadSanitizer catches SIGSEGV itself and ends the process its own way";
#endif
    EXPECT_EXIT(OverflowOnWorker(FLog), ::testing::KilledBySignal(SIGSEGV), "");
    const QStringList lines = LogLines(FLog);
    ASSERT_GE(lines.size(), 2);
    ExpectArmedLine(lines[0]);
    ASSERT_TRUE(lines[1].startsWith(QStringLiteral("worker ")));
    // "worker " is 7 characters long, so mid(7) leaves the id alone: "worker 4711" gives "4711".
    // SIGSEGV is signal 11, hexadecimal B.
    ExpectRecord(lines, 2, QStringLiteral("STACK OVERFLOW"), QStringLiteral("0000000B"), lines[1].mid(7));
    // The armed line, the worker's line and the three lines of one record; a second record would
    // make it 8.
    EXPECT_EQ(lines.size(), 5);
}

TEST_F(CrashGuardDeath, NullDereferenceIsRecordedAsASegmentationFault)
{
#ifdef DORVANE_TSAN
    GTEST_SKIP() << "ThreadSanitizer catches SIGSEGV itself and ends the process its own way";
#endif
    EXPECT_EXIT(DereferenceNull(FLog), ::testing::KilledBySignal(SIGSEGV), "");
    const QStringList lines = LogLines(FLog);
    ASSERT_GE(lines.size(), 1);
    ExpectArmedLine(lines[0]);
    ExpectRecord(lines, 1, QStringLiteral("SEGMENTATION FAULT"), QStringLiteral("0000000B"),
                 QStringLiteral("\\d+"));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(", fault address 0000000000000000")))
        << lines[1].toStdString();
    EXPECT_EQ(lines.size(), 4);
}

TEST_F(CrashGuardDeath, AbortIsRecordedAndStillAborts)
{
    EXPECT_EXIT(Abort(FLog), ::testing::KilledBySignal(SIGABRT), "");
    const QStringList lines = LogLines(FLog);
    ASSERT_GE(lines.size(), 1);
    ExpectArmedLine(lines[0]);
    ExpectRecord(lines, 1, QStringLiteral("ABORT"), QStringLiteral("00000006"), QStringLiteral("\\d+"));
    EXPECT_EQ(lines.size(), 4);
}

TEST_F(CrashGuardDeath, UnarmedFaultWritesNothing)
{
    EXPECT_EXIT(
        {
            SetDiagnosticsFileName(FLog);
            std::abort();
        },
        ::testing::KilledBySignal(SIGABRT), "");
    // Naming a log must not create it; without the guard, the abort leaves no file behind.
    EXPECT_FALSE(QFile::exists(FLog));
}
