// What the settings suites share: a fake home for the data folders (and so for the
// diagnostics level file), the modules the settings need, a pinned icon-title font and a
// key store kept in memory.
#pragma once

#include "Dorvane.AppFolders.h"
#include "Dorvane.Common.Modules.h"
#include "Dorvane.KeyStore.h"
#include "Dorvane.Settings.h"

#include "Kiv.AppFolders.h"
#include "Kiv.Controls.Modules.h"
#include "Kiv.Data.Modules.h"
#include "Kiv.SQLite.Modules.h"
#include "Kiv.System.Modules.h"
#include "Kiv.System.Services.h"

#include "ModuleScope.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

// Secrets in a map, as a desktop keyring would keep them between runs.
class TMemoryKeyStore : public IKeyStore
{
public:
    explicit TMemoryKeyStore(bool available = true) : FAvailable(available) {}
    bool Available() override { return FAvailable; }
    // Refuses while unavailable, leaving Entries and Writes as they were. Writing an id again
    // replaces its secret but still counts: two writes to one id leave one entry and add 2 to
    // Writes.
    bool Write(const QString& id, const QByteArray& secret) override
    {
        if (!FAvailable)
            return false;
        Entries[id] = secret;
        ++Writes;
        return true;
    }
    // Does not look at FAvailable, so entries stay readable in a store that refuses writes. An
    // absent id gives nullopt, which keeps it apart from a stored empty secret.
    std::optional<QByteArray> Read(const QString& id) override
    {
        const auto found = Entries.find(id);
        if (found == Entries.end())
            return std::nullopt;
        return found->second;
    }
    void Remove(const QString& id) override { Entries.erase(id); }

    std::map<QString, QByteArray> Entries;
    int Writes = 0;

private:
    bool FAvailable;
};

class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FHome.isValid());
        FOldHome = qgetenv("HOME");
        qputenv("HOME", FHome.path().toUtf8());
        SetAppFolders(std::make_shared<TDorvaneAppFolders>(FHome.filePath(QStringLiteral("none.ini"))));
        // Defaults first, so that a hook set by an earlier test cannot reach this one; the fixed
        // font then keeps results independent of the desktop's.
        SettingsHooks() = TSettingsHooks();
        SettingsHooks().IconTitleFont = [] {
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPointSize(9);
            return font;
        };
        FOldStore = SetKeyStore(Store);
    }
    void TearDown() override
    {
        // The key store, hooks, settings pointer, folders and HOME belong to the process and
        // outlive the fixture, so they are reset here for the next test.
        SetKeyStore(FOldStore);
        SettingsHooks() = TSettingsHooks();
        SetApplicationSettings(nullptr);
        SetAppFolders(nullptr);
        qputenv("HOME", FOldHome);
    }

    [[nodiscard]] QString Path(const QString& name) const { return FHome.filePath(name); }
    [[nodiscard]] static QByteArray ReadAll(const QString& fileName)
    {
        // A file that cannot be opened reads as empty, so a missing file and an empty one look
        // alike; a test that must tell them apart has to check existence itself.
        QFile file(fileName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::shared_ptr<TMemoryKeyStore> Store = std::make_shared<TMemoryKeyStore>();

private:
    // Declared above the module scopes, so the folder is removed after their modules are
    // finalized.
    QTemporaryDir FHome;
    QByteArray FOldHome;
    std::shared_ptr<IKeyStore> FOldStore;
    // The scopes start during construction, before SetUp changes HOME, and end after TearDown has
    // restored it.
    TModuleScope FSystem{KivSystemModules(), {"Kiv.System.Rtti", "Kiv.System.Services"}};
    TModuleScope FData{DlDataSetModules(), {"Kiv.DbCommon.TypeMappingExt"}};
    TModuleScope FSQLite{DlSQLiteModules(), {"Kiv.SQLite3.Extensions", "Kiv.SQLite3.ExtensionsExt"}};
    TModuleScope FControls{KivControlsModules(), {"Kiv.SynHighlighter", "Dorvane.SynHighlighters"}};
    TModuleScope FCommon{DorvaneCommonModules(),
                         {"Dorvane.DbCache", "Dorvane.ColumnsCache", "Dorvane.ExtensionProfiles",
                          "Dorvane.FileAssociations", "Dorvane.Settings"}};
};
