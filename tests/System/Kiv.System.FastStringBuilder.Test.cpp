/*
 * Checks TFastStringBuilder at the edges of its buffer: growth from 256 to 512 characters and
 * reuse after Clear.
 */
#include "Kiv.System.FastStringBuilder.h"

#include "TestPrinters.h"

#include <gtest/gtest.h>

TEST(FastStringBuilder, DoublesWhenFullAndShrinksBackOnClear)
{
    TFastStringBuilder builder;
    EXPECT_EQ(builder.ArraySize(), 256);
    EXPECT_EQ(builder.ToString(), QString());
    QString expected;
    // The 257th character is the first that does not fit into 256.
    for (int i = 0; i < 257; ++i) {
        const QChar c(static_cast<char16_t>(u'a' + i % 26));
        builder.AppendChar(c);
        expected += c;
    }
    EXPECT_EQ(builder.ArraySize(), 512);
    EXPECT_EQ(builder.ToString(), expected);
    builder.Clear();
    EXPECT_EQ(builder.ArraySize(), 256);
    EXPECT_EQ(builder.Length(), 0);
    // A null character counts as content and does not end the text.
    builder.AppendChar(QChar(0));
    EXPECT_EQ(builder.ToString(), QString(QChar(0)));
}
