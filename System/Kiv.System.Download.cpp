/*
 * Fetches one address while the caller waits and hands the bytes on in pieces. The file and text
 * variants wrap the stream variant, which chooses between a local copy and a network transfer by
 * how the address begins. For the network, TargetURL builds a checked address and THttpTransfer
 * runs one request on a local event loop, driven by arriving data, the end of the reply and a
 * timer that reads the cancel flag. Both branches fill the caller's counts and answer false on
 * failure or cancel, while an exception from the progress event reaches the caller.
 */
#include "Kiv.System.Download.h"

#include <QBuffer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <exception>

std::atomic<int> DownloadTimeoutMilliseconds{30000};

namespace {

// Upper limits for one read. The cancel flag is read and progress reported once per piece, so
// larger pieces make both coarser.
constexpr qint64 HttpPieceSize = 10000;
constexpr qint64 FilePieceSize = 1000000;
constexpr int AbortPollMilliseconds = 50;
constexpr int MaxRedirects = 10;

// The desktop's proxy settings, except for this machine itself.
class TSystemProxyFactory : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        const QString host = query.peerHostName();
        // A host that is a name rather than an IP address gives a null QHostAddress, which is not
        // loopback, so localhost needs its own comparison.
        if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 ||
            QHostAddress(host).isLoopback())
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return systemProxyForQuery(query);
    }
};

// The address to fetch: the caller's port, else the scheme's own; a port written in the
// address stays part of the host name (and so fails to resolve).
QUrl TargetURL(const QString& url, int port)
{
    QString host;
    QString path;
    SplitURL(url, host, path);
    const bool https = IsHttpsURL(url);
    if (host.isEmpty() || port < 0 || port > 65535)
        return {};
    const int usePort = port != 0 ? port : (https ? 443 : 80);
    // The path goes in last, so that percent escapes in it, such as %20, are not taken for place
    // markers by a later arg call.
    const QUrl target(QStringLiteral("%1://%2:%3%4")
                          .arg(https ? QStringLiteral("https") : QStringLiteral("http"), host)
                          .arg(usePort)
                          .arg(path));
    // Anything that QUrl reads as more than a plain host (user info, a second port) is
    // not the host the caller named.
    if (!target.isValid() || !target.userInfo().isEmpty() ||
        target.host().compare(host, Qt::CaseInsensitive) != 0)
        return {};
    return target;
}

// Good for a single Run: the flags are never reset, and the reply is destroyed with the manager
// when Run ends. The stream, flag, counts and event are held by reference and must outlive the
// transfer.
class THttpTransfer
{
public:
    THttpTransfer(bool requireLength, QIODevice& stream, std::atomic<bool>& abort, TDownloadCounts& counts,
                  const TDownloadProgressEvent& onProgress)
        : FRequireLength(requireLength), FStream(stream), FAbort(abort), FCounts(counts),
          FOnProgress(onProgress)
    {}

    bool Run(const QUrl& target)
    {
        QNetworkAccessManager manager;
        // The manager takes ownership of the factory.
        manager.setProxyFactory(new TSystemProxyFactory);
        manager.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkRequest request(target);
        request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Mozilla/5.0"));
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        // The body as sent, so the announced length is what arrives.
        request.setRawHeader("Accept-Encoding", "identity");
        request.setMaximumRedirectsAllowed(MaxRedirects);
        // Read once per request, so a changed time-out applies from the next download on.
        request.setTransferTimeout(DownloadTimeoutMilliseconds.load());

        FReply = manager.get(request);
        QEventLoop loop;
        QObject::connect(FReply, &QNetworkReply::readyRead, &loop, [this] { Pump(); });
        QObject::connect(FReply, &QNetworkReply::finished, &loop, [this, &loop] {
            Finish();
            loop.quit();
        });
        // The flag may be set by another thread while nothing arrives.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [this] {
            if (FAbort.load())
                Fail();
        });
        poll.start(AbortPollMilliseconds);
        if (!FReply->isFinished())
            loop.exec();
        if (FError)
            std::rethrow_exception(FError);
        // A flag set after the last byte was written still turns the result into false.
        return !FFailed && !FAbort.load();
    }

private:
    // FFailed has to be set before abort(), because abort() makes the reply emit finished. Finish
    // then sees the failure, returns at once and lets the loop quit. Later calls do nothing.
    void Fail()
    {
        if (FFailed)
            return;
        FFailed = true;
        if (!FReply->isFinished())
            FReply->abort();
    }

    // The status and length of the final response, checked before any byte is written.
    bool CheckHead()
    {
        if (FHeadChecked)
            return !FFailed;
        FHeadChecked = true;
        const int status = FReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Status 0 means that no HTTP response came, as after a refused connection; it passes here
        // and Finish fails it by the reply's error. A 404 fails before its error page can reach
        // the stream.
        if ((status != 0 && (status < 200 || status > 299)) || FAbort.load()) {
            Fail();
            return false;
        }
        if (FReply->hasRawHeader("Content-Length")) {
            bool ok = false;
            // A value that is not a number leaves Total at 0 and FAnnounced false, so Finish does
            // not compare the lengths.
            const qint64 length = FReply->rawHeader("Content-Length").trimmed().toLongLong(&ok);
            FCounts.Total = ok ? length : 0;
            FAnnounced = ok;
        } else if (FRequireLength) {
            Fail();
            return false;
        }
        FCounts.Received = 0;
        return true;
    }

    // Drains what the reply has buffered, on each readyRead and once more from Finish. The event
    // may set the cancel flag itself; the loop then stops before the next piece and the check at
    // the end fails the transfer.
    void Pump()
    {
        if (FFailed || !CheckHead())
            return;
        try {
            while (!FAbort.load() && FReply->bytesAvailable() > 0) {
                const QByteArray piece = FReply->read(HttpPieceSize);
                if (piece.isEmpty())
                    break;
                FCounts.BytesRead = piece.size();
                // A short write means that the target cannot take the data, so the transfer ends
                // instead of leaving a gap.
                if (FStream.write(piece) != piece.size()) {
                    Fail();
                    return;
                }
                FCounts.Received += piece.size();
                if (FOnProgress)
                    FOnProgress(FCounts.Total, FCounts.Received);
            }
        } catch (...) {
            // The caller's own error: handed back after the event loop has ended.
            FError = std::current_exception();
            Fail();
            return;
        }
        if (FAbort.load())
            Fail();
    }

    void Finish()
    {
        if (FFailed)
            return;
        // Fetches bytes that came with the end of the reply. For an empty body this may be the
        // first call, and it is what gets the status and length checked. With 25000 bytes
        // announced and 20000 received, the comparison below then fails the transfer.
        Pump();
        if (FFailed)
            return;
        // A time-out, a refused connection or a body cut short.
        if (FReply->error() != QNetworkReply::NoError || (FAnnounced && FCounts.Received != FCounts.Total))
            FFailed = true;
    }

    bool FRequireLength;
    QIODevice& FStream;
    std::atomic<bool>& FAbort;
    TDownloadCounts& FCounts;
    const TDownloadProgressEvent& FOnProgress;
    QNetworkReply* FReply = nullptr; // owned by the manager in Run
    bool FHeadChecked = false;
    bool FAnnounced = false;
    bool FFailed = false;
    std::exception_ptr FError;
};

bool HttpDownload(const QString& url, bool requireLength, QIODevice& stream, std::atomic<bool>& abort,
                  int port, TDownloadCounts& counts, const TDownloadProgressEvent& onProgress)
{
    // Cleared before the address is checked, so a cancel set before the call has no effect.
    abort.store(false);
    const QUrl target = TargetURL(url, port);
    if (target.isEmpty())
        return false;
    return THttpTransfer(requireLength, stream, abort, counts, onProgress).Run(target);
}

QString LocalFileName(const QString& url)
{
    if (url.startsWith(QStringLiteral("file://"), Qt::CaseInsensitive))
        return QUrl(url).toLocalFile();
    return url;
}

bool CopyLocalFile(const QString& path, QIODevice& stream, std::atomic<bool>& abort, TDownloadCounts& counts,
                   const TDownloadProgressEvent& onProgress)
{
    abort.store(false);
    QFile file(path);
    if (path.isEmpty() || !file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    counts.Total = file.size();
    counts.Received = 0;
    while (!abort.load()) {
        const QByteArray piece = file.read(FilePieceSize);
        counts.BytesRead = piece.size();
        // An empty piece is either the end of the file or a read error, and error() tells which.
        // An empty file thus succeeds without a progress report, and BytesRead is 0 after a full
        // copy.
        if (piece.isEmpty())
            return file.error() == QFileDevice::NoError;
        if (stream.write(piece) != piece.size())
            return false;
        counts.Received += piece.size();
        if (onProgress)
            onProgress(counts.Total, counts.Received);
    }
    // Reached only through the cancel flag, even when it was set during the report of the last
    // piece.
    return false;
}

} // namespace

bool IsLocalPath(const QString& url)
{
    return url.startsWith(u'/') || url.startsWith(QStringLiteral("file://"), Qt::CaseInsensitive);
}

bool IsHttpsURL(const QString& url)
{
    qsizetype start = 0;
    while (start < url.size() && url.at(start) == u' ')
        ++start;
    return QStringView(url).mid(start).startsWith(QStringLiteral("https://"), Qt::CaseInsensitive);
}

void SplitURL(const QString& url, QString& host, QString& path)
{
    QString rest = url;
    if (rest.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive))
        rest.remove(0, 8);
    else if (rest.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive))
        rest.remove(0, 7);
    const qsizetype slash = rest.indexOf(u'/');
    if (slash < 0) {
        host.clear();
        path = rest;
        return;
    }
    host = rest.left(slash);
    path = rest.mid(slash);
}

// The stream must be open for writing. Pieces written before a failure stay in it, so callers have
// to discard them, as the two variants below do. A local copy ignores port and requireLength.
bool DownloadToStream(const QString& url, bool requireLength, QIODevice& stream, std::atomic<bool>& abort,
                      int port, TDownloadCounts& counts, const TDownloadProgressEvent& onProgress)
{
    if (IsLocalPath(url))
        return CopyLocalFile(LocalFileName(url), stream, abort, counts, onProgress);
    return HttpDownload(url, requireLength, stream, abort, port, counts, onProgress);
}

bool DownloadToFile(const QString& url, bool requireLength, const QString& fileName, std::atomic<bool>& abort,
                    int port, TDownloadCounts& counts, const TDownloadProgressEvent& onProgress)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // If the progress event raises, neither cancelWriting nor commit is reached; the QSaveFile
    // destructor then discards the temporary file.
    if (!DownloadToStream(url, requireLength, file, abort, port, counts, onProgress)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool DownloadToString(const QString& url, bool requireLength, QString& text, std::atomic<bool>& abort,
                      int port, TDownloadCounts& counts, const TDownloadProgressEvent& onProgress)
{
    // The whole body is gathered in memory first, so text is assigned only after success.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!DownloadToStream(url, requireLength, buffer, abort, port, counts, onProgress))
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8);
    text = decoder.decode(bytes);
    return true;
}

bool IsExecutableFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot open file ") + fileName);
    // A file shorter than 2 bytes yields a shorter array, which compares unequal and gives false.
    return file.read(2) == "MZ";
}
