// What the grid tests share: the modules a grid over an SQL dataset needs, a shown grid
// bound to a dataset on the shared 100,000-row fixture, and the record moves a user makes.
#pragma once

#include "Kiv.DBGrid.DX.h"

#include "Kiv.Controls.Views.Modules.h"

#include "SQLDataSetTestSupport.h"

#include <QAbstractItemModelTester>
#include <QScrollBar>
#include <QTest>

#include <memory>

class GridTestBase : public SQLDataSetBase
{
protected:
    // Shows a grid of 800 x 600 over ds (opened here) and counts the dataset's scrolls.
    void ShowGrid(TOwned<TDLSQLDataSet> ds, bool autoHeight = false)
    {
        FDataSet = std::move(ds);
        FDataSet->AfterScroll = [this](TDataSet*) { ++FScrolls; };
        FSource.SetDataSet(FDataSet.get());
        FGrid = std::make_unique<TKivDBGridDX>();
        FGrid->SetCellAutoHeight(autoHeight);
        FGrid->resize(800, 600);
        FGrid->SetDataSource(&FSource);
        FTester = std::make_unique<QAbstractItemModelTester>(
            FGrid->Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        FDataSet->Open();
        FGrid->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FGrid.get()));
    }

    void TearDown() override
    {
        FTester.reset();
        FGrid.reset();
        FSource.SetDataSet(nullptr);
        FDataSet.reset();
    }

    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(FGrid->View(), key, modifiers);
    }

    // The bar stands at the top record - 1, the cursor on the focused record, and that
    // record is wholly on the screen.
    void ExpectInStep(const char* after)
    {
        SCOPED_TRACE(after);
        EXPECT_EQ(FGrid->VerticalBar()->value(), FGrid->TopRecNo() - 1);
        EXPECT_EQ(FDataSet->RecNo(), FGrid->FocusedRecNo());
        EXPECT_GE(FGrid->FocusedRecNo(), FGrid->TopRecNo());
        EXPECT_LT(FGrid->FocusedRecNo(), FGrid->TopRecNo() + FGrid->VisibleRowCount());
    }

    TOwned<TDLSQLDataSet> FDataSet;
    TDataSource FSource;
    std::unique_ptr<TKivDBGridDX> FGrid;
    std::unique_ptr<QAbstractItemModelTester> FTester;
    int FScrolls = 0;

private:
    TModuleScope FGridModules{KivControlsViewsModules(), {"Kiv.DBGrid.DX"}};
};

// A grid test on a file of its own, for cases that write or need values of their own.
class GridOwnFileTest : public GridTestBase
{
protected:
    void SetUp() override
    {
        FDriver = EngineDriver(SystemEngine);
        if (!FDriver)
            GTEST_SKIP() << "libsqlite3.so.0 cannot be loaded here";
        FOwn = NewConnection(FDriver, Path(QStringLiteral("grid.db")));
        FOwn->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
    }

    // A table dataset over table on the own file, shown in the grid.
    void ShowTable(const QString& table, bool autoHeight = false)
    {
        TOwned<TDLSQLDataSet> ds(new TDLSQLDataSet);
        ds->SetDatabase(FOwn.get());
        ds->SetSQLStr(QStringLiteral("select * from ") + table);
        ds->SetBackgroundRecordCounting(false);
        ShowGrid(std::move(ds), autoHeight);
    }

    // The centre of a cell of the view's model.
    [[nodiscard]] QPoint CellCentre(int row, int column) const
    {
        return FGrid->View()->visualRect(FGrid->Model()->index(row, column)).center();
    }

    TOwned<TDLSQLiteDatabase> FOwn;
};
