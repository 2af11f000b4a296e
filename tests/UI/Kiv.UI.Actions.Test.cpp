/*
 * Checks actions, their lists and the conversion of shortcuts to and from Qt key sequences. The
 * action tests share a fixture that sets up the modules and a log of change notifications; they
 * compare the logged names, and so also their order, with the changes made. The shortcut tests
 * need no fixture: they convert a code to a sequence and back and expect the same code.
 */
#include "Kiv.UI.Actions.h"

#include "Kiv.System.Modules.h"
#include "Kiv.UI.Modules.h"

#include "ModuleScope.h"
#include "NotificationLog.h"
#include "TestPrinters.h"

#include <gtest/gtest.h>

namespace {

// Members are built in this order and destroyed in reverse, so the system modules are there for
// the whole life of the UI module.
class TActionModules
{
    TModuleScope FSystem{KivSystemModules(), {"Kiv.System.SmartReferences", "Kiv.System.ValidObject"}};
    TModuleScope FUI{KivUIModules(), {"Kiv.UI.Actions"}};
};

class ActionTest : public ::testing::Test
{
protected:
    // Declared before the log so that the modules outlast it; the actions inside a test body are
    // gone before both.
    TActionModules FModules;
    TNotificationLog Log;
};

// The handlers are empty because the tests compare only which object and method an event is bound
// to.
class TCommands : public TObject
{
public:
    void FileNew(TObject*) {}
    void FileOpen(TObject*) {}
};

} // namespace

TEST_F(ActionTest, DefaultCaptionSetsTheCaptionOnce)
{
    TKivActionList actions;
    TKivAction* action = actions.Add(QStringLiteral("acFileNew"), QStringLiteral("&New"),
                                     QStringLiteral("pngFileNew"), scCtrl | 'N');
    EXPECT_EQ(action->Caption(), QStringLiteral("&New"));
    EXPECT_TRUE(action->Enabled());
    EXPECT_TRUE(action->Visible());
    EXPECT_EQ(action->Shortcut(), TShortCut(0x4000 + 'N'));
    Log.Watch(*action);
    action->SetDefaultCaption(QStringLiteral("&New"));
    EXPECT_TRUE(Log.Names.isEmpty());
    action->SetDefaultCaption(QStringLiteral("New file"));
    // The caption follows its default and the tool tip is composed from the caption, so one call
    // announces three properties in this order.
    EXPECT_EQ(Log.Names, (QStringList{QStringLiteral("DefaultCaption"), QStringLiteral("Caption"),
                                      QStringLiteral("ToolTip")}));
}

TEST_F(ActionTest, ToolTipComposesHintCaptionAndDescription)
{
    struct TCase
    {
        QString Caption, Hint, Description;
        bool Hints;
        QString ToolTip;
    };
    // The first line is the hint, or the caption if there is no hint. The description follows on a
    // second line only while hints are on, and the line break is left out when either part is
    // empty.
    const TCase cases[] = {
        {QStringLiteral("Open"), QString(), QStringLiteral("Opens a file"), true,
         QStringLiteral("Open\r\nOpens a file")},
        {QStringLiteral("Open"), QString(), QStringLiteral("Opens a file"), false, QStringLiteral("Open")},
        {QStringLiteral("Open"), QStringLiteral("Open a database"), QStringLiteral("Opens a file"), true,
         QStringLiteral("Open a database\r\nOpens a file")},
        {QString(), QString(), QStringLiteral("Opens a file"), true, QStringLiteral("Opens a file")},
        {QStringLiteral("Open"), QString(), QString(), true, QStringLiteral("Open")},
    };
    for (const TCase& c : cases) {
        SetToolTipHints(c.Hints);
        TKivAction action;
        action.SetCaption(c.Caption);
        action.SetHint(c.Hint);
        action.SetDescription(c.Description);
        EXPECT_EQ(action.ToolTip(), c.ToolTip);
    }
}

TEST_F(ActionTest, ToolTipHintsAnnounceOnlyOnChange)
{
    TKivAction first;
    TKivAction second;
    Log.Watch(first);
    Log.Watch(second);
    // The setting is already on, so nothing may be announced. Turning it off below changes the
    // tool tips, and both live actions report it.
    SetToolTipHints(true);
    EXPECT_TRUE(Log.Names.isEmpty());
    SetToolTipHints(false);
    EXPECT_EQ(Log.Names, (QStringList{QStringLiteral("ToolTip"), QStringLiteral("ToolTip")}));
    EXPECT_EQ(AllActions()->size(), 2u);
}

TEST_F(ActionTest, ExecuteHandlerChangesWithItsObject)
{
    TCommands one;
    TCommands other;
    TKivAction action;
    Log.Watch(action);
    action.SetOnExecute(TNotifyEvent(&one, &TCommands::FileNew));
    action.SetOnExecute(TNotifyEvent(&one, &TCommands::FileNew));
    // The same method on another object counts as a change, whereas the repeated assignment above
    // does not. Hence three calls and two notifications.
    action.SetOnExecute(TNotifyEvent(&other, &TCommands::FileNew));
    EXPECT_TRUE(action.OnExecute() == TNotifyEvent(&other, &TCommands::FileNew));
    EXPECT_EQ(Log.Names, (QStringList{QStringLiteral("OnExecute"), QStringLiteral("OnExecute")}));
}

TEST_F(ActionTest, ActionLookupHonoursLetterCase)
{
    TKivActionList actions;
    TCommands commands;
    actions.Add(QStringLiteral("acFileNew"), QStringLiteral("New"), QStringLiteral("pngFileNew"));
    TKivAction* open =
        actions.Add(QStringLiteral("acFileOpen"), QStringLiteral("Open"), QStringLiteral("pngFileOpen"),
                    TNotifyEvent(&commands, &TCommands::FileOpen), scCtrl | 'O');
    EXPECT_EQ(actions.GetItemByName(QStringLiteral("acFileOpen")), open);
    EXPECT_EQ(actions.GetItemByName(QStringLiteral("ACFILENEW")), nullptr);
    EXPECT_EQ(actions.GetItemByName(QStringLiteral("acMissing")), nullptr);
    actions.Clear();
    // Clearing the list must also take its actions out of the process-wide collection.
    EXPECT_TRUE(AllActions()->empty());
}

namespace {

struct TShortCutCase
{
    TShortCut ShortCut;
    const char* Text;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TShortCutCase.
void PrintTo(const TShortCutCase& c, std::ostream* os)
{
    *os << c.Text;
}

// The low byte is the key and the higher bits are the modifiers. The slash on the keypad (0x6F)
// keeps the Num modifier, without which it could not be told from the main one (0xBF) on the way
// back.
const TShortCutCase ShortCutCases[] = {
    {scCtrl | 'N', "Ctrl+N"},
    {scCtrl | scShift | 'F', "Ctrl+Shift+F"},
    {0x74, "F5"},
    {scCtrl | 0x71, "Ctrl+F2"},
    {scAlt | 0x87, "Alt+F24"},
    {scCtrl | '0', "Ctrl+0"},
    {0x2E, "Del"},
    {scShift | 0x2D, "Shift+Ins"},
    {scCtrl | 0x0D, "Ctrl+Return"},
    {0x1B, "Esc"},
    {scCtrl | 0x6B, "Ctrl++"},
    {scCtrl | 0x6D, "Ctrl+-"},
    {scCtrl | 0xBF, "Ctrl+/"},
    {scCtrl | 0x6F, "Ctrl+Num+/"},
    {scAlt | 0x25, "Alt+Left"},
    {0x21, "PgUp"},
    {scCtrl | 0x20, "Ctrl+Space"},
    {scCtrl | 0x09, "Ctrl+Tab"},
    {0x08, "Backspace"},
};

class ShortCutTest : public ::testing::TestWithParam<TShortCutCase>
{};

} // namespace

TEST_P(ShortCutTest, RoundTripsThroughKeySequences)
{
    const QKeySequence sequence = ShortCutToKeySequence(GetParam().ShortCut);
    // PortableText does not depend on language or platform, so the expected texts hold everywhere.
    EXPECT_EQ(sequence.toString(QKeySequence::PortableText), QString::fromLatin1(GetParam().Text));
    EXPECT_EQ(KeySequenceToShortCut(sequence), GetParam().ShortCut);
}

INSTANTIATE_TEST_SUITE_P(Keys, ShortCutTest, ::testing::ValuesIn(ShortCutCases));

TEST(ShortCutTable, EveryMappedKeySurvivesAndOthersAreNone)
{
    int mapped = 0;
    for (int key = 1; key < 256; ++key) {
        const QKeySequence sequence = ShortCutToKeySequence(TShortCut(scCtrl | key));
        if (sequence.isEmpty())
            continue;
        ++mapped;
        // If two codes shared one Qt key, the way back could return only one of them and the other
        // would fail here.
        EXPECT_EQ(KeySequenceToShortCut(sequence), TShortCut(scCtrl | key)) << key;
    }
    // Ten digits, 26 letters, 24 function keys and 27 other keys make 87. The total catches a
    // mapping that is lost or added, which the loop would otherwise skip or accept in silence.
    EXPECT_EQ(mapped, 10 + 26 + 24 + 27);
    EXPECT_TRUE(ShortCutToKeySequence(0).isEmpty());
    // A key without a code and an empty sequence both give 0, the value for no shortcut.
    EXPECT_EQ(KeySequenceToShortCut(QKeySequence(Qt::Key_VolumeUp)), 0);
    EXPECT_EQ(KeySequenceToShortCut(QKeySequence()), 0);
}
