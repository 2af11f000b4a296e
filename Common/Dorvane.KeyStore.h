// Where remembered encryption keys go: the desktop keyring, never the settings file. The
// file holds only "keyring:" + an entry id that says nothing about the key; without a
// keyring keys are not remembered at all.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// The prefix of a key reference in the settings file.
inline const QString KeyReferencePrefix = QStringLiteral("keyring:");
// What the options page says when keys cannot be remembered.
inline const QString NoKeyringText =
    QStringLiteral("Encryption keys cannot be remembered: no desktop keyring is available.");

// A store of secrets by entry id. Calls may block (at most a few seconds). Main thread.
class IKeyStore
{
public:
    virtual ~IKeyStore() = default;
    // Whether secrets can be kept at all.
    [[nodiscard]] virtual bool Available() = 0;
    // False when the secret could not be stored.
    [[nodiscard]] virtual bool Write(const QString& id, const QByteArray& secret) = 0;
    // The secret, or nothing when the entry is gone or the store cannot be reached.
    [[nodiscard]] virtual std::optional<QByteArray> Read(const QString& id) = 0;
    virtual void Remove(const QString& id) = 0;
    // NoKeyringText when not Available(), else empty.
    [[nodiscard]] QString UnavailableText();
};

// The desktop keyring through the Secret Service (qtkeychain, no plain-text fallback);
// each call waits at most timeoutMs for the service.
class TDesktopKeyStore : public IKeyStore
{
public:
    explicit TDesktopKeyStore(int timeoutMs = 5000);

    [[nodiscard]] bool Available() override;
    [[nodiscard]] bool Write(const QString& id, const QByteArray& secret) override;
    [[nodiscard]] std::optional<QByteArray> Read(const QString& id) override;
    void Remove(const QString& id) override;

private:
    int FTimeoutMs;
    std::optional<bool> FAvailable; // asked once
};

// The process-wide store: a TDesktopKeyStore unless one was installed. Main thread.
[[nodiscard]] IKeyStore& KeyStore();
// Installs store (null puts the desktop one back); returns the previous one.
std::shared_ptr<IKeyStore> SetKeyStore(std::shared_ptr<IKeyStore> store);

// A new entry id for a key reference: random, so it tells nothing about the key.
[[nodiscard]] QString NewKeyEntryId();
