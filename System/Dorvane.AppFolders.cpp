/*
 * Decides where the application's shared and per-user data live, and brings over settings from an
 * earlier installation. The portable flag is read from the ini file once, when TDorvaneAppFolders
 * is constructed, and steers the paths from then on; GetUserDataPath is inherited and reaches the
 * overrides here through virtual calls. The free functions ask the installed service, or a
 * temporary default. For an import, PreviousSettingsToImport picks the folder and
 * ImportPreviousSettings then copies its files.
 */
#include "Dorvane.AppFolders.h"

#include "Kiv.System.Download.h"
#include "Kiv.System.IniFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <array>

namespace {

const QString AppDir = QStringLiteral("Dorvane/Kestrin 6 - 64bit/");

QString WithDelimiter(const QString& folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

QString ExeFolder()
{
    return WithDelimiter(QCoreApplication::applicationDirPath());
}

// The fallback object is not stored as the service, so without one each call builds a new object
// and reads the ini file again.
std::shared_ptr<IAppFolders> InstalledOrDefault()
{
    if (std::shared_ptr<IAppFolders> folders = AppFolders())
        return folders;
    return std::make_shared<TDorvaneAppFolders>(PortableIniFileName());
}

bool IsPortableService(IAppFolders& folders)
{
    // A service that does not derive from TAppFolders has no portable flag to ask, so it counts as
    // not portable.
    auto* own = dynamic_cast<TAppFolders*>(&folders);
    return own && own->IsPortable();
}

// Reads the whole source and replaces target in one rename, so a failure never leaves a
// half-written settings file behind.
void CopyFileReplacing(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw EInOutError(source + QStringLiteral(": ") + in.errorString());
    const QByteArray bytes = in.readAll();
    // readAll may return only part of the data after a failure, so the error state is checked
    // before target is touched.
    if (in.error() != QFileDevice::NoError)
        throw EInOutError(source + QStringLiteral(": ") + in.errorString());
    QSaveFile out(target);
    // Flushed before the commit: QSaveFile's commit drops the error of its last flush.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush() || !out.commit())
        throw EInOutError(target + QStringLiteral(": ") + out.errorString());
}

} // namespace

TDorvaneAppFolders::TDorvaneAppFolders(const QString& iniFileName) : FPortable(ReadPortableFlag(iniFileName))
{}

bool TDorvaneAppFolders::IsPortable()
{
    return FPortable;
}

QString TDorvaneAppFolders::GetAppDir()
{
    return AppDir;
}

QString TDorvaneAppFolders::GetCommonDataPath()
{
    if (IsPortable())
        return ExeFolder();
    const QString installed = InstalledCommonDataFolder(ExeFolder());
    if (!installed.isEmpty())
        return installed;
    return TAppFolders::GetCommonDataPath();
}

QString PortableIniFileName()
{
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    // completeBaseName drops only the last suffix: /opt/x/Tool.a.bin gives /opt/x/Tool.a.ini.
    return exe.absolutePath() + u'/' + exe.completeBaseName() + QStringLiteral(".ini");
}

bool ReadPortableFlag(const QString& iniFileName)
{
    return TIniFile(iniFileName).ReadBool(QStringLiteral("Settings"), QStringLiteral("Portable"), false);
}

bool ReadPortableFlag()
{
    return ReadPortableFlag(PortableIniFileName());
}

QString InstalledCommonDataFolder(const QString& exeFolder)
{
    QDir prefix(exeFolder);
    // For exeFolder /usr/bin/ the prefix becomes /usr and the candidate /usr/share/ plus AppDir;
    // cdUp fails at the root, which has no parent.
    if (!prefix.cdUp())
        return QString();
    const QString folder = WithDelimiter(prefix.absolutePath()) + QStringLiteral("share/") + AppDir;
    return QFileInfo(folder).isDir() ? folder : QString();
}

QString UserDataFolder()
{
    return InstalledOrDefault()->GetUserDataPath();
}

QString CommonDataFolder()
{
    return InstalledOrDefault()->GetCommonDataPath();
}

QString FindPreviousSettingsFolder()
{
    static constexpr std::array<const char*, 2> Previous{"Dorvane/Kestrin 5 - 64bit/Settings/",
                                                         "Dorvane/Kestrin 5 - 32bit/Settings/"};
    const QString base = WithDelimiter(GetAppDataFolder());
    for (const char* sub : Previous) {
        const QString folder = base + QLatin1String(sub);
        if (QFileInfo(folder + QStringLiteral("Settings.json")).isFile())
            return folder;
    }
    return QString();
}

QString PreviousSettingsToImport()
{
    const std::shared_ptr<IAppFolders> folders = InstalledOrDefault();
    if (IsPortableService(*folders))
        return QString();
    if (QFileInfo::exists(folders->GetUserDataPath() + QStringLiteral("Settings/Settings.json")))
        return QString();
    return FindPreviousSettingsFolder();
}

void ImportPreviousSettings(const QString& folder)
{
    const QString target = UserDataFolder() + QStringLiteral("Settings/");
    // The copies need this folder; it is requested before the source is checked, so even when
    // nothing is copied.
    QDir().mkpath(target);
    const QDir source(folder);
    // The empty test is separate because a QDir on an empty path means the current directory,
    // whose files would otherwise be copied.
    if (folder.isEmpty() || !source.exists())
        return;
    const QFileInfoList files = source.entryInfoList(QDir::Files | QDir::Hidden, QDir::NoSort);
    for (const QFileInfo& file : files)
        CopyFileReplacing(file.absoluteFilePath(), target + file.fileName());
}

void InitializeDorvaneAppFolders()
{
    // Has to run after InitializeAppFolders, which would otherwise replace this object with a
    // plain TAppFolders.
    SetAppFolders(std::make_shared<TDorvaneAppFolders>(PortableIniFileName()));
}
