/*
 * Drives a shown grid over a real SQLite database through copy, paste and delete, then reads the
 * tables back with separate queries. Copy places the selection on the clipboard in several forms;
 * paste reads one of them, pairs its columns with the dataset's fields and inserts the rows under
 * one savepoint, so that a refused row undoes them all. The tests also log the statements the
 * database runs, since their number and order matter as much as the final rows. Questions to the
 * user go to a replaced dialog handler, so no window waits for a click.
 */
#include "DBGridTestSupport.h"

#include "Kiv.ClipData.h"
#include "Kiv.UI.Dialogs.Intf.h"

#include <QTableView>
#include <QTest>

namespace {

// --- Copy and paste round trips, one clipboard form at a time --------------------------

struct TFormatCase
{
    const char* Name;
    QLatin1StringView Format;
    bool Blobs; // the form carries blob values
    bool Exact; // every value reads back exactly (the typed form)
};

// Only the JSON form is held to exact values; the others are checked by row count. Csv and
// PlainText carry no blobs, so column b is not even selected for them.
const TFormatCase FormatCases[] = {
    {"JsonDataSet", CF_JSON_DATASET, true, true}, {"CsvBinaryQuoted", CF_CSV_BINARY_QUOTED, true, false},
    {"CsvBinary", CF_CSV_BINARY, true, false},    {"Csv", CF_CSV, false, false},
    {"PlainText", CF_TEXT, false, false},
};

class GridPasteFormat : public GridClipboardTest, public ::testing::WithParamInterface<TFormatCase>
{};

TEST_P(GridPasteFormat, RoundTripsIntoTheSameAndAReorderedTable)
{
    const TFormatCase& c = GetParam();
    const QString columns = c.Blobs ? QStringLiteral("t, i, r, b") : QStringLiteral("t, i, r");
    auto source = Show(QStringLiteral("select ") + columns + QStringLiteral(" from src"));
    source->Grid->SelectAll();
    source->Grid->CopySelection();
    // Copy offers several forms at once. With one left, the paste cannot fall back on another, so
    // each case tests the reader of its own form.
    KeepOnly(c.Format);
    // quote() writes a value as an SQL literal, so 1, '1' and NULL stay distinct and a type lost
    // on the way shows up.
    const QString quoted = QStringLiteral("select quote(t), quote(i), quote(r)") +
                           (c.Blobs ? QStringLiteral(", quote(b)") : QString());
    // Read before the first paste, because pasting into src adds rows to the table that serves as
    // the model.
    const QStringList before = Rows(quoted + QStringLiteral(" from src order by rowid"));
    for (const QString& table : {QStringLiteral("src"), QStringLiteral("dst")}) {
        SCOPED_TRACE(table.toStdString());
        auto target = Show(QStringLiteral("select * from ") + table);
        FLog.Clear();
        FLog.Attach(*FDb);
        target->Grid->PasteData(QString(), false);
        // One savepoint covers all rows of the paste, not one for each row.
        EXPECT_EQ(SavepointCount(QStringLiteral("dorvane_paste_transaction")), 1);
        EXPECT_EQ(FLog.BeforeExecute.count(QStringLiteral("release savepoint dorvane_paste_transaction")), 1);
        // The original rows of src have rowids up to 4, so the pasted copies are those above; dst
        // holds nothing but pasted rows.
        const QString pasted = table == QStringLiteral("src")
                                   ? QStringLiteral(" from src where rowid > 4 order by rowid")
                                   : QStringLiteral(" from dst order by rowid");
        const QStringList after = Rows(quoted + pasted);
        if (c.Exact)
            EXPECT_EQ(after, before);
        else
            EXPECT_EQ(after.size(), before.size());
        if (table == QStringLiteral("dst")) {
            // The grid's dataset shows the pasted rows without being reopened.
            EXPECT_EQ(target->DataSet->RecordCount(), before.size());
            // No copied column is called extra, so it must stay null. Pairing by position instead
            // of by name could fill it.
            EXPECT_EQ(Rows(QStringLiteral("select count(*) from dst where extra is not null")),
                      QStringList{QStringLiteral("0")});
        }
        FDb->BeforeExecute = {};
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, GridPasteFormat, ::testing::ValuesIn(FormatCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// With no column paired there is nothing to insert: the paste ends quietly, without an exception,
// before it opens its savepoint.
TEST_F(GridClipboardTest, CsvWhoseNamesMatchNoFieldInsertsNothingAndOpensNoSavepoint)
{
    auto target = Show(QStringLiteral("select * from dst"));
    PutText(CF_CSV, QStringLiteral("nothing,here\r\n1,2\r\n"));
    FLog.Attach(*FDb);
    target->Grid->PasteData(QString(), false);
    EXPECT_EQ(Count(QStringLiteral("dst")), 0);
    EXPECT_EQ(SavepointCount(QStringLiteral("dorvane_paste_transaction")), 0);
}

TEST_F(GridClipboardTest, DateTextIntoADateColumnStoresThatDate)
{
    FDb->Execute(QStringLiteral("create table dates(d date)"));
    auto target = Show(QStringLiteral("select * from dates"));
    PutText(CF_CSV, QStringLiteral("d\r\n2024-01-31\r\n"));
    target->Grid->PasteData(QString(), false);
    // date() yields 2024-01-31 for a stored ISO text as well as for a Julian day number, so the
    // test does not depend on how the date is stored. Text that is no date would give null.
    EXPECT_EQ(Rows(QStringLiteral("select date(d) from dates")), QStringList{QStringLiteral("2024-01-31")});
}

TEST_F(GridClipboardTest, ACallersFormatTheClipboardLacksPastesNothing)
{
    auto target = Show(QStringLiteral("select * from dst"));
    PutText(CF_CSV, QStringLiteral("t\r\nx\r\n"));
    // The clipboard holds CSV with a matching column t, yet a format asked for by name is not
    // replaced by another one.
    target->Grid->PasteData(QStringLiteral("application/x-dorvane-marker"), false);
    EXPECT_EQ(Count(QStringLiteral("dst")), 0);
}

// --- A row the table refuses ------------------------------------------------------------

class GridPasteFailure : public GridClipboardTest, public ::testing::WithParamInterface<bool>
{};

// Statements prepared and run, and the dataset's cancels, in the order they came.
class TOrderLog : public TObject
{
public:
    // Both kinds of event share one list, so comparing two positions tells which came first.
    QStringList Events;

    // The hooks point into this log, so Detach has to run before the log is destroyed.
    void Attach(TDLSQLiteDatabase& db, TDataSet& ds)
    {
        db.BeforePrepare = TSQLEvent(this, &TOrderLog::OnPrepare);
        db.BeforeExecute = TSQLEvent(this, &TOrderLog::OnExecute);
        ds.AfterCancel = [this](TDataSet*) { Events.append(QStringLiteral("cancel")); };
    }
    static void Detach(TDLSQLiteDatabase& db, TDataSet& ds)
    {
        db.BeforePrepare = {};
        db.BeforeExecute = {};
        ds.AfterCancel = nullptr;
    }

private:
    void OnPrepare(TObject*, const QString& sql) { Events.append(QStringLiteral("prepare ") + sql); }
    void OnExecute(TObject*, const QString& sql) { Events.append(QStringLiteral("execute ") + sql); }
};

TEST_P(GridPasteFailure, ARefusedThirdRowLeavesTheTableAsItWas)
{
    const bool outerTransaction = GetParam();
    FDb->Execute(QStringLiteral("create table checked(v integer check (v < 3));"
                                "insert into checked values (-1);"));
    auto target = Show(QStringLiteral("select * from checked"));
    // 1 and 2 pass the check v < 3 and 3 is refused; 0 would pass again but must not be stored. In
    // the end only the old -1 may be left.
    PutText(CF_CSV, QStringLiteral("v\r\n1\r\n2\r\n3\r\n0\r\n"));
    // Begun before the log is attached, so the test's own begin stays out of the trace.
    if (outerTransaction)
        FDb->Execute(QStringLiteral("begin"));
    TOrderLog log;
    log.Attach(*FDb, *target->DataSet);
    try {
        target->Grid->PasteData(QString(), false);
        // ADD_FAILURE records the failure and carries on, so Detach below still runs; a fatal
        // assertion would return with the hooks pointing at a dead log.
        ADD_FAILURE() << "the paste reported success";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("CHECK constraint failed")))
            << e.Message().toStdString();
    }
    // Detached before the checks, whose own queries would otherwise join the events.
    TOrderLog::Detach(*FDb, *target->DataSet);
    // The paste may end only what it began: the caller's transaction stays open, while its own is
    // gone.
    EXPECT_EQ(FDb->InTransaction(), outerTransaction);
    EXPECT_EQ(Rows(QStringLiteral("select v from checked")), QStringList{QStringLiteral("-1")})
        << log.Events.join(u'\n').toStdString();
    // The pending insert goes first, then the rollback, and only then the rows are read again.
    const QString trace = log.Events.join(u'\n');
    const qsizetype cancel = log.Events.indexOf(QStringLiteral("cancel"));
    // Inside the caller's transaction only the savepoint is rolled back; otherwise the whole
    // transaction is. Entries are compared as whole strings, so even the letter case of these
    // texts counts.
    const QString rollback = outerTransaction
                                 ? QStringLiteral("execute rollback to savepoint dorvane_paste_transaction")
                                 : QStringLiteral("execute ROLLBACK");
    const qsizetype rolledBack = log.Events.indexOf(rollback);
    // A missing event has position -1. Once cancel is known to be 0 or more, a missing rollback
    // fails the next comparison too.
    ASSERT_GE(cancel, 0) << trace.toStdString();
    EXPECT_GT(rolledBack, cancel) << trace.toStdString();
    // The last reading counts, as earlier ones may precede the failure. It has to follow the
    // rollback, or the grid would go on showing rows that were undone.
    const qsizetype reread = log.Events.lastIndexOf(QStringLiteral("prepare select * from checked"));
    EXPECT_GT(reread, rolledBack) << trace.toStdString();
    if (outerTransaction)
        FDb->Rollback();
}

INSTANTIATE_TEST_SUITE_P(Transaction, GridPasteFailure, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "InsideOne" : "OutsideOne"; });

// --- Errors in the clipboard and the mapping review ------------------------------------

TEST_F(GridClipboardTest, BadJsonIsRefusedBeforeAnythingIsWritten)
{
    auto target = Show(QStringLiteral("select * from dst"));
    // A column type that is refused, a badly written date and text that is no JSON. In the second
    // the first row is good and the date is wrong only in the next, so the absent savepoint shows
    // that all rows are checked before the first insert.
    for (const char* json :
         {R"({"columns":[{"name":"t","type":"Variant","size":0}],"rows":[{"t":1}]})",
          R"({"columns":[{"name":"t","type":"text","size":0},{"name":"d","type":"Date","size":0}],)"
          R"("rows":[{"t":"a"},{"t":"b","d":"31.01.2024"}]})",
          "not json"}) {
        SCOPED_TRACE(json);
        PutText(CF_JSON_DATASET, QString::fromUtf8(json));
        FLog.Clear();
        FLog.Attach(*FDb);
        EXPECT_THROW(target->Grid->PasteData(QString(), false), Exception);
        EXPECT_EQ(SavepointCount(QStringLiteral("dorvane_paste_transaction")), 0);
        EXPECT_EQ(Count(QStringLiteral("dst")), 0);
        FDb->BeforeExecute = {};
    }
}

TEST_F(GridClipboardTest, JsonObjectForABlobColumnIsStoredAsJsonbOrItsText)
{
    auto target = Show(QStringLiteral("select * from dst"));
    PutText(CF_JSON_DATASET,
            QStringLiteral(R"({"columns":[{"name":"b","type":"Blob","size":0}],"rows":[{"b":{"k":"é"}}]})"));
    target->Grid->PasteData(QString(), false);
    if (FDriver->sqlite3drv_can_execute("select jsonb('1')"))
        EXPECT_EQ(Rows(QStringLiteral("select json(b) from dst")),
                  QStringList{QStringLiteral("{\"k\":\"é\"}")});
    else
        EXPECT_EQ(Rows(QStringLiteral("select quote(b) from dst")),
                  QStringList{QStringLiteral("X'") +
                              QString::fromLatin1(QByteArray("{\"k\":\"\\u00E9\"}").toHex().toUpper()) +
                              QStringLiteral("'")});
}

TEST_F(GridClipboardTest, AHandlerLengtheningTheSourceListPairsOverTheShorterList)
{
    auto target = Show(QStringLiteral("select * from dst"));
    PutText(CF_CSV, QStringLiteral("t,i\r\nx,1\r\ny,2\r\n"));
    // The two lists are paired by position. One destination against five sources leaves the single
    // pair t to extra, so x and y land in extra while t and i stay null.
    target->Grid->OnMapFields = [&](QObject* sender, TDataSet* source, TDataSet* dest,
                                    QStringList& sourceFields, QStringList& destFields,
                                    const QString& prompt) {
        EXPECT_EQ(sender, target->Grid.get());
        EXPECT_EQ(dest, target->DataSet.get());
        EXPECT_EQ(source->FieldCount(), 2);
        EXPECT_EQ(prompt, QStringLiteral("Please review the field mapping for the Paste operation:"));
        // "t" into "extra" only; the longer source list has no partner beyond it.
        destFields = QStringList{QStringLiteral("extra")};
        sourceFields << QStringLiteral("i") << QStringLiteral("t") << QStringLiteral("i");
    };
    // Passing true asks for the mapping review, which the handler above answers.
    target->Grid->PasteData(QString(), true);
    EXPECT_EQ(Rows(QStringLiteral("select quote(extra), quote(t), quote(i) from dst order by rowid")),
              (QStringList{QStringLiteral("'x'|NULL|NULL"), QStringLiteral("'y'|NULL|NULL")}));
}

// --- Copy of selections ----------------------------------------------------------------

TEST_F(GridClipboardTest, CtrlAOnALargeTableCopiesEveryRowInOrder)
{
    FDb->Execute(
        QStringLiteral("create table big(id integer primary key, a text);"
                       "with recursive c(x) as (select 1 union all select x + 1 from c where x < 100000) "
                       "insert into big select x, 'a' || x from c;"));
    auto grid = Show(QStringLiteral("select * from big"));
    // The cursor is sent to the end first, so the copy has to start at row one whatever row is
    // current.
    QTest::keyClick(grid->Grid->View(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(grid->Grid->View(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(grid->Grid->AllRowsSelected());
    grid->Grid->CopySelection();
    const QStringList lines = QGuiApplication::clipboard()->text().split(QStringLiteral("\r\n"));
    // One header, 100000 rows and the empty piece after the last line break make 100002. Fatal on
    // mismatch, because the lines are indexed below.
    ASSERT_EQ(lines.size(), 100002);
    EXPECT_EQ(lines.back(), QString());
    EXPECT_EQ(lines[0], QStringLiteral("id\ta"));
    // Samples rows 1, 10000, 19999 and so on up to 99991; the step misses the last row, which is
    // checked separately.
    for (int i = 1; i <= 100000; i += 9999)
        EXPECT_EQ(lines[i], QStringLiteral("%1\ta%1").arg(i));
    EXPECT_EQ(lines[100000], QStringLiteral("100000\ta100000"));
}

TEST_F(GridClipboardTest, SelectedColumnsComeFirstAndExtrasFollow)
{
    FDb->Execute(
        QStringLiteral("create table abcd(a, b, c, d); insert into abcd values (1, 2, 3, 4), (5, 6, 7, 8);"));
    auto grid = Show(QStringLiteral("select * from abcd"));
    const QStringList extra{QStringLiteral("a")};
    // Rows count from 1 and columns from 0: this is the row 5, 6, 7, 8, and the columns are d and
    // b. They come out in table order, b before d, followed by the extra a.
    grid->Grid->SetSelection({{2, 2}});
    grid->Grid->SetSelectedColumns({3, 1});
    grid->Grid->CopySelection(QString(), &extra);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("b\td\ta\r\n6\t8\t5\r\n"));
    // With no column selected all four are copied. c is already among them, so it is not added
    // again and the header ends after d.
    grid->Grid->SetSelectedColumns({});
    const QStringList extras{QStringLiteral("c")};
    grid->Grid->CopySelection(QString(), &extras);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("a\tb\tc\td\r\n")))
        << QGuiApplication::clipboard()->text().toStdString();
}

TEST_F(GridClipboardTest, CellsSelectedWithTheMouseCopyTheirBlockWithTheExtrasAfter)
{
    FDb->Execute(QStringLiteral("create table abcd(a, b, c, d); insert into abcd values (1, 2, 3, 4), (5, 6, "
                                "7, 8), (9, 10, 11, 12);"));
    auto grid = Show(QStringLiteral("select * from abcd"));
    grid->Grid->SetCellSelect(true);
    QTableView* view = grid->Grid->View();
    // visualRect answers in viewport coordinates, so the clicks must go to the viewport and not to
    // the view.
    const auto cellCentre = [view](int row, int column) {
        return view->visualRect(view->model()->index(row, column)).center();
    };
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cellCentre(0, 1));
    // Shift extends the block from row 0, column 1 to row 1, column 3, which gives two rows of
    // three columns.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, cellCentre(1, 3));
    EXPECT_EQ(grid->Grid->SelectedColumns(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(grid->Grid->GetSelectedFieldNames(),
              (QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
    const QStringList extra{QStringLiteral("a")};
    grid->Grid->CopySelection(QString(), &extra);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("b\tc\td\ta\r\n2\t3\t4\t1\r\n6\t7\t8\t5\r\n"));

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cellCentre(2, 2));
    grid->Grid->CopySelection();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("c\r\n11\r\n"))
        << "a plain click starts anew";
}

TEST_F(GridClipboardTest, ACallersFormatIsPlacedAsAMarker)
{
    auto grid = Show(QStringLiteral("select * from src"));
    grid->Grid->CopySelection(QStringLiteral("application/x-dorvane-marker"));
    EXPECT_TRUE(
        QGuiApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("application/x-dorvane-marker")));
}

// --- Delete with the question ----------------------------------------------------------

class GridDelete : public GridClipboardTest
{
protected:
    void SetUp() override
    {
        GridClipboardTest::SetUp();
        // A skip in the base SetUp returns only from that function, so this one has to stop by
        // itself before it uses FDb.
        if (IsSkipped())
            return;
        FDb->Execute(QStringLiteral("create table items(id integer primary key, v text);"
                                    "insert into items(v) values ('a'), ('b'), ('c'), ('d'), ('e');"));
        // The handler is shared by the whole program and captures this fixture, so the previous
        // one is kept and put back in TearDown.
        FPrevious = SetMessageDialogHandler([this](const QString& question, TMsgDlgType type,
                                                   TMsgDlgButtons buttons, int, int, int, const QString&) {
            EXPECT_EQ(type, mtConfirmation);
            EXPECT_EQ(buttons, (TMsgDlgButtons{mbYes, mbNo}));
            FQuestions.append(question);
            // The grid takes 6 as yes and 7 as no.
            return FAnswer ? 6 : 7;
        });
    }
    void TearDown() override { SetMessageDialogHandler(FPrevious); }

    QStringList FQuestions;
    bool FAnswer = true;
    TMessageDialogHandler FPrevious;
};

TEST_F(GridDelete, AsksForTheCountAndDeletesOnYes)
{
    auto grid = Show(QStringLiteral("select * from items"));
    // Rows 2 to 4 hold b, c and d.
    grid->Grid->SetSelection({{2, 4}});
    FAnswer = false;
    // After a no, rows and selection both stay: the next call asks about 3 records again.
    grid->Grid->PromptDeleteSelectedRows();
    EXPECT_EQ(Count(QStringLiteral("items")), 5);
    FAnswer = true;
    grid->Grid->PromptDeleteSelectedRows();
    EXPECT_EQ(Rows(QStringLiteral("select v from items order by id")),
              (QStringList{QStringLiteral("a"), QStringLiteral("e")}));
    // Row 1 is now a. A single row gets the question without a number.
    grid->Grid->SetSelection({{1, 1}});
    grid->Grid->PromptDeleteSelectedRows();
    EXPECT_EQ(FQuestions, (QStringList{QStringLiteral("Delete the 3 selected records?"),
                                       QStringLiteral("Delete the 3 selected records?"),
                                       QStringLiteral("Delete record?")}));
    EXPECT_EQ(Rows(QStringLiteral("select v from items order by id")), QStringList{QStringLiteral("e")});
}

TEST_F(GridDelete, ARowTheTableRefusesKeepsEverySelectedRow)
{
    // The trigger lets b go and refuses c, so b is already deleted when the error comes and has to
    // return.
    FDb->Execute(QStringLiteral("create trigger keep_c before delete on items when old.v = 'c' "
                                "begin select raise(abort, 'c stays'); end;"));
    auto grid = Show(QStringLiteral("select * from items"));
    grid->Grid->SetSelection({{2, 4}});
    FLog.Attach(*FDb);
    try {
        grid->Grid->PromptDeleteSelectedRows();
        ADD_FAILURE() << "the delete reported success";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("c stays"))) << e.Message().toStdString();
    }
    FDb->BeforeExecute = {};
    EXPECT_EQ(SavepointCount(QStringLiteral("dorvane_delete_rows")), 1);
    // The delete began outside a transaction and must leave none open after its failure.
    EXPECT_FALSE(FDb->InTransaction());
    EXPECT_EQ(Count(QStringLiteral("items")), 5);
}

TEST_F(GridDelete, AnEmptyOrReadOnlyDataSetAsksNothing)
{
    FDb->Execute(QStringLiteral("delete from items"));
    auto grid = Show(QStringLiteral("select * from items"));
    grid->Grid->PromptDeleteSelectedRows();
    // A count query has one row but cannot be edited, so it ends before the question just like the
    // empty table.
    auto view = Show(QStringLiteral("select count(*) from src"));
    view->Grid->PromptDeleteSelectedRows();
    EXPECT_TRUE(FQuestions.isEmpty());
}

} // namespace
