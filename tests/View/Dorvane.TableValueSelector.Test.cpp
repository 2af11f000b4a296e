// The foreign-key picker as the user meets it: opened from a grid cell of the child in
// "aux", answered with the buttons, keys and close box, sorted, sized, and failing on a
// parent that is gone.

#include "Dorvane.TableValueSelector.h"

#include "Kiv.DBGrid.h"
#include "Kiv.UI.Scaling.h"
#include "Kiv.UI.Tools.Vcl.h"

#include "Kiv.SQLite3.Query.h"

#include "ResultGridTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScreen>
#include <QTimer>

#include <functional>

namespace {

// Runs act on the picker once it is shown modally; the picker must then close.
void WhenShown(const std::function<void(TfrmTableValueSelector&)>& act)
{
    // The picker blocks its caller in a modal loop, so WhenShown has to be called before the
    // picker is opened. The timer then fires inside that loop, polling at 10 ms until the form is
    // up. It belongs to qApp because it must outlive this function.
    auto* timer = new QTimer(qApp);
    // act is captured by value because it runs after WhenShown has returned. What act itself
    // captures by reference stays alive as long as the test opens the picker in the same scope.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        auto* form = qobject_cast<TfrmTableValueSelector*>(QApplication::activeModalWidget());
        if (!form || !form->isVisible())
            return;
        // Stopped before act runs, since act may process events and would otherwise be entered
        // again on the next tick. deleteLater keeps the timer alive while its own slot is still
        // running.
        timer->stop();
        timer->deleteLater();
        act(*form);
    });
    timer->start(10);
}

// Clicks the form's button with that caption.
void Click(TfrmTableValueSelector& form, const QString& caption)
{
    // The caption must match exactly. Without a match the test is marked as failed but goes on,
    // and this call leaves the form open.
    for (QAbstractButton* button : form.findChildren<QAbstractButton*>())
        if (button->text() == caption) {
            button->click();
            return;
        }
    ADD_FAILURE() << "no button " << caption.toStdString();
}

// The picker's focused row is the current record of its query, so the key is read from there.
TVariant FocusedKey(TfrmTableValueSelector& form)
{
    return form.Query()->FieldByName(QStringLiteral("id"))->AsVariant();
}

class PickerTest : public ResultGridTest
{};

TEST_F(PickerTest, ListsTheAuxParentAndWritesTheChosenKey)
{
    // The record being edited refers to parent 7 in aux. A parent table exists in main as well, so
    // the row count tells which of the two was listed.
    ShowGrid(QStringLiteral("select * from aux.child"));
    QString caption;
    int rows = 0;
    TVariant focused;
    WhenShown([&](TfrmTableValueSelector& form) {
        caption = form.windowTitle();
        rows = form.Query()->RecordCount();
        focused = FocusedKey(form);
        // Moves from key 7 to key 8 before OK, which makes the answer a change.
        form.Query()->Locate(QStringLiteral("id"), TVariant(std::int64_t(8)), 0);
        Click(form, QStringLiteral("OK"));
    });
    FGrid->EditFieldValue(Field(QStringLiteral("parent_id")));
    EXPECT_EQ(caption, QStringLiteral("Select foreign key  aux.parent.id"));
    EXPECT_EQ(rows, 2) << "the rows of aux.parent, not of main.parent";
    EXPECT_EQ(focused.AsInt64(), 7) << "the cell's value is focused";
    // The chosen key is put into the record but not posted: the dataset stays in edit state with 8
    // in the field.
    EXPECT_EQ(FDataSet->State(), dsEdit);
    EXPECT_EQ(Field(QStringLiteral("parent_id"))->AsVariant().AsInt64(), 8);
}

// One way of leaving the picker without choosing another key. Name becomes the suffix of the
// test's name.
struct TDismissCase
{
    const char* Name;
    std::function<void(TfrmTableValueSelector&)> Dismiss;
};

// The last case does confirm with OK, but on the row that was already focused: replacing 7 by 7
// counts as no change.
const TDismissCase DismissCases[] = {
    {"Cancel", [](TfrmTableValueSelector& form) { Click(form, QStringLiteral("Cancel")); }},
    {"Escape", [](TfrmTableValueSelector& form) { QTest::keyClick(form.DataGrid()->View(), Qt::Key_Escape); }},
    {"CloseBox", [](TfrmTableValueSelector& form) { form.close(); }},
    {"OKOnTheSameRow", [](TfrmTableValueSelector& form) { Click(form, QStringLiteral("OK")); }},
};

class PickerDismissTable : public PickerTest, public ::testing::WithParamInterface<TDismissCase>
{};

TEST_P(PickerDismissTable, LeavesTheRecordUntouched)
{
    ShowGrid(QStringLiteral("select * from aux.child"));
    WhenShown(GetParam().Dismiss);
    FGrid->EditFieldValue(Field(QStringLiteral("parent_id")));
    // Browse state shows that the dataset was not even put into editing, which a comparison of the
    // value alone would miss.
    EXPECT_EQ(FDataSet->State(), dsBrowse);
    EXPECT_EQ(Field(QStringLiteral("parent_id"))->AsVariant().AsInt64(), 7);
}

// gtest builds the test names from these suffixes, so they must be unique within the suite and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, PickerDismissTable, ::testing::ValuesIn(DismissCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(PickerTest, NullValueLocatesNothingAndAnyRowIsAChange)
{
    // With no key to locate, the picker stays on record 1, whose id is 7. Accepting that row still
    // returns true, because null and 7 differ.
    TVariant value = TVariant::Null();
    int recNo = 0;
    WhenShown([&](TfrmTableValueSelector& form) {
        recNo = form.Query()->RecNo();
        Click(form, QStringLiteral("OK"));
    });
    EXPECT_TRUE(TfrmTableValueSelector::SelectTableValue(FModel->GetDatabase(), QStringLiteral("aux.parent"),
                                                         QStringLiteral("id"), value));
    EXPECT_EQ(recNo, 1);
    EXPECT_EQ(value.AsInt64(), 7);
}

TEST_F(PickerTest, SortingKeepsTheFocusedRow)
{
    TVariant value(std::int64_t(7));
    TVariant afterSort;
    int recNoAfterSort = 0;
    WhenShown([&](TfrmTableValueSelector& form) {
        // By name, "aux eight" comes first: the focused key row moves down.
        form.DataGrid()->ToggleSort(1, false);
        // Sorted by name, id 8 is record 1 and id 7 is record 2. Key 7 together with record number
        // 2 shows that the focus followed the row and not its position.
        afterSort = FocusedKey(form);
        recNoAfterSort = form.Query()->RecNo();
        Click(form, QStringLiteral("Cancel"));
    });
    EXPECT_FALSE(TfrmTableValueSelector::SelectTableValue(FModel->GetDatabase(), QStringLiteral("aux.parent"),
                                                          QStringLiteral("id"), value));
    EXPECT_EQ(afterSort.AsInt64(), 7);
    EXPECT_EQ(recNoAfterSort, 2);
    EXPECT_EQ(value.AsInt64(), 7);
}

TEST_F(PickerTest, SizeIsTheScaledDefaultOrNinetyPercentOfTheScreen)
{
    // Filled inside the callback, because the form is out of the test's reach once
    // SelectTableValue has returned.
    QSize shown;
    WhenShown([&](TfrmTableValueSelector& form) {
        shown = form.size();
        Click(form, QStringLiteral("Cancel"));
    });
    TVariant value(std::int64_t(7));
    (void)TfrmTableValueSelector::SelectTableValue(FModel->GetDatabase(), QStringLiteral("aux.parent"),
                                                   QStringLiteral("id"), value);
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    EXPECT_EQ(shown, TfrmTableValueSelector::DefaultSize(screen));
    // Ninety percent of 4000 by 3000 is 3600 by 2700, more than the default needs, so the scaled
    // 760 by 560 applies. Of 700 by 500 it is 630 by 450, less than the default, so that becomes
    // the size.
    EXPECT_EQ(TfrmTableValueSelector::DefaultSize({4000, 3000}), QSize(ScaleValue(760), ScaleValue(560)));
    EXPECT_EQ(TfrmTableValueSelector::DefaultSize({700, 500}), QSize(630, 450));
}

TEST_F(PickerTest, DroppedParentRaisesWithTheCursorRestoredAndTheFormFreed)
{
    TVariant value(std::int64_t(7));
    // No WhenShown is set up, so the call has to fail before it waits for an answer. A picker
    // shown here would keep the test waiting.
    EXPECT_THROW((void)TfrmTableValueSelector::SelectTableValue(FModel->GetDatabase(), QStringLiteral("aux.gone"),
                                                                QStringLiteral("id"), value),
                 std::exception);
    // A depth of zero means the busy cursor was also released on the way out through the
    // exception.
    EXPECT_EQ(BusyCursorDepth(), 0);
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TfrmTableValueSelector*>(widget), nullptr);
    EXPECT_EQ(value.AsInt64(), 7);
}

} // namespace
