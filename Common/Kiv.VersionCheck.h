// Whether a newer version of the program exists: the version text is fetched over HTTPS
// on a thread of its own, compared with the installed version on the main thread, and the
// answer shown (the update dialog when newer; otherwise, for a check the user asked for,
// a message). Only https addresses are fetched; any other counts as no connection.
#pragma once

#include <QDateTime>
#include <QString>

#include <atomic>
#include <functional>

struct TUpdateInfo
{
    QString CompanyName;  // "Publisher:" in the dialog
    QString ProductName;  // "Product name:" and the up-to-date message
    QString UrlHomePage;  // the maker's address, named in the no-connection message
    QString UrlVersion;   // the version text
    QString UrlInstaller; // the installer
    QString UrlMD5;       // the installer's MD5 text
    // The server's port for every address above; 0 for the scheme's own. Tests serve on
    // a port of their own.
    int Port = 0;
};

// The build's update address (https only) with "/v6/version.txt", the installer and its
// MD5 text below it, and the given product name.
[[nodiscard]] TUpdateInfo DefaultUpdateInfo(const QString& productName);

// A version text as four numbers in text order (a part that is no number counts 0,
// missing parts 0).
struct TVersionValue
{
    QString Text;
    int Major = 0;
    int Minor = 0;
    int Release = 0;
    int Build = 0;
};
[[nodiscard]] TVersionValue ParseVersionText(const QString& text);
// Below zero when a is the older version, above zero when it is the newer, else zero.
[[nodiscard]] int CompareVersionTexts(const QString& a, const QString& b);

// The text at address, trimmed of blanks and control characters; empty when the address
// is not https or the download fails. Any thread.
[[nodiscard]] QString FetchVersionText(const QString& address, int port, std::atomic<bool>& abort);

// Shows the answer on the main thread: the update dialog for a newer version (also when
// silent), the up-to-date or no-connection message unless silent.
void ReportVersionCheck(const QString& installed, const QString& newVersion, bool silent,
                        const TUpdateInfo& info);

// The update dialog lives with the widgets; they install it here at start-up (tests a
// recorder). Without one a newer version is not shown. Main thread.
using TUpdateDialogHandler =
    std::function<void(const QString& installed, const QString& newVersion, const TUpdateInfo& info)>;
TUpdateDialogHandler SetUpdateDialogHandler(TUpdateDialogHandler handler);
void ShowUpdateDialog(const QString& installed, const QString& newVersion, const TUpdateInfo& info);

// Starts a check unless one runs (then nothing, false). The thread fetches the version and
// posts the result to the main thread, where it is reported; then LastVersionCheckTime is
// set and the running flag cleared. An exception on the thread only clears the flag.
bool StartVersionCheck(const QString& installed, const TUpdateInfo& info, bool silent);
// StartVersionCheck with the running program's version.
bool CheckForUpdates(bool silent, const TUpdateInfo& info);
[[nodiscard]] bool VersionCheckRunning();
[[nodiscard]] QDateTime LastVersionCheckTime();
void SetLastVersionCheckTime(const QDateTime& value);
// For shut-down: the running check is told to stop, its late result is dropped, and its
// thread is joined within timeoutMs (left to end alone after that). True when joined or
// none ran. Main thread.
bool StopVersionCheck(int timeoutMs);

// Module steps: finalization stops a running check (2 seconds at most).
void InitializeVersionCheck();
void FinalizeVersionCheck();
