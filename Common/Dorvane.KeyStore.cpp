/*
 * Keeps secrets in the desktop keyring and turns qtkeychain's asynchronous jobs into blocking
 * calls. TDesktopKeyStore builds a job for each operation and passes it to RunJob, which waits in
 * a nested event loop; Write, Read and Remove first ask Available, which probes the keyring once.
 * Installed holds the shared store, which KeyStore creates on first use and SetKeyStore replaces.
 */
#include "Dorvane.KeyStore.h"

#include <QEventLoop>
#include <QTimer>
#include <QUuid>

#include <qt6keychain/keychain.h>

#include <functional>

namespace {

const QString ServiceName = QStringLiteral("Dorvane");

std::shared_ptr<IKeyStore>& Installed()
{
    static std::shared_ptr<IKeyStore> store;
    return store;
}

// Runs the job to its end or until the time is up; answers its error, or OtherError on
// time-out. onDone reads the job's result while it still exists: the job frees itself
// once it finishes, also after a time-out (then nothing here hears it any more).
QKeychain::Error RunJob(QKeychain::Job* job, int timeoutMs,
                        const std::function<void(QKeychain::Job&)>& onDone = {})
{
    QEventLoop loop;
    QKeychain::Error result = QKeychain::OtherError;
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* done) {
        finished = true;
        result = done->error();
        if (onDone && result == QKeychain::NoError)
            onDone(*done);
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    // The job may finish within start; its quit would then come before exec and be lost, and the
    // wait would last until the timer.
    if (!finished)
        loop.exec();
    return result;
}

} // namespace

QString IKeyStore::UnavailableText()
{
    return Available() ? QString() : NoKeyringText;
}

TDesktopKeyStore::TDesktopKeyStore(int timeoutMs) : FTimeoutMs(timeoutMs) {}

bool TDesktopKeyStore::Available()
{
    // The answer is kept for the life of this object, a time-out included, so a keyring that
    // appears later is noticed only by a new store.
    if (!FAvailable) {
        auto* job = new QKeychain::ReadPasswordJob(ServiceName);
        job->setInsecureFallback(false);
        job->setKey(QStringLiteral("availability-probe"));
        const QKeychain::Error error = RunJob(job, FTimeoutMs);
        // A missing entry still proves that the keyring answered, so the probe need not find
        // anything.
        FAvailable = error == QKeychain::NoError || error == QKeychain::EntryNotFound;
    }
    return *FAvailable;
}

bool TDesktopKeyStore::Write(const QString& id, const QByteArray& secret)
{
    if (!Available())
        return false;
    auto* job = new QKeychain::WritePasswordJob(ServiceName);
    job->setInsecureFallback(false);
    job->setKey(id);
    job->setBinaryData(secret);
    return RunJob(job, FTimeoutMs) == QKeychain::NoError;
}

std::optional<QByteArray> TDesktopKeyStore::Read(const QString& id)
{
    if (!Available())
        return std::nullopt;
    auto* job = new QKeychain::ReadPasswordJob(ServiceName);
    job->setInsecureFallback(false);
    job->setKey(id);
    std::optional<QByteArray> secret;
    // The callback runs only on success, so an error or a time-out leaves secret empty.
    RunJob(job, FTimeoutMs, [&](QKeychain::Job& done) {
        secret = static_cast<QKeychain::ReadPasswordJob&>(done).binaryData();
    });
    return secret;
}

void TDesktopKeyStore::Remove(const QString& id)
{
    if (!Available())
        return;
    auto* job = new QKeychain::DeletePasswordJob(ServiceName);
    job->setInsecureFallback(false);
    job->setKey(id);
    (void)RunJob(job, FTimeoutMs);
}

IKeyStore& KeyStore()
{
    std::shared_ptr<IKeyStore>& store = Installed();
    if (!store)
        store = std::make_shared<TDesktopKeyStore>();
    return *store;
}

std::shared_ptr<IKeyStore> SetKeyStore(std::shared_ptr<IKeyStore> store)
{
    // A null store leaves the slot empty, and KeyStore then makes a new desktop store, which
    // probes again. References got from KeyStore earlier stay valid only while someone holds the
    // old store.
    std::shared_ptr<IKeyStore> old = std::move(Installed());
    Installed() = std::move(store);
    return old;
}

QString NewKeyEntryId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}
