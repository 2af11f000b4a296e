#include "Kiv.MemDataSet.h"

#include "Kiv.Data.Blobs.h"
#include "Kiv.System.DataConversion.h"

#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class MemoryDataSet : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeDataLayerFieldClasses();
        FData.FieldDefs().Add(QStringLiteral("name"), ftWideString, 20);
        FData.Open();
    }

    TBookmark Add(const QString& name)
    {
        FData.Append();
        FData.FieldByName(QStringLiteral("name"))->SetAsString(name);
        FData.Post();
        return FData.GetBookmark();
    }

    QString NameAt(const TBookmark& bookmark)
    {
        FData.GotoBookmark(bookmark);
        return FData.FieldByName(QStringLiteral("name"))->AsString();
    }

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
    EXPECT_GT(FData.CompareBookmarks(fourth, third), 0);
    EXPECT_FALSE(FData.BookmarkValid(second));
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
    EXPECT_EQ(name.OldValue().AsString(), QStringLiteral("a"));
    EXPECT_EQ(name.AsString(), QStringLiteral("b"));
    EXPECT_EQ(FData.State(), dsEdit);
    FData.Post();
    EXPECT_EQ(name.OldValue().AsString(), QStringLiteral("b"));
    FData.Append();
    name.SetAsString(QStringLiteral("c"));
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
    FData.Refresh();
    EXPECT_EQ(Names(), QStringList({"a", "b", "c"}));
    EXPECT_EQ(NameAt(a), QStringLiteral("a"));
    EXPECT_EQ(NameAt(b), QStringLiteral("b"));
    EXPECT_EQ(NameAt(c), QStringLiteral("c"));
    EXPECT_EQ(FData.MemData()->CompareBookmarks(a, c), 1);
    EXPECT_EQ(FData.MemData()->CompareBookmarks(c, a), -1);
}

TEST_F(MemoryDataSet, OnlyFourByteNumbersOfStoredRecordsAreValid)
{
    const TBookmark kept = Add(QStringLiteral("a"));
    TDLMemDataSetData& store = *FData.MemData();
    EXPECT_TRUE(store.BookmarkValid(kept));
    for (const TBookmark& bad :
         {TBookmark(), TBookmark("\x01\x00\x00", 3), kept + '\0', CardinalToBytes(store.LastBookmark() + 1)})
        EXPECT_FALSE(store.BookmarkValid(bad)) << bad.toHex().toStdString();
    EXPECT_EQ(store.CompareBookmarks(TBookmark(), TBookmark()), 0);
    EXPECT_EQ(store.CompareBookmarks(TBookmark(), kept), -1);
    EXPECT_EQ(store.CompareBookmarks(kept, TBookmark()), 1);

    TMemBookmarkData bookmark(nullptr);
    EXPECT_THROW(bookmark.SetBookmark(TBookmark("\x01\x02", 2)), EAssertionFailed);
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

TEST_F(MemoryDataSet, ClearingTheStoreHandsOutNoNumberTwice)
{
    Add(QStringLiteral("a"));
    const std::uint32_t last = FData.MemData()->LastBookmark();
    FData.MemData()->Clear();
    FData.Refresh();
    const TBookmark next = Add(QStringLiteral("b"));
    EXPECT_GT(std::uint32_t(BytesToInteger(next)), last);
}

TEST(MemoryDataSetFieldDefs, CallersDefinitionsStayAndFieldsFillOnlyAnEmptyList)
{
    InitializeDataLayerFieldClasses();
    TDLMemDataSet defined;
    defined.FieldDefs().Add(QStringLiteral("id"), ftLargeint, 0, true);
    defined.FieldDefs().Add(QStringLiteral("note"), ftWideString, 7);
    TField* note = defined.CreateField(QStringLiteral("note"), ftWideString);
    note->SetSize(99);
    defined.Open();
    ASSERT_EQ(defined.FieldDefs().Count(), 2);
    EXPECT_EQ(defined.FieldDefs()[1].Size, 7);

    TDLMemDataSet fromFields;
    TField* name = fromFields.CreateField(QStringLiteral("name"), ftWideString);
    name->SetSize(12);
    name->SetRequired(true);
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
    def.Note = QStringLiteral("the key");
    def.Attributes = faReadonly;
    data.Open();
    ASSERT_EQ(data.FieldCount(), 1);
    EXPECT_TRUE(data.Fields(0)->ReadOnly());
    EXPECT_EQ(dynamic_cast<const TNotedFieldDef&>(data.FieldDefs()[0]).Note, QStringLiteral("the key"));
    try {
        data.SetFieldDefs(std::make_unique<TFieldDefs>());
        ADD_FAILURE() << "replaced while open";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot perform this operation on an open dataset"));
    }
    EXPECT_NE(dynamic_cast<TNotedFieldDefs*>(&data.FieldDefs()), nullptr);
}

} // namespace
