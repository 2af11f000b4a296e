/*
 * Checks the helpers that read captions, compose hints and nest the busy cursor. Captions and
 * hints go through Qt properties, so THintedControl, which publishes them, is compared with a
 * plain QObject, which does not. The hint and cursor tests load the module they rely on through
 * TModuleScope, whose end also closes a cursor left open.
 */
#include "Kiv.UI.Tools.Vcl.h"

#include "Kiv.UI.Actions.h"
#include "Kiv.UI.Modules.h"

#include "ModuleScope.h"
#include "TestPrinters.h"

#include <QCursor>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

// A control wrapper's published caption and hint.
class THintedControl : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER Caption)
    Q_PROPERTY(QString Hint MEMBER Hint)
    Q_PROPERTY(bool ShowHint MEMBER ShowHint)

public:
    QString Caption;
    QString Hint;
    bool ShowHint = false;
};

} // namespace

TEST(ControlHelpers, CaptionsLoseTheirHotKeyMarkers)
{
    THintedControl control;
    // A single ampersand marks the hot key and is dropped; a doubled one stands for one literal
    // ampersand.
    control.Caption = QStringLiteral("&Save && close");
    EXPECT_EQ(GetControlCaption(&control), QStringLiteral("Save & close"));
    QObject plain;
    EXPECT_EQ(GetControlCaption(&plain), QString());
    EXPECT_EQ(GetControlCaption(nullptr), QString());
}

TEST(ControlHelpers, HintPartsComposeTheHint)
{
    TModuleScope modules(KivUIModules(), {"Kiv.UI.Actions"});
    THintedControl control;
    SetHintParts(&control, QStringLiteral("Vacuum"), QStringLiteral("Rebuilds the file"));
    // The second call updates the parts already attached to the control and adds no second child.
    SetHintParts(&control, QStringLiteral("Vacuum"), QStringLiteral("Rebuilds the database file"));
    EXPECT_EQ(control.findChildren<TKivHintParts*>().size(), 1);
    EXPECT_EQ(control.Hint, QStringLiteral("Vacuum\r\nRebuilds the database file"));
    EXPECT_TRUE(control.ShowHint);

    // With tool tip hints off only the first part remains, without the line break.
    SetToolTipHints(false);
    EXPECT_TRUE(UpdateControlHint(&control));
    EXPECT_EQ(control.Hint, QStringLiteral("Vacuum"));

    SetHintParts(&control, QString(), QString());
    EXPECT_EQ(control.Hint, QString());
    EXPECT_FALSE(control.ShowHint);

    QObject plain; // no published hint: the toolkit's tool tip
    EXPECT_FALSE(UpdateControlHint(&plain));
    SetHintParts(&plain, QStringLiteral("Open"), QString());
    EXPECT_EQ(GetControlHint(&plain), QStringLiteral("Open"));
}

// The depth goes 1, 2, 1, so the cursor stays until the second end brings it to 0. The extra end
// leaves it at 0, not -1, so a later begin still counts from 1.
TEST(BusyCursor, NestsAndIgnoresUnbalancedEnds)
{
    TModuleScope modules(KivUIModules(), {"Kiv.UI.Tools.Vcl"});
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    BeginBusyCursor();
    BeginBusyCursor();
    EndBusyCursor();
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EndBusyCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EndBusyCursor();
    EXPECT_EQ(BusyCursorDepth(), 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    BeginBusyCursor(); // left open: the module's finalization ends it
}

// Relies on the test before it having left the cursor open; googletest runs them in this order
// unless told to shuffle.
TEST(BusyCursor, FinalizationEndsAnOpenCursor)
{
    EXPECT_EQ(BusyCursorDepth(), 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

#include "Kiv.UI.Tools.Vcl.Test.moc"
