#include "Kiv.SQLite3.PragmaOptions.h"

#include "Kiv.SQLite3.RecordSet.h"
#include "Kiv.SQLite3.Savepoints.h"

#include "ConnectionTestSupport.h"

#include "Kiv.Data.Modules.h"
#include "Kiv.MemDataSet.h"

namespace {

TEST(SavepointList, ReleaseAndRollbackWorkFromTheNewestMatch)
{
    TSavepointList list;
    // "a" and "A" are both added, so the list keeps duplicates even though lookups ignore case.
    for (const char* name : {"a", "b", "A", "c"})
        list.Savepoint(QString::fromLatin1(name));
    list.Rollback(QStringLiteral("missing"));
    EXPECT_EQ(list.Count(), 4);
    // The newest match for "a" is "A" at index 2. Rollback drops what came after it, here "c", but
    // keeps the savepoint itself, as SQLite's ROLLBACK TO does.
    list.Rollback(QStringLiteral("a"));
    EXPECT_EQ(list.Items(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("A")}));
    // Release removes the matched savepoint as well as anything newer, which leaves a and b.
    list.Release(QStringLiteral("A"));
    EXPECT_EQ(list.Items(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    list.Release(QStringLiteral("missing"));
    EXPECT_EQ(list.Count(), 2);
    // A rollback without a name stands for the whole transaction, so no savepoint survives it.
    list.Rollback(QString());
    EXPECT_EQ(list.Count(), 0);
}

TEST(RecordSet, RefusesColumnsAfterRecordsAndOutOfRangeAccess)
{
    TRecordSet rows;
    rows.AddField(QStringLiteral("a"));
    rows.AddField(QStringLiteral("a"));
    rows.Append();
    // Column names may repeat. Lookup by name ignores case and takes the first match, so column 0
    // gets the value and column 1 stays empty.
    rows.SetValueByName(0, QStringLiteral("A"), QStringLiteral("first"));
    EXPECT_EQ(rows.GetValue(0, 0), QStringLiteral("first"));
    EXPECT_EQ(rows.GetValue(0, 1), QString());
    try {
        rows.AddField(QStringLiteral("b"));
        ADD_FAILURE() << "a column was added after a record";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("TRecordSet: Adding column is not allowed if result set not empty."));
    }
    EXPECT_EQ(rows.Names().size(), 2);
    // Rows count from 0, so RecordCount(), here 1, is already one past the last valid index.
    EXPECT_THROW((void)rows.GetValue(rows.RecordCount(), 0), EAssertionFailed);
    EXPECT_THROW((void)rows.GetValue(0, -1), EAssertionFailed);
    EXPECT_THROW((void)rows.GetValueByName(0, QStringLiteral("b")), EAssertionFailed);
    // Clear drops the columns together with the records.
    rows.Clear();
    EXPECT_EQ(rows.RecordCount(), 0);
    EXPECT_TRUE(rows.Names().isEmpty());
}

// --- The catalogue on a real connection ------------------------------------------------------

using PragmaCatalogue = EngineTest;

TEST_P(PragmaCatalogue, HoldsFortyTwoEntriesFoundByNameInAnyCase)
{
    // The connection is created but not opened: names and offered values can be read from the
    // catalogue without a database.
    auto db = NewConnection(FDriver, Path(QStringLiteral("p.db")));
    EXPECT_EQ(db->PragmaCount(), 42);
    EXPECT_EQ(db->GetPragma(0).Name(), QStringLiteral("analysis_limit"));
    EXPECT_EQ(db->GetPragma(41).Name(), QStringLiteral("writable_schema"));
    EXPECT_THROW((void)db->GetPragma(42), EArgumentOutOfRange);
    TSQLitePragmaOption* keys = db->GetPragmaByName(QStringLiteral("Foreign_Keys"));
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->Values(), (QStringList{QStringLiteral("off"), QStringLiteral("on")}));
    // Index 7 is the eighth size when counting in powers of two from 512: 512 * 2^7 = 65536.
    EXPECT_EQ(db->GetPragmaByName(QStringLiteral("page_size"))->Values().at(7), QStringLiteral("65536"));
    EXPECT_EQ(db->GetPragmaByName(QStringLiteral("nothing")), nullptr);
    EXPECT_EQ(keys->GetValue(QString()), QString()); // closed: empty, no error
    // Unlike foreign_keys above, this option raises an error when it is read on a closed
    // connection.
    EXPECT_THROW((void)db->GetPragmaByName(QStringLiteral("compile_options"))->GetValue(QString()),
                 ESQLiteException);
}

TEST_P(PragmaCatalogue, NamesNumbersByTheirOfferedValues)
{
    auto db = OpenNew(FDriver);
    db->Execute(QStringLiteral("attach '%1' as [my aux]").arg(CreateFile(FDriver, QStringLiteral("aux.db"))));
    TEventLog log;
    log.Attach(*db);
    EXPECT_EQ(db->GetPragmaByName(QStringLiteral("journal_mode"))->GetValue(QStringLiteral("my aux")),
              QStringLiteral("delete"));
    EXPECT_EQ(log.BeforePrepare.value(0), QStringLiteral("pragma [my aux].journal_mode"));
    // 3 has no name among the offered values and is read back as the number, while 1 further down
    // is read back as "normal".
    db->GetPragmaByName(QStringLiteral("synchronous"))->SetValue(QString(), QStringLiteral("3"));
    EXPECT_EQ(db->GetPragmaByName(QStringLiteral("synchronous"))->GetValue(QString()), QStringLiteral("3"));
    db->GetPragmaByName(QStringLiteral("synchronous"))->SetValue(QString(), QStringLiteral("1"));
    EXPECT_EQ(db->GetPragmaByName(QStringLiteral("synchronous"))->GetValue(QString()),
              QStringLiteral("normal"));
    // 4096 is a value in its own right here and must not be taken for a position in the offered
    // list.
    EXPECT_EQ(db->GetPragmaByName(QStringLiteral("page_size"))->GetValue(QString()), QStringLiteral("4096"));
    EXPECT_EQ(db->GetPragmaByName(QStringLiteral("case_sensitive_like"))->GetValue(QString()),
              QStringLiteral("off"));
    // Drops the statements logged by the reads above, so that the comparison sees only what
    // SetValue runs.
    log.Clear();
    db->GetPragmaByName(QStringLiteral("page_size"))
        ->SetValue(QStringLiteral("my aux"), QStringLiteral("8192"));
    EXPECT_EQ(log.BeforeExecute, QStringList{QStringLiteral("pragma [my aux].page_size = \"8192\"")});
}

// The TEST_P bodies above get their engine parameter from this line.
DORVANE_BOTH_ENGINES(PragmaCatalogue);

} // namespace

namespace {

// --- Texts for the datasets --------------------------------------------------------------------

TEST_F(ConnectionTest, FieldListsAreQuotedAndJoined)
{
    // The list is split at semicolons and trimmed. A name already in brackets is not wrapped a
    // second time.
    EXPECT_EQ(TDLSQLiteDatabase::FormatFieldsList(QStringLiteral("a; [b c]")), QStringLiteral("[a], [b c]"));
    EXPECT_EQ(TDLSQLiteDatabase::FormatFieldsList(QString()), QString());
}

TEST_F(ConnectionTest, FiltersOnStoredDifferentlyFieldsStayWithTheDataSet)
{
    TModuleScope fields(DlDataSetModules(), {"Kiv.Data.Blobs"});
    TDLMemDataSet data;
    data.FieldDefs().Add(QStringLiteral("name"), ftWideString, 20);
    data.FieldDefs().Add(QStringLiteral("born"), ftDate);
    data.Open();
    EXPECT_EQ(TDLSQLiteDatabase::FixFilterExpression(QStringLiteral("name = 'x'"), &data),
              QStringLiteral("name = 'x'"));
    // An empty result means that the condition cannot go to the engine. Comparing the ftDate field
    // is enough to cause that, while the text field above passes unchanged.
    EXPECT_EQ(TDLSQLiteDatabase::FixFilterExpression(QStringLiteral("born > '2000-01-01'"), &data),
              QString());
    // A second statement after the condition is refused too, since the filter text would end up
    // inside SQL that is executed.
    EXPECT_EQ(TDLSQLiteDatabase::FixFilterExpression(QStringLiteral("1=1; delete from t"), &data), QString());
    data.Close();
}

} // namespace
