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

// One row of the fitting table, in pixels: Left holds the widths of the controls before the label,
// Label the width the label itself wants.
struct TFitCase
{
    const char* Name;
    int BarWidth;
    std::vector<int> Left;
    int Label;
    bool Fits;
};

// The label fits when the bar is at least the sum of the left widths and the label: 400 + 90 + 200
// = 690 fits a bar of 690 and fails at 689. An empty label still needs the 490 pixels of its
// neighbours.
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
    // A default-constructed QLocale copies the current default. It is put back at the end because
    // the default holds for the whole process and later tests would format with the German one.
    const QLocale saved;
    struct TCase
    {
        QLocale::Language Language;
        QLocale::Territory Territory;
        std::int64_t Rows;
        const char* Text;
    };
    // A count of 0 is already a count, while -1 stands for no count yet and gets a text without a
    // number. Ten billion does not fit 32 bits, so it would show a narrowed count.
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

// Bytes laid out as the engine writes JSONB (a header byte of type and size, then the
// payload), and bytes that only look close to it.
TEST(JsonbHeader, PassesWhatTheEngineWritesAndTurnsAwayOtherBlobs)
{
    // Builds a blob from the listed head bytes followed by filler copies of one byte, so that long
    // payloads need not be written out.
    const auto bytes = [](std::initializer_list<int> head, int filler = 0) {
        QByteArray out;
        for (int b : head)
            out.append(char(b));
        out.append(QByteArray(filler, '\x13'));
        return out;
    };
    struct TCase
    {
        const char* Name;
        QByteArray Bytes;
        bool MayBe;
    };
    // Declared size and actual length must agree exactly. The two-byte size 0x01 0x00 is 256, high
    // byte first, and 256 filler bytes follow; the four-byte size 0, 0, 1, 0 also declares 256,
    // but 5 bytes follow, so that blob is turned away.
    const TCase cases[] = {
        {"null", bytes({0x00}), true},
        {"true", bytes({0x01}), true},
        {"false", bytes({0x02}), true},
        {"the integer 1", bytes({0x13, '1'}), true},
        {"the text ab", bytes({0x27, 'a', 'b'}), true},
        {"an array of 1 and 2", bytes({0x4b, 0x13, '1', 0x13, '2'}), true},
        {"an object, size in one byte", bytes({0xcc, 12}, 12), true},
        {"an array, size in two bytes", bytes({0xdb, 0x01, 0x00}, 256), true},
        {"an array, size in four bytes", bytes({0xeb, 0, 0, 0, 5}, 5), true},
        {"an array, size in eight bytes", bytes({0xfb, 0, 0, 0, 0, 0, 0, 0, 3}, 3), true},
        {"no bytes", QByteArray(), false},
        {"packed numbers", bytes({1, 2, 3, 4, 5, 6, 7, 8}), false},
        {"a null with a byte after it", bytes({0x00, 0xff}), false},
        {"true declaring a payload", bytes({0x11, 0x00}), false},
        {"a PNG signature", bytes({0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}), false},
        {"a JPEG start", bytes({0xff, 0xd8, 0xff, 0xe0}), false},
        {"an unknown type", bytes({0x0d}), false},
        {"a size byte missing", bytes({0xcc}), false},
        {"a payload cut short", bytes({0x4b, 0x13, '1'}), false},
        {"a byte past the payload", bytes({0x13, '1', 0x00}), false},
        {"a four-byte size beyond the bytes", bytes({0xeb, 0, 0, 1, 0}, 5), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(MayBeJsonb(c.Bytes), c.MayBe);
    }
}

// Every reading is 300 ms after the one before, so a load shows its panel and lets queued
// work run at its first report.
std::uint32_t FastTicks()
{
    // Static, so the clock keeps rising from one call to the next: the first reading is 1300, the
    // second 1600.
    static std::uint32_t now = 1000;
    return now += 300;
}

// Members are destroyed in reverse order, so the module scopes, declared first, outlast the window
// and the view that are built while they run.
class DataViewLoad : public SQLDataSetBase
{
protected:
    void SetUp() override
    {
        if (!OpenOn(SystemEngine))
            GTEST_SKIP() << "libsqlite3.so.0 cannot be loaded here";
        // The random names are unrelated to the insertion order, so sorting 300000 of them by name
        // is real work for the engine before it can return a row.
        FDb->Execute(
            QStringLiteral("create table big(id integer primary key, name text);"
                           "with recursive n(i) as (select 1 union all select i + 1 from n where i < 300000) "
                           "insert into big select i, hex(randomblob(8)) || char(10) || 'ünï' from n;"));
        FView = std::make_unique<TDorvaneDataView>(&FWindow);
        FWindow.resize(900, 400);
        FWindow.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&FWindow));
        // The tick source is shared by all progress operations. The previous one is kept here and
        // put back in TearDown.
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
    // The handler found on the rows is wrapped, not replaced: it runs first and gets cancel by
    // reference, so its decision still reaches the load, and the test merely records the count.
    rows->OnLoadProgress = [&](TDataSet* sender, std::int64_t read, bool& cancel) {
        shown(sender, read, cancel);
        reports.push_back(read);
    };
    // The click is queued and cannot run before Open; it is delivered when the load processes
    // events, as a user's press would be.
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
    // The first report carries -1, no row counted yet, which shows that the stop also works during
    // the sort. Up to three reports are accepted because the press is delivered between reports.
    EXPECT_EQ(reports.front(), -1) << "stopped while the engine was still sorting";
    EXPECT_LE(reports.size(), 3u) << "the first reports after the press end the load";
    EXPECT_FALSE(FView->Progress()->Active()) << "the load ended the operation";
    // The rows are a local and die with the test body, while the view lives until TearDown, so the
    // view's source must let go of them first.
    FView->DataSource()->SetDataSet(nullptr);
}

} // namespace
