/*
 * Tests the announcement made when a marked object is about to be destroyed. Observers add
 * handlers, objects are marked with RegisterSmartReference or get a targeted handler, and the
 * announcement comes from freeing the object or from calling NotifyObjectDestroying directly. The
 * watchers and the logged objects write into one shared log, so a test can check the order of
 * announcement and destruction steps as well as who heard. Handlers point at watchers on the
 * test's stack, so general observers are removed before their watcher goes out of scope.
 */
#include "Kiv.System.SmartReferences.h"

#include "Kiv.System.Modules.h"

#include "ModuleScope.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// A destroy observer that records whom it heard about and may act while hearing.
class TWatcher : public TObject
{
public:
    explicit TWatcher(std::vector<std::string>& log, std::string name) : FLog(log), FName(std::move(name)) {}

    // Records first and acts last, so FHeard and the log already hold the call when FOnHear
    // throws, removes an observer or frees one.
    void ObjectDestroying(TObject* sender)
    {
        FHeard.push_back(sender);
        FLog.push_back(FName + " heard");
        if (FOnHear)
            FOnHear();
    }

    // Builds a new event on each call. Removal and the check for duplicates rely on two events
    // with the same object and method counting as equal.
    [[nodiscard]] TNotifyEvent Handler() { return TNotifyEvent(this, &TWatcher::ObjectDestroying); }

    // The objects may be gone when a test looks at this list, so the pointers are compared but
    // never dereferenced.
    std::vector<TObject*> FHeard;
    std::function<void()> FOnHear;

private:
    std::vector<std::string>& FLog;
    std::string FName;
};

// Logs its two destruction steps as separate entries, which shows where an announcement falls
// between them. It keeps only a reference, so the log must outlive the object.
class TLogged : public TObject
{
public:
    explicit TLogged(std::vector<std::string>& log) : FLog(log) {}
    ~TLogged() override { FLog.push_back("destructor"); }

protected:
    void BeforeDestruction() override { FLog.push_back("before destruction"); }

private:
    std::vector<std::string>& FLog;
};

class DestroyNotification : public ::testing::Test
{
protected:
    // Keeps the module running for the whole test body. Outside that span adding and marking have
    // no effect, so the tests below would hear nothing.
    TModuleScope FModules{KivSystemModules(), {"Kiv.System.SmartReferences"}};
    std::vector<std::string> FLog;
};

} // namespace

TEST_F(DestroyNotification, UnmarkedObjectReachesNobody)
{
    TWatcher watcher(FLog, "w");
    AddDestroyObserver(watcher.Handler());
    // The object was never passed to RegisterSmartReference, so freeing it stays silent even with
    // an observer present.
    TObject::FreeObject(new TLogged(FLog));
    EXPECT_TRUE(watcher.FHeard.empty());
    RemoveDestroyObserver(watcher.Handler());
}

TEST_F(DestroyNotification, FreeAnnouncesBeforeAnyDestructionStep)
{
    TWatcher watcher(FLog, "watcher");
    AddDestroyObserver(watcher.Handler());
    auto* object = new TLogged(FLog);
    RegisterSmartReference(object);
    object->Free();
    // The observer comes first in the log, so it hears while the object is still whole.
    EXPECT_EQ(FLog, (std::vector<std::string>{"watcher heard", "before destruction", "destructor"}));
    EXPECT_EQ(watcher.FHeard, std::vector<TObject*>{object});
    RemoveDestroyObserver(watcher.Handler());
}

TEST_F(DestroyNotification, EveryObserverHearsOnceAndTheMarkEndsWithTheAnnouncement)
{
    TWatcher first(FLog, "first");
    TWatcher second(FLog, "second");
    AddDestroyObserver(first.Handler());
    // The repeated handler, like the repeated mark below, must not lead to a second call.
    AddDestroyObserver(first.Handler());
    AddDestroyObserver(second.Handler());
    TOwned<TLogged> object(new TLogged(FLog));
    RegisterSmartReference(object.get());
    RegisterSmartReference(object.get());

    // The first call uses up the mark, so the second finds nothing to announce.
    NotifyObjectDestroying(object.get());
    NotifyObjectDestroying(object.get()); // a later object at this address is not tracked
    EXPECT_EQ(first.FHeard, std::vector<TObject*>{object.get()});
    EXPECT_EQ(second.FHeard, std::vector<TObject*>{object.get()});

    RemoveDestroyObserver(first.Handler());
    RemoveDestroyObserver(TNotifyEvent(&first, &TWatcher::ObjectDestroying)); // unknown now: harmless
    // The same live object can be marked again after its announcement. Now only the second watcher
    // is left, so its count goes to 2 while the first stays at 1.
    RegisterSmartReference(object.get());
    NotifyObjectDestroying(object.get());
    EXPECT_EQ(first.FHeard.size(), 1u);
    EXPECT_EQ(second.FHeard.size(), 2u);
    RemoveDestroyObserver(second.Handler());
}

// A marked object destroyed without Free() leaves its entry; the next object made at that
// address and marked must still be announced, and an unmarked one must not be.
TEST_F(DestroyNotification, MarkHoldsForAnObjectAtTheAddressOfOneGoneWithoutFree)
{
    TWatcher watcher(FLog, "w");
    AddDestroyObserver(watcher.Handler());
    // A fixed buffer puts all three objects at the same address, which the heap would not
    // guarantee.
    alignas(TLogged) unsigned char storage[sizeof(TLogged)];
    auto* gone = new (storage) TLogged(FLog);
    RegisterSmartReference(gone);
    // Calling the destructor directly bypasses Free, so the mark is not used up and its entry goes
    // stale.
    gone->~TLogged();

    auto* unmarked = new (storage) TLogged(FLog);
    // The stale entry matches this address but belongs to the earlier object, so nothing may be
    // announced.
    NotifyObjectDestroying(unmarked);
    EXPECT_TRUE(watcher.FHeard.empty());
    unmarked->~TLogged();

    auto* marked = new (storage) TLogged(FLog);
    RegisterSmartReference(marked);
    NotifyObjectDestroying(marked);
    EXPECT_EQ(watcher.FHeard, std::vector<TObject*>{marked});
    // The buffer is not heap memory, so the object is ended by its destructor and must not go
    // through Free.
    marked->~TLogged();
    RemoveDestroyObserver(watcher.Handler());
}

TEST_F(DestroyNotification, DyingObserverIsNotToldAboutItselfAndIsUnregistered)
{
    TWatcher other(FLog, "other");
    AddDestroyObserver(other.Handler());
    auto* dying = new TWatcher(FLog, "dying");
    AddDestroyObserver(dying->Handler());
    // The watcher is now both an observer and the marked object.
    RegisterSmartReference(dying);
    dying->Free();
    EXPECT_EQ(FLog, std::vector<std::string>{"other heard"});

    // Its handler went with it: announcing another object must not call freed memory.
    TOwned<TLogged> object(new TLogged(FLog));
    RegisterSmartReference(object.get());
    object.reset();
    // One call for the dying watcher and one for the object freed after it.
    EXPECT_EQ(other.FHeard.size(), 2u);
    RemoveDestroyObserver(other.Handler());
}

TEST_F(DestroyNotification, ObserverRemovedByAnEarlierOneIsNotCalled)
{
    // The snapshot order is unspecified: each removes the other, so exactly one runs.
    TWatcher a(FLog, "a");
    TWatcher b(FLog, "b");
    a.FOnHear = [&] { RemoveDestroyObserver(b.Handler()); };
    b.FOnHear = [&] { RemoveDestroyObserver(a.Handler()); };
    AddDestroyObserver(a.Handler());
    AddDestroyObserver(b.Handler());
    TOwned<TLogged> object(new TLogged(FLog));
    RegisterSmartReference(object.get());
    NotifyObjectDestroying(object.get());
    // If a runs first it removes b, and the other way round, so the sum is 1 in either order. One
    // of the removals below then repeats an earlier one, which is harmless.
    EXPECT_EQ(a.FHeard.size() + b.FHeard.size(), 1u);
    RemoveDestroyObserver(a.Handler());
    RemoveDestroyObserver(b.Handler());
}

TEST_F(DestroyNotification, ThrowingObserverDoesNotStopTheOthersNorTheDestruction)
{
    TWatcher a(FLog, "a");
    TWatcher b(FLog, "b");
    // Both observers throw, so whichever is called first, the other proves that the announcement
    // went on.
    a.FOnHear = [] { throw Exception(QStringLiteral("observer failed")); };
    b.FOnHear = [] { throw Exception(QStringLiteral("observer failed")); };
    AddDestroyObserver(a.Handler());
    AddDestroyObserver(b.Handler());
    auto* object = new TLogged(FLog);
    RegisterSmartReference(object);
    object->Free();
    EXPECT_EQ(a.FHeard.size(), 1u);
    EXPECT_EQ(b.FHeard.size(), 1u);
    EXPECT_EQ(FLog.back(), "destructor");
    RemoveDestroyObserver(a.Handler());
    RemoveDestroyObserver(b.Handler());
}

// A targeted handler hears of its one object only, once, and never once its holder let go.
TEST_F(DestroyNotification, ATargetedObserverHearsOfItsObjectOnly)
{
    TWatcher watcher(FLog, "w");
    TWatcher leaving(FLog, "leaving");
    TOwned<TLogged> target(new TLogged(FLog));
    TOwned<TLogged> other(new TLogged(FLog));
    AddTargetedDestroyObserver(target.get(), watcher.Handler());
    AddTargetedDestroyObserver(target.get(), watcher.Handler());
    AddTargetedDestroyObserver(target.get(), leaving.Handler());
    // Removal goes by the holder, not by object and handler, so it needs no knowledge of the
    // target.
    RemoveTargetedDestroyObservers(&leaving);
    RegisterSmartReference(other.get());
    other.reset();
    EXPECT_TRUE(watcher.FHeard.empty());

    // The address is saved because the owner no longer holds it after reset.
    const TObject* address = target.get();
    // The target was never marked with RegisterSmartReference; adding a targeted handler is enough
    // to have it announced.
    target.reset();
    ASSERT_EQ(watcher.FHeard.size(), 1u);
    EXPECT_EQ(watcher.FHeard.front(), address);
    EXPECT_TRUE(leaving.FHeard.empty());
    // The first pair of steps comes from the other object, freed unheard; the watcher then hears
    // before the target's own pair.
    EXPECT_EQ(FLog, (std::vector<std::string>{"before destruction", "destructor", "w heard",
                                              "before destruction", "destructor"}));
}

// A targeted holder freed by an earlier handler of the same announcement is not called.
TEST_F(DestroyNotification, ATargetedObserverGoneDuringTheAnnouncementIsNotCalled)
{
    TWatcher first(FLog, "first");
    auto* second = new TWatcher(FLog, "second");
    TOwned<TLogged> target(new TLogged(FLog));
    // Captures the pointer by reference, so the reset to null is visible to the check below.
    first.FOnHear = [&] {
        RemoveTargetedDestroyObservers(second);
        second->Free();
        second = nullptr;
    };
    AddDestroyObserver(first.Handler());
    AddTargetedDestroyObserver(target.get(), second->Handler());
    // The general observer has to run before the targeted one here; otherwise the log would also
    // hold an entry from the second watcher.
    target.reset();
    EXPECT_EQ(first.FHeard.size(), 1u);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(FLog, (std::vector<std::string>{"first heard", "before destruction", "destructor"}));
    RemoveDestroyObserver(first.Handler());
}

TEST(DestroyNotificationShutDown, EveryOperationIsSilentOutsideTheModulesLife)
{
    std::vector<std::string> log;
    TWatcher watcher(log, "w");
    auto* object = new TLogged(log);
    {
        // This test opens the module scope itself instead of using the fixture, since it also
        // needs the time after the module has ended.
        TModuleScope modules(KivSystemModules(), {"Kiv.System.SmartReferences"});
        AddDestroyObserver(watcher.Handler());
        RegisterSmartReference(object);
    }
    AddDestroyObserver(watcher.Handler());
    RegisterSmartReference(object);
    RemoveDestroyObserver(watcher.Handler());
    // The object was marked both inside and after the scope, yet freeing it must work and reach
    // nobody.
    object->Free();
    EXPECT_TRUE(watcher.FHeard.empty());
}
