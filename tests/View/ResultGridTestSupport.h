// What the result grid and picker tests share: a main database and an attached "aux" with
// same-named parent tables, opened in the open-database list, and a shown result grid.
#pragma once

#include "Dorvane.DBGrid.h"

#include "Kiv.Controls.Views.Modules.h"
#include "Kiv.UI.Modules.h"
#include "Kiv.UI.Views.Modules.h"

#include "Kiv.Data.Modules.h"
#include "Kiv.SQLite3.SQLDataSet.h"

#include "OpenDatabasesTestSupport.h"

#include <QTest>

#include <memory>

// Tests derive from this class, call ShowGrid with a query and then inspect FGrid, FDataSet or
// single cells. The main and aux databases share one connection, so a query can reach both.
class ResultGridTest : public OpenDatabasesTest
{
protected:
    void SetUp() override
    {
        OpenDatabasesTest::SetUp();
        // A skip in the base class returns only from its own SetUp, so this one has to stop by
        // itself; the list may not be usable.
        if (IsSkipped())
            return;
        // The parent rows here have ids 7 and 8, while main's have 1 and 2. A lookup in the wrong
        // database therefore gives visibly different rows.
        const QString aux = MakeFile(QStringLiteral("aux.db"),
                                     QStringLiteral("create table parent(id integer primary key, name text);"
                                                    "insert into parent values (7, 'aux seven'), (8, 'aux eight');"
                                                    "create table child(id integer primary key, "
                                                    "parent_id integer references parent(id));"
                                                    "insert into child values (1, 7);"));
        // The tables cover different kinds of foreign key: child names its target column, child2
        // uses a two-column key, and implicit names only the table, which SQLite resolves to the
        // primary key of parent. The child rows mix plain text, JSON, blobs, numbers and NULL, so
        // one query shows cells of many kinds.
        const QString main = MakeFile(
            QStringLiteral("main.db"),
            QStringLiteral("create table parent(id integer primary key, name text);"
                           "insert into parent values (1, 'one'), (2, 'two');"
                           "create table child(id integer primary key, parent_id integer references parent(id), "
                           "note text, data blob, price real, amount money(10,2));"
                           "insert into child values (1, 1, 'word', x'00FF', 1.5, 2.25), "
                           "(2, NULL, '{\"a\": 1}', NULL, NULL, NULL), (3, 2, NULL, x'1F8B', 2, 3);"
                           "create table pair(a integer, b integer, primary key(a, b));"
                           "create table child2(id integer primary key, a integer, b integer, "
                           "foreign key(a, b) references pair(a, b));"
                           "insert into pair values (1, 1); insert into child2 values (1, 1, 1);"
                           "create table implicit(id integer primary key, p integer references parent);"
                           "insert into implicit values (1, 2);"));
        FModel = Open(main, QStringLiteral("main"));
        ASSERT_NE(FModel, nullptr);
        // Attached on the model's own connection, because an attached database is visible only to
        // the connection that attached it. The refresh afterwards lets the model pick up the new
        // tables.
        FModel->GetDatabase()->Execute(QStringLiteral("attach '%1' as aux").arg(aux));
        FModel->Refresh();
    }

    // Takes things down from user to used: the grid, the source's link to the data set, the data
    // set, and last the databases below them. The grid modules are members declared after FGrid
    // and so are destroyed before it, which is why the grid must be released here and not left to
    // its destructor.
    void TearDown() override
    {
        FGrid.reset();
        FSource.SetDataSet(nullptr);
        FDataSet.reset();
        OpenDatabasesTest::TearDown();
    }

    // Shows the grid over sql on the main database's connection, with edit buttons.
    void ShowGrid(const QString& sql, bool withList = true, bool readOnly = false)
    {
        FDataSet.reset(new TDLSQLDataSet);
        FDataSet->SetDatabase(FModel->GetDatabase());
        FDataSet->SetSQLStr(sql);
        FDataSet->SetBackgroundRecordCounting(false);
        FDataSet->SetReadOnly(readOnly);
        FSource.SetDataSet(FDataSet.get());
        FGrid = std::make_unique<TSQLiteDBGrid>();
        if (withList)
            FGrid->SetMetadataList(FList.get());
        FGrid->SetShowEditButtons(true);
        FGrid->resize(900, 300);
        FGrid->SetDataSource(&FSource);
        // Opened only after the grid is connected, so the grid sees the data set become active.
        FDataSet->Open();
        FGrid->show();
        // A failed assertion here leaves only ShowGrid, not the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FGrid.get()));
        Settle();
    }

    // Lets the grid's deferred column layout run.
    void Settle()
    {
        // Several short rounds, at least 50 ms in total, because handling one deferred event may
        // post another that needs a further round.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(10);
        }
    }

    // Position of the column in the grid's own column list, or -1 if no column shows that field.
    // The name must match exactly, including case.
    [[nodiscard]] int Column(const QString& name) const
    {
        const auto& columns = FGrid->Columns();
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (columns[i]->FieldName() == name)
                return int(i);
        return -1;
    }
    [[nodiscard]] TField* Field(const QString& name) const { return FDataSet->FieldByName(name); }
    [[nodiscard]] Qt::Alignment AlignmentOf(const QString& name, int row = 0) const
    {
        return FGrid->Model()->index(row, Column(name)).data(Qt::TextAlignmentRole).value<Qt::Alignment>();
    }

    // Not owned here: it belongs to the open-database list, and SetUp fills it in. ShowGrid needs
    // it to be set.
    TDLSQLiteMetadata* FModel = nullptr;
    TOwned<TDLSQLDataSet> FDataSet;
    TDataSource FSource;
    std::unique_ptr<TSQLiteDBGrid> FGrid;

private:
    // These scopes are members, so their modules are started before SetUp runs and stay up until
    // after TearDown.
    TModuleScope FFields{DlDataSetModules(), {"Kiv.Data.FloatField"}};
    TModuleScope FGridModules{KivControlsViewsModules(), {"Kiv.DBGrid.DX"}};
    TModuleScope FImages{KivUIModules(), {"Kiv.UI.Tools.Vcl", "Kiv.UI.ImageTools"}};
    TModuleScope FGuide{KivUIViewsModules(), {"Kiv.UI.UxGuide.Vcl"}};
};

