// The painter of the current application skin: the few colours that controls painting
// themselves (editors, grids) take from it, and the signal that tells them the skin
// changed. Without a registered painter the controls use the native palette.
#pragma once

#include "Kiv.UI.ColorTools.h"

#include <QObject>

class ISkinPainter
{
public:
    virtual ~ISkinPainter() = default;

    [[nodiscard]] virtual TColor DefaultContentColor() const = 0;
    [[nodiscard]] virtual TColor DefaultContentTextColor() const = 0;
    [[nodiscard]] virtual TColor DefaultHeaderColor() const = 0;
    [[nodiscard]] virtual TColor DefaultGridLineColor() const = 0;
};

// Lives from module initialization to finalization. Main thread.
class TSkinPainterRegistry : public QObject
{
    Q_OBJECT

public:
    TSkinPainterRegistry() = default;

    // The current painter, null for the native look; not owned.
    [[nodiscard]] ISkinPainter* Painter() const noexcept { return FPainter; }
    // Takes the painter (null for none) and announces the change; the caller keeps it
    // alive until it is replaced.
    void SetPainter(ISkinPainter* painter);

signals:
    void SkinChanged();

private:
    ISkinPainter* FPainter = nullptr;
};

// The registry, null outside the module's lifetime.
[[nodiscard]] TSkinPainterRegistry* SkinPainterRegistry() noexcept;
// The current painter, null without a skin (or outside the module's lifetime).
[[nodiscard]] ISkinPainter* GetSkinPainter() noexcept;

void InitializeSkinPainter();
void FinalizeSkinPainter() noexcept;
