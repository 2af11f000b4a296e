/*
 * Checks that a memo's tab width stays 2 and smart tabs stay off when set.
 */
#include "Kiv.Memo.h"

#include <gtest/gtest.h>

TEST(Memo, TabSettingsAreFixed)
{
    TKivMemo memo;
    memo.setProperty("TabWidth", 8);
    memo.setProperty("SmartTabs", true);
    EXPECT_EQ(memo.property("TabWidth").toInt(), 2);
    EXPECT_FALSE(memo.property("SmartTabs").toBool());
}
