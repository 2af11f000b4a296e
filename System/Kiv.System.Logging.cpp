/*
 * Distributes each message to the registered loggers and traces routine spans as pairs of enter
 * and exit lines. The logger list is guarded by a mutex, but messages go out over a copy of it, so
 * no logger runs under the lock. A span takes a number when it begins and writes its exit line
 * through the same path when it ends. The two switches are tested anew for each message, so a span
 * may begin with logging on and end with it off.
 */
#include "Kiv.System.Logging.h"

#include "Kiv.System.SysUtils.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <typeinfo>
#include <utility>
#include <vector>

#include <cxxabi.h>
#include <unistd.h>

std::atomic<bool> TLogging::Enabled{false};
std::atomic<bool> TLogging::Active{false};
std::shared_ptr<IProfiler> TLogging::Profiler;

namespace {

std::mutex LoggersLock;
std::vector<std::shared_ptr<ILogger>> Loggers; // guarded by LoggersLock
std::atomic<std::int64_t> TraceCounter{0};

// The copied pointers keep each logger alive through the call even if another thread unregisters
// it meanwhile, and a logger may itself log or unregister without deadlock.
std::vector<std::shared_ptr<ILogger>> CopyLoggers()
{
    const std::lock_guard<std::mutex> lock(LoggersLock);
    return Loggers;
}

QString NextTraceNumber()
{
    // fetch_add answers the value before the increment, so the first id is 0000000000 and
    // concurrent callers get different ones. Numbers beyond ten digits are not cut.
    return QString::number(TraceCounter.fetch_add(1)).rightJustified(10, u'0');
}

QString ClassNameOf(const TObject& obj)
{
    const char* mangled = typeid(obj).name();
    int status = 0;
    // The demangler allocates its result with malloc, hence the free below, which accepts null. If
    // demangling fails, the mangled name is used.
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    const QString name = QString::fromUtf8(status == 0 && demangled ? demangled : mangled);
    std::free(demangled);
    return name;
}

} // namespace

TLogItem::TLogItem(QString name, QString params, QString id)
    : FName(std::move(name)), FParams(std::move(params)), FID(std::move(id)), FActive(true)
{}

// Clearing the source's flag hands over the duty to log the exit, so a moved span writes that line
// once.
TLogItem::TLogItem(TLogItem&& other) noexcept
    : FName(std::move(other.FName)), FParams(std::move(other.FParams)), FID(std::move(other.FID)),
      FActive(std::exchange(other.FActive, false))
{}

TLogItem& TLogItem::operator=(TLogItem&& other) noexcept
{
    if (this != &other) {
        // The span held so far ends here, while its name and id are still there to be logged.
        End();
        FName = std::move(other.FName);
        FParams = std::move(other.FParams);
        FID = std::move(other.FID);
        FActive = std::exchange(other.FActive, false);
    }
    return *this;
}

TLogItem::~TLogItem()
{
    End();
}

void TLogItem::End() noexcept
{
    // The flag is cleared before logging, so a second call does nothing, and neither does a
    // moved-from or empty item.
    if (!std::exchange(FActive, false))
        return;
    try {
        TLogging::Log(FName + QStringLiteral(" exit  ") + FID, FParams);
    } catch (...) {
        // A span's end never raises.
    }
}

void TLogging::RegisterLogger(std::shared_ptr<ILogger> logger)
{
    const std::lock_guard<std::mutex> lock(LoggersLock);
    Loggers.push_back(std::move(logger));
}

void TLogging::UnregisterLogger(const std::shared_ptr<ILogger>& logger)
{
    // Declared before the guard, so it is destroyed after the unlock. Dropping the last reference
    // may run a long destructor, such as the file logger's, which joins its thread.
    std::shared_ptr<ILogger> removed; // released outside the lock
    const std::lock_guard<std::mutex> lock(LoggersLock);
    const auto it = std::find(Loggers.begin(), Loggers.end(), logger);
    if (it != Loggers.end()) {
        removed = std::move(*it);
        Loggers.erase(it);
    }
}

void TLogging::Log(const QString& msg, const QString& params)
{
    if (!IsOn())
        return;
    // Each asked once per thread: both are system calls. The main thread's identifier is
    // the process identifier.
    thread_local const pid_t thread = gettid();
    static const pid_t process = getpid();
    const QString text = thread == process ? msg : Format(QStringLiteral("[thread %d] %s"), {thread, msg});
    for (const std::shared_ptr<ILogger>& logger : CopyLoggers()) {
        try {
            logger->Log(text, params);
        } catch (...) {
            // One failing logger must not keep the message from the others.
        }
    }
}

void TLogging::Log(const TObject* obj, const QString& msg, const QString& params)
{
    if (!obj || !IsOn())
        return;
    // The address is written in decimal. The null test above must come first, since obj is
    // dereferenced here.
    Log(QString::number(reinterpret_cast<quintptr>(obj)) + u' ' + ClassNameOf(*obj) + u' ' + msg, params);
}

void TLogging::LogDropped(const QString& where) noexcept
{
    try {
        if (!IsOn())
            return;
        QString what = QStringLiteral("unknown exception");
        // Null outside a catch block; the default text then stands.
        if (const std::exception_ptr error = std::current_exception()) {
            try {
                // Rethrowing inside this inner try is how the type of the error is recovered, to
                // pick the matching way of reading its text.
                std::rethrow_exception(error);
            } catch (const Exception& e) {
                what = e.Message();
            } catch (const std::exception& e) {
                what = QString::fromUtf8(e.what());
            } catch (...) {
                // Neither kind carries a text: the default one stands.
            }
        }
        Log(where + QStringLiteral(": ") + what + QStringLiteral(" (dropped)"));
    } catch (...) {
        // Out of memory while logging: nothing more can be told.
    }
}

TLogItem TLogging::BeginProc(const QString& name, const QString& params)
{
    // Tested before a number is drawn, so calls made while logging is off use up no ids.
    if (!IsOn())
        return TLogItem();
    const QString id = NextTraceNumber();
    Log(name + QStringLiteral(" enter ") + id, params);
    return TLogItem(name, params, id);
}

void TLogging::CheckStartupTime(double maxTime)
{
    if (!IsOn())
        return;
    for (const std::shared_ptr<ILogger>& logger : CopyLoggers())
        logger->CheckStartupTime(maxTime);
}

void InitializeLogging()
{
    {
        const std::lock_guard<std::mutex> lock(LoggersLock);
        Loggers.clear();
    }
    TLogging::Enabled.store(false);
    TLogging::Active.store(false);
}

void FinalizeLogging()
{
    // Swapping empties the shared list at once and leaves the loggers to be released when this
    // function returns, with the lock long given up.
    std::vector<std::shared_ptr<ILogger>> released; // destroyed outside the lock
    {
        const std::lock_guard<std::mutex> lock(LoggersLock);
        released.swap(Loggers);
    }
    TLogging::Profiler.reset();
}
