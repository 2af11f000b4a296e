/*
 * Loads the tools and progress modules in a scope and checks that they provide the progress sink
 * and the busy cursor, and that cursor calls no longer count once the scope has ended.
 */
#include "Kiv.UI.Progress.h"

#include "Kiv.UI.Modules.h"
#include "Kiv.UI.Tools.Vcl.h"

#include "ModuleScope.h"

#include <gtest/gtest.h>

TEST(Progress, TheModuleInstallsTheSinkAndTheBusyCursorForTheModelLayers)
{
    {
        TModuleScope modules(KivUIModules(), {"Kiv.UI.Tools.Vcl", "Kiv.UI.Progress"});
        EXPECT_EQ(&ProgressSink(), Progress().get());
        EXPECT_EQ(Progress(), Progress());
        ProgressSink().DoProgress(QStringLiteral("Reading metadata..."), 0, 0);
        {
            TBusyCursorScope busy;
            EXPECT_EQ(BusyCursorDepth(), 1);
        }
        EXPECT_EQ(BusyCursorDepth(), 0);
    }
    // Removed again: the cursor calls do nothing.
    TBusyCursorScope busy;
    EXPECT_EQ(BusyCursorDepth(), 0);
}
