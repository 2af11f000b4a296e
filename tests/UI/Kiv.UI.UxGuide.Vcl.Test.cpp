/*
 * Pins the sizes a UX guide derives from its main form's font and the way changes of that font are
 * announced. Table-driven cases run each metric once with fixed base units and once without a main
 * form; the fixture tests use a real widget, whose font the guide measures and then polls. The
 * UxGuideNotify tests add the layer above: pairs of target and procedure that run on Add and again
 * on an announcement. Waiting is done by pumping the event loop, since the polls need it to run.
 */
#include "Kiv.UI.UxGuide.Vcl.h"

#include "Kiv.UI.Scaling.h"
#include "Kiv.UI.UxGuideNotify.h"

#include "TestSupport.h"
#include "WrapperTestModules.h"

#include <QElapsedTimer>
#include <QFontInfo>
#include <QFontMetrics>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The sizes a font with a 338-pixel alphabet and a 15-pixel height gives: H 7, V 15.
class TExampleUnits : public TUxGuide
{
public:
    // Replacing the two virtual getters feeds known units into the inherited metrics, so no font
    // or form takes part.
    int GetHorzBaseUnits() override { return 7; }
    int GetVertBaseUnits() override { return 15; }
};

struct TMetricCase
{
    const char* Name;
    int (TUxGuide::*Metric)();
    int WithExample;
    int BeforeMainForm;
};

// The last column holds with both base units at 0: the text box goes from 15 + 8 = 23 down to 0 +
// 8 = 8, the command button keeps a floor of 75 by 24, and the splitter stays at 5 in both
// columns.
const TMetricCase MetricCases[] = {
    {"CommandButtonWidth", &TUxGuide::GetCommandButtonWidth, 88, 75},
    {"CommandButtonHeight", &TUxGuide::GetCommandButtonHeight, 24, 24},
    {"TextLabelHeight", &TUxGuide::GetTextLabelHeight, 15, 0},
    {"TextBoxHeight", &TUxGuide::GetTextBoxHeight, 23, 8},
    {"ComboBoxHeight", &TUxGuide::GetComboBoxHeight, 23, 8},
    {"DefaultMemoHeight", &TUxGuide::GetDefaultMemoHeight, 230, 80},
    {"DefaultGridHeight", &TUxGuide::GetDefaultGridHeight, 230, 80},
    {"DefaultSplitterWidth", &TUxGuide::GetDefaultSplitterWidth, 5, 5},
    {"DefaultSplitterHeight", &TUxGuide::GetDefaultSplitterHeight, 5, 5},
    {"DialogBoxMarginHorz", &TUxGuide::GetSpacingDialogBoxMarginHorz, 12, 0},
    {"DialogBoxMarginVert", &TUxGuide::GetSpacingDialogBoxMarginVert, 13, 0},
    {"CheckBoxHeight", &TUxGuide::GetCheckBoxHeight, 19, 0},
    {"SliderHeight", &TUxGuide::GetSliderHeight, 28, 0},
    {"FirstControlInGroupBoxVert", &TUxGuide::GetSpacingFirstControlInGroupBoxVert, 21, 0},
    {"FirstControlInGroupBoxHorz", &TUxGuide::GetSpacingFirstControlInGroupBoxHorz, 7, 0},
};

class UxGuideMetricTest : public ::testing::TestWithParam<TMetricCase>
{};

// Records each announcement the service makes.
class TAnnouncements : public TObject
{
public:
    void Changed(TObject* sender, const QString& propertyName)
    {
        Senders.push_back(sender);
        Names.push_back(propertyName);
    }

    std::vector<TObject*> Senders;
    QStringList Names;
};

QFont DejaVuSans(int pixelSize)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    return font;
}

bool HasDejaVuSans()
{
    // QFontInfo reports the font really matched, so a substitute shows up as another family name.
    return QFontInfo(DejaVuSans(13)).family() == QStringLiteral("DejaVu Sans");
}

} // namespace

TEST_P(UxGuideMetricTest, FollowsTheBaseUnits)
{
    TExampleUnits example;
    EXPECT_EQ((example.*GetParam().Metric)(), GetParam().WithExample);
}

TEST_P(UxGuideMetricTest, TakesItsFloorBeforeAMainForm)
{
    TUxGuide guide;
    EXPECT_EQ((guide.*GetParam().Metric)(), GetParam().BeforeMainForm);
}

// The generator's result becomes part of the test name, so each Name must be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Metrics, UxGuideMetricTest, ::testing::ValuesIn(MetricCases),
                         [](const auto& info) { return std::string(info.param.Name); });

class UxGuideTest : public ::testing::Test
{
protected:
    UxGuideTest() { Guide.AddObserver(TPropertyChangedEvent(&Heard, &TAnnouncements::Changed)); }
    ~UxGuideTest() override { Guide.RemoveObserver(TPropertyChangedEvent(&Heard, &TAnnouncements::Changed)); }

    TAnnouncements Heard;
    TUxGuide Guide;
    QWidget Form;
};

TEST_F(UxGuideTest, WithoutMainFormMeasuresNothingAndAnnouncesNothing)
{
    Guide.CheckModified();
    EXPECT_EQ(Guide.GetHorzBaseUnits(), 0);
    EXPECT_EQ(Guide.GetVertBaseUnits(), 0);
    PumpUntil([] { return false; }, 250); // two polls
    EXPECT_TRUE(Heard.Names.isEmpty());
}

TEST_F(UxGuideTest, BaseUnitsComeFromTheMainFormsFont)
{
    if (!HasDejaVuSans())
        GTEST_SKIP() << "DejaVu Sans is not installed (fonts-dejavu-core)";
    // Set before the guide gets the form, so the first measurement already uses this font and a
    // single announcement follows.
    Form.setFont(DejaVuSans(13));
    Guide.SetMainForm(&Form);
    const QFontMetrics metrics(DejaVuSans(13));
    const int alphabet =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    EXPECT_EQ(Guide.GetHorzBaseUnits(), HorzBaseUnitsOfWidth(alphabet));
    EXPECT_EQ(Guide.GetVertBaseUnits(), metrics.height());
    EXPECT_EQ(Guide.GetToggleSwitchHeight(), metrics.height());
    // The width is nine fifths of the height: 15 gives 27.
    EXPECT_EQ(Guide.GetToggleSwitchWidth(), MulDiv(metrics.height(), 9, 5));
    EXPECT_EQ(Guide.GetMainFont(), DejaVuSans(13));
    ASSERT_EQ(Heard.Names, QStringList{QStringLiteral("BaseUnits")});
    EXPECT_EQ(Heard.Senders.front(), static_cast<TObject*>(&Guide));
}

namespace {

struct TRoundingCase
{
    int AlphabetWidth;
    int Horz;
};

// (width / 26 + 1) / 2 with halves to even: 312 gives 6.5, 364 gives 7.5.
const TRoundingCase RoundingCases[] = {{338, 7}, {312, 6}, {364, 8}, {385, 8}, {0, 0}, {26, 1}};

class UxGuideRoundingTest : public ::testing::TestWithParam<TRoundingCase>
{};

} // namespace

TEST_P(UxGuideRoundingTest, HalvesGoToEven)
{
    // 385 / 26 + 1 is about 15.8 and half of it 7.9, so 8, where whole-number division throughout
    // would give 7; a width of 0 gives 0.5, which goes to 0.
    EXPECT_EQ(HorzBaseUnitsOfWidth(GetParam().AlphabetWidth), GetParam().Horz);
}

INSTANTIATE_TEST_SUITE_P(Widths, UxGuideRoundingTest, ::testing::ValuesIn(RoundingCases));

TEST_F(UxGuideTest, LargerFontIsAnnouncedOnceAtTheNextPoll)
{
    Form.setFont(DejaVuSans(13));
    Guide.SetMainForm(&Form);
    Guide.CheckModified();
    ASSERT_EQ(Heard.Names.size(), 1);
    const int before = Guide.GetVertBaseUnits();

    Form.setFont(DejaVuSans(26));
    // No CheckModified here: the guide has to notice the new font from its own poll within a
    // second.
    ASSERT_TRUE(PumpUntil([&] { return Heard.Names.size() == 2; }, 1000));
    PumpUntil([] { return false; }, 350); // three more polls
    EXPECT_EQ(Heard.Names, (QStringList{QStringLiteral("BaseUnits"), QStringLiteral("BaseUnits")}));
    EXPECT_GT(Guide.GetVertBaseUnits(), before);
}

TEST_F(UxGuideTest, UnchangedFontIsNotAnnouncedAgain)
{
    Form.setFont(DejaVuSans(13));
    Guide.SetMainForm(&Form);
    Guide.CheckModified();
    // An equal font set anew counts as unchanged, for the polls and for the direct check alike.
    Form.setFont(DejaVuSans(13));
    PumpUntil([] { return false; }, 350);
    Guide.CheckModified();
    EXPECT_EQ(Heard.Names.size(), 1);
}

TEST_F(UxGuideTest, DestroyedMainFormKeepsTheLastUnits)
{
    auto* form = new QWidget;
    form->setFont(DejaVuSans(13));
    Guide.SetMainForm(form);
    const int horz = Guide.GetHorzBaseUnits();
    // The guide must drop its pointer when the form dies; the check that follows then keeps the
    // old units instead of falling to 0 and announcing.
    delete form;
    Guide.CheckModified();
    EXPECT_EQ(Guide.GetMainForm(), nullptr);
    EXPECT_EQ(Guide.GetHorzBaseUnits(), horz);
    EXPECT_EQ(Heard.Names.size(), 1);
}

namespace {

std::vector<QObject*> GAligned; // targets in the order their procedure ran

void AlignFirst(QObject* target)
{
    GAligned.push_back(target);
}

void AlignSecond(QObject* target)
{
    GAligned.push_back(target);
    // The null marks this procedure, so a log can tell it from AlignFirst run on the same target.
    GAligned.push_back(nullptr);
}

class UxGuideNotifyTest : public ::testing::Test
{
protected:
    UxGuideNotifyTest()
    {
        GAligned.clear();
        Form.setFont(DejaVuSans(13));
        // The first measurement is announced here, before a test adds a notifier, so later entries
        // in GAligned come from Add or ChangeFont.
        Service->SetMainForm(&Form);
        Service->CheckModified();
    }

    // Makes the service announce: a font of another size.
    void ChangeFont()
    {
        // Grows from the current size, 13 to 20 to 27, so repeated calls each bring a change; the
        // direct check spares waiting for a poll.
        Form.setFont(DejaVuSans(Form.font().pixelSize() + 7));
        Service->CheckModified();
    }

    TWrapperTestModules Modules;
    // Needs Modules above it, which must have registered the service before this initializer asks
    // for it.
    std::shared_ptr<IUxGuide> Service = UxGuide();
    QWidget Form;
    QObject First;
    QObject Second;
};

} // namespace

TEST_F(UxGuideNotifyTest, AddRunsAtOnceAndAgainOnEveryChange)
{
    const auto notify = TUxGuideNotify::New();
    notify->Add(&First, &AlignFirst);
    notify->Add(&Second, &AlignSecond);
    EXPECT_EQ(GAligned, (std::vector<QObject*>{&First, &Second, nullptr}));
    GAligned.clear();
    ChangeFont();
    EXPECT_EQ(GAligned, (std::vector<QObject*>{&First, &Second, nullptr}));
}

TEST_F(UxGuideNotifyTest, SamePairTwiceRunsTwiceAndOneRemoveDropsBoth)
{
    const auto notify = TUxGuideNotify::New();
    notify->Add(&First, &AlignFirst);
    notify->Add(&First, &AlignFirst);
    notify->Add(&First, &AlignSecond);
    // Drops what the three Add calls ran at once, leaving the log to the announcement.
    GAligned.clear();
    ChangeFont();
    EXPECT_EQ(GAligned, (std::vector<QObject*>{&First, &First, &First, nullptr}));

    // Removal matches target and procedure together: both AlignFirst entries go, AlignSecond on
    // the same target stays.
    notify->Remove(&First, &AlignFirst);
    GAligned.clear();
    ChangeFont();
    EXPECT_EQ(GAligned, (std::vector<QObject*>{&First, nullptr}));
}

TEST_F(UxGuideNotifyTest, FreedNotifierHearsNothing)
{
    auto notify = TUxGuideNotify::New();
    notify->Add(&First, &AlignFirst);
    // Releases the notifier while the service lives on; the next announcement must not reach its
    // old pair.
    notify.reset();
    GAligned.clear();
    ChangeFont();
    EXPECT_TRUE(GAligned.empty());
}

TEST(UxGuideModule, WithoutItTheServiceIsNotFound)
{
    TWrapperTestModules modules(false);
    const QString message =
        QStringLiteral("Service factory not found for {C066A258-30C6-4D25-93F7-FDF19DA35D73}");
    try {
        static_cast<void>(UxGuide());
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), message);
    }
    // Creating a notifier fails with the same message, so New depends on the service already being
    // registered.
    try {
        static_cast<void>(TUxGuideNotify::New());
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), message);
    }
}

TEST(UxGuideModule, RegistersOneSharedService)
{
    TWrapperTestModules modules;
    EXPECT_EQ(UxGuide(), UxGuide());
    EXPECT_NE(dynamic_cast<TUxGuide*>(UxGuide().get()), nullptr);
}
