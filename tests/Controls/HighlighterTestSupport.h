// The modules the highlighter, scheme and theme tests start.
#pragma once

#include "Kiv.Controls.Modules.h"
#include "Kiv.Parser.Modules.h"
#include "Kiv.System.Modules.h"
#include "ModuleScope.h"

#include <gtest/gtest.h>

// Holds the system, parser and controls module scopes as fixture members, so each test's fresh
// fixture builds them in that order and destroys them in reverse afterwards.
class HighlighterModules : public ::testing::Test
{
protected:
    TModuleScope FSystem{KivSystemModules(), {"Kiv.System.Rtti"}};
    TModuleScope FParser{DlParserModules(), {"Kiv.Parser.Keywords"}};
    TModuleScope FControls{
        KivControlsModules(),
        {"Kiv.UI.EditorThemes", "Kiv.SynHighlighterSQLite", "Kiv.SynHighlighter", "Dorvane.SynHighlighters"}};
};
