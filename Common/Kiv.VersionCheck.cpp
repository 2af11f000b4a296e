/*
 * Runs one update check at a time. StartVersionCheck makes a fresh shared state and a thread;
 * RunCheck fetches the text there and queues FinishCheck to the application object, which has the
 * answer compared and shown and then clears the running flag. RunCheck does not touch the module
 * record: the two threads meet only in the shared state, through its atomics and the locked Done
 * flag. StopVersionCheck marks that state dropped, so a result still in the queue is ignored.
 */
#include "Kiv.VersionCheck.h"

#include "Kiv.System.CrashGuard.h"
#include "Kiv.System.Download.h"
#include "Kiv.System.Version.h"
#include "Kiv.UI.Dialogs.Intf.h"

#include <QCoreApplication>
#include <QPointer>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#ifndef DORVANE_UPDATE_URL
// A build may define its own base address. The paths are appended with a leading slash, so it
// should not end in one, and FetchVersionText refuses anything but https.
#define DORVANE_UPDATE_URL "https://www.dorvane.example"
#endif

namespace {

// What one check shares between its thread and the main thread.
struct TCheckState
{
    QString OldVersion;
    TUpdateInfo Info;
    bool Silent = false;
    std::atomic<bool> Abort{false};
    std::atomic<bool> Dropped{false}; // set at shut-down: the result is not wanted
    std::mutex Lock;
    std::condition_variable Ended;
    bool Done = false; // guarded by Lock
};

struct TVersionCheckModule
{
    // Cleared by FinishCheck and not by the thread's end, so a check counts as running until its
    // result has been reported.
    bool Running = false;
    QDateTime LastCheck;
    TUpdateDialogHandler Dialog;
    std::shared_ptr<TCheckState> Current;
    std::thread Thread;
};

TVersionCheckModule& Module()
{
    static TVersionCheckModule module; // main thread only
    return module;
}

// Cuts the first part off rest and returns it as a number: "6.2.1" gives 6 and leaves "2.1".
// Without a dot the whole text is taken and rest becomes empty, so further calls return 0.
int TakeVersionPart(QString& rest)
{
    const qsizetype dot = rest.indexOf(u'.');
    const QString part = dot < 0 ? rest : rest.left(dot);
    rest = dot < 0 ? QString() : rest.mid(dot + 1);
    bool ok = false;
    const int value = part.toInt(&ok);
    return ok ? value : 0;
}

QString TrimControls(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start).unicode() <= 32)
        ++start;
    while (end > start && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(start, end - start);
}

// On the main thread: the report, then the time stamp and the running flag.
void FinishCheck(const std::shared_ptr<TCheckState>& state, const QString& newVersion, bool failed)
{
    // StopVersionCheck may have run after this call was queued; it has then cleared the running
    // flag itself.
    TVersionCheckModule& m = Module();
    if (state->Dropped.load())
        return;
    if (!failed) {
        try {
            ReportVersionCheck(state->OldVersion, newVersion, state->Silent, state->Info);
        } catch (...) {
            failed = true; // like an exception on the thread: no time stamp
        }
    }
    if (!failed)
        m.LastCheck = QDateTime::currentDateTime();
    // A state that is no longer the current one must not clear the flag of a later check.
    if (m.Current == state)
        m.Running = false;
}

void RunCheck(const std::shared_ptr<TCheckState>& state, QPointer<QCoreApplication> app)
{
    EnsureThreadStackGuarantee();
    QString newVersion;
    bool failed = false;
    try {
        newVersion = FetchVersionText(state->Info.UrlVersion, state->Info.Port, state->Abort);
    } catch (...) {
        failed = true;
    }
    // Posted before Done is set, so once StopVersionCheck sees Done no further post can follow.
    // The lambda holds the state, which keeps it alive until the queued call has run.
    if (app && !state->Dropped.load())
        QMetaObject::invokeMethod(
            app.data(), [state, newVersion, failed] { FinishCheck(state, newVersion, failed); },
            Qt::QueuedConnection);
    // Done changes under the lock, so the waiting StopVersionCheck cannot miss the wake-up between
    // its test and its wait.
    const std::lock_guard<std::mutex> lock(state->Lock);
    state->Done = true;
    state->Ended.notify_all();
}

} // namespace

TUpdateInfo DefaultUpdateInfo(const QString& productName)
{
    TUpdateInfo info;
    const QString home = QStringLiteral(DORVANE_UPDATE_URL);
    info.CompanyName = QStringLiteral("Dorvane");
    info.ProductName = productName;
    info.UrlHomePage = home;
    info.UrlVersion = home + QStringLiteral("/v6/version.txt");
    info.UrlInstaller = home + QStringLiteral("/v6/DorvaneKestrinSetup64.exe");
    info.UrlMD5 = home + QStringLiteral("/v6/DorvaneKestrinSetup64.md5");
    return info;
}

TVersionValue ParseVersionText(const QString& text)
{
    TVersionValue value;
    value.Text = TrimControls(text);
    QString rest = value.Text;
    // Each call consumes one part, so the order of these lines is the order in the text. "6.2.1"
    // becomes 6, 2, 1, 0; a fifth part would stay in rest and be ignored.
    value.Major = TakeVersionPart(rest);
    value.Minor = TakeVersionPart(rest);
    value.Release = TakeVersionPart(rest);
    value.Build = TakeVersionPart(rest);
    return value;
}

int CompareVersionTexts(const QString& a, const QString& b)
{
    const TVersionValue x = ParseVersionText(a);
    const TVersionValue y = ParseVersionText(b);
    // Compared part by part, so large parts cannot overflow a difference.
    for (const auto& [p, q] : {std::pair{x.Major, y.Major}, std::pair{x.Minor, y.Minor},
                               std::pair{x.Release, y.Release}, std::pair{x.Build, y.Build}})
        if (p != q)
            return p < q ? -1 : 1;
    return 0;
}

QString FetchVersionText(const QString& address, int port, std::atomic<bool>& abort)
{
    // Plain http could be answered by anybody on the way; local paths are no server.
    if (!IsHttpsURL(address))
        return QString();
    QString text;
    TDownloadCounts counts;
    // The empty text is the only sign of failure; ReportVersionCheck takes it as no connection.
    if (!DownloadToString(address, false, text, abort, port, counts))
        return QString();
    return TrimControls(text);
}

void ReportVersionCheck(const QString& installed, const QString& newVersion, bool silent,
                        const TUpdateInfo& info)
{
    if (!newVersion.isEmpty() && CompareVersionTexts(installed, newVersion) < 0) {
        ShowUpdateDialog(installed, newVersion, info);
    } else if (!newVersion.isEmpty() && !silent) {
        ShowMessageDialog(QStringLiteral("You are running the most recent version of") + u' ' +
                              info.ProductName + QStringLiteral(": ") + installed + u'.',
                          mtInformation, {mbOK}, 0);
    } else if (newVersion.isEmpty() && !silent) {
        ShowMessageDialog(QStringLiteral("Could not connect to %1. Please check your Internet connection.")
                              .arg(info.UrlHomePage),
                          mtWarning, {mbOK}, 0);
    }
}

TUpdateDialogHandler SetUpdateDialogHandler(TUpdateDialogHandler handler)
{
    TUpdateDialogHandler old = std::move(Module().Dialog);
    Module().Dialog = std::move(handler);
    return old;
}

void ShowUpdateDialog(const QString& installed, const QString& newVersion, const TUpdateInfo& info)
{
    if (Module().Dialog)
        Module().Dialog(installed, newVersion, info);
}

bool StartVersionCheck(const QString& installed, const TUpdateInfo& info, bool silent)
{
    TVersionCheckModule& m = Module();
    if (m.Running)
        return false;
    // The previous thread has posted its result already; it ends at once.
    if (m.Thread.joinable())
        m.Thread.join();
    auto state = std::make_shared<TCheckState>();
    state->OldVersion = installed;
    state->Info = info;
    state->Silent = silent;
    m.Running = true;
    m.Current = state;
    // The thread gets its own shared pointer to the state, so the state survives a detach and the
    // reset of Current.
    m.Thread = std::thread(RunCheck, state, QPointer<QCoreApplication>(QCoreApplication::instance()));
    return true;
}

bool CheckForUpdates(bool silent, const TUpdateInfo& info)
{
    const QString version = GetVersionInfo(QCoreApplication::applicationFilePath())->FileVersion();
    return StartVersionCheck(version, info, silent);
}

bool VersionCheckRunning()
{
    return Module().Running;
}

QDateTime LastVersionCheckTime()
{
    return Module().LastCheck;
}

void SetLastVersionCheckTime(const QDateTime& value)
{
    Module().LastCheck = value;
}

bool StopVersionCheck(int timeoutMs)
{
    TVersionCheckModule& m = Module();
    m.Running = false;
    if (!m.Thread.joinable())
        return true;
    // Current is set whenever Thread is joinable: both are assigned in StartVersionCheck and given
    // up together at the end of this function.
    const std::shared_ptr<TCheckState> state = m.Current;
    state->Dropped.store(true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool ended = false;
    {
        std::unique_lock<std::mutex> lock(state->Lock);
        // The download clears the flag when it starts: set it again until the thread ends.
        while (!state->Done && std::chrono::steady_clock::now() < deadline) {
            state->Abort.store(true);
            // The wait releases the lock, so RunCheck can set Done meanwhile. It wakes after 20 ms
            // at the latest to set Abort again, which makes about 100 rounds for a timeout of 2000
            // ms.
            state->Ended.wait_for(lock, std::chrono::milliseconds(20));
        }
        ended = state->Done;
    }
    if (ended)
        m.Thread.join();
    else
        m.Thread.detach(); // it holds its own state and posts nothing now
    m.Current.reset();
    return ended;
}

void InitializeVersionCheck() {}

void FinalizeVersionCheck()
{
    (void)StopVersionCheck(2000);
    Module().Dialog = nullptr;
}
