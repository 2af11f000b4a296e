/*
 * Checks the toggle switch from its measurements up to its behaviour on screen. The static
 * functions for switch size, thumb bounds and colours are compared with fixed numbers. Live
 * controls then show that width, clicks and painted pixels agree with those functions. The last
 * test ties the layout service to the same size function, so that forms reserve the space that the
 * control really takes.
 */
#include "Kiv.ToggleSwitch.h"

#include "Kiv.UI.UxGuide.Vcl.h"

#include "TestPrinters.h"

#include <QFont>
#include <QFontMetrics>
#include <QPalette>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A DejaVu Sans font whose text height is exactly height pixels, if a pixel size gives it.
std::optional<QFont> FontOfHeight(int height)
{
    // A font's height is not its pixel size and depends on the installed font, so sizes are tried
    // in turn and the smallest match wins. Without a match the caller skips its test instead of
    // failing it.
    for (int pixels = 4; pixels <= 60; ++pixels) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(pixels);
        if (QFontMetrics(font).height() == height)
            return font;
    }
    return std::nullopt;
}

// Fixes the two roles that the expected blends are worked out from, so the desktop's theme does
// not change the results.
QPalette LightPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Button, QColor(240, 240, 240));
    palette.setColor(QPalette::Text, QColor(0, 0, 0));
    return palette;
}

struct TSwitchSizeCase
{
    int FontHeight;
    QSize Size;
};

class ToggleSwitchSize : public ::testing::TestWithParam<TSwitchSizeCase>
{};

struct TThumbCase
{
    const char* Name;
    QRect Switch;
    TCheckBoxState State;
    QRect Thumb;
};

class ToggleSwitchThumb : public ::testing::TestWithParam<TThumbCase>
{};

struct TColourCase
{
    const char* Name;
    QColor Colour;
    QColor Expected;
};

class ToggleSwitchColours : public ::testing::TestWithParam<TColourCase>
{};

// Counts OnClick calls.
class TClickLog : public TObject
{
public:
    // Keeps the senders and not just a number, so a test can also check who fired the event.
    void Clicked(TObject* sender) { Senders.push_back(sender); }
    std::vector<TObject*> Senders;
};

} // namespace

TEST_P(ToggleSwitchSize, FollowsTheFontHeight)
{
    const std::optional<QFont> font = FontOfHeight(GetParam().FontHeight);
    if (!font)
        GTEST_SKIP() << "no pixel size of DejaVu Sans is " << GetParam().FontHeight << " px high here";
    EXPECT_EQ(TKivToggleSwitch::SwitchSize(*font), GetParam().Size);
}

// The widths match 1.8 times the height, rounded: 13 gives 23.4 and so 23, while 30 gives 54 and
// 15 gives 27.
INSTANTIATE_TEST_SUITE_P(Heights, ToggleSwitchSize,
                         ::testing::Values(TSwitchSizeCase{13, {23, 13}}, TSwitchSizeCase{30, {54, 30}},
                                           TSwitchSizeCase{15, {27, 15}}));

TEST_P(ToggleSwitchThumb, SitsInsideTheTrack)
{
    EXPECT_EQ(TKivToggleSwitch::ThumbBounds(GetParam().Switch, GetParam().State), GetParam().Thumb);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToggleSwitchThumb,
    ::testing::Values(TThumbCase{"Small_Off", {0, 0, 23, 13}, cbUnchecked, {1, 1, 11, 11}},
                      TThumbCase{"Small_On", {0, 0, 23, 13}, cbChecked, {11, 1, 11, 11}},
                      TThumbCase{"Tall_Off", {0, 0, 54, 30}, cbUnchecked, {3, 3, 24, 24}},
                      TThumbCase{"Tall_OnEndsThreeIn", {0, 0, 54, 30}, cbChecked, {27, 3, 24, 24}},
                      TThumbCase{"Tall_Grayed", {0, 0, 54, 30}, cbGrayed, {15, 3, 24, 24}},
                      TThumbCase{"Offset_On", {10, 20, 54, 30}, cbChecked, {37, 23, 24, 24}},
                      TThumbCase{"HalfMarginRoundsDown", {0, 0, 45, 25}, cbUnchecked, {2, 2, 21, 21}},
                      TThumbCase{"HalfMarginRoundsUp", {0, 0, 27, 15}, cbUnchecked, {2, 2, 11, 11}},
                      TThumbCase{"TinyKeepsOnePixel", {0, 0, 9, 5}, cbUnchecked, {1, 1, 3, 3}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ToggleSwitchThumbs, CheckedThumbEndsThreePixelsInside)
{
    const QRect track(0, 0, 54, 30);
    const QRect thumb = TKivToggleSwitch::ThumbBounds(track, cbChecked);
    // Uses left plus width because QRect::right() is one less than the real edge: 54 - (27 + 24) =
    // 3.
    EXPECT_EQ(track.left() + track.width() - (thumb.left() + thumb.width()), 3);
}

TEST_P(ToggleSwitchColours, AreTheBlendsOfThePalette)
{
    EXPECT_EQ(GetParam().Colour, GetParam().Expected);
}

// The unchecked track is 70 percent button and 30 percent text: 240 * 0.7 = 168. The disabled
// colours match 45 percent of the enabled colour and 55 percent of the button: 168 * 0.45 + 240 *
// 0.55 = 207.6, so 208. In BlendIsCapped each half of 255 is 127.5; rounded up separately the
// halves would add up to 256, one too many for a colour channel.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToggleSwitchColours,
    ::testing::Values(
        TColourCase{"CheckedTrack", TKivToggleSwitch::TrackColor(LightPalette(), true, true), {53, 132, 228}},
        TColourCase{
            "UncheckedTrack", TKivToggleSwitch::TrackColor(LightPalette(), false, true), {168, 168, 168}},
        TColourCase{"DisabledCheckedTrack",
                    TKivToggleSwitch::TrackColor(LightPalette(), true, false),
                    {156, 191, 235}},
        TColourCase{"DisabledUncheckedTrack",
                    TKivToggleSwitch::TrackColor(LightPalette(), false, false),
                    {208, 208, 208}},
        TColourCase{"Thumb", TKivToggleSwitch::ThumbColor(LightPalette(), true), {255, 255, 255}},
        TColourCase{"DisabledThumb", TKivToggleSwitch::ThumbColor(LightPalette(), false), {247, 247, 247}},
        TColourCase{
            "ThumbOutline", TKivToggleSwitch::ThumbOutlineColor(Qt::white, {53, 132, 228}), {215, 230, 250}},
        TColourCase{
            "BlendIsCapped", TKivToggleSwitch::BlendPercent(Qt::white, Qt::white, 50), {255, 255, 255}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ToggleSwitchWidth, NaturalWidthAddsTheCaptionOnlyWhenThereIsOne)
{
    TKivToggleSwitch control;
    const QMargins offset = TKivToggleSwitch::ContentOffset();
    // Without a caption the gap must be left out as well, or a bare switch would have an empty
    // strip beside it.
    const int bare = offset.left() + offset.right() + TKivToggleSwitch::SwitchSize(control.font()).width();
    EXPECT_EQ(control.NaturalWidth(), bare);
    control.SetCaption(QStringLiteral("Format SQL"));
    EXPECT_EQ(control.NaturalWidth(),
              bare + TKivToggleSwitch::TextGap() +
                  control.fontMetrics().horizontalAdvance(QStringLiteral("Format SQL")));
}

TEST(ToggleSwitchEvents, ClickFiresOncePerChange)
{
    TKivToggleSwitch control;
    control.SetCaption(QStringLiteral("Preserve rowid values"));
    control.resize(control.sizeHint());
    control.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
    TClickLog log;
    control.SetOnClick(TNotifyEvent(&log, &TClickLog::Clicked));
    control.SetChecked(true);
    // Setting the value it already has must not fire again. A change made in code does fire, just
    // like one made by the user.
    control.SetChecked(true);
    EXPECT_EQ(log.Senders.size(), 1u);
    QTest::mouseClick(&control, Qt::LeftButton, {}, control.SwitchRect().center());
    EXPECT_FALSE(control.Checked());
    // The control has its hinted size, so a point 2 pixels from the right edge is over the caption
    // and away from the switch.
    QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(control.width() - 2, control.height() / 2));
    EXPECT_TRUE(control.Checked()) << "the caption toggles too";
    QTest::keyClick(&control, Qt::Key_Space);
    EXPECT_FALSE(control.Checked());
    // One change in code, two mouse clicks and one key press make four. The assert also protects
    // the call to front() below.
    ASSERT_EQ(log.Senders.size(), 4u);
    // The cast gives the control's TObject address, which is the type the event passes as sender.
    EXPECT_EQ(log.Senders.front(), static_cast<TObject*>(&control));
}

TEST(ToggleSwitchPainting, TrackAndThumbTakeTheirColours)
{
    TKivToggleSwitch control;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(24);
    control.setFont(font);
    control.resize(control.sizeHint());
    control.SetChecked(true);
    const QRect s = control.SwitchRect();
    const QImage on = control.grab().toImage();
    const qreal ratio = on.devicePixelRatio();
    // Half a height in from the left lies on bare track, because the thumb of a checked switch is
    // at the right.
    const QPoint trackPoint(s.left() + s.height() / 2, s.center().y());
    const QRect thumb = TKivToggleSwitch::ThumbBounds(s, cbChecked);
    EXPECT_EQ(on.pixelColor(trackPoint * ratio), QColor(53, 132, 228));
    EXPECT_EQ(on.pixelColor(thumb.center() * ratio), QColor(Qt::white));

    control.SetChecked(false);
    control.setEnabled(false);
    const QImage off = control.grab().toImage();
    // With the switch off the thumb is at the left, so the track is now sampled near the right
    // end.
    const QPoint rightTrack(s.left() + s.width() - s.height() / 2, s.center().y());
    // The unchecked track is blended from the palette, so the expected colour is computed from the
    // control's palette instead of being a fixed number.
    EXPECT_EQ(off.pixelColor(rightTrack * ratio),
              TKivToggleSwitch::TrackColor(control.palette(), false, false));
}

TEST(ToggleSwitchMetrics, LayoutServiceSizesAreTheMainFontsSwitch)
{
    const std::optional<QFont> font = FontOfHeight(13);
    if (!font)
        GTEST_SKIP() << "no pixel size of DejaVu Sans is 13 px high here";
    // Declared before the guide, which is given its address, so that it lives longer.
    QWidget form;
    form.setFont(*font);
    TUxGuide guide;
    guide.SetMainForm(&form);
    EXPECT_EQ(guide.GetToggleSwitchHeight(), 13);
    EXPECT_EQ(guide.GetToggleSwitchWidth(), 23);
    const QSize size = TKivToggleSwitch::SwitchSize(guide.GetMainFont());
    EXPECT_EQ(QSize(guide.GetToggleSwitchWidth(), guide.GetToggleSwitchHeight()), size);
}
