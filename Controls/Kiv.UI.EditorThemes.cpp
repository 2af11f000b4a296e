/*
 * Holds the one current editor theme and supplies the default colours. Start-up installs the
 * default theme, another module may then replace it, and shutdown clears it.
 */
#include "Kiv.UI.EditorThemes.h"

namespace {

std::shared_ptr<IEditorTheme> GTheme; // main thread only

} // namespace

TColor TEditorTheme::GetColor() const
{
    return clWindowSystem;
}

TColor TEditorTheme::GetFontColor() const
{
    return clWindowTextSystem;
}

TColor TEditorTheme::GetGutterColor() const
{
    return clBtnFaceSystem;
}

TColor TEditorTheme::GetGutterFontColor() const
{
    return clWindowTextSystem;
}

TColor TEditorTheme::GetGutterBorderColor() const
{
    return clSilver;
}

TColor TEditorTheme::GetRightEdgeColor() const
{
    return clSilver;
}

bool TEditorTheme::GetGutterGradient() const
{
    return true;
}

TColor TEditorTheme::GetGutterGradientEndColor() const
{
    return clBtnFaceSystem;
}

TColor TEditorTheme::GetGutterGradientStartColor() const
{
    return clWindowSystem;
}

std::shared_ptr<IEditorTheme> EditorTheme() noexcept
{
    // Returns a shared copy, so a caller's theme stays alive even if the current one is replaced
    // meanwhile. Callers must expect null before start-up and after shutdown.
    return GTheme;
}

void SetEditorTheme(std::shared_ptr<IEditorTheme> theme) noexcept
{
    GTheme = std::move(theme);
}

void InitializeKivEditorThemes()
{
    GTheme = std::make_shared<TEditorTheme>();
}

void FinalizeKivEditorThemes() noexcept
{
    GTheme.reset();
}
