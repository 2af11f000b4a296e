/*
 * Tests hooks placed around another object's event handling. For one event the before chain runs
 * in registration order, then the object's own event(), then the after chain; each THandler and
 * the TTarget write their names to a shared log, which the tests compare whole. Handlers may
 * consume the event, change the chains, send further events, throw or destroy the object in the
 * middle of a walk. Records are kept per object, and those of destroyed objects are released later
 * from the event loop.
 */
#include "Kiv.WndProcHook.h"

#include "TestSupport.h"
#include "WrapperTestModules.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

const auto Knock = QEvent::Type(QEvent::User + 1); // the target answers true
const auto Nudge = QEvent::Type(QEvent::User + 2); // the target answers false

using TLog = std::vector<std::string>;

// The hooked object: logs its own event handling.
class TTarget : public QObject
{
public:
    explicit TTarget(TLog& log) : FLog(log) {}

    bool event(QEvent* event) override
    {
        // Other events go to the base class unlogged, so the target adds nothing but the two test
        // events to the log.
        if (event->type() != Knock && event->type() != Nudge)
            return QObject::event(event);
        FLog.push_back(event->type() == Knock ? "own" : "own(nudge)");
        return event->type() == Knock;
    }

private:
    TLog& FLog;
};

// One handler: logs its name (and the result it sees), then does what the case asks.
class THandler : public TObject
{
public:
    THandler(std::string name, TLog& log) : Name(std::move(name)), FLog(log) {}

    void Handle(THookMessage& message)
    {
        // The name is logged before Action runs, so a handler that throws or destroys the target
        // still leaves its mark.
        FLog.push_back(Name + (message.Result ? "(result)" : ""));
        if (Action)
            Action(message);
    }

    // A fresh value on each call, so removal has to match by object and method, not by identity.
    TControlHook Hook() { return TControlHook(this, &THandler::Handle); }

    std::string Name;
    std::function<void(THookMessage&)> Action;

private:
    TLog& FLog;
};

class WndProcHookTest : public ::testing::Test
{
protected:
    THandler& Handler(const std::string& name)
    {
        // Held by pointer, so references handed out earlier stay valid when the vector grows.
        Handlers.push_back(std::make_unique<THandler>(name, Log));
        return *Handlers.back();
    }

    bool Send(QEvent::Type type = Knock)
    {
        QEvent event(type);
        // Synchronous: the dispatch has finished when this returns, and the result is what the
        // hook or the target answered.
        return QCoreApplication::sendEvent(Target.get(), &event);
    }

    TWrapperTestModules Modules;
    TLog Log;
    std::unique_ptr<TTarget> Target = std::make_unique<TTarget>(Log);
    std::vector<std::unique_ptr<THandler>> Handlers;
};

} // namespace

TEST_F(WndProcHookTest, BeforeHandlersRunInOrderThenTheObject)
{
    THandler& a = Handler("a");
    THandler& b = Handler("b");
    ASSERT_TRUE(RegisterWndProc(Target.get(), a.Hook(), hoBeforeMsg));
    ASSERT_TRUE(RegisterWndProc(Target.get(), b.Hook(), hoBeforeMsg));
    EXPECT_TRUE(Send());
    EXPECT_EQ(Log, (TLog{"a", "b", "own"}));
}

TEST_F(WndProcHookTest, ConsumingBeforeHandlerStopsTheRest)
{
    THandler& a = Handler("a");
    THandler& b = Handler("b");
    THandler& after = Handler("after");
    // A consumed event still counts as handled for the sender, although neither the target nor the
    // after chain ran.
    a.Action = [](THookMessage& m) { m.Handled = true; };
    RegisterWndProc(Target.get(), a.Hook(), hoBeforeMsg);
    RegisterWndProc(Target.get(), b.Hook(), hoBeforeMsg);
    RegisterWndProc(Target.get(), after.Hook(), hoAfterMsg);
    EXPECT_TRUE(Send());
    EXPECT_EQ(Log, (TLog{"a"}));
}

TEST_F(WndProcHookTest, AfterHandlersSeeTheObjectsAnswer)
{
    THandler& after = Handler("after");
    RegisterWndProc(Target.get(), after.Hook(), hoAfterMsg);
    Send(Knock);
    Send(Nudge);
    EXPECT_EQ(Log, (TLog{"own", "after(result)", "own(nudge)", "after"}));
}

TEST_F(WndProcHookTest, SameHandlerTwiceRunsTwiceAndEachRemovalTakesOne)
{
    THandler& a = Handler("a");
    RegisterWndProc(Target.get(), a.Hook(), hoBeforeMsg);
    RegisterWndProc(Target.get(), a.Hook(), hoBeforeMsg);
    Send();
    EXPECT_TRUE(UnRegisterWndProc(Target.get(), a.Hook(), hoBeforeMsg));
    Send();
    EXPECT_EQ(Log, (TLog{"a", "a", "own", "a", "own"}));
}

TEST_F(WndProcHookTest, LastRemovalUnhooksAndANewHandlerHooksAgain)
{
    THandler& a = Handler("a");
    RegisterWndProc(Target.get(), a.Hook(), hoBeforeMsg);
    UnRegisterWndProc(Target.get(), a.Hook(), hoBeforeMsg);
    Send();
    // Returns true with no handler left: the answer says that the object has a record, not that
    // something was removed.
    EXPECT_TRUE(UnRegisterWndProc(Target.get(), a.Hook(), hoBeforeMsg)) << "the record stays";
    RegisterWndProc(Target.get(), a.Hook(), hoBeforeMsg);
    Send();
    EXPECT_EQ(Log, (TLog{"own", "a", "own"}));
}

TEST_F(WndProcHookTest, HandlerRemovingItselfOrTheNextDuringTheWalk)
{
    THandler& a = Handler("a");
    THandler& b = Handler("b");
    THandler& c = Handler("c");
    // Removes the running entry and the one next in line; the walk must go on at c and neither
    // skip it nor run b.
    a.Action = [&](THookMessage&) {
        UnRegisterWndProc(Target.get(), a.Hook(), hoBeforeMsg);
        UnRegisterWndProc(Target.get(), b.Hook(), hoBeforeMsg);
    };
    for (THandler* h : {&a, &b, &c})
        RegisterWndProc(Target.get(), h->Hook(), hoBeforeMsg);
    Send();
    Send();
    EXPECT_EQ(Log, (TLog{"a", "c", "own", "c", "own"}));
}

TEST_F(WndProcHookTest, HandlerAddedByTheLastOneRunsForTheSameEvent)
{
    THandler& a = Handler("a");
    THandler& added = Handler("added");
    a.Action = [&](THookMessage&) {
        // Log holds one entry just on a's first run, as a has logged itself by then; this keeps it
        // from registering again.
        if (Log.size() == 1)
            RegisterWndProc(Target.get(), added.Hook(), hoBeforeMsg);
    };
    RegisterWndProc(Target.get(), a.Hook(), hoBeforeMsg);
    Send();
    EXPECT_EQ(Log, (TLog{"a", "added", "own"}));
}

TEST_F(WndProcHookTest, AfterHandlerAddedDuringTheBeforeWalkRuns)
{
    THandler& a = Handler("a");
    THandler& after = Handler("after");
    // The after chain is empty when the event starts, so it must be looked at once the target has
    // answered, not before the walk.
    a.Action = [&](THookMessage&) { RegisterWndProc(Target.get(), after.Hook(), hoAfterMsg); };
    RegisterWndProc(Target.get(), a.Hook(), hoBeforeMsg);
    Send();
    EXPECT_EQ(Log, (TLog{"a", "own", "after(result)"}));
}

TEST_F(WndProcHookTest, NestedEventIsDispatchedWholeAndTheOuterWalkResumes)
{
    THandler& a = Handler("a");
    THandler& b = Handler("b");
    bool nested = false;
    a.Action = [&](THookMessage&) {
        // exchange returns the old value: the outer run gets false and sends, the nested run gets
        // true and returns, which stops endless recursion.
        if (std::exchange(nested, true))
            return;
        Log.push_back("[");
        Send(Nudge);
        Log.push_back("]");
    };
    RegisterWndProc(Target.get(), a.Hook(), hoBeforeMsg);
    RegisterWndProc(Target.get(), b.Hook(), hoBeforeMsg);
    Send();
    EXPECT_EQ(Log, (TLog{"a", "[", "a", "b", "own(nudge)", "]", "b", "own"}));
}

TEST_F(WndProcHookTest, ObjectDestroyedInAHandlerEndsTheDispatch)
{
    THandler& a = Handler("a");
    THandler& b = Handler("b");
    THandler& after = Handler("after");
    a.Action = [&](THookMessage&) { Target.reset(); };
    RegisterWndProc(Target.get(), a.Hook(), hoBeforeMsg);
    RegisterWndProc(Target.get(), b.Hook(), hoBeforeMsg);
    RegisterWndProc(Target.get(), after.Hook(), hoAfterMsg);
    // Target is empty after the handler, so the address is kept for the lookup at the end.
    QObject* const target = Target.get();
    QEvent event(Knock);
    // True without the target having answered: the dispatch ends as handled, so Qt does not go on
    // to the destroyed object.
    EXPECT_TRUE(QCoreApplication::sendEvent(target, &event));
    EXPECT_EQ(Log, (TLog{"a"}));
    // The record is not released inside the dispatch but once the event loop runs.
    EXPECT_EQ(WndProcHook().PendingReleases(), 1);
    EXPECT_TRUE(PumpUntil([] { return WndProcHook().PendingReleases() == 0; }));
    EXPECT_FALSE(UnRegisterWndProc(target, a.Hook(), hoBeforeMsg)) << "the record left with the object";
}

TEST_F(WndProcHookTest, ObjectDestroyedOutsideADispatchIsReleasedToo)
{
    THandler& a = Handler("a");
    RegisterWndProc(Target.get(), a.Hook(), hoBeforeMsg);
    Target.reset();
    EXPECT_TRUE(PumpUntil([] { return WndProcHook().PendingReleases() == 0; }));
}

TEST_F(WndProcHookTest, RaisingHandlerEndsOnlyThatDispatch)
{
    THandler& a = Handler("a");
    THandler& b = Handler("b");
    bool raise = true;
    a.Action = [&](THookMessage&) {
        // Throws on the first event alone. The exception does not get out of Send, but b and the
        // target miss that event.
        if (std::exchange(raise, false))
            throw Exception(QStringLiteral("handler failed"));
    };
    RegisterWndProc(Target.get(), a.Hook(), hoBeforeMsg);
    RegisterWndProc(Target.get(), b.Hook(), hoBeforeMsg);
    Send();
    Send();
    EXPECT_EQ(Log, (TLog{"a", "a", "b", "own"}));
}

TEST_F(WndProcHookTest, RefusedRegistrations)
{
    THandler& a = Handler("a");
    EXPECT_FALSE(RegisterWndProc(nullptr, a.Hook(), hoBeforeMsg));
    EXPECT_FALSE(RegisterWndProc(Target.get(), TControlHook(), hoBeforeMsg));
    EXPECT_FALSE(UnRegisterWndProc(Target.get(), a.Hook(), hoBeforeMsg)) << "never had a handler";
    EXPECT_FALSE(UnRegisterWndProc(nullptr, a.Hook(), hoBeforeMsg));
    RegisterWndProc(Target.get(), a.Hook(), hoBeforeMsg);
    // An empty hook is refused even though the object has a record by now.
    EXPECT_FALSE(UnRegisterWndProc(Target.get(), TControlHook(), hoBeforeMsg));
    EXPECT_TRUE(UnRegisterWndProc(Target.get(), a.Hook(), hoAfterMsg))
        << "record exists, hook not in that chain";
    // The removal from the after chain left the before chain alone, so a still runs.
    Send();
    EXPECT_EQ(Log, (TLog{"a", "own"}));
}
