/*
 * Checks that a TDLReadScope makes the dataset's fields read a record picked by number while the
 * cursor, the data links and the scroll events stay as they were. The tests place the cursor far
 * from the records they read, open a scope, read through Id and Name, and look at the cursor's own
 * record again afterwards. A scope works by its lifetime: the end of its block puts back what was
 * read before, innermost first when scopes are nested. The cases run over paged and in-memory
 * datasets, filtered, being edited and closed.
 */
#include "Kiv.DataSet.ReadScope.h"

#include "Kiv.Data.Modules.h"
#include "Kiv.MemDataSet.h"

#include "DataEventLog.h"
#include "ModuleScope.h"
#include "PagedTestDataSet.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

class ReadScope : public ::testing::Test
{
protected:
    // Call this after Open and SetRecNo, since their own scrolling would otherwise be counted and
    // spoil the checks for zero scrolls and an empty log.
    void Watch(TDataSet& dataSet)
    {
        FSource.SetDataSet(&dataSet);
        FLog.SetDataSource(&FSource);
        // Both handlers raise one counter, so a count of zero shows that neither event fired. They
        // hold the fixture, which outlives the test body's dataset.
        dataSet.AfterScroll = [this](TDataSet*) { ++FScrolls; };
        dataSet.BeforeScroll = [this](TDataSet*) { ++FScrolls; };
    }

    // Declared first, so the modules are up before the source and the log are built and go down
    // after them.
    TModuleScope FModules{DlDataSetModules(), {"Kiv.Data.Blobs"}};
    TDataSource FSource;
    TDataEventLog FLog;
    int FScrolls = 0;
};

std::int64_t Id(TDataSet& ds)
{
    return ds.FieldByName(QStringLiteral("id"))->AsLargeInt();
}

QString Name(TDataSet& ds)
{
    return ds.FieldByName(QStringLiteral("name"))->AsString();
}

TEST_F(ReadScope, ReadsOtherRecordsWithoutMovingOrTellingAnyone)
{
    TPagedTestDataSet ds(10'000, false);
    ds.Open();
    ds.SetRecNo(7000); // the store's window now lies far from the records read
    Watch(ds);
    for (int recNo = 1; recNo <= 49; ++recNo) {
        TDLReadScope scope(&ds, recNo);
        ASSERT_TRUE(scope.Active());
        EXPECT_EQ(Id(ds), recNo);
        EXPECT_EQ(Name(ds), QStringLiteral("row%1").arg(recNo));
        // While the scope is open the number still names the cursor's record, although the fields
        // already read another one.
        EXPECT_EQ(ds.RecNo(), 7000);
    }
    EXPECT_EQ(ds.RecNo(), 7000);
    EXPECT_EQ(Id(ds), 7000);
    EXPECT_EQ(FScrolls, 0);
    EXPECT_TRUE(FLog.Events.empty());
    // Moving on from 7000 to 7001 shows that the cursor's real position survived, not just the
    // values displayed for it.
    ds.Next();
    EXPECT_EQ(Id(ds), 7001);
}

TEST_F(ReadScope, CountsRecordNumbersAsTheFilterDoes)
{
    TPagedTestDataSet ds(20'000, false);
    ds.OnFilterRecord = [](TDataSet* dataSet, bool& accept) {
        // With every third id accepted, record number n has id 3n; of 20,000 ids 6666 pass, so
        // 6666 is the last number.
        accept = dataSet->FieldByName(QStringLiteral("id"))->AsLargeInt() % 3 == 0;
    };
    ds.SetFiltered(true);
    ds.Open();
    ds.SetRecNo(5000);
    for (int recNo : {1, 49, 6666}) {
        TDLReadScope scope(&ds, recNo);
        EXPECT_EQ(Id(ds), 3 * recNo) << recNo;
    }
    EXPECT_EQ(Id(ds), 15000);
}

TEST_F(ReadScope, ARecordThatIsNotThereReadsNullNeverTheCurrentOne)
{
    TPagedTestDataSet ds(100, false);
    ds.Open();
    ds.SetRecNo(10);
    // 0 and -1 lie before the first record, and 101 is one past the last of 100.
    for (int recNo : {0, -1, 101}) {
        TDLReadScope scope(&ds, recNo);
        EXPECT_FALSE(scope.Active()) << recNo;
        EXPECT_TRUE(ds.FieldByName(QStringLiteral("id"))->IsNull()) << recNo;
        EXPECT_EQ(Name(ds), QString()) << recNo;
    }
    // A store that holds all its records answers the same.
    TDLMemDataSet memory;
    memory.FieldDefs().Add(QStringLiteral("name"), ftWideString, 20);
    memory.Open();
    memory.Append();
    memory.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("only"));
    memory.Post();
    EXPECT_EQ(memory.RecordAtRecNo(2), nullptr);
    {
        TDLReadScope beyond(&memory, 2);
        EXPECT_FALSE(beyond.Active());
        EXPECT_EQ(Name(memory), QString());
    }
    ds.Close();
    TDLReadScope closed(&ds, 1);
    EXPECT_FALSE(closed.Active());
    TDLReadScope none(nullptr, 1);
    EXPECT_FALSE(none.Active());
}

TEST_F(ReadScope, NestedScopesAndThrowsPutBackWhatWasRead)
{
    TPagedTestDataSet ds(2'000, false);
    ds.Open();
    ds.SetRecNo(1500);
    {
        TDLReadScope outer(&ds, 3);
        // The exception leaves the block through inner's destructor, so outer's record 3 must be
        // back before the catch clause ends.
        try {
            TDLReadScope inner(&ds, 1900);
            EXPECT_EQ(Id(ds), 1900);
            throw std::runtime_error("painting failed");
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(Id(ds), 3);
    }
    EXPECT_EQ(Id(ds), 1500);
    EXPECT_FALSE(ds.InReadScope());
}

// A walk sharing one copy: each scope reads its own record, a missing record after a
// found one reads NULL rather than the one before, and a scope nested inside another on
// the same buffer leaves the outer scope's record alone.
TEST_F(ReadScope, AWalkSharingOneCopyReadsEachRecordAsItsOwn)
{
    TPagedTestDataSet ds(3'000, false);
    ds.Open();
    ds.SetRecNo(2500);
    Watch(ds);
    // The buffer is declared outside the loop because the scopes borrow it and it has to outlive
    // each of them.
    TDLReadBuffer buffer;
    for (int recNo : {1, 2, 1200, 2999, 3000}) {
        TDLReadScope scope(&ds, recNo, buffer);
        ASSERT_TRUE(scope.Active());
        EXPECT_EQ(Id(ds), recNo);
        EXPECT_EQ(Name(ds), QStringLiteral("row%1").arg(recNo));
    }
    {
        TDLReadScope beyond(&ds, 3001, buffer);
        EXPECT_FALSE(beyond.Active());
        EXPECT_TRUE(ds.FieldByName(QStringLiteral("id"))->IsNull());
        EXPECT_EQ(Name(ds), QString());
    }
    {
        TDLReadScope outer(&ds, 7, buffer);
        {
            TDLReadScope inner(&ds, 8, buffer);
            EXPECT_EQ(Id(ds), 8);
        }
        EXPECT_EQ(Id(ds), 7);
        EXPECT_EQ(Name(ds), QStringLiteral("row7"));
    }
    {
        // The cursor's own record is read from the cursor, the buffer untouched.
        TDLReadScope current(&ds, 2500, buffer);
        EXPECT_EQ(Id(ds), 2500);
    }
    // After the misses, the nesting and the read of the cursor's own record, the same buffer must
    // still serve a new record.
    TDLReadScope again(&ds, 9, buffer);
    EXPECT_EQ(Name(ds), QStringLiteral("row9"));
    EXPECT_EQ(ds.RecNo(), 2500);
    EXPECT_EQ(FScrolls, 0);
    EXPECT_TRUE(FLog.Events.empty());
}

// Painting other rows while the current one is edited: reads go to the other row, writes
// and posts are refused, and the edit goes on untouched afterwards.
TEST_F(ReadScope, WritesAndPostsInsideAreRefusedAndTheEditSurvives)
{
    TDLMemDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("name"), ftWideString, 20);
    ds.Open();
    for (const char* name : {"a", "b", "c"}) {
        ds.Append();
        ds.FieldByName(QStringLiteral("name"))->SetAsString(QString::fromLatin1(name));
        ds.Post();
    }
    ds.SetRecNo(2);
    ds.Edit();
    ds.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("edited"));
    {
        TDLReadScope scope(&ds, 3);
        EXPECT_EQ(Name(ds), QStringLiteral("c"));
        // Written as try and catch because the message is checked as well as the exception's type.
        try {
            ds.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("lost"));
            ADD_FAILURE() << "a write inside the scope went through";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Cannot change a record read without the cursor"));
        }
        EXPECT_THROW(ds.Post(), EDatabaseError);
        // The refused Post must leave the dataset editing, or the typed text would be lost with
        // the scope.
        EXPECT_EQ(ds.State(), dsEdit);
        // The row being edited shows what is typed into it, also inside another scope.
        TDLReadScope edited(&ds, 2);
        EXPECT_TRUE(edited.Active());
        EXPECT_EQ(Name(ds), QStringLiteral("edited"));
    }
    EXPECT_EQ(Name(ds), QStringLiteral("edited"));
    ds.Post();
    QStringList names;
    for (ds.First(); !ds.Eof(); ds.Next())
        names.append(Name(ds));
    // Only row 2 has changed: "edited" reached the row under the cursor, and "lost" reached none.
    EXPECT_EQ(names, QStringList({"a", "edited", "c"}));
}

} // namespace
