/*
 * Keeps one process-wide handler and gives it the exception being handled. HandleCurrentException
 * falls back to ShowPlain when no handler is set or the handler itself throws, and ShowPlain
 * swallows its own failures.
 */
#include "Kiv.Data.ExceptionDisplay.h"

#include "Kiv.System.SysUtils.h"

#include <QDebug>
#include <QString>

#include <mutex>

namespace {

std::mutex HandlerLock;
TApplicationExceptionHandler Handler; // guarded by HandlerLock

} // namespace

TApplicationExceptionHandler SetApplicationExceptionHandler(TApplicationExceptionHandler handler)
{
    std::lock_guard lock(HandlerLock);
    std::swap(Handler, handler);
    return handler;
}

QString ExceptionText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown exception");
    }
}

static void ShowPlain(const std::exception_ptr& error) noexcept
{
    try {
        qCritical().noquote() << "Exception:" << ExceptionText(error);
    } catch (...) {
        // Nothing is left to report with.
    }
}

void HandleCurrentException() noexcept
{
    const std::exception_ptr error = std::current_exception();
    if (!error)
        return;
    // The handler runs as a copy with the lock released. HandlerLock is not recursive, so a
    // handler that installs another one would otherwise block itself, and a replacement made
    // meanwhile cannot destroy the callable while it runs.
    TApplicationExceptionHandler handler;
    {
        std::lock_guard lock(HandlerLock);
        handler = Handler;
    }
    if (!handler) {
        ShowPlain(error);
        return;
    }
    try {
        handler(error);
    } catch (...) {
        ShowPlain(error);
    }
}
