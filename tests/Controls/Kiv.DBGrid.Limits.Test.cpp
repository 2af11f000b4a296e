/*
 * Checks that the process-wide limits take values such as -5 as given, and that the relayout
 * handler runs only when a value really changes.
 */
#include "Kiv.DBGrid.Limits.h"

#include <gtest/gtest.h>

namespace {

// Restores the limits and the reaction after each case: they are process-wide.
class GridLimits : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The handler goes first: resetting the limits can call it, and its lambda refers to a
        // counter that ended with the test body.
        SetRelayoutAllGridsHandler({});
        SetGridMaxTextLength(1024);
        SetGridMaxCellLines(16);
    }
};

TEST_F(GridLimits, StartAtTheDefaultsAndTakeValuesUnclamped)
{
    EXPECT_EQ(GridMaxTextLength(), 1024);
    EXPECT_EQ(GridMaxCellLines(), 16);
    SetGridMaxTextLength(-5);
    SetGridMaxCellLines(0);
    EXPECT_EQ(GridMaxTextLength(), -5);
    EXPECT_EQ(GridMaxCellLines(), 0);
}

TEST_F(GridLimits, RelayoutOnlyWhenAValueChanges)
{
    int relayouts = 0;
    SetRelayoutAllGridsHandler([&] { ++relayouts; });
    SetGridMaxTextLength(1024);
    SetGridMaxCellLines(16);
    EXPECT_EQ(relayouts, 0);
    SetGridMaxTextLength(2000);
    SetGridMaxTextLength(2000);
    SetGridMaxCellLines(3);
    EXPECT_EQ(relayouts, 2);
}

} // namespace
