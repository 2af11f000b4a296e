// Results shown as text in a text box on real files: the whole text with the caret at its
// start, and a read error that leaves the previous text in place.

#include "Dorvane.DataTools.Vcl.h"

#include "Kiv.UI.Tools.Vcl.h"

#include "SQLDataSetTestSupport.h"

#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace {

// Each test gets its own connection to a new shown.db. Data sets from Open are locals of the test
// body, so they are gone before FOwn, whose raw pointer they hold.
class ResultsAsTextTest : public SQLDataSetBase
{
protected:
    void SetUp() override
    {
        FDriver = EngineDriver(SystemEngine);
        if (!FDriver)
            GTEST_SKIP() << "libsqlite3.so.0 cannot be loaded here";
        FOwn = NewConnection(FDriver, Path(QStringLiteral("shown.db")));
        FOwn->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
    }

    TOwned<TDLSQLDataSet> Open(const QString& sql)
    {
        TOwned<TDLSQLDataSet> ds(new TDLSQLDataSet);
        ds->SetDatabase(FOwn.get());
        ds->SetSQLStr(sql);
        ds->SetBackgroundRecordCounting(false);
        ds->Open();
        return ds;
    }

    TOwned<TDLSQLiteDatabase> FOwn;
    QPlainTextEdit FBox;
};

TEST_F(ResultsAsTextTest, ReplacesTheTextAndPutsTheCaretAtTheStart)
{
    FOwn->Execute(QStringLiteral("create table p(id integer, name text); insert into p values (1, 'Ann');"));
    auto ds = Open(QStringLiteral("select * from p"));
    FBox.setPlainText(QStringLiteral("old text"));
    // The caret goes to the end first, so position 0 afterwards is the call's doing.
    FBox.moveCursor(QTextCursor::End);
    ShowResultsAsText(ds.get(), &FBox, 1 << 20, {}, false);
    // Each column is as wide as its longest entry plus one space, so the row is " 1"
    // right-aligned, a space, "Ann " padded to the four letters of "name", and a space.
    EXPECT_EQ(FBox.toPlainText(), QStringLiteral("id name \n-- ---- \n 1 Ann  "));
    EXPECT_EQ(FBox.textCursor().position(), 0);
    EXPECT_FALSE(FBox.textCursor().hasSelection());
    EXPECT_TRUE(FBox.updatesEnabled());
    EXPECT_EQ(BusyCursorDepth(), 0);
}

TEST_F(ResultsAsTextTest, ReadErrorKeepsThePreviousText)
{
    // CASE evaluates json('not json') at row 4000 alone, so the error arrives after 3999 good
    // rows, in the middle of building the text.
    auto ds = Open(QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c where x < 5000) "
                                  "select x, case when x = 4000 then json('not json') else 'ok' end as v from c"));
    FBox.setPlainText(QStringLiteral("previous result"));
    EXPECT_THROW(ShowResultsAsText(ds.get(), &FBox, 1 << 30, {}, true), std::exception);
    EXPECT_EQ(FBox.toPlainText(), QStringLiteral("previous result"));
    // The exception must still undo the busy cursor and the disabled controls.
    EXPECT_EQ(BusyCursorDepth(), 0);
    EXPECT_FALSE(ds->ControlsDisabled());
}

} // namespace
