/*
 * Checks how the status bar's simple text relates to its panels, and that panel text stays
 * readable on dark and light bars.
 */
#include "Kiv.StatusBar.h"

#include <QLabel>
#include <QPalette>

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
    // On a bar without panels this has to create the one that will hold the text.
    bar.SetSimplePanel(true);
    EXPECT_EQ(bar.PanelCount(), 1);
    bar.AddPanel();
    bar.AddPanel();
    bar.SetPanelText(0, QStringLiteral("kept"));
    // The same value is passed a second time, but three panels exist by now, so the setter must
    // act again. It drops the later panels and keeps the first with its text.
    bar.SetSimplePanel(true);
    EXPECT_EQ(bar.PanelCount(), 1);
    EXPECT_EQ(bar.SimpleText(), QStringLiteral("kept"));
    bar.SetSimpleText(QStringLiteral("Ready — 3 rows"));
    EXPECT_EQ(bar.PanelText(0), QStringLiteral("Ready — 3 rows"));
}

TEST(StatusBar, PanelTextContrastsWithTheBar)
{
    TKivStatusBar bar;
    bar.AddPanel();
    for (const auto& [background, text] : {std::pair{QColor(20, 20, 30), QColor(Qt::white)},
                                           std::pair{QColor(240, 240, 235), QColor(Qt::black)}}) {
        QPalette colors = bar.palette();
        colors.setColor(QPalette::Window, background);
        bar.setPalette(colors);
        // Each round checks panels that existed before the palette change together with one added
        // after it, so both ways of getting the text colour are covered.
        bar.AddPanel();
        for (const QLabel* panel : bar.findChildren<QLabel*>())
            EXPECT_EQ(panel->palette().color(QPalette::WindowText), text) << background.name().toStdString();
    }
}
