/*
 * Drives the column chooser TfrmSelectFields, both as a bare form and through
 * ShowSelectFieldsDialog. The form tests fill the two lists with SetFieldNames, press buttons,
 * double-click or call the handlers, and then compare list texts, current entries, button states
 * and SelectedFieldNames. The dialog tests hand WhenModal a lambda first, because the call blocks
 * until that lambda has closed the window, and then check the list passed in by reference. Names
 * on the left stay in field order while the right list keeps the user's order, and many expected
 * lists rest on that difference.
 */
#include "Kiv.Dialogs.SelectFields.h"

#include "Kiv.Button.h"
#include "Kiv.Labels.h"
#include "Kiv.ListBox.h"
#include "Kiv.Localization.h"
#include "Kiv.Panel.h"

#include "DialogTestSupport.h"

#include <QFile>
#include <QFontMetrics>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Reads the rows from top to bottom, so a comparison checks the order as well as the names. The
// texts are what the user sees, which in the dialog tests can be display names that differ from
// the field names.
QStringList Items(const TKivListBox* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items.append(list->item(i)->text());
    return items;
}

// The enabled state of Add, Add All, Remove, Remove All, Move Up and Move Down.
std::vector<bool> ButtonStates(const TfrmSelectFields& form)
{
    // The positions matter: the expected vectors below follow this order, and AddAllAndRemoveAll
    // reads Add as element 0.
    return {form.btnAdd->isEnabled(),       form.btnAddAll->isEnabled(), form.btnRemove->isEnabled(),
            form.btnRemoveAll->isEnabled(), form.btnMoveUp->isEnabled(), form.btnMoveDown->isEnabled()};
}

class SelectFieldsTest : public DialogTest
{
protected:
    // These names are not in alphabetical order: sorted, "created at" would come before "id". A
    // list that sorted its entries instead of keeping the field order would fail the comparisons.
    // Tests refer to the names by index, so reordering them here changes what each test moves.
    const QStringList Names{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("größe"),
                            QStringLiteral("created at")};
};

} // namespace

TEST_F(SelectFieldsTest, CaptionsCarryTheirArrows)
{
    TfrmSelectFields form;
    // The arrow belongs to the caption and its spacing is uneven: "Add->" has no blank before the
    // arrow, while the other three arrow captions have one between arrow and word.
    EXPECT_EQ(form.btnAdd->Caption(), QStringLiteral("Add->"));
    EXPECT_EQ(form.btnAddAll->Caption(), QStringLiteral("Add All ->"));
    EXPECT_EQ(form.btnRemove->Caption(), QStringLiteral("<- Remove"));
    EXPECT_EQ(form.btnRemoveAll->Caption(), QStringLiteral("<- Remove All"));
    EXPECT_EQ(form.btnMoveUp->Caption(), QStringLiteral("Move Up"));
    EXPECT_EQ(form.btnMoveDown->Caption(), QStringLiteral("Move Down"));
    EXPECT_EQ(form.lblAvailableFields->Caption(), QStringLiteral("Available columns:"));
    EXPECT_EQ(form.lblSelectedFields->Caption(), QStringLiteral("Selected columns:"));
    EXPECT_EQ(form.btnOK->Caption(), QStringLiteral("OK"));
    EXPECT_EQ(form.btnCancel->Caption(), QStringLiteral("Cancel"));
}

TEST_F(SelectFieldsTest, TranslatedCaptionsKeepArrowsAndColon)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("Deutsch.lng")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Each TextID is followed by its Text. The keys are the bare words, so the form has to add
    // arrow and colon after translating: "Add" becomes "Hinzufügen" and the button shows
    // "Hinzufügen->".
    file.write("Language=Deutsch\nTextID=Add\nText=Hinzufügen\nTextID=Available columns\nText=Verfügbare "
               "Spalten\nTextID=Remove\nText=Entfernen\n");
    // Closing flushes the buffered text, so LoadLanguages finds the complete file.
    file.close();
    Localizer()->LoadLanguages(dir.path());
    Localizer()->SetCurrentLanguage(QStringLiteral("Deutsch"));
    TfrmSelectFields form;
    EXPECT_EQ(form.btnAdd->Caption(), QStringLiteral("Hinzufügen->"));
    EXPECT_EQ(form.btnRemove->Caption(), QStringLiteral("<- Entfernen"));
    EXPECT_EQ(form.lblAvailableFields->Caption(), QStringLiteral("Verfügbare Spalten:"));
    // The language belongs to the localizer and not to the form, so it is put back for whatever
    // runs next. The checks after the switch are EXPECT, which do not leave the test, so a failed
    // caption still reaches this line.
    Localizer()->SetCurrentLanguage(QStringLiteral("English"));
}

TEST_F(SelectFieldsTest, EmptyListsDisableEveryMove)
{
    TfrmSelectFields form;
    form.SetFieldNames({}, {});
    EXPECT_EQ(ButtonStates(form), (std::vector<bool>{false, false, false, false, false, false}));
    form.SetFieldNames(Names, {});
    EXPECT_EQ(ButtonStates(form), (std::vector<bool>{true, true, false, false, false, false}));
    // With all four names selected and no SetItemIndex call, the first entry is current, so Move
    // Up is off and Move Down is on. At index 3, the last entry, the two states swap.
    form.SetFieldNames(Names, Names);
    EXPECT_EQ(ButtonStates(form), (std::vector<bool>{false, false, true, true, false, true}));
    form.lbSelectedFields->SetItemIndex(3);
    EXPECT_EQ(ButtonStates(form), (std::vector<bool>{false, false, true, true, true, false}));
}

TEST_F(SelectFieldsTest, AddMovesTheNameAndKeepsThePosition)
{
    TfrmSelectFields form;
    form.SetFieldNames(Names, {});
    // Index 1 is "name". Once it has left, the same index holds "größe", so pressing Add
    // repeatedly walks down the list.
    form.lbAvailableFields->SetItemIndex(1);
    form.btnAdd->click();
    EXPECT_EQ(Items(form.lbAvailableFields), (QStringList{Names[0], Names[2], Names[3]}));
    EXPECT_EQ(Items(form.lbSelectedFields), QStringList{Names[1]});
    EXPECT_EQ(form.lbAvailableFields->ItemIndex(), 1);
    EXPECT_EQ(form.lbSelectedFields->ItemIndex(), 0);

    // From the last entry the selection moves one up.
    form.lbAvailableFields->SetItemIndex(2);
    // Index 2 is the last of three entries here. After "created at" leaves, two remain, so index 2
    // no longer exists and the selection becomes 1.
    form.btnAdd->click();
    // An added name goes to the end of the right list and becomes its current entry, hence index 1
    // there.
    EXPECT_EQ(Items(form.lbSelectedFields), (QStringList{Names[1], Names[3]}));
    EXPECT_EQ(form.lbAvailableFields->ItemIndex(), 1);
    EXPECT_EQ(form.lbSelectedFields->ItemIndex(), 1);
}

TEST_F(SelectFieldsTest, RemovePutsTheNameBackAtItsPlace)
{
    TfrmSelectFields form;
    // The second argument is in the user's order, "created at" before "name". Names listed there
    // do not appear on the left.
    form.SetFieldNames(Names, {Names[3], Names[1]});
    EXPECT_EQ(Items(form.lbAvailableFields), (QStringList{Names[0], Names[2]}));
    form.lbSelectedFields->SetItemIndex(1);
    form.btnRemove->click();
    // "name" returns between "id" and "größe", its place in the field order, rather than at the
    // end, and it becomes the current entry on the left.
    EXPECT_EQ(Items(form.lbAvailableFields), (QStringList{Names[0], Names[1], Names[2]}));
    EXPECT_EQ(form.lbAvailableFields->ItemIndex(), 1);
    // The removed entry was the last one: the selection moves one up.
    EXPECT_EQ(form.lbSelectedFields->ItemIndex(), 0);
    EXPECT_EQ(form.SelectedFieldNames(), QStringList{Names[3]});
}

TEST_F(SelectFieldsTest, AddAllAndRemoveAll)
{
    TfrmSelectFields form;
    form.SetFieldNames(Names, {Names[2]});
    form.btnAddAll->click();
    // Add All appends to what is already chosen: "größe" stays first and the remaining names
    // follow in field order.
    EXPECT_EQ(form.SelectedFieldNames(), (QStringList{Names[2], Names[0], Names[1], Names[3]}));
    EXPECT_EQ(form.lbAvailableFields->count(), 0);
    EXPECT_EQ(ButtonStates(form)[0], false);
    form.btnRemoveAll->click();
    EXPECT_TRUE(form.SelectedFieldNames().isEmpty());
    // The names were chosen in a different order, yet the left list comes back in field order.
    EXPECT_EQ(Items(form.lbAvailableFields), Names);
}

TEST_F(SelectFieldsTest, MoveUpAndDownExchangeNeighbours)
{
    TfrmSelectFields form;
    form.SetFieldNames(Names, Names);
    form.lbSelectedFields->SetItemIndex(0);
    form.btnMoveUp->click(); // disabled at the top
    EXPECT_EQ(form.SelectedFieldNames(), Names);
    form.lbSelectedFields->SetItemIndex(2);
    // The handler is called directly because click() does nothing on a disabled button. Index 2 is
    // "größe", which changes places with "name" at index 1.
    form.btnMoveUpClick(nullptr);
    EXPECT_EQ(form.SelectedFieldNames(), (QStringList{Names[0], Names[2], Names[1], Names[3]}));
    form.lbSelectedFields->SetItemIndex(0);
    form.btnMoveDownClick(nullptr);
    EXPECT_EQ(form.SelectedFieldNames(), (QStringList{Names[2], Names[0], Names[1], Names[3]}));
    EXPECT_EQ(Items(form.lbSelectedFields), form.SelectedFieldNames());
    form.lbSelectedFields->SetItemIndex(3);
    // Index 3 is the last entry, where the Move Down button is disabled. Calling the handler past
    // that state shows that it checks the lower end itself and leaves the order alone.
    form.btnMoveDownClick(nullptr);
    EXPECT_EQ(form.SelectedFieldNames(), (QStringList{Names[2], Names[0], Names[1], Names[3]}));
}

TEST_F(SelectFieldsTest, DoubleClicksAddAndRemove)
{
    TfrmSelectFields form;
    form.SetFieldNames(Names, {});
    form.show();
    // The item rectangles below come from the laid out lists, so the window must be on screen and
    // its pending events handled before they are read.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QCoreApplication::processEvents();
    QListWidgetItem* item = form.lbAvailableFields->item(2);
    const QPoint at = form.lbAvailableFields->visualItemRect(item).center();
    // visualItemRect answers in viewport coordinates, so the event goes to the viewport and not to
    // the list widget around it.
    DoubleClick(form.lbAvailableFields->viewport(), at);
    EXPECT_EQ(form.SelectedFieldNames(), QStringList{Names[2]});
    const QPoint back = form.lbSelectedFields->visualItemRect(form.lbSelectedFields->item(0)).center();
    DoubleClick(form.lbSelectedFields->viewport(), back);
    EXPECT_TRUE(form.SelectedFieldNames().isEmpty());
}

TEST_F(SelectFieldsTest, LayoutFollowsTheMetrics)
{
    TfrmSelectFields form;
    form.SetFieldNames(Names, {});
    form.show();
    // The size is fixed so that the expected positions can be computed. The other numbers come
    // from the font and from Guide, which keeps the checks independent of the platform's font.
    form.resize(700, 400);
    QCoreApplication::processEvents();
    const QFontMetrics metrics(form.font());
    int widest = 0;
    for (const char* caption : {"Add->", "<- Remove", "Move Up", "Move Down"})
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromLatin1(caption)));
    // The middle column is as wide as its widest caption plus padding on both sides, but never
    // narrower than a standard command button.
    const int center =
        std::max(widest + 2 * Guide->GetSpacingUnrelatedControlsHorz(), Guide->GetCommandButtonWidth());
    const int related = Guide->GetSpacingRelatedControlsHorz();
    const int marginH = Guide->GetSpacingDialogBoxMarginHorz();
    const int marginV = Guide->GetSpacingDialogBoxMarginVert();
    const int labelV = Guide->GetSpacingTextLabelVert();
    const int buttonHeight = Guide->GetCommandButtonHeight();
    const int unrelatedV = Guide->GetSpacingUnrelatedControlsVert();

    EXPECT_EQ(form.width(), 700);
    EXPECT_EQ(form.pnlCenter->width(), center + 2 * related);
    // The side panels share what the middle leaves over. The division rounds down, so with an odd
    // remainder the right panel gets the extra pixel, which is why its width is checked as a
    // difference.
    EXPECT_EQ(form.pnlLeft->width(), (700 - form.pnlCenter->width()) / 2);
    EXPECT_EQ(form.pnlRight->width(), 700 - form.pnlLeft->width() - form.pnlCenter->width());
    EXPECT_EQ(form.btnAdd->width(), center);
    EXPECT_EQ(form.btnAdd->y(), metrics.height() + marginV + labelV);
    EXPECT_EQ(form.lbAvailableFields->y(), form.btnAdd->y());
    EXPECT_EQ(form.lbAvailableFields->x(), marginH);
    EXPECT_EQ(form.btnAddAll->y(), form.btnAdd->y() + buttonHeight + Guide->GetSpacingBetweenButtonsVert());

    EXPECT_EQ(form.pnlBottom->height(), buttonHeight + unrelatedV + marginV);
    EXPECT_EQ(form.pnlBottom->y(), 400 - form.pnlBottom->height());
    const QRect cancel = form.btnCancel->geometry();
    const QRect ok = form.btnOK->geometry();
    // QRect::right() is left + width - 1, so 1 is added to get the edge where the next pixel
    // starts.
    EXPECT_EQ(cancel.right() + 1, 700 - marginH);
    EXPECT_EQ(ok.right() + 1 + Guide->GetSpacingBetweenButtonsHorz(), cancel.left());
    EXPECT_EQ(ok.width(), Guide->GetCommandButtonWidth());
    EXPECT_EQ(ok.top(), unrelatedV);

    // The least height is the top margin, the label with its gap, six list buttons with five gaps
    // between them, and the bottom panel. The seventh button height is the row with OK and Cancel.
    const int content = marginV + metrics.height() + labelV + 7 * buttonHeight +
                        5 * Guide->GetSpacingBetweenButtonsVert() + unrelatedV + marginV;
    const int caption = form.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &form);
    const int frame = form.style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &form);
    EXPECT_EQ(form.MinimumClientSize(), SelectFieldsMinimumClientSize(content, caption, frame));
    // The smallest window is 4:3 measured on the outside. For content 300, caption 23 and frame 4,
    // the outer height is 300 + 23 + 8 = 331, the outer width 331 * 4 / 3 = 441 in integers, and
    // without the two frame sides 433 remain.
    EXPECT_EQ(SelectFieldsMinimumClientSize(300, 23, 4), QSize((300 + 23 + 8) * 4 / 3 - 8, 300));
    EXPECT_TRUE(form.IsSizeable());
}

// One run of the dialog. DisplayNames pairs with FieldNames by index and may be shorter, while
// Selected and AfterAddAll hold field names. Name becomes part of the test name, so it has to be
// unique and free of blanks and punctuation.
struct TSelectCase
{
    const char* Name;
    QStringList FieldNames;
    QStringList DisplayNames;
    QStringList Selected;
    // Display names the dialog shows on the right, and what OK gives back after the user
    // presses Add All.
    QStringList ShownSelected;
    QStringList AfterAddAll;
};

// SelectFieldsTest is already a test fixture, so the parameter comes in through
// WithParamInterface. TestWithParam would bring in a second testing::Test base.
class SelectFieldsDialogTest : public SelectFieldsTest, public ::testing::WithParamInterface<TSelectCase>
{};

// Field "b" without a display name is shown as "b". Selected names must match a field exactly, so
// "B" is dropped when the field is "b". Where x1 and x2 are both shown as "X", the way back from
// the text finds x1 for either entry.
const TSelectCase SelectCases[] = {
    {"DisplayNames",
     {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
     {QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")},
     {QStringLiteral("c")},
     {QStringLiteral("Gamma")},
     {QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}},
    {"FewerDisplayNamesThanFields",
     {QStringLiteral("a"), QStringLiteral("b")},
     {QStringLiteral("Alpha")},
     {QStringLiteral("b"), QStringLiteral("a")},
     {QStringLiteral("b"), QStringLiteral("Alpha")},
     {QStringLiteral("b"), QStringLiteral("a")}},
    {"UnknownAndMiscasedNamesAreDropped",
     {QStringLiteral("a"), QStringLiteral("b")},
     {},
     {QStringLiteral("zz"), QStringLiteral("B"), QStringLiteral("a")},
     {QStringLiteral("a")},
     {QStringLiteral("a"), QStringLiteral("b")}},
    {"SharedDisplayNameMapsToTheFirstField",
     {QStringLiteral("x1"), QStringLiteral("x2"), QStringLiteral("y")},
     {QStringLiteral("X"), QStringLiteral("X"), QStringLiteral("Y")},
     {},
     {},
     {QStringLiteral("x1"), QStringLiteral("x1"), QStringLiteral("y")}},
};

TEST_P(SelectFieldsDialogTest, OkGivesFieldNamesInTheChosenOrder)
{
    const TSelectCase& c = GetParam();
    QStringList shown;
    QStringList available;
    // Set up before the dialog opens, since ShowSelectFieldsDialog does not return until the
    // window closes. The texts are copied into locals because the form is out of reach after that.
    // ASSERT_NE in here leaves only the lambda, not the test.
    WhenModal([&](QWidget* modal) {
        auto* form = qobject_cast<TfrmSelectFields*>(modal);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Select columns"));
        shown = Items(form->lbSelectedFields);
        available = Items(form->lbAvailableFields);
        form->btnAddAll->click();
        form->btnOK->click();
    });
    // The dialog writes its answer into this argument, so it works on a copy and the case data
    // stays const.
    QStringList selected = c.Selected;
    EXPECT_TRUE(
        ShowSelectFieldsDialog(c.FieldNames, c.DisplayNames, selected, QStringLiteral("Select columns")));
    EXPECT_EQ(shown, c.ShownSelected);
    EXPECT_EQ(selected, c.AfterAddAll);
}

INSTANTIATE_TEST_SUITE_P(Cases, SelectFieldsDialogTest, ::testing::ValuesIn(SelectCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SelectFieldsTest, CancelChangesNothing)
{
    WhenModal([](QWidget* modal) {
        auto* form = qobject_cast<TfrmSelectFields*>(modal);
        ASSERT_NE(form, nullptr);
        form->btnRemoveAll->click();
        QTest::keyClick(form, Qt::Key_Escape);
    });
    // "unknown" is no field, so the dialog would drop it from its list. Finding it again
    // afterwards shows that Cancel leaves the argument untouched and does not even write back a
    // filtered copy.
    QStringList selected{QStringLiteral("name"), QStringLiteral("unknown")};
    EXPECT_FALSE(ShowSelectFieldsDialog(Names, {}, selected, QStringLiteral("c")));
    EXPECT_EQ(selected, (QStringList{QStringLiteral("name"), QStringLiteral("unknown")}));
}
