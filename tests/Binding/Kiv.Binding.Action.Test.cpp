/*
 * Checks how TActionBinding connects events of a source object to invokable methods of target
 * objects. A test binds an event by name with Add, fires it through TEventSource, and reads the
 * log that TCommands keeps to see which targets ran and in what order. The event fields show
 * whether the binding still holds the event: assigned while a target is bound, cleared with the
 * last one. Mismatches are checked by their exact messages. The binding object is obtained from
 * ActionBinding() after the modules have started, so tests undo what they bind.
 */
#include "Kiv.Binding.Action.h"

#include "Kiv.Binding.ActionHandlers.Data.h"
#include "Kiv.Binding.ActionHandlers.Vcl.h"
#include "Kiv.Binding.Exceptions.h"

#include "BindingTestModules.h"
#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// A control or model that fires method-pointer events.
class TEventSource : public QObject, public TObject
{
    Q_OBJECT
    Q_PROPERTY(TNotifyEvent OnExecute MEMBER FOnExecute)
    Q_PROPERTY(TCloseQueryEvent OnCloseQuery MEMBER FOnCloseQuery)
    Q_PROPERTY(TCloseEvent OnClose MEMBER FOnClose)
    Q_PROPERTY(TSQLEvent OnSQL MEMBER FOnSQL)
    Q_PROPERTY(TNotifyEvent OnDestroy MEMBER FOnDestroy)
    Q_PROPERTY(int Width MEMBER FWidth)

public:
    // Firing an event without a handler does nothing, so a test may call this after the binding
    // has cleared the field.
    void Execute()
    {
        if (FOnExecute.Assigned())
            FOnExecute(this);
    }
    bool CloseQuery()
    {
        // Handlers receive this variable by reference, one after another. It starts as true, so a
        // source without a handler may close.
        bool canClose = true;
        if (FOnCloseQuery.Assigned())
            FOnCloseQuery(this, canClose);
        return canClose;
    }
    // The text is constant here, while the target method Executed takes a QString&. Binding the
    // two relies on the signature check accepting that difference.
    void RunSQL(const QString& sql)
    {
        if (FOnSQL.Assigned())
            FOnSQL(this, sql);
    }

    // The event fields are public so that tests can see whether the binding has assigned them, and
    // can also put in a handler of their own behind the binding's back.
    TNotifyEvent FOnExecute;
    TCloseQueryEvent FOnCloseQuery;
    TCloseEvent FOnClose;
    TSQLEvent FOnSQL;
    TNotifyEvent FOnDestroy;
    int FWidth = 0;
};

// A view model with commands; every call is logged by name.
class TCommands : public QObject, public TObject
{
    Q_OBJECT

public:
    Q_INVOKABLE void Vacuum(TObject* Sender)
    {
        Log += "Vacuum;";
        LastSender = Sender;
        // The log entry comes first, then the hook runs inside the dispatch. A test uses it to
        // change bindings while the source is still working through its targets.
        if (DuringVacuum)
            DuringVacuum();
    }
    Q_INVOKABLE void Reindex(TObject*) { Log += "Reindex;"; }
    Q_INVOKABLE void Refuse(TObject*, bool& CanClose)
    {
        Log += "Refuse;";
        CanClose = false;
    }
    // Takes the flag by value and logs what it was given, so it shows what an earlier target such
    // as Refuse left behind.
    Q_INVOKABLE void Observe(TObject*, bool CanClose)
    {
        Log += CanClose ? "Observe(true);" : "Observe(false);";
    }
    Q_INVOKABLE void Executed(TObject*, QString& SQL) { Log += "Executed(" + SQL.toStdString() + ");"; }
    // The parameters fit TNotifyEvent, but the bool result does not, which leaves the result as
    // the only reason for a refusal.
    Q_INVOKABLE bool Answer(TObject*) { return true; }
    // Has two parameters, as OnSQL needs, so only the type of the second one can fail.
    Q_INVOKABLE void WrongType(TObject*, QObject*) {}

    std::string Log;
    TObject* LastSender = nullptr;
    std::function<void()> DuringVacuum;

protected:
    // Invokable but protected: the meta-object lists it, so it is found by name and then refused
    // for its access, with another message than a method that does not exist.
    Q_INVOKABLE void Hidden(TObject*) {}
};

class ActionBindingTest : public ::testing::Test
{
protected:
    // Passes only when Add raises an Exception with exactly this message. ADD_FAILURE records the
    // failure without throwing, so the catch below does not swallow it.
    void ExpectError(const QString& event, const char* method, const QString& message)
    {
        try {
            Binding.Add(&Source, event, &Commands, QString::fromLatin1(method));
            ADD_FAILURE() << "no error for " << method;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), message);
        }
    }

    // Must stay the first member: members are built in order, and ActionBinding() is called for
    // the next one. They are destroyed in reverse, so Source and Commands go while the modules are
    // still up.
    TBindingModules FModules;
    TActionBinding& Binding = *ActionBinding();
    TEventSource Source;
    TCommands Commands;
};

} // namespace

TEST_F(ActionBindingTest, OneEventFeedsTargetsInTheOrderBound)
{
    TCommands second;
    Binding.Add(&Source, QStringLiteral("OnExecute"), &Commands, QStringLiteral("Vacuum"));
    // Both names are written in another case than declared. They still reach OnExecute and
    // Reindex, and Has finds the pair under the declared spelling.
    Binding.Add(&Source, QStringLiteral("onexecute"), &second, QStringLiteral("reindex"));
    // Runs during Vacuum, when the second target must not have been called yet. The logs alone
    // could not show the order, as they belong to two objects.
    Commands.DuringVacuum = [&] { EXPECT_EQ(second.Log, ""); };
    Source.Execute();
    EXPECT_EQ(Commands.Log, "Vacuum;");
    EXPECT_EQ(second.Log, "Reindex;");
    EXPECT_EQ(Commands.LastSender, &Source);
    EXPECT_TRUE(Binding.Has(&Source, QStringLiteral("OnExecute"), &second, QStringLiteral("Reindex")));

    // One field serves both targets, so removing the first must leave it assigned. Only the
    // removal of the last target clears it.
    Binding.Remove(&Source, QStringLiteral("OnExecute"), &Commands, QStringLiteral("Vacuum"));
    EXPECT_TRUE(Source.FOnExecute.Assigned());
    Binding.Remove(&Source, QStringLiteral("OnExecute"), &second, QStringLiteral("Reindex"));
    EXPECT_FALSE(Source.FOnExecute.Assigned());
    EXPECT_FALSE(Binding.Has(&Source, QStringLiteral("OnExecute"), &second, QStringLiteral("Reindex")));
}

TEST_F(ActionBindingTest, CloseQueryTargetsSeeCanCloseInOrder)
{
    TCommands second;
    Binding.Add(&Source, QStringLiteral("OnCloseQuery"), &Commands, QStringLiteral("Refuse"));
    Binding.Add(&Source, QStringLiteral("OnCloseQuery"), &second, QStringLiteral("Observe"));
    // The flag goes from true to false in Refuse, Observe then logs false, and the same false
    // comes back to the caller.
    EXPECT_FALSE(Source.CloseQuery());
    EXPECT_EQ(Commands.Log, "Refuse;");
    EXPECT_EQ(second.Log, "Observe(false);");
    Binding.RemoveBindingsForObject(&Source);
    EXPECT_FALSE(Source.FOnCloseQuery.Assigned());
}

TEST_F(ActionBindingTest, ByReferenceParametersMatchTheirEventsValueParameters)
{
    TCommands second;
    Binding.Add(&Source, QStringLiteral("OnSQL"), &Commands, QStringLiteral("Executed"));
    Binding.Add(&Source, QStringLiteral("OnSQL"), &second, QStringLiteral("Executed"));
    Source.RunSQL(QStringLiteral("VACUUM"));
    EXPECT_EQ(Commands.Log, "Executed(VACUUM);");
    EXPECT_EQ(second.Log, "Executed(VACUUM);");
    Binding.RemoveBindingsForObject(&Source);
}

TEST_F(ActionBindingTest, MismatchesRaiseTheirMessages)
{
    // The first five cases fail on the method: unknown name, result, number of parameters,
    // parameter type, access. The others start from the event's side or compare two parameters of
    // different types.
    ExpectError(QStringLiteral("OnExecute"), "Missing",
                QStringLiteral("Method Missing not found in TCommands"));
    ExpectError(QStringLiteral("OnExecute"), "Answer",
                QStringLiteral("Method types do not match for Answer and TNotifyEvent"));
    ExpectError(QStringLiteral("OnCloseQuery"), "Vacuum",
                QStringLiteral("Number of parameters do not match for Vacuum and TCloseQueryEvent"));
    ExpectError(QStringLiteral("OnSQL"), "WrongType",
                QStringLiteral("Type of parameters do not match for WrongType and TSQLEvent"));
    ExpectError(QStringLiteral("OnExecute"), "Hidden",
                QStringLiteral("Published method not found: TCommands.Hidden"));
    ExpectError(QStringLiteral("OnMissing"), "Vacuum",
                QStringLiteral("Method not found TEventSource.OnMissing"));
    // Width is a published property, so the lookup succeeds, but no event handler class serves an
    // int.
    ExpectError(QStringLiteral("Width"), "Vacuum", QStringLiteral("Event handler not found for int"));
    ExpectError(QStringLiteral("OnClose"), "Refuse",
                QStringLiteral("Type of parameters do not match for Refuse and TCloseEvent"));

    // A function event type: the return types are compared once both are functions.
    TEventTypeInfo function = NotifyEventTypeInfo();
    // Only the name and the result type differ from a plain notification. Answer returns bool, not
    // int, so the comparison of results fails. The check is called directly because TEventSource
    // has no event of this type.
    function.Name = QStringLiteral("TAnswerFunction");
    function.ReturnTypeName = "int";
    try {
        CheckMethodSignature(function, &TCommands::staticMetaObject, QStringLiteral("Answer"));
        ADD_FAILURE() << "no error";
    } catch (const EBindingException& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Method return types do not match for Answer and TAnswerFunction"));
    }
}

TEST_F(ActionBindingTest, RefusesDestroyEventsForeignHandlersAndDuplicates)
{
    // The refusal also holds for the lower-case spelling, and the field must stay untouched.
    ExpectError(QStringLiteral("ondestroy"), "Vacuum", QStringLiteral("OnDestroy cannot be bound"));
    EXPECT_FALSE(Source.FOnDestroy.Assigned());

    TCommands app;
    // Assigned directly, not through the binding. Add must refuse to replace such a handler and
    // leave it as it was, which the comparison below confirms.
    Source.FOnExecute = TNotifyEvent(&app, &TCommands::Reindex);
    ExpectError(QStringLiteral("OnExecute"), "Vacuum",
                QStringLiteral("Source event handler already assigned"));
    EXPECT_TRUE(Source.FOnExecute == TNotifyEvent(&app, &TCommands::Reindex));
    Binding.RemoveBindingsForObject(&Source);

    Source.FOnExecute = {};
    Binding.Add(&Source, QStringLiteral("OnExecute"), &Commands, QStringLiteral("Vacuum"));
    // VACUUM names the same method as Vacuum, so this is a duplicate. The single log entry after
    // Execute shows that the target was not bound twice.
    ExpectError(QStringLiteral("OnExecute"), "VACUUM", QStringLiteral("Action binding already exists"));
    Source.Execute();
    EXPECT_EQ(Commands.Log, "Vacuum;");
    Binding.RemoveBindingsForObject(&Source);
}

TEST_F(ActionBindingTest, DestroyedTargetClearsTheSourceEvent)
{
    // Made on the heap because Free destroys it in the middle of the test.
    auto* target = new TCommands;
    Binding.Add(&Source, QStringLiteral("OnExecute"), target, QStringLiteral("Vacuum"));
    target->Free();
    EXPECT_FALSE(Source.FOnExecute.Assigned());
    Source.Execute(); // nothing left to call
}

TEST_F(ActionBindingTest, SnapshotDispatchSkipsTargetsRemovedMeanwhile)
{
    TCommands second;
    Binding.Add(&Source, QStringLiteral("OnExecute"), &Commands, QStringLiteral("Vacuum"));
    Binding.Add(&Source, QStringLiteral("OnExecute"), &second, QStringLiteral("Reindex"));
    // The second target is still bound when the dispatch begins and is removed before its turn. It
    // must not be called any more.
    Commands.DuringVacuum = [&] {
        Binding.Remove(&Source, QStringLiteral("OnExecute"), &second, QStringLiteral("Reindex"));
    };
    Source.Execute();
    EXPECT_EQ(second.Log, "");

    // A target that ends every binding of its source ends the dispatch safely.
    Binding.Add(&Source, QStringLiteral("OnExecute"), &second, QStringLiteral("Reindex"));
    Commands.DuringVacuum = [&] { Binding.RemoveBindingsForObject(&Source); };
    Source.Execute();
    EXPECT_EQ(second.Log, "");
    EXPECT_FALSE(Source.FOnExecute.Assigned());
}

namespace {

// A second class for plain notifications, registered after the framework's own.
class TLateNotifySourceInfo : public TNotifyEventSourceInfo
{
    Q_OBJECT

public:
    // Invokable so that an instance can be created from the meta-object, which is what
    // RegisterEventHandler is given.
    Q_INVOKABLE TLateNotifySourceInfo(QObject* source, const QString& sourceEventName)
        : TNotifyEventSourceInfo(source, sourceEventName)
    {}
};

} // namespace

TEST_F(ActionBindingTest, FirstRegisteredClassServesAnEventType)
{
    Binding.RegisterEventHandler(NotifyEventTypeInfo(), &TLateNotifySourceInfo::staticMetaObject);
    Binding.Add(&Source, QStringLiteral("OnExecute"), &Commands, QStringLiteral("Vacuum"));
    // The handler's object is the event source info that the binding put between source and
    // targets. Its class name tells which of the two registered classes was chosen.
    const QObject* info = dynamic_cast<const QObject*>(Source.FOnExecute.Object());
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->metaObject()->className(), "TNotifyEventSourceInfo");
    Binding.RemoveBindingsForObject(&Source);
    Binding.UnregisterEventHandler(NotifyEventTypeInfo(), &TLateNotifySourceInfo::staticMetaObject);
}

TEST_F(ActionBindingTest, EventSourceClassesMustFitTheirEventType)
{
    try {
        // The handler of the notification class lacks the CanClose parameter, so the class is
        // already refused when it is registered, before any event is bound.
        Binding.RegisterEventHandler(CloseQueryEventTypeInfo(), &TNotifyEventSourceInfo::staticMetaObject);
        ADD_FAILURE() << "no error";
    } catch (const EBindingException& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Number of parameters do not match for EventHandler and TCloseQueryEvent"));
    }
}

#include "Kiv.Binding.Action.Test.moc"

TEST_F(ActionBindingTest, NamesSourcesAndTargetsUntilUnbound)
{
    TCommands unbound;
    EXPECT_FALSE(Binding.Names(&Source));
    Binding.Add(&Source, QStringLiteral("OnExecute"), &Commands, QStringLiteral("Vacuum"));
    EXPECT_TRUE(Binding.Names(&Source));
    EXPECT_TRUE(Binding.Names(&Commands));
    EXPECT_FALSE(Binding.Names(&unbound));
    // Removal by the target also ends the naming of the source, because this was the source's only
    // binding.
    Binding.RemoveBindingsForObject(&Commands);
    EXPECT_FALSE(Binding.Names(&Source));
    EXPECT_FALSE(Binding.Names(&Commands));
}
