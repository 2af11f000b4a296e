// The colours every text editor paints with, from one current theme: editors ask it each
// time they apply colours and keep none of their own.
#pragma once

#include "Kiv.UI.ColorTools.h"

#include <QLatin1StringView>

#include <memory>

class IEditorTheme
{
public:
    static constexpr QLatin1StringView IID{"{9FC1A6E4-FBC4-4E89-809E-24E85BFFC3C9}"};

    virtual ~IEditorTheme() = default;

    [[nodiscard]] virtual TColor GetColor() const = 0;
    [[nodiscard]] virtual TColor GetFontColor() const = 0;
    [[nodiscard]] virtual TColor GetGutterColor() const = 0;
    [[nodiscard]] virtual TColor GetGutterFontColor() const = 0;
    [[nodiscard]] virtual TColor GetGutterBorderColor() const = 0;
    [[nodiscard]] virtual TColor GetRightEdgeColor() const = 0;
    [[nodiscard]] virtual bool GetGutterGradient() const = 0;
    [[nodiscard]] virtual TColor GetGutterGradientEndColor() const = 0;
    [[nodiscard]] virtual TColor GetGutterGradientStartColor() const = 0;
};

// System colours of the native palette; subclasses replace single colours.
class TEditorTheme : public IEditorTheme
{
public:
    [[nodiscard]] TColor GetColor() const override;
    [[nodiscard]] TColor GetFontColor() const override;
    [[nodiscard]] TColor GetGutterColor() const override;
    [[nodiscard]] TColor GetGutterFontColor() const override;
    [[nodiscard]] TColor GetGutterBorderColor() const override;
    [[nodiscard]] TColor GetRightEdgeColor() const override;
    [[nodiscard]] bool GetGutterGradient() const override;
    [[nodiscard]] TColor GetGutterGradientEndColor() const override;
    [[nodiscard]] TColor GetGutterGradientStartColor() const override;
};

inline constexpr TColor clWindowSystem = TColor(0xFF000005);
inline constexpr TColor clWindowTextSystem = TColor(0xFF000008);
inline constexpr TColor clBtnFaceSystem = TColor(0xFF00000F);
inline constexpr TColor clSilver = 0xC0C0C0;

// The current theme; null outside the module's lifetime. Main thread.
[[nodiscard]] std::shared_ptr<IEditorTheme> EditorTheme() noexcept;
// Replaces the current theme; only the theme modules' start-up does.
void SetEditorTheme(std::shared_ptr<IEditorTheme> theme) noexcept;

void InitializeKivEditorThemes();
void FinalizeKivEditorThemes() noexcept;
