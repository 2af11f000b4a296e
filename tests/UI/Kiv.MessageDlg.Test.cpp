/*
 * Checks the message dialog from outside: which button a key answers with, how its layout derives
 * from the font, what it copies as text and how the modal service returns a result. The fixture
 * installs a main form with a fixed font, and the expected geometry is recomputed here from that
 * same font. Dialogs are only created where layout and captions matter, and also shown, without a
 * modal loop, where simulated keys or clicks must reach them. The last test alone makes a real
 * modal run and answers it through a timer.
 */
#include "Kiv.MessageDlg.h"

#include "Kiv.Button.h"
#include "Kiv.Labels.h"
#include "Kiv.UI.Scaling.h"
#include "Kiv.UI.UxGuide.Intf.h"

#include "WrapperTestModules.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A size in pixels, not points, keeps the measured widths independent of the screen's resolution.
QFont DialogFont(int pixelSize = 13)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    return font;
}

// The layout metrics measured on a main form with a fixed DejaVu font, which the dialog
// takes as its own.
class MessageDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FMainForm.setFont(DialogFont());
        UxGuide()->SetMainForm(&FMainForm);
    }
    // The guide was handed a pointer to a member of this fixture, so it is cleared before that
    // form is destroyed.
    void TearDown() override { UxGuide()->SetMainForm(nullptr); }

    // A built dialog, shown (not modally) so that keys reach it.
    std::unique_ptr<TMessageForm> Shown(TMsgDlgType dlgType, TMsgDlgButtons buttons)
    {
        std::unique_ptr<TMessageForm> form(
            CreateMessageDialog(QStringLiteral("Save changes?"), dlgType, buttons));
        form->show();
        form->activateWindow();
        return form;
    }

    // Declared ahead of the form so that the form is destroyed first, while the modules are still
    // up.
    TWrapperTestModules FModules;
    QWidget FMainForm;
};

// Looks a button up by its object name, which has neither the "&" nor the blanks of the caption:
// "N&o to All" is found as NoToAll. Gives null if the dialog has no such button.
TKivButton* Button(const TMessageForm& form, const char* name)
{
    return form.findChild<TKivButton*>(QString::fromLatin1(name));
}

enum class TPress
{
    Enter,
    Esc,
    CloseBox
};

struct TKeyCase
{
    const char* Name;
    TMsgDlgButtons Buttons;
    TPress Press;
    int Result;
};

// The results are modal result numbers. Enter gives the default button's number. Esc gives 7 (No)
// for Yes and No, 2 once there is a Cancel, and 1 when OK stands alone. The close box is not the
// same as Esc: it gives 2 even where there is no Cancel button.
const TKeyCase KeyCases[] = {
    {"YesNoEnter", {mbYes, mbNo}, TPress::Enter, 6},
    {"YesNoEsc", {mbYes, mbNo}, TPress::Esc, 7},
    {"YesNoCancelEnter", {mbYes, mbNo, mbCancel}, TPress::Enter, 6},
    {"YesNoCancelEsc", {mbYes, mbNo, mbCancel}, TPress::Esc, 2},
    {"OkEnter", {mbOK}, TPress::Enter, 1},
    {"OkEsc", {mbOK}, TPress::Esc, 1},
    {"YesNoCloseBox", {mbYes, mbNo}, TPress::CloseBox, 2},
    {"OkCloseBox", {mbOK}, TPress::CloseBox, 2},
    {"AbortRetryIgnoreEnter", {mbAbort, mbRetry, mbIgnore}, TPress::Enter, 4},
};

class MessageDialogKeys : public MessageDialogTest, public ::testing::WithParamInterface<TKeyCase>
{};

} // namespace

TEST_P(MessageDialogKeys, GiveTheButtonsModalResult)
{
    const TKeyCase& c = GetParam();
    auto form = Shown(mtConfirmation, c.Buttons);
    switch (c.Press) {
    case TPress::Enter:
        // The key goes to the focused child, as a typed key would, or to the form itself if no
        // child has the focus.
        QTest::keyClick(form->focusWidget() ? form->focusWidget() : form.get(), Qt::Key_Return);
        break;
    case TPress::Esc:
        QTest::keyClick(form->focusWidget() ? form->focusWidget() : form.get(), Qt::Key_Escape);
        break;
    case TPress::CloseBox:
        form->close();
        break;
    }
    // No modal loop is running, so the answer shows only in the form having hidden itself and in
    // the result it keeps.
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->ModalResult(), c.Result);
}

INSTANTIATE_TEST_SUITE_P(Presses, MessageDialogKeys, ::testing::ValuesIn(KeyCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(MessageDialogTest, DefaultButtonFollowsTheSet)
{
    // OK is preferred to Yes when both are present, and Yes serves when there is no OK. Ignore and
    // All are no candidates, so a set of just these two has no default.
    struct
    {
        TMsgDlgButtons Buttons;
        const char* Default; // null: none
    } const cases[] = {
        {{mbYes, mbNo, mbOK}, "OK"},
        {{mbYes, mbNo}, "Yes"},
        {{mbAbort, mbRetry, mbIgnore}, "Retry"},
        {{mbIgnore, mbAll}, nullptr},
    };
    for (const auto& c : cases) {
        std::unique_ptr<TMessageForm> form(CreateMessageDialog(QStringLiteral("m"), mtWarning, c.Buttons));
        // Collects every default button instead of stopping at the first, so that a dialog with
        // two of them fails the size check.
        const QList<TKivButton*> defaults = [&] {
            QList<TKivButton*> found;
            for (TKivButton* button : form->findChildren<TKivButton*>())
                if (button->isDefault())
                    found.append(button);
            return found;
        }();
        if (c.Default) {
            ASSERT_EQ(defaults.size(), 1) << c.Default;
            EXPECT_EQ(defaults.front()->objectName(), QString::fromLatin1(c.Default));
        } else {
            EXPECT_TRUE(defaults.isEmpty());
        }
    }
}

TEST_F(MessageDialogTest, WithoutDefaultEnterChoosesNothing)
{
    // This set has no default button and none that Esc could stand for, so both keys must leave
    // the dialog open.
    auto form = Shown(mtWarning, {mbIgnore, mbAll});
    QTest::keyClick(form.get(), Qt::Key_Return);
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_TRUE(form->isVisible());
}

TEST_F(MessageDialogTest, HelpNeverCloses)
{
    auto form = Shown(mtInformation, {mbOK, mbHelp});
    Button(*form, "Help")->click();
    EXPECT_TRUE(form->isVisible());
    // A result of 0 means that no answer has been given yet.
    EXPECT_EQ(form->ModalResult(), 0);
}

TEST_F(MessageDialogTest, SizesFollowTheAverageCharacter)
{
    const QFont font = DialogFont();
    const QFontMetrics metrics(font);
    // The average width over the 52 letters, cut to a whole pixel. Horizontal measures are
    // quarters of it and vertical ones eighths of the font height: with x = 8, the margin of 8
    // units is 8 * 8 / 4 = 16 pixels.
    const int x =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
        52;
    const int y = metrics.height();
    const TMessageDialogMetrics m = TMessageDialogMetrics::Of(font);
    EXPECT_EQ(m.X, x);
    EXPECT_EQ(m.Y, y);
    EXPECT_EQ(m.HorzMargin, MulDiv(8, x, 4));
    EXPECT_EQ(m.VertMargin, MulDiv(8, y, 8));
    EXPECT_EQ(m.HorzSpacing, MulDiv(10, x, 4));
    EXPECT_EQ(m.VertSpacing, MulDiv(10, y, 8));
    EXPECT_EQ(m.ButtonWidth, MulDiv(50, x, 4));
    EXPECT_EQ(m.ButtonHeight, MulDiv(14, y, 8));
    EXPECT_EQ(m.ButtonSpacing, MulDiv(4, x, 4));

    const QString msg = QStringLiteral("Delete 3 rows?");
    const TMsgDlgButtons buttons{mbYes, mbNo, mbNoToAll};
    std::unique_ptr<TMessageForm> form(CreateMessageDialog(msg, mtWarning, buttons));
    const int icon = form->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, form.get());
    // What the icon and the gap after it take from the line before the text begins.
    const int iconText = icon + m.HorzSpacing;
    // The rectangle is far wider than this short message, so the text is measured on one line.
    const int textWidth = metrics.boundingRect(QRect(0, 0, 10000, 0), Qt::TextWordWrap, msg).width();

    // The widest caption counts with its "&", as the button shows it.
    const int captionWidth = metrics.horizontalAdvance(QStringLiteral("N&o to All")) + 8;
    // All buttons share one width: the standard one, or that of the widest caption if it needs
    // more.
    const int buttonWidth = std::max(m.ButtonWidth, captionWidth);
    const int group = 3 * buttonWidth + 2 * m.ButtonSpacing;
    // Measured at the label's final width, 4 pixels more than the text, because the wrapping and
    // so the height depend on it.
    const int labelHeight =
        metrics.boundingRect(QRect(0, 0, textWidth + 4, 0), Qt::TextWordWrap | Qt::TextExpandTabs, msg)
            .height();
    const int contentHeight = std::max(icon, labelHeight);

    EXPECT_EQ(form->Message->geometry(),
              QRect(iconText + m.HorzMargin, m.VertMargin, textWidth + 4, labelHeight));
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("Image"))->geometry(),
              QRect(m.HorzMargin, m.VertMargin, icon, icon));
    EXPECT_EQ(form->height(), contentHeight + m.ButtonHeight + m.VertSpacing + 2 * m.VertMargin);
    // The wider of the button row and the icon with its text decides, plus a margin on each side,
    // but the form is never narrower than 120 units.
    const int width =
        std::max(std::max(group, textWidth + 4 + iconText) + 2 * m.HorzMargin, MulDiv(120, m.X, 4));
    EXPECT_EQ(form->width(), width);
    // The button row is centred in the form, whatever the text does. The division drops an odd
    // pixel: a width of 301 and a group of 200 give 50.
    int left = (width - group) / 2;
    for (const char* name : {"Yes", "No", "NoToAll"}) {
        EXPECT_EQ(Button(*form, name)->geometry(),
                  QRect(left, contentHeight + m.VertMargin + m.VertSpacing, buttonWidth, m.ButtonHeight))
            << name;
        left += buttonWidth + m.ButtonSpacing;
    }
}

// The measured width outlives the dialog that needed it. Yes to All is used because no other test
// here shows it, so the first dialog below is the one to measure it.
TEST_F(MessageDialogTest, ButtonWidthsAreMeasuredOncePerProcess)
{
    std::unique_ptr<TMessageForm> first(CreateMessageDialog(QString(), mtCustom, {mbYesToAll}));
    const int measured = QFontMetrics(DialogFont()).horizontalAdvance(QStringLiteral("Yes to &All")) + 8;
    const int firstWidth = Button(*first, "YesToAll")->width();
    // Not an exact match, since the standard button width may be larger than the caption's.
    EXPECT_GE(firstWidth, measured);

    // A far smaller font would give a narrower caption; the width measured first stays.
    FMainForm.setFont(DialogFont(5));
    std::unique_ptr<TMessageForm> second(CreateMessageDialog(QString(), mtCustom, {mbYesToAll}));
    const TMessageDialogMetrics small = TMessageDialogMetrics::Of(DialogFont(5));
    // Guards the test's own premise: if the small font's standard width were not below the
    // remembered one, it could decide the button width and the next check would prove nothing.
    ASSERT_LT(small.ButtonWidth, measured);
    EXPECT_EQ(Button(*second, "YesToAll")->width(), measured);
}

TEST_F(MessageDialogTest, EmptyMessageKeepsTheMinimumWidth)
{
    std::unique_ptr<TMessageForm> form(CreateMessageDialog(QString(), mtInformation, {mbOK}));
    const TMessageDialogMetrics m = TMessageDialogMetrics::Of(DialogFont());
    EXPECT_EQ(form->width(), MulDiv(120, m.X, 4));
}

TEST_F(MessageDialogTest, LongMessageWrapsAtHalfTheScreen)
{
    QString msg;
    for (int i = 0; i < 60; ++i)
        msg += QStringLiteral("The table is referenced by another table. ");
    std::unique_ptr<TMessageForm> form(CreateMessageDialog(msg, mtError, {mbOK}));
    const TMessageDialogMetrics m = TMessageDialogMetrics::Of(DialogFont());
    const int icon = form->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, form.get());
    // Half the screen has to hold the icon, the gap and the text together. On a screen 1920 wide,
    // with an icon of 32 and a gap of 20, the text may take 960 - 52 = 908 pixels.
    const int limit = QGuiApplication::primaryScreen()->size().width() / 2 - (icon + m.HorzSpacing);
    EXPECT_LE(form->Message->width(), limit + 4);
    // Lines break between words, so the exact width is left open; this bound catches a label
    // wrapped far too narrow.
    EXPECT_GT(form->Message->width(), limit / 2);
    EXPECT_LE(form->width(), limit + 4 + icon + m.HorzSpacing + 2 * m.HorzMargin);
    EXPECT_GT(form->Message->height(), 5 * QFontMetrics(DialogFont()).height());
    // The text is taller than the icon here, so it alone sets the height of the content.
    EXPECT_EQ(form->height(), form->Message->height() + m.ButtonHeight + m.VertSpacing + 2 * m.VertMargin);
}

TEST_F(MessageDialogTest, CustomKindHasNoIconAndTheApplicationTitle)
{
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Dorvane Test"));
    std::unique_ptr<TMessageForm> form(CreateMessageDialog(QStringLiteral("Done."), mtCustom, {mbOK}));
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("Image")), nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Dorvane Test"));
    // With no icon the text starts right at the margin, and no gap is kept for one.
    EXPECT_EQ(form->Message->x(), TMessageDialogMetrics::Of(DialogFont()).HorzMargin);
}

TEST_F(MessageDialogTest, KindsHaveTheirCaptions)
{
    for (const auto& [kind, caption] :
         {std::pair{mtWarning, "Warning"}, std::pair{mtError, "Error"},
          std::pair{mtInformation, "Information"}, std::pair{mtConfirmation, "Confirm"}}) {
        std::unique_ptr<TMessageForm> form(CreateMessageDialog(QStringLiteral("m"), kind, {mbOK}));
        EXPECT_EQ(form->windowTitle(), QString::fromLatin1(caption));
        EXPECT_NE(form->findChild<QLabel*>(QStringLiteral("Image")), nullptr);
    }
}

TEST_F(MessageDialogTest, CtrlCCopiesTheDialogAsText)
{
    auto form = Shown(mtWarning, {mbYes, mbNo});
    // A known text goes in first, so that something left on the clipboard cannot pass for the
    // copy.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(form->focusWidget(), Qt::Key_C, Qt::ControlModifier);
    const QString dashes(27, QLatin1Char('-'));
    // Title, message and captions stand between four rows of 27 dashes, and each caption is
    // followed by three blanks. Four rows and three lines of text make the seven line ends counted
    // below.
    const QString expected = dashes + "\r\nWarning\r\n" + dashes + "\r\nSave changes?\r\n" + dashes +
                             "\r\nYes   No   \r\n" + dashes + "\r\n";
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
    EXPECT_EQ(expected.count(QStringLiteral("\r\n")), 7);
    EXPECT_TRUE(form->isVisible());
}

TEST_F(MessageDialogTest, OtherModifiersDoNotCopy)
{
    auto form = Shown(mtWarning, {mbYes, mbNo});
    // The copy needs Ctrl as the only modifier: adding Shift, or using Alt instead, must leave the
    // clipboard as it was.
    for (const Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier),
          Qt::KeyboardModifiers(Qt::AltModifier)}) {
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::keyClick(form->focusWidget(), Qt::Key_C, modifiers);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    }
}

TEST_F(MessageDialogTest, AcceleratorsAreShownButNotCopied)
{
    std::unique_ptr<TMessageForm> form(CreateMessageDialog(QStringLiteral("m"), mtConfirmation, {mbNoToAll}));
    EXPECT_EQ(Button(*form, "NoToAll")->Caption(), QStringLiteral("N&o to All"));
    // The copied text drops the "&" that marks the accelerator on the button.
    EXPECT_TRUE(form->GetDialogText().contains(QStringLiteral("\r\nNo to All   \r\n")));
}

TEST_F(MessageDialogTest, ServiceShowsTheDialogAndAnswersTheButton)
{
    // The module installed the dialog as the service: answer it from inside its run.
    QTimer::singleShot(0, [] {
        auto* form = qobject_cast<TMessageForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        Button(*form, "No")->click();
    });
    // This call returns only once the dialog is answered, so the click had to be queued
    // beforehand; it runs inside the dialog's own event loop.
    EXPECT_EQ(ShowMessageDialog(QStringLiteral("Drop the table?"), mtConfirmation, {mbYes, mbNo}, 0), mrNo);
}
