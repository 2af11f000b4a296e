// The remembered databases, automatic extensions, column choices and extension profiles
// of the settings, reached through the service locator.
#pragma once

#include "Kiv.System.Services.h"
#include <QString>
#include <QStringList>

#include <memory>

class TColumnsCache;
class TDbCache;
class TExtensionListExt;
class TExtensionProfileList;

class IDorvaneDbCacheSettings : public IInterface
{
public:
    static inline const QUuid IID{QStringLiteral("{C486D268-AA75-439B-94D6-74246D607EEE}")};

    virtual void SetDbCache(const TDbCache* value) = 0;
    [[nodiscard]] virtual TDbCache* GetDbCache() const = 0;
    virtual void SetAutoExtensions(const TExtensionListExt* value) = 0;
    [[nodiscard]] virtual TExtensionListExt* GetAutoExtensions() const = 0;
    [[nodiscard]] virtual TColumnsCache* GetColumnsCache() const = 0;
    virtual void SetColumnsCache(const TColumnsCache* value) = 0;
    virtual void SetExtensionProfiles(const TExtensionProfileList* value) = 0;
    [[nodiscard]] virtual TExtensionProfileList* GetExtensionProfiles() const = 0;
};

// The application's settings; raises "Service factory not found for " + the identifier
// before they are registered. Main thread.
[[nodiscard]] inline std::shared_ptr<IDorvaneDbCacheSettings> DorvaneDbCacheSettings()
{
    return GetService<IDorvaneDbCacheSettings>();
}
