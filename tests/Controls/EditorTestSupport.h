// Modules and a fixed skin painter for the editor tests.
#pragma once

#include "HighlighterTestSupport.h"
#include "Kiv.Controls.Views.Modules.h"
#include "Kiv.UI.SkinPainter.h"
#include "Kiv.UI.Views.Modules.h"

// Gives the editor tests four fixed skin colours and a fixture that holds the module scopes they
// need for the length of each test. A test can set one of the shared painters in the skin painter
// registry, and TearDown takes it out again before the fixture's module scopes are destroyed.
class TTestSkinPainter : public ISkinPainter
{
public:
    TTestSkinPainter(TColor content, TColor contentText, TColor header, TColor gridLine)
        : FContent(content), FContentText(contentText), FHeader(header), FGridLine(gridLine)
    {}

    TColor DefaultContentColor() const override { return FContent; }
    TColor DefaultContentTextColor() const override { return FContentText; }
    TColor DefaultHeaderColor() const override { return FHeader; }
    TColor DefaultGridLineColor() const override { return FGridLine; }

private:
    TColor FContent, FContentText, FHeader, FGridLine;
};

// Inline, so the sources of one program that include this header share a single object per
// painter.
inline const TTestSkinPainter DarkPainter{0x303030, 0xE0E0E0, 0x404040, 0x606060};
inline const TTestSkinPainter LightPainter{0xF0F0F0, 0x101010, 0xE0E0E0, 0xA0A0A0};

// The editor's modules, the skinned theme current, no skin registered.
class EditorModules : public ::testing::Test
{
protected:
    // The scopes are constructed from top to bottom and destroyed in reverse, so their order
    // matters.
    TModuleScope FSystem{KivSystemModules(), {"Kiv.System.Rtti"}};
    TModuleScope FParser{DlParserModules(), {"Kiv.Parser.Keywords"}};
    TModuleScope FControls{
        KivControlsModules(),
        {"Kiv.UI.EditorThemes", "Kiv.SynHighlighterSQLite", "Kiv.SynHighlighter", "Dorvane.SynHighlighters"}};
    TModuleScope FUIViews{KivUIViewsModules(), {"Kiv.UI.SkinPainter"}};
    TModuleScope FControlsViews{KivControlsViewsModules(), {"Kiv.UI.EditorThemes.DX"}};

    void TearDown() override { SkinPainterRegistry()->SetPainter(nullptr); }
};
