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

private:
    bool FPortable;
};

// The ini file named after the executable, in its folder: "<folder>/<name>.ini".
[[nodiscard]] QString PortableIniFileName();

// Module steps: initialization (right after the base service's) stores a
// TDorvaneAppFolders as the service; finalization does nothing, the base module's
// finalization releases it.
void InitializeDorvaneAppFolders();
