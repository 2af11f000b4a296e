/*
 * Checks that a module runner initializes a list in order and finalizes it in reverse, including
 * when a start-up step throws; the callbacks append to a shared trace that the tests compare.
 */
#include "Kiv.System.ModuleInit.h"
#include "Kiv.System.SysUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Trace;

void InitA()
{
    Trace.push_back("init A");
}
void FinA()
{
    Trace.push_back("fin A");
}
void InitB()
{
    Trace.push_back("init B");
}
void FinB()
{
    Trace.push_back("fin B");
}
void InitFails()
{
    throw Exception(QStringLiteral("no"));
}

class ModuleRunner : public ::testing::Test
{
protected:
    void SetUp() override { Trace.clear(); }
};

} // namespace

TEST_F(ModuleRunner, FinalizesInReverseOrder)
{
    // The last entry has no callbacks at all, which the runner must accept.
    const TModuleInit list[] = {{"A", InitA, FinA}, {"B", InitB, FinB}, {"C", nullptr, nullptr}};
    {
        TModuleRunner runner;
        runner.Initialize(list);
        EXPECT_EQ(Trace, (std::vector<std::string>{"init A", "init B"}));
    }
    EXPECT_EQ(Trace, (std::vector<std::string>{"init A", "init B", "fin B", "fin A"}));
}

TEST_F(ModuleRunner, FailedStartUpFinalizesWhatRan)
{
    // The failing entry is paired with FinB, so finalizing it by mistake would show up as "fin B".
    const TModuleInit list[] = {{"A", InitA, FinA}, {"X", InitFails, FinB}, {"B", InitB, FinB}};
    TModuleRunner runner;
    EXPECT_THROW(runner.Initialize(list), Exception);
    EXPECT_EQ(Trace, (std::vector<std::string>{"init A", "fin A"}));
    // Everything has been finalized by now, so another call must add nothing.
    runner.FinalizeAll();
    EXPECT_EQ(Trace.size(), 2u);
}
