/*
 * Drives the search, replace and field-picking dialogs without showing them, by setting texts and
 * ending them through done or a button click. Histories are plain text with one entry per CR LF
 * separated line, newest first, and they change on OK only. Message boxes and the field picker are
 * reached through replaceable handlers, which the tests swap for recording lambdas and put back
 * afterwards.
 */
#include "Kiv.ConfirmReplace.h"
#include "Kiv.DataSearchDialog.h"
#include "Kiv.ReplaceText.h"
#include "Kiv.SynSearch.Editor.h"
#include "Kiv.UI.Dialogs.Intf.h"

#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Both searches tell a miss through the program's one message dialog: a warning with OK only.
TEST(SearchDialogs, AMissIsReportedAsAWarningWithOkOnly)
{
    QStringList messages;
    std::vector<TMsgDlgType> types;
    std::vector<TMsgDlgButtons> buttons;
    // The setter returns the handler it replaces, which is kept so it can be restored. The lambda
    // holds references to the three local lists and must not stay installed after this test.
    TMessageDialogHandler previous = SetMessageDialogHandler(
        [&](const QString& msg, TMsgDlgType type, TMsgDlgButtons shown, int, int, int, const QString&) {
            messages.append(msg);
            types.push_back(type);
            buttons.push_back(shown);
            return 1;
        });
    TSynSearchDialogs().TextNotFound();
    TDataSearchDialogs().TextNotFound();
    // The handler is restored before the assertions, because a failing ASSERT leaves the function
    // at once.
    SetMessageDialogHandler(std::move(previous));
    ASSERT_EQ(messages, QStringList({QStringLiteral("Text not found"), QStringLiteral("Text not found")}));
    EXPECT_EQ(types, std::vector<TMsgDlgType>({mtWarning, mtWarning}));
    EXPECT_EQ(buttons, std::vector<TMsgDlgButtons>({TMsgDlgButtons{mbOK}, TMsgDlgButtons{mbOK}}));
}

TEST(SearchDialogs, OkMovesTheTextsToTheTopOfTheirHistories)
{
    TfrmTextReplaceDialog dialog;
    dialog.SetSearchTextHistory(QStringLiteral("select"));
    dialog.SetReplaceTextHistory(QStringLiteral("x\r\ny"));
    dialog.SetSearchText(QStringLiteral("Select"));
    dialog.SetReplaceText(QStringLiteral("X"));
    dialog.done(QDialog::Accepted);
    // The search history respects letter case, so Select and select both stay. The replace history
    // below does not: X takes the place of x, and two entries remain.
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
    // The history starts full with 0 to 9. Adding new at the front pushes out 9, the oldest, so 8
    // becomes the last entry.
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
    // Reads the option by name through Qt's property system, so the property name matters as well
    // as the setter.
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
    // The whole field list counts as one entry. [NAME], [city] equals the old first entry apart
    // from case, so it replaces it in the new spelling and [id] stays second.
    EXPECT_EQ(dialog.FieldsTextHistory(), QStringLiteral("[NAME], [city]\r\n[id]"));
    EXPECT_EQ(dialog.SearchTextHistory(), QStringLiteral("x"));
}

TEST(ConfirmReplaceDialog, LongTextEndsInAnEllipsis)
{
    TConfirmReplaceDialog dialog;
    dialog.PrepareShow(QRect(0, 0, 400, 300), 10, 10, 30, QStringLiteral("abc"));
    EXPECT_EQ(dialog.Question(), QStringLiteral("Replace this occurrence of \"abc\"?"));
    dialog.PrepareShow(QRect(0, 0, 400, 300), 10, 10, 30, QString(5000, u'w'));
    // The text is shortened inside the quotes, so the closing quote and the question mark survive
    // the cut.
    EXPECT_TRUE(dialog.Question().endsWith(QStringLiteral("w...\"?")));
    EXPECT_LT(dialog.Question().size(), 5000);
}

} // namespace

namespace {

// The "..." button hands the picker the dialog's lists; only OK rewrites the fields text.
TEST(SearchDialogs, TheFieldPickerFillsTheFieldsTextOnlyOnOk)
{
    struct TCase
    {
        bool Accept;
        QString Expected;
    };
    // Both cases start from the same typed text, so the handler's answer alone decides between
    // [b], [c d] and typed.
    for (const TCase& c :
         {TCase{true, QStringLiteral("[b], [c d]")}, TCase{false, QStringLiteral("typed")}}) {
        TfrmDataSearchDialog dialog;
        dialog.AvailableFields = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c d")};
        dialog.DisplayNames = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C D")};
        dialog.SelectedFields = {QStringLiteral("a")};
        dialog.SetFieldsText(QStringLiteral("typed"));
        QString caption;
        QStringList given;
        TSelectFieldsHandler previous =
            SetSelectFieldsHandler([&](const QStringList& names, const QStringList& display,
                                       QStringList& selected, const QString& title) {
                caption = title;
                // Copied before the accepting case overwrites selected, which is both input and
                // result of the handler.
                given = selected;
                EXPECT_EQ(names, dialog.AvailableFields);
                EXPECT_EQ(display, dialog.DisplayNames);
                if (c.Accept)
                    selected = {QStringLiteral("b"), QStringLiteral("c d")};
                return c.Accept;
            });
        auto* button = dialog.findChild<QToolButton*>(QStringLiteral("FSelectFieldsButton"));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QStringLiteral("..."));
        EXPECT_EQ(button->width(), button->height());
        button->click();
        // The lambda refers to this pass's dialog and locals, so it is taken out before they go
        // out of scope.
        SetSelectFieldsHandler(std::move(previous));
        EXPECT_EQ(caption, QStringLiteral("Select fields"));
        // The picker starts from SelectedFields, not from what was typed into the fields text.
        EXPECT_EQ(given, QStringList{QStringLiteral("a")});
        EXPECT_EQ(dialog.FieldsText(), c.Expected) << c.Accept;
    }
}

} // namespace
