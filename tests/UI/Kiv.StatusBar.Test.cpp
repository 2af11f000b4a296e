#include "Kiv.StatusBar.h"

#include <gtest/gtest.h>

TEST(StatusBar, SimpleTextIsIgnoredWithSeveralPanels)
{
    TKivStatusBar bar;
    bar.AddPanel(80);
    bar.AddPanel();
    bar.SetPanelText(0, QStringLiteral("first"));
    EXPECT_FALSE(bar.SimplePanel());
    bar.SetSimpleText(QStringLiteral("ignored"));
    EXPECT_EQ(bar.SimpleText(), QString());
    EXPECT_EQ(bar.PanelText(0), QStringLiteral("first"));
    EXPECT_EQ(bar.PanelText(1), QString());
}

TEST(StatusBar, SimplePanelLeavesOnePanelForTheText)
{
    TKivStatusBar bar;
    bar.SetSimplePanel(true);
    EXPECT_EQ(bar.PanelCount(), 1);
    bar.AddPanel();
    bar.AddPanel();
    bar.SetPanelText(0, QStringLiteral("kept"));
    bar.SetSimplePanel(true);
    EXPECT_EQ(bar.PanelCount(), 1);
    EXPECT_EQ(bar.SimpleText(), QStringLiteral("kept"));
    bar.SetSimpleText(QStringLiteral("Ready — 3 rows"));
    EXPECT_EQ(bar.PanelText(0), QStringLiteral("Ready — 3 rows"));
}
