/*
 * Checks how a dataset built on a list of objects mirrors that list as records and carries edits
 * back into the objects. The fixture fills a list with three items and attaches it to a dataset
 * that is still closed; the tests open it, then change either side and compare the two. Rows()
 * gives the records' view and Item() the list's, so a test can show that both agree. FOpens counts
 * the AfterOpen events, which tells a full reload from a single row read again or records merely
 * moved. Record numbers start at 1 and list indexes at 0, so record 2 belongs to Item(1).
 */
#include "Kiv.ObjectDataSet.Generic.h"

#include "Kiv.Data.Blobs.h"

#include "Kiv.System.JSON.Serialization.h"
#include "Kiv.System.Modules.h"

#include "ModuleScope.h"
#include "RaisingListObserver.h"
#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Carries one property of each kind the field tests look at. The fields appear in the order of the
// Q_PROPERTY lines. As the class uses Q_OBJECT inside a source file, the moc output has to be
// included further down.
class TPragmaItem : public TNotifyPropertyChanged
{
    Q_OBJECT
    Q_PROPERTY(int Count READ Count WRITE SetCount)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(qint64 Size READ Size WRITE SetSize)
    Q_PROPERTY(TDateTime Stamp READ Stamp WRITE SetStamp)
    Q_PROPERTY(float Ratio READ Ratio WRITE SetRatio)
    Q_PROPERTY(TColour Colour READ Colour WRITE SetColour)

public:
    enum TColour
    {
        clRed,
        clGreen,
        clBlue
    };
    // Registers the member names with the meta-object, which lets text such as "clBlue" stand for
    // a value of this enum.
    Q_ENUM(TColour)

    Q_INVOKABLE TPragmaItem() = default;
    // Sets only name and count; the other members keep their initialisers, so such an item starts
    // enabled and clGreen.
    TPragmaItem(const QString& name, int count) : FCount(count), FName(name) {}

    [[nodiscard]] int Count() const { return FCount; }
    // The setters go through SetAndNotify with the property's name, and the tests that change an
    // open list's item rely on that notice to see the row follow.
    void SetCount(int value) { SetAndNotify(FCount, value, QStringLiteral("Count")); }
    [[nodiscard]] bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value) { SetAndNotify(FEnabled, value, QStringLiteral("Enabled")); }
    [[nodiscard]] QString Name() const { return FName; }
    void SetName(const QString& value) { SetAndNotify(FName, value, QStringLiteral("Name")); }
    [[nodiscard]] qint64 Size() const { return FSize; }
    void SetSize(qint64 value) { SetAndNotify(FSize, value, QStringLiteral("Size")); }
    [[nodiscard]] TDateTime Stamp() const { return FStamp; }
    void SetStamp(TDateTime value) { SetAndNotify(FStamp, value, QStringLiteral("Stamp")); }
    [[nodiscard]] float Ratio() const { return FRatio; }
    void SetRatio(float value) { SetAndNotify(FRatio, value, QStringLiteral("Ratio")); }
    [[nodiscard]] TColour Colour() const { return FColour; }
    void SetColour(TColour value) { SetAndNotify(FColour, value, QStringLiteral("Colour")); }

private:
    int FCount = 7; // a default the inserted row shows
    bool FEnabled = true;
    QString FName;
    qint64 FSize = 0;
    TDateTime FStamp;
    float FRatio = 0;
    // Deliberately checked later: a refused post must leave this value in place, and clGreen
    // differs from both colours the edit tests write.
    TColour FColour = clGreen;
};

using TPragmaList = TKivObjectList<TPragmaItem>;

// Has a single QByteArray property, a type the dataset refuses to open with. Its setter stores the
// value without notifying.
class TBlobItem : public TNotifyPropertyChanged
{
    Q_OBJECT
    Q_PROPERTY(QByteArray Data READ Data WRITE SetData)

public:
    Q_INVOKABLE TBlobItem() = default;
    [[nodiscard]] QByteArray Data() const { return FData; }
    void SetData(const QByteArray& value) { FData = value; }

private:
    QByteArray FData;
};

// Stands in for the object editor: attributes per property name.
class TFakeViewModel : public IObjectViewModel
{
public:
    class TFakeProperty : public IObjectViewModelProperty
    {
    public:
        std::map<QString, QString> Attributes;
        [[nodiscard]] QString GetValue(const QString& name) const override
        {
            // Looks up with find, since operator[] is not available on a const map; an attribute
            // that was not set gives a null string.
            const auto it = Attributes.find(name);
            return it == Attributes.end() ? QString() : it->second;
        }
    };

    std::map<QString, TFakeProperty> Properties; // exact names: the test's own
    // Compares names without regard to case by walking the whole map. The pointer returned refers
    // to an element of Properties, so it lasts only as long as the model and that entry do.
    [[nodiscard]] const IObjectViewModelProperty* GetPropertyByName(const QString& name) const override
    {
        for (const auto& [key, property] : Properties)
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return &property;
        return nullptr;
    }
};

class ObjectDataSet : public ::testing::Test
{
protected:
    // Leaves the dataset closed, so that a test can still prepare items or settings that are
    // refused once it is open.
    void SetUp() override
    {
        InitializeDataLayerFieldClasses();
        FList->Add(MakeOwned<TPragmaItem>(QStringLiteral("a"), 1));
        FList->Add(MakeOwned<TPragmaItem>(QStringLiteral("b"), 2));
        FList->Add(MakeOwned<TPragmaItem>(QStringLiteral("c"), 3));
        // Only a pointer is handed over: FList keeps the list, and one test frees it while the
        // dataset is open.
        FData.SetItems(FList.get());
        // A reload raises AfterOpen again, so after one Open() a count of 1 means that nothing was
        // reloaded since. A test that assigns its own AfterOpen handler switches this count off.
        FData.AfterOpen = [this](TDataSet*) { ++FOpens; };
    }

    TField* Field(const char* name) { return FData.FieldByName(QString::fromLatin1(name)); }
    // Takes a zero-based list index, unlike the record numbers used with FData.
    TPragmaItem* Item(int index) { return FList->Items(index); }

    // "RecNo:Name" per record, in record order.
    QStringList Rows()
    {
        // Walking the records moves the cursor and leaves it at the end. Read RecNo(), Current()
        // or field values before calling this, or set the record number again afterwards.
        QStringList rows;
        for (FData.First(); !FData.Eof(); FData.Next())
            rows.append(Field("RecNo")->AsString() + u':' + Field("Name")->AsString());
        return rows;
    }

    // Declared first, so the modules are up before the list and dataset are built and go down
    // after both are destroyed.
    TModuleScope FModules{KivSystemModules(),
                          {"Kiv.System.SmartReferences", "Kiv.System.Rtti", "Kiv.System.ValidObject"}};
    TOwned<TPragmaList> FList{new TPragmaList};
    TDLObjectDataSet<TPragmaItem> FData; // declared after the list: goes first
    int FOpens = 0;
};

// Describes each field as name, type and size, for example "Name ftWideString 100", in field
// order, so one comparison covers the whole layout.
QStringList FieldShapes(const TDataSet& data)
{
    QStringList shapes;
    for (int i = 0; i < data.FieldCount(); ++i) {
        const TField* field = data.Fields(i);
        shapes.append(field->FieldName() + u' ' + FieldTypeName(field->DataType()) + u' ' +
                      QString::number(field->Size()));
    }
    return shapes;
}

} // namespace

// Ratio, the float property, is missing from both expected lists. Without a string limit the text
// and enum properties become memos of size 0; with a limit of 100 both turn into ftWideString 100.
TEST_F(ObjectDataSet, GivesOneFieldPerPropertyKind)
{
    FData.Open();
    EXPECT_EQ(
        FieldShapes(FData),
        QStringList({"RecNo ftInteger 0", "Count ftInteger 0", "Enabled ftBoolean 0", "Name ftWideMemo 0",
                     "Size ftLargeint 0", "Stamp ftDateTime 0", "Colour ftWideMemo 0"}));
    // Both settings below shape the fields. The string limit is refused on an open dataset, so it
    // is closed first.
    FData.Close();
    FData.SetMaxStringSize(100);
    FData.SetShowRecNo(false);
    FData.Open();
    EXPECT_EQ(FieldShapes(FData),
              QStringList({"Count ftInteger 0", "Enabled ftBoolean 0", "Name ftWideString 100",
                           "Size ftLargeint 0", "Stamp ftDateTime 0", "Colour ftWideString 100"}));
}

TEST_F(ObjectDataSet, ShowsOneRecordPerObjectWithItsValues)
{
    // Set before Open(), so these values arrive with the initial load and not through a change
    // notice.
    Item(1)->SetStamp(TDateTime(45000.5));
    // Larger than 2147483647, the greatest 32-bit integer, so a field that narrowed the value
    // would fail the check.
    Item(1)->SetSize(Q_INT64_C(5000000000));
    Item(1)->SetColour(TPragmaItem::clBlue);
    FData.Open();
    EXPECT_EQ(FData.RecordCount(), 3);
    EXPECT_EQ(Rows(), QStringList({"1:a", "2:b", "3:c"}));
    // Rows() has left the cursor at the end, so the record has to be chosen again before its
    // fields are read.
    FData.SetRecNo(2);
    EXPECT_EQ(Field("Count")->AsInteger(), 2);
    EXPECT_TRUE(Field("Enabled")->AsBoolean());
    EXPECT_EQ(Field("Size")->AsLargeInt(), Q_INT64_C(5000000000));
    EXPECT_DOUBLE_EQ(Field("Stamp")->AsFloat(), 45000.5);
    EXPECT_EQ(Field("Colour")->AsString(), QStringLiteral("clBlue"));
    EXPECT_EQ(FData.Current(), Item(1));
}

// Record 2 is Item(1). The edit covers a string, an integer and an enum given by its member name,
// and both the object and the displayed row must show the result after Post().
TEST_F(ObjectDataSet, WritesEditsBackIntoTheObject)
{
    FData.Open();
    FData.SetRecNo(2);
    FData.Edit();
    Field("Name")->SetAsString(QStringLiteral("renamed"));
    Field("Count")->SetAsInteger(42);
    Field("Colour")->SetAsString(QStringLiteral("clRed"));
    FData.Post();
    EXPECT_EQ(Item(1)->Name(), QStringLiteral("renamed"));
    EXPECT_EQ(Item(1)->Count(), 42);
    EXPECT_EQ(Item(1)->Colour(), TPragmaItem::clRed);
    EXPECT_EQ(Rows(), QStringList({"1:a", "2:renamed", "3:c"}));
}

// The list owns an object the moment it enters, so a raising observer of the list must
// not leave the dataset freeing it a second time.
TEST_F(ObjectDataSet, PostedObjectBelongsToTheListAlsoWhenAnObserverRaises)
{
    TRaisingListObserver raising;
    FData.Open();
    FData.Append();
    Field("Name")->SetAsString(QStringLiteral("d"));
    // Added only now, so the raising handler first meets the list change that Post() causes.
    FList->AddObserver(raising.Handler());
    EXPECT_THROW(FData.Post(), Exception);
    // The handler belongs to a local that is destroyed before the fixture's list, so it must be
    // taken off before the test ends.
    FList->RemoveObserver(raising.Handler());
    // An ASSERT rather than an EXPECT, because Item(3) below must not be read if the object did
    // not stay in the list.
    ASSERT_EQ(FList->Count(), 4);
    EXPECT_EQ(Item(3)->Name(), QStringLiteral("d"));
}

TEST_F(ObjectDataSet, RefusesTextInAnIntegerFieldAndKeepsTheObject)
{
    FData.Open();
    FData.Edit();
    try {
        // The conversion fails on assignment, before any Post(), so cancelling is enough to get
        // back to the stored 1.
        Field("Count")->SetAsString(QStringLiteral("abc"));
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Could not convert variant of type (UnicodeString) into type (Integer)"));
    }
    FData.Cancel();
    EXPECT_EQ(Item(0)->Count(), 1);
    EXPECT_EQ(Field("Count")->AsInteger(), 1);
}

// Count comes before Colour among the fields and its 99 is valid. The object must still show 1
// after the failed Post(), which means the bad value has to be found before the first property is
// written.
TEST_F(ObjectDataSet, RefusesAnUnknownMemberBeforeChangingAnything)
{
    FData.Open();
    FData.Edit();
    Field("Count")->SetAsInteger(99);
    Field("Colour")->SetAsString(QStringLiteral("Purple"));
    try {
        FData.Post();
        FAIL() << "no error";
    } catch (const EPropertyConvertError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid value \"Purple\" for property Colour"));
    }
    EXPECT_EQ(Item(0)->Count(), 1);
    EXPECT_EQ(Item(0)->Colour(), TPragmaItem::clGreen);
    EXPECT_EQ(FData.State(), dsEdit); // the user's edit is still there to correct
    // Only the colour is corrected. The 99 typed earlier is still in the edit buffer, so the
    // second Post() writes both values.
    Field("Colour")->SetAsString(QStringLiteral("clBlue"));
    FData.Post();
    EXPECT_EQ(Item(0)->Count(), 99);
    EXPECT_EQ(Item(0)->Colour(), TPragmaItem::clBlue);
}

TEST_F(ObjectDataSet, ShowsAPropertyChangeOfAnObjectInBrowseState)
{
    FData.Open();
    FData.SetRecNo(3);
    // The change hits record 2 while the cursor stands on record 3, so reading the row again must
    // put the cursor back. The check of RecNo() comes before Rows(), which moves it.
    Item(1)->SetName(QStringLiteral("changed"));
    EXPECT_EQ(FData.RecNo(), 3);
    EXPECT_EQ(Rows(), QStringList({"1:a", "2:changed", "3:c"}));
    EXPECT_EQ(FOpens, 1); // only that row was read again
}

TEST_F(ObjectDataSet, RefreshesAfterTheEditAChangeArrivedDuring)
{
    FData.Open();
    FData.SetRecNo(1);
    FData.Edit();
    // Another object changes while record 1 is being edited. Reloading at this point would
    // endanger the unposted input, so the count stays at 1 and the new name is looked for only
    // after Post().
    Item(2)->SetName(QStringLiteral("meanwhile"));
    EXPECT_EQ(FOpens, 1);
    Field("Name")->SetAsString(QStringLiteral("edited"));
    FData.Post();
    EXPECT_EQ(Rows(), QStringList({"1:edited", "2:b", "3:meanwhile"}));
    EXPECT_EQ(Item(0)->Name(), QStringLiteral("edited"));
}

TEST_F(ObjectDataSet, FollowsObjectsAddedToAndRemovedFromTheList)
{
    FData.Open();
    FList->Add(MakeOwned<TPragmaItem>(QStringLiteral("d"), 4));
    EXPECT_EQ(Rows(), QStringList({"1:a", "2:b", "3:c", "4:d"}));
    FList->Delete(0);
    EXPECT_EQ(Rows(), QStringList({"1:b", "2:c", "3:d"}));
    // Extract takes the object out without freeing it, so the test owns it from here and calls
    // Free() at the end. The list is b, c, d at this point, so index 1 is c.
    TPragmaItem* extracted = FList->Extract(Item(1));
    EXPECT_EQ(Rows(), QStringList({"1:b", "2:d"}));
    FList->Remove(Item(0));
    EXPECT_EQ(Rows(), QStringList({"1:d"}));
    extracted->SetName(QStringLiteral("gone")); // no longer observed
    EXPECT_EQ(Rows(), QStringList({"1:d"}));
    extracted->Free();
}

TEST_F(ObjectDataSet, DeletesTheObjectAndNumbersTheRowsAgain)
{
    FData.Open();
    FData.SetRecNo(2);
    // Drops the count from Open(), so any reload caused by the deletion would show up as 1.
    FOpens = 0;
    FData.Delete();
    EXPECT_EQ(FOpens, 0) << "the list's removal notice must not reload the records again";
    ASSERT_EQ(FList->Count(), 2);
    EXPECT_EQ(Item(1)->Name(), QStringLiteral("c"));
    EXPECT_EQ(Rows(), QStringList({"1:a", "2:c"}));
}

// Exchange on the dataset takes record numbers. From a, b, c the pair 1 and 3 gives c, b, a; the
// pair 1 and 2 then gives b, c, a.
TEST_F(ObjectDataSet, NumbersTheRowsAgainAfterAnExchange)
{
    FData.Open();
    FData.Exchange(1, 3);
    EXPECT_EQ(Item(0)->Name(), QStringLiteral("c"));
    EXPECT_EQ(Rows(), QStringList({"1:c", "2:b", "3:a"}));
    FData.Exchange(1, 2);
    EXPECT_EQ(Item(0)->Name(), QStringLiteral("b"));
    EXPECT_EQ(Item(1)->Name(), QStringLiteral("c"));
    EXPECT_EQ(Rows(), QStringList({"1:b", "2:c", "3:a"}));
}

// Its own exchange and another hand's in one bracket: the records no longer follow the
// objects, whichever places the other hand traded, and the rows show the list's order.
TEST_F(ObjectDataSet, ShowsTheListsOrderWhenOthersExchangeItemsBesideItsOwn)
{
    // The dataset's own exchange first turns a, b, c into b, a, c, and the indexes below apply to
    // that order. Indexes 0 and 1 restore a, b, c; 1 and 2 give b, c, a; 0 and 2 give c, a, b.
    const struct
    {
        int Index1, Index2;
        QStringList Rows;
    } cases[] = {
        {0, 1, {"1:a", "2:b", "3:c"}},
        {1, 2, {"1:b", "2:c", "3:a"}},
        {0, 2, {"1:c", "2:a", "3:b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Index1 << " with " << c.Index2);
        FData.Open();
        FList->BeginUpdate();
        FData.Exchange(1, 2);
        FList->Exchange(c.Index1, c.Index2);
        FList->EndUpdate();
        EXPECT_EQ(Rows(), c.Rows);
        // mid(2) cuts off the "1:" in front, leaving the name to compare with the object itself.
        EXPECT_EQ(Item(0)->Name(), c.Rows[0].mid(2));
        FData.Close();
        // Puts a fresh a, b, c into the list while the dataset is closed, so that each case starts
        // from the same order.
        FList->BeginUpdate();
        FList->Clear();
        for (const char* name : {"a", "b", "c"})
            FList->Add(MakeOwned<TPragmaItem>(QString::fromLatin1(name), 1));
        FList->EndUpdate();
    }
}

TEST_F(ObjectDataSet, InsertsTheNewObjectWhereTheRowWasPosted)
{
    FData.Open();
    // Insert() places the new object before the current record, so "middle" takes index 1 and b
    // moves on to index 2. Append() ignores the cursor and ends up at index 4.
    FData.SetRecNo(2);
    FData.Insert();
    EXPECT_EQ(Field("Count")->AsInteger(), 7); // the class's default
    Field("Name")->SetAsString(QStringLiteral("middle"));
    FData.Post();
    FData.Append();
    Field("Name")->SetAsString(QStringLiteral("end"));
    FData.Post();
    ASSERT_EQ(FList->Count(), 5);
    EXPECT_EQ(Item(1)->Name(), QStringLiteral("middle"));
    EXPECT_EQ(Item(1)->Count(), 7);
    EXPECT_EQ(Item(4)->Name(), QStringLiteral("end"));
    EXPECT_EQ(Rows(), QStringList({"1:a", "2:middle", "3:b", "4:c", "5:end"}));
}

// One hundred additions to the three items give 103 records, yet they cost a single reload at the
// end of the bracket. The exchange of indexes 0 and 2 shows that this reload reads the final order
// c, b, a.
TEST_F(ObjectDataSet, ReloadsOnceForAListUpdateAndNotForAnEmptyOne)
{
    FData.Open();
    FOpens = 0;
    FList->BeginUpdate();
    for (int i = 0; i < 100; ++i)
        FList->Add(MakeOwned<TPragmaItem>(QStringLiteral("n"), i));
    FList->Exchange(0, 2);
    EXPECT_TRUE(FData.ControlsDisabled());
    EXPECT_EQ(FOpens, 0) << "nothing is read while the bracket is open";
    FList->EndUpdate();
    EXPECT_FALSE(FData.ControlsDisabled());
    EXPECT_EQ(FOpens, 1);
    EXPECT_EQ(FData.RecordCount(), 103);
    EXPECT_EQ(Rows().mid(0, 3), QStringList({"1:c", "2:b", "3:a"}));

    FOpens = 0;
    FList->BeginUpdate();
    FList->EndUpdate();
    EXPECT_EQ(FOpens, 0) << "a bracket that changed nothing";
    EXPECT_FALSE(FData.ControlsDisabled());
}

// Its own exchanges move the records with the objects: no record is read again, and the
// rows, their numbers and the cursor's record are what a reload would show.
TEST_F(ObjectDataSet, OwnExchangesMoveTheRecordsWithoutReadingThemAgain)
{
    FData.Open();
    FData.SetRecNo(1);
    FOpens = 0;
    FList->BeginUpdate();
    // The two exchanges lead from a, b, c over b, a, c to b, c, a. The cursor keeps its number 1
    // and not its object, so it now shows b.
    FData.Exchange(1, 2);
    FData.Exchange(2, 3);
    FList->EndUpdate();
    EXPECT_EQ(FOpens, 0);
    EXPECT_EQ(FData.RecNo(), 1);
    EXPECT_EQ(Field("Name")->AsString(), QStringLiteral("b"));
    EXPECT_EQ(FData.Current(), Item(0));
    EXPECT_EQ(Rows(), QStringList({"1:b", "2:c", "3:a"}));

    FData.Exchange(3, 1); // outside a bracket
    EXPECT_EQ(FOpens, 0);
    EXPECT_EQ(Rows(), QStringList({"1:a", "2:c", "3:b"}));
    EXPECT_EQ(Item(0)->Name(), QStringLiteral("a"));

    try {
        // Record 4 is index 3 in the list, which is the number the message gives.
        FData.Exchange(1, 4);
        ADD_FAILURE() << "no error";
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("List index out of bounds (3)"));
    }
    EXPECT_EQ(Rows(), QStringList({"1:a", "2:c", "3:b"})) << "a refused exchange moves no record";

    // Posted before the objects move, into the object it was made for.
    FData.SetRecNo(2);
    FData.Edit();
    Field("Name")->SetAsString(QStringLiteral("edited"));
    // The edit belongs to c, which is record 2 here. It is posted first and then travels with its
    // object to record 3, while b comes up to record 2.
    FData.Exchange(2, 3);
    EXPECT_EQ(Item(2)->Name(), QStringLiteral("edited"));
    EXPECT_EQ(Rows(), QStringList({"1:a", "2:b", "3:edited"}));
}

// Many pairs at once, as a move of selected rows makes them: the records move with the
// objects, the list's observers hear one change in one bracket, and a pair naming a
// record that is not there moves nothing at all.
TEST_F(ObjectDataSet, ExchangesManyPairsAsOneChangeOrNotAtAll)
{
    FData.Open();
    FData.SetRecNo(3);
    // Counts the list's notices by kind; adding the comparison's result adds 1 on a match and 0
    // otherwise. It derives from TObject because the event is built from an object and one of its
    // methods.
    struct TCounter : TObject
    {
        int Changes = 0;
        int Brackets = 0;
        void Notify(TObject*, TObject*, TKivCollectionNotification action)
        {
            Changes += action == vnListModified;
            Brackets += action == vnBeginUpdate;
        }
    } changes;
    const TKivCollectionNotifyEvent counter(&changes, &TCounter::Notify);
    FList->AddObserver(counter);
    FOpens = 0;
    // The pairs apply in the order given: 2 with 1 makes b, a, c, then 3 with 2 makes b, c, a.
    // This lifts rows 2 and 3 by one place, so their order matters.
    const std::vector<std::pair<int, int>> up{{2, 1}, {3, 2}};
    FData.ExchangePairs(up);
    EXPECT_EQ(changes.Changes, 1);
    EXPECT_EQ(changes.Brackets, 1) << "in a bracket, as an owner that waits for its end expects";
    EXPECT_EQ(FOpens, 0);
    EXPECT_FALSE(FData.ControlsDisabled());
    EXPECT_EQ(Rows(), QStringList({"1:b", "2:c", "3:a"}));
    EXPECT_EQ(Item(0)->Name(), QStringLiteral("b"));
    EXPECT_EQ(Item(2)->Name(), QStringLiteral("a"));
    EXPECT_EQ(FData.RecNo(), 3);
    EXPECT_EQ(FData.Current(), Item(2));

    // The first pair is valid and the second names record 4 of 3. Had the pairs been checked one
    // at a time while moving, b and c would already have changed places.
    const std::vector<std::pair<int, int>> outside{{1, 2}, {3, 4}};
    try {
        FData.ExchangePairs(outside);
        ADD_FAILURE() << "no error";
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("List index out of bounds (3)"));
    }
    EXPECT_EQ(changes.Changes, 1);
    EXPECT_EQ(Rows(), QStringList({"1:b", "2:c", "3:a"})) << "the valid first pair stays too";
    EXPECT_EQ(Item(0)->Name(), QStringLiteral("b"));
    // The counter object is a local and the list outlives it, so the handler must come off here.
    FList->RemoveObserver(counter);
}

// A filter switched on after rows moved counts the records where they are now, and moves
// under the filter still follow the objects.
TEST_F(ObjectDataSet, AFilterAfterMovedRowsNumbersTheRecordsWhereTheyAre)
{
    FData.Open();
    const std::vector<std::pair<int, int>> up{{2, 1}, {3, 2}};
    FData.ExchangePairs(up);
    // Uses RecNo() instead of the RecNo field that Rows() reads, because the position among the
    // records that pass the filter is what is being tested.
    const auto shown = [this] {
        QStringList rows;
        for (FData.First(); !FData.Eof(); FData.Next())
            rows.append(QString::number(FData.RecNo()) + u':' + Field("Name")->AsString());
        return rows;
    };
    // The list now stands at b, c, a. Hiding c leaves b and a, numbered 1 and 2, so SetRecNo(2)
    // has to reach a although it is the third object.
    FData.SetFilterText(QStringLiteral("Name <> 'c'"));
    FData.SetFiltered(true);
    EXPECT_EQ(shown(), QStringList({"1:b", "2:a"}));
    FData.SetRecNo(2);
    EXPECT_EQ(Field("Name")->AsString(), QStringLiteral("a"));

    // These numbers count the unfiltered records: 1 and 3 trade b and a around the hidden c,
    // giving a, c, b. Counted under the filter there would be no record 3.
    FData.Exchange(1, 3);
    EXPECT_EQ(Item(0)->Name(), QStringLiteral("a"));
    EXPECT_EQ(shown(), QStringList({"1:a", "2:b"}));
    FData.SetFiltered(false);
    EXPECT_EQ(Rows(), QStringList({"1:a", "2:c", "3:b"}));
}

// Any other change in the same bracket, which the list reports only as a change of the
// whole list, reloads the records.
struct TMixedBracketCase
{
    const char* Name;
    // Runs inside the open bracket, after the dataset has exchanged records 1 and 2, so it finds
    // the list as b, a, c.
    std::function<void(TPragmaList& list, TDLObjectDataSet<TPragmaItem>& data)> Change;
    QStringList Rows;
};

class ObjectDataSetMixedBracket : public ObjectDataSet,
                                  public ::testing::WithParamInterface<TMixedBracketCase>
{};

// An exchange by the dataset alone causes no reload, so the single one expected here is due to the
// added change.
TEST_P(ObjectDataSetMixedBracket, ReloadsTheRecords)
{
    FData.Open();
    FOpens = 0;
    FList->BeginUpdate();
    FData.Exchange(1, 2);
    GetParam().Change(*FList, FData);
    FList->EndUpdate();
    EXPECT_EQ(FOpens, 1);
    EXPECT_EQ(Rows(), GetParam().Rows);
}

// All cases start from b, a, c. Exchanging indexes 0 and 2 gives c, a, b; replacing index 0 gives
// neu, a, c; renaming index 0 leaves the order alone and changes only its text. The last argument
// uses Name as the test's suffix, so it must be unique and consist of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    ObjectDataSet, ObjectDataSetMixedBracket,
    ::testing::Values(TMixedBracketCase{"ListsOwnExchange",
                                        [](TPragmaList& list, auto&) { list.Exchange(0, 2); },
                                        {"1:c", "2:a", "3:b"}},
                      // The new item may take the freed one's address: the order alone cannot tell.
                      TMixedBracketCase{"DeleteThenInsert",
                                        [](TPragmaList& list, auto&) {
                                            list.Delete(0);
                                            list.Insert(0, MakeOwned<TPragmaItem>(QStringLiteral("neu"), 9));
                                        },
                                        {"1:neu", "2:a", "3:c"}},
                      // The dataset does not show a change made while it edits another record.
                      TMixedBracketCase{"ItemChangedWhileEditing",
                                        [](TPragmaList& list, TDLObjectDataSet<TPragmaItem>& data) {
                                            data.SetRecNo(3);
                                            data.Edit();
                                            list.Items(0)->SetName(QStringLiteral("während"));
                                            data.Cancel();
                                        },
                                        {"1:während", "2:a", "3:c"}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ObjectDataSet, LetsGoOfAListFreedWhileShown)
{
    FData.Open();
    FList->BeginUpdate();
    // The list goes away inside its bracket, so no EndUpdate() will follow. The dataset has to
    // enable its controls and drop its pointer on its own, or it would stay disabled.
    FList.reset();
    EXPECT_FALSE(FData.ControlsDisabled());
    EXPECT_EQ(FData.GetItems(), nullptr);
    EXPECT_EQ(Rows(), QStringList({"1:a", "2:b", "3:c"})); // the records are copies
    EXPECT_EQ(FData.Current(), nullptr);
    FData.Close();
    // The copied records lasted only until Close(); opening again needs a list, and none is
    // assigned any more.
    try {
        FData.Open();
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unassigned Items property of TDLObjectDataSet"));
    }
}

TEST_F(ObjectDataSet, RefusesChangesThatNeedAClosedDataSet)
{
    FData.Open();
    TPragmaList other;
    // Each change is tried on its own and must raise the same error. ADD_FAILURE lets the loop go
    // on to the second, where FAIL would leave the test.
    for (const auto& change : std::vector<std::function<void()>>{[&] { FData.SetMaxStringSize(10); },
                                                                 [&] { FData.SetItems(&other); }}) {
        try {
            change();
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Cannot perform this operation on an open dataset"));
        }
    }
    EXPECT_EQ(FData.GetItems(), FList.get());
}

TEST_F(ObjectDataSet, TakesColumnTitlesAndVisibilityFromTheViewModel)
{
    const QMetaObject* asked = nullptr;
    // The factory is set globally and captures a local by reference, so it is cleared again right
    // after use, before the local goes out of scope.
    SetObjectViewModelFactory([&](const QMetaObject* sourceClass, QObject*) {
        asked = sourceClass;
        auto viewModel = std::make_unique<TFakeViewModel>();
        viewModel->Properties[QStringLiteral("Name")].Attributes[QStringLiteral("ColumnTitle")] =
            QStringLiteral("Title");
        viewModel->Properties[QStringLiteral("Count")].Attributes[QStringLiteral("ColumnVisible")] =
            QStringLiteral("false");
        // Indexing creates the entry without any attributes: Enabled is known to the model, stays
        // visible and keeps its own name.
        viewModel->Properties[QStringLiteral("Enabled")];
        return viewModel;
    });
    FData.Open();
    FData.SetRecNo(2);
    FData.ApplyPropertyAttributes(nullptr);
    SetObjectViewModelFactory({});
    EXPECT_EQ(asked, &TPragmaItem::staticMetaObject);
    QStringList visible;
    for (int i = 0; i < FData.FieldCount(); ++i)
        if (FData.Fields(i)->Visible())
            visible.append(FData.Fields(i)->DisplayName());
    // Count is hidden by its attribute. RecNo, Size, Stamp and Colour are hidden as well, having
    // no entry in the model at all.
    EXPECT_EQ(visible, QStringList({"Enabled", "Title"}));
    EXPECT_EQ(FData.RecNo(), 2);
    EXPECT_EQ(Field("Name")->AsString(), QStringLiteral("b"));
    FData.Close();
    FData.Open(); // the attributes stay with the fields
    EXPECT_EQ(Field("Name")->DisplayName(), QStringLiteral("Title"));
    EXPECT_FALSE(Field("RecNo")->Visible());
}

// Does not use the fixture, so it sets up the modules and field classes itself.
TEST(ObjectDataSetErrors, NamesTheMissingClassAndTheUnsupportedProperty)
{
    TModuleScope modules{KivSystemModules(), {"Kiv.System.SmartReferences", "Kiv.System.Rtti"}};
    InitializeDataLayerFieldClasses();
    struct TCase
    {
        std::function<void(TDLObjectDataSet<TBlobItem>&, TKivObjectList<TBlobItem>&)> Prepare;
        QString Message;
    };
    // The first case assigns no list; the second assigns one whose item class has an unsupported
    // property. Both must fail in Open() and leave the dataset inactive.
    const std::vector<TCase> cases = {
        {[](auto&, auto&) {}, QStringLiteral("Unassigned Items property of TDLObjectDataSet")},
        {[](auto& data, auto& list) { data.SetItems(&list); },
         QStringLiteral("TDLObjectDataSet: Unsupported property type Data: tkDynArray")},
    };
    for (const TCase& c : cases) {
        TKivObjectList<TBlobItem> list;
        // Declared after the list, so it is destroyed first and never outlives the list it may
        // point to.
        TDLObjectDataSet<TBlobItem> data;
        c.Prepare(data, list);
        try {
            data.Open();
            ADD_FAILURE() << "no error for " << c.Message.toStdString();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
        EXPECT_FALSE(data.Active());
    }
}

#include "Kiv.ObjectDataSet.Test.moc"

TEST_F(ObjectDataSet, ListenersHearTheAfterEventsBesideTheSingleHandlers)
{
    std::vector<QString> heard;
    // Only the addresses of these two integers matter: they are the owner keys under which
    // listeners are counted and removed.
    int watcher = 0;
    int other = 0;
    const auto listen = [&](const void* owner, TDataSetEventKind kind, const char* name) {
        FData.AddEventListener(owner, kind,
                               [&heard, name](TDataSet*) { heard.push_back(QLatin1String(name)); });
    };
    // Replaces the fixture's counting handler. It is expected ahead of the listeners, which follow
    // in the order they were added.
    FData.AfterOpen = [&](TDataSet*) { heard.push_back(QStringLiteral("handler open")); };
    listen(&watcher, TDataSetEventKind::AfterOpen, "watcher open");
    listen(&other, TDataSetEventKind::AfterOpen, "other open");
    listen(&watcher, TDataSetEventKind::AfterScroll, "watcher scroll");
    listen(&watcher, TDataSetEventKind::AfterPost, "watcher post");
    listen(&watcher, TDataSetEventKind::AfterRefresh, "watcher refresh");
    listen(&watcher, TDataSetEventKind::AfterClose, "watcher close");
    EXPECT_EQ(FData.EventListenerCount(&watcher), 5);

    FData.Open();
    EXPECT_EQ(heard, (std::vector<QString>{QStringLiteral("handler open"), QStringLiteral("watcher open"),
                                           QStringLiteral("other open")}));
    heard.clear();
    FData.Next();
    EXPECT_EQ(heard, std::vector<QString>{QStringLiteral("watcher scroll")});
    FData.Edit();
    Field("Name")->SetAsString(QStringLiteral("zwei ü"));
    // Drops what Edit() and the assignment may have reported, so that only events from Post() are
    // searched. The search allows for other events beside the post.
    heard.clear();
    FData.Post();
    EXPECT_NE(std::find(heard.begin(), heard.end(), QStringLiteral("watcher post")), heard.end());
    heard.clear();
    FData.Refresh();
    // Guards the call to back(), which is undefined on an empty vector.
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), QStringLiteral("watcher refresh"));

    // Removing one owner's listeners leaves the other's and the handler in place.
    FData.RemoveEventListeners(&watcher);
    EXPECT_EQ(FData.EventListenerCount(&watcher), 0);
    heard.clear();
    // Neither "watcher close" nor "watcher open" may appear here, since that owner's listeners are
    // gone.
    FData.Close();
    FData.Open();
    EXPECT_EQ(heard, (std::vector<QString>{QStringLiteral("handler open"), QStringLiteral("other open")}));
}

TEST_F(ObjectDataSet, AListenerMayRemoveListenersWhileTheyAreCalled)
{
    int first = 0;
    int second = 0;
    int calls = 0;
    // The first listener removes itself and the second while both are being called. The second is
    // still reached in that round, making 2 calls; the next Open() finds no listeners, so the
    // total stays at 2.
    FData.AddEventListener(&first, TDataSetEventKind::AfterOpen, [&](TDataSet* data) {
        ++calls;
        data->RemoveEventListeners(&first);
        data->RemoveEventListeners(&second);
    });
    FData.AddEventListener(&second, TDataSetEventKind::AfterOpen, [&](TDataSet*) { ++calls; });
    FData.Open();
    EXPECT_EQ(calls, 2) << "the walk that was under way finishes";
    FData.Close();
    FData.Open();
    EXPECT_EQ(calls, 2);
}
