// An HTTPS server on 127.0.0.1 for the update tests: its certificate is made for the run
// with openssl and trusted through the default TLS configuration while the server lives
// (verification stays on). Paths answer with a body, stall after the head, or never answer.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QMap>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTemporaryDir>

// Fill Routes, call Start and check that it returned an empty string before sending requests. The
// object must outlive the requests, since its destructor stops listening and withdraws the trust.
// Sockets are served by signal handlers, so the thread that owns the server has to run an event
// loop.
class THttpsTestServer : public QObject
{
public:
    enum TMode
    {
        Serve,     // head and whole body
        HalfStall, // head announcing the body, half of it, then nothing
        Silent,    // the request is read, nothing is sent
    };
    struct TRoute
    {
        QByteArray Body;
        TMode Mode = Serve;
    };

    THttpsTestServer()
    {
        // One signal may stand for several waiting connections, so the queue is drained until it
        // returns null.
        connect(&FServer, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = FServer.nextPendingConnection())
                Accept(socket);
        });
    }
    ~THttpsTestServer() override
    {
        FServer.close();
        // The old configuration is put back only if Start got as far as replacing it. Before that
        // FOldDefault is an empty object that must not become the default.
        if (FTrusted)
            QSslConfiguration::setDefaultConfiguration(FOldDefault);
    }

    // Makes the certificate, trusts it and listens; the reason when that fails.
    QString Start()
    {
        // The early exits up to the certificate files change no process-wide state, so a caller
        // can skip its test on a non-empty result.
        if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
            return QStringLiteral("openssl is not installed");
        if (!QSslSocket::supportsSsl())
            return QStringLiteral("Qt has no TLS backend");
        const QString key = FDir.filePath(QStringLiteral("key.pem"));
        const QString cert = FDir.filePath(QStringLiteral("cert.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                       QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("1"),
                       QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1")});
        // waitForFinished is also false when the program could not be started or needed more than
        // a minute.
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
            return QStringLiteral("openssl failed: ") +
                   QString::fromLocal8Bit(openssl.readAllStandardError());
        QFile keyFile(key);
        QFile certFile(cert);
        if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly))
            return QStringLiteral("no certificate files");
        const QSslCertificate certificate(certFile.readAll(), QSsl::Pem);
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(certificate);
        config.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem));
        // Concerns the server's side alone: clients are not asked for a certificate. The client
        // still verifies this server's.
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        FServer.setSslConfiguration(config);
        // Saved before the change, so that the destructor can restore exactly what was set.
        FOldDefault = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusted = FOldDefault;
        // The certificate is self-signed, so it serves as its own authority. It is added to the
        // existing ones, and connections set up from the default configuration after this point
        // accept it.
        trusted.addCaCertificate(certificate);
        QSslConfiguration::setDefaultConfiguration(trusted);
        // Set before listening, so that a failed listen still has the trust withdrawn by the
        // destructor.
        FTrusted = true;
        // Port 0 lets the system choose a free port, so parallel runs do not collide. Port()
        // reports the choice.
        if (!FServer.listen(QHostAddress::LocalHost, 0))
            return QStringLiteral("cannot listen: ") + FServer.errorString();
        return QString();
    }

    [[nodiscard]] int Port() const { return FServer.serverPort(); }
    [[nodiscard]] QString URL(const QString& path) const
    {
        return QStringLiteral("https://127.0.0.1") + path;
    }
    // Counts complete request heads, including those answered with 404 and those on Silent routes.
    [[nodiscard]] int Requests() const { return FRequests; }

    // The key is the request target exactly as sent, including a query string. It is looked up on
    // each request, so a test may change routes between requests.
    QMap<QByteArray, TRoute> Routes;

private:
    void Accept(QTcpSocket* socket)
    {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            // A request head can arrive in pieces, so the bytes are collected per socket until the
            // empty line. After "GET /a HTTP/1.1\r\n" alone the search gives -1 and the handler
            // waits for more.
            QByteArray& buffer = FBuffers[socket];
            buffer += socket->readAll();
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            ++FRequests;
            // "GET /a HTTP/1.1" splits into three words, the second being the path. A line without
            // a space gives an empty path.
            const QList<QByteArray> words = buffer.left(buffer.indexOf("\r\n")).split(' ');
            // The words are copies, so the buffer can be emptied here. Otherwise the next bytes on
            // this connection would find the old head again and count it twice.
            buffer.clear();
            const QByteArray path = words.size() > 1 ? words[1] : QByteArray();
            const auto found = Routes.constFind(path);
            if (found == Routes.constEnd()) {
                socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
                return;
            }
            // The connection stays open without an answer, so the client has to end the wait
            // itself.
            if (found->Mode == Silent)
                return;
            // The full body size is announced for HalfStall as well. With 1000 bytes, 500 are sent
            // and the client goes on waiting for the rest.
            const QByteArray head =
                "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(found->Body.size()) +
                "\r\nConnection: close\r\n\r\n";
            if (found->Mode == HalfStall) {
                socket->write(head + found->Body.left(found->Body.size() / 2));
                return;
            }
            socket->write(head + found->Body);
            // Qt writes out the pending bytes before it closes, so the body is not cut off.
            // HalfStall skips this, because a closed connection would look like an error and not
            // like a stall.
            socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // The entry is removed before the socket goes, so no buffer remains under a pointer
            // that a later socket might reuse. deleteLater is needed because the socket is still
            // emitting this signal.
            FBuffers.remove(socket);
            socket->deleteLater();
        });
    }

    // Holds the key and certificate files and removes them when the server is destroyed.
    QTemporaryDir FDir;
    QSslServer FServer;
    QSslConfiguration FOldDefault;
    bool FTrusted = false;
    int FRequests = 0;
    QMap<QTcpSocket*, QByteArray> FBuffers;
};
