/*
 * Tests of ECustomException, which carries a message, a fatal flag and named text parameters that
 * can still be changed while the exception travels up. The parameters are seen from three sides
 * that have to agree: GetParam for one name, Names and Values as parallel lists, and
 * AddDataFields, which adds Name=Value lines to the caller's list. The last test throws, changes
 * the caught object and rethrows it, so the changes have to reach an outer handler that catches
 * the base class.
 */
#include "Kiv.System.Exceptions.h"

#include "TestPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(CustomException, StartsWithoutParametersAndNotFatal)
{
    const ECustomException e(QStringLiteral("file is not a database"));
    EXPECT_EQ(e.Message(), QStringLiteral("file is not a database"));
    EXPECT_FALSE(e.IsFatal());
    EXPECT_EQ(e.GetParam(QStringLiteral("ErrorCode")), QString());
    // Starts with one entry, so that adding nothing can be told from clearing the list.
    QStringList fields{QStringLiteral("kept")};
    e.AddDataFields(fields);
    EXPECT_EQ(fields, QStringList{QStringLiteral("kept")});
}

TEST(CustomException, KeepsFirstSetOrderAndReplacesValues)
{
    ECustomException e(QStringLiteral("failed"));
    e.SetParam(QStringLiteral("A"), QStringLiteral("1"));
    e.SetParam(QStringLiteral("B"), QStringLiteral("2"));
    // Setting A again replaces 1 by 3 in its old place; A does not move behind B.
    e.SetParam(QStringLiteral("A"), QStringLiteral("3"));
    EXPECT_EQ(e.Names(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(e.Values(), (QStringList{QStringLiteral("3"), QStringLiteral("2")}));
    QStringList fields;
    e.AddDataFields(fields);
    EXPECT_EQ(fields, (QStringList{QStringLiteral("A=3"), QStringLiteral("B=2")}));
}

TEST(CustomException, NamesIgnoreLetterCaseAndKeepFirstSpelling)
{
    ECustomException e(QStringLiteral("failed"));
    e.SetParam(QStringLiteral("ErrorCode"), QStringLiteral("26"));
    e.SetParam(QStringLiteral("ERRORCODE"), QStringLiteral("11"));
    EXPECT_EQ(e.GetParam(QStringLiteral("errorcode")), QStringLiteral("11"));
    EXPECT_EQ(e.Names(), QStringList{QStringLiteral("ErrorCode")});
}

TEST(CustomException, EmptyValueReadsLikeAbsentName)
{
    ECustomException e(QStringLiteral("failed"));
    e.SetParam(QStringLiteral("SQL"), QString());
    // An empty value still takes a slot: GetParam cannot tell it from a name never set, but Names
    // can.
    EXPECT_EQ(e.GetParam(QStringLiteral("SQL")), QString());
    EXPECT_EQ(e.Names().size(), 1);
}

TEST(CustomException, FatalFlagAndMessageSurviveRethrow)
{
    try {
        try {
            ECustomException e(QStringLiteral("file is not a database"));
            e.SetParam(QStringLiteral("ErrorCode"), QStringLiteral("26"));
            throw e;
        } catch (ECustomException& e) {
            if (e.GetParam(QStringLiteral("ErrorCode")) == QStringLiteral("26")) {
                e.SetIsFatal(true);
                e.SetMessage(QStringLiteral("The file is not a database"));
            }
            // A bare throw passes on the same object, with the flag and message set through the
            // reference.
            throw;
        }
    } catch (const Exception& e) {
        const auto* custom = dynamic_cast<const ECustomException*>(&e);
        ASSERT_NE(custom, nullptr);
        EXPECT_TRUE(custom->IsFatal());
        EXPECT_EQ(e.Message(), QStringLiteral("The file is not a database"));
        EXPECT_STREQ(e.what(), "The file is not a database");
        EXPECT_EQ(custom->GetParam(QStringLiteral("ErrorCode")), QStringLiteral("26"));
    }
}

} // namespace
