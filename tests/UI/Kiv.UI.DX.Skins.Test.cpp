/*
 * Exercises the skin registry: which names are listed and in what order, which count as dark, and
 * how a name leads to a painter. Each fixture test registers the same handful of skins, and some
 * also install hooks that answer the darkness question and record colour adjustments. Two tests
 * work without the fixture: one shows what is left when the module is not loaded, the other checks
 * control margins.
 */
#include "Kiv.UI.DX.h"

#include "ErrorText.h"
#include "WrapperTestModules.h"

#include "Kiv.Panel.h"

#include <gtest/gtest.h>

namespace {

// The painters registry with a few registered skins, and the shell's hooks faked.
class SkinTest : public ::testing::Test
{
protected:
    // Mixed case in the names lets the tests tell a case-insensitive order from a plain one, where
    // "DeepBlack" would come before "alpha".
    void SetUp() override
    {
        Register(QStringLiteral("Zeta"), clWhite);
        Register(QStringLiteral("alpha"), clWhite);
        Register(QStringLiteral("DeepBlack"), clBlack);
        Register(QStringLiteral("Hidden"), clWhite, true);
        Register(QStringLiteral("zeta"), clWhite); // replaces the first
    }
    static void Register(const QString& name, TColor content, bool internal = false)
    {
        TSkinPainter painter;
        painter.Name = name;
        painter.ContentColor = content;
        painter.Internal = internal;
        RegisterSkinPainter(painter);
    }
    // The first hook calls a name dark when it starts with a capital D; the second records each
    // adjustment instead of applying it. The recorder captures the fixture, so it is meant for use
    // within one test.
    void FakeHooks()
    {
        SetSkinHooks({[](const QString& name) { return name.startsWith(u'D'); },
                      [this](const QString& name, const TSkinColorAdjustments& adjustments) {
                          Applied.emplace_back(name, adjustments);
                      }});
    }

    TWrapperTestModules Modules;
    std::vector<std::pair<QString, TSkinColorAdjustments>> Applied;
};

TEST_F(SkinTest, ClassicNamesThenRegisteredSkinsSortedWithoutInternalOnes)
{
    EXPECT_EQ(GetLookAndFeelNames(),
              (QStringList{QStringLiteral("Flat"), QStringLiteral("Standard"), QStringLiteral("Ultra Flat"),
                           QStringLiteral("Office"), QStringLiteral("Native"), QStringLiteral("alpha"),
                           QStringLiteral("DeepBlack"), QStringLiteral("zeta")}));
}

TEST_F(SkinTest, SkinNamesFollowTheModesDarkness)
{
    EXPECT_EQ(GetSkinNames(tmDark), QStringList{QStringLiteral("DeepBlack")});
    EXPECT_EQ(GetSkinNames(tmLight),
              (QStringList{QStringLiteral("Flat"), QStringLiteral("Standard"), QStringLiteral("Ultra Flat"),
                           QStringLiteral("Office"), QStringLiteral("Native"), QStringLiteral("alpha"),
                           QStringLiteral("zeta")}));
    FakeHooks(); // the shell's own answer wins
    EXPECT_FALSE(IsDarkLookAndFeel(QStringLiteral("zeta")));
    // "Dusk" was never registered, so this answer can only come from the hook.
    EXPECT_TRUE(IsDarkLookAndFeel(QStringLiteral("Dusk")));
}

TEST_F(SkinTest, PainterLookupFallsBackToStandard)
{
    EXPECT_EQ(GetSkinPainter(QStringLiteral("office"))->Name, QStringLiteral("Office11"));
    EXPECT_EQ(GetSkinPainter(QStringLiteral("NATIVE"))->Style, lfsNative);
    EXPECT_EQ(GetSkinPainter(QStringLiteral("alpha"))->Name, QStringLiteral("alpha"));
    // An unknown name falls back to the Standard painter, whereas an empty one yields null, so
    // callers must tell the two apart.
    EXPECT_EQ(GetSkinPainter(QStringLiteral("No such skin"))->Style, lfsStandard);
    EXPECT_EQ(GetSkinPainter(QString()), nullptr);
}

TEST_F(SkinTest, EnsureSkinLoadedHandsOverTheTwoTables)
{
    FakeHooks();
    EnsureSkinLoaded(QStringLiteral("deepblack"));
    EnsureSkinLoaded(QStringLiteral("Caramel"));
    (void)GetSkinPainter(QStringLiteral("DeepWhite"));
    // Three names were asked for but two adjustments arrive: "Caramel" has no table. The lookup of
    // "DeepWhite" loads the skin by itself, without a call to EnsureSkinLoaded.
    ASSERT_EQ(Applied.size(), 2u);
    EXPECT_EQ(Applied[0].first, QStringLiteral("deepblack"));
    EXPECT_EQ(Applied[0].second,
              (TSkinColorAdjustments{0x000000, 0x000000, 0x202020, 0x1A1A1A, 0x000000, {}}));
    EXPECT_EQ(Applied[1].first, QStringLiteral("DeepWhite"));
    EXPECT_EQ(Applied[1].second, (TSkinColorAdjustments{{}, {}, {}, 0xE8E8E8, {}, 0x0E0E0E}));
}

TEST(SkinLife, NoPainterOutsideTheModule)
{
    EXPECT_EQ(GetSkinPainter(QStringLiteral("Standard")), nullptr);
    // The five classic names do not depend on the registry and remain.
    EXPECT_EQ(GetLookAndFeelNames().size(), 5);
}

TEST(ControlMargins, SetsTheDockMarginsAndRefusesNegativeOnes)
{
    TKivPanel panel;
    SetControlMargins(&panel, 1, 2, 3, 4);
    EXPECT_EQ(panel.Margins(), (TMargins{1, 2, 3, 4}));
    EXPECT_EQ(ErrorOf([&] { SetControlMargins(&panel, 0, -1, 0, 0); }), QStringLiteral("Range check error"));
    // The refused call leaves all four margins as they were, including the left one, for which it
    // passed a valid 0.
    EXPECT_EQ(panel.Margins(), (TMargins{1, 2, 3, 4}));
}

} // namespace
