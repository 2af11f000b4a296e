#include "Kiv.ConfirmReplace.h"
#include "Kiv.DataSearchDialog.h"
#include "Kiv.ReplaceText.h"

#include <gtest/gtest.h>

namespace {

TEST(SearchDialogs, OkMovesTheTextsToTheTopOfTheirHistories)
{
    TfrmTextReplaceDialog dialog;
    dialog.SetSearchTextHistory(QStringLiteral("select"));
    dialog.SetReplaceTextHistory(QStringLiteral("x\r\ny"));
    dialog.SetSearchText(QStringLiteral("Select"));
    dialog.SetReplaceText(QStringLiteral("X"));
    dialog.done(QDialog::Accepted);
    EXPECT_EQ(dialog.SearchTextHistory(), QStringLiteral("Select\r\nselect"));
    EXPECT_EQ(dialog.ReplaceTextHistory(), QStringLiteral("X\r\ny"));
    EXPECT_EQ(dialog.SearchText(), QStringLiteral("Select"));
}

TEST(SearchDialogs, CancelChangesNoHistory)
{
    TfrmTextSearchDialog dialog;
    dialog.SetSearchTextHistory(QStringLiteral("a\r\nb"));
    dialog.SetSearchText(QStringLiteral("c"));
    dialog.done(QDialog::Rejected);
    EXPECT_EQ(dialog.SearchTextHistory(), QStringLiteral("a\r\nb"));
}

TEST(SearchDialogs, HistoryKeepsTenItems)
{
    TfrmTextSearchDialog dialog;
    QStringList lines;
    for (int i = 0; i < 10; ++i)
        lines << QString::number(i);
    dialog.SetSearchTextHistory(lines.join(QStringLiteral("\r\n")));
    dialog.SetSearchText(QStringLiteral("new"));
    dialog.done(QDialog::Accepted);
    const QStringList items = dialog.SearchTextHistory().split(QStringLiteral("\r\n"));
    ASSERT_EQ(items.size(), 10);
    EXPECT_EQ(items.first(), QStringLiteral("new"));
    EXPECT_EQ(items.last(), QStringLiteral("8"));
}

TEST(SearchDialogs, OptionsRoundTrip)
{
    TfrmTextSearchDialog dialog;
    EXPECT_FALSE(dialog.SearchBackwards());
    dialog.SetSearchBackwards(true);
    dialog.SetSearchRegularExpression(true);
    dialog.SetSearchWholeWords(true);
    EXPECT_TRUE(dialog.property("SearchBackwards").toBool());
    EXPECT_TRUE(dialog.SearchRegularExpression());
    EXPECT_TRUE(dialog.SearchWholeWords());
    EXPECT_FALSE(dialog.SearchCaseSensitive());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Search Text"));
}

TEST(SearchDialogs, FieldsJoinTheirHistoryWithoutCase)
{
    TfrmDataSearchDialog dialog;
    dialog.SetFieldsTextHistory(QStringLiteral("[name], [city]\r\n[id]"));
    dialog.SetFieldsText(QStringLiteral("[NAME], [city]"));
    dialog.SetSearchText(QStringLiteral("x"));
    dialog.done(QDialog::Accepted);
    EXPECT_EQ(dialog.FieldsTextHistory(), QStringLiteral("[NAME], [city]\r\n[id]"));
    EXPECT_EQ(dialog.SearchTextHistory(), QStringLiteral("x"));
}

TEST(ConfirmReplaceDialog, LongTextEndsInAnEllipsis)
{
    TConfirmReplaceDialog dialog;
    dialog.PrepareShow(QRect(0, 0, 400, 300), 10, 10, 30, QStringLiteral("abc"));
    EXPECT_EQ(dialog.Question(), QStringLiteral("Replace this occurrence of \"abc\"?"));
    dialog.PrepareShow(QRect(0, 0, 400, 300), 10, 10, 30, QString(5000, u'w'));
    EXPECT_TRUE(dialog.Question().endsWith(QStringLiteral("w...\"?")));
    EXPECT_LT(dialog.Question().size(), 5000);
}

} // namespace
