/*
 * Checks blocking downloads into a string or a file, the copying of local files, and the helpers
 * that take addresses apart. TLoopbackServer lives in the test's own thread and answers while the
 * download runs its event loop, so no second thread is needed for it. The Download fixture
 * registers the routes, shortens the process-wide timeout and hands the same abort flag and counts
 * to its ToString and ToFile calls. Tests for local files and address splitting need no server and
 * call the functions directly.
 */
#include "Kiv.System.Download.h"

#include "DiagnosticsTestSupport.h"
#include "TestPrinters.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

namespace {

// A small HTTP server on 127.0.0.1, served by the event loop that the blocking download
// runs while it waits. Each path has its own answer; stalled connections stay open until
// the server goes.
class TLoopbackServer : public QObject
{
public:
    using TAnswer = std::function<void(QTcpSocket*)>;

    TLoopbackServer()
    {
        QObject::connect(&FServer, &QTcpServer::newConnection, this, [this] { Accept(); });
        // Port 0 lets the system pick a free port, which Port reads back, so parallel runs do not
        // collide.
        EXPECT_TRUE(FServer.listen(QHostAddress::LocalHost, 0));
    }

    [[nodiscard]] int Port() const { return FServer.serverPort(); }
    // Leaves the port out on purpose: the download functions take it as a separate argument.
    [[nodiscard]] QString URL(const char* path) const
    {
        return QStringLiteral("http://127.0.0.1") + QString::fromLatin1(path);
    }
    void Route(const QByteArray& path, TAnswer answer) { FRoutes[path] = std::move(answer); }
    [[nodiscard]] const std::vector<QByteArray>& Requests() const { return FRequests; }

    // Sends a complete answer and closes. Each line in the headers argument has to bring its own
    // CR LF, because "Connection: close" follows directly; an empty argument is fine.
    static void Reply(QTcpSocket* socket, const QByteArray& status, const QByteArray& headers,
                      const QByteArray& body)
    {
        socket->write("HTTP/1.1 " + status + "\r\n" + headers + "Connection: close\r\n\r\n" + body);
        // Qt delays the closing until the written bytes have been sent, so the body is not cut
        // off.
        socket->disconnectFromHost();
    }
    static TAnswer Ok(const QByteArray& body)
    {
        // The body is captured by value because the answer runs long after Ok has returned.
        return [body](QTcpSocket* s) {
            Reply(s, "200 OK", "Content-Length: " + QByteArray::number(body.size()) + "\r\n", body);
        };
    }

private:
    void Accept()
    {
        // Takes all waiting connections, as more than one may be queued by the time this runs.
        while (QTcpSocket* socket = FServer.nextPendingConnection()) {
            // Makes this object the owner. Sockets are not deleted after their answer but live
            // until the server is destroyed, which is what keeps a stalled connection open.
            socket->setParent(this);
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
        }
    }

    void Read(QTcpSocket* socket)
    {
        // A request may arrive in several pieces, so they are collected per socket and nothing is
        // answered until the empty line that ends the head. Requests therefore holds whole heads
        // in order of completion.
        QByteArray& head = FHeads[socket];
        head += socket->readAll();
        if (!head.contains("\r\n\r\n"))
            return;
        FRequests.push_back(head);
        // "GET /old HTTP/1.1" gives three words, of which the second selects the route. A first
        // line with fewer than two words is answered like an unknown path, with 404.
        const QList<QByteArray> words = head.left(head.indexOf("\r\n")).split(' ');
        const auto route = words.size() >= 2 ? FRoutes.find(words[1]) : FRoutes.end();
        if (route == FRoutes.end())
            Reply(socket, "404 Not Found", "Content-Length: 9\r\n", "not found");
        else
            route->second(socket);
    }

    QTcpServer FServer;
    std::map<QByteArray, TAnswer> FRoutes;
    // Keyed by address, which works because no socket is freed before the server goes; a new
    // connection cannot inherit the head of an earlier one at the same address.
    std::map<QTcpSocket*, QByteArray> FHeads;
    std::vector<QByteArray> FRequests;
};

// Short, so the stalled-server case ends quickly; a sanitized build needs longer to start
// Qt's network thread for the first request.
#if defined(DORVANE_ASAN) || defined(DORVANE_TSAN)
constexpr int TestTimeoutMilliseconds = 3000;
#else
constexpr int TestTimeoutMilliseconds = 400;
#endif

// Eight characters but twelve bytes in UTF-8, so a count of characters where bytes are meant shows
// up as a failure.
const QByteArray Greeting = QStringLiteral("Gr\u00FC\u00DFe \u2713\n").toUtf8();

class Download : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The timeout is shared by the whole process; the old value is kept so that TearDown can
        // put it back for other tests.
        FSavedTimeout = DownloadTimeoutMilliseconds.load();
        DownloadTimeoutMilliseconds.store(TestTimeoutMilliseconds);
        FServer.Route("/hello.txt", TLoopbackServer::Ok(Greeting));
        FServer.Route("/big", TLoopbackServer::Ok(QByteArray(50000, 'b')));
        // Location is a bare path, so the follow-up request goes to the same host and port.
        FServer.Route("/old", [](QTcpSocket* s) {
            TLoopbackServer::Reply(s, "302 Found", "Location: /hello.txt\r\nContent-Length: 0\r\n", "");
        });
        // Without a Content-Length, the end of the body is marked by the closing connection alone.
        FServer.Route("/unsized",
                      [](QTcpSocket* s) { TLoopbackServer::Reply(s, "200 OK", "", "no length"); });
        // Announces 100 bytes, sends 10 and then nothing more.
        FServer.Route("/stall", [](QTcpSocket* s) {
            s->write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789");
        });
    }
    void TearDown() override { DownloadTimeoutMilliseconds.store(FSavedTimeout); }

    bool ToString(const char* path, QString& text, bool requireLength = false)
    {
        return DownloadToString(FServer.URL(path), requireLength, text, FAbort, FServer.Port(), FCounts);
    }
    bool ToFile(const char* path, const QString& fileName, const TDownloadProgressEvent& progress = {})
    {
        return DownloadToFile(FServer.URL(path), true, fileName, FAbort, FServer.Port(), FCounts, progress);
    }
    // The names in the test's folder, so a left-over temporary file shows.
    QStringList FolderEntries() const { return QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden); }

    TLoopbackServer FServer;
    QTemporaryDir FDir;
    std::atomic<bool> FAbort{false};
    TDownloadCounts FCounts;
    int FSavedTimeout = 0;
};

// A failed ASSERT leaves just this helper and the calling test goes on, so a later check may fail
// as well.
void WriteFile(const QString& name, const QByteArray& bytes)
{
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST_F(Download, FetchesTheBodyAsUtf8Text)
{
    FAbort = true; // a flag left set from before is ignored
    QString text;
    ASSERT_TRUE(ToString("/hello.txt", text));
    EXPECT_EQ(text, QStringLiteral("Gr\u00FC\u00DFe \u2713\n"));
    EXPECT_EQ(FCounts.Total, Greeting.size());
    EXPECT_EQ(FCounts.Received, Greeting.size());
    EXPECT_FALSE(FAbort.load());
    ASSERT_EQ(FServer.Requests().size(), 1u);
    const QByteArray& head = FServer.Requests()[0];
    EXPECT_TRUE(head.startsWith("GET /hello.txt HTTP/1.1\r\n")) << head.constData();
    EXPECT_TRUE(head.contains("\r\nUser-Agent: Mozilla/5.0\r\n")) << head.constData();
}

TEST_F(Download, FileAppearsOnlyWhenComplete)
{
    const QString target = FDir.filePath(QStringLiteral("setup.bin"));
    // An existing file makes this a replacement, the harder case: the old content must give way to
    // the complete new one, with no temporary file beside it.
    WriteFile(target, "older download");
    std::vector<std::int64_t> received;
    ASSERT_TRUE(ToFile("/big", target, [&](std::int64_t total, std::int64_t got) {
        EXPECT_EQ(total, 50000);
        received.push_back(got);
    }));
    EXPECT_EQ(ReadWholeFile(target), QByteArray(50000, 'b'));
    EXPECT_EQ(FolderEntries(), QStringList{QStringLiteral("setup.bin")});
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back(), 50000);
    // The event reports running totals, so the size of a piece is the difference of two
    // neighbours, such as 20000 - 10000.
    for (std::size_t i = 1; i < received.size(); ++i)
        EXPECT_LE(received[i] - received[i - 1], 10000) << "pieces of at most 10,000 bytes";
}

TEST_F(Download, NotFoundFailsWithoutTouchingTheTargets)
{
    // A preset text tells an untouched target from one that was emptied; other failure tests use
    // the same trick.
    QString text = QStringLiteral("before");
    EXPECT_FALSE(ToString("/nothing-here", text));
    EXPECT_EQ(text, QStringLiteral("before"));
    EXPECT_EQ(FCounts.Received, 0);

    const QString target = FDir.filePath(QStringLiteral("kept.txt"));
    WriteFile(target, "old content");
    int progressCalls = 0;
    EXPECT_FALSE(ToFile("/nothing-here", target, [&](std::int64_t, std::int64_t) { ++progressCalls; }));
    // The 404 answer has a body of nine bytes, but it must be neither counted nor reported as
    // progress.
    EXPECT_EQ(progressCalls, 0);
    EXPECT_EQ(ReadWholeFile(target), QByteArray("old content"));
    EXPECT_EQ(FolderEntries(), QStringList{QStringLiteral("kept.txt")});

    const QString fresh = FDir.filePath(QStringLiteral("fresh.txt"));
    EXPECT_FALSE(ToFile("/nothing-here", fresh));
    EXPECT_FALSE(QFile::exists(fresh));
}

TEST_F(Download, StalledServerTimesOutAndLeavesNoPartialFile)
{
    const QString target = FDir.filePath(QStringLiteral("stalled.bin"));
    // The server announces 100 bytes and stops after 10, so the call returns once the shortened
    // timeout has run out.
    EXPECT_FALSE(ToFile("/stall", target));
    EXPECT_EQ(FCounts.Received, 10) << "the ten bytes that came were counted";
    EXPECT_TRUE(FolderEntries().isEmpty()) << FolderEntries().join(u',').toStdString();

    QString text = QStringLiteral("before");
    EXPECT_FALSE(ToString("/stall", text));
    EXPECT_EQ(text, QStringLiteral("before"));
}

TEST_F(Download, ProgressEventCancels)
{
    const QString target = FDir.filePath(QStringLiteral("cancelled.bin"));
    int calls = 0;
    // Setting the flag inside the first event means it has to be looked at again before the next
    // piece is read.
    EXPECT_FALSE(ToFile("/big", target, [&](std::int64_t, std::int64_t) {
        ++calls;
        FAbort = true;
    }));
    EXPECT_EQ(calls, 1) << "no piece is read after the flag is set";
    EXPECT_TRUE(FolderEntries().isEmpty());
}

TEST_F(Download, ProgressEventErrorReachesTheCallerAndLeavesNoFile)
{
    const QString target = FDir.filePath(QStringLiteral("raised.bin"));
    // The exception must travel out through the download, and the unfinished file has to be
    // removed on the way.
    EXPECT_THROW(
        ToFile("/big", target, [](std::int64_t, std::int64_t) { throw Exception(QStringLiteral("stop")); }),
        Exception);
    EXPECT_TRUE(FolderEntries().isEmpty());
}

TEST_F(Download, FollowsARedirect)
{
    QString text;
    ASSERT_TRUE(ToString("/old", text));
    EXPECT_EQ(text, QString::fromUtf8(Greeting));
    // One request for /old and one for the new address.
    ASSERT_EQ(FServer.Requests().size(), 2u);
    EXPECT_TRUE(FServer.Requests()[1].startsWith("GET /hello.txt "));
}

TEST_F(Download, MissingLengthFailsOnlyWhenRequired)
{
    QString text;
    // -1 cannot come from a server's length, so it reveals whether Total was written at all.
    FCounts.Total = -1;
    ASSERT_TRUE(ToString("/unsized", text, false));
    EXPECT_EQ(text, QStringLiteral("no length"));
    EXPECT_EQ(FCounts.Total, -1) << "no announced length, so Total is left alone";

    text = QStringLiteral("before");
    // Clears the counts of the successful call, which would otherwise hide whether the refused one
    // received anything.
    FCounts = {};
    EXPECT_FALSE(ToString("/unsized", text, true));
    EXPECT_EQ(text, QStringLiteral("before"));
    EXPECT_EQ(FCounts.Received, 0);
}

TEST_F(Download, UnreachableOrMalformedAddressesFail)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    // Read before closing, because a server that no longer listens reports port 0. Closing then
    // leaves a port on which nobody answers.
    const int freePort = closed.serverPort();
    closed.close();
    QString text = QStringLiteral("before");
    EXPECT_FALSE(DownloadToString(FServer.URL("/hello.txt"), false, text, FAbort, freePort, FCounts));
    // A port written into the address is part of the host name, which does not resolve.
    const QString withPort = QStringLiteral("http://127.0.0.1:%1/hello.txt").arg(FServer.Port());
    EXPECT_FALSE(DownloadToString(withPort, false, text, FAbort, 0, FCounts));
    // 70000 lies above 65535, the highest TCP port.
    EXPECT_FALSE(DownloadToString(FServer.URL("/hello.txt"), false, text, FAbort, 70000, FCounts));
    EXPECT_FALSE(DownloadToString(QStringLiteral("http://user@127.0.0.1/hello.txt"), false, text, FAbort,
                                  FServer.Port(), FCounts));
    EXPECT_FALSE(DownloadToString(QStringLiteral("no-slash-at-all"), false, text, FAbort, 0, FCounts));
    EXPECT_EQ(text, QStringLiteral("before"));
    // Two of the calls above named the running server's real port, so this shows they were refused
    // before a request was sent.
    EXPECT_TRUE(FServer.Requests().empty());
}

TEST(DownloadLocalFile, CopiesInMegabytePiecesWithProgress)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.bin"));
    QByteArray bytes(2'500'000, 'x');
    // The first two bytes are what IsExecutableFile looks for further down.
    bytes[0] = 'M';
    bytes[1] = 'Z';
    WriteFile(source, bytes);
    // The same file is given once as a plain path and once as a file address; both must take the
    // local route.
    for (const QString& address : {source, QUrl::fromLocalFile(source).toString()}) {
        const QString target = dir.filePath(QStringLiteral("copy.bin"));
        // Starts set, to show that a local copy also ignores a flag left over from before.
        std::atomic<bool> abort{true};
        TDownloadCounts counts;
        std::vector<std::int64_t> received;
        ASSERT_TRUE(DownloadToFile(address, true, target, abort, 0, counts,
                                   [&](std::int64_t total, std::int64_t got) {
                                       EXPECT_EQ(total, 2'500'000);
                                       received.push_back(got);
                                   }))
            << address.toStdString();
        // 2,500,000 bytes go in two full pieces of 1,000,000 and a rest of 500,000, reported as
        // running totals.
        EXPECT_EQ(received, (std::vector<std::int64_t>{1'000'000, 2'000'000, 2'500'000}));
        EXPECT_EQ(ReadWholeFile(target), bytes);
        EXPECT_TRUE(IsExecutableFile(target));
        // Otherwise the second round could pass on the copy made by the first.
        QFile::remove(target);
    }
}

TEST(DownloadLocalFile, MissingOrCancelledCopyFails)
{
    QTemporaryDir dir;
    std::atomic<bool> abort{false};
    TDownloadCounts counts;
    QString text = QStringLiteral("before");
    EXPECT_FALSE(DownloadToString(dir.filePath(QStringLiteral("missing")), false, text, abort, 0, counts));
    EXPECT_EQ(text, QStringLiteral("before"));

    const QString source = dir.filePath(QStringLiteral("source.txt"));
    WriteFile(source, QByteArray(1'500'000, 's'));
    const QString target = dir.filePath(QStringLiteral("target.txt"));
    // The flag is set after the first piece, so the remaining 500,000 bytes are not copied and the
    // partial target must not stay behind.
    EXPECT_FALSE(DownloadToFile(source, false, target, abort, 0, counts,
                                [&](std::int64_t, std::int64_t) { abort = true; }));
    EXPECT_EQ(counts.Received, 1'000'000);
    EXPECT_FALSE(QFile::exists(target));
}

TEST(IsExecutableFile, NeedsTheTwoMarkerBytes)
{
    QTemporaryDir dir;
    const QString one = dir.filePath(QStringLiteral("one"));
    // Too short to hold both bytes: the answer is false, not an error.
    WriteFile(one, "M");
    EXPECT_FALSE(IsExecutableFile(one));
    const QString elf = dir.filePath(QStringLiteral("elf"));
    // A native Linux program does not count as executable here. The literal is split because "E"
    // would be read as part of the hex escape.
    WriteFile(elf, "\x7f"
                   "ELF");
    EXPECT_FALSE(IsExecutableFile(elf));
    const QString missing = dir.filePath(QStringLiteral("missing"));
    // Caught by hand instead of with EXPECT_THROW so that the message can be compared too.
    try {
        (void)IsExecutableFile(missing);
        FAIL() << "no error for a missing file";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot open file ") + missing);
    }
}

namespace {

struct TSplitCase
{
    const char* URL;
    const char* Host;
    const char* Path;
    bool Https;
};

void PrintTo(const TSplitCase& c, std::ostream* os)
{
    *os << '"' << c.URL << '"';
}

class SplitURLCases : public ::testing::TestWithParam<TSplitCase>
{};

} // namespace

TEST_P(SplitURLCases, CutsHostAndPath)
{
    // Stale values prove that both results are overwritten, even when the host comes out empty.
    QString host = QStringLiteral("stale");
    QString path = QStringLiteral("stale");
    SplitURL(QString::fromLatin1(GetParam().URL), host, path);
    EXPECT_EQ(host, QString::fromLatin1(GetParam().Host));
    EXPECT_EQ(path, QString::fromLatin1(GetParam().Path));
    EXPECT_EQ(IsHttpsURL(QString::fromLatin1(GetParam().URL)), GetParam().Https);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitURLCases,
    ::testing::Values(TSplitCase{"https://example.org/v/file.txt", "example.org", "/v/file.txt", true},
                      TSplitCase{"HTTP://Example.org/a/b?c=d", "Example.org", "/a/b?c=d", false},
                      TSplitCase{"http://host:8080/x", "host:8080", "/x", false},
                      TSplitCase{"  HTTPS://h/", "  HTTPS:", "//h/", true}, // blanks: no prefix cut
                      TSplitCase{"http://no-path", "", "no-path", false},
                      TSplitCase{"ftp://h/x", "ftp:", "//h/x", false}));

TEST(IsLocalPath, AbsolutePathsAndFileAddressesOnly)
{
    EXPECT_TRUE(IsLocalPath(QStringLiteral("/home/me/setup.bin")));
    // The scheme is matched without regard to letter case.
    EXPECT_TRUE(IsLocalPath(QStringLiteral("FILE:///tmp/x")));
    EXPECT_FALSE(IsLocalPath(QStringLiteral("https://example.org/v/x")));
    EXPECT_FALSE(IsLocalPath(QStringLiteral("relative/name")));
    EXPECT_FALSE(IsLocalPath(QStringLiteral("C:\\Downloads\\setup.exe")));
}
