// Blocking downloads of one address over HTTP or HTTPS into a stream, a file or a text,
// with progress reports and a cancel flag read between pieces. An absolute path or a
// file:// address is copied from the file system instead. Failures of the network, the
// server or the file system answer false; nothing here raises of its own.
#pragma once

#include "Kiv.System.SysUtils.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

class QIODevice;

// Called with the announced length (or the file size) and the bytes received so far.
using TDownloadProgressEvent = std::function<void(std::int64_t total, std::int64_t received)>;

// The counts a download reports back.
struct TDownloadCounts
{
    std::int64_t Total = 0;     // announced length; unchanged when the server announces none
    std::int64_t BytesRead = 0; // size of the last piece read
    std::int64_t Received = 0;  // bytes received so far
};

// A file the routines cannot open for checking.
class EInOutError : public Exception
{
public:
    using Exception::Exception;
};

// Connect and transfer time-out: a download that moves no byte for this long fails.
// 30 seconds unless changed. Any thread.
extern std::atomic<int> DownloadTimeoutMilliseconds;

// True for an absolute file path or a file:// address.
[[nodiscard]] bool IsLocalPath(const QString& url);
// True when url, leading blanks removed, begins with "https://" in any letter case.
[[nodiscard]] bool IsHttpsURL(const QString& url);
// Drops an "https://" or "http://" prefix (any case); Host is the rest up to the first "/",
// Path the rest from that "/" on. Without a "/" Host is empty and Path the whole rest. A
// port written in the address stays part of Host.
void SplitURL(const QString& url, QString& host, QString& path);

// Every routine sets abort to false first; setting it (from the progress event or another
// thread) ends the transfer with false. port is the server's port, 0 for the scheme's own
// (80 for http, 443 for https). requireLength fails a response without a Content-Length. Redirects are
// followed, never from https to http; TLS certificates are verified. Block the calling thread, which runs a
// local event loop while waiting.
bool DownloadToStream(const QString& url, bool requireLength, QIODevice& stream, std::atomic<bool>& abort,
                      int port, TDownloadCounts& counts, const TDownloadProgressEvent& onProgress = {});
// Writes to a temporary file beside fileName and renames it over fileName only when the
// whole download succeeded: a failed one leaves no partial file and an old file whole.
bool DownloadToFile(const QString& url, bool requireLength, const QString& fileName, std::atomic<bool>& abort,
                    int port, TDownloadCounts& counts, const TDownloadProgressEvent& onProgress = {});
// On success text is the body decoded as UTF-8; on failure it is left as it was.
bool DownloadToString(const QString& url, bool requireLength, QString& text, std::atomic<bool>& abort,
                      int port, TDownloadCounts& counts, const TDownloadProgressEvent& onProgress = {});

// True when the file is at least 2 bytes long and begins with "MZ". Raises EInOutError
// "Cannot open file <name>" when the file cannot be opened.
[[nodiscard]] bool IsExecutableFile(const QString& fileName);
