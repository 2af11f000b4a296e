/*
 * Routes AddressSanitizer reports into the run log while armed and limits how many are written.
 * ArmHeapProbe records the quarantine size, which doubles as the armed flag, and in the sanitizer
 * build installs the callback that passes each report to WriteHeapProbeFinding. The flag and the
 * finding count are atomics, the only state kept here. InitializeHeapProbe has to run before the
 * self-test, which answers 0 while the probe is unarmed.
 */
#include "Kiv.System.HeapProbe.h"

#include "Kiv.System.DiagnosticsWriter.h"

#include <QtGlobal>

#include <atomic>
#include <cstring>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(DORVANE_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace {

constexpr int DefaultQuarantine = 16384;
constexpr int MaxQuarantine = 16777216;
constexpr int MaxFindings = 50;
constexpr int SelfTestWaitMilliseconds = 20000;

std::atomic<int> Quarantine{0};
std::atomic<int> Findings{0};

void AppendLiteral(const char* text) noexcept
{
    AppendDiagnosticsBytes(text, std::strlen(text));
}

// "\r\n" + the time stamp + heading, written without allocating.
void AppendHeading(const char* heading) noexcept
{
    char line[2 + DiagnosticsTimestampLength];
    line[0] = '\r';
    line[1] = '\n';
    const std::size_t length = 2 + WriteDiagnosticsTimestamp(line + 2);
    AppendDiagnosticsBytes(line, length);
    AppendLiteral(heading);
}

// Searches by size rather than for a terminating zero. A word longer than the text makes the loop
// condition false at once, so the answer is false.
bool Contains(const char* text, std::size_t size, const char* word) noexcept
{
    const std::size_t length = std::strlen(word);
    for (std::size_t i = 0; i + length <= size; ++i)
        if (std::memcmp(text + i, word, length) == 0)
            return true;
    return false;
}

#if defined(DORVANE_ASAN)
void OnSanitizerReport(const char* report)
{
    WriteHeapProbeFinding(report, std::strlen(report));
}
#endif

// Only used by the self-test, inside a child process.
class TProbeSample
{
public:
    // The virtual members give each object a class pointer, which the first self-test step reads
    // after the release.
    virtual ~TProbeSample() = default;
    virtual void Touch() {}
    void* Link = nullptr;
};

// Runs step in a forked child and waits for it; true when the checker stopped the child
// (it reported a finding). A child that does not end in time is killed.
template <class TStep>
bool RunInChild(TStep step)
{
    const pid_t child = fork();
    // A failed fork counts as no finding.
    if (child < 0)
        return false;
    if (child == 0) {
        step();
        // _exit skips the exit handlers and stream flushing that the child inherited from the
        // parent, so they do not run twice.
        _exit(0); // the checker found nothing
    }
    int status = 0;
    for (int waited = 0; waited < SelfTestWaitMilliseconds; waited += 10) {
        // Polls without blocking, every 10 ms, so that the time limit can take effect: 20000 / 10
        // allows 2000 polls.
        const pid_t done = waitpid(child, &status, WNOHANG);
        // Exit code 0 means the step ran to its end unnoticed. Any other code, or death by a
        // signal, counts as a finding.
        if (done == child)
            return !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        if (done < 0)
            return false;
        usleep(10000);
    }
    kill(child, SIGKILL);
    // Collects the killed child, which would otherwise remain as a zombie process.
    waitpid(child, &status, 0);
    return false;
}

} // namespace

int HeapProbeQuarantineSize(std::int64_t n) noexcept
{
    const std::int64_t wanted = n > 1 ? n : DefaultQuarantine;
    std::int64_t size = 1;
    // 5000 gives 8192; 1 gives the default 16384. The limit is itself a power of two, so
    // 20,000,000 stops exactly at 16777216 and the result fits an int.
    while (size < wanted && size < MaxQuarantine)
        size *= 2;
    return static_cast<int>(size);
}

bool HeapProbeChecksMemory() noexcept
{
#if defined(DORVANE_ASAN)
    return true;
#else
    return false;
#endif
}

void ArmHeapProbe(std::int64_t n)
{
    if (Quarantine.load() != 0)
        return;
    const int size = HeapProbeQuarantineSize(n);
    Findings.store(0);
    Quarantine.store(size);
#if defined(DORVANE_ASAN)
    __asan_set_error_report_callback(&OnSanitizerReport);
#endif
    AppendDiagnosticsText(DiagnosticsTimestamp() + QStringLiteral("heap probe armed: quarantine ") +
                          QString::number(size) + QStringLiteral(" entries\r\n"));
    if (!HeapProbeChecksMemory())
        AppendDiagnosticsText(DiagnosticsTimestamp() +
                              QStringLiteral("heap probe: released memory is not checked in this build "
                                             "(configure with -DDORVANE_SANITIZE=address)\r\n"));
}

void DisarmHeapProbe()
{
    // Reads and clears the flag in one step, so a repeated call finds 0 and does nothing.
    if (Quarantine.exchange(0) == 0)
        return;
#if defined(DORVANE_ASAN)
    __asan_set_error_report_callback(nullptr);
#endif
}

bool HeapProbeArmed() noexcept
{
    return Quarantine.load() != 0;
}

int HeapProbeQuarantine() noexcept
{
    return Quarantine.load();
}

void WriteHeapProbeFinding(const char* report, std::size_t size) noexcept
{
    // The atomic increment gives each report its own number even when threads report together, so
    // only one of them gets 51 and writes the closing line.
    const int number = Findings.fetch_add(1) + 1;
    if (number > MaxFindings + 1)
        return;
    if (number == MaxFindings + 1) {
        AppendHeading("=== that is 50 findings; the rest of this run is not being written down ===\r\n");
        return;
    }
    AppendHeading(Contains(report, size, "heap-use-after-free")
                      ? "=== a released object was used again ===\r\n"
                      : "=== a memory error was found ===\r\n");
    AppendDiagnosticsBytes(report, size);
    // Ends the report with a line break if it lacks one. The size test comes first because an
    // empty report has no last character.
    if (size == 0 || report[size - 1] != '\n')
        AppendLiteral("\r\n");
}

QString HexWord(std::uint64_t value)
{
    return QString::number(value, 16).rightJustified(16, u'0');
}

int HeapProbeSelfTest()
{
    if (!HeapProbeArmed() || !HeapProbeChecksMemory())
        return 0;
    int found = 0;
    // A virtual call through a released object reads its freed class pointer.
    found += RunInChild([] {
        // The volatile pointer is loaded afresh at each use, which keeps the compiler from
        // reasoning the access after delete away.
        TProbeSample* volatile sample = new TProbeSample;
        delete sample;
        sample->Touch();
    });
    // A pointer field read from a released object, then written through.
    found += RunInChild([] {
        TProbeSample* volatile sample = new TProbeSample;
        delete sample;
        void* volatile link = sample->Link;
        *static_cast<void* volatile*>(link) = nullptr;
    });
    return found;
}

int RunHeapProbeSelfTestIfAsked()
{
    return qEnvironmentVariableIsEmpty("KIV_HEAP_PROBE_SELFTEST") ? 0 : HeapProbeSelfTest();
}

void InitializeHeapProbe()
{
    const QString value = qEnvironmentVariable("KIV_HEAP_PROBE").trimmed();
    if (value.isEmpty())
        return;
    bool ok = false;
    // "0" does not switch the probe off: like text that is no integer, it arms with the default
    // quarantine of 16384.
    const int n = value.toInt(&ok);
    ArmHeapProbe(ok ? n : 0);
}

void FinalizeHeapProbe()
{
    DisarmHeapProbe();
}
