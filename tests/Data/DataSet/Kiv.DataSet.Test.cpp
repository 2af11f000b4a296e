/*
 * Exercises the dataset core over a paged store, which asks its owner for windows of records, and
 * over a list store that holds all records in memory. Most tests drive the cursor through the
 * public dataset calls and compare ids, record numbers and messages. Where the cost of an access
 * matters they clear and then read Loads, the (offset, limit) pairs the paged dataset was asked
 * for. Later tests take the store and single records out of the dataset to check keys, flags, the
 * blob cache and the storage of values directly. Tests that use the data layer's field classes
 * hold a module scope that is built before their dataset.
 */
#include "Kiv.DataSet.h"

#include "Kiv.Data.Blobs.h"
#include "Kiv.Data.BufferedData.h"
#include "Kiv.Data.DataLink.h"
#include "Kiv.Data.ExceptionDisplay.h"
#include "Kiv.Data.ListData.h"
#include "Kiv.Data.Modules.h"

#include "Kiv.System.DataConversion.h"

#include "ModuleScope.h"
#include "PagedTestDataSet.h"
#include "RowsDataSet.h"
#include "TestPrinters.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include <string>
#include <thread>
#include <vector>

namespace {

// All records in memory in a list store.
class TListTestDataSet : public TDLDataSet
{
public:
    TListTestDataSet()
    {
        FieldDefs().Add("id", ftLargeint);
        FieldDefs().Add("name", ftWideString, 10);
        FieldDefs().Add("data", ftBlob);
        // The size of 38 is a GUID in braces: 32 digits, 4 hyphens and 2 braces.
        FieldDefs().Add("uid", ftGuid, 38);
    }
    // Closes while the object is still of this class; once the base destructor runs, virtual calls
    // no longer reach the overrides below.
    ~TListTestDataSet() override { Close(); }
    // Goes through Append and Post as an ordinary edit would, so the dataset must be open and
    // writable, and its events and links take part.
    void Add(std::int64_t id, const QString& name)
    {
        Append();
        FieldByName("id")->SetAsLargeInt(id);
        FieldByName("name")->SetAsString(name);
        Post();
    }

protected:
    // A list store whose bookmarks are four-byte record numbers counted from 1. The methods that
    // check, compare and resolve a bookmark all rest on that form, so they have to change
    // together.
    class TStore : public TDLListData
    {
    public:
        using TDLListData::TDLListData;
        TDLRecData* CreateRecData(TDLRecDataClass cls) override
        {
            // The second argument is the function that makes a record's bookmark data. It has to
            // be the kind that yields the four-byte numbers GetBookmarkIndex reads.
            return cls(this,
                       [](TDLRecData* r) -> TBookmarkData* { return new TBufferedReadOnlyBookmarkData(r); });
        }
        int GetBookmarkIndex(const TBookmark& b) override
        {
            // The number 1 becomes index 0; a bookmark of any other length gives -1, which is no
            // record.
            return b.size() == 4 ? int(BytesToInteger(b)) - 1 : -1;
        }
        bool AllRecordsLoaded() override { return true; }
        int GetBookmarkSize() override { return 4; }
        bool BookmarkValid(const TBookmark& b) override { return b.size() == 4; }
        int CompareBookmarks(const TBookmark& a, const TBookmark& b) override
        {
            // The sign gives the order: number 3 against number 5 yields -2, so 3 comes first.
            return BytesToInteger(a) - BytesToInteger(b);
        }
    };
    TOwned<TDLDataSetData> CreateDataSetData() override { return MakeOwned<TStore>(this); }
};

// The field classes of the data layer, from the library's start-up list.
class TFieldClassScope : public TModuleScope
{
public:
    TFieldClassScope() : TModuleScope(DlDataSetModules(), {"Kiv.Data.Blobs"}) {}
};

// Holding the module scope as a member puts its start before the test body and its end after the
// body's local datasets are destroyed.
class TDataSetFixture : public ::testing::Test
{
protected:
    TFieldClassScope FModules;
};

// --- Navigation over the paged store ---------------------------------------------

using PagedNavigation = TDataSetFixture;

TEST_F(PagedNavigation, ReadsFirstWindowThenJumpsToLastOfTenMillion)
{
    TPagedTestDataSet ds(10'000'000, false);
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), 10'000'000);
    EXPECT_EQ(ds.FieldByName("id")->AsLargeInt(), 1);
    // Opening costs a single window however long the result is: 512 records from offset 0, out of
    // ten million.
    ASSERT_EQ(ds.Loads.size(), 1u);
    EXPECT_EQ(ds.Loads[0], std::make_pair(std::int64_t(0), std::int64_t(512)));
    ds.Last();
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.FieldByName("id")->AsLargeInt(), 10'000'000);
    EXPECT_EQ(ds.FieldByName("name")->AsString(), QStringLiteral("row10000000"));
    EXPECT_EQ(ds.RecNo(), 10'000'000);
    // The end mark set by Last is no position of its own, so one step back leads to the row before
    // the last, not to the last row again.
    ds.Prior();
    EXPECT_EQ(ds.FieldByName("id")->AsLargeInt(), 9'999'999);
}

TEST_F(PagedNavigation, ScrollsForwardAcrossWindowsInOrder)
{
    // 3000 records do not fit into one window of 512, so the walk has to cross several window
    // borders without skipping or repeating a row.
    TPagedTestDataSet ds(3000, false);
    ds.Open();
    std::int64_t expected = 1;
    while (!ds.Eof()) {
        ASSERT_EQ(ds.FieldByName("id")->AsLargeInt(), expected);
        ++expected;
        ds.Next();
    }
    // The counter is raised once more after the last row, hence 3001 for 3000 rows.
    EXPECT_EQ(expected, 3001);
    EXPECT_EQ(ds.RecNo(), 3000);
}

TEST_F(PagedNavigation, SetRecNoOutsideTheDataOrToTheCurrentOneDoesNotScroll)
{
    TPagedTestDataSet ds(100, false);
    ds.Open();
    int scrolls = 0;
    ds.AfterScroll = [&](TDataSet*) { ++scrolls; };
    // 0 and 101 lie on either side of the 100 records, and 1 is where the open left the cursor.
    // None of the three is a move, so no scroll may be reported.
    for (int recNo : {0, 101, 1})
        ds.SetRecNo(recNo);
    EXPECT_EQ(scrolls, 0);
    ds.SetRecNo(50);
    EXPECT_EQ(scrolls, 1);
    EXPECT_EQ(ds.FieldByName("id")->AsLargeInt(), 50);
}

TEST_F(PagedNavigation, RecordAtReadsWithoutMovingTheCursor)
{
    TPagedTestDataSet ds(10'000, false);
    ds.Open();
    int scrolls = 0;
    ds.AfterScroll = [&](TDataSet*) { ++scrolls; };
    // RecordAt counts from 0: index 9000 is row9001, and index 10,000 is already past the end.
    // RecordAtRecNo, used under a filter below, counts from 1.
    TDLRecData* rec = ds.RecordAt(9000);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->GetAsString(ds.FieldByName("name")), QStringLiteral("row9001"));
    EXPECT_EQ(ds.RecordAt(10'000), nullptr);
    EXPECT_EQ(scrolls, 0);
    EXPECT_EQ(ds.FieldByName("id")->AsLargeInt(), 1);
    EXPECT_EQ(ds.RecNo(), 1);
}

// Under a filter, record numbers count the accepted records, whichever window is loaded.
TEST_F(PagedNavigation, FilteredRecordNumbersSurviveWindowLoads)
{
    TPagedTestDataSet ds(20'000, false);
    ds.OnFilterRecord = [](TDataSet* dataSet, bool& accept) {
        // Ids divisible by 3 pass, so record number n has id 3n, and 20,000 ids give 6666 accepted
        // records.
        accept = dataSet->FieldByName("id")->AsLargeInt() % 3 == 0;
    };
    ds.SetFiltered(true);
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), 6666);
    EXPECT_EQ(ds.FieldByName("id")->AsLargeInt(), 3);
    EXPECT_EQ(ds.RecNo(), 1);
    struct TJump
    {
        int RecNo;
        std::int64_t Id;
    };
    // The jumps go forward, back, to the last record and into the middle, so numbering is tested
    // after loads in both directions. Number 5000 must land on id 15000, wherever the loaded
    // window starts.
    for (const TJump& jump : {TJump{5000, 15000}, TJump{2, 6}, TJump{6666, 19998}, TJump{4097, 12291}}) {
        ds.SetRecNo(jump.RecNo);
        EXPECT_EQ(ds.FieldByName("id")->AsLargeInt(), jump.Id) << jump.RecNo;
        EXPECT_EQ(ds.RecNo(), jump.RecNo);
        // The accepted record before the current one has an id lower by 3; for the jump to number
        // 2 that is row3. Reading it may load another window, and the cursor's number must still
        // hold afterwards.
        TDLRecData* rec = ds.RecordAtRecNo(jump.RecNo - 1);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->GetAsString(ds.FieldByName("name")), QStringLiteral("row%1").arg(jump.Id - 3));
        EXPECT_EQ(ds.RecNo(), jump.RecNo);
    }
    ds.Next();
    EXPECT_EQ(ds.RecNo(), 4098);
    ds.Last();
    EXPECT_EQ(ds.RecNo(), 6666);
    EXPECT_EQ(ds.RecordAtRecNo(6667), nullptr);
    // A number past the accepted records is ignored, and the cursor stays on the last one.
    ds.SetRecNo(6667);
    EXPECT_EQ(ds.RecNo(), 6666);
}

// --- Window placement --------------------------------------------------------------

struct TWindowCase
{
    // Also becomes part of the test's name, for which GoogleTest requires unique names without
    // blanks or punctuation.
    const char* Name;
    bool Smart;
    std::vector<int> Accesses; // store indexes read in order
    // The windows expected from the owner as (offset, limit), in the order they are asked for.
    std::vector<std::pair<std::int64_t, std::int64_t>> Loads;
};

// GoogleTest finds this overload by argument lookup and prints the case's name instead of its raw
// bytes when a test fails.
void PrintTo(const TWindowCase& c, std::ostream* os)
{
    *os << c.Name;
}

class WindowPlacement : public ::testing::TestWithParam<TWindowCase>
{
protected:
    TFieldClassScope FModules;
};

TEST_P(WindowPlacement, AsksTheOwnerForTheExpectedWindows)
{
    TPagedTestDataSet ds(100'000, false);
    ds.Open();
    auto* store = static_cast<TDLBufferedData*>(ds.Store());
    // Set after the open, so both modes start from the same loaded window.
    store->SetSmartBuffering(GetParam().Smart);
    // Forgets the window read by the open; only those caused by the accesses below are compared.
    ds.Loads.clear();
    for (int index : GetParam().Accesses)
        ASSERT_NE(store->GetItems(index), nullptr);
    EXPECT_EQ(ds.Loads, GetParam().Loads);
}

// Plain mode centres a window of 512: index 600 gives 600 - 256 = 344, and index 10 would give a
// negative offset, so 0 is used. Smart mode reads the adjoining window when the index falls into
// it: 600 lies in [512, 1024). A farther jump starts at the record itself, as 2000 does. Going
// back from 1500, index 1499 is centred at 1243; then 1242, just before that window, gets the
// window ending there, 1243 - 512 = 731.
const TWindowCase WindowCases[] = {
    {"PlainCentresOnTheRecord", false, {600}, {{344, 512}}},
    {"PlainClampsAtZero", false, {600, 10}, {{344, 512}, {0, 512}}},
    // The open loaded [0, 512) before each case.
    {"SmartReadsTheNextWindow", true, {600, 1100}, {{512, 512}, {1024, 512}}},
    {"SmartJumpStartsAtTheRecord", true, {2000}, {{2000, 512}}},
    {"SmartBackwardCentresThenEnds", true, {1500, 1499, 1242}, {{1500, 512}, {1243, 512}, {731, 512}}},
};
INSTANTIATE_TEST_SUITE_P(Cases, WindowPlacement, ::testing::ValuesIn(WindowCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(BufferedStore, OffsetAndLimitRules)
{
    TFieldClassScope modules;
    TPagedTestDataSet ds(5000, false);
    ds.Open();
    auto* store = static_cast<TDLBufferedData*>(ds.Store());
    const int loaded = store->LoadedCount();
    // Setting the limit it already has must keep the loaded records; the new limit of 100 further
    // down throws them away.
    store->SetLimit(store->Limit());
    EXPECT_EQ(store->LoadedCount(), loaded);
    try {
        // FAIL records the failure and returns from the test, so the catch clause only sees the
        // store's own exception.
        store->SetOffset(-1);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid offset"));
    }
    store->SetLimit(100);
    EXPECT_EQ(store->LoadedCount(), 0);
    try {
        // The store of a dataset made without editing refuses a deletion by itself, without the
        // dataset's own check in front of it.
        store->Delete(0);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Dataset is read-only"));
    }
}

// --- Bookmarks ---------------------------------------------------------------------

using PagedBookmarks = TDataSetFixture;

TEST_F(PagedBookmarks, ReadOnlyBookmarkComesBackAfterOtherWindowsLoaded)
{
    TPagedTestDataSet ds(10'000'000, false);
    ds.Open();
    ds.SetRecNo(1234);
    const TBookmark mark = ds.GetBookmark();
    ASSERT_EQ(mark.size(), 4);
    // Moves to the far end, so the bookmark has to bring its window back rather than find the
    // record still loaded.
    ds.Last();
    EXPECT_TRUE(ds.BookmarkValid(mark));
    ds.GotoBookmark(mark);
    EXPECT_EQ(ds.FieldByName("id")->AsLargeInt(), 1234);
    // Three ways to be invalid: a length other than four bytes, the number 0 below the first
    // record, and a number one past the last.
    EXPECT_FALSE(ds.BookmarkValid(QByteArray(3, '\1')));
    EXPECT_FALSE(ds.BookmarkValid(CardinalToBytes(0)));
    EXPECT_FALSE(ds.BookmarkValid(CardinalToBytes(10'000'001)));
    // An empty bookmark sorts before a filled one and equals another empty one.
    EXPECT_EQ(ds.CompareBookmarks({}, mark), -1);
    EXPECT_EQ(ds.CompareBookmarks(mark, {}), 1);
    EXPECT_EQ(ds.CompareBookmarks({}, {}), 0);
}

TEST_F(PagedBookmarks, EditableBookmarkFollowsItsKeyAfterAPost)
{
    TPagedTestDataSet ds(5000, true);
    ds.Open();
    // Record 3000 lies beyond the first window of 512, so the later First unloads it or at least
    // leaves it away from the cursor.
    ds.SetRecNo(3000);
    const TBookmark before = ds.GetBookmark();
    ds.Edit();
    ds.FieldByName("name")->SetAsString("changed");
    ds.Post();
    // After the post the update count differs, so the old bookmark resolves by key,
    // here from another window.
    ds.First();
    ds.GotoBookmark(before);
    EXPECT_EQ(ds.FieldByName("id")->AsLargeInt(), 3000);
    const TBookmark after = ds.GetBookmark();
    // It is the same record, but the bookmark also encodes the store's update count, which the
    // post has advanced.
    EXPECT_NE(before, after);
    ds.Last();
    ds.GotoBookmark(after);
    EXPECT_EQ(ds.FieldByName("id")->AsLargeInt(), 3000);
}

// Bookmarks that name no record: forged numbers past the result (also past the signed
// range), garbage, and stale ones whose key no row holds any more. Each fails with the
// dataset's error without paging through the result.
struct TLostBookmarkCase
{
    const char* Name;
    bool Editable;
    // Gets the store's present update count, so that a case can build a bookmark that is current,
    // stale or from a count not reached yet.
    std::function<TBookmark(std::uint32_t updateCount)> Make;
};

void PrintTo(const TLostBookmarkCase& c, std::ostream* os)
{
    *os << c.Name;
}

// Writes by hand the key GetKeyValue gives for the single key field id, as the BookmarkRec tests
// expect it. If the key's encoding changes, this prefix must change with it, or the lost bookmarks
// would fail for the wrong reason.
QByteArray KeyOfId(std::int64_t id)
{
    return QByteArray::fromHex("e6a43d0801") + Int64ToBytes(id);
}

// Builds a bookmark without visiting a record, so count, number and key may contradict each other
// on purpose.
TBookmark EditableMark(std::uint32_t updateCount, std::uint32_t recNo, std::int64_t id)
{
    TBookmarkRec rec;
    rec.Encode(updateCount, recNo, KeyOfId(id));
    return rec.AsBookmark();
}

class LostBookmarks : public ::testing::TestWithParam<TLostBookmarkCase>
{
protected:
    TFieldClassScope FModules;
};

TEST_P(LostBookmarks, FailFastWithTheDatasetsError)
{
    constexpr int Rows = 100'000;
    TPagedTestDataSet ds(Rows, GetParam().Editable);
    ds.Open();
    std::uint32_t updateCount = 0;
    // One post advances the update count, so that n - 1 in the cases below stands for a state the
    // store really had. A read-only dataset has no such count, and its cases ignore the argument.
    if (GetParam().Editable) {
        ds.SetRecNo(50);
        ds.Edit();
        ds.FieldByName("name")->SetAsString("changed");
        ds.Post();
        updateCount = static_cast<TDLBufferedEditableData*>(ds.Store())->UpdateCount();
    }
    const TBookmark mark = GetParam().Make(updateCount);
    // From here on only the loads caused by the search for the lost bookmark are counted.
    ds.Loads.clear();
    try {
        ds.GotoBookmark(mark);
        ADD_FAILURE() << "a lost bookmark was found";
    } catch (const EBookmarkError& e) {
        EXPECT_EQ(e.Message(), "Bookmark not found");
    }
    // At most the window around where the record was: never the whole result.
    EXPECT_LE(ds.Loads.size(), 2u);
    // A forged number must not turn into a request for a window that starts past the result.
    for (const auto& [offset, limit] : ds.Loads)
        EXPECT_LT(offset, Rows);
    EXPECT_FALSE(ds.BookmarkValid(mark));
}

// 0x80000000 counted from 1 is index 0x7FFFFFFF, the largest a signed 32-bit integer holds;
// 0x80000001 is the first number whose index no longer fits. In the editable cases n is the
// current count, so the record number is looked at; n - 1 makes the bookmark stale and brings in
// the key, here 999,999,999, which no row has. A count of n + 7 belongs to no earlier state at
// all.
const TLostBookmarkCase LostBookmarkCases[] = {
    {"NumberPastTheResult", false, [](std::uint32_t) { return CardinalToBytes(100'001); }},
    {"NumberAtTheSignedLimit", false, [](std::uint32_t) { return CardinalToBytes(0x80000000u); }},
    {"NumberPastTheSignedLimit", false, [](std::uint32_t) { return CardinalToBytes(0x80000001u); }},
    {"LargestNumber", false, [](std::uint32_t) { return CardinalToBytes(0xFFFFFFFFu); }},
    {"CurrentNumberPastTheResult", true, [](std::uint32_t n) { return EditableMark(n, 100'001, 1); }},
    {"CurrentNumberAtTheSignedLimit", true, [](std::uint32_t n) { return EditableMark(n, 0x80000000u, 1); }},
    {"CurrentLargestNumber", true, [](std::uint32_t n) { return EditableMark(n, 0xFFFFFFFFu, 1); }},
    {"Garbage", true, [](std::uint32_t) { return TBookmark("not a bookmark at all"); }},
    {"StaleKeyOfNoRow", true, [](std::uint32_t n) { return EditableMark(n - 1, 3000, 999'999'999); }},
    {"StaleKeyAtTheEnd", true, [](std::uint32_t n) { return EditableMark(n - 1, 100'000, 999'999'999); }},
    {"CountFromNoEarlierState", true, [](std::uint32_t n) { return EditableMark(n + 7, 3000, 999'999'999); }},
};
INSTANTIATE_TEST_SUITE_P(Cases, LostBookmarks, ::testing::ValuesIn(LostBookmarkCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A record moves by at most one place per change the store counted: a stale bookmark is
// found near its old number, also in a window not loaded.
TEST_F(PagedBookmarks, StaleBookmarkFindsItsRecordMovedByOnePlace)
{
    TPagedTestDataSet ds(100'000, true);
    ds.Open();
    ds.SetRecNo(50);
    ds.Edit();
    ds.FieldByName("name")->SetAsString("changed");
    ds.Post();
    // The post on record 50 serves only to raise this count by a change; the bookmark below is
    // dated one step earlier and points to a record far outside the window around 50.
    const std::uint32_t now = static_cast<TDLBufferedEditableData*>(ds.Store())->UpdateCount();
    // Made before the post, when id 3001 stood one place later than now.
    ds.GotoBookmark(EditableMark(now - 1, 3002, 3001));
    EXPECT_EQ(ds.FieldByName("id")->AsLargeInt(), 3001);
    EXPECT_EQ(ds.RecNo(), 3001);
}

// The bookmark a stored record gives in place (as the grid collects its selection) is the
// one the cursor gives on that record, in the first window and in one further on.
TEST_F(PagedBookmarks, ARecordsBookmarkInTheStoreIsTheCursorsOnIt)
{
    for (const bool editable : {false, true}) {
        TPagedTestDataSet ds(10'000, editable);
        ds.Open();
        // 1, 2, 300 and 512 lie in the first window, with 512 its last record; the others need a
        // later window, and 7000 and 7001 are neighbours there.
        for (const int recNo : {1, 2, 300, 512, 7000, 7001, 7200}) {
            SCOPED_TRACE(testing::Message() << (editable ? "editable " : "read-only ") << recNo);
            ds.SetRecNo(recNo);
            const TBookmark cursor = ds.GetBookmark();
            const TBookmark inPlace = ds.GetBookmarkForRecNo(recNo);
            // Compared as hex so that a mismatch prints readably.
            EXPECT_EQ(inPlace.toHex(), cursor.toHex());
            // Steps off the record first, otherwise GotoBookmark could succeed without moving.
            // Record 1 is left for 2, the others for 1.
            ds.SetRecNo(recNo == 1 ? 2 : 1);
            ds.GotoBookmark(inPlace);
            EXPECT_EQ(ds.FieldByName("id")->AsLargeInt(), recNo);
        }
    }
}

TEST(BookmarkRec, KeyValueOfNullAndValueFields)
{
    TFieldClassScope modules;
    TPagedTestDataSet ds(10, true);
    ds.Open();
    // The key follows the order of this list, not that of the field definitions, so name is
    // written before id.
    ds.SetKeyFieldNames("name;id");
    ds.Edit();
    ds.FieldByName("name")->Clear();
    // During the edit this is the record being edited, so the key already sees the cleared name.
    TDLRecData* rec = GetActiveRecData(&ds);
    auto* bookmark = static_cast<TBufferedEditableBookmarkData*>(rec->BookmarkData());
    const QByteArray key = bookmark->GetKeyValue();
    // Four leading bytes, one byte 00 for the NULL name with nothing after it, then 01 and the
    // eight bytes of id 1: 4 + 1 + 1 + 8 = 14.
    EXPECT_EQ(key.size(), 14);
    EXPECT_EQ(key.toHex(), QByteArray("e6a43d080001") + QByteArray("0100000000000000"));
    ds.Cancel();
}

// A record's key and bookmark follow the key field list as it changes, and the bookmark
// is the encoding of the record's number and key.
TEST(BookmarkRec, KeyAndBookmarkFollowTheKeyFieldNames)
{
    TFieldClassScope modules;
    TPagedTestDataSet ds(10, true);
    ds.Open();
    ds.SetRecNo(3);
    TDLRecData* rec = GetActiveRecData(&ds);
    auto* bookmark = static_cast<TBufferedEditableBookmarkData*>(rec->BookmarkData());
    const auto* store = static_cast<TDLBufferedEditableData*>(ds.Store());
    // The part for id 3: a byte 01 for a value present, then the 64-bit number with its lowest
    // byte first.
    const QByteArray id = QByteArray("01") + QByteArray("0300000000000000");
    // An empty list leaves just the leading bytes, and a field named twice is written twice.
    for (const auto& [names, hex] :
         std::vector<std::pair<const char*, QByteArray>>{{"id", QByteArray("e6a43d08") + id},
                                                         {"", QByteArray("e6a43d08")},
                                                         {"id;id", "e6a43d08" + id + id}}) {
        SCOPED_TRACE(names);
        // The list changes while the dataset is open, and the same bookmark object is asked again;
        // a key kept from the previous list would show here.
        ds.SetKeyFieldNames(QString::fromLatin1(names));
        EXPECT_EQ(bookmark->GetKeyValue().toHex(), hex);
        TBookmarkRec expected;
        expected.Encode(store->UpdateCount(), bookmark->RecNo(), bookmark->GetKeyValue());
        EXPECT_EQ(bookmark->GetBookmark().toHex(), expected.AsBookmark().toHex());
    }
}

TEST(BookmarkRec, OrderIsTotalAndMalformedBytesAreInvalid)
{
    TBookmarkRec a, b, c;
    // The update count decides first, so count 1 with number 5 comes before count 2 with number 1.
    // The letters x and y are no hex digits, so they end the \x08 escape instead of becoming part
    // of it.
    a.Encode(1, 5, "\xE6\xA4\x3D\x08x");
    b.Encode(2, 1, "\xE6\xA4\x3D\x08");
    c.Encode(2, 1, "\xE6\xA4\x3D\x08y");
    EXPECT_LT(a.CompareTo(b), 0);
    EXPECT_LT(b.CompareTo(c), 0); // a prefix key comes first, never ties
    EXPECT_LT(a.CompareTo(c), 0);
    EXPECT_EQ(c.CompareTo(c), 0);
    TBookmarkRec d;
    QByteArray truncated = c.AsBookmark();
    // One byte short at the end: the beginning still looks right, so the decoder has to notice the
    // missing length.
    truncated.chop(1);
    d.Decode(truncated);
    EXPECT_FALSE(d.IsValid());
    QByteArray wrongMagic = c.AsBookmark();
    wrongMagic[0] = 0;
    d.Decode(wrongMagic);
    EXPECT_FALSE(d.IsValid());
}

// --- Editing -----------------------------------------------------------------------

using ListEditing = TDataSetFixture;

// The hidden columns of an earlier statement go before the next open.
TEST_F(ListEditing, RemovingAFieldFreesItOnlyWhileClosed)
{
    TListTestDataSet ds;
    TField* extra = ds.CreateField(QStringLiteral("extra"), ftLargeint);
    const int count = ds.FieldCount();
    // Removing a null field is accepted and changes nothing.
    ds.RemoveField(nullptr);
    EXPECT_EQ(ds.FieldCount(), count);
    ds.RemoveField(extra);
    EXPECT_EQ(ds.FieldCount(), count - 1);
    EXPECT_EQ(ds.FindField(QStringLiteral("extra")), nullptr);
    ds.Open();
    const int open = ds.FieldCount();
    // An open dataset refuses the removal and keeps its field, as the unchanged count shows.
    EXPECT_THROW(ds.RemoveField(ds.Fields(0)), EDatabaseError);
    EXPECT_EQ(ds.FieldCount(), open);
}

TEST_F(ListEditing, InsertAppendEditDeleteAndCancel)
{
    TListTestDataSet ds;
    ds.Open();
    EXPECT_TRUE(ds.IsEmpty());
    ds.Add(1, "one");
    ds.Add(3, "three");
    ds.First();
    ds.Next();
    // Insert puts the new record before the current one. The cursor is on id 3, so id 2 lands
    // between 1 and 3.
    ds.Insert();
    ds.FieldByName("id")->SetAsLargeInt(2);
    ds.FieldByName("name")->SetAsString("two");
    ds.Post();
    std::vector<std::int64_t> ids;
    for (ds.First(); !ds.Eof(); ds.Next())
        ids.push_back(ds.FieldByName("id")->AsLargeInt());
    EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 2, 3}));
    ds.First();
    ds.Edit();
    ds.FieldByName("name")->SetAsString("uno");
    // Cancel drops the new text, and the record must read "one" again from the store.
    ds.Cancel();
    EXPECT_EQ(ds.FieldByName("name")->AsString(), QStringLiteral("one"));
    // Deleting the first record leaves the cursor on the one that followed it, id 2.
    ds.Delete();
    EXPECT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(ds.FieldByName("id")->AsLargeInt(), 2);
}

TEST_F(ListEditing, EmptyTextIsNotNullAndWideTextIsCutToSize)
{
    TListTestDataSet ds;
    ds.Open();
    ds.Append();
    ds.FieldByName("name")->SetAsString("");
    EXPECT_FALSE(ds.FieldByName("name")->IsNull());
    // The field holds 10 characters, so the 15 letters are cut after "j" when set, without an
    // error and before any post.
    ds.FieldByName("name")->SetAsString("abcdefghijklmno");
    EXPECT_EQ(ds.FieldByName("name")->AsString(), QStringLiteral("abcdefghij"));
    ds.FieldByName("name")->Clear();
    EXPECT_TRUE(ds.FieldByName("name")->IsNull());
    ds.Post();
}

TEST_F(ListEditing, GuidReadsAsBracedTextAndRefusesMalformedText)
{
    TListTestDataSet ds;
    ds.Open();
    ds.Append();
    TField* uid = ds.FieldByName("uid");
    uid->SetAsString("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
    EXPECT_EQ(uid->AsString(), QStringLiteral("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}"));
    // The text is refused before the stored value is touched, so the earlier GUID is still there
    // on the next line.
    EXPECT_THROW(uid->SetAsString("{not a guid}"), EConvertError);
    EXPECT_EQ(uid->AsString(), QStringLiteral("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}"));
    ds.Post();
}

TEST_F(ListEditing, FailingPostAtCloseIsReportedThenCancelled)
{
    QStringList reported;
    // The call returns the handler in force before. It must be put back at the end, because this
    // lambda refers to the local list, which dies with the test.
    auto previous = SetApplicationExceptionHandler([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const Exception& ex) {
            reported << ex.Message();
        }
    });
    {
        TListTestDataSet ds;
        ds.Open();
        // Makes the post attempted by Close fail. The error has to reach the handler and not the
        // caller, and the dataset must still end up closed.
        ds.BeforePost = [](TDataSet*) { throw Exception("disk full"); };
        ds.Append();
        ds.FieldByName("id")->SetAsLargeInt(9);
        ds.Close();
        EXPECT_FALSE(ds.Active());
    }
    SetApplicationExceptionHandler(previous);
    EXPECT_EQ(reported, QStringList{QStringLiteral("disk full")});
}

TEST_F(ListEditing, ReadOnlyAndClosedDatasetsRefuseWithClearMessages)
{
    TListTestDataSet ds;
    try {
        ds.Edit();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot perform this operation on a closed dataset"));
    }
    // Set before the open; Append then fails on the read-only state, no longer on the closed one.
    ds.SetReadOnly(true);
    ds.Open();
    try {
        ds.Append();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot modify a read-only dataset"));
    }
    try {
        (void)ds.FieldByName("nope");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Field 'nope' not found"));
    }
}

TEST_F(ListEditing, BlobStreamWritesOnCloseAndBlobOfNoRecordIsNotNull)
{
    TListTestDataSet ds;
    ds.Open();
    EXPECT_FALSE(ds.FieldByName("data")->IsNull()); // no record: not NULL
    ds.Append();
    ds.FieldByName("data")->SetAsBytes("12345");
    // Five bytes hold two whole 16-bit characters; the odd byte at the end is left out of the
    // text.
    EXPECT_EQ(static_cast<TBlobField*>(ds.FieldByName("data"))->AsWideString().size(), 2);
    ds.Post();
    EXPECT_EQ(ds.FieldByName("data")->AsBytes(), QByteArray("12345"));
    try {
        auto stream = ds.CreateBlobStream(ds.FieldByName("data"), TBlobStreamMode::bmWrite);
        FAIL();
    } catch (const Exception& e) {
        // After the post the dataset is only browsing, so a write stream is refused. The blank at
        // the end belongs to the expected message.
        EXPECT_EQ(e.Message(), QStringLiteral("Not editing "));
    }
    // id is no blob field, so even a stream for reading is refused.
    EXPECT_THROW((void)ds.CreateBlobStream(ds.FieldByName("id"), TBlobStreamMode::bmRead), Exception);
}

// SetAsBytes stores the bytes without a stream: what it leaves and what it refuses must be
// what a write stream leaves and refuses, case by case.
TEST_F(ListEditing, BlobBytesWrittenDirectlyAsAWriteStreamWritesThem)
{
    enum class TWay : std::uint8_t
    {
        Setter,
        Stream
    };
    // What a write leaves behind, collected after success and after refusal alike, so that the two
    // ways can be compared member by member.
    struct TOutcome
    {
        QString Error;
        QByteArray Bytes;
        bool Null = true;
        bool FieldModified = false;
        bool RecordModified = false;
    };
    // Runs one write on a fresh dataset with one record, so no run sees the flags or bytes of
    // another. A browse state needs no step of its own: after Add the dataset is already browsing.
    const auto write = [](TWay way, TDataSetState state, bool readOnly, const QByteArray& bytes) {
        TListTestDataSet ds;
        ds.Open();
        ds.Add(1, QStringLiteral("a"));
        if (state == dsEdit)
            ds.Edit();
        else if (state == dsInsert)
            ds.Append();
        auto* field = static_cast<TBlobField*>(ds.FieldByName("data"));
        field->SetReadOnly(readOnly);
        // Clears the field's mark after the edit has begun; what it shows afterwards comes from
        // the write alone.
        field->SetModified(false);
        TOutcome outcome;
        try {
            if (way == TWay::Setter) {
                field->SetAsBytes(bytes);
            } else {
                auto stream = ds.CreateBlobStream(field, TBlobStreamMode::bmWrite);
                stream->write(bytes);
                // The stream hands over its bytes on closing, so the close has to stand inside the
                // try block along with the write.
                stream->close();
            }
        } catch (const Exception& e) {
            outcome.Error = e.Message();
        }
        // Read after an exception too: a refused write must leave bytes and flags as the other way
        // leaves them.
        outcome.Bytes = field->AsBytes();
        outcome.Null = field->IsNull();
        outcome.FieldModified = field->Modified();
        outcome.RecordModified = ds.Modified();
        return outcome;
    };
    struct TCase
    {
        const char* Name;
        TDataSetState State;
        bool ReadOnly;
        QByteArray Bytes;
    };
    // The first value starts with a zero byte, so its length of 8 is given explicitly; a plain
    // literal would be taken as empty.
    const TCase cases[] = {
        {"edit", dsEdit, false, QByteArray("\0\1bytes\xff", 8)},
        {"insert", dsInsert, false, QByteArray("new")},
        {"empty", dsEdit, false, QByteArray()},
        {"large", dsInsert, false, QByteArray(100'000, 'x')},
        {"browse", dsBrowse, false, QByteArray("refused")},
        {"read-only field", dsEdit, true, QByteArray("refused")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TOutcome direct = write(TWay::Setter, c.State, c.ReadOnly, c.Bytes);
        const TOutcome streamed = write(TWay::Stream, c.State, c.ReadOnly, c.Bytes);
        EXPECT_EQ(direct.Error, streamed.Error);
        EXPECT_EQ(direct.Bytes, streamed.Bytes);
        EXPECT_EQ(direct.Null, streamed.Null);
        EXPECT_EQ(direct.FieldModified, streamed.FieldModified);
        EXPECT_EQ(direct.RecordModified, streamed.RecordModified);
        // Comparing the two ways would also pass if both failed alike, so success is pinned as
        // well: a write must fail exactly when browsing or when the field is read-only.
        EXPECT_EQ(direct.Error.isEmpty(), c.State != dsBrowse && !c.ReadOnly);
        if (direct.Error.isEmpty()) {
            EXPECT_EQ(direct.Bytes, c.Bytes);
        }
    }
}

// --- Data links --------------------------------------------------------------------

class TCountingLink : public TDataLink
{
public:
    // Scrolls and changes are counted apart because a link hears of a cursor move through one
    // event or the other.
    int Changes = 0;
    int Scrolls = 0;

protected:
    void DataSetChanged() override { ++Changes; }
    void DataSetScrolled(int) override { ++Scrolls; }
};

TEST_F(ListEditing, LinksHearEventsAndForgetAFreedDataset)
{
    TCountingLink link;
    TDataSource source;
    link.SetDataSource(&source);
    {
        TListTestDataSet ds;
        source.SetDataSet(&ds);
        ds.Open();
        EXPECT_TRUE(link.Active());
        ds.Add(1, "a");
        ds.Add(2, "b");
        ds.First();
        // Opening and adding records have raised the counters already; the checks below start from
        // zero.
        link.Changes = link.Scrolls = 0;
        ds.Next();
        // One step must be heard exactly once, by whichever of the two events.
        EXPECT_EQ(link.Scrolls + link.Changes, 1);
        ds.DisableControls();
        ds.First();
        ds.Next();
        // First and Next ran while the controls were disabled, so the total is still the one from
        // before.
        EXPECT_EQ(link.Scrolls + link.Changes, 1);
        ds.EnableControls();
        EXPECT_EQ(link.Changes, 1); // one change for everything held back
        EXPECT_TRUE(source.IsLinkedTo(&ds));
    }
    // The dataset has been destroyed at the end of the block; the source must not keep a pointer
    // to it.
    EXPECT_EQ(source.DataSet(), nullptr);
    EXPECT_FALSE(link.Active());
}

// --- Filtering and search over the paged store -------------------------------------

using PagedFiltering = TDataSetFixture;

TEST_F(PagedFiltering, NumbersAcceptedRecordsAcrossWindows)
{
    TPagedTestDataSet ds(2000, false);
    ds.Open();
    // Accepts ids 1996 to 2000 and id 3, six records from both ends of the data, so the count
    // needs windows far apart.
    ds.SetFilterText("id > 1995 OR id = 3");
    ds.SetFiltered(true);
    EXPECT_EQ(ds.RecordCount(), 6);
    std::vector<std::int64_t> ids;
    for (ds.First(); !ds.Eof(); ds.Next())
        ids.push_back(ds.FieldByName("id")->AsLargeInt());
    EXPECT_EQ(ids, (std::vector<std::int64_t>{3, 1996, 1997, 1998, 1999, 2000}));
}

TEST_F(PagedFiltering, MissingFieldOrMalformedFilterRejectsEveryRecord)
{
    // The third filter starts with a valid condition that record 1 meets; the rest after it must
    // spoil the whole filter instead of being ignored.
    for (const char* filter : {"nosuch = 1", "id = = 1", "id = 1 junk"}) {
        TPagedTestDataSet ds(50, false);
        ds.Open();
        ds.SetFilterText(filter);
        ds.SetFiltered(true);
        EXPECT_EQ(ds.RecordCount(), 0) << filter;
        EXPECT_TRUE(ds.Eof()) << filter;
    }
}

TEST_F(PagedFiltering, LocateFindsAcrossWindowsAndLookupKeepsPositionOnMiss)
{
    TPagedTestDataSet ds(10'000'000, false);
    ds.Open();
    EXPECT_TRUE(ds.Locate("id", TVariant(std::int32_t(2500)), 0)); // 32-bit key matches 64-bit field
    EXPECT_EQ(ds.FieldByName("name")->AsString(), QStringLiteral("row2500"));
    // The search is bounded by the last argument and does not reach id 4000; a miss leaves the
    // cursor on the record found before.
    EXPECT_FALSE(ds.LocateWithin("id", TVariant(4000), 0, 10));
    EXPECT_EQ(ds.FieldByName("id")->AsLargeInt(), 2500);
    // The number of key values must match the number of fields, otherwise nothing is found.
    EXPECT_FALSE(ds.Locate("id;name", TVariant(7), 0)); // two fields, one value
    EXPECT_EQ(ds.Lookup("id", TVariant(7), "name").AsString(), QStringLiteral("row7"));
    // A miss reads the whole result, so this part uses 2000 records instead of ten million.
    TPagedTestDataSet small(2000, false);
    small.Open();
    small.SetRecNo(1500);
    EXPECT_TRUE(small.Lookup("id", TVariant(-5), "name").IsNull()); // a miss scans every window
    // Lookup had to read through other windows and must return to record 1500 with its values.
    EXPECT_EQ(small.FieldByName("id")->AsLargeInt(), 1500);
}

// A paged dataset whose source answers searches itself, counting the windows the scan
// would read.
class TSearchingDataSet : public TPagedTestDataSet
{
public:
    using TPagedTestDataSet::TPagedTestDataSet;
    // The test sets the answer and the record number beforehand; Questions tells it whether the
    // dataset asked at all.
    TLocateAnswer Answer = TLocateAnswer::Unknown;
    int AnswerRecNo = 0;
    int Questions = 0;

protected:
    TLocateAnswer LocateInSource(const std::vector<TField*>& fields, const std::vector<TVariant>& keyValues,
                                 TLocateOptions, int& recNo) override
    {
        ++Questions;
        EXPECT_EQ(fields.size(), keyValues.size());
        // Filled in for each kind of answer, so a number that comes with Missing or Unknown must
        // be disregarded by the caller.
        recNo = AnswerRecNo;
        return Answer;
    }
};

struct TSourceSearchCase
{
    const char* Name;
    TLocateAnswer Answer;
    int AnswerRecNo;
    std::int64_t Key;
    bool Found;
    std::int64_t LandsOn; // the id of the record the cursor is on afterwards
    // A generous 100 in the scanning cases only sets an upper bound; the tight bounds of 2 and 3
    // are what prove that no scan took place.
    std::size_t MaxLoads; // windows read, the first one included
};

const TSourceSearchCase SourceSearchCases[] = {
    // A miss the source knows of reads no window and stays where it was.
    {"MissingScansNothing", TLocateAnswer::Missing, 0, -5, false, 700, 2},
    // A record number the source knows is a jump, not a scan of 19 windows.
    {"AtRecNoJumps", TLocateAnswer::AtRecNo, 9000, 9000, true, 9000, 3},
    // A wrong record number costs the scan and still finds the record.
    {"WrongRecNoFallsBackToTheScan", TLocateAnswer::AtRecNo, 8000, 1200, true, 1200, 100},
    {"UnknownScans", TLocateAnswer::Unknown, 0, 1200, true, 1200, 100},
};

// Takes the parameter through WithParamInterface because TDataSetFixture already derives from
// GoogleTest's Test; TestWithParam would bring in that base a second time.
class SourceSearch : public TDataSetFixture, public ::testing::WithParamInterface<TSourceSearchCase>
{};

TEST_P(SourceSearch, LocateAsksTheSourceBeforeScanning)
{
    const TSourceSearchCase& c = GetParam();
    TSearchingDataSet ds(10'000, false);
    ds.Open();
    // Stands on a record that matches none of the keys, since a match on the current record would
    // be found without asking the source.
    ds.SetRecNo(700);
    ds.Answer = c.Answer;
    ds.AnswerRecNo = c.AnswerRecNo;
    ds.Loads.clear();
    EXPECT_EQ(ds.Locate("id", TVariant(c.Key), 0), c.Found);
    // The source is asked once per search, also when its answer turns out wrong and the scan takes
    // over.
    EXPECT_EQ(ds.Questions, 1);
    EXPECT_EQ(ds.FieldByName("id")->AsLargeInt(), c.LandsOn);
    EXPECT_LE(ds.Loads.size(), c.MaxLoads);
}

INSTANTIATE_TEST_SUITE_P(Cases, SourceSearch, ::testing::ValuesIn(SourceSearchCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(PagedFiltering, TheSourceIsNotAskedWhenTheCurrentRecordMatches)
{
    TSearchingDataSet ds(100, false);
    ds.Open();
    ds.SetRecNo(40);
    ds.Answer = TLocateAnswer::Missing;
    EXPECT_TRUE(ds.Locate("id", TVariant(40), 0));
    // The current record is compared first and matches, so the contrary answer of the source is
    // not even requested.
    EXPECT_EQ(ds.Questions, 0);
    // Id 41 does exist in the data, but a source that answers Missing is believed and no scan
    // checks it.
    EXPECT_TRUE(ds.Lookup("id", TVariant(41), "name").IsNull()) << "the source said no record has it";
    EXPECT_EQ(ds.FieldByName("id")->AsLargeInt(), 40);
}

TEST_F(PagedFiltering, AMasterLinkWakesOnceTheMasterHasItsFields)
{
    // The master's fields are made while it opens, from its definitions.
    TPagedTestDataSet master(100, false);
    TDataSource source;
    source.SetDataSet(&master);
    TMasterDataLink link;
    // The names are given before the master has any fields, so they can only be resolved later, in
    // the order listed here.
    link.SetFieldNames(QStringLiteral("name;id"));
    std::vector<QString> seen;
    link.OnMasterChange = [&] { seen.push_back(link.Fields().at(0)->AsString()); };
    // The master is still closed, so connecting the source must not activate the link.
    link.SetDataSource(&source);
    EXPECT_FALSE(link.Active());
    master.Open();
    EXPECT_TRUE(link.Active());
    ASSERT_EQ(link.Fields().size(), 2u);
    EXPECT_EQ(link.Fields()[1]->FieldName(), QStringLiteral("id"));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), QStringLiteral("row1"));
    master.Next();
    EXPECT_EQ(seen.back(), QStringLiteral("row2"));
    master.Close();
    EXPECT_FALSE(link.Active());
    // Closing the master ends its fields, so the link must drop its pointers to them and not just
    // turn inactive.
    EXPECT_TRUE(link.Fields().empty());
}

// --- Records and the blob cache ----------------------------------------------------

struct TBlobCacheFixture : TDataSetFixture
{};

TEST_F(TBlobCacheFixture, EvictsOldReloadableBlobsButNeverEdits)
{
    // The process's cache bound scaled down: three 100 KiB values pass 256 KiB.
    TBlobCache cache(256 * 1024);
    const std::int64_t processBytes = ProcessBlobCache().TotalSize();
    TListTestDataSet ds;
    ds.Open();
    // Put in place before the first record gets a blob, so that all of them are counted in this
    // cache and none in the process's.
    ds.Store()->SetBlobCache(cache);
    TField* data = ds.FieldByName("data");
    // The caller owns a record made this way. Being declared after the dataset, these are
    // destroyed before it and its store.
    TOwned<TDLRecData> a(ds.Store()->CreateRecData(&CreateRecDataOf<TDLRecData>));
    TOwned<TDLRecData> b(ds.Store()->CreateRecData(&CreateRecDataOf<TDLRecData>));
    TOwned<TDLRecData> c(ds.Store()->CreateRecData(&CreateRecDataOf<TDLRecData>));
    const QByteArray hundred(100 * 1024, 'x');
    a->SetRawData(data, hundred);
    a->SetHasData(data, true);
    a->SetModified(data, true); // an unposted edit
    b->SetRawData(data, hundred);
    b->SetHasData(data, true);
    c->SetRawData(data, hundred);
    // 300 KiB held, but the oldest is an unposted edit: nothing may go.
    EXPECT_EQ(cache.TotalSize(), 3 * hundred.size());
    EXPECT_EQ(a->GetRawData(data).size(), hundred.size());
    // b could be loaded again, yet it stays too, because the unposted edit in a is older.
    EXPECT_TRUE(b->GetFullData(data));
    // Posted and reloadable now: the next store drops the oldest holder only.
    a->ClearModifiedFlag();
    // Storing c again triggers the cleanup. Dropping a brings 300 KiB down to 200 KiB, which is
    // below the bound, so b may stay.
    c->SetRawData(data, hundred);
    EXPECT_FALSE(a->GetFullData(data));
    // The record still knows that a holds a value although its bytes are gone; that is what sets a
    // dropped blob apart from NULL.
    EXPECT_TRUE(a->GetHasData(data));
    EXPECT_TRUE(b->GetFullData(data));
    EXPECT_TRUE(c->GetFullData(data));
    TOwned<TDLRecData> big(ds.Store()->CreateRecData(&CreateRecDataOf<TDLRecData>));
    big->SetRawData(data, QByteArray(cache.Limit() + 1, 'y'));
    EXPECT_TRUE(big->GetFullData(data));                     // the value just stored is never dropped at once
    EXPECT_EQ(ProcessBlobCache().TotalSize(), processBytes); // the store's own cache counted it all
}

TEST_F(TBlobCacheFixture, RecordFlagsCompareAndStreamForm)
{
    TListTestDataSet ds;
    ds.Open();
    TField* id = ds.FieldByName("id");
    TField* name = ds.FieldByName("name");
    TOwned<TDLRecData> r(ds.Store()->CreateRecData(&CreateRecDataOf<TDLRecData>));
    TOwned<TDLRecData> s(ds.Store()->CreateRecData(&CreateRecDataOf<TDLRecData>));
    EXPECT_FALSE(r->GetHasData(id));
    EXPECT_FALSE(r->GetFullData(id));
    // A null pointer stores NULL. The field then counts as changed and fully known, although it
    // has no data.
    r->SetField(id, nullptr);
    EXPECT_TRUE(r->GetModified(id));
    EXPECT_TRUE(r->GetFullData(id));
    // Uses the value 0, so a comparison that took NULL for zero would report the two as equal.
    s->SetRawData(id, Int64ToBytes(0));
    s->SetHasData(id, true);
    EXPECT_LT(r->CompareTo(s.get(), id), 0); // NULL first
    // U+0100 is stored as the bytes 00 01 and U+00FF as FF 00 with the low byte first, so
    // comparing bytes would turn the order round.
    r->SetAsString(name, QString(QChar(0x0100)));
    r->SetHasData(name, true);
    s->SetAsString(name, QString(QChar(0x00FF)));
    s->SetHasData(name, true);
    EXPECT_GT(r->CompareTo(s.get(), name), 0); // by code units, not by bytes
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    r->SaveToStream(stream);
    // Loading starts at the stream's present position, which after saving is the end.
    stream.seek(0);
    s->LoadFromStream(stream);
    EXPECT_EQ(s->GetAsString(name), QString(QChar(0x0100)));
    QBuffer truncated;
    // Seven bytes are too few for the record, so the load has to report the early end.
    truncated.setData(stream.data().left(7));
    truncated.open(QIODevice::ReadOnly);
    try {
        s->LoadFromStream(truncated);
        FAIL();
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Stream read error"));
    }
}

// Text fields hand back the code units they hold: U+FEFF and U+FFFE at the start are
// text, not byte-order marks.
TEST(WideStringFieldText, KeepsTheCodeUnitsAsStored)
{
    TRowsDataSet dataSet({{"t", ftWideString, 20}});
    dataSet.Open();
    dataSet.Edit();
    TField* field = dataSet.FieldByName(QStringLiteral("t"));
    // The last text ends in a lone surrogate, which a conversion through another encoding would
    // replace.
    for (const QString& text : {u"\uFEFFabc"_qs, u"\uFFFEabc"_qs, u"\uFEFF"_qs, u"a\xD800"_qs}) {
        field->SetAsString(text);
        EXPECT_EQ(field->AsString(), text);
    }
}

// --- Values held in place and in shared arrays --------------------------------------

// Lengths on both sides of what a record holds in place survive every way a value moves
// between records, whichever length it replaces.
TEST_F(TBlobCacheFixture, ValuesOfEveryLengthSurviveEveryCopy)
{
    TListTestDataSet ds;
    ds.Open();
    TField* data = ds.FieldByName("data");
    TField* name = ds.FieldByName("name");
    TOwned<TDLRecData> r(ds.Store()->CreateRecData(&CreateRecDataOf<TDLRecData>));
    TOwned<TDLRecData> s(ds.Store()->CreateRecData(&CreateRecDataOf<TDLRecData>));
    const int inPlace = int(TRecordValue::InlineCapacity);
    // The order matters: the same records are reused, so a short value replaces a long one and the
    // other way round, crossing the limit of what is held in place in both directions.
    const int lengths[] = {0, 1, 8, inPlace - 1, inPlace, inPlace + 1, 300, 5, inPlace + 1, inPlace};
    for (const int length : lengths) {
        SCOPED_TRACE(length);
        // The pattern depends on the length, so bytes left over from the previous round would show
        // in the comparison.
        QByteArray bytes(length, Qt::Uninitialized);
        for (int i = 0; i < length; ++i)
            bytes[i] = char(i * 7 + length);
        r->SetRawData(data, bytes);
        r->SetHasData(data, true);
        r->SetAsString(name, QString::fromLatin1(bytes.toHex().left(length)));
        EXPECT_EQ(r->GetRawData(data), bytes);
        // The view onto the record's storage must show the same bytes as the copy that GetRawData
        // returns.
        EXPECT_EQ(r->RawDataAt(r->GetFieldIndex(data)), QByteArrayView(bytes));
        s->Assign(r.get());
        EXPECT_EQ(s->GetRawData(data), bytes);
        EXPECT_EQ(s->CompareTo(r.get(), name), 0);
        // data is the record's only blob field, so the total equals the length of its value; the
        // name does not count.
        EXPECT_EQ(s->TotalBlobSize(), length);
        TOwned<TDLRecData> t(ds.Store()->CreateRecData(&CreateRecDataOf<TDLRecData>));
        t->CopyFieldFrom(s.get(), data, data);
        EXPECT_EQ(t->GetRawData(data), bytes);
        QBuffer stream;
        stream.open(QIODevice::ReadWrite);
        s->SaveToStream(stream);
        stream.seek(0);
        t->LoadFromStream(stream);
        EXPECT_EQ(t->GetRawData(data), bytes);
        EXPECT_EQ(t->GetAsString(name), r->GetAsString(name));
        // A copy taken before a change keeps what it had.
        const QByteArray before = s->GetRawData(data);
        // Three bytes more than before, so a value that filled the place in the record now has to
        // move into an array.
        s->SetRawData(data, QByteArray(length + 3, 'z'));
        EXPECT_EQ(before, bytes);
        // A value replaced by a part of itself.
        const int index = s->GetFieldIndex(data);
        // This view points into the record's own storage. StoreAt must copy the bytes before it
        // gives that storage up, since here the source is part of the value being replaced.
        const QByteArrayView own = s->RawDataAt(index);
        // Limited to the size held in place, so a long value in an array shrinks into the record
        // itself, the case where the source could vanish first.
        const int tail = std::min(length, inPlace);
        s->StoreAt(index, s->FlagsAt(index), own.data() + own.size() - tail, tail);
        EXPECT_EQ(s->GetRawData(data), QByteArray(length + 3, 'z').right(tail));
    }
}

// A value's own array takes new bytes in place only where they fit after its start: an
// array taken over with room before its start, or one a copy still shares, is replaced,
// and a part of the value itself moves within its array.
TEST(RecordValueTest, AnArrayIsWrittenInPlaceOnlyWhereTheBytesFit)
{
    TRecordValue value;
    QByteArray taken(200, 'a');
    taken.remove(0, 100); // room before the start, none after it
    value.Set(taken);
    // Gives up the second reference. While the array was shared it would be replaced anyway, and
    // the case of room lying only before the start would not be reached.
    taken = QByteArray();
    // 150 bytes would fit into an array made for 200, but not into the 100 that remain after its
    // start.
    const QByteArray longer(150, 'b');
    value.Set(longer.constData(), longer.size());
    EXPECT_EQ(value.Bytes(), longer);

    const QByteArray copy = value.Bytes();
    // 140 bytes would fit where 150 were, but the copy still refers to that array, so writing
    // there would change the copy as well.
    const QByteArray other(140, 'c');
    value.Set(other.constData(), other.size());
    EXPECT_EQ(copy, longer);
    EXPECT_EQ(value.Bytes(), other);

    const QByteArray mixed = QByteArray(100, 'd') + QByteArray(40, 'e');
    value.Set(mixed.constData(), mixed.size());
    const QByteArrayView own = value.View();
    // Bytes 60 to 139 move to 0 to 79. Source and target overlap in 60 to 79, so the move has to
    // allow for overlap; the result is 40 times d followed by 40 times e.
    value.Set(own.data() + 60, 80);
    EXPECT_EQ(value.Bytes(), mixed.right(80));
}

// The blob cache links its records in place: taking one out of the middle, or a record
// whose bytes were all dropped, leaves the others and the total right.
TEST_F(TBlobCacheFixture, RecordsLeaveTheCacheFromAnywhereInIt)
{
    // The bound leaves room for the four values of 200 bytes, so nothing is dropped until the big
    // one arrives.
    TBlobCache cache(1000);
    TListTestDataSet ds;
    ds.Open();
    ds.Store()->SetBlobCache(cache);
    TField* data = ds.FieldByName("data");
    std::vector<TOwned<TDLRecData>> records;
    for (int i = 0; i < 4; ++i) {
        records.emplace_back(ds.Store()->CreateRecData(&CreateRecDataOf<TDLRecData>));
        records.back()->SetRawData(data, QByteArray(200, char('a' + i)));
        records.back()->SetHasData(data, true);
    }
    EXPECT_EQ(cache.TotalSize(), 800);
    // Destroys a record from the middle of the links; its neighbours must be joined again and its
    // 200 bytes taken off.
    records[1].reset();
    EXPECT_EQ(cache.TotalSize(), 600);
    // An empty value takes the record's bytes out of the total while the record itself lives on.
    records[2]->SetRawData(data, QByteArray());
    EXPECT_EQ(cache.TotalSize(), 400);
    // 400 + 700 passes the limit: the oldest reloadable values go, newest spared.
    TOwned<TDLRecData> big(ds.Store()->CreateRecData(&CreateRecDataOf<TDLRecData>));
    big->SetRawData(data, QByteArray(700, 'q'));
    EXPECT_FALSE(records[0]->GetFullData(data));
    EXPECT_FALSE(cache.Contains(records[0].get()));
    EXPECT_TRUE(cache.Contains(big.get()));
    EXPECT_TRUE(records[3]->GetFullData(data));
    // 1100 bytes less the 200 of the oldest make 900, which is within the bound, so records[3]
    // keeps its value.
    EXPECT_EQ(cache.TotalSize(), 900);
    records.clear();
    big.reset();
    // Destroying the remaining records must bring the total back to exactly zero, also for
    // records[0], whose bytes had gone earlier.
    EXPECT_EQ(cache.TotalSize(), 0);
}

// Records made on one thread and freed on another, or after their thread ended, give
// their blocks back safely.
TEST_F(TBlobCacheFixture, RecordsMayOutliveTheThreadThatMadeThem)
{
    TListTestDataSet ds;
    ds.Open();
    TField* name = ds.FieldByName("name");
    // Plain pointers, because the test itself decides on which thread each record is freed.
    std::vector<TDLRecData*> made;
    std::thread maker([&] {
        for (int i = 0; i < 200; ++i) {
            made.push_back(ds.Store()->CreateRecData(&CreateRecDataOf<TDLRecData>));
            made.back()->SetAsString(name, QString::number(i));
        }
        // Some go back on this thread, and are made again here.
        for (int i = 0; i < 50; ++i)
            TObject::FreeObject(made[std::size_t(i)]);
        // The first 50 places get new records with the same texts, so the check after the join can
        // treat all 200 alike.
        for (int i = 0; i < 50; ++i) {
            made[std::size_t(i)] = ds.Store()->CreateRecData(&CreateRecDataOf<TDLRecData>);
            made[std::size_t(i)]->SetAsString(name, QString::number(i));
        }
    });
    // After the join the maker thread has ended and its writes to the vector are visible here;
    // reading it earlier would be a data race.
    maker.join();
    for (int i = 0; i < int(made.size()); ++i)
        EXPECT_EQ(made[std::size_t(i)]->GetAsString(name), QString::number(i));
    for (TDLRecData* record : made)
        TObject::FreeObject(record);
    // The blocks freed here serve this thread's next records.
    TOwned<TDLRecData> next(ds.Store()->CreateRecData(&CreateRecDataOf<TDLRecData>));
    next->SetAsString(name, QStringLiteral("next"));
    EXPECT_EQ(next->GetAsString(name), QStringLiteral("next"));
}

} // namespace
