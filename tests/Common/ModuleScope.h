// Runs chosen modules of a library's start-up list for the life of a test, in list order,
// and finalizes them in reverse: a test initializes what it uses and nothing more.
#pragma once

#include "Kiv.System.ModuleInit.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

class TModuleScope
{
public:
    TModuleScope(std::span<const TModuleInit> modules, std::initializer_list<std::string_view> names)
    {
        for (const TModuleInit& module : modules)
            for (std::string_view name : names)
                if (name == module.Name)
                    FChosen.push_back(module);
        EXPECT_EQ(FChosen.size(), names.size()) << "a module named by the test is not in the list";
        FRunner.Initialize(FChosen);
    }

private:
    std::vector<TModuleInit> FChosen; // outlives FRunner, which points into it
    TModuleRunner FRunner;
};
