#include "Kiv.DBGrid.h"

#include "Kiv.Controls.Views.Modules.h"

#include "SQLDataSetTestSupport.h"

#include "Kiv.ClipData.h"
#include "Kiv.System.Modules.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

#include <memory>

namespace {

// A grid over a dataset on the test's own file, shown offscreen.
struct TShownGrid
{
    TOwned<TDLSQLDataSet> DataSet;
    TDataSource Source;
    std::unique_ptr<TKivDBGrid> Grid;

    ~TShownGrid()
    {
        Grid.reset();
        Source.SetDataSet(nullptr);
    }
};

// Rows of mixed values: NULL, text with tab, quote, CR LF and non-ASCII, integers beyond
// 32 bits, REAL and blobs.
constexpr const char* SourceRows =
    "insert into src(t, i, r, b) values "
    "('plain', 1, 1.5, x'00ff10'),"
    "(null, null, null, null),"
    "('tab\there \"quoted\" line' || char(13, 10) || 'next ж東', 9007199254740993, -2.25e-7, x''),"
    "('', -9223372036854775808, 0.1, x'7b7d')";

class GridClipboardTest : public SQLDataSetBase
{
protected:
    void SetUp() override
    {
        FDriver = EngineDriver(SystemEngine);
        if (!FDriver)
            GTEST_SKIP() << "libsqlite3.so.0 cannot be loaded here";
        FDb = NewConnection(FDriver, Path(QStringLiteral("paste.db")));
        FDb->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
        FDb->Execute(QStringLiteral("create table src(t text, i integer, r real, b blob);"
                                    "create table dst(extra text, b blob, r real, i integer, t text);"));
        FDb->Execute(QString::fromUtf8(SourceRows));
        QGuiApplication::clipboard()->clear();
    }

    std::unique_ptr<TShownGrid> Show(const QString& sql)
    {
        auto shown = std::make_unique<TShownGrid>();
        shown->DataSet.reset(new TDLSQLDataSet);
        shown->DataSet->SetDatabase(FDb.get());
        shown->DataSet->SetSQLStr(sql);
        shown->DataSet->SetBackgroundRecordCounting(false);
        shown->Source.SetDataSet(shown->DataSet.get());
        shown->Grid = std::make_unique<TKivDBGrid>();
        shown->Grid->resize(800, 600);
        shown->Grid->SetDataSource(&shown->Source);
        shown->DataSet->Open();
        shown->Grid->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(shown->Grid.get()));
        return shown;
    }

    // Each row of the query as its values' SQL literals joined by "|".
    QStringList Rows(const QString& sql)
    {
        TOwned<TDLSQLDataSet> ds(new TDLSQLDataSet);
        ds->SetDatabase(FDb.get());
        ds->SetSQLStr(sql);
        ds->SetBackgroundRecordCounting(false);
        ds->Open();
        QStringList rows;
        for (ds->First(); !ds->Eof(); ds->Next()) {
            QStringList values;
            for (int i = 0; i < ds->FieldCount(); ++i)
                if (ds->Fields(i)->Visible())
                    values.append(ds->Fields(i)->AsString());
            rows.append(values.join(u'|'));
        }
        return rows;
    }

    [[nodiscard]] int Count(const QString& table)
    {
        return Rows(QStringLiteral("select count(*) from ") + table).value(0).toInt();
    }

    // Keeps only format (text/plain as text) of what the clipboard holds.
    static void KeepOnly(const QString& format)
    {
        const QMimeData* all = QGuiApplication::clipboard()->mimeData();
        ASSERT_TRUE(all && all->hasFormat(format)) << format.toStdString();
        auto* only = new QMimeData;
        if (format == CF_TEXT)
            only->setText(all->text());
        else
            only->setData(format, all->data(format));
        QGuiApplication::clipboard()->setMimeData(only);
    }

    static void PutText(const QString& format, const QString& text)
    {
        auto* only = new QMimeData;
        if (format == CF_TEXT)
            only->setText(text);
        else
            only->setData(format, text.toUtf8());
        QGuiApplication::clipboard()->setMimeData(only);
    }

    [[nodiscard]] int SavepointCount(const QString& name) const
    {
        return int(FLog.BeforeExecute.count(QStringLiteral("savepoint ") + name));
    }

    TEventLog FLog;

private:
    TModuleScope FSystem{KivSystemModules(), {"Kiv.System.Encoding", "Kiv.System.Encoding.Uchardet"}};
    TModuleScope FGridModules{KivControlsViewsModules(), {"Kiv.DBGrid.DX"}};
};

// --- Copy and paste round trips, one clipboard form at a time --------------------------

struct TFormatCase
{
    const char* Name;
    QLatin1StringView Format;
    bool Blobs; // the form carries blob values
    bool Exact; // every value reads back exactly (the typed form)
};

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
    KeepOnly(c.Format);
    const QString quoted = QStringLiteral("select quote(t), quote(i), quote(r)") +
                           (c.Blobs ? QStringLiteral(", quote(b)") : QString());
    const QStringList before = Rows(quoted + QStringLiteral(" from src order by rowid"));
    for (const QString& table : {QStringLiteral("src"), QStringLiteral("dst")}) {
        SCOPED_TRACE(table.toStdString());
        auto target = Show(QStringLiteral("select * from ") + table);
        FLog.Clear();
        FLog.Attach(*FDb);
        target->Grid->PasteData(QString(), false);
        EXPECT_EQ(SavepointCount(QStringLiteral("dorvane_paste_transaction")), 1);
        EXPECT_EQ(FLog.BeforeExecute.count(QStringLiteral("release savepoint dorvane_paste_transaction")), 1);
        const QString pasted = table == QStringLiteral("src")
                                   ? QStringLiteral(" from src where rowid > 4 order by rowid")
                                   : QStringLiteral(" from dst order by rowid");
        const QStringList after = Rows(quoted + pasted);
        if (c.Exact)
            EXPECT_EQ(after, before);
        else
            EXPECT_EQ(after.size(), before.size());
        if (table == QStringLiteral("dst")) {
            EXPECT_EQ(Rows(QStringLiteral("select count(*) from dst where extra is not null")),
                      QStringList{QStringLiteral("0")});
        }
        FDb->BeforeExecute = {};
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, GridPasteFormat, ::testing::ValuesIn(FormatCases),
                         [](const auto& info) { return std::string(info.param.Name); });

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
    EXPECT_EQ(Rows(QStringLiteral("select date(d) from dates")), QStringList{QStringLiteral("2024-01-31")});
}

TEST_F(GridClipboardTest, ACallersFormatTheClipboardLacksPastesNothing)
{
    auto target = Show(QStringLiteral("select * from dst"));
    PutText(CF_CSV, QStringLiteral("t\r\nx\r\n"));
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
    QStringList Events;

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
    PutText(CF_CSV, QStringLiteral("v\r\n1\r\n2\r\n3\r\n0\r\n"));
    if (outerTransaction)
        FDb->Execute(QStringLiteral("begin"));
    TOrderLog log;
    log.Attach(*FDb, *target->DataSet);
    try {
        target->Grid->PasteData(QString(), false);
        ADD_FAILURE() << "the paste reported success";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("CHECK constraint failed")))
            << e.Message().toStdString();
    }
    TOrderLog::Detach(*FDb, *target->DataSet);
    EXPECT_EQ(FDb->InTransaction(), outerTransaction);
    EXPECT_EQ(Rows(QStringLiteral("select v from checked")), QStringList{QStringLiteral("-1")})
        << log.Events.join(u'\n').toStdString();
    // The pending insert goes first, then the rollback, and only then the rows are read again.
    const QString trace = log.Events.join(u'\n');
    const qsizetype cancel = log.Events.indexOf(QStringLiteral("cancel"));
    const QString rollback = outerTransaction
                                 ? QStringLiteral("execute rollback to savepoint dorvane_paste_transaction")
                                 : QStringLiteral("execute ROLLBACK");
    const qsizetype rolledBack = log.Events.indexOf(rollback);
    ASSERT_GE(cancel, 0) << trace.toStdString();
    EXPECT_GT(rolledBack, cancel) << trace.toStdString();
    const qsizetype reread = log.Events.lastIndexOf(QStringLiteral("prepare select * from checked"));
    EXPECT_GT(reread, rolledBack) << trace.toStdString();
    if (outerTransaction)
        FDb->Rollback();
}

INSTANTIATE_TEST_SUITE_P(Transaction, GridPasteFailure, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "InsideOne" : "OutsideOne"; });

} // namespace
