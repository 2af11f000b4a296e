/*
 * Checks that a menu keeps its items in one flat list, in the order they were added, with the tree
 * expressed through parent names. The fixture builds a File menu of four items that the tests then
 * count, look up and extend. Adding under a parent that isn't there must raise an assertion error
 * and leave the list as it was.
 */
#include "Kiv.UI.Menus.h"

#include "Kiv.System.Modules.h"

#include "ModuleScope.h"
#include "TestPrinters.h"

#include <gtest/gtest.h>

namespace {

class MenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Menu.Add(QStringLiteral("miFile"), QString(), QString(), QStringLiteral("&File"));
        Menu.Add(QStringLiteral("miFileNew"), QStringLiteral("miFile"), QStringLiteral("acFileNew"),
                 QStringLiteral("&New"));
        // The argument order differs from Add: here the caption follows the parent directly and
        // the image name comes last, with no action name.
        Menu.AddSubItem(QStringLiteral("miFileReopen"), QStringLiteral("miFile"), QStringLiteral("&Reopen"),
                        QStringLiteral("pngFileOpen"));
        Menu.AddSeparator(QStringLiteral("miFile"));
    }

    TModuleScope FModules{KivSystemModules(), {"Kiv.System.SmartReferences", "Kiv.System.ValidObject"}};
    TKivMenu Menu;
};

} // namespace

TEST_F(MenuTest, ItemsDescribeTheTreeInOrder)
{
    ASSERT_EQ(Menu.Count(), 4);
    const TKivMenuItem* reopen = Menu.Items(2);
    EXPECT_EQ(reopen->Caption(), QStringLiteral("&Reopen"));
    EXPECT_TRUE(reopen->IsSubItem());
    EXPECT_TRUE(reopen->ActionName().isEmpty());
    EXPECT_EQ(reopen->ImageName(), QStringLiteral("pngFileOpen"));
    const TKivMenuItem* separator = Menu.Items(3);
    EXPECT_TRUE(separator->IsSeparator());
    EXPECT_TRUE(separator->Name().isEmpty());
    EXPECT_EQ(Menu.Items(1)->ActionName(), QStringLiteral("acFileNew"));
    // Children are counted by parent name, so miFileNew, miFileReopen and the separator make 3.
    EXPECT_EQ(Menu.ChildCount(QStringLiteral("miFile")), 3); // the separator counts
    EXPECT_EQ(Menu.ChildCount(QStringLiteral("MIFILE")), 3);
    EXPECT_EQ(Menu.ChildCount(QStringLiteral("miFileReopen")), 0);
}

TEST_F(MenuTest, LookupIgnoresLetterCase)
{
    EXPECT_EQ(Menu.GetItemByName(QStringLiteral("MIFILE")), Menu.Items(0));
    EXPECT_EQ(Menu.GetItemByName(QStringLiteral("miMissing")), nullptr);
}

TEST_F(MenuTest, UnknownParentAddsNothing)
{
    // Runs one refused call. Reaching the line after add() is itself a failure, and the count must
    // still be 4, which shows that no half-added item stays behind.
    const auto expectRefused = [&](const std::function<void()>& add) {
        try {
            add();
            ADD_FAILURE() << "no error";
        } catch (const EAssertionFailed& e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Assertion failure"))) << e.what();
        }
        EXPECT_EQ(Menu.Count(), 4);
    };
    expectRefused([&] { Menu.AddSeparator(QStringLiteral("miEdit")); });
    expectRefused([&] {
        Menu.Add(QStringLiteral("miEditCopy"), QStringLiteral("miEdit"), QStringLiteral("acEditCopy"),
                 QStringLiteral("Copy"));
    });
    expectRefused(
        [&] { Menu.AddSubItem(QStringLiteral("miRecent"), QStringLiteral("miEdit"), QStringLiteral("R")); });

    // An empty parent is not an unknown one: it means the top level, so this separator is accepted
    // as the fifth item.
    Menu.AddSeparator(QString());
    EXPECT_EQ(Menu.Count(), 5);
    EXPECT_TRUE(Menu.Items(4)->ParentName().isEmpty());
}
