// A library's module list must name every entry once: the runner finalizes by entry,
// and a repeated module would be initialized twice.
#pragma once

#include "Kiv.System.ModuleInit.h"

#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>

inline void ExpectWellFormedModuleList(std::span<const TModuleInit> modules)
{
    std::set<std::string> names;
    for (const TModuleInit& module : modules) {
        ASSERT_NE(module.Name, nullptr);
        EXPECT_NE(std::string(module.Name), "");
        EXPECT_TRUE(module.Initialize || module.Finalize) << module.Name << " does nothing";
        EXPECT_TRUE(names.insert(module.Name).second) << module.Name << " is listed twice";
    }
}
