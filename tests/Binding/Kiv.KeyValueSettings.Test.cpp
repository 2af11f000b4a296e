/*
 * Checks how stored text becomes a boolean: a number is true unless it is zero, the words true and
 * false count in any of the tested cases, and other text gives the caller's default.
 */
#include "Kiv.KeyValueSettings.Intf.h"

#include <gtest/gtest.h>

TEST(StoredBooleans, ReadNumbersWordsAndFallBackOnAnythingElse)
{
    struct TCase
    {
        const char* Text;
        bool Default;
        bool Expected;
    };
    // "yes" appears with both defaults and returns each, so a fixed answer would fail. "-1x" shows
    // that a number must fill the whole text.
    const TCase cases[] = {
        {"-1", false, true},    {"0", true, false},    {"1", false, true},    {"2", false, true},
        {" 0 ", true, false},   {"0.0", true, false},  {"TRUE", false, true}, {"true", false, true},
        {"False", true, false}, {"yes", false, false}, {"yes", true, true},   {"", true, true},
        {"", false, false},     {"off", true, true},   {"-1x", false, false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TextToBoolean(QString::fromUtf8(c.Text), c.Default), c.Expected)
            << '"' << c.Text << "\" default " << c.Default;
    EXPECT_EQ(BooleanToText(true), QStringLiteral("-1"));
    EXPECT_EQ(BooleanToText(false), QStringLiteral("0"));
    EXPECT_TRUE(TextToBoolean(BooleanToText(true), false));
    EXPECT_FALSE(TextToBoolean(BooleanToText(false), true));
}
