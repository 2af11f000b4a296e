// Keys shared by several actions, dispatched by their enabled states, offscreen.
#include "Kiv.UI.DX.h"
#include "Kiv.UI.ShortcutDispatcher.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A focusable control that records the keys it receives itself.
class TKeyTarget : public QWidget
{
public:
    explicit TKeyTarget(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
    std::vector<QString> Keys; // portable texts

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // The modifier keys' own presses are no keys of interest.
        if (const QKeySequence key = KeySequenceOf(*event); !key.isEmpty())
            Keys.push_back(key.toString(QKeySequence::PortableText));
        // Accepted so the key stops here and does not pass on to the parent window.
        event->accept();
    }
};

// The shared command of the actions in the list: the sender tells them apart, so its name is
// logged. The cast is unchecked, so sender must be a TKivAction.
struct TRanLog : TObject
{
    std::vector<QString> Ran;
    void Run(TObject* sender) { Ran.push_back(static_cast<TKivAction*>(sender)->Name()); }
};

// A Qt message handler is a plain function without state, so this points it at the running test's
// list. It is null outside a test.
std::vector<QString>* GMessages = nullptr;

void RecordMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (GMessages)
        GMessages->push_back(message);
}

class ShortcutDispatcherTest : public ::testing::Test
{
protected:
    // Builds a window with two focus targets and a list in which three actions share Ctrl+C and
    // two share another key. The order of the Add calls matters, as the first usable action of a
    // key wins.
    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&FWindow);
        FTree = new TKeyTarget(&FWindow);
        FEditor = new TKeyTarget(&FWindow);
        layout->addWidget(FTree);
        layout->addWidget(FEditor);
        const TNotifyEvent run(&FLog, &TRanLog::Run);
        // The order of the main window's list: the tree's, the editor's, the grid's.
        FCopyItem = FActions.Add(QStringLiteral("acCopyItem"), QStringLiteral("Copy"), {}, run, scCtrl | 'C');
        FDeleteItem = FActions.Add(QStringLiteral("acDeleteItem"), QStringLiteral("Delete"), {}, run, 0x2E);
        FCopyText = FActions.Add(QStringLiteral("acCopyText"), QStringLiteral("Copy"), {}, run, scCtrl | 'C');
        FDeleteText = FActions.Add(QStringLiteral("acDeleteText"), QStringLiteral("Delete"), {}, run, 0x2E);
        FCopyRecords = FActions.Add(QStringLiteral("acCopyRecords"), QStringLiteral("Copy Records"), {}, run,
                                    scCtrl | 'C');
        FIncrease = FActions.Add(QStringLiteral("acIncreaseFontSize"), QStringLiteral("Bigger"), {}, run,
                                 scCtrl | 0x6B);
        // The bar builder's window actions, holding the same keys.
        for (int i = 0; i < FActions.Count(); ++i) {
            // Gives each key a second holder on the window, so Qt's own shortcut handling sees the
            // same key several times and the dispatcher has to act before it.
            auto* shown = new TAction(&FWindow);
            shown->SetShortCut(FActions.Items(i)->Shortcut());
            shown->SetOnExecute(FActions.Items(i)->OnExecute());
            FWindow.addAction(shown->Action());
        }
        FDispatcher = new TShortcutDispatcher(&FWindow, FActions);
        FWindow.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&FWindow));
        // Set before the handler is installed and after the window is up, so the list keeps only
        // messages from the test itself.
        GMessages = &FMessages;
        FOldHandler = qInstallMessageHandler(RecordMessage);
    }

    void TearDown() override
    {
        qInstallMessageHandler(FOldHandler);
        GMessages = nullptr;
    }

    // Sends one key to the given control. Events are processed first so the focus change is
    // complete, and the log is cleared last, so Ran holds only what this key started.
    void Press(QWidget* focus, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        FWindow.activateWindow();
        focus->setFocus();
        QApplication::processEvents();
        FLog.Ran.clear();
        QTest::keyClick(focus, key, modifiers);
    }

    // Qt parent of the tree and the editor, which it deletes. Declared first, so it is destroyed
    // after the action list and the log.
    QWidget FWindow;
    TKeyTarget* FTree = nullptr;
    TKeyTarget* FEditor = nullptr;
    TKivActionList FActions;
    TKivAction *FCopyItem = nullptr, *FDeleteItem = nullptr, *FCopyText = nullptr, *FDeleteText = nullptr,
               *FCopyRecords = nullptr, *FIncrease = nullptr;
    TShortcutDispatcher* FDispatcher = nullptr;
    TRanLog FLog;
    std::vector<QString> FMessages;
    QtMessageHandler FOldHandler = nullptr;
};

} // namespace

// Ctrl+C goes to the tree control in each row, even the one named for the editor: the enabled
// states alone decide. With CopyText and CopyRecords both on, the earlier CopyText runs; with all
// three off the control gets the key.
TEST_F(ShortcutDispatcherTest, TheEnabledStatesChooseAmongActionsSharingAKey)
{
    const struct
    {
        const char* Case;
        bool CopyItem, CopyText, CopyRecords;
        const char* Runs; // empty: the focused control gets the key
    } cases[] = {
        {"tree focused with records", true, false, true, "acCopyItem"},
        {"editor focused", false, true, true, "acCopyText"},
        {"only the grid's", false, false, true, "acCopyRecords"},
        {"none usable", false, false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        FCopyItem->SetEnabled(c.CopyItem);
        FCopyText->SetEnabled(c.CopyText);
        FCopyRecords->SetEnabled(c.CopyRecords);
        // Press clears the run log but not the keys a control has received.
        FTree->Keys.clear();
        Press(FTree, Qt::Key_C, Qt::ControlModifier);
        if (*c.Runs) {
            EXPECT_EQ(FLog.Ran, std::vector<QString>{QLatin1String(c.Runs)});
            // An action that runs must also consume the key, or the control would handle it a
            // second time.
            EXPECT_TRUE(FTree->Keys.empty());
        } else {
            EXPECT_TRUE(FLog.Ran.empty());
            EXPECT_EQ(FTree->Keys, std::vector<QString>{QStringLiteral("Ctrl+C")});
        }
    }
    // Qt logs a warning with this word when several enabled shortcuts match one key, so its
    // absence shows that Qt never had to choose.
    for (const QString& message : FMessages)
        EXPECT_FALSE(message.contains(QStringLiteral("Ambiguous"))) << message.toStdString();
}

TEST_F(ShortcutDispatcherTest, DeleteGoesToTheTreeOrTheEditorAndClearedKeysToTheControl)
{
    FDeleteItem->SetEnabled(true);
    FDeleteText->SetEnabled(false);
    Press(FTree, Qt::Key_Delete);
    EXPECT_EQ(FLog.Ran, std::vector<QString>{QStringLiteral("acDeleteItem")});

    FDeleteItem->SetEnabled(false);
    FDeleteText->SetEnabled(true);
    Press(FEditor, Qt::Key_Delete);
    EXPECT_EQ(FLog.Ran, std::vector<QString>{QStringLiteral("acDeleteText")});

    // A grid that handles the clipboard keys: the shortcuts are cleared and the control
    // receives the keys itself.
    for (TKivAction* action : {FCopyItem, FCopyText, FCopyRecords, FDeleteItem, FDeleteText}) {
        // Enabled on purpose, so that only the missing shortcut can keep them from running.
        action->SetEnabled(true);
        action->SetShortcut(0);
    }
    FEditor->Keys.clear();
    Press(FEditor, Qt::Key_C, Qt::ControlModifier);
    Press(FEditor, Qt::Key_Delete);
    // Press empties the log before each key, so this covers the second press; the editor's key
    // list below covers both.
    EXPECT_TRUE(FLog.Ran.empty());
    EXPECT_EQ(FEditor->Keys, (std::vector<QString>{QStringLiteral("Ctrl+C"), QStringLiteral("Del")}));
}

// The first action is hidden and the second has no command, so Ctrl+C falls to the third. Once
// that is disabled no action is left: ActionFor gives null and Dispatch false. An empty sequence
// matches no action.
TEST_F(ShortcutDispatcherTest, HiddenActionsAndActionsWithoutCommandsAreSkipped)
{
    FCopyItem->SetVisible(false);
    FCopyText->SetOnExecute(TNotifyEvent());
    EXPECT_EQ(FDispatcher->ActionFor(QKeySequence(Qt::CTRL | Qt::Key_C)), FCopyRecords);
    FCopyRecords->SetEnabled(false);
    EXPECT_EQ(FDispatcher->ActionFor(QKeySequence(Qt::CTRL | Qt::Key_C)), nullptr);
    EXPECT_FALSE(FDispatcher->Dispatch(QKeySequence(Qt::CTRL | Qt::Key_C)));
    EXPECT_EQ(FDispatcher->ActionFor(QKeySequence()), nullptr);
}

// The event carries Key_Plus with the keypad modifier and must still match the Ctrl shortcut that
// the action was given as a key code.
TEST_F(ShortcutDispatcherTest, TheKeypadPlusRunsItsAction)
{
    Press(FEditor, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(FLog.Ran, std::vector<QString>{QStringLiteral("acIncreaseFontSize")});
}

// A Ctrl press alone gives an empty sequence. Qt reports Shift+Tab as Key_Backtab, so that is
// turned back into Shift+Tab to match shortcuts written that way.
TEST(ShortcutKeySequence, LoneModifiersAreNoKey)
{
    const QKeyEvent control(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_TRUE(KeySequenceOf(control).isEmpty());
    const QKeyEvent backtab(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(KeySequenceOf(backtab), QKeySequence(Qt::SHIFT | Qt::Key_Tab));
}
