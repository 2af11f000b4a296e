/*
 * Checks how a subject announces property changes and how its observer list behaves when it is
 * altered in the middle of an announcement. Setting the name stores the value and calls the
 * subscribed handlers, and listeners append what they hear to a log that the tests compare. A
 * listener can also run a callback while hearing, which is how tests add, remove or free
 * observers, free the subject, or throw during the walk. The fixture initializes the modules it
 * names before it creates the subject.
 */
#include "Kiv.System.NotifyProperty.h"

#include "Kiv.System.Modules.h"
#include "Kiv.System.SmartReferences.h"

#include "ModuleScope.h"
#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Q_OBJECT in a source file needs the generated moc file included at the end of this one.
class TSubject : public TNotifyPropertyChanged
{
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)

public:
    Q_INVOKABLE TSubject() = default;

    [[nodiscard]] QString Name() const { return FName; }
    // The text passed here is what observers receive as the property name, so it has to match the
    // Q_PROPERTY above.
    void SetName(const QString& value) { SetAndNotify(FName, value, QStringLiteral("Name")); }

    using TNotifyPropertyChanged::NotifyPropertyChanged;
    // Counts calls of the two-argument form before passing them on. The using declaration keeps
    // the base class's other overloads visible, which this override would otherwise hide.
    void NotifyPropertyChanged(TObject* sender, const QString& propertyName) override
    {
        ++FAnnouncements;
        TNotifyPropertyChanged::NotifyPropertyChanged(sender, propertyName);
    }

    int FAnnouncements = 0;

private:
    QString FName;
};

class TUntrackedSubject : public TSubject
{
    Q_OBJECT

public:
    Q_INVOKABLE TUntrackedSubject() = default;
    [[nodiscard]] bool TrackObservers() const override { return false; }
};

// Records "<name>:<property>" and may act while hearing.
class TListener : public TObject
{
public:
    // Keeps a reference to the log, so the log must outlive the listener; the fixture owns it for
    // that reason.
    TListener(std::vector<std::string>& log, std::string name) : FLog(log), FName(std::move(name)) {}

    void Changed(TObject*, const QString& propertyName)
    {
        // Logged before the callback runs, so the entry exists even if the callback throws.
        FLog.push_back(FName + ":" + propertyName.toStdString());
        if (FOnChange)
            FOnChange();
    }
    void ChangedToo(TObject*, const QString&) { FLog.push_back(FName + " too"); }

    [[nodiscard]] TPropertyChangedEvent Handler() { return TPropertyChangedEvent(this, &TListener::Changed); }

    std::function<void()> FOnChange;

private:
    std::vector<std::string>& FLog;
    std::string FName;
};

// The subject is declared last and so is destroyed first, while the modules are still initialized.
class PropertyChange : public ::testing::Test
{
protected:
    TModuleScope FModules{KivSystemModules(), {"Kiv.System.SmartReferences", "Kiv.System.ValidObject"}};
    std::vector<std::string> FLog;
    TOwned<TSubject> FSubject{new TSubject};
};

} // namespace

TEST_F(PropertyChange, ObserversHearInSubscriptionOrderOnce)
{
    TListener a(FLog, "a");
    TListener b(FLog, "b");
    FSubject->AddObserver(a.Handler());
    FSubject->AddObserver(b.Handler());
    // Handler builds a fresh event each time, so a repeat is recognized by its object and method.
    // This second subscription neither adds an entry nor moves the first one.
    FSubject->AddObserver(a.Handler());
    FSubject->AddObserver(TPropertyChangedEvent(&a, &TListener::ChangedToo)); // another method: its own entry
    FSubject->SetName(QStringLiteral("x"));
    EXPECT_EQ(FLog, (std::vector<std::string>{"a:Name", "b:Name", "a too"}));

    FLog.clear();
    FSubject->RemoveObserver(a.Handler());
    FSubject->SetName(QStringLiteral("y"));
    EXPECT_EQ(FLog, (std::vector<std::string>{"b:Name", "a too"}));
}

TEST_F(PropertyChange, SettingTheCurrentValueAnnouncesNothing)
{
    TListener a(FLog, "a");
    FSubject->AddObserver(a.Handler());
    FSubject->SetName(QStringLiteral("x"));
    FSubject->SetName(QStringLiteral("x"));
    EXPECT_EQ(FLog, std::vector<std::string>{"a:Name"});
}

TEST_F(PropertyChange, WithoutObserversTheTwoArgumentFormIsNotCalled)
{
    FSubject->SetName(QStringLiteral("x"));
    // The value did change, but with nobody subscribed the counter stays at zero.
    EXPECT_EQ(FSubject->FAnnouncements, 0);
}

TEST_F(PropertyChange, DestroyedObserverIsDroppedFromEverySubject)
{
    TOwned<TSubject> second(new TSubject);
    TListener survivor(FLog, "survivor");
    auto* gone = new TListener(FLog, "gone");
    FSubject->AddObserver(gone->Handler());
    second->AddObserver(gone->Handler());
    FSubject->AddObserver(survivor.Handler());
    // Freed without being removed by hand; both subjects must forget it, so the second one's
    // change below logs nothing.
    gone->Free();
    FSubject->SetName(QStringLiteral("x"));
    second->SetName(QStringLiteral("y"));
    EXPECT_EQ(FLog, std::vector<std::string>{"survivor:Name"});
}

TEST_F(PropertyChange, ObserverFreedDuringTheWalkIsNotCalledAndNoneIsSkipped)
{
    auto* self = new TListener(FLog, "self");
    auto* later = new TListener(FLog, "later");
    TListener last(FLog, "last");
    // The first listener frees the next one and then itself. The freed one must not be called, and
    // the last must still be reached although two entries before it are gone.
    self->FOnChange = [&] {
        later->Free();
        self->Free();
    };
    FSubject->AddObserver(self->Handler());
    FSubject->AddObserver(later->Handler());
    FSubject->AddObserver(last.Handler());
    FSubject->SetName(QStringLiteral("x"));
    EXPECT_EQ(FLog, (std::vector<std::string>{"self:Name", "last:Name"}));
}

TEST_F(PropertyChange, ObserverRemovedDuringTheWalkIsNotCalled)
{
    TListener a(FLog, "a");
    TListener b(FLog, "b");
    TListener c(FLog, "c");
    // The removal happens before the walk gets to b, which is therefore left out, while c keeps
    // its turn.
    a.FOnChange = [&] { FSubject->RemoveObserver(b.Handler()); };
    FSubject->AddObserver(a.Handler());
    FSubject->AddObserver(b.Handler());
    FSubject->AddObserver(c.Handler());
    FSubject->SetName(QStringLiteral("x"));
    EXPECT_EQ(FLog, (std::vector<std::string>{"a:Name", "c:Name"}));
}

TEST_F(PropertyChange, ObserverAddedDuringTheWalkHearsTheSameChange)
{
    TListener a(FLog, "a");
    TListener b(FLog, "b");
    // The new entry goes behind the one now being called, so the same walk still reaches it.
    a.FOnChange = [&] { FSubject->AddObserver(b.Handler()); };
    FSubject->AddObserver(a.Handler());
    FSubject->SetName(QStringLiteral("x"));
    EXPECT_EQ(FLog, (std::vector<std::string>{"a:Name", "b:Name"}));
}

TEST_F(PropertyChange, SubjectFreedByAnObserverEndsTheWalk)
{
    TListener a(FLog, "a");
    TListener b(FLog, "b");
    // Destroys the subject while its own setter is still running. The walk has to notice this and
    // stop, so b hears nothing.
    a.FOnChange = [&] { FSubject.reset(); };
    FSubject->AddObserver(a.Handler());
    FSubject->AddObserver(b.Handler());
    FSubject->SetName(QStringLiteral("x"));
    EXPECT_EQ(FLog, std::vector<std::string>{"a:Name"});
}

TEST_F(PropertyChange, ObserverExceptionLeavesTheSetterAfterTheValueIsStored)
{
    TListener a(FLog, "a");
    TListener b(FLog, "b");
    a.FOnChange = [] { throw Exception(QStringLiteral("refused")); };
    FSubject->AddObserver(a.Handler());
    FSubject->AddObserver(b.Handler());
    // The value is stored before observers are told, so it remains although the setter throws. The
    // exception also ends the walk, and b is not called.
    EXPECT_THROW(FSubject->SetName(QStringLiteral("x")), Exception);
    EXPECT_EQ(FSubject->Name(), QStringLiteral("x"));
    EXPECT_EQ(FLog, std::vector<std::string>{"a:Name"});
}

TEST_F(PropertyChange, UntrackingSubjectLeavesItsObserversUnmarked)
{
    // Any tracked object reaches every destroy observer: this one hears whether the
    // listener was marked.
    struct THearing : TObject
    {
        int Count = 0;
        void Heard(TObject*) { ++Count; }
    } hearing;
    // Registered globally with a local object, so it has to be removed again before this test
    // returns.
    AddDestroyObserver(TNotifyEvent(&hearing, &THearing::Heard));
    {
        TOwned<TUntrackedSubject> subject(new TUntrackedSubject);
        auto* listener = new TListener(FLog, "l");
        subject->AddObserver(listener->Handler());
        // Removed by hand before the listener is freed, so that the subject holds no entry for it
        // at that point.
        subject->RemoveObserver(listener->Handler());
        listener->Free();
    }
    // Zero means that subscribing did not mark the listener: freeing a tracked one would have been
    // heard here.
    EXPECT_EQ(hearing.Count, 0);
    RemoveDestroyObserver(TNotifyEvent(&hearing, &THearing::Heard));
}

#include "Kiv.System.NotifyProperty.Test.moc"
