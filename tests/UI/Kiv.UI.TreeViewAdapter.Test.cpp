/*
 * Checks how a tree view adapter tells its listeners about change: collection observers, the
 * selection, and the text and paint events. TListAdapter supplies the least a concrete adapter
 * needs and opens two protected triggers; TTreeObserver turns callbacks into characters in the
 * fixture's Calls string, and Log gathers property names. A test triggers the adapter and then
 * compares what was collected, so repeats count as much as presence.
 */
#include "Kiv.UI.TreeViewAdapter.h"

#include "Kiv.System.Modules.h"

#include "ModuleScope.h"
#include "NotificationLog.h"
#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The least a data adapter fills in: a flat list of named items under the root.
class TListAdapter : public TTreeViewAdapter
{
    Q_OBJECT

public:
    [[nodiscard]] TObject* GetRoot() const override { return FRoot; }
    void SetRoot(TObject* value) override { FRoot = value; }
    [[nodiscard]] QString GetText(TObject*) const override { return {}; }
    [[nodiscard]] QString GetName(TObject*) const override { return {}; }
    [[nodiscard]] QString GetIconName(TObject*) const override { return {}; }
    [[nodiscard]] TObject* GetItem(TObject*, int) const override { return nullptr; }
    [[nodiscard]] int GetItemCount(TObject*) const override { return 0; }

    using TTreeViewAdapter::DoPaintNow;
    using TTreeViewAdapter::DoTextChange;

private:
    TObject* FRoot = nullptr;
};

// A tree control's handlers, logging what it hears.
class TTreeObserver : public TObject
{
public:
    explicit TTreeObserver(std::string& log, char name) : FLog(log), FName(name) {}
    void Structure(TObject*, TObject*, TKivCollectionNotification action)
    {
        FLog += FName;
        // Puts the action's ordinal into one digit, so a call to 'a' with vnAdded reads "a0" and
        // one with vnListModified "a4"; this works while the ordinals stay below 10.
        FLog += char('0' + action);
    }
    void Text(TObject*, TObject*) { FLog += 't'; }

private:
    std::string& FLog;
    char FName;
};

class TreeViewAdapterTest : public ::testing::Test
{
protected:
    // Declared first, so the modules are up before Adapter is built and go down after it is
    // destroyed.
    TModuleScope FModules{KivSystemModules(), {"Kiv.System.SmartReferences", "Kiv.System.ValidObject"}};
    TOwned<TListAdapter> Adapter{new TListAdapter};
    TNotificationLog Log;
    std::string Calls;
};

} // namespace

TEST_F(TreeViewAdapterTest, ObserversAreCalledByPositionDuplicatesIncluded)
{
    TTreeObserver a(Calls, 'a');
    TTreeObserver b(Calls, 'b');
    const TKivCollectionNotifyEvent onA(&a, &TTreeObserver::Structure);
    const TKivCollectionNotifyEvent onB(&b, &TTreeObserver::Structure);
    Adapter->AddObserver(onA);
    Adapter->AddObserver(onB);
    Adapter->AddObserver(onA);
    Adapter->NotifyObservers(&a, vnAdded);
    EXPECT_EQ(Calls, "a0b0a0");

    Calls.clear();
    // Of a, b, a the front entry goes and b, a remain, which is why b answers first below.
    Adapter->RemoveObserver(onA); // the first occurrence only
    Adapter->NotifyObservers(nullptr, vnListModified);
    EXPECT_EQ(Calls, "b4a4");
}

TEST_F(TreeViewAdapterTest, SelectionAnnouncesItsChangesNotItsBrackets)
{
    Log.Watch(*Adapter);
    TObject first;
    TObject second;
    Adapter->Selection().Add(&first);
    EXPECT_EQ(Log.Names, QStringList{QStringLiteral("Selection")});

    Log.Names.clear();
    Adapter->Selection().BeginUpdate();
    Adapter->Selection().Add(&second);
    Adapter->Selection().Remove(&first);
    Adapter->Selection().EndUpdate();
    // Additions and removals arrive at once; the bracket's closing vnListModified is one
    // more, the brackets themselves none.
    EXPECT_EQ(Log.Names.size(), 3);
    EXPECT_EQ(Log.Names.count(QStringLiteral("Selection")), 3);
    EXPECT_EQ(Adapter->GetSelection(), &Adapter->Selection());
    // The object second is still selected here and lives on the stack, while the adapter lasts
    // until the fixture ends, so the selection is emptied first.
    Adapter->Selection().Clear();
}

TEST_F(TreeViewAdapterTest, TextAndPaintEventsFireOnlyWhenAssigned)
{
    TTreeObserver tree(Calls, 't');
    // With no handler assigned yet, both triggers must return without a call.
    Adapter->DoTextChange(nullptr);
    Adapter->DoPaintNow(nullptr);
    EXPECT_EQ(Calls, "");
    Adapter->SetOnTextChange(TTextChangeEvent(&tree, &TTreeObserver::Text));
    Adapter->SetOnPaintNow(TTextChangeEvent(&tree, &TTreeObserver::Text));
    Adapter->DoTextChange(nullptr);
    Adapter->DoPaintNow(nullptr);
    EXPECT_EQ(Calls, "tt");
}

#include "Kiv.UI.TreeViewAdapter.Test.moc"
