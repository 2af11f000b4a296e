// The store of persisted control properties (grid heights, list widths) as key=value
// lines, implemented by the application's settings object and saved with its file.
#pragma once

#include "Kiv.System.Services.h"

#include <QStringList>

#include <memory>

class IPersistedProperties : public IInterface
{
public:
    static inline const QUuid IID{QStringLiteral("{6DF9189A-F474-4132-B69C-AABDA03A3DBF}")};

    [[nodiscard]] virtual QStringList GetStoredProperties() const = 0;
    // Copies the lines.
    virtual void SetStoredProperties(const QStringList& value) = 0;
};

// The registered store, or null when no settings object provides one. Main thread.
[[nodiscard]] inline std::shared_ptr<IPersistedProperties> PersistedProperties()
{
    return FindService<IPersistedProperties>();
}
