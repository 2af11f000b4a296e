/*
 * Keeps the process-wide folder service behind a mutex and builds the data paths from Qt's
 * standard locations. The path methods ask the virtual IsPortable and GetAppDir, so a subclass
 * that overrides just those two changes both paths. AppFolders hands out a shared pointer, which
 * keeps a service alive for its caller even after SetAppFolders replaces it.
 */
#include "Kiv.AppFolders.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <mutex>
#include <utility>

namespace {

std::mutex ServiceLock;
std::shared_ptr<IAppFolders> Service; // guarded by ServiceLock

QString WithDelimiter(const QString& folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

} // namespace

bool TAppFolders::IsPortable()
{
    return false;
}

QString TAppFolders::GetAppDir()
{
    return QString();
}

QString TAppFolders::GetCommonDataPath()
{
    if (IsPortable())
        return WithDelimiter(QCoreApplication::applicationDirPath());
    return WithDelimiter(GetCommonAppDataFolder()) + GetAppDir();
}

QString TAppFolders::GetUserDataPath()
{
    if (IsPortable())
        return WithDelimiter(QCoreApplication::applicationDirPath());
    return WithDelimiter(GetAppDataFolder()) + GetAppDir();
}

QString GetAppDataFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    return folder;
}

QString GetCommonAppDataFolder()
{
    const QString user = GetAppDataFolder();
    const QStringList all = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    for (QString folder : all) {
        while (folder.size() > 1 && folder.endsWith(u'/'))
            folder.chop(1);
        // Both sides are trimmed alike, so the user's own entry is recognised and skipped: from
        // ~/.local/share, /usr/local/share, /usr/share the answer is /usr/local/share.
        if (folder != user)
            return folder;
    }
    return QString();
}

std::shared_ptr<IAppFolders> AppFolders()
{
    const std::lock_guard<std::mutex> lock(ServiceLock);
    return Service;
}

void SetAppFolders(std::shared_ptr<IAppFolders> folders)
{
    // Declared outside the locked block so that the old service is released after the unlock; its
    // destructor could then call AppFolders without deadlocking.
    std::shared_ptr<IAppFolders> old;
    {
        const std::lock_guard<std::mutex> lock(ServiceLock);
        old = std::exchange(Service, std::move(folders));
    }
}

void InitializeAppFolders()
{
    SetAppFolders(std::make_shared<TAppFolders>());
}

void FinalizeAppFolders()
{
    SetAppFolders(nullptr);
}
