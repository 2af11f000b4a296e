/*
 * Keeps the ordered table of module lists and runs it front to back on the caller's runner,
 * turning a thrown std::exception into a false result.
 */
#include "Dorvane.ProgramModules.h"

#include "Dorvane.Common.Modules.h"
#include "Dorvane.Views.Modules.h"
#include "Kiv.Binding.Modules.h"
#include "Kiv.Controls.Modules.h"
#include "Kiv.Controls.Views.Modules.h"
#include "Kiv.Data.Modules.h"
#include "Kiv.Parser.Modules.h"
#include "Kiv.SQLite.Modules.h"
#include "Kiv.Schema.Modules.h"
#include "Kiv.System.Modules.h"
#include "Kiv.UI.Controls.Modules.h"
#include "Kiv.UI.Modules.h"
#include "Kiv.UI.Views.Modules.h"

#include <cstdio>
#include <exception>

std::span<const std::span<const TModuleInit>> ProgramModuleLists()
{
    // Built on the first call and kept until the program ends, so the returned span stays valid.
    // Position decides start order: a new library goes after those it uses.
    static const std::span<const TModuleInit> lists[] = {
        KivSystemModules(),   DlDataSetModules(),        DlParserModules(),      DlSQLiteModules(),
        KivBindingModules(),  DlSchemaModules(),         KivUIModules(),         KivUIViewsModules(),
        KivControlsModules(), KivControlsViewsModules(), KivUIControlsModules(), DorvaneCommonModules(),
        DorvaneViewsModules()};
    return lists;
}

bool StartProgramModules(TModuleRunner& modules)
{
    // The first list that throws ends the loop, so later lists are not started. An exception not
    // derived from std::exception passes through to the caller.
    try {
        for (const std::span<const TModuleInit>& list : ProgramModuleLists())
            modules.Initialize(list);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Start-up failed: %s\n", e.what());
        return false;
    }
    return true;
}
