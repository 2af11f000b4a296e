/*
 * Covers storing and restoring window positions, from the text record up to real forms. The first
 * part tests plain functions: converting a record to hex and back, choosing a monitor, fitting a
 * rectangle and finding the resize band. The FormTest part opens real forms against a fake store,
 * closes them and reads back the line they wrote. It also checks how forms close, size themselves
 * and clean up. The last part steps the compositing stopper by hand on a simulated clock.
 */
#include "Kiv.UI.FormPlacement.h"

#include "Kiv.Button.h"
#include "Kiv.UI.CompositedOpening.h"
#include "Kiv.UI.Tools.Vcl.h"
#include "Kiv.UI.ViewForm.Vcl.h"

#include "FakePlacements.h"
#include "RecordingLogger.h"
#include "TestSupport.h"
#include "WrapperTestModules.h"

#include "Kiv.Binding.Properties.h"
#include "Kiv.RichEdit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(PlacementText, WritesUpperCaseAndReadsEitherCase)
{
    const TWindowPlacement p = PlacementRecord(SW_MAXIMIZED_STATE, QRect(10, 20, 300, 200));
    const QString text = PlacementRecordToText(p);
    // Two hex digits per byte, so 88 characters make a 44 byte record. The leading 2C000000 is
    // that 44 as a little-endian 32-bit number, and 03000000 is the maximized state in the same
    // form.
    ASSERT_EQ(text.size(), 88);
    EXPECT_EQ(text, text.toUpper());
    EXPECT_TRUE(text.startsWith(QStringLiteral("2C000000"
                                               "00000000"
                                               "03000000"
                                               "FFFFFFFF")));
    EXPECT_EQ(TextToPlacementRecord(text), p);
    EXPECT_EQ(TextToPlacementRecord(text.toLower()), p);
    // The byte FF is negative where char is signed, so this also checks that it comes out as two
    // digits and not sign-extended.
    EXPECT_EQ(BufferToHex("\x0a\xff", 2), QStringLiteral("0AFF"));
    EXPECT_EQ(BufferToHex("x", 0), QString());
}

// The parameter names the damage: one character short, one too many, or the right length with a
// character that is not a hex digit. All three must raise the same message.
class DamagedPlacementText : public ::testing::TestWithParam<const char*>
{};

TEST_P(DamagedPlacementText, FailsWithInvalidBufferSize)
{
    QString text = PlacementRecordToText(PlacementRecord(1, QRect(0, 0, 10, 10)));
    const QString kind = QString::fromLatin1(GetParam());
    if (kind == u"87")
        text.chop(1);
    else if (kind == u"89")
        text.append(u'0');
    else
        text[5] = u'G';
    // The first byte is set to 1 as a marker. A valid record starts with 2C, so a converter that
    // wrote as it went would have overwritten the marker before reaching the bad character at
    // index 5. Text must therefore be checked completely before anything is written.
    unsigned char buffer[PlacementRecordSize] = {1};
    try {
        HexToBuffer(text, buffer, PlacementRecordSize);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid buffer size"));
    }
    EXPECT_EQ(buffer[0], 1); // untouched
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedPlacementText, ::testing::Values("87", "89", "G"),
                         [](const auto& info) { return std::string("Kind") + info.param; });

// The monitors of the rule cases: a primary at the origin and a second one to its right.
const QList<QRect> TwoMonitors{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};

// Input and result of one call to ResolvePlacement. The monitors are passed in as plain
// rectangles, so the cases do not depend on the screens of the machine running them.
struct TRuleCase
{
    const char* Name;
    TWindowPlacement Stored;
    // Set for windows that cannot be resized: the stored position is used, but the size stays at
    // the current 320 × 200 passed by the test.
    bool KeepCurrentSize;
    QList<QRect> Monitors;
    // Empty when there is no main form; the window then stays on the monitor it was stored on.
    // Otherwise it goes to the main form's monitor.
    std::optional<QRect> MainForm;
    // Fields are the maximized flag, the monitor to maximize on and the normal rectangle. In the
    // table the monitor is empty for windows that are not maximized and for those that maximize on
    // the monitor at the origin.
    TPlacementResult Expected;
};

// A normal window moves between monitors with its offset kept: x 2000 on the second becomes 2000 -
// 1920 = 80 on the first. One that does not fit on a monitor is centred, so 400 × 300 on 1920 ×
// 1080 lands at (1920 - 400) / 2 = 760 and (1080 - 300) / 2 = 390. A maximized window keeps its
// normal rectangle unshifted, and a minimized one reopens as normal.
const TRuleCase RuleCases[] = {
    {"MaximizedOnSecondFollowsMainToPrimary",
     PlacementRecord(3, QRect(2000, 100, 400, 300)),
     false,
     TwoMonitors,
     QRect(100, 100, 800, 600),
     {true, std::nullopt, QRect(2000, 100, 400, 300)}},
    {"MaximizedOnPrimaryFollowsMainToSecond",
     PlacementRecord(3, QRect(100, 100, 400, 300)),
     false,
     TwoMonitors,
     QRect(2000, 100, 800, 600),
     {true, QRect(1920, 0, 1280, 1024), QRect(100, 100, 400, 300)}},
    {"MaximizedWithoutMainStaysOnItsMonitor",
     PlacementRecord(3, QRect(2000, 100, 400, 300)),
     false,
     TwoMonitors,
     std::nullopt,
     {true, QRect(1920, 0, 1280, 1024), QRect(2000, 100, 400, 300)}},
    {"NormalOnSecondShiftsToMainsMonitor",
     PlacementRecord(1, QRect(2000, 100, 400, 300)),
     false,
     TwoMonitors,
     QRect(10, 10, 800, 600),
     {false, std::nullopt, QRect(80, 100, 400, 300)}},
    {"MinimizedReopensNormal",
     PlacementRecord(2, QRect(100, 100, 400, 300)),
     false,
     TwoMonitors,
     std::nullopt,
     {false, std::nullopt, QRect(100, 100, 400, 300)}},
    {"GoneMonitorCentresOnMainsMonitor",
     PlacementRecord(1, QRect(3500, 900, 400, 300)),
     false,
     {QRect(0, 0, 1920, 1080)},
     QRect(10, 10, 800, 600),
     {false, std::nullopt, QRect(760, 390, 400, 300)}},
    {"HangingOverTheEdgeIsCentred",
     PlacementRecord(1, QRect(1800, 100, 400, 300)),
     false,
     {QRect(0, 0, 1920, 1080)},
     std::nullopt,
     {false, std::nullopt, QRect(760, 390, 400, 300)}},
    {"FixedSizeKeepsItsSizeAndTakesThePosition",
     PlacementRecord(1, QRect(50, 60, 900, 900)),
     true,
     TwoMonitors,
     std::nullopt,
     {false, std::nullopt, QRect(50, 60, 320, 200)}},
    {"NoMonitorKeepsTheRectangle",
     PlacementRecord(1, QRect(-50, -60, 100, 100)),
     false,
     {},
     std::nullopt,
     {false, std::nullopt, QRect(-50, -60, 100, 100)}},
};

class MonitorRuleTest : public ::testing::TestWithParam<TRuleCase>
{};

TEST_P(MonitorRuleTest, PlacesTheWindow)
{
    const TRuleCase& c = GetParam();
    const TPlacementResult result =
        ResolvePlacement(c.Stored, QSize(320, 200), c.KeepCurrentSize, c.Monitors, c.MainForm);
    EXPECT_EQ(result.Maximized, c.Expected.Maximized);
    EXPECT_EQ(result.MaximizeOn, c.Expected.MaximizeOn);
    EXPECT_EQ(result.Normal, c.Expected.Normal);
}

INSTANTIATE_TEST_SUITE_P(Cases, MonitorRuleTest, ::testing::ValuesIn(RuleCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(NearestMonitor, TakesTheLargestOverlapThenTheClosest)
{
    // The rectangle runs from 1800 to 2200, so only 120 pixels of its width lie on the first
    // monitor.
    EXPECT_EQ(NearestMonitor(TwoMonitors, QRect(1800, 0, 400, 100)), 1); // 280 px on the second
    EXPECT_EQ(NearestMonitor(TwoMonitors, QRect(-500, 0, 100, 100)), 0);
    // Overlaps neither monitor, so distance decides. The result is an index into the list, and -1
    // stands for an empty list.
    EXPECT_EQ(NearestMonitor(TwoMonitors, QRect(4000, 2000, 10, 10)), 1);
    EXPECT_EQ(NearestMonitor({}, QRect(0, 0, 10, 10)), -1);
}

struct TFitCase
{
    const char* Name;
    QRect Rect;
    QRect Expected;
};

// The work area is 800 × 600 at the origin. A rectangle that is too large is cut to that size,
// while one that merely sticks out keeps its size and is moved: a right edge at 850 brings x from
// 750 to 800 - 100 = 700.
const TFitCase FitCases[] = {
    {"InsideStays", QRect(10, 10, 100, 100), QRect(10, 10, 100, 100)},
    {"LargerIsShrunk", QRect(-20, -20, 1000, 900), QRect(0, 0, 800, 600)},
    {"OverTheRightMovesLeft", QRect(750, 10, 100, 100), QRect(700, 10, 100, 100)},
    {"OverTheBottomMovesUp", QRect(10, 590, 100, 100), QRect(10, 500, 100, 100)},
    {"BeforeTheLeftMovesRight", QRect(-30, 10, 100, 100), QRect(0, 10, 100, 100)},
};

class FitToWorkAreaTest : public ::testing::TestWithParam<TFitCase>
{};

TEST_P(FitToWorkAreaTest, FitsTheFrame)
{
    EXPECT_EQ(FitRectToWorkArea(GetParam().Rect, QRect(0, 0, 800, 600)), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, FitToWorkAreaTest, ::testing::ValuesIn(FitCases),
                         [](const auto& info) { return std::string(info.param.Name); });

class ResizeBandTest : public ::testing::TestWithParam<std::pair<int, int>>
{};

// The width is 4 pixels at 96 dpi and grows in proportion, so 144 dpi gives 6 and 192 gives 8.
// Below 96 it does not shrink: 72 dpi would give 3 but stays at 4.
TEST_P(ResizeBandTest, ScalesFromFourPixels)
{
    EXPECT_EQ(ResizeBandWidthForDpi(GetParam().first), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Dpi, ResizeBandTest,
                         ::testing::Values(std::pair{72, 4}, std::pair{96, 4}, std::pair{144, 6},
                                           std::pair{192, 8}));

TEST(ResizeBand, CoversLeftRightAndBottomButNotTheTop)
{
    // The frame covers x 100 to 299 and y 100 to 199. With a band of 4 the left part is 100 to
    // 103, the right part 296 to 299 and the bottom part 196 to 199. A point outside the frame
    // never counts, and a width of 0 turns the band off.
    const QRect frame(100, 100, 200, 100);
    EXPECT_TRUE(IsPointInResizeBand(frame, QPoint(103, 150), 4));
    EXPECT_FALSE(IsPointInResizeBand(frame, QPoint(104, 150), 4));
    EXPECT_TRUE(IsPointInResizeBand(frame, QPoint(296, 150), 4));
    EXPECT_TRUE(IsPointInResizeBand(frame, QPoint(200, 196), 4));
    EXPECT_FALSE(IsPointInResizeBand(frame, QPoint(200, 100), 4));
    EXPECT_FALSE(IsPointInResizeBand(frame, QPoint(99, 150), 4));
    EXPECT_FALSE(IsPointInResizeBand(frame, QPoint(101, 150), 0));
}

// Modules with the fake settings as the placement store.
class FormTest : public ::testing::Test
{
protected:
    // Declared before Settings because members are initialised in order, so the modules are in
    // place when the fake store is registered.
    TWrapperTestModules Modules;
    std::shared_ptr<TFakePlacements> Settings = RegisterFakePlacements();

    [[nodiscard]] QString StoredLine(const QString& key) const { return Settings->Line(key); }
};

TEST_F(FormTest, ViewFormNameStoresNothingUntilRenamed)
{
    auto* form = new TViewForm;
    form->SetPersistPlacement(true);
    // Without a name of its own the form has an empty key, so closing it writes nothing even
    // though persistence is switched on.
    EXPECT_EQ(form->GetPlacementKey(), QString());
    form->show();
    form->SetModalResult(mrOk);
    EXPECT_TRUE(Settings->Placements.isEmpty());

    form->SetName(QStringLiteral("TAboutViewModel"));
    EXPECT_EQ(form->GetPlacementKey(), QStringLiteral("TAboutViewModel"));
    form->resize(420, 260);
    form->show();
    form->move(40, 30);
    // Read before closing, because the stored record has to match the frame as it was on screen,
    // not just the client area.
    const QRect frame = form->frameGeometry();
    EXPECT_EQ(frame.topLeft(), QPoint(40, 30));
    form->SetModalResult(mrOk);
    EXPECT_EQ(TextToPlacementRecord(StoredLine(QStringLiteral("TAboutViewModel"))).NormalRect(), frame);
    delete form;
}

TEST_F(FormTest, ReopensWhereItClosed)
{
    // The unrelated line checks that saving replaces only the form's own entry: the count must
    // still be 2 after closing.
    Settings->Placements = {QStringLiteral("Other=x"),
                            QStringLiteral("TDialog=") +
                                PlacementRecordToText(PlacementRecord(1, QRect(70, 80, 300, 200)))};
    TKivForm form;
    // Giving the key is what loads and applies the stored placement, so it comes before show and
    // the form appears in its old position straight away.
    form.PersistPlacementAs(QStringLiteral("TDialog"));
    EXPECT_TRUE(form.PlacementApplied());
    form.show();
    EXPECT_EQ(form.frameGeometry(), QRect(70, 80, 300, 200));
    form.move(90, 100);
    form.SetModalResult(mrOk);
    EXPECT_EQ(Settings->Placements.size(), 2);
    EXPECT_EQ(TextToPlacementRecord(StoredLine(QStringLiteral("TDialog"))).NormalRect(),
              QRect(90, 100, 300, 200));
}

TEST_F(FormTest, DamagedLineIsLoggedOnceAndRewrittenAtClose)
{
    TRecordedLogging logging;
    // Four characters instead of 88. The form must still open, as if nothing had been stored.
    Settings->Placements = {QStringLiteral("TDialog=0123")};
    TKivForm form;
    form.resize(300, 200);
    form.PersistPlacementAs(QStringLiteral("TDialog"));
    form.show();
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.PlacementApplied());
    const QStringList lines =
        logging.Logger->Lines().filter(QStringLiteral("Invalid window placement ignored"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("TDialog"))) << lines[0].toStdString();
    form.SetModalResult(mrOk);
    // Opened and closed a second time to show that the warning is not repeated. The first close
    // has already replaced the damaged line with a valid one.
    form.show();
    form.SetModalResult(mrOk);
    EXPECT_EQ(logging.Logger->Lines().filter(QStringLiteral("Invalid window placement ignored")).size(), 1);
    EXPECT_EQ(StoredLine(QStringLiteral("TDialog")).size(), 88);
    EXPECT_NO_THROW((void)TextToPlacementRecord(StoredLine(QStringLiteral("TDialog"))));
}

TEST_F(FormTest, FixedSizeWizardKeepsItsSizeAndTakesThePosition)
{
    Settings->Placements = {QStringLiteral("TWizard=") +
                            PlacementRecordToText(PlacementRecord(1, QRect(120, 90, 900, 700)))};
    // A plain QWidget, not a form class: TFormPlacement can be attached to it directly, with
    // Restore and Save called by hand.
    QWidget wizard;
    wizard.setFixedSize(300, 200);
    TFormPlacement placement(&wizard, QStringLiteral("TWizard"));
    EXPECT_TRUE(placement.Applied());
    wizard.show();
    // Called after show, when the window has its frame, so the position can be compared by the
    // frame's corner. The stored 900 × 700 must not affect the fixed size.
    placement.Restore();
    EXPECT_EQ(wizard.frameGeometry().topLeft(), QPoint(120, 90));
    EXPECT_EQ(wizard.size(), QSize(300, 200));
    wizard.move(150, 100);
    placement.Save();
    EXPECT_EQ(TextToPlacementRecord(StoredLine(QStringLiteral("TWizard"))).NormalRect().topLeft(),
              QPoint(150, 100));

    // There is no line for this key in the store, so nothing was applied.
    QWidget unstored;
    TFormPlacement none(&unstored, QStringLiteral("TOther"));
    EXPECT_FALSE(none.Applied());
}

TEST_F(FormTest, MinimumClientSizeIsCappedByTheWorkArea)
{
    TKivForm form;
    form.show();
    const QRect workArea = WorkAreaOf(&form);
    // Asks for more height than the screen offers. The width fits and is taken as it is.
    form.SetMinimumClientSize(QSize(200, workArea.height() + 500));
    EXPECT_EQ(form.minimumWidth(), 200);
    // The limit applies to the whole window, so the height of the frame is added to the client
    // minimum before comparing with the work area.
    EXPECT_EQ(form.minimumHeight() + form.frameGeometry().height() - form.height(), workArea.height());
}

TEST_F(FormTest, OnlySizeableFormsCarryTheResizeBand)
{
    TKivForm sizeable;
    sizeable.show();
    EXPECT_EQ(sizeable.property("KivResizeBandWidth").toInt(), 4);
    TKivForm fixed;
    // Fixed before show, so the form is not sizeable when it appears. The property must then be
    // missing altogether, not set to 0.
    fixed.setFixedSize(200, 100);
    fixed.show();
    EXPECT_FALSE(fixed.property("KivResizeBandWidth").isValid());
}

// A form with an OK and, when asked, a Cancel button.
struct TButtonForm
{
    // Form is created by its member initialiser before this body runs, so the buttons can take it
    // as their parent, which then owns them.
    explicit TButtonForm(bool withCancel)
    {
        auto* ok = new TKivButton(Form);
        ok->SetModalResult(mrOk);
        ok->SetDefault(true);
        if (withCancel) {
            auto* cancel = new TKivButton(Form);
            cancel->SetCancel(true);
            cancel->SetModalResult(mrCancel);
        }
    }
    TViewForm* Form = new TViewForm;
};

TEST_F(FormTest, EscClicksTheCancelButtonAndNothingWithoutOne)
{
    for (const bool withCancel : {true, false}) {
        TButtonForm f(withCancel);
        bool stillOpen = false;
        // Queued before Execute, which blocks in its own event loop; the timer fires inside that
        // loop. Capturing by reference works because the locals outlive the call.
        QTimer::singleShot(0, f.Form, [&] {
            QTest::keyClick(f.Form, Qt::Key_Escape);
            stillOpen = f.Form->isVisible();
            // Without a Cancel button Esc leaves the form open, so Return clicks the default OK
            // button to let Execute finish. That is why the second round expects mrOk.
            if (stillOpen)
                QTest::keyClick(f.Form, Qt::Key_Return);
        });
        const int result = f.Form->Execute();
        EXPECT_EQ(stillOpen, !withCancel);
        EXPECT_EQ(result, withCancel ? mrCancel : mrOk);
    }
}

TEST_F(FormTest, CloseBoxGivesCancel)
{
    auto* form = new TViewForm;
    // Execute has not returned yet when this fires, so the close happens while the form is modal.
    // No button is involved, and the result must still be mrCancel.
    QTimer::singleShot(0, form, [form] { form->close(); });
    EXPECT_EQ(form->Execute(), mrCancel);
}

TEST_F(FormTest, ViewFormSizeFollowsTheMainForm)
{
    EXPECT_EQ(ViewFormDefaultSize(8, 14, QSize(1000, 700)), QSize(400, 70));
    // With zeros for the first two arguments the size is four fifths of the given one, rounded
    // down: 1001 gives 800 and 703 gives 562.
    EXPECT_EQ(ViewFormDefaultSize(0, 0, QSize(1001, 703)), QSize(800, 562));
    // No main form is set here, so the default size comes from the primary screen.
    TViewForm form;
    const QSize screen = QGuiApplication::primaryScreen()->size();
    EXPECT_EQ(form.size(), QSize(screen.width() * 4 / 5, screen.height() * 4 / 5));
}

TEST_F(FormTest, DestructorMarksTheFormAndDropsItsBindings)
{
    auto* form = new TKivForm;
    form->SetCaption(QStringLiteral("before"));
    // Qt deletes this child together with its parent, so its destroyed signal arrives while the
    // form is still being torn down. That is the moment at which the form must already count as
    // unusable.
    auto* watched = new QObject(form);
    // Starts as true, so a false at the end proves that the signal handler ran.
    bool usable = true;
    QObject::connect(watched, &QObject::destroyed, [&] { usable = IsUsableComponent(form); });
    auto* source = new TKivForm;
    PropertyBinding()->Add(source, QStringLiteral("Caption"), form, QStringLiteral("Caption"));
    const int bound = PropertyBinding()->BindingCount();
    EXPECT_TRUE(IsUsableComponent(form));
    delete form;
    EXPECT_FALSE(usable);
    // The source is still alive here, so the binding must have been removed because of its
    // destroyed target.
    EXPECT_LT(PropertyBinding()->BindingCount(), bound);
    EXPECT_FALSE(IsUsableComponent(nullptr));
    delete source;
}

// The stopper on a clock the test moves.
class CompositingStopperTest : public FormTest
{
protected:
    void SetUp() override
    {
        Form.show();
        Stopper = CompositingStopperOf(&Form);
        ASSERT_NE(Stopper, nullptr);
        // From here on the stopper reads Now, so a test decides how much time passes between two
        // ticks.
        Stopper->SetClock([this] { return Now; });
    }
    // The simulated clock has to be set by then, since the limits checked in the tests are counted
    // from the value of Now at this point.
    void Start()
    {
        Stopper->Start(TNotifyEvent(&Counter, &TCounter::Dropped));
        EXPECT_TRUE(Stopper->Composited());
    }
    // Stands in for the owner of the notification: it records how often the drop was reported and
    // which object was named as the sender.
    struct TCounter : TObject
    {
        void Dropped(TObject* sender)
        {
            ++Count;
            Sender = sender;
        }
        int Count = 0;
        TObject* Sender = nullptr;
    };

    TKivForm Form;
    TCompositingStopper* Stopper = nullptr;
    std::uint64_t Now = 1000;
    TCounter Counter;
};

TEST_F(CompositingStopperTest, DropsAtTheFourthTick)
{
    Start();
    for (int tick = 1; tick <= 3; ++tick) {
        Now += 16;
        Stopper->Tick();
        EXPECT_TRUE(Stopper->Composited()) << tick;
    }
    // The first three ticks must leave compositing on. The fourth ends it, stops the timer and
    // reports once, with the form as the sender.
    Now += 16;
    Stopper->Tick();
    EXPECT_FALSE(Stopper->Composited());
    EXPECT_FALSE(Stopper->TimerActive());
    EXPECT_EQ(Counter.Count, 1);
    EXPECT_EQ(Counter.Sender, &Form);
}

TEST_F(CompositingStopperTest, RichEditWaitsThirtyMillisecondsAfterTheFirstTick)
{
    auto* edit = new TKivRichEdit(&Form);
    // Only a visible rich edit asks for the extra time; compare the hidden one in the next test.
    edit->show();
    Start();
    Now += 16;
    Stopper->Tick(); // first tick at 1016: grace until 1046
    // The 30 milliseconds run from the first tick at 1016 and not from the start at 1000, so 1045
    // is still one millisecond too early.
    for (const int at : {1032, 1045}) {
        Now = std::uint64_t(at);
        Stopper->Tick();
        EXPECT_TRUE(Stopper->Composited()) << at;
    }
    Now = 1046;
    Stopper->Tick();
    EXPECT_FALSE(Stopper->Composited());
    EXPECT_EQ(Counter.Count, 1);
}

// Four ticks one millisecond apart end at 1004, far less than the grace period of a visible rich
// edit, so the drop shows that a hidden one does not cause any waiting.
TEST_F(CompositingStopperTest, HiddenRichEditCountsTicks)
{
    auto* edit = new TKivRichEdit(&Form);
    edit->hide();
    Start();
    for (int tick = 0; tick < 4; ++tick) {
        Now += 1;
        Stopper->Tick();
    }
    EXPECT_FALSE(Stopper->Composited());
}

TEST_F(CompositingStopperTest, DropsAtTheDeadlineInAnyCase)
{
    Start();
    Now += 1999;
    EXPECT_TRUE(Stopper->Composited());
    // Exactly 2000 milliseconds after the start. This is the first tick of the test, so it is the
    // elapsed time and not the tick count that ends compositing.
    Now += 1;
    Stopper->Tick();
    EXPECT_FALSE(Stopper->Composited());
    EXPECT_EQ(Counter.Count, 1);
}

TEST_F(FormTest, StopperRunsOnItsTimer)
{
    TKivForm form;
    form.show();
    TCompositingStopper* stopper = CompositingStopperOf(&form);
    ASSERT_NE(stopper, nullptr);
    EXPECT_TRUE(stopper->Composited());
    // Uses the real clock and timer. The limit of 2500 lies above the 2000 millisecond deadline,
    // so even a slow run has time to finish.
    EXPECT_TRUE(PumpUntil([&] { return !stopper->Composited(); }, 2500));
}

} // namespace
