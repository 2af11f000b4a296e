// The per-database layout texts (the query builder's and the diagram's) that live while
// the database is open, reached through the service locator so that views need not know
// who keeps them.
#pragma once

#include "Kiv.System.Services.h"

#include <QString>
#include <QUuid>

#include <memory>

class ILayoutCache : public IInterface
{
public:
    static inline const QUuid IID{"{A866EA1B-3556-4C6C-88EC-D117AC9A533B}"};

    // The stored text for the key, or the empty text. Keys compare exactly.
    [[nodiscard]] virtual QString GetLayout(const QString& Alias) const = 0;
    virtual void SetLayout(const QString& Alias, const QString& Value) = 0;
};

// The key of a database's diagram layout: the alias, the character 1, then "erdiagram".
[[nodiscard]] QString DiagramLayoutKey(const QString& Alias);

// The open-database list as layout store. The reference does not own the list. Raises
// "Service factory not found for " and the identifier while no list exists. Main thread.
[[nodiscard]] std::shared_ptr<ILayoutCache> LayoutCache();
