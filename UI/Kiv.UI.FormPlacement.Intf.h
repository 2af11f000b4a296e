// The store of window placements, one key=placement-text line per form key, implemented
// by the application's settings object and saved with its file.
#pragma once

#include "Kiv.System.Services.h"

#include <QStringList>

class IPlacementSettings : public IInterface
{
public:
    static inline const QUuid IID{QStringLiteral("{80B652B5-549C-4CED-9206-6DA064889FBB}")};

    [[nodiscard]] virtual QStringList GetPlacements() const = 0;
    // Copies the lines.
    virtual void SetPlacements(const QStringList& value) = 0;
};
