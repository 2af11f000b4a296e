// What the tests of the grid's record commands share: a database file of the test's own
// with a source table of mixed values and a reordered copy of it, grids shown over queries
// on it, rows read back through the engine, and the offscreen clipboard.
#pragma once

#include "Kiv.DBGrid.h"

#include "Kiv.Controls.Views.Modules.h"

#include "SQLDataSetTestSupport.h"

#include "Kiv.ClipTools.h"
#include "Kiv.System.Modules.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

#include <memory>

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
