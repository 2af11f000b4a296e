/*
 * Tests the helpers around the grid: writing one value into the selected cells, finding grids and
 * their panels in a widget tree, telling a cell editor from other focused widgets, and the
 * navigator's buttons. The cell tests share a table of four rows and read it back after each
 * write, which runs under one savepoint and must leave a caller's transaction open. The tree tests
 * need widgets but no database. The navigator is tested with real clicks, whose effect shows in
 * the dataset, and by comparing its drawn icons.
 */
#include "Kiv.DBGrid.Tools.h"

#include "DBGridTestSupport.h"

#include "Kiv.DBNavigator.h"

#include "Kiv.Button.h"
#include "Kiv.UI.ViewPanel.Vcl.h"

#include <QApplication>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QPalette>
#include <QVBoxLayout>

namespace {

// --- Setting the selected cells ----------------------------------------------------------

class SetCells : public GridClipboardTest
{
protected:
    void SetUp() override
    {
        GridClipboardTest::SetUp();
        if (IsSkipped())
            return;
        // The check on a lets a test provoke a refusal with 100; b and c take any value.
        FDb->Execute(
            QStringLiteral("create table cells(a integer check (a < 100), b, c);"
                           "insert into cells values (1, 2, 3), (4, 5, 6), (7, 8, 9), (10, 11, 12);"));
        FGrid = Show(QStringLiteral("select * from cells"));
        FLog.Attach(*FDb);
    }
    // GoogleTest calls this after a skipped SetUp too, so FDb may be null here.
    void TearDown() override
    {
        if (FDb)
            FDb->BeforeExecute = {};
        FGrid.reset();
    }

    std::unique_ptr<TShownGrid> FGrid;
};

TEST_F(SetCells, ThreeRowsTimesTwoColumnsInOneSavepoint)
{
    FGrid->Grid->SetSelection({{1, 3}});
    // The order of the columns does not matter: a and c of rows 1 to 3 become 50, six cells under
    // one savepoint, while b and row 4 keep their values.
    FGrid->Grid->SetSelectedColumns({2, 0});
    SetSelectedCellsValue(FGrid->Grid.get(), FDb.get(), TVariant(50));
    EXPECT_EQ(Rows(QStringLiteral("select a, b, c from cells order by rowid")),
              (QStringList{QStringLiteral("50|2|50"), QStringLiteral("50|5|50"), QStringLiteral("50|8|50"),
                           QStringLiteral("10|11|12")}));
    EXPECT_EQ(SavepointCount(QStringLiteral("dorvane_set_cells")), 1);
    EXPECT_EQ(FLog.BeforeExecute.count(QStringLiteral("release savepoint dorvane_set_cells")), 1);
}

TEST_F(SetCells, WithoutASelectedColumnTheFocusedFieldIsSet)
{
    // No column is selected, so the focused field b is the target, but only in the selected rows 2
    // and 3.
    FGrid->Grid->SetSelectedField(FGrid->DataSet->FieldByName(QStringLiteral("b")));
    FGrid->Grid->SetSelection({{2, 3}});
    SetSelectedCellsValue(FGrid->Grid.get(), FDb.get(), TVariant::Null());
    EXPECT_EQ(Rows(QStringLiteral("select quote(b) from cells order by rowid")),
              (QStringList{QStringLiteral("2"), QStringLiteral("NULL"), QStringLiteral("NULL"),
                           QStringLiteral("11")}));
}

TEST_F(SetCells, ARefusalOnTheSecondRowUndoesTheFirstAndKeepsTheOuterTransaction)
{
    FDb->Execute(QStringLiteral("update cells set a = 99 where rowid = 2"));
    FDb->Execute(QStringLiteral("begin"));
    // This change belongs to the caller's transaction. It must outlive the failed call, which may
    // undo its own savepoint only.
    FDb->Execute(QStringLiteral("update cells set c = 0 where rowid = 4"));
    // The statements above went past the dataset, so it has to read its rows again.
    FGrid->DataSet->Refresh();
    FGrid->Grid->SetSelection({{1, 3}});
    FGrid->Grid->SetSelectedColumns({0});
    try {
        SetSelectedCellsValue(FGrid->Grid.get(), FDb.get(), TVariant(100));
        ADD_FAILURE() << "the update reported success";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("CHECK constraint failed")))
            << e.Message().toStdString();
    }
    EXPECT_TRUE(FDb->InTransaction());
    EXPECT_EQ(Rows(QStringLiteral("select a, c from cells order by rowid")),
              (QStringList{QStringLiteral("1|3"), QStringLiteral("99|6"), QStringLiteral("7|9"),
                           QStringLiteral("10|0")}));
    // Back in browse state, so no half-finished edit is left for the next move or post to trip
    // over.
    EXPECT_EQ(FGrid->DataSet->FieldByName(QStringLiteral("a"))->DataSet()->State(), dsBrowse);
    FDb->Rollback();
}

TEST_F(SetCells, NeitherAColumnNorAFieldOpensNoSavepoint)
{
    FGrid->Grid->SetSelection({{1, 2}});
    // Without a current cell there is no focused field, so rows are selected but no column is left
    // to write to.
    FGrid->Grid->View()->selectionModel()->clearCurrentIndex();
    ASSERT_EQ(FGrid->Grid->SelectedField(), nullptr);
    SetSelectedCellsValue(FGrid->Grid.get(), FDb.get(), TVariant(0));
    SetSelectedCellsValue(FGrid->Grid.get(), nullptr, TVariant(0));
    // The log was attached after the grid was shown, so it starts empty and would catch any
    // statement of the two calls, including the one with a null database.
    EXPECT_TRUE(FLog.BeforeExecute.isEmpty()) << FLog.BeforeExecute.join(u'\n').toStdString();
}

// --- Finding grids in widget trees -------------------------------------------------------

class GridTree : public ::testing::Test
{
private:
    TModuleScope FGridModules{KivControlsViewsModules(), {"Kiv.DBGrid.DX"}};
};

// Focus goes to the first grid's view only when that view can take it; a later grid never
// stands in for it.
TEST_F(GridTree, FocusFirstGridFocusesOnlyTheFirstGridsView)
{
    QWidget top;
    auto* edit = new QLineEdit(&top);
    auto* first = new TKivDBGrid(&top);
    auto* second = new TKivDBGrid(&top);
    auto* layout = new QVBoxLayout(&top);
    layout->addWidget(edit);
    layout->addWidget(first);
    layout->addWidget(second);
    top.show();
    QApplication::setActiveWindow(&top);
    // hasFocus is true only in the active window, so the checks below mean nothing until the
    // window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&top));
    ASSERT_NE(first->View(), nullptr);

    edit->setFocus();
    first->View()->setEnabled(false);
    FocusFirstGrid(&top);
    EXPECT_TRUE(edit->hasFocus());

    first->View()->setEnabled(true);
    FocusFirstGrid(&top);
    EXPECT_TRUE(first->View()->hasFocus());
    EXPECT_FALSE(second->View()->hasFocus());

    FocusFirstGrid(nullptr); // nothing to search: no change, no crash
    EXPECT_TRUE(first->View()->hasFocus());
}

TEST_F(GridTree, FindsAndCountsGridsInChildOrder)
{
    QWidget top;
    auto* panel = new TViewPanel(&top);
    auto* left = new QWidget(panel);
    auto* first = new TKivDBGrid(left);
    (void)new TKivDBGrid(first); // inside a grid: not searched
    auto* box = new QGroupBox(panel);
    auto* second = new TKivDBGrid(box);
    (void)new TKivDBGridDX(panel); // the plain data grid is not one of these grids
    // Children are searched in order and in depth: first, below left, comes before second, below
    // the later box.
    EXPECT_EQ(FindFirstGrid(&top), first);
    EXPECT_EQ(FindFirstGrid(box), second);
    EXPECT_EQ(FindFirstGrid(new QWidget(&top)), nullptr);
    // Only first and second count: the search does not enter a grid, and TKivDBGridDX is another
    // class.
    EXPECT_EQ(CountGrids(&top, 10), 2);
    // The second argument is a ceiling: with 1 the answer stays 1 although two grids are there.
    EXPECT_EQ(CountGrids(&top, 1), 1);
    EXPECT_EQ(FindEnclosingViewPanel(second), panel);
    // With no panel above it, a top widget is its own enclosing panel.
    EXPECT_EQ(FindEnclosingViewPanel(&top), &top);
    EXPECT_EQ(FindEnclosingViewPanel(nullptr), nullptr);
    EXPECT_EQ(FindGridGroupBox(second), box);
    EXPECT_EQ(FindGridGroupBox(first), nullptr);
    // first sits in no group box, so the grids of its view panel are counted: first and second.
    // Once second is deleted one is left, as the grid nested in first does not count.
    EXPECT_TRUE(GridGroupBoxHasSeveralGrids(first));
    delete second;
    EXPECT_FALSE(GridGroupBoxHasSeveralGrids(first));
}

TEST_F(GridTree, AGroupBoxOutsideTheViewPanelIsNotTheGridsBox)
{
    QGroupBox outer;
    auto* panel = new TViewPanel(&outer);
    auto* grid = new TKivDBGrid(panel);
    // The search upwards ends at the view panel, so a box around the panel is not found.
    EXPECT_EQ(FindGridGroupBox(grid), nullptr);
    EXPECT_FALSE(GridGroupBoxHasSeveralGrids(grid));
    (void)new TKivDBGrid(&outer); // beyond the panel: another view's grid
    EXPECT_FALSE(GridGroupBoxHasSeveralGrids(grid));
}

TEST_F(SetCells, OnlyACellEditorCountsAsTheGridEditor)
{
    // A line edit outside the grid: taking text input must not be enough to count as the grid's
    // editor.
    QLineEdit other;
    FGrid->Grid->activateWindow();
    FGrid->Grid->View()->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(IsGridEditorFocused());
    const QModelIndex cell = FGrid->Grid->Model()->index(0, 1);
    FGrid->Grid->View()->setCurrentIndex(cell);
    FGrid->Grid->View()->edit(cell);
    QApplication::processEvents();
    // Focus must have moved from the view to the opened editor, or the next check would prove
    // nothing.
    ASSERT_NE(QApplication::focusWidget(), FGrid->Grid->View());
    EXPECT_TRUE(IsGridEditorFocused());
    other.show();
    other.activateWindow();
    other.setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(IsGridEditorFocused());
}

// --- The navigator -----------------------------------------------------------------------

TEST_F(SetCells, ANavigatorHandlerCanStopTheDelete)
{
    TKivDBNavigator navigator;
    navigator.SetDataSource(&FGrid->Source);
    navigator.show();
    EXPECT_TRUE(navigator.Buttons()->Button(TKivNavigatorButton::Append)->isVisible());
    QList<int> clicks;
    bool allow = false;
    // The handler runs before the button's action, and setting proceed to false stops that action.
    navigator.SetOnButtonClick([&](QObject* sender, int index, bool& proceed) {
        EXPECT_EQ(sender, navigator.Buttons());
        clicks.append(index);
        proceed = allow;
    });
    QTest::mouseClick(navigator.Buttons()->Button(TKivNavigatorButton::Delete), Qt::LeftButton);
    EXPECT_EQ(Count(QStringLiteral("cells")), 4);
    allow = true;
    QTest::mouseClick(navigator.Buttons()->Button(TKivNavigatorButton::Next), Qt::LeftButton);
    EXPECT_EQ(FGrid->DataSet->RecNo(), 2);
    QTest::mouseClick(navigator.Buttons()->Button(TKivNavigatorButton::Delete), Qt::LeftButton);
    EXPECT_EQ(Count(QStringLiteral("cells")), 3);
    // The stopped click is in the list too, because the handler hears of each click before it
    // decides.
    EXPECT_EQ(clicks, (QList<int>{int(TKivNavigatorButton::Delete), int(TKivNavigatorButton::Next),
                                  int(TKivNavigatorButton::Delete)}));
    EXPECT_EQ(TKivDBNavigator::ButtonCount, 14);
    navigator.SetDataSource(nullptr);
}

} // namespace

#include "Kiv.DBGrid.Tools.Test.moc"

namespace {

// Fixed size, pixel ratio and format make the images comparable whatever the scale of the screen.
QImage IconImage(const QIcon& icon, QIcon::Mode mode = QIcon::Normal)
{
    return icon.pixmap(QSize(16, 16), 1.0, mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The darkest fully drawn pixel's colour: the glyph's own colour under antialiasing.
QColor GlyphColour(const QImage& image)
{
    // Goes from the top row down and takes the first pixel with full alpha, passing over the
    // partly transparent edges. An image without one gives an invalid colour, which equals none of
    // the expected ones.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255)
                return QColor(image.pixel(x, y));
    return {};
}

TEST(NavigatorGlyphs, EveryButtonHasItsOwnGlyphInTheButtonTextColour)
{
    TKivDBNavigator navigator;
    QPalette palette = navigator.palette();
    // Two different colours tell the normal and the disabled drawing apart. They are set after the
    // navigator is built, so its icons have to follow a palette change.
    palette.setColor(QPalette::Active, QPalette::ButtonText, QColor(0x11, 0x22, 0x33));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0xA0, 0xA0, 0xA0));
    navigator.setPalette(palette);

    QList<QImage> seen;
    for (int i = 0; i < NavigatorButtonCount; ++i) {
        TKivButton* button = navigator.Buttons()->Button(TKivNavigatorButton(i));
        SCOPED_TRACE(i);
        // The buttons show only an icon, so the tooltip has to be there to name the action.
        EXPECT_TRUE(button->Caption().isEmpty());
        EXPECT_FALSE(button->toolTip().isEmpty());
        const QImage normal = IconImage(button->icon());
        ASSERT_FALSE(normal.isNull());
        EXPECT_EQ(GlyphColour(normal), QColor(0x11, 0x22, 0x33));
        EXPECT_EQ(GlyphColour(IconImage(button->icon(), QIcon::Disabled)), QColor(0xA0, 0xA0, 0xA0));
        // Whole images are compared. As all glyphs share one colour, only their shapes can make
        // them differ.
        EXPECT_FALSE(seen.contains(normal)) << "two buttons share a glyph";
        seen.append(normal);
    }
}

} // namespace
