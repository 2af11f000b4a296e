// The theme applied before the first window, from the settings read at start-up in a fake
// home. No desktop portal answers here, so "System" means light.
#include "Dorvane.Skins.h"

#include "Dorvane.Views.Modules.h"
#include "Kiv.UI.Views.Modules.h"

#include "SettingsStartupSupport.h"
#include "TestPrinters.h"

#include <QApplication>

namespace {

// Runs the start-up sequence and checks which skin ends up in the settings and on screen.
// InitializeApplicationSettings has to come before ApplyThemeAtStartup, which works from the
// settings that the first call makes available. A test that needs stored values writes the
// settings file before both. The cached system theme is cleared before each test and the
// application's style is put back after it, so that no test inherits either from the one before.
class ThemeAtStartup : public SettingsStartup
{
protected:
    void SetUp() override
    {
        SettingsStartup::SetUp();
        ResetSystemThemeCache();
    }
    void TearDown() override
    {
        SettingsStartup::TearDown();
        QApplication::setStyle(QStringLiteral("Fusion"));
    }

    TModuleScope FUIViews{KivUIViewsModules(), {"Kiv.UI.SkinPainter", "Kiv.UI.DX"}};
    TModuleScope FViews{DorvaneViewsModules(), {"Dorvane.Skins"}};
};

TEST_F(ThemeAtStartup, FirstStartFollowsTheDesktop)
{
    InitializeApplicationSettings();
    ApplyThemeAtStartup();
    TDorvaneSettings* settings = ApplicationSettings();
    EXPECT_EQ(settings->GetThemeMode(), QStringLiteral("System"));
    EXPECT_EQ(settings->GetLookAndFeel(), QStringLiteral("DeepWhite"));
    EXPECT_EQ(ActiveSkinName(), QStringLiteral("DeepWhite"));
    EXPECT_TRUE(IsOurSkinActive());
    // Prepared once: its overrides are in.
    EXPECT_EQ(FindOurSkinPainter(QStringLiteral("DeepWhite"))->Colors().ScrollContentColor, 0xE8E8E8);
}

TEST_F(ThemeAtStartup, DarkSkinOfAnOlderFileBecomesTheDarkTheme)
{
    // The file names no mode. The dark skin moves to DarkTheme, the mode becomes "System", and as
    // the desktop counts as light, LightTheme's "Standard" becomes the look.
    Write(SettingsFileName(), SettingsJSON(R"("LookAndFeel":"DeepBlack","LightTheme":"Standard")"));
    InitializeApplicationSettings();
    ApplyThemeAtStartup();
    TDorvaneSettings* settings = ApplicationSettings();
    EXPECT_EQ(settings->GetDarkTheme(), QStringLiteral("DeepBlack"));
    EXPECT_EQ(settings->GetThemeMode(), QStringLiteral("System"));
    EXPECT_EQ(settings->GetLookAndFeel(), QStringLiteral("Standard"));
    EXPECT_FALSE(IsOurSkinActive());
}

TEST_F(ThemeAtStartup, StoredModeKeepsItsSkinAndSystemModeIsReapplied)
{
    Write(SettingsFileName(),
          SettingsJSON(R"("ThemeMode":"Dark","LookAndFeel":"DeepBlack","DarkTheme":"DeepBlack")"));
    InitializeApplicationSettings();
    ApplyThemeAtStartup();
    TDorvaneSettings* settings = ApplicationSettings();
    EXPECT_EQ(settings->GetThemeMode(), QStringLiteral("Dark"));
    EXPECT_EQ(ActiveSkinName(), QStringLiteral("DeepBlack"));
    EXPECT_EQ(GetSkinPainter()->DefaultContentColor(), 0x000000);
    // Not "System": the desktop's change leaves it.
    ReapplySystemThemeMode();
    EXPECT_EQ(settings->GetLookAndFeel(), QStringLiteral("DeepBlack"));
    // Lower case on purpose: the mode is recognised whatever its case. The file stored no
    // LightTheme, so the light desktop now brings the default, DeepWhite.
    settings->SetThemeMode(QStringLiteral("system"));
    ReapplySystemThemeMode();
    EXPECT_EQ(settings->GetLookAndFeel(), QStringLiteral("DeepWhite"));
    EXPECT_EQ(ActiveSkinName(), QStringLiteral("DeepWhite"));
}

} // namespace
