/*
 * Tests of what the heap probe shows to the outside: how KIV_HEAP_PROBE becomes a quarantine size,
 * what reaches the run log and when the self test runs. The fixture points the diagnostics at a
 * log in a temporary folder; a test arms the probe, through the environment or directly, and
 * compares the log without its time stamps. The armed state belongs to the process and not to the
 * fixture, so it has to be finalized after each test or the next one would find the probe armed.
 */
#include "Kiv.System.HeapProbe.h"

#include "DiagnosticsTestSupport.h"
#include "Kiv.System.DiagnosticsWriter.h"
#include "TestPrinters.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace {

// Each test writes to a run log of its own and leaves the probe unarmed.
class HeapProbe : public ::testing::Test
{
protected:
    void SetUp() override { SetDiagnosticsFileName(FLog); }
    void TearDown() override
    {
        // Finalized while the log name is still set, so that anything written on the way out lands
        // in this test's log.
        FinalizeHeapProbe();
        SetDiagnosticsFileName(QString());
    }

    // The run log without the time stamps that begin its lines.
    QString Log() const
    {
        // Matches date, time with milliseconds and the two blanks after them; text without a stamp
        // stays as it is.
        static const QRegularExpression stamp(
            QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}  "));
        return QString::fromUtf8(ReadWholeFile(FLog)).replace(stamp, QString());
    }

    // Declared before FLog, whose initializer takes its path from this folder.
    QTemporaryDir FDir;
    const QString FLog = FDir.filePath(QStringLiteral("run.log"));
};

// Empty in a build that checks memory, so the tests can add it to the expected log without a
// branch of their own.
const QString NotCheckedLine = HeapProbeChecksMemory()
                                   ? QString()
                                   : QStringLiteral("heap probe: released memory is not checked in this "
                                                    "build (configure with -DDORVANE_SANITIZE=address)\r\n");

// One text of the switch and the quarantine size it has to give.
struct TQuarantineCase
{
    const char* Value;
    int Entries;
};

// GoogleTest finds this through the argument's namespace and prints it for a failing case instead
// of the raw bytes.
void PrintTo(const TQuarantineCase& c, std::ostream* os)
{
    *os << "KIV_HEAP_PROBE=\"" << c.Value << "\" -> " << c.Entries;
}

// Uses WithParamInterface because TestWithParam would bring in a second ::testing::Test base
// beside the fixture's.
class HeapProbeArming : public HeapProbe, public ::testing::WithParamInterface<TQuarantineCase>
{};

} // namespace

TEST_P(HeapProbeArming, SizesTheQuarantineAndSaysSo)
{
    // Set before InitializeHeapProbe, which takes the size from this variable.
    const TScopedEnv env("KIV_HEAP_PROBE", QByteArray(GetParam().Value));
    InitializeHeapProbe();
    EXPECT_TRUE(HeapProbeArmed());
    EXPECT_EQ(HeapProbeQuarantine(), GetParam().Entries);
    EXPECT_EQ(Log(), QStringLiteral("heap probe armed: quarantine %1 entries\r\n").arg(GetParam().Entries) +
                         NotCheckedLine);
    FinalizeHeapProbe();
    EXPECT_FALSE(HeapProbeArmed());
    EXPECT_EQ(HeapProbeQuarantine(), 0);
}

// Counts are rounded up to a power of two: 5000 gives 8192, 16384 stays and 16385 gives 32768;
// 99999999 is held at 16777216. Zero, a negative number, a word and 5000000000, which does not fit
// into 32 bits, give the default of 16384. So does 1, while 2 is taken as a count, with the blanks
// around it ignored.
INSTANTIATE_TEST_SUITE_P(Cases, HeapProbeArming,
                         ::testing::Values(TQuarantineCase{"5000", 8192}, TQuarantineCase{"1", 16384},
                                           TQuarantineCase{"0", 16384}, TQuarantineCase{" 2 ", 2},
                                           TQuarantineCase{"16384", 16384}, TQuarantineCase{"16385", 32768},
                                           TQuarantineCase{"99999999", 16777216},
                                           TQuarantineCase{"abc", 16384}, TQuarantineCase{"-3", 16384},
                                           TQuarantineCase{"5000000000", 16384}));

TEST_F(HeapProbe, UnsetOrBlankSwitchArmsNothing)
{
    for (const std::optional<QByteArray>& value :
         {std::optional<QByteArray>(), std::optional<QByteArray>(" ")}) {
        const TScopedEnv env("KIV_HEAP_PROBE", value);
        InitializeHeapProbe();
        EXPECT_FALSE(HeapProbeArmed());
    }
    // An unarmed probe must not even create the log.
    EXPECT_FALSE(QFile::exists(FLog));
}

TEST_F(HeapProbe, ArmingTwiceKeepsTheFirstQuarantine)
{
    ArmHeapProbe(100);
    ArmHeapProbe(5000);
    // 100 is rounded up to 128; the second call changes neither the size nor the log.
    EXPECT_EQ(HeapProbeQuarantine(), 128);
    EXPECT_EQ(Log(), QStringLiteral("heap probe armed: quarantine 128 entries\r\n") + NotCheckedLine);
}

TEST_F(HeapProbe, WritesFiftyFindingsThenOneClosingLine)
{
    ArmHeapProbe(0);
    // This text brings its own line break and is logged unchanged; the one below has none and gets
    // CR LF added.
    const char* released = "ERROR: AddressSanitizer: heap-use-after-free on address 0x1\n";
    const char* overflow = "ERROR: AddressSanitizer: heap-buffer-overflow on address 0x2";
    WriteHeapProbeFinding(overflow, std::strlen(overflow));
    // With the overflow above this makes 52 findings. The log takes 1 + 49 of them, then one
    // closing line for the 2 left over.
    for (int i = 0; i < 51; ++i)
        WriteHeapProbeFinding(released, std::strlen(released));
    QString expected = QStringLiteral("heap probe armed: quarantine 16384 entries\r\n") + NotCheckedLine +
                       QStringLiteral("\r\n=== a memory error was found ===\r\n") +
                       QString::fromLatin1(overflow) + QStringLiteral("\r\n");
    for (int i = 0; i < 49; ++i)
        expected += QStringLiteral("\r\n=== a released object was used again ===\r\n") +
                    QString::fromLatin1(released);
    expected +=
        QStringLiteral("\r\n=== that is 50 findings; the rest of this run is not being written down ===\r\n");
    EXPECT_EQ(Log(), expected);

    // Arming anew starts counting anew.
    FinalizeHeapProbe();
    QFile::remove(FLog);
    ArmHeapProbe(0);
    WriteHeapProbeFinding(released, std::strlen(released));
    EXPECT_TRUE(Log().endsWith(QStringLiteral("\r\n=== a released object was used again ===\r\n") +
                               QString::fromLatin1(released)));
}

TEST_F(HeapProbe, SelfTestRunsOnlyWhenArmedAndAsked)
{
    const TScopedEnv unset("KIV_HEAP_PROBE_SELFTEST", std::nullopt);
    EXPECT_EQ(HeapProbeSelfTest(), 0) << "unarmed";
    ArmHeapProbe(0);
    EXPECT_EQ(RunHeapProbeSelfTestIfAsked(), 0) << "not asked";
    // Neither call above may leave a line of its own.
    EXPECT_EQ(Log(), QStringLiteral("heap probe armed: quarantine 16384 entries\r\n") + NotCheckedLine);
}

TEST_F(HeapProbe, SelfTestReportsTwoFindingsFromChildren)
{
    if (!HeapProbeChecksMemory())
        GTEST_SKIP() << "released memory is checked only in the AddressSanitizer build";
    const TScopedEnv asked("KIV_HEAP_PROBE_SELFTEST", QByteArray("1"));
    ArmHeapProbe(0);
    // The two findings counted here must also stand in the log, each with its heading and its
    // report.
    EXPECT_EQ(RunHeapProbeSelfTestIfAsked(), 2);
    const QString log = Log();
    EXPECT_EQ(log.count(QStringLiteral("\r\n=== a released object was used again ===\r\n")), 2)
        << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("ERROR: AddressSanitizer: heap-use-after-free")), 2);
}

TEST(HexWord, SixteenLowerCaseDigits)
{
    EXPECT_EQ(HexWord(0), QStringLiteral("0000000000000000"));
    // This value has 12 hexadecimal digits and is filled up with four zeros in front.
    EXPECT_EQ(HexWord(0x0000BADD00000000ull), QStringLiteral("0000badd00000000"));
    EXPECT_EQ(HexWord(~0ull), QStringLiteral("ffffffffffffffff"));
}
