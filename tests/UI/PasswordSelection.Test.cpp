// The password dialog under a real X server: a mouse selection in its boxes, with the
// characters shown, must leave the X11 primary selection as it was, since every client on
// the display can read it. Run under xvfb-run with QT_QPA_PLATFORM=xcb; elsewhere the
// tests skip with their reason.
#include "Kiv.Dialogs.PasswordInput.h"
#include "Kiv.Edit.h"
#include "Kiv.ToggleSwitch.h"

#include "DialogTestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

namespace {

const QString Before = QStringLiteral("what the user selected before");
const QString Key = QStringLiteral("Sésame ouvre-toi");

class PasswordSelectionTest : public DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        if (IsSkipped())
            return;
        if (!QGuiApplication::clipboard()->supportsSelection())
            GTEST_SKIP() << "no X11 primary selection on the " << qPrintable(QGuiApplication::platformName())
                         << " platform; run under xvfb-run with QT_QPA_PLATFORM=xcb";
        QGuiApplication::clipboard()->setText(Before, QClipboard::Selection);
    }

    // Double-clicks the first word of edit, which selects it and releases the button.
    static void SelectWithTheMouse(QLineEdit* edit)
    {
        edit->activateWindow();
        DoubleClick(edit, QPoint(6, edit->height() / 2));
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST_F(PasswordSelectionTest, PlainEditExportsItsSelection)
{
    // The check below means something only where a normal edit does export.
    TKivEdit edit;
    edit.setText(Key);
    edit.resize(300, 30);
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    SelectWithTheMouse(&edit);
    ASSERT_TRUE(edit.hasSelectedText());
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Selection), edit.selectedText());
}

TEST_F(PasswordSelectionTest, ShownKeyNeverReachesThePrimarySelection)
{
    TfrmPasswordInput form;
    form.CreateControls(QStringLiteral("Key:"), QStringLiteral("Confirm:"), true);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.cbShowChars->click();
    for (QLineEdit* edit :
         {static_cast<QLineEdit*>(form.edValue), static_cast<QLineEdit*>(form.edConfirmValue)}) {
        edit->setText(Key);
        ASSERT_EQ(edit->echoMode(), QLineEdit::Normal);
        SelectWithTheMouse(edit);
        EXPECT_TRUE(edit->hasSelectedText());
        EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
        EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Selection), Before);
    }
}
