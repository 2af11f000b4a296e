// The application's own folders: the product's sub-folder of the shared data folders, or
// the executable's folder when the ini file beside the executable says it runs portable.
#pragma once

#include "Kiv.AppFolders.h"

class TDorvaneAppFolders : public TAppFolders
{
public:
    // Reads [Settings] Portable of iniFileName once (default False; see PortableIniFileName).
    explicit TDorvaneAppFolders(const QString& iniFileName);

    [[nodiscard]] bool IsPortable() override;
    // "Dorvane/Kestrin 6 - 64bit/".
    [[nodiscard]] QString GetAppDir() override;
    // The executable's folder when portable; else the installation's shared folder
    // (InstalledCommonDataFolder) when it exists, else the first system data folder +
    // GetAppDir().
    [[nodiscard]] QString GetCommonDataPath() override;

private:
    bool FPortable;
};

// The ini file named after the executable, in its folder: "<folder>/<name>.ini".
[[nodiscard]] QString PortableIniFileName();

// [Settings] Portable of the ini file (default False; a non-zero number is true); a
// missing file, section or key gives false. Reads the file anew each call.
[[nodiscard]] bool ReadPortableFlag(const QString& iniFileName);
[[nodiscard]] bool ReadPortableFlag();

// "<prefix>/share/Dorvane/Kestrin 6 - 64bit/", prefix being the parent of exeFolder, when
// that folder exists (an installed program ships its shared files there); else empty.
[[nodiscard]] QString InstalledCommonDataFolder(const QString& exeFolder);

// The installed service's folders, with a trailing '/' (a TDorvaneAppFolders on the ini
// beside the executable when none is installed). Any thread after start-up.
[[nodiscard]] QString UserDataFolder();
[[nodiscard]] QString CommonDataFolder();

// The first previous-version settings folder holding a "Settings.json": below the user's
// data folder "Dorvane/Kestrin 5 - 64bit/Settings/", then ".../Kestrin 5 - 32bit/...";
// empty when neither has one.
[[nodiscard]] QString FindPreviousSettingsFolder();
// Empty when portable or when UserDataFolder() already holds "Settings/Settings.json";
// otherwise FindPreviousSettingsFolder().
[[nodiscard]] QString PreviousSettingsToImport();
// Copies every file directly in folder (not its sub-folders) into UserDataFolder() +
// "Settings/", replacing files of the same name; each copy is written whole or not at
// all. Nothing when folder does not exist. Throws EInOutError "<file>: <system message>"
// at the first file that cannot be copied; the files copied before it stay. Main thread.
void ImportPreviousSettings(const QString& folder);

// Module steps: initialization (right after the base service's) stores a
// TDorvaneAppFolders as the service; finalization does nothing, the base module's
// finalization releases it.
void InitializeDorvaneAppFolders();
