/*
 * Drives the grid against SQLite tables and checks paging, keyboard and mouse input, filtering,
 * links, display limits, cell texts and opening. The data fixtures open a dataset and show it in
 * FGrid; tests send key and mouse events and then compare the grid's focused and top record, the
 * dataset's RecNo and the scroll bar with each other. Records count from 1 while model rows and
 * the bar count from 0, so a row index is a record number less TopRecNo. Delayed work, such as
 * filters, column widths and hints, is awaited by running the event loop before the check.
 */
#include "GridTestSupport.h"

#include "Kiv.DBGrid.Limits.h"
#include "Kiv.DataSet.ReadScope.h"

#include <QApplication>
#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QScreen>
#include <QToolTip>
#include <QWheelEvent>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The expected record numbers at the end of the result build on this count, so it has to equal the
// number of rows in dense.
constexpr int FixtureRows = 100000;

// --- Paging over 100,000 records -------------------------------------------------------

struct TPagingCase
{
    const char* Name;
    const char* SQL;
    bool Keyset;     // a key the pager seeks by; otherwise the count is unknown at first
    bool AutoHeight; // rows as high as their lines, so their heights differ
};

// Every third row holds three lines.
#define DORVANE_MULTILINE_A "case when id % 3 = 0 then a || char(10) || 'x' || char(10) || 'y' else a end"

constexpr TPagingCase PagingCases[] = {
    {"Table", "select * from dense", true, false},
    {"TableUnequalRows", "select id, " DORVANE_MULTILINE_A " as a, b from dense", true, true},
    {"Keyless", "select a, b from dense", false, false},
    {"KeylessUnequalRows", "select " DORVANE_MULTILINE_A " as a, b from dense", false, true},
};

class GridPaging : public GridTestBase, public ::testing::WithParamInterface<TPagingCase>
{
protected:
    void SetUp() override
    {
        if (!OpenOn(SystemEngine))
            GTEST_SKIP() << "libsqlite3.so.0 cannot be loaded here";
        TOwned<TDLSQLDataSet> ds = NewDataSet(QString::fromUtf8(GetParam().SQL), GetParam().Keyset);
        // Counting in the background would make the end known at some unforeseen moment; switched
        // off, the keyless cases keep an unknown count until the test goes to the end itself.
        ds->SetBackgroundRecordCounting(false);
        ShowGrid(std::move(ds), GetParam().AutoHeight);
    }

    // Painting, wheeling, resizing and a relayout scroll the dataset nowhere.
    void ExpectQuietWhileLooking()
    {
        // Taken before any of the steps below; a scroll that moves away and back leaves RecNo as
        // it was but still raises the counter.
        const int scrolls = FScrolls;
        const int recNo = FDataSet->RecNo();
        FGrid->repaint();
        QWheelEvent wheel(QPointF(50, 50), FGrid->View()->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                          QPoint(0, -240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(FGrid->View()->viewport(), &wheel);
        FGrid->repaint();
        FGrid->resize(700, 500);
        QApplication::processEvents();
        FGrid->RelayoutForDisplayLimits();
        FGrid->repaint();
        FGrid->resize(800, 600);
        QApplication::processEvents();
        EXPECT_EQ(FScrolls, scrolls);
        EXPECT_EQ(FDataSet->RecNo(), recNo);
        // The bar starts at 0 and records at 1: with record 61 on top the bar stands at 60.
        EXPECT_EQ(FGrid->VerticalBar()->value(), FGrid->TopRecNo() - 1);
    }
};

TEST_P(GridPaging, KeysKeepBarAndCursorOnTheFocusedRecord)
{
    ExpectInStep("open");
    EXPECT_EQ(FGrid->FocusedRecNo(), 1);
    for (int page = 1; page <= 3; ++page) {
        const int before = FGrid->FocusedRecNo();
        // Read before the key, because with unequal row heights the next page may show a different
        // number of rows. From record 1 with 20 visible rows the focus goes to 21, then on by the
        // count of the new page.
        const int visible = FGrid->VisibleRowCount();
        Press(Qt::Key_PageDown);
        ExpectInStep("page down");
        EXPECT_EQ(FGrid->FocusedRecNo(), before + visible);
    }
    if (!GetParam().Keyset) {
        // Three pages into 100,000 records the end has not been read, so looking around is checked
        // here against a result whose length is not known yet.
        ASSERT_FALSE(FDataSet->EofReached()) << "the count must still be unknown here";
        ExpectQuietWhileLooking();
    }
    Press(Qt::Key_Down);
    ExpectInStep("down");
    Press(Qt::Key_End, Qt::ControlModifier);
    ExpectInStep("ctrl+end");
    EXPECT_EQ(FGrid->FocusedRecNo(), FixtureRows);
    // Top plus visible rows less one is the last record shown: 99,981 + 20 - 1 = 100,000.
    EXPECT_EQ(FGrid->TopRecNo() + FGrid->VisibleRowCount() - 1, FixtureRows)
        << "the last page is shown whole";
    Press(Qt::Key_PageUp);
    ExpectInStep("page up");
    Press(Qt::Key_Home, Qt::ControlModifier);
    ExpectInStep("ctrl+home");
    EXPECT_EQ(FGrid->TopRecNo(), 1);
    EXPECT_EQ(FGrid->FocusedRecNo(), 1);

    const int scrolls = FScrolls;
    // triggerAction acts on the bar as a user would, by emitting actionTriggered before the value
    // is set, which setValue alone does not do.
    FGrid->VerticalBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(FGrid->VerticalBar()->value(), FGrid->TopRecNo() - 1);
    EXPECT_EQ(FGrid->TopRecNo() + FGrid->VisibleRowCount() - 1, FixtureRows);
    EXPECT_EQ(FDataSet->RecNo(), 1) << "the thumb scrolls, the cursor stays";
    EXPECT_EQ(FScrolls, scrolls);
    // By now the end has been reached and the cursor lies far outside the visible page; neither
    // may make painting or wheeling scroll the dataset.
    ExpectQuietWhileLooking();
}

class GridLateCount : public GridTestBase
{
protected:
    void SetUp() override
    {
        if (!OpenOn(SystemEngine))
            GTEST_SKIP() << "libsqlite3.so.0 cannot be loaded here";
        TOwned<TDLSQLDataSet> ds = NewDataSet(QStringLiteral("select a, b from dense"), false);
        ds->SetBackgroundRecordCounting(false);
        ShowGrid(std::move(ds));
    }
};

TEST_F(GridLateCount, ACountArrivingLaterChangesTheRangeNeverTheTopRow)
{
    Press(Qt::Key_PageDown);
    Press(Qt::Key_PageDown);
    ASSERT_FALSE(FDataSet->EofReached());
    // State before the count; everything except the bar's maximum has to come through unchanged.
    const int top = FGrid->TopRecNo();
    const int focused = FGrid->FocusedRecNo();
    const int maximum = FGrid->VerticalBar()->maximum();
    // What a background count does when it is delivered: the count, then a change event.
    FDataSet->CountRecordsNow(FDataSet->CurrentSQL());
    ASSERT_TRUE(FDataSet->EofReached());
    FDataSet->DataEvent(deDataSetChange, 0);
    EXPECT_EQ(FGrid->TopRecNo(), top);
    EXPECT_EQ(FGrid->FocusedRecNo(), focused);
    EXPECT_EQ(FDataSet->RecNo(), focused);
    EXPECT_EQ(FGrid->VerticalBar()->value(), top - 1);
    EXPECT_GT(FGrid->VerticalBar()->maximum(), maximum);
    // The highest bar value puts the last record on the last visible row: with 20 rows it is
    // 99,980, so record 99,981 is on top.
    EXPECT_EQ(FGrid->VerticalBar()->maximum(), FixtureRows - FGrid->VisibleRowCount());
}

INSTANTIATE_TEST_SUITE_P(Results, GridPaging, ::testing::ValuesIn(PagingCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace

namespace {

// --- Input ---------------------------------------------------------------------------

class GridInput : public GridOwnFileTest
{
protected:
    void SetUp() override
    {
        GridOwnFileTest::SetUp();
        // A skip in the base SetUp returns from that function only, so this one has to look for a
        // driver itself before it uses FOwn.
        if (!FDriver)
            return;
        FOwn->Execute(QStringLiteral("create table t(id integer primary key, name text, d date);"
                                     "insert into t(name, d) values ('one', '2024-01-01'), ('two', null), "
                                     "('three', null), ('four', null), ('five', null);"));
        ShowTable(QStringLiteral("t"));
    }
};

TEST_F(GridInput, PageDownInAnEditorStopsAtTheLastRecordAndNeverReachesIt)
{
    Press(Qt::Key_End, Qt::ControlModifier);
    ASSERT_EQ(FGrid->FocusedRecNo(), 5);
    // Model rows count from the top record: with record 1 on top, record 5 is row 4.
    const QModelIndex cell = FGrid->Model()->index(FGrid->FocusedRecNo() - FGrid->TopRecNo(), 1);
    FGrid->View()->setCurrentIndex(cell);
    FGrid->View()->edit(cell);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    int keysSeen = 0;
    // Installed before the grid's own filter would be, so it sees only what gets through.
    editor->removeEventFilter(FGrid->View()->itemDelegate());
    struct TCount : QObject
    {
        int* Seen;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::KeyPress)
                ++*Seen;
            return false;
        }
    } counter;
    // Seen has no initial value, so it has to be set before the filter is installed and the first
    // key press adds to it.
    counter.Seen = &keysSeen;
    editor->installEventFilter(&counter);
    // Qt calls the filter installed last first. Putting the delegate's filter back after the
    // counter lets it swallow a key before the counter sees it.
    editor->installEventFilter(FGrid->View()->itemDelegate());
    QTest::keyClick(editor, Qt::Key_PageDown);
    EXPECT_EQ(keysSeen, 0);
    EXPECT_EQ(FGrid->FocusedRecNo(), 5);
    EXPECT_EQ(FDataSet->RecNo(), 5);
    EXPECT_EQ(FGrid->VerticalBar()->value(), FGrid->TopRecNo() - 1);
}

struct TDoubleClickCase
{
    const char* Name;
    bool RecordEditorOnDblClick;
    bool OnFilterRow;
    int Fired; // OnDblClick calls
};

constexpr TDoubleClickCase DoubleClickCases[] = {
    {"Cell", false, false, 1},
    {"CellWithRecordEditor", true, false, 0},
    {"FilterRow", false, true, 0},
};

// GridInput already derives from the gtest fixture, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second ::testing::Test base.
class GridDoubleClick : public GridInput, public ::testing::WithParamInterface<TDoubleClickCase>
{};

TEST_P(GridDoubleClick, FiresOnlyOnDataCellsWithoutTheRecordEditor)
{
    if (!FGrid)
        return;
    int fired = 0;
    FGrid->OnDblClick = [&](TKivDBGridDX*) { ++fired; };
    FGrid->SetRecordEditorOnDblClick(GetParam().RecordEditorOnDblClick);
    if (GetParam().OnFilterRow) {
        FGrid->SetShowFilter(true);
        QTest::mouseDClick(FGrid->FilterEdit(1), Qt::LeftButton);
    } else {
        QTest::mouseDClick(FGrid->View()->viewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(1, 1));
    }
    EXPECT_EQ(fired, GetParam().Fired);
}

INSTANTIATE_TEST_SUITE_P(Places, GridDoubleClick, ::testing::ValuesIn(DoubleClickCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(GridInput, AClickBelowTheLastRowSelectsItAndLeavesThePointer)
{
    const QPoint pointer = QCursor::pos();
    // Four pixels above the lower edge of the viewport. The five rows have to leave that spot
    // free, and rowAt gives -1 where there is no row.
    const int below = FGrid->View()->viewport()->height() - 4;
    ASSERT_LT(FGrid->View()->rowAt(below), 0) << "the click must land below the rows";
    QTest::mouseClick(FGrid->View()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(40, below));
    // The click goes to the nearest row above, record 5, which becomes focus, cursor and a
    // selection of one record.
    EXPECT_EQ(FGrid->FocusedRecNo(), 5);
    EXPECT_EQ(FDataSet->RecNo(), 5);
    ASSERT_EQ(FGrid->Selection().size(), 1u);
    EXPECT_EQ(FGrid->Selection()[0].First, 5);
    EXPECT_EQ(FGrid->Selection()[0].Last, 5);
    EXPECT_EQ(QCursor::pos(), pointer);
}

TEST_F(GridInput, KeysInTheFilterRowFireNoGridKeyEvent)
{
    int downs = 0, presses = 0, ups = 0;
    FGrid->OnKeyDown = [&](TKivDBGridDX*, QKeyEvent*) { ++downs; };
    FGrid->OnKeyPress = [&](TKivDBGridDX*, QKeyEvent*) { ++presses; };
    FGrid->OnKeyUp = [&](TKivDBGridDX*, QKeyEvent*) { ++ups; };
    FGrid->SetShowFilter(true);
    QLineEdit* filter = FGrid->FilterEdit(1);
    filter->setFocus();
    ASSERT_TRUE(FGrid->IsFilterRowFocused());
    QTest::keyClicks(filter, QStringLiteral("tw"));
    QTest::keyClick(filter, Qt::Key_Down);
    EXPECT_EQ(downs + presses + ups, 0);
    EXPECT_EQ(filter->text(), QStringLiteral("tw"));
    FGrid->View()->setFocus();
    // The counterpart shows that the handlers are connected: one key click on the view is a press,
    // which fires down and press, and a release, which fires up.
    QTest::keyClick(FGrid->View(), Qt::Key_A);
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(ups, 1);
}

TEST_F(GridInput, TypedFilterTextsApplyAfterAPauseAndDateCellsOnLeaving)
{
    FGrid->SetShowFilter(true);
    QLineEdit* name = FGrid->FilterEdit(1);
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("t"));
    ASSERT_TRUE(PumpUntil([&] { return FDataSet->Filtered(); }, 2000)) << "a text cell applies while typing";
    EXPECT_EQ(FDataSet->RecordCount(), 2); // two, three
    QLineEdit* date = FGrid->FilterEdit(2);
    date->setFocus();
    QTest::keyClicks(date, QStringLiteral("2024-01-01"));
    // Time for a typing pause to run out if the date cell had started one; the count of 2 shows
    // that it did not.
    QTest::qWait(700);
    EXPECT_EQ(FDataSet->RecordCount(), 2) << "a date cell waits until it is left";
    // Moving the focus applies the date at once, so the count is read without running the event
    // loop. Both cells then hold together: a name with t and the date of record 1.
    FGrid->View()->setFocus();
    EXPECT_EQ(FDataSet->RecordCount(), 0); // 'one' is the only dated row, and it has no t
    EXPECT_EQ(FGrid->Columns().size(), 3u) << "filtering keeps the columns";
    EXPECT_EQ(FGrid->VerticalBar()->value(), 0);
}

// A grid already on screen gets its filter editors when a dataset opens under it, as the
// Data tab's grid does for every table selected; they start empty for each field set.
TEST_F(GridInput, FilterEditorsMadeOnScreenAreShownAndStartEmptyForEachFieldSet)
{
    // u has fewer columns than t and none called name, so an editor or a filter carried over from
    // t would not fit it.
    FOwn->Execute(QStringLiteral("create table u(k integer primary key, v text)"));
    FGrid->SetShowFilter(true);
    QTest::keyClicks(FGrid->FilterEdit(1), QStringLiteral("tw"));
    ASSERT_TRUE(PumpUntil([&] { return FDataSet->Filtered(); }, 2000));
    // Another table is opened unfiltered, as the Data tab opens one.
    FDataSet->SetFiltered(false);
    FDataSet->SetFilterText(QString());
    struct TStep
    {
        const char* SQL;
        std::vector<const char*> Columns;
    };
    // The steps shrink the field set from three to two, grow it again, and then only swap two
    // columns, where the number of editors gives no hint that they changed meaning.
    const TStep steps[] = {
        {"select * from u", {"k", "v"}},
        {"select * from t", {"id", "name", "d"}},
        {"select id, d, name from t", {"id", "d", "name"}},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.SQL);
        FDataSet->Close();
        FDataSet->SetSQLStr(QString::fromUtf8(step.SQL));
        FDataSet->Open();
        for (int i = 0; i < int(step.Columns.size()); ++i) {
            QLineEdit* edit = FGrid->FilterEdit(i);
            ASSERT_NE(edit, nullptr) << i;
            EXPECT_TRUE(edit->isVisible()) << i;
            EXPECT_EQ(edit->objectName(), QStringLiteral("filter_") + QString::fromUtf8(step.Columns[i]));
            EXPECT_TRUE(edit->text().isEmpty()) << i;
            // An undo history left from the former field would let Ctrl+Z bring its text back into
            // this one.
            EXPECT_FALSE(edit->isUndoAvailable()) << i;
        }
        // The index one past the last column must give null, also after the first step, when t had
        // needed a third editor.
        EXPECT_EQ(FGrid->FilterEdit(int(step.Columns.size())), nullptr);
    }
    // The editor that served the name now serves the date: it waits until it is left.
    QLineEdit* date = FGrid->FilterEdit(1);
    date->setFocus();
    QTest::keyClicks(date, QStringLiteral("2024-01-01"));
    QTest::qWait(700);
    EXPECT_FALSE(FDataSet->Filtered()) << "a date cell waits until it is left";
    QLineEdit* name = FGrid->FilterEdit(2);
    // Leaving the date cell applies it, so one record remains before anything is typed here.
    name->setFocus();
    EXPECT_EQ(FDataSet->RecordCount(), 1); // 'one' is the only dated row
    // x is not in "one", the only record the date left, so the count drops to 0.
    QTest::keyClicks(name, QStringLiteral("x"));
    EXPECT_TRUE(PumpUntil([&] { return FDataSet->RecordCount() == 0; }, 2000))
        << "a text cell applies while typing";
}

// Texts measured once are not measured again while the font stays: a larger font for the
// view widens the columns at the next layout.
TEST_F(GridInput, ColumnsWidenWithALargerFontForTheView)
{
    FOwn->Execute(QStringLiteral("update t set name = name || ' and some more words'"));
    FDataSet->Refresh();
    FGrid->DataLayoutChanged();
    QApplication::processEvents();
    const int before = FGrid->View()->columnWidth(1);
    QFont font = FGrid->View()->font();
    font.setPointSizeF(font.pointSizeF() * 2);
    FGrid->View()->setFont(font);
    // Only the font differs between the two layouts: a width cached for the old font and used
    // again here would leave the column as it was before.
    FGrid->DataLayoutChanged();
    EXPECT_TRUE(PumpUntil([&] { return FGrid->View()->columnWidth(1) > before; }, 2000))
        << "stayed " << before;
}

TEST_F(GridInput, TheSelectedFieldFollowsTheFocusedColumnBothWays)
{
    int changes = 0;
    FGrid->OnSelectedFieldChange = [&](TKivDBGridDX*) { ++changes; };
    FGrid->View()->setCurrentIndex(FGrid->Model()->index(0, 0));
    Press(Qt::Key_Right);
    ASSERT_NE(FGrid->SelectedField(), nullptr);
    EXPECT_EQ(FGrid->SelectedField()->FieldName(), QStringLiteral("name"));
    // The first moves may fire more than once, so only a lower bound is checked; from here on the
    // changes are counted exactly.
    const int afterKey = changes;
    EXPECT_GE(afterKey, 1);
    FGrid->SetSelectedField(FDataSet->FieldByName(QStringLiteral("d")));
    EXPECT_EQ(FGrid->View()->currentIndex().column(), 2);
    EXPECT_EQ(changes, afterKey + 1);
    FGrid->SetSelectedField(FDataSet->FieldByName(QStringLiteral("d")));
    EXPECT_EQ(changes, afterKey + 1) << "the same field is no change";
    EXPECT_EQ(FDataSet->RecNo(), 1);
}

TEST_F(GridInput, CtrlASelectsEveryRecordAsOneRange)
{
    Press(Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(FGrid->Selection().size(), 1u);
    EXPECT_EQ(FGrid->Selection()[0].First, 1);
    EXPECT_EQ(FGrid->Selection()[0].Last, 5);
    EXPECT_EQ(FGrid->GetSelectedCount(), 5);
    EXPECT_EQ(FDataSet->RecNo(), 1);
}

TEST_F(GridInput, ScrollPositionIsKeptAcrossARestore)
{
    Press(Qt::Key_Down);
    Press(Qt::Key_Down);
    // Two steps down put the focus on record 3 while record 1 stays on top; the saved position is
    // the distance between them, 3 - 1 = 2.
    EXPECT_EQ(FGrid->SaveScrollPosition(), 2);
    // -1 is what a grid without a dataset saves, and restoring it leaves the top alone.
    FGrid->RestoreScrollPosition(-1);
    EXPECT_EQ(FGrid->TopRecNo(), 1);
    // The wanted top would be 3 - 5 = -2, which is raised to 1.
    FGrid->RestoreScrollPosition(5);
    EXPECT_EQ(FGrid->TopRecNo(), 1) << "a top before the first record becomes the first";
    TKivDBGridDX empty;
    EXPECT_EQ(empty.SaveScrollPosition(), -1);
    EXPECT_TRUE(empty.OrderClause().isEmpty());
    EXPECT_FALSE(empty.ReadOnly());
    EXPECT_EQ(empty.DataSource(), nullptr);
}

TEST_F(GridInput, CellModeSelectsTheRectangleFromTheAnchorCellAndRowModeWholeRecords)
{
    FGrid->View()->setCurrentIndex(FGrid->Model()->index(0, 0));
    FGrid->SetCellSelect(true);
    EXPECT_EQ(FGrid->SelectedColumns(), std::vector<int>{0}) << "the focused cell starts the selection";
    // The anchor stays at record 1, column 0, while each shifted key moves the opposite corner, in
    // the end to record 3, column 1.
    Press(Qt::Key_Down, Qt::ShiftModifier);
    Press(Qt::Key_Down, Qt::ShiftModifier);
    Press(Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_EQ(FGrid->Selection().size(), 1u);
    EXPECT_EQ(FGrid->Selection()[0].First, 1);
    EXPECT_EQ(FGrid->Selection()[0].Last, 3);
    EXPECT_EQ(FGrid->SelectedColumns(), (std::vector<int>{0, 1}));
    // IsCellSelected takes a record number from 1 and a column from 0. The corner of the rectangle
    // is inside; one column to the right or one record further down is outside.
    EXPECT_TRUE(FGrid->IsCellSelected(3, 1));
    EXPECT_FALSE(FGrid->IsCellSelected(3, 2));
    EXPECT_FALSE(FGrid->IsCellSelected(4, 0));
    EXPECT_EQ(FDataSet->RecNo(), 3);

    Press(Qt::Key_Right);
    EXPECT_EQ(FGrid->SelectedColumns(), std::vector<int>{2}) << "a plain move starts again at the new cell";
    ASSERT_EQ(FGrid->Selection().size(), 1u);
    EXPECT_EQ(FGrid->Selection()[0].First, 3);
    EXPECT_EQ(FGrid->Selection()[0].Last, 3);

    Press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(FGrid->SelectedColumns(), (std::vector<int>{0, 1, 2})) << "every cell";
    EXPECT_EQ(FGrid->GetSelectedCount(), 5);

    FGrid->SetCellSelect(false);
    // An empty list means all columns here, not none, as the check of column 2 below shows; the
    // five records chosen with Ctrl+A stay selected across the change of mode.
    EXPECT_TRUE(FGrid->SelectedColumns().empty()) << "a row selection covers every column";
    EXPECT_TRUE(FGrid->IsCellSelected(4, 2));
}

TEST_F(GridInput, AlternateColoursGoByRecordNumberAndFollowThePaletteUntilSet)
{
    // Row r shows record r + 1 while record 1 is on top, and parity is counted from zero: records
    // 2 and 4 (rows 1 and 3) take the odd colour, records 1 and 3 the even one.
    const auto background = [&](int row) { return FGrid->Model()->index(row, 1).data(Qt::BackgroundRole); };
    EXPECT_FALSE(background(0).isValid()) << "off by default";
    FGrid->SetAlternateRowColor(true);
    EXPECT_EQ(background(0).value<QColor>(), FGrid->palette().color(QPalette::Base));
    EXPECT_EQ(background(1).value<QColor>(), FGrid->palette().color(QPalette::Button));
    FGrid->SetOddRowColor(QColor(Qt::yellow));
    EXPECT_EQ(background(1).value<QColor>(), QColor(Qt::yellow));
    EXPECT_EQ(background(3).value<QColor>(), QColor(Qt::yellow));
    EXPECT_EQ(background(2).value<QColor>(), FGrid->palette().color(QPalette::Base));
    FGrid->SetAlternateRowColor(false);
    EXPECT_FALSE(background(1).isValid());
}

struct TImmediateEditorCase
{
    const char* Name;
    bool ImmediateEditor;
    bool DoubleClick;
    bool EditorOpens;
    int DoubleClicksFired;
};

constexpr TImmediateEditorCase ImmediateEditorCases[] = {
    {"ClickWithImmediateEditor", true, false, true, 0},
    {"ClickWithoutImmediateEditor", false, false, false, 0},
    {"DoubleClickWithImmediateEditor", true, true, false, 1},
};

class GridImmediateEditor : public GridInput, public ::testing::WithParamInterface<TImmediateEditorCase>
{};

TEST_P(GridImmediateEditor, AClickOpensTheEditorOnlyWhenAskedAndNeverSwallowsADoubleClick)
{
    if (!FGrid)
        return;
    int fired = 0;
    FGrid->OnDblClick = [&](TKivDBGridDX*) { ++fired; };
    FGrid->SetImmediateEditor(GetParam().ImmediateEditor);
    if (GetParam().DoubleClick) {
        // As the window system delivers one: a whole first click, then the double click.
        QTest::mouseClick(FGrid->View()->viewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(1, 1));
        QTest::mouseDClick(FGrid->View()->viewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(1, 1));
    } else {
        QTest::mouseClick(FGrid->View()->viewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(1, 1));
    }
    // An editor that a click opens may come only after the time for a second click has run out;
    // waiting 100 ms beyond it makes both outcomes final.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    EXPECT_EQ(qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr, GetParam().EditorOpens);
    EXPECT_EQ(fired, GetParam().DoubleClicksFired);
    EXPECT_EQ(FDataSet->RecNo(), 2);
}

INSTANTIATE_TEST_SUITE_P(Clicks, GridImmediateEditor, ::testing::ValuesIn(ImmediateEditorCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(GridInput, TypedAndPaintedTextsWidenTheirColumnOnlyWithAdjustColumnByText)
{
    const int before = FGrid->View()->columnWidth(1);
    const QModelIndex cell = FGrid->Model()->index(0, 1);
    FGrid->View()->setCurrentIndex(cell);
    FGrid->View()->edit(cell);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QString(40, u'W'));
    QTest::qWait(200);
    EXPECT_EQ(FGrid->View()->columnWidth(1), before) << "off: typing widens nothing";
    FGrid->SetAdjustColumnByText(true);
    // One more letter is needed to start the measuring, since the 40 before it were typed while
    // the option was off. The text is then 41 letters long, which the check below multiplies by
    // the width of W.
    QTest::keyClicks(editor, QStringLiteral("W"));
    // The width is applied half a second later; a loaded machine needs more than that.
    ASSERT_TRUE(PumpUntil([&] { return FGrid->View()->columnWidth(1) > before; }, 5000));
    const int widest = QFontMetrics(FGrid->View()->font()).horizontalAdvance(u'W');
    EXPECT_GE(FGrid->View()->columnWidth(1), 41 * widest);
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(FDataSet->RecNo(), 1);
}

TEST_F(GridInput, AutoWidthSharesTheViewAndTheOtherPropertiesKeepWhatIsSet)
{
    FGrid->SetColumnAutoWidth(true);
    QTest::qWait(50);
    const QHeaderView* header = FGrid->View()->horizontalHeader();
    // Whole-pixel shares need not add up by themselves: 800 over three columns gives 266 each with
    // 2 left over, which have to be placed for the sum to match.
    int total = 0;
    for (int c = 0; c < header->count(); ++c)
        total += header->sectionSize(c);
    EXPECT_EQ(total, header->viewport()->width()) << "the columns fill the view exactly";
    FGrid->SetColumnAutoWidth(false);
    EXPECT_EQ(header->sectionResizeMode(0), QHeaderView::Interactive);

    TKivDBGridDX fresh;
    EXPECT_EQ(fresh.ProportionalFont().family(), QStringLiteral("Courier New"));
    EXPECT_EQ(fresh.ProportionalFont().pointSize(), 11);
    EXPECT_TRUE(fresh.ImmediateEditor());
    EXPECT_TRUE(fresh.DynamicColumns());
    EXPECT_FALSE(fresh.EditBlobs());
    EXPECT_FALSE(fresh.CellSelect());
    QFont mono(QStringLiteral("DejaVu Sans Mono"), 9);
    fresh.SetProportionalFont(mono);
    EXPECT_EQ(fresh.ProportionalFont(), mono);
}

// --- Links ---------------------------------------------------------------------------

// Receives the links the desktop would be asked to open.
class TUrlRecorder : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> Opened;

public slots:
    // QDesktopServices calls this by its name, "Open", through the meta-object, so it has to stay
    // a slot with a single QUrl argument; the moc file included at the end belongs to it.
    void Open(const QUrl& url) { Opened.append(url); }
};

struct TLinkCase
{
    const char* Text;
    const char* Opened; // empty: shown, not opened
};

constexpr TLinkCase LinkCases[] = {
    {"http://example.org/a?b=1", "http://example.org/a?b=1"},
    {"https://example.org/", "https://example.org/"},
    {"mailto:someone@example.org", "mailto:someone@example.org"},
    {"www.example.org", "http://www.example.org"},
    {"file:///etc/passwd", ""},
    {"\\\\server\\share", ""},
    {"callto:12345", ""},
    {"javascript://alert(1)", ""},
};

class GridLinks : public ::testing::TestWithParam<TLinkCase>
{
protected:
    void SetUp() override
    {
        // The refused schemes get the handler too: if such a link were opened, it would be
        // recorded and fail the test instead of reaching the desktop.
        for (const char* scheme : {"http", "https", "mailto", "file", "callto", "javascript", "smb"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &FRecorder, "Open");
    }
    void TearDown() override
    {
        // The handlers are registered for the whole process and point to FRecorder, which is
        // destroyed with the fixture.
        for (const char* scheme : {"http", "https", "mailto", "file", "callto", "javascript", "smb"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    TUrlRecorder FRecorder;
};

TEST_P(GridLinks, OpensOnlyWebAndMailLinks)
{
    TKivDBGridDX grid;
    grid.OpenLink(QString::fromUtf8(GetParam().Text));
    if (*GetParam().Opened == 0) {
        EXPECT_TRUE(FRecorder.Opened.isEmpty());
    } else {
        ASSERT_EQ(FRecorder.Opened.size(), 1);
        EXPECT_EQ(FRecorder.Opened[0].toString(QUrl::FullyEncoded).toStdString(), GetParam().Opened);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, GridLinks, ::testing::ValuesIn(LinkCases));

// --- Display limits ----------------------------------------------------------------------

// Counts how often the limits lay it out again.
class TCountingGrid : public TKivDBGridDX
{
public:
    using TKivDBGridDX::TKivDBGridDX;
    void RelayoutForDisplayLimits() override
    {
        ++Relayouts;
        TKivDBGridDX::RelayoutForDisplayLimits();
    }
    int Relayouts = 0;
};

class GridLimitsReaction : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The limits belong to the process and not to a grid, so they are put back to 1,024
        // characters and 16 lines for the tests that follow.
        SetGridMaxTextLength(1024);
        SetGridMaxCellLines(16);
    }
    TModuleScope FGridModules{KivControlsViewsModules(), {"Kiv.DBGrid.DX"}};
};

TEST_F(GridLimitsReaction, OnlyAChangedLimitRelayoutsEveryGridOfEveryWindow)
{
    QWidget first;
    QWidget second;
    auto* a = new TCountingGrid(&first);
    // Two of the grids sit one level deeper, inside a plain widget, so a search among the direct
    // children of a window would miss them.
    auto* inner = new QWidget(&second);
    auto* b = new TCountingGrid(inner);
    auto* c = new TCountingGrid(inner);
    first.show();
    second.show();
    const int startA = a->Relayouts, startB = b->Relayouts, startC = c->Relayouts;
    // Setting the value already in force is no change and must cost no layout.
    SetGridMaxTextLength(GridMaxTextLength());
    SetGridMaxCellLines(GridMaxCellLines());
    EXPECT_EQ(a->Relayouts - startA, 0);
    EXPECT_EQ(b->Relayouts - startB, 0);
    // Two limits change, and each change lays each grid out once: 2 in all.
    SetGridMaxTextLength(200);
    SetGridMaxCellLines(4);
    EXPECT_EQ(a->Relayouts - startA, 2);
    EXPECT_EQ(b->Relayouts - startB, 2);
    EXPECT_EQ(c->Relayouts - startC, 2);
}

class GridRowHeights : public GridOwnFileTest
{};

TEST_F(GridRowHeights, ATenLineCellUnderThreeLinesIsTheDefaultHeightAndTwoLines)
{
    FOwn->Execute(
        QStringLiteral("create table t(id integer primary key, v text);"
                       "insert into t(v) values ('one line'), "
                       "('1' || char(10) || '2' || char(10) || '3' || char(10) || '4' || char(10) || "
                       "'5' || char(10) || '6' || char(10) || '7' || char(10) || '8' || char(10) || "
                       "'9' || char(10) || '10');"));
    ShowTable(QStringLiteral("t"), true);
    FGrid->SetMaxCellLines(3);
    const int line = QFontMetrics(FGrid->View()->font()).height();
    const int base = FGrid->DefaultRowHeight();
    EXPECT_EQ(FGrid->View()->rowHeight(0), base);
    // The ten-line text is cut to three lines. The default height already holds one, so two line
    // heights are added; without a limit it is nine.
    EXPECT_EQ(FGrid->View()->rowHeight(1), base + 2 * line);
    FGrid->SetMaxCellLines(0);
    EXPECT_EQ(FGrid->View()->rowHeight(1), base + 9 * line) << "0 means no limit";
}

} // namespace

namespace {

// --- Cells ---------------------------------------------------------------------------

// A PNG of the size given, filled with one colour and a darker square.
QByteArray SmallPng(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(QColor(40, 160, 90));
    // For a side of 24 the square runs from 6 to 17 in both directions, 12 by 12 pixels in the
    // middle.
    for (int y = side / 4; y < side * 3 / 4; ++y)
        for (int x = side / 4; x < side * 3 / 4; ++x)
            image.setPixelColor(x, y, QColor(20, 60, 140));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Rows of every cell kind: id 1 NULL, 2 a plain word, 3 5,000 characters without a blank,
// 4 exactly 1,024, 5 a blob in the text column, 6 a mail link, 7 three lines, 8 a network
// path; pic holds a small PNG in row 2 and bytes that are no picture in row 3.
class GridCells : public GridOwnFileTest
{
protected:
    void SetUp() override
    {
        GridOwnFileTest::SetUp();
        if (!FDriver)
            return;
        // zeroblob(2500) gives 5,000 hex digits, all 0, which replace turns into 5,000 x; 600
        // bytes give 1,200 digits, cut by substr to 1,024. The picture goes in as hex digits for
        // %1, so the statement needs no bound parameter.
        FOwn->Execute(
            QStringLiteral("create table cells(id integer primary key, txt text, num real, pic blob);"
                           "insert into cells values (1, null, null, null), (2, 'plain', 1.5, x'%1'), "
                           "(3, replace(hex(zeroblob(2500)), '0', 'x'), 2, x'00010203040506070809'), "
                           "(4, substr(replace(hex(zeroblob(600)), '0', 'y'), 1, 1024), 3, null), "
                           "(5, x'0102', 4, null), (6, 'write to mailto:someone@example.org', 5, null), "
                           "(7, 'first' || char(10) || 'second' || char(10) || 'third', 6, null), "
                           "(8, '\\\\server\\share', 7, null);")
                .arg(QString::fromLatin1(SmallPng(24).toHex())));
        ShowTable(QStringLiteral("cells"));
    }

    // Ids equal record numbers here, so id - 1 is the model row as long as record 1 is on top.
    [[nodiscard]] QString Shown(int id, int column) const
    {
        return FGrid->Model()->index(id - 1, column).data(Qt::DisplayRole).toString();
    }

    // Keeps a picture of the grid for review under the build tree, named after the
    // platform, so the X server's picture does not overwrite the offscreen one.
    void Keep(const QString& name)
    {
        QDir dir(QCoreApplication::applicationDirPath());
        dir.mkpath(QStringLiteral("screenshots"));
        const QString path = dir.filePath(QStringLiteral("screenshots/") + QGuiApplication::platformName() +
                                          QLatin1Char('-') + name);
        // On an X server the picture is what the server shows, not a render of the widget.
        const bool onScreen = QGuiApplication::platformName() != QLatin1StringView("offscreen");
        const QPixmap picture = onScreen ? FGrid->screen()->grabWindow(FGrid->winId()) : FGrid->grab();
        // A failed ASSERT leaves only this function, as gtest's macros return from where they
        // stand; the calling test would go on.
        ASSERT_FALSE(picture.isNull());
        ASSERT_TRUE(picture.save(path)) << path.toStdString();
    }
};

TEST_F(GridCells, ShowTheNullLabelBlobLabelAndCutTexts)
{
    EXPECT_EQ(Shown(1, 1), QStringLiteral("(null)"));
    EXPECT_EQ(Shown(2, 1), QStringLiteral("plain"));
    // 1,024 letters stay of the 5,000, and the mark comes on top of the limit rather than out of
    // it.
    EXPECT_EQ(Shown(3, 1), QString(1024, u'x') + QStringLiteral("(...)"));
    EXPECT_EQ(Shown(4, 1), QString(1024, u'y')) << "a text of exactly the limit stays whole";
    EXPECT_EQ(Shown(5, 1), QStringLiteral("(blob)"));
    EXPECT_EQ(Shown(6, 1), QStringLiteral("write to mailto:someone@example.org"));
    FGrid->SetShowNullValues(false);
    EXPECT_EQ(Shown(1, 1), QString());
}

TEST_F(GridCells, ShowSmallPicturesOnlyWhilePicturesAreShown)
{
    EXPECT_FALSE(FGrid->Controller().Find(2)->Cells[3].Picture.isNull());
    EXPECT_TRUE(FGrid->Controller().Find(3)->Cells[3].Picture.isNull()) << "bytes that are no picture";
    EXPECT_EQ(Shown(3, 3), QStringLiteral("(blob)"));
    // Switching pictures off has to empty the cells already read, not only those read later.
    FGrid->SetShowImages(false);
    EXPECT_TRUE(FGrid->Controller().Find(2)->Cells[3].Picture.isNull());
    EXPECT_EQ(Shown(2, 3), QStringLiteral("(blob)"));
}

TEST_F(GridCells, AnEditorOfACutCellStartsFromAndPostsTheWholeText)
{
    // Row 2 is id 3, whose cell shows 1,024 letters and the cut mark; an editor filled from that
    // text would shorten the stored value when it posts.
    const QModelIndex cell = FGrid->Model()->index(2, 1);
    FGrid->View()->setCurrentIndex(cell);
    ASSERT_EQ(FDataSet->RecNo(), 3);
    FGrid->View()->edit(cell);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QString(5000, u'x'));
    // Moves to the end without selecting, so that z is appended; over a selection it would replace
    // the text.
    editor->end(false);
    QTest::keyClick(editor, Qt::Key_Z);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents(); // the view commits and closes the editor queued
    // Asks the database and not the grid: length 5001 followed by the last two characters xz
    // proves that nothing was cut and z came last.
    EXPECT_EQ(
        FOwn->GetStringValue(QStringLiteral("select length(txt) || substr(txt, -2) from cells where id = 3")),
        QStringLiteral("5001xz"));
    EXPECT_EQ(Shown(3, 1), QString(1024, u'x') + QStringLiteral("(...)"));
}

TEST_F(GridCells, LinkCellsAreLinksOnlyWhileLinksAreShown)
{
    const auto linkish = [this](int id) {
        return FGrid->Model()->index(id - 1, 1).data(Qt::ForegroundRole).value<QColor>() ==
               FGrid->palette().color(QPalette::Link);
    };
    EXPECT_FALSE(linkish(6));
    FGrid->SetShowHyperlinks(true);
    EXPECT_TRUE(linkish(6)) << "mailto:";
    EXPECT_TRUE(linkish(8)) << "a network path";
    EXPECT_FALSE(linkish(2));
    EXPECT_FALSE(FGrid->Model()->index(1, 2).data(Qt::ForegroundRole).isValid()) << "digits are no link";
}

TEST_F(GridCells, AMeasuredTextWidensItsColumnThroughThePostedEvent)
{
    const int widest = QFontMetrics(FGrid->View()->font()).horizontalAdvance(u'W');
    // The column width is capped at 50 times the width of W, far below what 5,000 letters would
    // need.
    EXPECT_EQ(FGrid->View()->columnWidth(1), 50 * widest) << "5,000 characters make the widest column";
    const int before = FGrid->View()->columnWidth(0);
    FGrid->MeasureColumnText(0, QString(30, u'W'), false);
    EXPECT_EQ(FGrid->View()->columnWidth(0), before) << "applied later, not at once";
    ASSERT_TRUE(PumpUntil([&] { return FGrid->View()->columnWidth(0) > before; }, 2000));
    EXPECT_GE(FGrid->View()->columnWidth(0), 30 * widest);
    EXPECT_EQ(FDataSet->RecNo(), 1) << "measuring moves no cursor";
}

TEST_F(GridCells, AHintShowsAfterThePauseWrappedAndOnlyOnceOnACell)
{
    FGrid->SetShowCellHints(true);
    const QPoint cell = CellCentre(1, 1); // "plain": the shortest display time
    // The tool tip event is sent by hand, so the test does not depend on where the mouse pointer
    // is or on Qt's own delay.
    QHelpEvent first(QEvent::ToolTip, cell, FGrid->View()->viewport()->mapToGlobal(cell));
    QApplication::sendEvent(FGrid->View()->viewport(), &first);
    EXPECT_FALSE(QToolTip::isVisible()) << "nothing before the pause";
    ASSERT_TRUE(PumpUntil([] { return QToolTip::isVisible(); }, TKivDBGridDX::HintPause + 1000));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("plain"));
    ASSERT_TRUE(PumpUntil([] { return !QToolTip::isVisible(); }, TKivDBGridDX::HintHidePause + 1500));
    QHelpEvent again(QEvent::ToolTip, cell, FGrid->View()->viewport()->mapToGlobal(cell));
    QApplication::sendEvent(FGrid->View()->viewport(), &again);
    // Waits longer than the pause after which the first hint came up, so that a second one would
    // have shown by now.
    QTest::qWait(TKivDBGridDX::HintPause + 200);
    EXPECT_FALSE(QToolTip::isVisible()) << "a cell whose time ran out stays without a hint";
}

TEST_F(GridCells, AScreenshotOfEveryCellKindIsKeptForReview)
{
    FGrid->SetShowHyperlinks(true);
    FGrid->SetCellAutoHeight(true);
    FGrid->SetSorting(true);
    // The first call sorts by num alone. The second adds txt as a further key, and the third, on
    // the same column, turns it to descending, as OrderClause confirms below.
    FGrid->ToggleSort(2, false);
    FGrid->ToggleSort(1, true);
    FGrid->ToggleSort(1, true);
    FGrid->SetShowFilter(true);
    FGrid->FilterEdit(1)->setText(QStringLiteral("pl"));
    FGrid->View()->setFocus();
    Press(Qt::Key_Down);
    Press(Qt::Key_Right);
    FGrid->View()->setColumnWidth(1, 260);
    FGrid->View()->setColumnWidth(3, 60);
    QApplication::processEvents(); // lays the filter row out above the rows
    FGrid->repaint();
    EXPECT_EQ(FGrid->OrderClause(), QStringLiteral("order by [num], [txt] DESC"));
    Keep(QStringLiteral("grid-cells.png"));
}

// Number, Boolean and memo cells take their texts from the value they read, not from more
// reads of the record: the texts must stay what the fields themselves give, for every kind of
// value, and a text the program sets for a field still shows.
class GridValueTextCells : public GridOwnFileTest
{
protected:
    void SetUp() override
    {
        GridOwnFileTest::SetUp();
        if (!FDriver)
            return;
        // SQLite keeps values that do not fit the declared type. 9007199254740993 is 2^53 + 1,
        // which a double cannot hold, so a text made by way of a double would end in 2. Row 4 is
        // NULL but for the id, and row 5 puts words into number columns.
        FOwn->Execute(QStringLiteral(
            "create table nums(id integer primary key, i integer, r real, n numeric(10,2), m money, d "
            "decimal, b boolean, t text);"
            "insert into nums values (1, 0, 1.5, 12.345, 3.5, 7, 1, 'eins'), "
            "(2, -1, 0.1, -0.005, -2, 0.25, 0, 'zwei'), "
            "(3, 9007199254740993, -2.25e-7, 100, 1234567.891, -9223372036854775808, 2, ''), "
            "(4, null, null, null, null, null, null, null), "
            "(5, 'abc', 'x', 'y', 'z', 1e300, 'maybe', 'fünf'), (6, 2.5, 3, 4, 5, 6, 0.5, 'Zoë 日本');"));
        ShowTable(QStringLiteral("nums"));
    }
};

TEST_F(GridValueTextCells, ShowAndEditTheTextsTheFieldsGive)
{
    ASSERT_NE(FGrid, nullptr);
    auto* ds = dynamic_cast<TDLSQLDataSet*>(FDataSet.get());
    ASSERT_NE(ds, nullptr);
    const std::vector<const char*> names{"id", "i", "r", "n", "m", "d", "b", "t"};
    const auto compareCells = [&](const char* step) {
        int compared = 0;
        for (int recNo = 1; recNo <= 6; ++recNo) {
            // While the scope lives the fields give the values of record recNo, so it has to be
            // made anew for each record.
            const TDLReadScope scope(ds, recNo);
            ASSERT_TRUE(scope.Active());
            for (const char* name : names) {
                TField* field = ds->FieldByName(QLatin1String(name));
                const TKivGridCell cell = FGrid->ReadCell(field);
                const std::string where = std::string(step) + ": " + std::to_string(recNo) + " " + name;
                if (field->IsNull()) {
                    EXPECT_TRUE(cell.IsNull) << where;
                    EXPECT_EQ(cell.Display, QStringLiteral("(null)")) << where;
                    continue;
                }
                if (cell.Suspicious) {
                    // A value that does not fit the column shows as it is stored.
                    EXPECT_EQ(cell.Display, ds->GetActualDisplayValue(field)) << where;
                    continue;
                }
                EXPECT_EQ(cell.Display, field->DisplayText()) << where;
                EXPECT_EQ(cell.Edit.toString(), field->AsString()) << where;
                ++compared;
            }
        }
        // Six records of eight columns are 48 cells, and the seven NULLs of row 4 leave 41. At
        // least 32 have to be compared in full, so marking cells as suspicious cannot hollow the
        // test out.
        EXPECT_GE(compared, 32) << step;
    };
    compareCells("own texts");
    // The handler marks the display text with # and leaves the edit text alone, so the second pass
    // notices a grid that bypasses OnGetText or mixes the two texts up.
    for (const char* name : names)
        ds->FieldByName(QLatin1String(name))->OnGetText = [](const TField& field, bool display) {
            return display ? QStringLiteral("#") + field.AsString() : field.AsString();
        };
    compareCells("texts the program sets");
    // The passes above compare the grid with the fields; record 2 is checked against fixed texts
    // as well, in case both are wrong in the same way.
    const TDLReadScope scope(ds, 2);
    for (const auto& [name, shown, edited] :
         {std::tuple{"i", "#-1", "-1"}, std::tuple{"b", "#False", "False"},
          std::tuple{"t", "#zwei", "zwei"}}) {
        TField* field = ds->FieldByName(QLatin1String(name));
        EXPECT_EQ(FGrid->ReadCell(field).Display, QString::fromUtf8(shown)) << name;
        EXPECT_EQ(FGrid->ReadCell(field).Edit.toString(), QString::fromUtf8(edited)) << name;
    }
    for (const char* name : names)
        ds->FieldByName(QLatin1String(name))->OnGetText = nullptr;
}

} // namespace

namespace {

// Values the engine stores whatever the column's type says: a Boolean column holding a
// word, and a picture above the loading limit.
class GridOddValues : public GridOwnFileTest
{
protected:
    void SetUp() override
    {
        GridOwnFileTest::SetUp();
        if (!FDriver)
            return;
        FSavedLimit = GlobalMaxBlobSize;
        // 1 MiB. The picture in row 2 has 2,097,152 random bytes and a few in front, so it lies
        // above the limit and is left unloaded; the cast is there because || yields text.
        GlobalMaxBlobSize = 1024 * 1024;
        FOwn->Execute(QStringLiteral("create table odd(id integer primary key, flag boolean, pic blob);"
                                     "insert into odd values (1, 1, null), (2, 'maybe', "
                                     "cast(x'89504E470D0A1A0A' || randomblob(2097152) as blob)), "
                                     "(3, null, null);"));
        ShowTable(QStringLiteral("odd"));
    }
    void TearDown() override
    {
        GridOwnFileTest::TearDown();
        if (FSavedLimit >= 0)
            GlobalMaxBlobSize = FSavedLimit;
    }
    // -1 as long as SetUp has not saved a limit, so a set-up that stopped early restores nothing.
    std::int32_t FSavedLimit = -1;
};

TEST_F(GridOddValues, AnUnloadedPictureIsABlobAndAnOddBooleanIsReadOnlyText)
{
    // The value was not read, yet the cell must differ from the real NULL one row further down.
    const QModelIndex big = FGrid->Model()->index(1, 2);
    EXPECT_EQ(big.data().toString(), QStringLiteral("(blob)")) << "not loaded, yet not NULL";
    EXPECT_EQ(FGrid->Model()->index(2, 2).data().toString(), QStringLiteral("(null)"));
    // A word in a Boolean column is shown as stored, kept from editing and set in the warning
    // colours; row 0 with its 1 is the normal counterpart.
    const QModelIndex odd = FGrid->Model()->index(1, 1);
    EXPECT_EQ(odd.data().toString(), QStringLiteral("maybe"));
    EXPECT_FALSE(FGrid->Model()->flags(odd).testFlag(Qt::ItemIsEditable));
    EXPECT_EQ(odd.data(Qt::BackgroundRole).value<QColor>(), SuspiciousCellBackground);
    EXPECT_EQ(odd.data(Qt::ForegroundRole).value<QColor>(), SuspiciousCellText);
    const QModelIndex fitting = FGrid->Model()->index(0, 1);
    EXPECT_TRUE(FGrid->Model()->flags(fitting).testFlag(Qt::ItemIsEditable));
    EXPECT_FALSE(fitting.data(Qt::BackgroundRole).isValid());
    FGrid->SetHighlightSuspiciousValues(false);
    EXPECT_FALSE(odd.data(Qt::BackgroundRole).isValid());
}

// --- Opening ---------------------------------------------------------------------------

// Three rows; every time the grid fills its rows from the dataset is counted.
class GridOpening : public GridOwnFileTest
{
protected:
    void SetUp() override
    {
        GridOwnFileTest::SetUp();
        if (!FDriver)
            return;
        FOwn->Execute(QStringLiteral("create table t(id integer primary key, a text);"
                                     "insert into t values (1, 'one'), (2, 'two'), (3, 'three');"));
        ShowTable(QStringLiteral("t"));
        // Connected after ShowTable, so the first fill does not count. Rows can be filled by
        // inserting or by rewriting them, hence both signals go into one counter.
        QObject::connect(FGrid->Model(), &QAbstractItemModel::rowsInserted, [this] { ++FFills; });
        QObject::connect(FGrid->Model(), &QAbstractItemModel::dataChanged, [this] { ++FFills; });
    }

    [[nodiscard]] QStringList ShownTexts() const
    {
        QStringList texts;
        for (int row = 0; row < FGrid->Model()->rowCount(); ++row)
            texts.append(FGrid->Model()->index(row, 1).data().toString());
        return texts;
    }

    int FFills = 0;
};

TEST_F(GridOpening, AnOpenFillsTheRowsOnce)
{
    // The order matters: the first pass appends ! to the texts and the second raises those to
    // capitals, so one! becomes ONE!, and stale rows would show in either pass.
    for (const bool disabled : {false, true}) {
        SCOPED_TRACE(disabled ? "controls disabled" : "controls enabled");
        FOwn->Execute(disabled ? QStringLiteral("update t set a = upper(a)")
                               : QStringLiteral("update t set a = a || '!'"));
        FFills = 0;
        {
            // The optional lets one block serve both passes. With controls disabled it is
            // destroyed at the end of the block, after Open, and the fill has to be done by that
            // release at the latest.
            std::optional<TControlsDisabled> held;
            if (disabled)
                held.emplace(FDataSet.get());
            FDataSet->Close();
            FDataSet->Open();
        }
        // Counted before the event loop runs, so the fill cannot be left to a queued event.
        EXPECT_EQ(FFills, 1) << "the open itself";
        QApplication::processEvents();
        EXPECT_EQ(
            ShownTexts(),
            disabled
                ? (QStringList{QStringLiteral("ONE!"), QStringLiteral("TWO!"), QStringLiteral("THREE!")})
                : (QStringList{QStringLiteral("one!"), QStringLiteral("two!"), QStringLiteral("three!")}));
    }
}

TEST_F(GridOpening, AnOpenWhoseAfterOpenHandlerRaisesStillShowsItsRows)
{
    FDataSet->Close();
    // The exception comes out of Open after the dataset is already active, so the grid must not
    // depend on Open returning normally to fill its rows.
    FDataSet->AfterOpen = [](TDataSet*) { throw std::runtime_error("refused after opening"); };
    EXPECT_THROW(FDataSet->Open(), std::runtime_error);
    ASSERT_TRUE(FDataSet->Active());
    EXPECT_EQ(ShownTexts(),
              (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
}

} // namespace

#include "Kiv.DBGrid.DX.Test.moc"
