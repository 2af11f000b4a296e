/*
 * Exercises the in-memory dataset from two sides: through the cursor, with fields, Edit, Post and
 * filters, and directly on the store behind it, which sorts, exchanges, packs and deletes records.
 * Records reach the store either by Post or as packed bytes, and the tests expect both kinds to
 * read alike. Bookmarks tie the two sides together, since a record keeps its number when its
 * position changes. A test that changes the store directly usually calls Refresh before it reads
 * through the cursor again. The helpers that list records move the cursor and leave it at the end.
 */
#include "Kiv.Data.DataLink.h"
#include "Kiv.MemDataSet.h"

#include "Kiv.Data.Blobs.h"
#include "Kiv.System.Collections.h"
#include "Kiv.System.DataConversion.h"

#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// Gives each test a fresh, open dataset with one text field, so a record can be told by its name
// alone.
class MemoryDataSet : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeDataLayerFieldClasses();
        // The definitions have to be in place before Open, which makes the fields that the helpers
        // look up by name.
        FData.FieldDefs().Add(QStringLiteral("name"), ftWideString, 20);
        FData.Open();
    }

    // After Post the cursor stays on the new record, so the bookmark returned belongs to it. This
    // holds while no filter hides the record.
    TBookmark Add(const QString& name)
    {
        FData.Append();
        FData.FieldByName(QStringLiteral("name"))->SetAsString(name);
        FData.Post();
        return FData.GetBookmark();
    }

    // Moves the cursor as a side effect; a test that cares about the current record must position
    // it again.
    QString NameAt(const TBookmark& bookmark)
    {
        FData.GotoBookmark(bookmark);
        return FData.FieldByName(QStringLiteral("name"))->AsString();
    }

    // Walks the visible records in their present order and leaves the cursor at Eof. With a filter
    // on, hidden records are missing from the result.
    QStringList Names()
    {
        QStringList names;
        for (FData.First(); !FData.Eof(); FData.Next())
            names.append(FData.FieldByName(QStringLiteral("name"))->AsString());
        return names;
    }

    TDLMemDataSet FData;
};

TEST_F(MemoryDataSet, RecordNumbersFollowCreationAndOutliveDeletion)
{
    const TBookmark first = Add(QStringLiteral("a"));
    const TBookmark second = Add(QStringLiteral("b"));
    const TBookmark third = Add(QStringLiteral("c"));
    ASSERT_EQ(first.size(), 4);
    EXPECT_LT(FData.CompareBookmarks(first, second), 0);
    EXPECT_LT(FData.CompareBookmarks(second, third), 0);

    FData.GotoBookmark(second);
    FData.Delete();
    const TBookmark fourth = Add(QStringLiteral("d"));
    // The number of the deleted record is not given out again: the new record sorts after the
    // third one, and the old bookmark stays invalid.
    EXPECT_GT(FData.CompareBookmarks(fourth, third), 0);
    EXPECT_FALSE(FData.BookmarkValid(second));
    // Index and bookmark differ: deleting "b" moves "c" from index 2 to index 1, while its
    // bookmark still finds it.
    EXPECT_EQ(FData.MemData()->GetBookmarkIndex(third), 1);
    EXPECT_EQ(NameAt(third), QStringLiteral("c"));
    EXPECT_EQ(Names(), QStringList({"a", "c", "d"}));
}

TEST_F(MemoryDataSet, OldValuesAreTheStoredRecordsWhileEditingAndNullWhileInserting)
{
    Add(QStringLiteral("a"));
    TField& name = *FData.FieldByName(QStringLiteral("name"));
    EXPECT_EQ(name.OldValue().AsString(), QStringLiteral("a"));
    FData.Edit();
    name.SetAsString(QStringLiteral("b"));
    // During an edit the old value comes from the stored record and the plain value from the edit
    // buffer; Post makes the two equal again.
    EXPECT_EQ(name.OldValue().AsString(), QStringLiteral("a"));
    EXPECT_EQ(name.AsString(), QStringLiteral("b"));
    EXPECT_EQ(FData.State(), dsEdit);
    FData.Post();
    EXPECT_EQ(name.OldValue().AsString(), QStringLiteral("b"));
    FData.Append();
    name.SetAsString(QStringLiteral("c"));
    // A record being inserted has no stored counterpart yet, so its old value is NULL even though
    // the field already holds "c".
    EXPECT_TRUE(name.OldValue().IsNull());
    FData.Cancel();
}

TEST_F(MemoryDataSet, SortingKeepsEveryBookmarkOnItsRecord)
{
    const TBookmark c = Add(QStringLiteral("c"));
    const TBookmark a = Add(QStringLiteral("a"));
    const TBookmark b = Add(QStringLiteral("b"));
    EXPECT_TRUE(FData.Sortable());
    FData.MemData()->Sort(FData.FieldByName(QStringLiteral("name")), true);
    // The sort worked on the store directly; Refresh lets the cursor take up the new order before
    // the names are read.
    FData.Refresh();
    EXPECT_EQ(Names(), QStringList({"a", "b", "c"}));
    EXPECT_EQ(NameAt(a), QStringLiteral("a"));
    EXPECT_EQ(NameAt(b), QStringLiteral("b"));
    EXPECT_EQ(NameAt(c), QStringLiteral("c"));
    // Bookmarks compare by creation number and not by position: "a" was added after "c", so the
    // result is 1 although "a" now stands first.
    EXPECT_EQ(FData.MemData()->CompareBookmarks(a, c), 1);
    EXPECT_EQ(FData.MemData()->CompareBookmarks(c, a), -1);
}

TEST_F(MemoryDataSet, OnlyFourByteNumbersOfStoredRecordsAreValid)
{
    const TBookmark kept = Add(QStringLiteral("a"));
    TDLMemDataSetData& store = *FData.MemData();
    EXPECT_TRUE(store.BookmarkValid(kept));
    // Four ways to fail: no bytes, three bytes, five bytes, and four bytes holding a number one
    // above the last one given out.
    for (const TBookmark& bad :
         {TBookmark(), TBookmark("\x01\x00\x00", 3), kept + '\0', CardinalToBytes(store.LastBookmark() + 1)})
        EXPECT_FALSE(store.BookmarkValid(bad)) << bad.toHex().toStdString();
    // Empty bookmarks have a defined order: equal to each other and before the bookmark of a
    // record.
    EXPECT_EQ(store.CompareBookmarks(TBookmark(), TBookmark()), 0);
    EXPECT_EQ(store.CompareBookmarks(TBookmark(), kept), -1);
    EXPECT_EQ(store.CompareBookmarks(kept, TBookmark()), 1);

    TMemBookmarkData bookmark(nullptr);
    EXPECT_THROW(bookmark.SetBookmark(TBookmark("\x01\x02", 2)), EAssertionFailed);
    // No record has number 77, yet it is taken and handed back, so the bookmark object does not
    // look the record up; a two-byte value fails its assertion.
    bookmark.SetBookmark(CardinalToBytes(77));
    EXPECT_EQ(bookmark.GetBookmark(), CardinalToBytes(77));
}

TEST_F(MemoryDataSet, RefreshKeepsTheRecords)
{
    Add(QStringLiteral("a"));
    Add(QStringLiteral("b"));
    FData.Refresh();
    EXPECT_EQ(Names(), QStringList({"a", "b"}));
}

// The records are their own source, so a filter applies to the records held: switching
// it on, changing it and switching it off must never drop a record.
TEST_F(MemoryDataSet, FilteringKeepsEveryRecord)
{
    for (const char* name : {"apple", "banana", "cherry", "avocado"})
        Add(QString::fromLatin1(name));
    FData.SetFilterText(QStringLiteral("name < 'b'"));
    FData.SetFiltered(true);
    EXPECT_EQ(Names(), QStringList({"apple", "avocado"}));
    EXPECT_EQ(FData.RecordCount(), 2);
    FData.SetFilterText(QStringLiteral("name > 'b'"));
    // A longer text sorts after its own prefix, so "banana" passes name > 'b'.
    EXPECT_EQ(Names(), QStringList({"banana", "cherry"}));
    // A pending edit is posted before the new filter applies.
    FData.First();
    FData.Edit();
    FData.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("blueberry"));
    FData.SetFilterText(QStringLiteral("name < 'c'"));
    // "blueberry" stands where "banana" stood, because an edit does not move a record, and
    // "cherry" is hidden because it sorts after 'c'.
    EXPECT_EQ(Names(), QStringList({"apple", "blueberry", "avocado"}));
    FData.SetFiltered(false);
    EXPECT_EQ(Names(), QStringList({"apple", "blueberry", "cherry", "avocado"}));
    EXPECT_EQ(FData.RecordCount(), 4);
}

// A record posted with values the active filter rejects is stored all the same; the
// cursor moves to the visible record before it, or after it when none comes before, and
// the count and record numbers follow.
struct TPostOutOfFilter
{
    const char* Name;
    const char* Filter;
    const char* NewName;
    int Row;             // of the visible records, from 0; -1 appends a new one
    QStringList Visible; // after the post
    QString Current;     // the record the cursor is on ("" for an empty view)
};

// Lets the test framework print a case by its name when a check fails.
std::ostream& operator<<(std::ostream& out, const TPostOutOfFilter& c)
{
    return out << c.Name;
}

class PostOutOfFilter : public MemoryDataSet, public ::testing::WithParamInterface<TPostOutOfFilter>
{};

// Each case runs twice on the same dataset: once with a buffer of a single row and once with ten,
// since the move to a neighbour must come out the same however many rows the link holds.
TEST_P(PostOutOfFilter, StoresTheRecordAndMovesToANeighbour)
{
    // Alone, and seen through a link of many rows, as a grid sees it.
    for (const int buffers : {1, 10}) {
        SCOPED_TRACE(buffers);
        TDataLink link;
        TDataSource source;
        link.SetDataSource(&source);
        link.SetBufferCount(buffers);
        source.SetDataSet(&FData);
        FData.SetFiltered(false);
        // Closing and reopening must leave the store empty for the second round; records left from
        // the first would show up twice in the visible list.
        FData.Close();
        FData.Open();
        for (const char* name : {"apple", "banana", "avocado", "cherry", "apricot"})
            Add(QString::fromLatin1(name));
        FData.SetFilterText(QString::fromLatin1(GetParam().Filter));
        FData.SetFiltered(true);
        if (GetParam().Row < 0) {
            FData.Append();
        } else {
            FData.First();
            // The move counts visible records: row 1 under name < 'b' is "avocado", although
            // "banana" lies between it and "apple" in the store.
            FData.MoveBy(GetParam().Row);
            FData.Edit();
        }
        FData.FieldByName(QStringLiteral("name"))->SetAsString(QString::fromLatin1(GetParam().NewName));
        ASSERT_NO_THROW(FData.Post());
        EXPECT_EQ(FData.State(), dsBrowse);
        // In an empty view there is no record to read, so an empty text stands for it, matching
        // the Current of that case.
        const QString current =
            FData.IsEmpty() ? QString() : FData.FieldByName(QStringLiteral("name"))->AsString();
        EXPECT_EQ(current, GetParam().Current);
        EXPECT_EQ(FData.RecordCount(), GetParam().Visible.size());
        // These calls use the cursor exactly as Post left it, so they have to come before Names,
        // which starts again from First. They must also work when the view is empty.
        EXPECT_NO_THROW((void)FData.RecNo());
        EXPECT_NO_THROW(FData.Next());
        EXPECT_NO_THROW(FData.Prior());
        EXPECT_EQ(Names(), GetParam().Visible);
        std::vector<int> recNos;
        for (FData.First(); !FData.Eof(); FData.Next())
            recNos.push_back(FData.RecNo());
        EXPECT_EQ(int(recNos.size()), GetParam().Visible.size());
        // Record numbers of the view run from 1 without gaps, whatever hidden records lie between
        // them.
        for (std::size_t i = 0; i < recNos.size(); ++i)
            EXPECT_EQ(recNos[i], int(i) + 1);
        // With the filter off the new name must be found, which tells a record that is merely
        // hidden from one that was dropped.
        FData.SetFiltered(false);
        EXPECT_TRUE(Names().contains(QString::fromLatin1(GetParam().NewName)))
            << "the posted record was lost";
        // The source and the link end with this round while the dataset lives on, so they are
        // taken apart first.
        source.SetDataSet(nullptr);
    }
}

// In the cases with name < 'b' the view starts as apple, avocado, apricot. Renaming row 1 to
// "zucchini" hides it and the cursor goes back to "apple"; renaming row 0 leaves nothing before
// it, so the cursor goes on to "avocado". An appended "zucchini" lies at the end of the store, so
// the nearest visible record before it is "apricot". "aardvark" stays last because the view
// follows store order and does not sort.
INSTANTIATE_TEST_SUITE_P(
    Cases, PostOutOfFilter,
    ::testing::Values(
        TPostOutOfFilter{
            "FirstMovesToTheNext", "name < 'b'", "zucchini", 0, {"avocado", "apricot"}, "avocado"},
        TPostOutOfFilter{
            "MiddleMovesToThePrevious", "name < 'b'", "zucchini", 1, {"apple", "apricot"}, "apple"},
        TPostOutOfFilter{
            "LastMovesToThePrevious", "name < 'b'", "zucchini", 2, {"apple", "avocado"}, "avocado"},
        TPostOutOfFilter{"AppendedMovesToTheLast",
                         "name < 'b'",
                         "zucchini",
                         -1,
                         {"apple", "avocado", "apricot"},
                         "apricot"},
        TPostOutOfFilter{"AppendedVisibleJoinsTheView",
                         "name < 'b'",
                         "aardvark",
                         -1,
                         {"apple", "avocado", "apricot", "aardvark"},
                         "aardvark"},
        TPostOutOfFilter{
            "EditedStillVisibleStays", "name < 'b'", "almond", 1, {"apple", "almond", "apricot"}, "almond"},
        TPostOutOfFilter{"TheOnlyOneLeavesAnEmptyView", "name = 'banana'", "zucchini", 0, {}, ""}),
    [](const ::testing::TestParamInfo<TPostOutOfFilter>& info) { return std::string(info.param.Name); });

// Deleting under a filter keeps the count and the record numbers of the rest; the last
// record and record numbers are the visible ones.
TEST_F(MemoryDataSet, DeletingUnderAFilterRenumbersTheRest)
{
    for (const char* name : {"apple", "banana", "avocado", "cherry", "apricot", "almond"})
        Add(QString::fromLatin1(name));
    FData.SetFilterText(QStringLiteral("name < 'b'"));
    FData.SetFiltered(true);
    FData.First();
    FData.Next();
    // The view was apple, avocado, apricot, almond, and this deletes "avocado"; the three others
    // close up to numbers 1 to 3.
    FData.Delete();
    EXPECT_EQ(FData.RecordCount(), 3);
    // As after a post out of the filter: the visible record before it.
    EXPECT_EQ(FData.FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("apple"));
    EXPECT_EQ(FData.RecNo(), 1);
    FData.Last();
    EXPECT_EQ(FData.FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("almond"));
    EXPECT_EQ(FData.RecNo(), 3);
    // Number 2 is looked up among the visible records and gives "apricot"; the second record of
    // the store is "banana".
    FData.SetRecNo(2);
    EXPECT_EQ(FData.FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("apricot"));
    EXPECT_EQ(Names(), QStringList({"apple", "apricot", "almond"}));
}

TEST_F(MemoryDataSet, ClearingTheStoreHandsOutNoNumberTwice)
{
    Add(QStringLiteral("a"));
    // The highest number is kept aside before Clear, because afterwards there is no old record
    // left to compare with.
    const std::uint32_t last = FData.MemData()->LastBookmark();
    FData.MemData()->Clear();
    FData.Refresh();
    const TBookmark next = Add(QStringLiteral("b"));
    // Clearing removes the records but does not restart the numbering, so a bookmark from before
    // cannot match a later record by accident.
    EXPECT_GT(std::uint32_t(BytesToInteger(next)), last);
}

TEST(MemoryDataSetFieldDefs, CallersDefinitionsStayAndFieldsFillOnlyAnEmptyList)
{
    InitializeDataLayerFieldClasses();
    TDLMemDataSet defined;
    defined.FieldDefs().Add(QStringLiteral("id"), ftLargeint, 0, true);
    defined.FieldDefs().Add(QStringLiteral("note"), ftWideString, 7);
    TField* note = defined.CreateField(QStringLiteral("note"), ftWideString);
    // The size set on the field differs from the 7 of its definition on purpose: Open must leave
    // the caller's definition as it is.
    note->SetSize(99);
    defined.Open();
    ASSERT_EQ(defined.FieldDefs().Count(), 2);
    EXPECT_EQ(defined.FieldDefs()[1].Size, 7);

    TDLMemDataSet fromFields;
    TField* name = fromFields.CreateField(QStringLiteral("name"), ftWideString);
    name->SetSize(12);
    name->SetRequired(true);
    // The definition list is empty here, so Open fills it from the field and carries over name,
    // size and the required flag.
    fromFields.Open();
    ASSERT_EQ(fromFields.FieldDefs().Count(), 1);
    EXPECT_EQ(fromFields.FieldDefs()[0].Name, QStringLiteral("name"));
    EXPECT_EQ(fromFields.FieldDefs()[0].Size, 12);
    EXPECT_TRUE(fromFields.FieldDefs()[0].Required);
    fromFields.Close();
    fromFields.CreateDataSet();
    EXPECT_EQ(fromFields.FieldDefs().Count(), 2);
}

// Definitions that carry what a connection knows of a column beyond the common ones.
class TNotedFieldDef : public TFieldDef
{
public:
    QString Note;
};

// Add obtains its objects from this factory method, so overriding it is enough to make each
// definition of this list a TNotedFieldDef.
class TNotedFieldDefs : public TFieldDefs
{
protected:
    [[nodiscard]] std::unique_ptr<TFieldDef> NewFieldDef() const override
    {
        return std::make_unique<TNotedFieldDef>();
    }
};

class TNotedDataSet : public TDLMemDataSet
{
public:
    // The list is set in the constructor, before a definition can be added to a list of the common
    // class. Its ownership passes to the dataset.
    TNotedDataSet() { SetFieldDefs(std::make_unique<TNotedFieldDefs>()); }
    using TDataSet::SetFieldDefs;
};

TEST(MemoryDataSetFieldDefs, ADataSetClassCanBringItsOwnDefinitionClass)
{
    InitializeDataLayerFieldClasses();
    TNotedDataSet data;
    ASSERT_NE(dynamic_cast<TNotedFieldDefs*>(&data.FieldDefs()), nullptr);
    auto& def =
        dynamic_cast<TNotedFieldDef&>(data.FieldDefs().Add(QStringLiteral("id"), ftLargeint, 0, true));
    // Add returns the definition as its base class; the cast gives a reference into the list, so
    // the note and the attribute are set on the stored object itself.
    def.Note = QStringLiteral("the key");
    def.Attributes = faReadonly;
    data.Open();
    ASSERT_EQ(data.FieldCount(), 1);
    // The read-only attribute of the definition reaches the field that Open creates from it.
    EXPECT_TRUE(data.Fields(0)->ReadOnly());
    EXPECT_EQ(dynamic_cast<const TNotedFieldDef&>(data.FieldDefs()[0]).Note, QStringLiteral("the key"));
    try {
        // Replacing the list is refused while the dataset is open, and the check after the catch
        // shows that the earlier list is still in place.
        data.SetFieldDefs(std::make_unique<TFieldDefs>());
        ADD_FAILURE() << "replaced while open";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot perform this operation on an open dataset"));
    }
    EXPECT_NE(dynamic_cast<TNotedFieldDefs*>(&data.FieldDefs()), nullptr);
}

// Records packed straight into the store read back exactly as records posted through the
// fields, and become ordinary records when edited, deleted, sorted or asked for.
class PackedRecords : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeDataLayerFieldClasses();
        FData.FieldDefs().Add(QStringLiteral("id"), ftLargeint);
        FData.FieldDefs().Add(QStringLiteral("text"), ftWideString, 0);
        FData.FieldDefs().Add(QStringLiteral("amount"), ftFloat);
        FData.Open();
    }

    // A NULL text for a null QString.
    void AddPacked(std::int64_t id, const QString& text, double amount)
    {
        TDLMemDataSetData& store = *FData.MemData();
        // The builder takes values by field position. SetBytes copies raw memory, so the variable
        // must have the type the field stores: a 64-bit integer for ftLargeint and a double for
        // ftFloat.
        TMemRecordBuilder record(store.FieldCount());
        record.SetBytes(0, &id, sizeof id);
        if (text.isNull())
            record.SetNull(1);
        else
            record.SetText(1, text);
        record.SetBytes(2, &amount, sizeof amount);
        store.AppendPacked(record);
    }

    // Writes NULL as "<null>", so that it cannot be mistaken for an empty text in the lists
    // compared.
    QString Text()
    {
        return FData.Fields(1)->IsNull() ? QStringLiteral("<null>") : FData.Fields(1)->AsString();
    }

    // How many records of the store are still packed.
    int PackedCount()
    {
        int packed = 0;
        std::vector<TMemPackedValue> values;
        // ReadPacked answers true for a packed record and leaves it packed, so counting does not
        // change what is counted. The values it fills in are not used.
        for (int i = 0; i < FData.MemData()->GetCount(); ++i)
            packed += FData.MemData()->ReadPacked(i, values) ? 1 : 0;
        return packed;
    }

    // Walks the view through the cursor and leaves it at the end, so a test has to position again
    // afterwards.
    QStringList Texts()
    {
        QStringList texts;
        for (FData.First(); !FData.Eof(); FData.Next())
            texts.append(Text());
        return texts;
    }

    TDLMemDataSet FData;
};

struct TPackedText
{
    const char* Name;
    QString Text;
};

std::ostream& operator<<(std::ostream& out, const TPackedText& c)
{
    return out << c.Name;
}

class PackedTexts : public PackedRecords, public ::testing::WithParamInterface<TPackedText>
{};

// The same text is read in turn from the packed bytes, from the record object made of them, and
// after an edit of the neighbouring record.
TEST_P(PackedTexts, ReadBackAsStoredThroughCursorRecordAndEdit)
{
    const QString& text = GetParam().Text;
    AddPacked(7, text, 2.5);
    AddPacked(8, QStringLiteral("next"), -1);
    const QString expected = text.isNull() ? QStringLiteral("<null>") : text;

    FData.First();
    EXPECT_EQ(FData.RecordCount(), 2);
    // These reads go through the cursor while the record is still packed; RecordAt further down is
    // what makes an object of it.
    EXPECT_EQ(FData.Fields(0)->AsLargeInt(), 7);
    EXPECT_EQ(Text(), expected);
    EXPECT_EQ(FData.Fields(2)->AsFloat(), 2.5);
    EXPECT_FALSE(FData.Fields(0)->IsNull());

    // The record object made from the packed bytes holds the same value.
    TDLRecData* record = FData.RecordAt(0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetHasData(FData.Fields(1)), !text.isNull());
    if (!text.isNull()) {
        EXPECT_EQ(record->GetAsString(FData.Fields(1)), text);
    }

    // An edit of a packed record sticks, the other one stays.
    FData.Last();
    FData.Edit();
    // The edited record is the second one. A NULL has no text to extend, so that case uses a fixed
    // text.
    FData.Fields(1)->SetAsString(text.isNull() ? QStringLiteral("was null") : text + u'!');
    FData.Post();
    EXPECT_EQ(Texts(), QStringList({expected, text.isNull() ? QStringLiteral("was null") : text + u'!'}));
}

// Empty and Null must stay apart. A lone surrogate has no valid UTF-8 form, so a plain conversion
// would lose it, and a leading U+FEFF must not be dropped as a byte order mark. The large text is
// 200000 characters, or 400000 bytes in UTF-16.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackedTexts,
    ::testing::Values(TPackedText{"Ascii", QStringLiteral("plain")}, TPackedText{"Empty", QStringLiteral("")},
                      TPackedText{"Null", QString()},
                      TPackedText{"Accents",
                                  QString::fromUtf8("d\xC3\xA9j\xC3\xA0 \xE6\x97\xA5\xE6\x9C\xAC")},
                      TPackedText{"SurrogatePair", QString::fromUtf8("a\xF0\x9F\x98\x80z")},
                      TPackedText{"LoneSurrogate", QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y")},
                      TPackedText{"LeadingBom", QString(QChar(0xFEFF)) + QStringLiteral("bom")},
                      TPackedText{"Large", QString(200000, QChar(u'\u00E9'))}),
    [](const ::testing::TestParamInfo<TPackedText>& info) { return std::string(info.param.Name); });

// A long text packed as UTF-8 reaches the cursor's buffer as UTF-8 and is widened when
// something first reads it: every way of reading gives the text as stored, and only then
// does the buffer hold the wide form.
TEST(PackedLongText, StaysUtf8InTheBufferUntilARead)
{
    InitializeDataLayerFieldClasses();
    TDLMemDataSet data;
    data.FieldDefs().Add(QStringLiteral("id"), ftLargeint);
    data.FieldDefs().Add(QStringLiteral("memo"), ftWideMemo);
    data.Open();
    // One repeat takes 26 bytes in UTF-8 and 20 UTF-16 units. Times 400 that is 10400 bytes narrow
    // and 16000 bytes wide, so the size held tells which form the buffer has.
    const QString text =
        QString::fromUtf8("\"\xC3\xBCn\xC3\xAF\", \"\"x\"\"\r\n \xE6\x97\xA5 \xF0\x9F\x98\x80 ")
            .repeated(400);
    const QByteArray utf8 = text.toUtf8();
    // The text has to reach this size, or the checks on the narrow form below would not apply to
    // it.
    ASSERT_GE(utf8.size(), TRecordValue::KeptUtf8Size);
    TDLMemDataSetData& store = *data.MemData();
    for (const std::int64_t id : {1, 2}) {
        TMemRecordBuilder record(store.FieldCount());
        record.SetBytes(0, &id, sizeof id);
        record.SetUtf8(1, utf8.constData(), std::size_t(utf8.size()));
        store.AppendPacked(record);
    }
    TField* memo = data.Fields(1);
    // Reads raw bytes as UTF-16, two bytes to a unit. It fits only data that has already been
    // widened.
    const auto wideText = [](QByteArrayView bytes) {
        return QString(reinterpret_cast<const QChar*>(bytes.data()), bytes.size() / 2);
    };
    // Each entry is one way to read the memo and is expected to cause the widening by itself. The
    // posted record comes last, because Edit and Post replace the packed record that the other
    // readers start from.
    const std::vector<std::pair<const char*, std::function<QString()>>> readers{
        {"field text", [&] { return memo->AsString(); }},
        {"field variant", [&] { return memo->AsVariant().AsString(); }},
        {"blob stream",
         [&] { return wideText(data.CreateBlobStream(memo, TBlobStreamMode::bmRead)->readAll()); }},
        {"raw data", [&] { return wideText(GetActiveRecData(&data)->GetRawData(memo)); }},
        {"posted record",
         [&] {
             data.Edit();
             data.Post();
             return data.RecordAt(0)->GetAsString(memo);
         }},
    };
    for (const auto& [name, read] : readers) {
        SCOPED_TRACE(name);
        // Going to the other record and back loads the buffer again from the store. Without this
        // the text widened by the previous reader would still be there, and the narrow size could
        // not be seen.
        data.Last();
        EXPECT_EQ(memo->AsString(), text);
        data.First();
        // The size is taken from the buffer directly and before read() runs, since asking the
        // field for its value would already widen the text: 10400 bytes before, 16000 after.
        const int index = GetActiveRecData(&data)->GetFieldIndex(memo);
        EXPECT_EQ(GetActiveRecData(&data)->HeldSizeAt(index), utf8.size());
        EXPECT_EQ(read(), text);
        EXPECT_EQ(GetActiveRecData(&data)->HeldSizeAt(index), text.size() * 2);
        // The id shares the buffer with the memo and must be intact after the memo has grown.
        EXPECT_EQ(data.Fields(0)->AsLargeInt(), 1);
    }
}

// Filtering reads packed records without turning them into record objects, and keeps
// each record's filtered position, also for one that becomes an object later.
TEST_F(PackedRecords, FilteringKeepsEveryRecordAndItsPacking)
{
    AddPacked(1, QStringLiteral("a"), 1.5);
    AddPacked(2, QString(), 2);
    AddPacked(3, QStringLiteral("c"), 3.5);
    FData.Append();
    FData.Fields(0)->SetAsLargeInt(4);
    FData.Fields(1)->SetAsString(QStringLiteral("d"));
    FData.Fields(2)->SetAsFloat(4);
    FData.Post();
    FData.Refresh();
    FData.First();
    const TBookmark a = FData.GetBookmark();
    // The amounts are 1.5, 2, 3.5 and 4, so only "a" is hidden.
    FData.SetFilterText(QStringLiteral("amount > 1.75"));
    FData.SetFiltered(true);
    EXPECT_EQ(Texts(), QStringList({"<null>", "c", "d"}));
    // The fourth record was posted and was not packed to begin with, so three is the full number.
    EXPECT_EQ(PackedCount(), 3) << "filtering turned packed records into objects";
    std::vector<int> recNos;
    for (FData.First(); !FData.Eof(); FData.Next())
        recNos.push_back(FData.RecNo());
    EXPECT_EQ(recNos, (std::vector<int>{1, 2, 3}));
    // For the dataset a record hidden by the filter is no valid target, although the store still
    // holds it, as the last check of this test shows.
    EXPECT_FALSE(FData.BookmarkValid(a));
    FData.First();
    FData.Next();
    // "c" is the second visible record and has index 2 in the store. GetItems below turns it into
    // an object, after which the bookmark must still lead to it and its number in the view must
    // still be 2.
    const TBookmark c = FData.GetBookmark();
    (void)FData.MemData()->GetItems(2);
    FData.First();
    FData.GotoBookmark(c);
    EXPECT_EQ(Text(), QStringLiteral("c"));
    EXPECT_EQ(FData.RecNo(), 2);
    // Number 2 gives the second record of the store here, "<null>", while number 2 of the filtered
    // view is "c".
    FData.GotoBookmark(FData.GetBookmarkForRecNo(2));
    EXPECT_EQ(Text(), QStringLiteral("<null>"));
    // One fewer than before: GetItems made an object of "c", and moving by bookmark converted no
    // other.
    EXPECT_EQ(PackedCount(), 2);
    FData.SetFiltered(false);
    EXPECT_EQ(Texts(), QStringList({"a", "<null>", "c", "d"}));
}

// Packed bytes of deleted records and of records turned into objects are given back once
// they are most of the store; the records still packed read as before.
TEST_F(PackedRecords, DeadBytesAreReclaimed)
{
    const QString text(400, u'x');
    for (int i = 0; i < 20000; ++i)
        AddPacked(i, text + QString::number(i), i);
    TDLMemDataSetData& store = *FData.MemData();
    const std::size_t full = store.ArenaBytes();
    // 8 << 20 is 8388608 bytes. The size has to be large enough for the later comparison to mean
    // something.
    ASSERT_GT(full, std::size_t(8) << 20);
    // Three of four records become objects or go; the last ones go.
    for (int i = 0; i < store.GetCount(); ++i)
        if (i % 4 != 3)
            (void)store.GetItems(i);
    // Deleting from the end leaves the other indexes equal to their ids, which the loop below
    // relies on.
    for (int k = 0; k < 8; ++k)
        store.Delete(store.GetCount() - 1);
    // Of 20000 records those with i % 4 == 3 stay packed, which is 5000. The eight deleted ones,
    // 19992 to 19999, include two of them, 19995 and 19999, so 4998 remain.
    EXPECT_EQ(PackedCount(), 4998);
    // Without reclaiming, the blocks would stay as they were.
    EXPECT_LT(store.ArenaBytes(), full * 3 / 4);
    FData.Refresh();
    int i = 0;
    for (FData.First(); !FData.Eof(); FData.Next(), ++i) {
        ASSERT_EQ(FData.Fields(0)->AsLargeInt(), i);
        ASSERT_EQ(Text(), text + QString::number(i));
    }
    EXPECT_EQ(i, 19992);
    store.Clear();
    // Clearing gives back the whole packed memory, not just the dead part.
    EXPECT_EQ(store.ArenaBytes(), 0u);
}

TEST_F(PackedRecords, MixWithPostedRecordsThroughBookmarksDeletesAndSorting)
{
    AddPacked(3, QStringLiteral("c"), 3);
    FData.Append();
    FData.Fields(0)->SetAsLargeInt(1);
    FData.Fields(1)->SetAsString(QStringLiteral("a"));
    FData.Post();
    // These go straight to the end of the store, behind the posted record, so the two kinds
    // alternate before the sorting starts.
    AddPacked(2, QString(), 2);
    AddPacked(4, QStringLiteral("b"), 4);
    FData.First();
    const TBookmark c = FData.GetBookmark();
    FData.Last();
    const TBookmark b = FData.GetBookmark();
    EXPECT_EQ(Texts(), QStringList({"c", "a", "<null>", "b"}));

    FData.MemData()->Sort(FData.Fields(1), true);
    FData.Refresh();
    // NULL sorts before any text in ascending order.
    EXPECT_EQ(Texts(), QStringList({"<null>", "a", "b", "c"}));
    FData.GotoBookmark(c);
    // The bookmarks were taken before the sort and are checked by id, which shows that they follow
    // the record and not the place.
    EXPECT_EQ(FData.Fields(0)->AsLargeInt(), 3);
    FData.GotoBookmark(b);
    EXPECT_EQ(FData.Fields(0)->AsLargeInt(), 4);

    // Descending by id gives 4, 3, 2, 1, which are the texts b, c, NULL and a.
    FData.MemData()->Sort(FData.Fields(0), false);
    FData.Refresh();
    EXPECT_EQ(Texts(), QStringList({"b", "c", "<null>", "a"}));
    FData.GotoBookmark(c);
    FData.Delete();
    EXPECT_FALSE(FData.BookmarkValid(c));
    EXPECT_TRUE(FData.BookmarkValid(b));
    EXPECT_EQ(Texts(), QStringList({"b", "<null>", "a"}));
    FData.First();
    // Insert places the record before the current one, so after First it becomes the first of the
    // view. Append would have put it last.
    FData.Insert();
    FData.Fields(1)->SetAsString(QStringLiteral("new"));
    FData.Post();
    EXPECT_EQ(Texts(), QStringList({"new", "b", "<null>", "a"}));
}

TEST_F(PackedRecords, ExchangeSwapsPackedAndPostedRecordsWithTheirBookmarks)
{
    AddPacked(1, QStringLiteral("erste\nZeile"), 1);
    FData.Append();
    FData.Fields(0)->SetAsLargeInt(2);
    FData.Fields(1)->SetAsString(QStringLiteral("日本語"));
    FData.Post();
    AddPacked(3, QString(), 3);
    FData.Refresh();
    FData.First();
    const TBookmark first = FData.GetBookmark();
    TDLMemDataSetData& store = *FData.MemData();

    // By id the order goes from 1, 2, 3 to 2, 1, 3 and then to 2, 3, 1. Exchanging a record with
    // itself changes nothing.
    store.Exchange(0, 1);
    store.Exchange(1, 2);
    store.Exchange(2, 2);
    FData.Refresh();
    EXPECT_EQ(Texts(), QStringList({"日本語", "<null>", "erste\nZeile"}));
    // Swapping does not unpack: the two packed records are still packed in their new places.
    EXPECT_EQ(PackedCount(), 2);
    FData.GotoBookmark(first);
    // The bookmark taken at the first place now leads to number 3, still with id 1.
    EXPECT_EQ(FData.RecNo(), 3);
    EXPECT_EQ(FData.Fields(0)->AsLargeInt(), 1);

    // With three records the valid indexes are 0 to 2, so 3 is the first one past the end. The
    // message names the bad index, whichever argument holds it.
    for (const auto& [index1, index2, bad] : {std::tuple{0, 3, 3}, std::tuple{-1, 0, -1}}) {
        try {
            store.Exchange(index1, index2);
            ADD_FAILURE() << "no error for " << bad;
        } catch (const EListError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("List index out of bounds (%1)").arg(bad));
        }
    }
    FData.Refresh();
    EXPECT_EQ(Texts(), QStringList({"日本語", "<null>", "erste\nZeile"}))
        << "a refused exchange moves nothing";
}

// Many pairs at once, as a move of every other row makes them: the same order as one
// exchange after another, each moved record numbered by its new place when asked (a
// number it lacked included), and nothing moved when any position or the number's field
// is outside the records.
TEST(MemoryDataSetExchange, ManyPairsMoveAsOneAtATimeAndNumberTheMovedRecords)
{
    InitializeDataLayerFieldClasses();
    TDLMemDataSet data;
    data.FieldDefs().Add(QStringLiteral("n"), ftInteger);
    data.FieldDefs().Add(QStringLiteral("text"), ftWideString, 0);
    data.Open();
    TDLMemDataSetData& store = *data.MemData();
    for (const char* text : {"a", "b", "c", "d", "e"}) {
        TMemRecordBuilder record(store.FieldCount());
        record.SetNull(0); // no number yet
        record.SetText(1, QString::fromLatin1(text));
        store.AppendPacked(record);
    }
    data.Refresh();
    // Record 2 is "b". The edit makes it a posted record with the number 70000, which differs from
    // any place, so a later renumbering can be seen.
    data.SetRecNo(2);
    data.Edit(); // one posted record among the packed ones
    data.Fields(0)->SetAsInteger(70000);
    data.Post();
    // Refreshes first because the store is changed directly between calls. Each row becomes
    // "number:text", with "-" for a missing number.
    const auto rows = [&data] {
        QStringList rows;
        data.Refresh();
        for (data.First(); !data.Eof(); data.Next())
            rows.append((data.Fields(0)->IsNull() ? QStringLiteral("-") : data.Fields(0)->AsString()) + u':' +
                        data.Fields(1)->AsString());
        return rows;
    };

    const std::vector<std::pair<int, int>> up{{1, 0}, {3, 2}};
    // The pairs turn a, b, c, d, e into b, a, d, c, e. No field is named, so 70000 travels along
    // with "b".
    store.ExchangePairs(up);
    EXPECT_EQ(rows(), QStringList({"70000:b", "-:a", "-:d", "-:c", "-:e"})) << "no numbers asked for";
    // The same pairs undo the move, and field 0 now receives places counted from 1. "b" loses its
    // 70000 to 2, while "e" was in no pair and stays without a number.
    store.ExchangePairs(up, 0);
    EXPECT_EQ(rows(), QStringList({"1:a", "2:b", "3:c", "4:d", "-:e"}));

    // The pair {0, 1} is valid in each case and comes first, so an exchange that checked pair by
    // pair would already have moved it. Field 2 is refused because the fields are 0 and 1.
    const struct
    {
        std::vector<std::pair<int, int>> Pairs;
        int NumberField;
        QString Error;
    } refused[] = {
        {{{0, 1}, {4, 5}}, -1, QStringLiteral("List index out of bounds (5)")},
        {{{0, 1}, {-1, 2}}, 0, QStringLiteral("List index out of bounds (-1)")},
        {{{0, 1}}, 2, QStringLiteral("Range check error")},
    };
    for (const auto& c : refused) {
        try {
            store.ExchangePairs(c.Pairs, c.NumberField);
            ADD_FAILURE() << "no error for " << c.Error.toStdString();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.Error);
        }
        EXPECT_EQ(rows(), QStringList({"1:a", "2:b", "3:c", "4:d", "-:e"})) << "nothing moved";
    }
}

// The numbers of a move belong to the places the records had then: rows inserted, deleted,
// sorted, exchanged without numbers or replaced before anything reads the records again
// leave every moved record with the number of the place it was moved to.
TEST(MemoryDataSetExchange, NumbersOfAMoveSurviveTheNextChangeOfTheRows)
{
    InitializeDataLayerFieldClasses();
    const struct
    {
        const char* Name;
        // Applied to the store right after the numbered move, before the test reads a record.
        std::function<void(TDLMemDataSet&, TDLMemDataSetData&)> Change;
        QStringList Rows;
    } cases[] = {
        {"none", [](TDLMemDataSet&, TDLMemDataSetData&) {}, {"1:b", "2:a", "3:d", "4:c"}},
        {"insert",
         [](TDLMemDataSet&, TDLMemDataSetData& store) {
             // The new record has a value for the text field alone, so its number is NULL and
             // shows as "-", while the records it pushes down keep theirs.
             TDLRecData* record = store.CreateRecData(&CreateRecDataOf<TDLRecData>);
             record->StoreAt(1, TDLRecData::HasDataFlag | TDLRecData::FullDataFlag,
                             StringToBytes(QStringLiteral("x")));
             store.Insert(0, record);
         },
         {"-:x", "1:b", "2:a", "3:d", "4:c"}},
        {"delete", [](TDLMemDataSet&, TDLMemDataSetData& store) { store.Delete(0); }, {"2:a", "3:d", "4:c"}},
        {"sort",
         [](TDLMemDataSet& data, TDLMemDataSetData& store) { store.Sort(data.Fields(1), true); },
         {"2:a", "1:b", "4:c", "3:d"}},
        {"exchange",
         [](TDLMemDataSet&, TDLMemDataSetData& store) { store.Exchange(0, 1); },
         {"2:a", "1:b", "3:d", "4:c"}},
        {"pairs without numbers",
         [](TDLMemDataSet&, TDLMemDataSetData& store) {
             // Without a number field the records take their numbers along, so "1:b" ends up
             // second.
             const std::vector<std::pair<int, int>> pairs{{0, 1}, {2, 3}};
             store.ExchangePairs(pairs);
         },
         {"2:a", "1:b", "4:c", "3:d"}},
        {"pairs numbered again",
         [](TDLMemDataSet&, TDLMemDataSetData& store) {
             // Before this the order is b, a, d, c. Swapping places 2 and 1 gives b, d, a, c, and
             // just the two moved records are renumbered, "d" to 2 and "a" to 3.
             const std::vector<std::pair<int, int>> pairs{{2, 1}};
             store.ExchangePairs(pairs, 0);
         },
         {"1:b", "2:d", "3:a", "4:c"}},
        {"replace",
         [](TDLMemDataSet&, TDLMemDataSetData& store) {
             // The replacement brings no number of its own and must not inherit the 2 of the
             // record it replaces.
             TDLRecData* record = store.CreateRecData(&CreateRecDataOf<TDLRecData>);
             record->StoreAt(1, TDLRecData::HasDataFlag | TDLRecData::FullDataFlag,
                             StringToBytes(QStringLiteral("y")));
             store.SetItems(1, record);
         },
         {"1:b", "-:y", "3:d", "4:c"}},
    };
    for (const auto& c : cases) {
        TDLMemDataSet data;
        data.FieldDefs().Add(QStringLiteral("n"), ftInteger);
        data.FieldDefs().Add(QStringLiteral("text"), ftWideString, 0);
        data.Open();
        for (const char* text : {"a", "b", "c", "d"}) {
            data.Append();
            data.Fields(1)->SetAsString(QString::fromLatin1(text));
            data.Post();
        }
        TDLMemDataSetData& store = *data.MemData();
        const std::vector<std::pair<int, int>> up{{1, 0}, {3, 2}};
        // Turns a, b, c, d into b, a, d, c with the numbers 1 to 4. Reading the rows between this
        // call and the change would defeat the test, which is about numbers not yet read.
        store.ExchangePairs(up, 0);
        c.Change(data, store);
        data.Refresh();
        QStringList rows;
        for (data.First(); !data.Eof(); data.Next())
            rows.append((data.Fields(0)->IsNull() ? QStringLiteral("-") : data.Fields(0)->AsString()) + u':' +
                        data.Fields(1)->AsString());
        EXPECT_EQ(rows, c.Rows) << c.Name;
    }
}

} // namespace

namespace {

// Copying stored values between records of two datasets: values and NULLs arrive as the
// fields would read them, only the paired fields change, and only while editing.
TEST(MemoryDataSetCopy, CopyFieldValuesMovesTheStoredValuesOfThePairs)
{
    InitializeDataLayerFieldClasses();
    // Source and target get the same definitions, so the two fields of a pair have the same type.
    const auto make = [](TDLMemDataSet& data) {
        data.FieldDefs().Add(QStringLiteral("i"), ftLargeint, 0);
        data.FieldDefs().Add(QStringLiteral("f"), ftFloat, 0);
        data.FieldDefs().Add(QStringLiteral("m"), ftWideMemo, 0);
        data.FieldDefs().Add(QStringLiteral("b"), ftBlob, 0);
        data.Open();
    };
    TDLMemDataSet source;
    TDLMemDataSet target;
    make(source);
    make(target);
    source.Append();
    // This is -(2^53 + 1), which a double cannot hold, so a copy that went through floating point
    // would come out different.
    source.FieldByName(QStringLiteral("i"))->SetAsLargeInt(-9007199254740993);
    source.FieldByName(QStringLiteral("f"))->SetAsFloat(-2.25e-7);
    source.FieldByName(QStringLiteral("m"))->SetAsString(QStringLiteral("tab\there ж東\r\n"));
    // An empty blob that is not NULL; the copy has to keep that difference.
    source.FieldByName(QStringLiteral("b"))->SetAsBytes(QByteArray());
    source.Post();
    // A second record with no values set, which supplies the NULLs checked at the end.
    source.Append();
    source.Post();

    std::vector<std::pair<const TField*, const TField*>> pairs;
    // The target's field comes first in each pair and the source's second.
    for (const char* name : {"i", "f", "m", "b"})
        pairs.emplace_back(target.FieldByName(QString::fromLatin1(name)),
                           source.FieldByName(QString::fromLatin1(name)));
    try {
        // The target is open but not editing, so the copy must be refused before anything is
        // stored; the final count of two confirms that no record was added.
        target.CopyFieldValues(source, pairs);
        ADD_FAILURE() << "copied while browsing";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Dataset not in edit or insert mode"));
    }
    for (source.First(); !source.Eof(); source.Next()) {
        target.Append();
        target.FieldByName(QStringLiteral("f"))->SetAsFloat(7);
        // The pair for "f" is left out, so the 7 set just before has to survive. Values are taken
        // from the record the source's cursor is on, which is why the loop steps through the
        // source.
        target.CopyFieldValues(source, {pairs[0], pairs[2], pairs[3]});
        target.Post();
    }
    target.First();
    EXPECT_EQ(target.FieldByName(QStringLiteral("i"))->AsLargeInt(), -9007199254740993);
    EXPECT_EQ(target.FieldByName(QStringLiteral("f"))->AsFloat(), 7.0);
    EXPECT_EQ(target.FieldByName(QStringLiteral("m"))->AsString(), QStringLiteral("tab\there ж東\r\n"));
    EXPECT_FALSE(target.FieldByName(QStringLiteral("b"))->IsNull());
    EXPECT_EQ(target.FieldByName(QStringLiteral("b"))->AsBytes(), QByteArray());
    target.Next();
    for (const char* name : {"i", "m", "b"})
        EXPECT_TRUE(target.FieldByName(QString::fromLatin1(name))->IsNull()) << name;
    EXPECT_EQ(target.RecordCount(), 2);
}

} // namespace
