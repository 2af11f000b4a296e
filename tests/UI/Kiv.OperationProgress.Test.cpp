// The operation panel on a clock the tests move by hand: when it shows, what it says, how
// runs continue and stop, and what its message pump lets through.
#include "Kiv.OperationProgress.h"

#include "Kiv.Button.h"
#include "Kiv.Labels.h"

#include "WrapperTestModules.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// Milliseconds. Time stands still for the panel unless a test adds to this.
std::uint32_t Now = 0;

std::uint32_t TestTick()
{
    return Now;
}

class TCancelRecorder : public TObject
{
public:
    void Cancelled(TObject* sender)
    {
        ++Count;
        Sender = sender;
    }
    int Count = 0;
    TObject* Sender = nullptr;
};

class OperationProgress : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Far from zero, so that no run looks as if it had ended just before.
        Now = 100000;
        // The tick source is shared by the class, not held by one panel, so the previous one is
        // kept and put back in TearDown.
        FPrevious = TKivOperationProgress::SetTickSource(&TestTick);
        FForm.resize(600, 200);
        FEdit = new QLineEdit(&FForm);
        FOther = new QPushButton(QStringLiteral("Other"), &FForm);
        FOther->move(0, 40);
        FPanel = new TKivOperationProgress(&FForm);
        FPanel->SetOnCancelled(TNotifyEvent(&FRecorder, &TCancelRecorder::Cancelled));
        FForm.show();
        FForm.activateWindow();
        FEdit->setFocus();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // Deleted by hand although FForm is its parent, so that the panel is gone before the tick
        // source changes back. A deleted child leaves its parent's list, so the form does not
        // delete it again.
        delete FPanel;
        TKivOperationProgress::SetTickSource(FPrevious);
    }

    // One operation reported once after elapsed milliseconds.
    void ReportAfter(std::uint32_t elapsed, const QString& text = QStringLiteral("Loading"))
    {
        Now += elapsed;
        FPanel->Report(text);
    }

    [[nodiscard]] QString Shown() const { return FPanel->TextLabel()->text(); }

    // Posts the press and the release at the widget's centre instead of sending them, so that they
    // wait in the queue until the panel's pump meets them. The queue owns posted events and
    // deletes them.
    static void PostClick(QWidget* widget)
    {
        const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
        const QPointF global = widget->mapToGlobal(at);
        QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonPress, at, global,
                                                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonRelease, at, global,
                                                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    }

    TWrapperTestModules FModules;
    TKivOperationProgress::TTickSource FPrevious = nullptr;
    QWidget FForm;
    QLineEdit* FEdit = nullptr;
    QPushButton* FOther = nullptr;
    TKivOperationProgress* FPanel = nullptr;
    TCancelRecorder FRecorder;
};

struct TShowCase
{
    const char* Label;
    std::uint32_t Elapsed;
    bool Visible;
    const char* Text; // the label's text once shown
};

// The panel shows from 200 ms on, and the seconds from 2000 ms on, cut to whole ones: 3500 ms
// reads 3s. The short operation never reaches the label, hence its empty text.
const TShowCase ShowCases[] = {
    {"ShortOperation", 150, false, ""},
    {"AtTheDelay", 200, true, "Loading"},
    {"JustUnderTwoSeconds", 1999, true, "Loading"},
    {"TwoSeconds", 2000, true, "Loading  2s"},
    {"ThreeAndAHalfSeconds", 3500, true, "Loading  3s"},
};

class OperationProgressShows : public OperationProgress, public ::testing::WithParamInterface<TShowCase>
{};

TEST_P(OperationProgressShows, OnlyAfterTheDelayWithTheElapsedSeconds)
{
    const TShowCase& c = GetParam();
    FPanel->BeginOperation();
    ReportAfter(c.Elapsed);
    EXPECT_EQ(FPanel->isVisible(), c.Visible);
    EXPECT_EQ(Shown(), QString::fromUtf8(c.Text));
    const QCursor* cursor = QGuiApplication::overrideCursor();
    // The wait cursor has to come with the panel, not with the start of the operation.
    EXPECT_EQ(cursor != nullptr && cursor->shape() == Qt::WaitCursor, c.Visible);
    if (c.Visible) {
        EXPECT_EQ(FPanel->width(), 340);
        EXPECT_EQ(FPanel->height(), FForm.height());
    }
    FPanel->EndOperation();
    // The operation ends at once, even where the panel itself stays up a little longer.
    EXPECT_FALSE(FPanel->Active());
}

INSTANTIATE_TEST_SUITE_P(Cases, OperationProgressShows, ::testing::ValuesIn(ShowCases),
                         [](const auto& info) { return std::string(info.param.Label); });

TEST_F(OperationProgress, OnlyTheOutermostPairActs)
{
    FPanel->BeginOperation();
    FPanel->BeginOperation();
    // Closes only the inner operation: the depth goes from 2 to 1, so the panel is still active
    // and a report can still show it.
    FPanel->EndOperation();
    EXPECT_TRUE(FPanel->Active());
    ReportAfter(300);
    EXPECT_TRUE(FPanel->isVisible());
    FPanel->EndOperation();
    EXPECT_FALSE(FPanel->Active());
    FPanel->EndOperation(); // one too many does nothing
    EXPECT_FALSE(FPanel->Active());
}

TEST_F(OperationProgress, StaysUpBrieflyAfterTheEndThenRestoresTheCursor)
{
    QWidget* focused = QApplication::focusWidget();
    FPanel->BeginOperation();
    ReportAfter(300);
    FPanel->EndOperation();
    EXPECT_TRUE(FPanel->isVisible());
    QElapsedTimer waited;
    waited.start();
    // Now stands still in this loop, so the hiding must come from events arriving in real time.
    // The ten-second limit keeps a panel that never hides from hanging the test.
    while (FPanel->isVisible() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(FPanel->isVisible());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // The panel must leave the focus where it was before the operation.
    EXPECT_EQ(QApplication::focusWidget(), focused);
}

struct TContinueCase
{
    const char* Label;
    std::uint32_t Gap; // between the end of the first operation and the start of the next
    const char* Text;  // the second operation's text 1000 ms after its start
};

// The first operation ran 1500 ms without a report, so it never showed.
const TContinueCase ContinueCases[] = {
    {"Within1000ms", 800, "Loading  2s"},
    {"At1000ms", 1000, "Loading  2s"},
    {"Later", 1100, "Loading"},
};

class OperationProgressRuns : public OperationProgress, public ::testing::WithParamInterface<TContinueCase>
{};

// A run begun at most 1000 ms after the last end adds to its time, without the pause: 1500 + 1000
// = 2500 ms reads 2s, whereas counting a pause of 800 would give 3300 ms and 3s. After a pause of
// 1100 only the new 1000 ms count, too few to show seconds.
TEST_P(OperationProgressRuns, ContinueTheSecondsOnlyRightAfterTheLastEnd)
{
    const TContinueCase& c = GetParam();
    FPanel->BeginOperation();
    Now += 1500;
    FPanel->EndOperation();
    EXPECT_FALSE(FPanel->isVisible());
    Now += c.Gap;
    FPanel->BeginOperation();
    ReportAfter(1000);
    EXPECT_EQ(Shown(), QString::fromUtf8(c.Text));
    FPanel->EndOperation();
}

INSTANTIATE_TEST_SUITE_P(Cases, OperationProgressRuns, ::testing::ValuesIn(ContinueCases),
                         [](const auto& info) { return std::string(info.param.Label); });

TEST_F(OperationProgress, StopFiresOnceAndHidesAtTheEnd)
{
    FPanel->BeginOperation();
    ReportAfter(300);
    FPanel->StopButton()->click();
    // The run is already cancelled, so this second stop must not fire the event again.
    FPanel->Stop();
    EXPECT_EQ(FRecorder.Count, 1);
    EXPECT_EQ(FRecorder.Sender, static_cast<TObject*>(FPanel));
    EXPECT_TRUE(FPanel->Cancelled());
    EXPECT_EQ(Shown(), QStringLiteral("Stopping..."));
    FPanel->EndOperation();
    // After a stop the panel hides at the end itself, without the short stay it has after a normal
    // end. The cancelled state goes with it.
    EXPECT_FALSE(FPanel->isVisible());
    EXPECT_FALSE(FPanel->Cancelled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

struct TAfterStopCase
{
    const char* Label;
    std::uint32_t Gap; // from the stop to the next operation's start
    bool Cancelled;
};

// The limit is exclusive: a run begun 1499 ms after the stop starts cancelled, one begun at 1500
// ms does not. In the test the stop and the end fall on the same tick, so the gap counts from
// either.
const TAfterStopCase AfterStopCases[] = {
    {"RightAfter", 1200, true},
    {"JustBefore1500ms", 1499, true},
    {"After1500ms", 1500, false},
};

class OperationProgressAfterStop : public OperationProgress,
                                   public ::testing::WithParamInterface<TAfterStopCase>
{};

TEST_P(OperationProgressAfterStop, AnOperationBegunSoonStartsCancelled)
{
    const TAfterStopCase& c = GetParam();
    FPanel->BeginOperation();
    ReportAfter(300);
    FPanel->Stop();
    FPanel->EndOperation();
    Now += c.Gap;
    FPanel->BeginOperation();
    EXPECT_EQ(FPanel->Cancelled(), c.Cancelled);
    FPanel->EndOperation();
    // The second operation only inherits the cancelled state; the event is not raised again for
    // it.
    EXPECT_EQ(FRecorder.Count, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, OperationProgressAfterStop, ::testing::ValuesIn(AfterStopCases),
                         [](const auto& info) { return std::string(info.param.Label); });

TEST_F(OperationProgress, ThePumpRunsQueuedCallsButNotTimersAndDropsInput)
{
    bool timerFired = false;
    bool queuedRan = false;
    bool otherClicked = false;
    QObject::connect(FOther, &QPushButton::clicked, [&] { otherClicked = true; });
    // A timer object: a zero single shot is a queued call, not a timer.
    QTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] { timerFired = true; });
    FPanel->BeginOperation();
    // With an interval of 0 the timer is due as soon as the pump runs, so its silence there shows
    // that the pump holds timers back.
    timer.start();
    QMetaObject::invokeMethod(
        &FForm, [&] { queuedRan = true; }, Qt::QueuedConnection);
    QCoreApplication::postEvent(FEdit, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    QCoreApplication::postEvent(FEdit, new QKeyEvent(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a"));
    PostClick(FOther);
    // The report runs the pump, which meets all that was queued above.
    ReportAfter(300);
    EXPECT_TRUE(queuedRan);
    EXPECT_FALSE(timerFired);
    EXPECT_FALSE(FPanel->Cancelled());
    FPanel->EndOperation();

    // Once the operation is over the timer runs; the keystroke and the click are gone.
    QCoreApplication::processEvents();
    EXPECT_TRUE(timerFired);
    EXPECT_EQ(FEdit->text(), QString());
    EXPECT_FALSE(otherClicked);
}

TEST_F(OperationProgress, EscAndTheStopButtonStopDuringThePump)
{
    FPanel->BeginOperation();
    ReportAfter(300);
    // The key is addressed to the edit field, not to the panel, and still has to stop the
    // operation. It takes effect in the next report, when the pump reaches it.
    QCoreApplication::postEvent(FEdit, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    ReportAfter(300);
    EXPECT_TRUE(FPanel->Cancelled());
    EXPECT_EQ(FRecorder.Count, 1);
    FPanel->EndOperation();

    // Gets well past the 1500 ms after a stop; otherwise the next operation would start cancelled
    // and the button would have nothing to stop.
    Now += 5000;
    FPanel->BeginOperation();
    ReportAfter(300);
    ASSERT_TRUE(FPanel->isVisible());
    PostClick(FPanel->StopButton());
    ReportAfter(300);
    EXPECT_TRUE(FPanel->Cancelled());
    EXPECT_EQ(FRecorder.Count, 2);
    FPanel->EndOperation();
}

TEST_F(OperationProgress, ACloseRequestDuringThePumpLeavesTheFormOpen)
{
    // A widget has a window handle only once its native window exists, which showing the form in
    // SetUp brings about.
    ASSERT_NE(FForm.windowHandle(), nullptr);
    FPanel->BeginOperation();
    QCoreApplication::postEvent(FForm.windowHandle(), new QCloseEvent);
    ReportAfter(300);
    FPanel->EndOperation();
    // Running the events again after the end shows that the request was dropped, not merely put
    // off until the operation was over.
    QCoreApplication::processEvents();
    EXPECT_TRUE(FForm.isVisible());

    // The same request outside an operation closes it.
    QCoreApplication::postEvent(FForm.windowHandle(), new QCloseEvent);
    QCoreApplication::processEvents();
    EXPECT_FALSE(FForm.isVisible());
}

} // namespace
