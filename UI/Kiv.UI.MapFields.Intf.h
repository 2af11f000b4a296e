// The column mapping of a paste as a service: the grid's paste asks it which clipboard
// column feeds which field when the names do not simply match.
#pragma once

#include "Kiv.System.Services.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>

class TDataSet;

class IMapFields : public IInterface
{
public:
    static inline const QUuid IID{QStringLiteral("{93EE93E7-4874-41FA-9D6C-2FC0BF14BE38}")};

    // True on OK with sourceFields[i] feeding destFields[i], unmapped fields left out;
    // false with both lists empty when the user cancelled or closed the window.
    [[nodiscard]] virtual bool DataMapFields(TDataSet* sourceDataSet, TDataSet* destDataSet,
                                             QStringList& sourceFields, QStringList& destFields,
                                             const QString& prompt) = 0;
};

// The registered service; raises "Service factory not found for " followed by the
// identifier when none is registered. Main thread.
[[nodiscard]] std::shared_ptr<IMapFields> MapFields();
