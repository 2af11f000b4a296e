/*
 * Tests the observable object list: what it announces, when it frees its items and how it reports
 * errors. A table of small scripts runs against a list holding a, b and c, and a recorder turns
 * the notifications into words that are compared in order. The other tests follow ownership
 * through flags that an entry sets in its destructor, and cover copying, item classes, index
 * checks and observers that raise. The list fixtures start the modules the objects need before any
 * list is made.
 */
#include "Kiv.System.Collections.h"

#include "Kiv.System.Modules.h"

#include "ModuleScope.h"
#include "RaisingListObserver.h"
#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// An item that shows both things a list cares about: setting Caption notifies, and the destructor
// sets a flag, which must outlive the entry. The invokable default constructor lets Qt create an
// instance from the meta-object alone.
class TEntry : public TNotifyPropertyChanged
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

public:
    Q_INVOKABLE TEntry() = default;
    explicit TEntry(const char* caption, bool* freed = nullptr)
        : FCaption(QString::fromLatin1(caption)), FFreed(freed)
    {}
    ~TEntry() override
    {
        if (FFreed)
            *FFreed = true;
    }
    [[nodiscard]] QString Caption() const { return FCaption; }
    void SetCaption(const QString& value) { SetAndNotify(FCaption, value, QStringLiteral("Caption")); }

private:
    QString FCaption;
    bool* FFreed = nullptr;
};

class TSpecialEntry : public TEntry
{
    Q_OBJECT

public:
    Q_INVOKABLE TSpecialEntry() = default;
};

class TOther : public TNotifyPropertyChanged
{
    Q_OBJECT

public:
    Q_INVOKABLE TOther() = default;
};

// Writes every notification as "added:a", "list", "begin"…
class TRecorder : public TObject
{
public:
    void Notify(TObject* sender, TObject* item, TKivCollectionNotification action)
    {
        // Indexed by the notification value, so the order of the words must match the enumeration.
        // The caption is read during the call: a change shows the new text, and a removed entry
        // must still exist when its removal is announced.
        static const char* const Names[] = {"added", "removed", "extracted", "modified",
                                            "list",  "begin",   "end"};
        std::string line = Names[action];
        if (const auto* entry = dynamic_cast<const TEntry*>(item))
            line += ":" + entry->Caption().toStdString();
        Senders.push_back(sender);
        Log.push_back(line);
    }
    // Builds a new event value each time; the list matches handlers by object and method, so a
    // later call gives one that RemoveObserver recognizes.
    [[nodiscard]] TKivCollectionNotifyEvent Handler()
    {
        return TKivCollectionNotifyEvent(this, &TRecorder::Notify);
    }

    std::vector<std::string> Log;
    std::vector<TObject*> Senders;
};

using TEntryList = TKivObjectList<TEntry>;

struct TListCase
{
    const char* name;
    std::function<void(TEntryList&)> script; // runs on a list holding a, b, c
    std::vector<std::string> expected;
};

void PrintTo(const TListCase& c, std::ostream* os)
{
    *os << c.name;
}

TEntry* At(TEntryList& list, int index)
{
    return list.Items(index);
}

const TListCase ListCases[] = {
    {"EmptyUpdate",
     [](TEntryList& l) {
         // With nothing changed in between, the closing "list" is left out.
         l.BeginUpdate();
         l.EndUpdate();
     },
     {"begin", "end"}},
    {"UnbalancedEndUpdate", [](TEntryList& l) { l.EndUpdate(); }, {}},
    {"ClearRemovesFromTheEnd",
     [](TEntryList& l) { l.Clear(); },
     {"begin", "removed:c", "removed:b", "removed:a", "list", "end"}},
    {"DeleteOutsideAnUpdate", [](TEntryList& l) { l.Delete(1); }, {"removed:b", "list"}},
    {"DeleteInsideAnUpdate",
     [](TEntryList& l) {
         // The later index goes first, because deleting 0 would shift b and c down. Inside the
         // update the two removals share a single "list", sent just before "end".
         l.BeginUpdate();
         l.Delete(1);
         l.Delete(0);
         l.EndUpdate();
     },
     {"begin", "removed:b", "removed:a", "list", "end"}},
    {"AddsInsideNestedUpdates",
     [](TEntryList& l) {
         // Only the outermost pair is announced, and the inner EndUpdate does not send "list"
         // early. The additions themselves are still reported at once.
         l.BeginUpdate();
         l.Add(MakeOwned<TEntry>("d"));
         l.BeginUpdate();
         l.Add(MakeOwned<TEntry>("e"));
         l.EndUpdate();
         l.EndUpdate();
     },
     {"begin", "added:d", "added:e", "list", "end"}},
    {"InsertAndExchange",
     [](TEntryList& l) {
         // Gives d, a, b, c and then swaps d with c. An insertion outside an update announces just
         // the item, a change of order just the list.
         l.Insert(0, MakeOwned<TEntry>("d"));
         l.Exchange(0, 3);
     },
     {"added:d", "list"}},
    {"SortReordersAndAnnouncesTheListOnce",
     [](TEntryList& l) {
         // A second b makes a tie. The comparison has its sides swapped, so the order is
         // descending: cbba.
         l.Add(new TEntry("b"));
         l.Sort([](const TEntry* x, const TEntry* y) { return y->Caption().compare(x->Caption()); });
         std::string order;
         for (int i = 0; i < l.Count(); ++i)
             order += At(l, i)->Caption().toStdString();
         EXPECT_EQ(order, "cbba");
     },
     {"added:b", "list"}},
    {"ExtractAndRemove",
     [](TEntryList& l) {
         // Extract hands b back to the caller, so it needs a new owner, the TOwned below. With b
         // gone c has index 1, which is what Remove returns. Neither call sends "list", unlike
         // Delete.
         TEntry* b = At(l, 1);
         EXPECT_EQ(l.Extract(b), b);
         EXPECT_EQ(l.Remove(At(l, 1)), 1);
         TOwned<TEntry> keep(b);
     },
     {"extracted:b", "removed:c"}},
    {"AbsentItemsAnnounceNothing",
     [](TEntryList& l) {
         TEntry stranger("x");
         EXPECT_EQ(l.Extract(&stranger), nullptr);
         EXPECT_EQ(l.Remove(&stranger), -1);
     },
     {}},
    {"ReplacingAnnouncesRemovalAndAddition",
     [](TEntryList& l) { l.SetItems(1, MakeOwned<TEntry>("d")); },
     {"removed:b", "added:d"}},
    {"OwnedItemChangeIsModified",
     [](TEntryList& l) { At(l, 0)->SetCaption(QStringLiteral("z")); },
     {"modified:z"}},
    {"ItemChangeInsideAnUpdateIsHeldBack",
     [](TEntryList& l) {
         // The change is not reported as "modified" even after the update ends; observers learn of
         // it from the "list" alone.
         l.BeginUpdate();
         At(l, 0)->SetCaption(QStringLiteral("z"));
         l.EndUpdate();
     },
     {"begin", "list", "end"}},
    {"ExtractedItemIsNoLongerHeard",
     [](TEntryList& l) {
         TOwned<TEntry> out(l.Extract(At(l, 0)));
         out->SetCaption(QStringLiteral("z"));
     },
     {"extracted:a"}},
    {"ReplacedItemIsNoLongerHeardTheNewOneIs",
     [](TEntryList& l) {
         // Putting a back frees d, so the raw pointer must not be used after that. One
         // "modified:z" shows that a is heard again, and once, after leaving and coming back.
         auto* d = new TEntry("d");
         TEntry* a = At(l, 0);
         l.Extract(a);
         l.Insert(0, d);
         l.SetItems(0, a);
         a->SetCaption(QStringLiteral("z"));
     },
     {"extracted:a", "added:d", "removed:d", "added:a", "modified:z"}},
};

class ListNotifications : public ::testing::TestWithParam<TListCase>
{
protected:
    TModuleScope FModules{KivSystemModules(),
                          {"Kiv.System.SmartReferences", "Kiv.System.Rtti", "Kiv.System.ValidObject"}};
};

} // namespace

TEST_P(ListNotifications, AnnounceInOrder)
{
    TOwned<TEntryList> list(new TEntryList);
    for (const char* caption : {"a", "b", "c"})
        list->Add(MakeOwned<TEntry>(caption));
    TRecorder recorder;
    // Added after the list is filled, so the log starts with the script. The handler is added
    // twice on purpose: the expected logs hold single entries, so the second one must be ignored.
    list->AddObserver(recorder.Handler());
    list->AddObserver(recorder.Handler());
    GetParam().script(*list);
    EXPECT_EQ(recorder.Log, GetParam().expected);
    for (TObject* sender : recorder.Senders)
        EXPECT_EQ(sender, list.get());
    // The recorder is declared after the list and dies first, so it is taken off while both exist.
    list->RemoveObserver(recorder.Handler());
}

INSTANTIATE_TEST_SUITE_P(Cases, ListNotifications, ::testing::ValuesIn(ListCases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

class ObjectList : public ::testing::Test
{
protected:
    // Declared first and therefore destroyed last, after the recorder.
    TModuleScope FModules{KivSystemModules(),
                          {"Kiv.System.SmartReferences", "Kiv.System.Rtti", "Kiv.System.ValidObject"}};
    TRecorder FRecorder;
};

} // namespace

TEST_F(ObjectList, FreesOwnedItemsWhenTheyLeaveAndWithTheList)
{
    bool deleted = false, removed = false, replaced = false, extracted = false, remaining = false;
    auto* keep = new TEntry("extracted", &extracted);
    {
        TOwned<TEntryList> list(new TEntryList);
        list->Add(MakeOwned<TEntry>("deleted", &deleted));
        list->Add(MakeOwned<TEntry>("removed", &removed));
        list->Add(MakeOwned<TEntry>("replaced", &replaced));
        list->Add(keep);
        list->Add(MakeOwned<TEntry>("remaining", &remaining));
        // Delete takes "deleted", which moves "removed" to index 0; Remove takes that, and the
        // replacement then frees "replaced" at the same place. The extracted entry goes back to
        // the caller, who frees it at the end.
        list->Delete(0);
        list->Remove(list->Items(0));
        list->SetItems(0, MakeOwned<TEntry>("new"));
        list->Extract(keep);
        EXPECT_TRUE(deleted && removed && replaced);
        list->AddObserver(FRecorder.Handler());
    }
    EXPECT_TRUE(remaining);
    EXPECT_TRUE(FRecorder.Log.empty()) << "destroying a list announces nothing";
    EXPECT_FALSE(extracted);
    keep->Free();
}

// An item handed over owned that cannot enter the list is freed, never lost; one that
// entered is the list's, also when an observer of the addition raises.
TEST_F(ObjectList, OwnedItemThatCannotEnterIsFreed)
{
    bool outOfRange = false, replacedOutOfRange = false, notOwned = false, announced = false;
    TOwned<TEntryList> list(new TEntryList);
    EXPECT_THROW(list->Insert(2, MakeOwned<TEntry>("x", &outOfRange)), EListError);
    EXPECT_TRUE(outOfRange);
    EXPECT_THROW(list->SetItems(0, MakeOwned<TEntry>("y", &replacedOutOfRange)), EListError);
    EXPECT_TRUE(replacedOutOfRange);
    // A list that does not own its items refuses an owned one, since nobody would be left to free
    // it, and stays empty.
    TOwned<TEntryList> sharing(new TEntryList(false));
    EXPECT_THROW(sharing->Add(MakeOwned<TEntry>("z", &notOwned)), EAssertionFailed);
    EXPECT_TRUE(notOwned);
    EXPECT_EQ(sharing->Count(), 0);

    TRaisingListObserver raising;
    list->AddObserver(raising.Handler());
    // The item is already in the list when the observer raises, so it must not be freed on the way
    // out as well; the list frees it later.
    EXPECT_THROW(list->Add(MakeOwned<TEntry>("kept", &announced)), Exception);
    ASSERT_EQ(list->Count(), 1);
    EXPECT_FALSE(announced);
    list->RemoveObserver(raising.Handler());
    list.reset();
    EXPECT_TRUE(announced);
}

TEST_F(ObjectList, NonOwningListNeitherFreesNorForwardsChanges)
{
    bool freed = false;
    // A stack object, which the list must never free. Its change goes unannounced, but the removal
    // that follows shows the new caption.
    TEntry entry("a", &freed);
    {
        TOwned<TEntryList> list(new TEntryList(false));
        list->Add(&entry);
        list->AddObserver(FRecorder.Handler());
        entry.SetCaption(QStringLiteral("z"));
        list->Delete(0);
    }
    EXPECT_FALSE(freed);
    EXPECT_EQ(FRecorder.Log, (std::vector<std::string>{"removed:z", "list"}));
}

TEST_F(ObjectList, CopyFromClonesOwnedItemsAndSharesOthers)
{
    TOwned<TEntryList> owning(new TEntryList);
    owning->Add(MakeOwned<TEntry>("a"));
    owning->Add(MakeOwned<TSpecialEntry>());
    // Created as not owning on purpose: CopyFrom takes over the source's ownership too, so the
    // copy becomes an owner with its own clones. The clone of the second entry keeps the derived
    // class.
    TOwned<TEntryList> copy(new TEntryList(false));
    copy->AddObserver(FRecorder.Handler());
    copy->CopyFrom(*owning);
    EXPECT_TRUE(copy->OwnsObjects());
    ASSERT_EQ(copy->Count(), 2);
    EXPECT_NE(copy->Items(0), owning->Items(0));
    EXPECT_EQ(copy->Items(0)->Caption(), QStringLiteral("a"));
    EXPECT_NE(dynamic_cast<TSpecialEntry*>(copy->Items(1)), nullptr);
    EXPECT_EQ(FRecorder.Log, (std::vector<std::string>{"begin", "added:a", "added:", "list", "end"}));

    TOwned<TEntryList> sharing(new TEntryList(false));
    sharing->Add(owning->Items(0));
    // Now the copy borrows the entry of the first list, which is declared earlier and so outlives
    // both borrowers.
    copy->CopyFrom(*sharing);
    EXPECT_FALSE(copy->OwnsObjects());
    EXPECT_EQ(copy->Items(0), owning->Items(0));

    copy->CopyFrom(*copy);
    EXPECT_EQ(copy->Count(), 1) << "copying a list onto itself keeps it";
}

TEST_F(ObjectList, TypedListKeepsItsItemClass)
{
    TOwned<TEntryList> list(new TEntryList);
    EXPECT_EQ(list->GetItemClass(), &TEntry::staticMetaObject);
    // TOther does not derive from TEntry, so the request is ignored without an error; the derived
    // class below is accepted.
    list->SetItemClass(&TOther::staticMetaObject);
    EXPECT_EQ(list->GetItemClass(), &TEntry::staticMetaObject);
    list->SetItemClass(&TSpecialEntry::staticMetaObject);
    EXPECT_EQ(list->GetItemClass(), &TSpecialEntry::staticMetaObject);
    TOwned<TKivObjectListBase> untyped(new TKivObjectListBase);
    EXPECT_EQ(untyped->GetItemClass(), nullptr);
}

TEST_F(ObjectList, BadIndexesAndSourcesAreClearErrors)
{
    TOwned<TEntryList> list(new TEntryList);
    list->Add(MakeOwned<TEntry>("a"));
    const auto messageOf = [](const std::function<void()>& action) {
        try {
            action();
        } catch (const Exception& e) {
            return e.Message();
        }
        return QStringLiteral("no exception");
    };
    EXPECT_EQ(messageOf([&] { list->Delete(1); }), QStringLiteral("List index out of bounds (1)"));
    EXPECT_EQ(messageOf([&] { list->Insert(-1, nullptr); }), QStringLiteral("List index out of bounds (-1)"));
    EXPECT_EQ(messageOf([&] { (void)list->GetItem(5); }), QStringLiteral("List index out of bounds (5)"));
    TOther other;
    EXPECT_EQ(messageOf([&] { list->CopyProperties(&other); }), QStringLiteral("Invalid class typecast"));
    EXPECT_EQ(list->Count(), 1);
}

// A batch of pairs is checked in one pass over all of it: an index outside is found
// wherever it sits in batches of any length (the pass runs in wide steps with a tail),
// and the error names the first one.
TEST(ListIndexPairs, AnIndexOutsideIsFoundAnywhereInTheBatchAndTheFirstIsNamed)
{
    constexpr int count = 50;
    const auto messageOf = [](const std::vector<std::pair<int, int>>& pairs) {
        try {
            CheckListIndexPairs(pairs, count);
        } catch (const Exception& e) {
            return e.Message();
        }
        return QStringLiteral("no exception");
    };
    EXPECT_TRUE(ListIndexPairsInside({}, 0));
    // The lengths include multiples of 4, 8 and 16 and lengths one above them, so the tail is
    // tried both empty and with a single pair.
    for (const int length : {1, 2, 3, 4, 5, 7, 8, 9, 16, 17, 33}) {
        std::vector<std::pair<int, int>> pairs;
        for (int i = 0; i < length; ++i)
            pairs.emplace_back(i, count - 1 - i);
        EXPECT_TRUE(ListIndexPairsInside(pairs, count)) << length;
        EXPECT_EQ(messageOf(pairs), QStringLiteral("no exception")) << length;
        for (int at = 0; at < length; ++at)
            for (const int bad :
                 {count, -1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()})
                for (const bool second : {false, true}) {
                    std::vector<std::pair<int, int>> wrong = pairs;
                    (second ? wrong[std::size_t(at)].second : wrong[std::size_t(at)].first) = bad;
                    // Puts 51 into the last pair, so the error has to name the earlier bad value.
                    // Skipped when the bad pair is itself the last, because its first index would
                    // then be found before a bad second one.
                    if (at + 1 < length)
                        wrong.back().first = count + 1; // a later one is not the one named
                    const std::string where = std::to_string(length) + " pairs, at " + std::to_string(at);
                    EXPECT_FALSE(ListIndexPairsInside(wrong, count)) << where;
                    EXPECT_EQ(messageOf(wrong), QStringLiteral("List index out of bounds (%1)").arg(bad))
                        << where;
                }
    }
}

TEST_F(ObjectList, ObserverExceptionLeavesTheItemInTheList)
{
    TOwned<TEntryList> list(new TEntryList);
    list->Add(MakeOwned<TEntry>("a"));
    struct TRefuser : TObject
    {
        void Notify(TObject*, TObject*, TKivCollectionNotification)
        {
            throw Exception(QStringLiteral("refused"));
        }
    } refuser;
    list->AddObserver(TKivCollectionNotifyEvent(&refuser, &TRefuser::Notify));
    // The refuser raises on whatever is announced. The item stays in the list because its removal
    // is announced before it is carried out.
    EXPECT_THROW(list->Delete(0), Exception);
    EXPECT_EQ(list->Count(), 1);
    EXPECT_THROW(list->Clear(), Exception);
    list->RemoveObserver(TKivCollectionNotifyEvent(&refuser, &TRefuser::Notify));
    list->AddObserver(FRecorder.Handler());
    list->Add(MakeOwned<TEntry>("b"));
    EXPECT_EQ(FRecorder.Log, std::vector<std::string>{"added:b"}) << "Clear closed its update";
}

#include "Kiv.System.Collections.Test.moc"
