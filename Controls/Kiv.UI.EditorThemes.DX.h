// The editor theme that follows the application skin: the skin's content and header
// colours moved half way toward black on dark skins and toward white on light ones.
// Each call reads the skin anew, so a skin change needs no word to the theme.
#pragma once

#include "Kiv.UI.EditorThemes.h"

class ISkinPainter;

class TEditorThemeDX : public TEditorTheme
{
public:
    [[nodiscard]] TColor GetColor() const override;
    [[nodiscard]] TColor GetFontColor() const override;
    [[nodiscard]] TColor GetGutterColor() const override;
    [[nodiscard]] TColor GetGutterFontColor() const override;
    [[nodiscard]] TColor GetGutterBorderColor() const override;
    [[nodiscard]] TColor GetRightEdgeColor() const override;
    [[nodiscard]] bool GetGutterGradient() const override { return false; }

private:
    [[nodiscard]] static ISkinPainter* SkinPainter() noexcept;
    [[nodiscard]] static bool IsDark();
    [[nodiscard]] static TColor BlendToContrast(TColor color);
    [[nodiscard]] static TColor GutterTextColor();
};

// Makes the skinned theme the current one; runs after the base theme's start-up.
void InitializeKivEditorThemesDX();
