// The application's event types bound by name from a view to a view model, and the tab
// class registry the main view model creates its tabs from.
#include "Dorvane.ActionHandlers.h"
#include "Dorvane.Common.Modules.h"
#include "Dorvane.Workspace.Intf.h"
#include "Kiv.Binding.Modules.h"
#include "Kiv.System.Modules.h"
#include "Kiv.UI.ViewModel.h"
#include "ModuleScope.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Stands in for a view. It only stores the two events and publishes them as properties, so the
// binding can find them by name; the tests raise them by calling what the getters return.
class TFileSource : public QObject, public TObject
{
    Q_OBJECT
    Q_PROPERTY(TFileEvent OnDropFile READ OnDropFile WRITE SetOnDropFile)
    Q_PROPERTY(TCopyObjectsEvent OnCopyObjects READ OnCopyObjects WRITE SetOnCopyObjects)

public:
    [[nodiscard]] TFileEvent OnDropFile() const { return FOnDropFile; }
    void SetOnDropFile(const TFileEvent& value) { FOnDropFile = value; }
    [[nodiscard]] TCopyObjectsEvent OnCopyObjects() const { return FOnCopyObjects; }
    void SetOnCopyObjects(const TCopyObjectsEvent& value) { FOnCopyObjects = value; }

private:
    TFileEvent FOnDropFile;
    TCopyObjectsEvent FOnCopyObjects;
};

// Keeps the arguments of each call for comparison. Q_INVOKABLE makes the methods visible to the
// meta-object, through which they can be found by name.
class TFileTarget : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE void DropFile(TObject* Sender, const QString& FileName)
    {
        Senders.push_back(Sender);
        Files.push_back(FileName);
    }
    Q_INVOKABLE void CopyObjects(TObject* Sender, TObjectArray Selection, QObject* Source, QObject* Target)
    {
        Senders.push_back(Sender);
        Copied = Selection;
        From = Source;
        To = Target;
    }
    // Has the right number of parameters, but an int where the file event passes a string, so the
    // name is found and the signature does not fit.
    Q_INVOKABLE void WrongShape(TObject* Sender, int FileName)
    {
        Q_UNUSED(Sender)
        Q_UNUSED(FileName)
    }

    std::vector<TObject*> Senders;
    QStringList Files;
    TObjectArray Copied;
    QObject* From = nullptr;
    QObject* To = nullptr;
};

// A target whose DropFile writes the call down, then runs what the test asks of it.
class TDispatchTarget : public QObject
{
    Q_OBJECT

public:
    // The list is held by reference and shared between targets, which gives one log in call order.
    // It must outlive them.
    TDispatchTarget(QStringList& calls, QString name) : FCalls(calls), FName(std::move(name)) {}

    Q_INVOKABLE void DropFile(TObject* Sender, const QString& FileName)
    {
        Q_UNUSED(Sender)
        FCalls.append(FName + u':' + FileName);
        // Runs after the call is logged, so a target that raises or changes bindings still appears
        // in the list.
        if (Then)
            Then();
    }

    std::function<void()> Then;

private:
    QStringList& FCalls;
    QString FName;
};

class TTabA : public TViewModel
{
    Q_OBJECT

public:
    // The registry test creates the tab through newInstance, which finds only constructors marked
    // Q_INVOKABLE.
    Q_INVOKABLE TTabA() = default;
};

// Adds nothing to its base, so only the class itself can tell the two apart.
class TTabB : public TTabA
{
    Q_OBJECT

public:
    Q_INVOKABLE TTabB() = default;
};

// The scopes are built in the order declared and destroyed in reverse, so the system modules are
// there before the binding modules, and both before the application's event types.
class ActionHandlersTest : public ::testing::Test
{
protected:
    TModuleScope FSystem{KivSystemModules(), {"Kiv.System.SmartReferences", "Kiv.System.Rtti"}};
    TModuleScope FBinding{KivBindingModules(), {"Kiv.Binding.Converters", "Kiv.Binding.Action"}};
    TModuleScope FCommon{DorvaneCommonModules(), {"Dorvane.ActionHandlers"}};
};

TEST_F(ActionHandlersTest, FileAndCopyEventsReachTheBoundMethodsWithTheirArguments)
{
    TFileSource view;
    TFileTarget model;
    ActionBinding()->Add(&view, QStringLiteral("OnDropFile"), &model, QStringLiteral("DropFile"));
    ActionBinding()->Add(&view, QStringLiteral("OnCopyObjects"), &model, QStringLiteral("CopyObjects"));

    // Letters beyond ASCII, a space and a quote check that the name arrives unchanged.
    const QString name = QStringLiteral("/tmp/Ä€ shop's.db");
    view.OnDropFile()(&view, name);
    ASSERT_EQ(model.Files.size(), 1);
    EXPECT_EQ(model.Files.front(), name);
    EXPECT_EQ(model.Senders.front(), &view);

    QObject a, b, source, target;
    view.OnCopyObjects()(&view, TObjectArray{&a, &b}, &source, &target);
    EXPECT_EQ(model.Copied, (TObjectArray{&a, &b}));
    EXPECT_EQ(model.From, &source);
    EXPECT_EQ(model.To, &target);

    // Removes both bindings by their target end, without naming events or methods.
    ActionBinding()->RemoveBindingsForObject(&model);
    EXPECT_FALSE(view.OnDropFile().Assigned()) << "the event is emptied with its last target";
}

TEST_F(ActionHandlersTest, AMethodOfAnotherShapeIsRefused)
{
    TFileSource view;
    TFileTarget model;
    EXPECT_THROW(
        ActionBinding()->Add(&view, QStringLiteral("OnDropFile"), &model, QStringLiteral("WrongShape")),
        Exception);
    // The refusal happens in Add, before the event receives a handler.
    EXPECT_FALSE(view.OnDropFile().Assigned());
}

TEST_F(ActionHandlersTest, HandlersRunInBindingOrderOnASnapshot)
{
    TFileSource view;
    QStringList calls;
    TDispatchTarget first(calls, QStringLiteral("first")), second(calls, QStringLiteral("second"));
    ActionBinding()->Add(&view, QStringLiteral("OnDropFile"), &first, QStringLiteral("DropFile"));
    ActionBinding()->Add(&view, QStringLiteral("OnDropFile"), &second, QStringLiteral("DropFile"));
    view.OnDropFile()(&view, QStringLiteral("a.db"));
    EXPECT_EQ(calls, (QStringList{"first:a.db", "second:a.db"}));

    calls.clear();
    TDispatchTarget late(calls, QStringLiteral("late"));
    // Changes the bindings while the event is being dispatched: the second target goes and a late
    // one arrives.
    first.Then = [&] {
        ActionBinding()->Remove(&view, QStringLiteral("OnDropFile"), &second, QStringLiteral("DropFile"));
        ActionBinding()->Add(&view, QStringLiteral("OnDropFile"), &late, QStringLiteral("DropFile"));
    };
    // The dispatch began with first and second. The second is skipped because it was unbound
    // meanwhile, and the late one was not in the list when the dispatch started, so only the first
    // is logged.
    view.OnDropFile()(&view, QStringLiteral("b.db"));
    EXPECT_EQ(calls, QStringList{"first:b.db"}) << "a removed target is skipped, an added one waits";
    // Without this the next dispatch would repeat the swap.
    first.Then = nullptr;
    calls.clear();
    view.OnDropFile()(&view, QStringLiteral("c.db"));
    EXPECT_EQ(calls, (QStringList{"first:c.db", "late:c.db"}));
    ActionBinding()->RemoveBindingsForObject(&first);
    ActionBinding()->RemoveBindingsForObject(&late);
}

TEST_F(ActionHandlersTest, ARaisingTargetEndsTheDispatch)
{
    TFileSource view;
    QStringList calls;
    TDispatchTarget first(calls, QStringLiteral("first")), second(calls, QStringLiteral("second"));
    // The exception leaves through the event call to whoever raised the event, so the second
    // target never runs although it is still bound.
    first.Then = [] { throw Exception(QStringLiteral("refused")); };
    ActionBinding()->Add(&view, QStringLiteral("OnDropFile"), &first, QStringLiteral("DropFile"));
    ActionBinding()->Add(&view, QStringLiteral("OnDropFile"), &second, QStringLiteral("DropFile"));
    EXPECT_THROW(view.OnDropFile()(&view, QStringLiteral("a.db")), Exception);
    EXPECT_EQ(calls, QStringList{"first:a.db"});
    ActionBinding()->RemoveBindingsForObject(&first);
    ActionBinding()->RemoveBindingsForObject(&second);
}

TEST(WorkspaceRegistry, AKindIsServedByExactlyItsRegisteredClass)
{
    // Relies on no class being registered for this kind earlier in the process.
    EXPECT_EQ(WorkspaceTabClass(TWorkspaceTabKind::Data), nullptr);
    RegisterWorkspaceTab(TWorkspaceTabKind::Data, &TTabA::staticMetaObject);
    TTabA a;
    TTabB b;
    EXPECT_TRUE(IsWorkspaceTab(&a, TWorkspaceTabKind::Data));
    // The class must match exactly; deriving from the registered one is not enough.
    EXPECT_FALSE(IsWorkspaceTab(&b, TWorkspaceTabKind::Data)) << "a subclass is another kind";
    EXPECT_FALSE(IsWorkspaceTab(&a, TWorkspaceTabKind::SQL));
    EXPECT_FALSE(IsWorkspaceTab(nullptr, TWorkspaceTabKind::Data));

    // The registry gives out a meta-object, not an instance. The caller creates the tab and owns
    // it.
    std::unique_ptr<QObject> made(WorkspaceTabClass(TWorkspaceTabKind::Data)->newInstance());
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(IsWorkspaceTab(made.get(), TWorkspaceTabKind::Data));

    // Registering null clears the kind, which also leaves the registry empty for later tests.
    RegisterWorkspaceTab(TWorkspaceTabKind::Data, nullptr);
    EXPECT_EQ(WorkspaceTabClass(TWorkspaceTabKind::Data), nullptr);
    EXPECT_FALSE(IsWorkspaceTab(&a, TWorkspaceTabKind::Data));
}

TEST(WorkspaceRegistry, SharedEditorPartsAreForgottenWhenTheyGo)
{
    auto proposal = std::make_unique<QObject>();
    SetWorkspaceCompletionProposal(proposal.get());
    EXPECT_EQ(WorkspaceCompletionProposal(), proposal.get());
    // Destroying the object is all the owner does; the registry must drop its pointer by itself
    // and answer null afterwards.
    proposal.reset();
    EXPECT_EQ(WorkspaceCompletionProposal(), nullptr);
    // Null is accepted as a value and read back as null.
    SetWorkspaceCodeTemplates(nullptr);
    EXPECT_EQ(WorkspaceCodeTemplates(), nullptr);
}

} // namespace

#include "Dorvane.ActionHandlers.Test.moc"
