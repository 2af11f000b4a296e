/*
 * Derives editor colours from the current skin painter and falls back to the base theme's colours
 * when there is none. Each getter fetches the painter itself and holds no state, while the private
 * helpers decide between dark and light and do the blending.
 */
#include "Kiv.UI.EditorThemes.DX.h"

#include "Kiv.UI.SkinPainter.h"

ISkinPainter* TEditorThemeDX::SkinPainter() noexcept
{
    return GetSkinPainter();
}

bool TEditorThemeDX::IsDark()
{
    // Judged by the content background alone; without a painter the answer is false, which counts
    // as light.
    const ISkinPainter* painter = SkinPainter();
    return painter && IsDarkColor(painter->DefaultContentColor());
}

TColor TEditorThemeDX::BlendToContrast(TColor color)
{
    return BlendColors(color, IsDark() ? clBlack : clWhite, 128);
}

TColor TEditorThemeDX::GutterTextColor()
{
    // Called only once a painter is known to exist, since without one the light pair would be
    // chosen regardless of the base theme.
    return IsDark() ? BlendColors(clWhite, clBlack, 192) : BlendColors(clBlack, clWhite, 192);
}

TColor TEditorThemeDX::GetColor() const
{
    const ISkinPainter* painter = SkinPainter();
    return painter ? BlendToContrast(painter->DefaultContentColor()) : TEditorTheme::GetColor();
}

TColor TEditorThemeDX::GetFontColor() const
{
    const ISkinPainter* painter = SkinPainter();
    return painter ? painter->DefaultContentTextColor() : TEditorTheme::GetFontColor();
}

TColor TEditorThemeDX::GetGutterColor() const
{
    const ISkinPainter* painter = SkinPainter();
    return painter ? BlendToContrast(painter->DefaultHeaderColor()) : TEditorTheme::GetGutterColor();
}

TColor TEditorThemeDX::GetGutterFontColor() const
{
    return SkinPainter() ? GutterTextColor() : TEditorTheme::GetGutterFontColor();
}

TColor TEditorThemeDX::GetGutterBorderColor() const
{
    const ISkinPainter* painter = SkinPainter();
    return painter ? painter->DefaultGridLineColor() : TEditorTheme::GetGutterBorderColor();
}

TColor TEditorThemeDX::GetRightEdgeColor() const
{
    const ISkinPainter* painter = SkinPainter();
    return painter ? painter->DefaultGridLineColor() : TEditorTheme::GetRightEdgeColor();
}

void InitializeKivEditorThemesDX()
{
    // Must follow InitializeKivEditorThemes, which assigns the plain theme unconditionally and
    // would overwrite this one.
    SetEditorTheme(std::make_shared<TEditorThemeDX>());
}
