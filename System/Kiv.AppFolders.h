// Application folders: the one process-wide service that says where the per-user and the
// all-users data folders are. The base class knows no product; the application replaces
// the service with a subclass that names its sub-folder and may run portable.
#pragma once

#include <QString>

#include <memory>

class IAppFolders
{
public:
    virtual ~IAppFolders() = default;
    // The all-users data folder, with a trailing '/'.
    [[nodiscard]] virtual QString GetCommonDataPath() = 0;
    // The per-user data folder, with a trailing '/'.
    [[nodiscard]] virtual QString GetUserDataPath() = 0;
};

class TAppFolders : public IAppFolders
{
public:
    // Portable mode keeps every data file in the executable's folder. False here.
    [[nodiscard]] virtual bool IsPortable();
    // The product's folder below the shared data folders, with a trailing '/' when not
    // empty. Empty here.
    [[nodiscard]] virtual QString GetAppDir();
    // The executable's folder when portable, else the shared folder + '/' + GetAppDir().
    // Neither creates the folder.
    [[nodiscard]] QString GetCommonDataPath() override;
    [[nodiscard]] QString GetUserDataPath() override;
};

// The per-user data folder (XDG data home, e.g. ~/.local/share), without a trailing '/',
// or empty.
[[nodiscard]] QString GetAppDataFolder();
// The all-users data folder (the first XDG data dir, e.g. /usr/local/share), without a
// trailing '/', or empty.
[[nodiscard]] QString GetCommonAppDataFolder();

// The service: null before the module's initialization and after its finalization. Set at
// start-up on the main thread; read by any thread afterwards.
[[nodiscard]] std::shared_ptr<IAppFolders> AppFolders();
void SetAppFolders(std::shared_ptr<IAppFolders> folders);

// Module steps: initialization stores a TAppFolders, finalization releases the service.
void InitializeAppFolders();
void FinalizeAppFolders();
