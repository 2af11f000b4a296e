// The start-up half of the skins: the theme the settings choose, applied before the first
// window and again when the desktop's preference changes.
#include "Dorvane.Skins.h"

#include "Dorvane.Settings.h"

#include "Kiv.UI.SystemTheme.h"

void ApplyThemeAtStartup()
{
    TDorvaneSettings* settings = ApplicationSettings();
    if (!settings)
        return;
    if (settings->GetThemeMode().isEmpty()) {
        // A first start, or settings from before theme modes: the skin in use becomes the
        // theme of its kind, then the desktop decides.
        const QString lookAndFeel = settings->GetLookAndFeel();
        if (SettingsFileLoaded() && !lookAndFeel.isEmpty()) {
            if (IsDarkSkin(lookAndFeel))
                settings->SetDarkTheme(lookAndFeel);
            else
                settings->SetLightTheme(lookAndFeel);
        }
        settings->SetThemeMode(QStringLiteral("System"));
    }
    EnsureSkinLoaded(settings->GetLookAndFeel());
    ActivateSkin(settings->GetLookAndFeel());
}

void ReapplySystemThemeMode()
{
    TDorvaneSettings* settings = ApplicationSettings();
    if (!settings || settings->GetThemeMode().compare(QLatin1String("System"), Qt::CaseInsensitive) != 0)
        return;
    ResetSystemThemeCache();
    settings->ApplyThemeMode();
    if (!ActiveSkinName().isEmpty())
        ActivateSkin(settings->GetLookAndFeel());
}
