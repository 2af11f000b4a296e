// The Data tab's view on its own, offscreen: the state label's room, the load progress
// texts and the progress panel's Stop over a real load of a file the test makes.
#include "Dorvane.DataView.h"

#include "Kiv.Controls.Views.Modules.h"
#include "Kiv.Data.DataLink.h"
#include "Kiv.Labels.h"
#include "Kiv.OperationProgress.h"
#include "Kiv.System.Modules.h"
#include "Kiv.UI.Views.Modules.h"

#include "SQLDataSetTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLocale>
#include <QTest>

#include <vector>

namespace {

struct TFitCase
{
    const char* Name;
    int BarWidth;
    std::vector<int> Left;
    int Label;
    bool Fits;
};

const TFitCase FitCases[] = {
    {"room to spare", 800, {400, 90}, 200, true},
    {"exactly enough", 690, {400, 90}, 200, true},
    {"one pixel short", 689, {400, 90}, 200, false},
    {"no left controls", 200, {}, 200, true},
    {"bar narrower than its buttons", 300, {400, 90}, 10, false},
    {"empty label in a full bar", 490, {400, 90}, 0, true},
};

TEST(StatusLabelRoom, FitsOnlyBesideTheLeftControls)
{
    for (const TFitCase& c : FitCases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(StatusLabelFits(c.BarWidth, c.Left, c.Label), c.Fits);
    }
}

TEST(LoadProgress, CountsRowsInTheDefaultLocale)
{
    const QLocale saved;
    struct TCase
    {
        QLocale::Language Language;
        QLocale::Territory Territory;
        std::int64_t Rows;
        const char* Text;
    };
    const TCase cases[] = {
        {QLocale::English, QLocale::UnitedStates, 1234567, "Reading rows... 1,234,567"},
        {QLocale::English, QLocale::UnitedStates, 0, "Reading rows... 0"},
        {QLocale::English, QLocale::UnitedStates, 10000000000LL, "Reading rows... 10,000,000,000"},
        {QLocale::German, QLocale::Germany, 1234567, "Reading rows... 1.234.567"},
        {QLocale::English, QLocale::UnitedStates, -1, "Scanning..."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        QLocale::setDefault(QLocale(c.Language, c.Territory));
        EXPECT_EQ(LoadProgressText(c.Rows), QString::fromUtf8(c.Text));
    }
    QLocale::setDefault(saved);
}

// Every reading is 300 ms after the one before, so a load shows its panel and lets queued
// work run at its first report.
std::uint32_t FastTicks()
{
    static std::uint32_t now = 1000;
    return now += 300;
}

class DataViewLoad : public SQLDataSetBase
{
protected:
    void SetUp() override
    {
        if (!OpenOn(SystemEngine))
            GTEST_SKIP() << "libsqlite3.so.0 cannot be loaded here";
        FDb->Execute(
            QStringLiteral("create table big(id integer primary key, name text);"
                           "with recursive n(i) as (select 1 union all select i + 1 from n where i < 300000) "
                           "insert into big select i, hex(randomblob(8)) || char(10) || 'ünï' from n;"));
        FView = std::make_unique<TDorvaneDataView>(&FWindow);
        FWindow.resize(900, 400);
        FWindow.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&FWindow));
        FOldTicks = TKivOperationProgress::SetTickSource(FastTicks);
    }
    void TearDown() override
    {
        TKivOperationProgress::SetTickSource(FOldTicks);
        FView.reset();
    }

    TModuleScope FSystem{KivSystemModules(), {"Kiv.System.Services", "Kiv.System.Async"}};
    TModuleScope FGuide{KivUIViewsModules(), {"Kiv.UI.UxGuide.Vcl"}};
    TModuleScope FGridModules{KivControlsViewsModules(), {"Kiv.DBGrid.DX"}};
    QWidget FWindow;
    std::unique_ptr<TDorvaneDataView> FView;
    TKivOperationProgress::TTickSource FOldTicks = nullptr;
};

TEST_F(DataViewLoad, StopEndsTheLoadUnderWay)
{
    // No index gives this order: the engine sorts every row before the first arrives.
    TOwned<TDLSQLDataSet> rows = NewDataSet(QStringLiteral("select * from big order by name desc"));
    rows->SetBackgroundRecordCounting(false);
    FView->ShowProgressFor(rows.get());
    FView->DataSource()->SetDataSet(rows.get());
    std::vector<std::int64_t> reports;
    const auto shown = rows->OnLoadProgress;
    rows->OnLoadProgress = [&](TDataSet* sender, std::int64_t read, bool& cancel) {
        shown(sender, read, cancel);
        reports.push_back(read);
    };
    QAbstractButton* stop = FView->Progress()->StopButton();
    // Pressed as soon as the running load lets queued work run.
    QMetaObject::invokeMethod(stop, "click", Qt::QueuedConnection);
    try {
        rows->Open();
    } catch (const Exception&) {
        // A stopped open may report itself as aborted; the state below is what counts.
    }
    QApplication::processEvents();
    EXPECT_TRUE(rows->LoadCancelled());
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front(), -1) << "stopped while the engine was still sorting";
    EXPECT_LE(reports.size(), 3u) << "the first reports after the press end the load";
    EXPECT_FALSE(FView->Progress()->Active()) << "the load ended the operation";
    FView->DataSource()->SetDataSet(nullptr);
}

} // namespace
