// Shared by the diagnostics suites: environment variables set for one test, a folders
// service rooted in a temporary folder, and reading a whole file as text.
#pragma once

#include "Kiv.AppFolders.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <optional>
#include <utility>

// Sets (or, with nullopt, unsets) an environment variable and restores it when destroyed.
class TScopedEnv
{
public:
    TScopedEnv(const char* name, const std::optional<QByteArray>& value)
        : FName(name), FHad(qEnvironmentVariableIsSet(name)), FOld(qgetenv(name))
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;
    ~TScopedEnv()
    {
        if (FHad)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }

private:
    const char* FName;
    bool FHad;
    QByteArray FOld;
};

// Both data paths are the given folder (with a trailing '/').
class TFolderAppFolders : public IAppFolders
{
public:
    explicit TFolderAppFolders(QString folder) : FFolder(std::move(folder) + u'/') {}
    QString GetCommonDataPath() override { return FFolder; }
    QString GetUserDataPath() override { return FFolder; }

private:
    QString FFolder;
};

// Makes a TFolderAppFolders the service for one test and removes it afterwards.
class TScopedAppFolders
{
public:
    explicit TScopedAppFolders(const QString& folder)
    {
        SetAppFolders(std::make_shared<TFolderAppFolders>(folder));
    }
    TScopedAppFolders(const TScopedAppFolders&) = delete;
    TScopedAppFolders& operator=(const TScopedAppFolders&) = delete;
    ~TScopedAppFolders() { SetAppFolders(nullptr); }
};

// A temporary folder that a death test's child shares with its parent: the child of the
// "threadsafe" style runs the test again from the start, and finds the parent's folder in
// the environment instead of making one of its own. Only the parent removes it.
class TSharedTempDir
{
public:
    TSharedTempDir()
    {
        const QByteArray inherited = qgetenv(Variable);
        if (!inherited.isEmpty()) {
            FPath = QString::fromLocal8Bit(inherited);
            return;
        }
        FOwn.emplace();
        FPath = FOwn->path();
        qputenv(Variable, FPath.toLocal8Bit());
    }
    TSharedTempDir(const TSharedTempDir&) = delete;
    TSharedTempDir& operator=(const TSharedTempDir&) = delete;
    ~TSharedTempDir()
    {
        if (FOwn)
            qunsetenv(Variable);
    }

    [[nodiscard]] const QString& path() const noexcept { return FPath; }
    [[nodiscard]] QString filePath(const QString& name) const { return FPath + u'/' + name; }

private:
    static constexpr const char* Variable = "DORVANE_TEST_SHARED_DIR";
    std::optional<QTemporaryDir> FOwn;
    QString FPath;
};

inline QByteArray ReadWholeFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
