/*
 * Saves and reloads settings that carry encryption keys and compares three views of them: the
 * getters, the bytes of the settings file and the entries of the fixture's key store. Saving puts
 * a key into the store and writes a "keyring:" reference to the file; loading follows the
 * reference back to the key. The cases cover unchanged, cleared, plain-text and lost keys and a
 * store that is not available. The last test leaves the settings out and talks to the desktop's
 * Secret Service, skipping itself where none answers.
 */
#include "Dorvane.Settings.h"

#include "SettingsTestSupport.h"
#include "TestPrinters.h"

#include <QDir>
#include <QFile>

namespace {

const QString DefaultKey = QStringLiteral("Geheim-Schlüssel 7");
const QString DbKey = QStringLiteral("x'0A1B2C3D4E5F'");
// The same six bytes that the hex digits of DbKey spell, so the leak search also finds a key that
// was decoded before it was written.
const QByteArray DbKeyBytes("\x0A\x1B\x2C\x3D\x4E\x5F", 6);

// Gives settings two keys at once, one on the cached database and one on the database attached to
// it. The returned pointer is borrowed: the cache list owns the item.
TDbCacheItem* AddDatabase(TDorvaneSettings& settings, const QString& key)
{
    auto item = MakeOwned<TDbCacheItem>();
    item->SetFileName(QStringLiteral("/data/geheim.db"));
    item->SetAliasName(QStringLiteral("geheim"));
    item->SetEncryptionKey(key);
    auto attached = MakeOwned<TDbItem>();
    attached->SetFileName(QStringLiteral("/data/other.db"));
    attached->SetAliasName(QStringLiteral("other"));
    attached->SetEncryptionKey(QStringLiteral("x'FFEE'"));
    item->DbItems()->Add(std::move(attached));
    // The raw pointer has to be taken before the move, which leaves item empty.
    TDbCacheItem* added = item.get();
    settings.GetDbCache()->Add(std::move(item));
    return added;
}

// Every form in which a secret could leak into the file.
QList<QByteArray> Forms(const QByteArray& secret)
{
    return {secret, secret.toHex(), secret.toHex().toUpper(), secret.toBase64(),
            secret.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)};
}

class SettingsKeys : public SettingsTest
{
protected:
    QString File() const { return Path(QStringLiteral("Settings/Settings.json")); }
    void WriteFile(const QByteArray& bytes) const
    {
        QDir().mkpath(Path(QStringLiteral("Settings")));
        QFile file(File());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

} // namespace

TEST_F(SettingsKeys, FileHoldsReferencesAndReopenRestoresTheKeys)
{
    {
        TDorvaneSettings settings;
        settings.SetDefaultEncryptionKey(DefaultKey);
        AddDatabase(settings, DbKey);
        SaveSettingsFile(settings, File());
        EXPECT_EQ(settings.GetDefaultEncryptionKey(), DefaultKey);
        EXPECT_EQ(settings.GetDbCache()->Items(0)->EncryptionKey(), DbKey);
    }
    const QByteArray file = ReadAll(File());
    // Both database keys are searched for as raw bytes too, and DbKey's digits also without the
    // x'' around them.
    for (const QByteArray& secret : {DefaultKey.toUtf8(), DbKey.toUtf8(), DbKeyBytes,
                                     QByteArray("0A1B2C3D4E5F"), QByteArray("\xFF\xEE", 2)}) {
        for (const QByteArray& form : Forms(secret))
            EXPECT_FALSE(file.contains(form)) << form.toStdString();
    }
    EXPECT_TRUE(file.contains("\"DefaultEncryptionKey\":\"keyring:"));
    // One entry each for the default key, the cached database and the attached one.
    EXPECT_EQ(Store->Entries.size(), 3U);

    TDorvaneSettings back;
    ASSERT_TRUE(LoadSettingsFile(back, File()));
    EXPECT_EQ(back.GetDefaultEncryptionKey(), DefaultKey);
    ASSERT_EQ(back.GetDbCache()->Count(), 1);
    EXPECT_EQ(back.GetDbCache()->Items(0)->EncryptionKey(), DbKey);
    EXPECT_EQ(back.GetDbCache()->Items(0)->DbItems()->Items(0)->EncryptionKey(), QStringLiteral("x'FFEE'"));

    // The count is taken after the load, so a write during the second save would show. The file
    // must also come out byte for byte the same, which means the references keep their entry
    // names.
    const int writes = Store->Writes;
    SaveSettingsFile(back, File());
    EXPECT_EQ(Store->Writes, writes); // nothing changed: nothing written to the keyring
    EXPECT_EQ(ReadAll(File()), file);
}

TEST_F(SettingsKeys, ForgottenKeyLeavesTheKeyring)
{
    TDorvaneSettings settings;
    settings.SetDefaultEncryptionKey(DefaultKey);
    TDbCacheItem* item = AddDatabase(settings, DbKey);
    SaveSettingsFile(settings, File());
    ASSERT_EQ(Store->Entries.size(), 3U);
    // Clearing a key in memory is not enough to check: the entries are counted after the next
    // save, when two of the three must be gone.
    settings.SetDefaultEncryptionKey(QString());
    item->SetEncryptionKey(QString());
    SaveSettingsFile(settings, File());
    EXPECT_EQ(Store->Entries.size(), 1U); // the attached database's key stays
    for (const auto& [id, secret] : Store->Entries)
        EXPECT_EQ(secret, QByteArray("x'FFEE'")) << id.toStdString();
}

TEST_F(SettingsKeys, PlainKeyOfAnOlderFileIsReadAndWrittenBackAsReference)
{
    // Both keys stand here as plain text, without the "keyring:" prefix, and must load as they
    // are.
    WriteFile("{\"Type\":\"TDorvaneSettings\",\"Value\":{\"DefaultEncryptionKey\":\"alt\","
              "\"DbCache\":{\"Type\":\"TDbCache\",\"Value\":{\"Items\":[{\"Type\":\"TDbCacheItem\",\"Value\":"
              "{\"FileName\":\"/data/x.db\",\"AliasName\":\"x\",\"EncryptionKey\":\"x'0A0B'\"}}]}}}}\r\n");
    TDorvaneSettings settings;
    ASSERT_TRUE(LoadSettingsFile(settings, File()));
    EXPECT_EQ(settings.GetDefaultEncryptionKey(), QStringLiteral("alt"));
    EXPECT_EQ(settings.GetDbCache()->Items(0)->EncryptionKey(), QStringLiteral("x'0A0B'"));
    SaveSettingsFile(settings, File());
    const QByteArray file = ReadAll(File());
    EXPECT_FALSE(file.contains("x'0A0B'"));
    EXPECT_FALSE(file.contains("\"alt\""));
    EXPECT_TRUE(file.contains("\"EncryptionKey\":\"keyring:db-"));
}

TEST_F(SettingsKeys, ReferenceWhoseEntryIsGoneGivesNoKeyAndStays)
{
    WriteFile(
        "{\"Type\":\"TDorvaneSettings\",\"Value\":{\"DefaultEncryptionKey\":\"keyring:lost-entry\"}}\r\n");
    TDorvaneSettings settings;
    ASSERT_TRUE(LoadSettingsFile(settings, File()));
    EXPECT_EQ(settings.GetDefaultEncryptionKey(), QString());
    // The lost reference has to survive this save although the key reads as empty, so a keyring
    // that lacks the entry for now does not cost the user the link.
    SaveSettingsFile(settings, File());
    EXPECT_TRUE(ReadAll(File()).contains("\"DefaultEncryptionKey\":\"keyring:lost-entry\""));
    // A real value followed by an empty one counts as the user's own change, and that does drop
    // the old reference.
    settings.SetDefaultEncryptionKey(QStringLiteral("new"));
    settings.SetDefaultEncryptionKey(QString());
    SaveSettingsFile(settings, File());
    EXPECT_TRUE(ReadAll(File()).contains("\"DefaultEncryptionKey\":\"\""));
}

TEST_F(SettingsKeys, WithoutAKeyringNothingIsStored)
{
    auto none = std::make_shared<TMemoryKeyStore>(false);
    // Replaces the fixture's store before the settings are filled and saved.
    SetKeyStore(none);
    TDorvaneSettings settings;
    settings.SetDefaultEncryptionKey(DefaultKey);
    AddDatabase(settings, DbKey);
    SaveSettingsFile(settings, File());
    const QByteArray file = ReadAll(File());
    EXPECT_FALSE(file.contains("keyring:"));
    EXPECT_FALSE(file.contains(DefaultKey.toUtf8()));
    EXPECT_FALSE(file.contains("0A1B2C3D4E5F"));
    EXPECT_TRUE(file.contains("\"DefaultEncryptionKey\":\"\""));
    EXPECT_EQ(KeyStore().UnavailableText(),
              QStringLiteral("Encryption keys cannot be remembered: no desktop keyring is available."));
    EXPECT_EQ(settings.GetDefaultEncryptionKey(), DefaultKey); // the running program keeps it
}

TEST(DesktopKeyStore, RoundTripThroughTheSecretService)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "no session bus, so no Secret Service keyring to test against";
    TDesktopKeyStore store(5000);
    if (!store.Available())
        GTEST_SKIP() << "no Secret Service keyring answers on the session bus";
    const QString id = NewKeyEntryId();
    // The length is given because the second byte is zero: without it the array would end after
    // "s".
    ASSERT_TRUE(store.Write(id, QByteArray("s\0e\xC3\xA4", 5)));
    EXPECT_EQ(store.Read(id), std::optional<QByteArray>(QByteArray("s\0e\xC3\xA4", 5)));
    store.Remove(id);
    // A removed entry reads as no value, which differs from an entry holding an empty secret.
    EXPECT_EQ(store.Read(id), std::nullopt);
}
