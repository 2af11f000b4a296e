/*
 * Owns the single registry through which controls find the current skin painter and hear of its
 * replacement.
 */
#include "Kiv.UI.SkinPainter.h"

#include <memory>

namespace {

std::unique_ptr<TSkinPainterRegistry> GRegistry; // main thread only

} // namespace

void TSkinPainterRegistry::SetPainter(ISkinPainter* painter)
{
    // Stored before the signal, so a slot calling GetSkinPainter() already gets the new painter.
    FPainter = painter;
    emit SkinChanged();
}

TSkinPainterRegistry* SkinPainterRegistry() noexcept
{
    return GRegistry.get();
}

ISkinPainter* GetSkinPainter() noexcept
{
    return GRegistry ? GRegistry->Painter() : nullptr;
}

void InitializeSkinPainter()
{
    GRegistry = std::make_unique<TSkinPainterRegistry>();
}

void FinalizeSkinPainter() noexcept
{
    GRegistry.reset();
}
