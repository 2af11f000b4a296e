/*
 * Exercises the schema metadata objects directly, without a database: tables, keys, indexes,
 * triggers, views, virtual tables and attached databases. One fixture builds a table whose keys
 * refer to its columns by name, then renames, deletes or clones and compares a one-line dump of
 * those keys with an expected string. A second fixture attaches a change recorder to a table and
 * counts how often its generated script is announced, inside and outside BeginUpdate/EndUpdate
 * brackets on the table or on its lists. Both compare the cached script with a fresh
 * GenerateTableScript, so a stale cache shows up as a difference. The remaining tests check single
 * objects: key shape, fields that exclude each other, stored DDL, validation and list ownership.
 */
#include "Kiv.SQLite3.Metadata.h"

#include "Kiv.SQLite3.SQLGen.h"

#include "SchemaItemsForTests.h"
#include "SchemaTestSupport.h"
#include "TestPrinters.h"

#include "Kiv.System.Rtti.h"

#include <functional>

namespace {

// --- Rename and delete cascades -----------------------------------------------------

// A table whose keys all name its columns: indexes, UNIQUE constraints, foreign keys,
// the primary key and triggers with UPDATE OF lists.
class KeyedTable : public SchemaTest
{
protected:
    // Spells some key columns in another case than the table does ("C" in i1, "A" in u2 and t2),
    // so the cascades are tested for case-insensitive matching. Each single-column key exists to
    // show what happens once its last column goes. The dump in Untouched describes exactly this
    // set-up, so the two have to change together.
    KeyedTable()
    {
        for (const char* name : {"a", "b", "c", "d", "Ä"})
            AddField(FTable, QString::fromUtf8(name), QStringLiteral("INTEGER"));
        AddIndex(QStringLiteral("i1"), {QStringLiteral("a"), QStringLiteral("C")});
        AddIndex(QStringLiteral("i2"), {QStringLiteral("a")});
        // Lower-case "ä" against the column "Ä": this index names no column of the table and has
        // to survive a rename or delete of "Ä" unchanged.
        AddIndex(QStringLiteral("i3"), {QStringLiteral("ä")});
        AddUnique(QStringLiteral("u1"), {QStringLiteral("a"), QStringLiteral("c")});
        AddUnique(QStringLiteral("u2"), {QStringLiteral("A")});
        // Child and parent columns pair up by position: a with x, c with y.
        AddForeignKey(QStringLiteral("fk1"), {QStringLiteral("a"), QStringLiteral("c")}, QStringLiteral("p"),
                      {QStringLiteral("x"), QStringLiteral("y")});
        AddForeignKey(QStringLiteral("fk2"), {QStringLiteral("a")}, QStringLiteral("q"),
                      {QStringLiteral("qa")});
        // An empty parent key is a valid state, shown as "fk3(c>)" in the dump.
        AddForeignKey(QStringLiteral("fk3"), {QStringLiteral("c")}, QStringLiteral("r"), {});
        AddColumn<TSQLitePrimaryKeyFieldInfo>(*FTable.GetPrimaryKeyColumns(), QStringLiteral("a"));
        AddColumn<TSQLitePrimaryKeyFieldInfo>(*FTable.GetPrimaryKeyColumns(), QStringLiteral("b"));
        AddTrigger(QStringLiteral("t1"), {QStringLiteral("a"), QStringLiteral("d")});
        AddTrigger(QStringLiteral("t2"), {QStringLiteral("A")});
    }

    // Fills the index before handing it to the list. The table receives the raw pointer and the
    // helper keeps none, as in the three helpers below.
    void AddIndex(const QString& name, const QStringList& columns)
    {
        auto* index = new TSQLiteIndexInfo;
        index->SetIndexName(name);
        for (const QString& column : columns)
            AddColumn<TSQLiteIndexFieldInfo>(*index->GetIndexFields(), column);
        FTable.GetIndexes()->Add(index);
    }
    void AddUnique(const QString& name, const QStringList& columns)
    {
        auto* unique = new TSQLiteUniqueConstraintInfo;
        unique->SetConstraintName(name);
        for (const QString& column : columns)
            AddColumn<TSQLiteIndexFieldInfo>(*unique->GetFields(), column);
        FTable.GetUniqueConstraints()->Add(unique);
    }
    void AddForeignKey(const QString& name, const QStringList& child, const QString& parent,
                       const QStringList& parentKey)
    {
        auto* key = new TSQLiteForeignKeyInfo;
        key->SetConstraintName(name);
        key->SetParentTableName(parent);
        key->SetChildKey(child);
        key->SetParentKey(parentKey);
        FTable.GetForeignKeys()->Add(key);
    }
    void AddTrigger(const QString& name, const QStringList& columns)
    {
        auto* trigger = new TSQLiteTriggerInfo;
        trigger->SetTriggerName(name);
        // The event is set before the columns because a trigger keeps a column list only while its
        // event is UPDATE OF.
        trigger->SetDatabaseEvent(QStringLiteral("UPDATE OF"));
        trigger->SetColumns(columns);
        FTable.GetTriggers()->Add(trigger);
    }

    // Every key of the table in one line: indexes | unique | foreign keys | key | triggers.
    QString Keys() const
    {
        // Collects one group of keys at a time into group and moves it to parts as one string, so
        // an empty list still leaves its place between the bars. Names are written exactly as
        // stored, which makes changes of case or quoting visible.
        QStringList parts;
        QStringList group;
        for (int i = 0; i < FTable.GetIndexes()->Count(); ++i) {
            const TBaseIndexInfo* index = FTable.GetIndexes()->Items(i);
            group.append(index->GetIndexName() + u'(' + FieldNames(*index->GetIndexFields()).join(u',') +
                         u')');
        }
        parts.append(group.join(u' '));
        group.clear();
        for (int i = 0; i < FTable.GetUniqueConstraints()->Count(); ++i) {
            const TSQLiteUniqueConstraintInfo* unique = FTable.GetUniqueConstraints()->Items(i);
            group.append(unique->GetConstraintName() + u'(' + FieldNames(*unique->GetFields()).join(u',') +
                         u')');
        }
        parts.append(group.join(u' '));
        group.clear();
        for (int i = 0; i < FTable.GetForeignKeys()->Count(); ++i) {
            const TSQLiteForeignKeyInfo* key = FTable.GetForeignKeys()->Items(i);
            // The ">" separates child from parent columns: "fk1(a,c>x,y)" reads as a referring to
            // x and c to y.
            group.append(key->GetConstraintName() + u'(' + key->GetChildKey().join(u',') + u'>' +
                         key->GetParentKey().join(u',') + u')');
        }
        parts.append(group.join(u' '));
        parts.append(QStringLiteral("pk(") + FieldNames(*FTable.GetPrimaryKeyColumns()).join(u',') + u')');
        group.clear();
        for (int i = 0; i < FTable.GetTriggers()->Count(); ++i) {
            // An unchecked cast: it relies on the list holding TSQLiteTriggerInfo objects, which
            // is what AddTrigger puts there.
            const auto* trigger = static_cast<const TSQLiteTriggerInfo*>(FTable.GetTriggers()->Items(i));
            group.append(trigger->GetTriggerName() + u'(' + trigger->GetColumns().join(u',') + u')');
        }
        parts.append(group.join(u' '));
        return parts.join(QStringLiteral(" | "));
    }

    TSQLiteTableInfo FTable;
};

// The dump of the table as the constructor leaves it. It serves both as the starting condition of
// each cascade case and as the expected result where a change must not reach a key.
const char* const Untouched =
    "i1(a,C) i2(a) i3(ä) | u1(a,c) u2(A) | fk1(a,c>x,y) fk2(a>qa) fk3(c>) | pk(a,b) | t1(a,d) t2(A)";

// One column change and the complete key dump expected after it, so keys that should stay as they
// are get checked along with those that change.
struct TCascadeCase
{
    const char* Column;
    const char* NewName; // empty: the column is deleted
    const char* Keys;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// TCascadeCase. It makes a failure read "a -> z" or "a -> (deleted)".
void PrintTo(const TCascadeCase& c, std::ostream* os)
{
    *os << c.Column << " -> " << (*c.NewName ? c.NewName : "(deleted)");
}

class Cascade : public KeyedTable, public ::testing::WithParamInterface<TCascadeCase>
{};

// Changes only the column, through its own setter or the field list, and then reads the keys.
// Whatever differs in the dump was therefore done by the table's reaction to the change.
TEST_P(Cascade, KeysFollowTheColumn)
{
    // Stops at once if the fixture and Untouched have drifted apart, since the later comparison
    // would then blame the cascade.
    ASSERT_EQ(Keys(), QString::fromUtf8(Untouched));
    TBaseFieldInfo* field = FTable.FieldByName(QString::fromUtf8(GetParam().Column));
    ASSERT_NE(field, nullptr);
    // Tests the first character: an empty NewName begins with the terminating zero and selects the
    // delete branch.
    if (*GetParam().NewName)
        field->SetFieldName(QString::fromUtf8(GetParam().NewName));
    else
        FTable.GetFields()->Remove(field);
    EXPECT_EQ(Keys(), QString::fromUtf8(GetParam().Keys));
}

// Renaming "a" also replaces the "A" of u2 and t2, while the parent columns x, y and qa stay, as
// they belong to other tables. A name with brackets is carried into the keys as given. Changing
// "d" to "D" alters nothing but case and still has to reach t1.
INSTANTIATE_TEST_SUITE_P(
    Renames, Cascade,
    ::testing::Values(
        TCascadeCase{
            "a", "z",
            "i1(z,C) i2(z) i3(ä) | u1(z,c) u2(z) | fk1(z,c>x,y) fk2(z>qa) fk3(c>) | pk(z,b) | t1(z,d) t2(z)"},
        TCascadeCase{
            "c", "[c c]",
            "i1(a,[c c]) i2(a) i3(ä) | u1(a,[c c]) u2(A) | fk1(a,[c c]>x,y) fk2(a>qa) fk3([c c]>) | pk(a,b) "
            "| t1(a,d) t2(A)"},
        TCascadeCase{
            "d", "D",
            "i1(a,C) i2(a) i3(ä) | u1(a,c) u2(A) | fk1(a,c>x,y) fk2(a>qa) fk3(c>) | pk(a,b) | t1(a,D) t2(A)"},
        // Only ASCII letters fold: "ä" in i3 is another name than "Ä".
        TCascadeCase{"Ä", "e", Untouched}));

// Deleting "a" shortens i1, u1, fk1 and the primary key. It removes i2, u2 and fk2 altogether,
// because no column is left in them. Trigger t2 stays with an empty list, shown as "t2()".
// Deleting "c" likewise removes fk3 and takes y out of fk1 together with c.
INSTANTIATE_TEST_SUITE_P(
    Deletes, Cascade,
    ::testing::Values(
        // The parent column at the same position goes with the child column, so the key
        // stays one the engine accepts.
        TCascadeCase{"a", "", "i1(C) i3(ä) | u1(c) | fk1(c>y) fk3(c>) | pk(b) | t1(d) t2()"},
        TCascadeCase{"c", "",
                     "i1(a) i2(a) i3(ä) | u1(a) u2(A) | fk1(a>x) fk2(a>qa) | pk(a,b) | t1(a,d) t2(A)"},
        TCascadeCase{
            "b", "",
            "i1(a,C) i2(a) i3(ä) | u1(a,c) u2(A) | fk1(a,c>x,y) fk2(a>qa) fk3(c>) | pk(a) | t1(a,d) t2(A)"},
        TCascadeCase{
            "d", "",
            "i1(a,C) i2(a) i3(ä) | u1(a,c) u2(A) | fk1(a,c>x,y) fk2(a>qa) fk3(c>) | pk(a,b) | t1(a) t2(A)"},
        TCascadeCase{"Ä", "", Untouched}));

// With two child columns and one parent column the positions do not pair up, so the parent key is
// left as it is: (a,c > x) becomes (c > x).
TEST_F(KeyedTable, AChildKeyOfAnotherLengthThanItsParentKeyLosesOnlyTheChildColumn)
{
    // Clears the fixture's foreign keys first, so that Items(0) below is the odd one.
    FTable.GetForeignKeys()->Clear();
    AddForeignKey(QStringLiteral("odd"), {QStringLiteral("a"), QStringLiteral("c")}, QStringLiteral("p"),
                  {QStringLiteral("x")});
    FTable.GetFields()->Remove(FTable.FieldByName(QStringLiteral("a")));
    EXPECT_EQ(FTable.GetForeignKeys()->Items(0)->GetChildKey(), QStringList{QStringLiteral("c")});
    EXPECT_EQ(FTable.GetForeignKeys()->Items(0)->GetParentKey(), QStringList{QStringLiteral("x")});
}

// Destroying a table also destroys its columns, and that must not be mistaken for the user
// deleting them. Neither the delete event nor a trimming of the index may result.
TEST_F(KeyedTable, NothingCascadesWhileTheTableIsDestroyed)
{
    auto* table = new TSQLiteTableInfo;
    AddField(*table, QStringLiteral("a"));
    auto* index = new TSQLiteIndexInfo;
    AddColumn<TSQLiteIndexFieldInfo>(*index->GetIndexFields(), QStringLiteral("a"));
    table->GetIndexes()->Add(index);
    TChangeRecorder recorder;
    // Had the dying column "a" cascaded, the index would have lost its only field and the recorder
    // would have heard of it.
    recorder.Observe(index);
    struct TListener : TObject
    {
        // Counts calls of the handler, which must stay at zero.
        int Calls = 0;
        void FieldGone(TObject*, const QString&) { ++Calls; }
    } listener;
    table->OnFieldDelete = TDeleteEvent(&listener, &TListener::FieldGone);
    // The table is on the heap so that its destruction happens here, while listener and recorder
    // are still alive to notice anything.
    table->Free();
    EXPECT_EQ(listener.Calls, 0);
    EXPECT_TRUE(recorder.Names.isEmpty());
}

// --- Cloning and the generated script -------------------------------------------------

TEST_F(KeyedTable, ACloneHasNewChildrenOwnedByItButNoStoredTexts)
{
    // Gives a value to each property whose handling is checked below, so that an empty value in
    // the clone means it was left out and not that it was empty before.
    FTable.SetTableName(QStringLiteral("t"));
    FTable.SetSQL(QStringLiteral("CREATE TABLE t(a)"));
    FTable.RefreshDDL();
    // The table refers to itself here. The list is emptied again at the end of the test, before
    // the fixture destroys the table.
    FTable.GetReferences()->Add(&FTable);
    FTable.SetChangeScript(QStringLiteral("-- edited"));
    FTable.OriginalName = QStringLiteral("t0");
    FTable.SetIsSystemTable(true);

    TInstance instance = CloneObject(&FTable);
    auto* clone = dynamic_cast<TSQLiteTableInfo*>(instance.get());
    ASSERT_NE(clone, nullptr);
    // The stored SQL and DDL, the references and the system flag describe the object in its
    // database and start out empty in a clone. The change script, OriginalName and the design
    // itself are taken over.
    EXPECT_EQ(clone->GetSQL(), QString());
    EXPECT_EQ(clone->GetDDL(), QString());
    EXPECT_EQ(clone->GetReferences()->Count(), 0);
    EXPECT_FALSE(clone->GetIsSystemTable());
    EXPECT_EQ(clone->GetChangeScript(), QStringLiteral("-- edited"));
    EXPECT_EQ(clone->OriginalName, QStringLiteral("t0"));
    EXPECT_EQ(clone->GetGeneratedSQL(), FTable.GetGeneratedSQL());
    EXPECT_FALSE(clone->GetGeneratedSQL().isEmpty());

    // The clone lacks the stored texts and the system flag, yet the comparison must report no
    // change: those differences do not count as edits of the design.
    QStringList changed;
    GetChangedProperties(&FTable, clone, changed);
    EXPECT_TRUE(changed.isEmpty()) << changed.join(u',').toStdString();

    // Checks that the copy holds as many items as the original, that none of them is the same
    // object, and that each names the clone as its owner. A shared item would let an edit of one
    // table reach into the other.
    const auto expectOwnedCopies = [&](const TKivObjectListBase& original, const TKivObjectListBase& copy) {
        // An ASSERT inside the lambda leaves only the lambda. The test goes on with the next list.
        ASSERT_EQ(original.Count(), copy.Count());
        for (int i = 0; i < copy.Count(); ++i) {
            EXPECT_NE(copy.GetItem(i), original.GetItem(i));
            // The cast result is used directly, so this helper is meant for lists whose items
            // derive from TCloneableItem.
            EXPECT_EQ(dynamic_cast<TCloneableItem*>(copy.GetItem(i))->GetOwner(), clone);
        }
    };
    expectOwnedCopies(*FTable.GetFields(), *clone->GetFields());
    expectOwnedCopies(*FTable.GetIndexes(), *clone->GetIndexes());
    expectOwnedCopies(*FTable.GetTriggers(), *clone->GetTriggers());
    expectOwnedCopies(*FTable.GetForeignKeys(), *clone->GetForeignKeys());
    expectOwnedCopies(*FTable.GetUniqueConstraints(), *clone->GetUniqueConstraints());
    expectOwnedCopies(*FTable.GetPrimaryKeyColumns(), *clone->GetPrimaryKeyColumns());
    // The clone's columns cascade into the clone's keys, not the original's.
    clone->FieldByName(QStringLiteral("a"))->SetFieldName(QStringLiteral("z"));
    // Renaming the clone's "a" must not move the original's keys. FTable still gives the starting
    // dump.
    EXPECT_EQ(Keys(), QString::fromUtf8(Untouched));
    FTable.GetReferences()->Clear();
}

// Renaming "a" touches nine keys besides the column itself. The script must be announced once,
// after the last of them, because an earlier rebuild would mix old and new names.
TEST_F(KeyedTable, ARenameRegeneratesTheScriptOnceWithItsWholeCascade)
{
    TChangeRecorder recorder;
    recorder.Observe(&FTable);
    FTable.FieldByName(QStringLiteral("a"))->SetFieldName(QStringLiteral("z"));
    EXPECT_EQ(recorder.Count(QStringLiteral("GeneratedSQL")), 1);
    EXPECT_EQ(FTable.GetGeneratedSQL(), GenerateTableScript(&FTable));
    EXPECT_FALSE(FTable.GetGeneratedSQL().contains(QStringLiteral("[a]")));
    // The recorder is a local and is destroyed before the fixture's table, so it is detached here.
    // The other tests with a local recorder do the same.
    recorder.Forget(&FTable);
}

// Removing or extracting an item announces it while the list still holds it, and nothing
// follows: the script must already leave the item out.
struct TRemovalCase
{
    const char* Name;
    std::function<void(TSQLiteTableInfo&)> Remove;
};

void PrintTo(const TRemovalCase& c, std::ostream* os)
{
    *os << c.Name;
}

class Removal : public KeyedTable, public ::testing::WithParamInterface<TRemovalCase>
{};

// Needs two checks: the script must differ from the one before, and it must equal a fresh
// generation. The second catches a script rebuilt too early, while the list still held the item.
TEST_P(Removal, LeavesAScriptWithoutTheItem)
{
    FTable.SetTableName(QStringLiteral("t"));
    // Read after the table name is set, so that the difference checked below can come only from
    // the removal.
    const QString before = FTable.GetGeneratedSQL();
    GetParam().Remove(FTable);
    EXPECT_NE(FTable.GetGeneratedSQL(), before);
    EXPECT_EQ(FTable.GetGeneratedSQL(), GenerateTableScript(&FTable));
}

// A template because each list has its own item type. The list must not be empty, as Items(0) is
// read without a check.
template <class List>
void RemoveFirst(List* list)
{
    list->Remove(list->Items(0));
}

// Covers each way an item can leave the script: from a list of the table itself, from a list
// inside an index or UNIQUE constraint, and by Extract as well as Remove. It relies on KeyedTable
// putting at least one item into each list.
INSTANTIATE_TEST_SUITE_P(
    Lists, Removal,
    ::testing::Values(
        TRemovalCase{"Column",
                     [](TSQLiteTableInfo& t) { t.GetFields()->Remove(t.FieldByName(QStringLiteral("d"))); }},
        TRemovalCase{"ExtractedColumn",
                     [](TSQLiteTableInfo& t) {
                         // Extract takes the column out without destroying it, so the caller has
                         // to own it. TOwned releases it at the end of the lambda.
                         TOwned<TBaseFieldInfo> gone(
                             t.GetFields()->Extract(t.FieldByName(QStringLiteral("d"))));
                     }},
        TRemovalCase{"Index", [](TSQLiteTableInfo& t) { RemoveFirst(t.GetIndexes()); }},
        TRemovalCase{"IndexColumn",
                     [](TSQLiteTableInfo& t) { RemoveFirst(t.GetIndexes()->Items(0)->GetIndexFields()); }},
        TRemovalCase{"Trigger", [](TSQLiteTableInfo& t) { RemoveFirst(t.GetTriggers()); }},
        TRemovalCase{"ForeignKey", [](TSQLiteTableInfo& t) { RemoveFirst(t.GetForeignKeys()); }},
        TRemovalCase{"Unique", [](TSQLiteTableInfo& t) { RemoveFirst(t.GetUniqueConstraints()); }},
        TRemovalCase{
            "UniqueColumn",
            [](TSQLiteTableInfo& t) { RemoveFirst(t.GetUniqueConstraints()->Items(0)->GetFields()); }},
        TRemovalCase{"KeyColumn", [](TSQLiteTableInfo& t) { RemoveFirst(t.GetPrimaryKeyColumns()); }}));

// Starts with table t and its single column "a", and listens to the table from then on. The set-up
// itself is not counted, since the recorder is attached last.
class GeneratedScript : public SchemaTest
{
protected:
    GeneratedScript()
    {
        FTable.SetTableName(QStringLiteral("t"));
        AddField(FTable, QStringLiteral("a"), QStringLiteral("INTEGER"));
        FRecorder.Observe(&FTable);
    }
    // Detaches the recorder while both members still exist. They are destroyed only after this
    // body has run.
    ~GeneratedScript() override { FRecorder.Forget(&FTable); }

    // Ten changes of ten properties, each of which alters the generated text.
    void TenChanges()
    {
        // Can run once per table: the last step renames "a" to "b", and the steps before it look
        // the column up as "a". The key column is added before the key's constraint name and
        // conflict clause, which have no place in the script without a key.
        FTable.SetTableName(QStringLiteral("t2"));
        FTable.SetStrict(true);
        FTable.SetWithoutRowID(true);
        FTable.SetIsTemporary(true);
        AddColumn<TSQLitePrimaryKeyFieldInfo>(*FTable.GetPrimaryKeyColumns(), QStringLiteral("a"));
        FTable.SetPrimaryKeyConstraintName(QStringLiteral("pk"));
        FTable.SetPrimaryKeyConflictClause(QStringLiteral("ABORT"));
        FTable.FieldByName(QStringLiteral("a"))->SetNotNull(true);
        FTable.FieldByName(QStringLiteral("a"))->SetDefaultValue(QStringLiteral("1"));
        FTable.FieldByName(QStringLiteral("a"))->SetFieldName(QStringLiteral("b"));
    }

    TSQLiteTableInfo FTable;
    TChangeRecorder FRecorder;
};

// Without a bracket each change rebuilds the script at once, so ten changes give ten
// announcements. The final rename also changes the primary key column and still counts as one.
TEST_F(GeneratedScript, FollowsEveryChangeOutsideABracket)
{
    const QString before = FTable.GetGeneratedSQL();
    TenChanges();
    EXPECT_EQ(FRecorder.Count(QStringLiteral("GeneratedSQL")), 10);
    EXPECT_NE(FTable.GetGeneratedSQL(), before);
}

// Brackets nest, and only the outermost EndUpdate rebuilds. Notifications of the single properties
// are not held back, only the script is.
TEST_F(GeneratedScript, TenChangesInsideABracketGiveTenNotificationsAndOneRegeneration)
{
    FTable.BeginUpdate();
    FTable.BeginUpdate();
    TenChanges();
    FTable.EndUpdate();
    EXPECT_EQ(FRecorder.Count(QStringLiteral("GeneratedSQL")), 0);
    // Copied before the outer EndUpdate, so the names checked below are known to have been
    // announced while the bracket was still open.
    const QStringList heard = FRecorder.Names;
    FTable.EndUpdate();
    EXPECT_EQ(FRecorder.Count(QStringLiteral("GeneratedSQL")), 1);
    for (const char* name : {"TableName", "Strict", "WithoutRowID", "IsTemporary", "PrimaryKeyConstraintName",
                             "PrimaryKeyConflictClause"})
        EXPECT_EQ(heard.count(QString::fromLatin1(name)), 1) << name;
    // The column and key changes reached the table through its lists, counted too.
    EXPECT_GE(
        FRecorder.Count(QStringLiteral("Fields")) + FRecorder.Count(QStringLiteral("PrimaryKeyColumns")), 1);
    EXPECT_EQ(FTable.GetGeneratedSQL(), GenerateTableScript(&FTable));

    FTable.EndUpdate(); // unbalanced: nothing happens
    EXPECT_EQ(FRecorder.Count(QStringLiteral("GeneratedSQL")), 1);
}

// Strict is already false here, so setting it to false is no change. A bracket must not rebuild
// merely because it was opened and closed.
TEST_F(GeneratedScript, ABracketWithoutRealChangesLeavesTheScriptAlone)
{
    const QString before = FTable.GetGeneratedSQL();
    FTable.BeginUpdate();
    FTable.SetStrict(false);
    FTable.EndUpdate();
    EXPECT_EQ(FRecorder.Count(QStringLiteral("GeneratedSQL")), 0);
    EXPECT_EQ(FRecorder.Count(QStringLiteral("Strict")), 0);
    EXPECT_EQ(FTable.GetGeneratedSQL(), before);
}

// A batch on one of the table's lists (a copy, a clear, a bracket of its own) rebuilds the
// script once at the batch's end, not once per column: a wide design would otherwise cost
// the square of its width to copy. The script is the same as a fresh generation.
constexpr int Width = 40;

// Prepare brings the table into the state the batch needs and may be null. Batch is the part that
// has to end in exactly one rebuild.
struct TListBatchCase
{
    const char* Name;
    // Runs before the recording starts.
    std::function<void(TSQLiteTableInfo& table, const TSQLiteTableInfo& wide)> Prepare;
    std::function<void(TSQLiteTableInfo& table, const TSQLiteTableInfo& wide)> Batch;
};

// Adds a wide source table to copy from. The recorder listens to FTable only, so building FWide is
// not counted.
class ListBatch : public GeneratedScript, public ::testing::WithParamInterface<TListBatchCase>
{
protected:
    // The names contain a non-ASCII letter and the default value a line break, so the comparison
    // with a fresh script also covers text that is not plain one-line ASCII.
    ListBatch()
    {
        FWide.SetTableName(QStringLiteral("wide"));
        for (int i = 0; i < Width; ++i)
            AddField(FWide, QStringLiteral("Spalte_ä%1").arg(i), QStringLiteral("TEXT"))
                ->SetDefaultValue(QStringLiteral("'erste\nzweite'"));
    }

    TSQLiteTableInfo FWide;
};

// Checks the count and the content together: one announcement alone could still belong to a script
// built before the batch was complete.
TEST_P(ListBatch, RegeneratesTheScriptOnceAtItsEnd)
{
    if (GetParam().Prepare)
        GetParam().Prepare(FTable, FWide);
    // Drops what Prepare caused. The recorder stays attached.
    FRecorder.Names.clear();
    GetParam().Batch(FTable, FWide);
    EXPECT_EQ(FRecorder.Count(QStringLiteral("GeneratedSQL")), 1);
    EXPECT_EQ(FTable.GetGeneratedSQL(), GenerateTableScript(&FTable));
    EXPECT_FALSE(FTable.GetGeneratedSQL().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Batches, ListBatch,
    ::testing::Values(TListBatchCase{"CopyColumns", nullptr,
                                     [](TSQLiteTableInfo& t, const TSQLiteTableInfo& w) {
                                         t.GetFields()->CopyFrom(*w.GetFields());
                                     }},
                      TListBatchCase{
                          "ClearColumns",
                          [](TSQLiteTableInfo& t, const TSQLiteTableInfo&) {
                              // Gives Clear a wide list to empty. Without a single rebuild at its
                              // end it would announce the script once per removed column.
                              for (int i = 0; i < Width; ++i)
                                  AddField(t, QStringLiteral("c%1").arg(i), QStringLiteral("INTEGER"));
                          },
                          [](TSQLiteTableInfo& t, const TSQLiteTableInfo&) { t.GetFields()->Clear(); }},
                      TListBatchCase{"ColumnsAddedInsideTheListsBracket", nullptr,
                                     [](TSQLiteTableInfo& t, const TSQLiteTableInfo&) {
                                         t.GetFields()->BeginUpdate();
                                         // The fixture's column "a" accounts for one INTEGER. A
                                         // count of one after this loop therefore shows that none
                                         // of the forty new columns has reached the script yet.
                                         for (int i = 0; i < Width; ++i)
                                             AddField(t, QStringLiteral("c%1").arg(i),
                                                      QStringLiteral("INTEGER"));
                                         // Still held back while the list's bracket is open.
                                         EXPECT_EQ(t.GetGeneratedSQL().count(QStringLiteral("INTEGER")), 1);
                                         t.GetFields()->EndUpdate();
                                     }},
                      TListBatchCase{"TableBracketInsideTheListsBracket", nullptr,
                                     [](TSQLiteTableInfo& t, const TSQLiteTableInfo& w) {
                                         // The list's bracket encloses the table's. Closing the
                                         // inner one must not rebuild, although Strict has really
                                         // changed. That change and the copied columns appear
                                         // together when the list's bracket ends.
                                         t.GetFields()->BeginUpdate();
                                         t.BeginUpdate();
                                         t.SetStrict(true);
                                         t.EndUpdate(); // the list still holds the script back
                                         t.GetFields()->CopyFrom(*w.GetFields());
                                         t.GetFields()->EndUpdate();
                                     }},
                      TListBatchCase{"ListBracketInsideTheTableBracket", nullptr,
                                     [](TSQLiteTableInfo& t, const TSQLiteTableInfo& w) {
                                         // The reverse nesting: neither the end of the copy's own
                                         // batch nor the empty bracket on the index list may
                                         // rebuild while the table's bracket is open.
                                         t.BeginUpdate();
                                         t.GetFields()->CopyFrom(*w.GetFields());
                                         t.GetIndexes()->BeginUpdate();
                                         t.GetIndexes()->EndUpdate();
                                         t.EndUpdate();
                                     }},
                      TListBatchCase{"MovedColumns",
                                     [](TSQLiteTableInfo& t, const TSQLiteTableInfo& w) {
                                         t.GetFields()->CopyFrom(*w.GetFields());
                                     },
                                     [](TSQLiteTableInfo& t, const TSQLiteTableInfo&) {
                                         // Swaps neighbours, 1 with 0, 3 with 2 and so on up to 39
                                         // with 38: twenty moves that change only the order of the
                                         // columns, and so the script.
                                         t.GetFields()->BeginUpdate();
                                         for (int i = 1; i < Width; i += 2)
                                             t.GetFields()->Exchange(i, i - 1);
                                         t.GetFields()->EndUpdate();
                                     }}),
    [](const auto& info) { return std::string(info.param.Name); });

// Copying a whole design (what a buffered sheet's working copy does) is one change: the
// script is rebuilt at its end, not per copied property or column.
TEST_F(GeneratedScript, CopyingAWideDesignRegeneratesOnceAtItsEnd)
{
    TSQLiteTableInfo wide;
    wide.SetTableName(QStringLiteral("wide"));
    for (int i = 0; i < 200; ++i)
        AddField(wide, QStringLiteral("c%1").arg(i), QStringLiteral("TEXT"));
    // The source comes first, the target second. Copying replaces the target's content: FTable's
    // own column "a" is gone afterwards, which makes the count 200 and not 201.
    CopyPublishedProperties(&wide, &FTable);
    EXPECT_EQ(FRecorder.Count(QStringLiteral("GeneratedSQL")), 1);
    EXPECT_EQ(FTable.GetFields()->Count(), 200);
    EXPECT_EQ(FTable.GetGeneratedSQL(), wide.GetGeneratedSQL());
}

// Clear empties the columns and resets PrimaryKeyOnTable, but leaves the options WithoutRowID and
// Strict and the change script. Code that reuses a table object has to reset those itself.
TEST_F(GeneratedScript, ClearKeepsTheTableOptionsAndScripts)
{
    FTable.SetWithoutRowID(true);
    FTable.SetStrict(true);
    FTable.SetChangeScript(QStringLiteral("x"));
    FTable.PrimaryKeyOnTable = true;
    FTable.Clear();
    EXPECT_TRUE(FTable.GetWithoutRowID());
    EXPECT_TRUE(FTable.GetStrict());
    EXPECT_EQ(FTable.GetChangeScript(), QStringLiteral("x"));
    EXPECT_FALSE(FTable.PrimaryKeyOnTable);
    EXPECT_EQ(FTable.GetFields()->Count(), 0);
}

// Joins the stored SQL texts, not the generated script. Each one gets a semicolon and CR LF, with
// an empty line between two of them: "s" and "i" become "s;", an empty line, "i;".
TEST_F(GeneratedScript, BuildsTheStoredDDLWithCrLfBetweenStatements)
{
    FTable.SetSQL(QStringLiteral("s"));
    auto* index = new TSQLiteIndexInfo;
    index->SetSQL(QStringLiteral("i"));
    FTable.GetIndexes()->Add(index);
    EXPECT_EQ(FTable.BuildDDL(), QStringLiteral("s;\r\n\r\ni;\r\n"));
    FTable.RefreshDDL();
    EXPECT_EQ(FRecorder.Count(QStringLiteral("DDL")), 1);
    // A second refresh builds the same text, so it must not be announced again.
    FTable.RefreshDDL();
    EXPECT_EQ(FRecorder.Count(QStringLiteral("DDL")), 1);
}

// --- Key shape -----------------------------------------------------------------------

struct TKeyShapeCase
{
    // The key columns, the collation given to each of them, the PrimaryKeyOnTable flag and the
    // expected answer.
    QStringList Columns;
    const char* Collate;
    bool OnTable;
    bool TableConstraint;
};

class PrimaryKeyShape : public SchemaTest, public ::testing::WithParamInterface<TKeyShapeCase>
{};

// A key moves to the table level if it has several columns, if its column carries a collation, or
// if the flag asks for it.
TEST_P(PrimaryKeyShape, IsATableConstraintOnlyWhenAColumnConstraintCannotSayIt)
{
    TSQLiteTableInfo table;
    for (const QString& name : GetParam().Columns)
        AddColumn<TSQLitePrimaryKeyFieldInfo>(*table.GetPrimaryKeyColumns(), name)
            ->SetCollate(QString::fromUtf8(GetParam().Collate));
    table.PrimaryKeyOnTable = GetParam().OnTable;
    EXPECT_EQ(table.PrimaryKeyIsTableConstraint(), GetParam().TableConstraint);
}

// A plain "id" stays with its column. NOCASE, the flag or a second column each suffice to make it
// a table constraint. Without key columns the answer is false.
INSTANTIATE_TEST_SUITE_P(Cases, PrimaryKeyShape,
                         ::testing::Values(TKeyShapeCase{{QStringLiteral("id")}, "", false, false},
                                           TKeyShapeCase{{QStringLiteral("id")}, "NOCASE", false, true},
                                           TKeyShapeCase{{QStringLiteral("id")}, "", true, true},
                                           TKeyShapeCase{
                                               {QStringLiteral("a"), QStringLiteral("b")}, "", false, true},
                                           TKeyShapeCase{{}, "", false, false}));

// One child column without the OnTable flag is the single shape written with the column.
TEST_F(SchemaTest, AForeignKeyIsATableConstraintUnlessItHasExactlyOneColumnDeclaredThere)
{
    TSQLiteForeignKeyInfo key;
    key.SetChildKey({QStringLiteral("a")});
    EXPECT_FALSE(key.IsTableConstraint());
    key.OnTable = true;
    EXPECT_TRUE(key.IsTableConstraint());
    key.OnTable = false;
    key.SetChildKey({QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_TRUE(key.IsTableConstraint());
    // An empty child key counts as a table constraint, unlike an empty primary key, because no
    // column exists to carry it.
    key.SetChildKey({});
    EXPECT_TRUE(key.IsTableConstraint());
}

// The parent key names columns of the parent table, so it loses its meaning once that table
// changes. Setting the same name again is no change and announces nothing.
TEST_F(SchemaTest, ChangingTheParentTableEmptiesTheParentKey)
{
    TSQLiteForeignKeyInfo key;
    key.SetParentTableName(QStringLiteral("p"));
    key.SetParentKey({QStringLiteral("x"), QStringLiteral("my col")});
    // Only the name that needs quoting gets brackets: x stays bare, "my col" does not.
    EXPECT_EQ(key.GetParentKeyDisplay(), QStringLiteral("x, [my col]"));
    TChangeRecorder recorder;
    recorder.Observe(&key);
    key.SetParentTableName(QStringLiteral("p"));
    EXPECT_TRUE(recorder.Names.isEmpty());
    key.SetParentTableName(QStringLiteral("q"));
    // The order matters too: the table name first, then the key emptied because of it, then the
    // display text derived from that key.
    EXPECT_EQ(recorder.Names, (QStringList{QStringLiteral("ParentTableName"), QStringLiteral("ParentKey"),
                                           QStringLiteral("ParentKeyDisplay")}));
    EXPECT_TRUE(key.GetParentKey().isEmpty());
    recorder.Forget(&key);
}

// Setting one of the two to a text empties the other. Emptying one does not bring back what was
// there before, so both can be empty at once.
TEST_F(SchemaTest, AnIndexColumnIsANameOrAnExpressionNeverBoth)
{
    TSQLiteIndexFieldInfo column;
    column.SetFieldName(QStringLiteral("a"));
    column.SetExpression(QStringLiteral("lower(b)"));
    EXPECT_EQ(column.GetFieldName(), QString());
    column.SetExpression(QString());
    EXPECT_EQ(column.GetFieldName(), QString());
    column.SetExpression(QStringLiteral("lower(b)"));
    column.SetFieldName(QStringLiteral("c"));
    EXPECT_EQ(column.GetExpression(), QString());
    column.SetFieldName(QString());
    EXPECT_EQ(column.GetExpression(), QString());
    // The class must also be found by its name as text, and give the same meta object.
    EXPECT_EQ(FindClass(QStringLiteral("TSQLiteIndexFieldInfo")), &TSQLiteIndexFieldInfo::staticMetaObject);
}

// Unique has no storage of its own: SetUnique sets or clears one bit of Options, and the change is
// announced under the name Options.
TEST_F(SchemaTest, UniqueOfAnIndexIsOneFlagOfItsOptions)
{
    TSQLiteIndexInfo index;
    TChangeRecorder recorder;
    recorder.Observe(&index);
    index.SetUnique(true);
    EXPECT_EQ(index.GetOptions(), TMetadataIndexOptions(ixUnique));
    EXPECT_EQ(recorder.Names, QStringList{QStringLiteral("Options")});
    // With both flags set the text names only the primary key. Clearing Unique afterwards must
    // leave ixPrimary in place.
    index.SetOptions(ixUnique | ixPrimary);
    EXPECT_EQ(index.OptionsStr(), QStringLiteral("PRIMARY KEY"));
    index.SetUnique(false);
    EXPECT_EQ(index.GetOptions(), TMetadataIndexOptions(ixPrimary));
    recorder.Forget(&index);

    // Three kinds of column for the display text: a plain name, an expression shown as written,
    // and a name that needs brackets.
    AddColumn<TSQLiteIndexFieldInfo>(*index.GetIndexFields(), QStringLiteral("a"));
    AddColumn<TSQLiteIndexFieldInfo>(*index.GetIndexFields(), QString())
        ->SetExpression(QStringLiteral("lower(b)"));
    AddColumn<TSQLiteIndexFieldInfo>(*index.GetIndexFields(), QStringLiteral("my col"));
    EXPECT_EQ(index.GetIndexFieldsDisplay(), QStringLiteral("a, lower(b), [my col]"));
}

TEST_F(SchemaTest, ATriggerKeepsItsUpdateOfColumnsOnlyForUpdateOf)
{
    TSQLiteTriggerInfo trigger;
    trigger.SetDatabaseEvent(QStringLiteral("UPDATE OF"));
    trigger.SetColumns({QStringLiteral("a"), QStringLiteral("b c")});
    EXPECT_EQ(trigger.GetColumnsDisplay(), QStringLiteral("a, [b c]"));
    // The event is compared without regard to case, so this change of spelling keeps both columns.
    trigger.SetDatabaseEvent(QStringLiteral("update of"));
    EXPECT_EQ(trigger.GetColumns().size(), 2);
    TChangeRecorder recorder;
    recorder.Observe(&trigger);
    // Any other event makes the column list meaningless, so it is emptied and announced together
    // with its display text, after the event itself.
    trigger.SetDatabaseEvent(QStringLiteral("DELETE"));
    EXPECT_TRUE(trigger.GetColumns().isEmpty());
    EXPECT_EQ(recorder.Names, (QStringList{QStringLiteral("DatabaseEvent"), QStringLiteral("Columns"),
                                           QStringLiteral("ColumnsDisplay")}));
    recorder.Forget(&trigger);
}

TEST_F(SchemaTest, AViewsStoredDDLListsItsTriggers)
{
    TSQLiteViewInfo view;
    view.SetSQL(QStringLiteral("CREATE VIEW v AS SELECT 1"));
    for (const char* sql : {"T1", "T2"}) {
        auto* trigger = new TSQLiteTriggerInfo;
        trigger->SetSQL(QString::fromLatin1(sql));
        view.GetTriggers()->Add(trigger);
        // Adding a trigger to the view's list makes the view its owner.
        EXPECT_EQ(trigger->GetOwner(), &view);
    }
    EXPECT_EQ(view.BuildDDL(), QStringLiteral("CREATE VIEW v AS SELECT 1;\r\n\r\nT1;\r\n\r\nT2;\r\n"));
    view.SetColumns({QStringLiteral("x")});
    // Clear drops the triggers but keeps the column names.
    view.Clear();
    EXPECT_EQ(view.GetTriggers()->Count(), 0);
    EXPECT_EQ(view.GetColumns(), QStringList{QStringLiteral("x")});
}

// Unlike an ordinary table, a virtual table is cloned without its fields. The generated script is
// still the same, so it does not depend on them or on the stored SQL.
TEST_F(SchemaTest, AVirtualTableCloneHasNeitherSQLNorFields)
{
    TSQLiteVirtualTableInfo table;
    table.SetTableName(QStringLiteral("docs"));
    table.SetModuleName(QStringLiteral("fts5"));
    table.SetModuleArguments(QStringLiteral("body"));
    table.SetSQL(QStringLiteral("CREATE VIRTUAL TABLE docs USING fts5(body)"));
    AddField<TBaseFieldInfo>(table, QStringLiteral("body"));
    TInstance instance = CloneObject(&table);
    auto* clone = dynamic_cast<TSQLiteVirtualTableInfo*>(instance.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetSQL(), QString());
    EXPECT_EQ(clone->GetFields()->Count(), 0);
    EXPECT_EQ(clone->GetGeneratedSQL(), table.GetGeneratedSQL());
    EXPECT_EQ(table.GetSortOrder(), 0);
    EXPECT_EQ(table.BuildDDL(), QStringLiteral("CREATE VIRTUAL TABLE docs USING fts5(body);\r\n"));
}

// The names as typed and the messages expected, in their order: table name before module name.
struct TValidationCase
{
    const char* TableName;
    const char* ModuleName;
    QStringList Errors;
};

class VirtualTableDesign : public SchemaTest, public ::testing::WithParamInterface<TValidationCase>
{};

// Both problems are reported in one pass, not just the first, and a complete design adds no line.
TEST_P(VirtualTableDesign, NamesWhatIsMissing)
{
    TSQLiteVirtualTableInfo table;
    table.SetTableName(QString::fromUtf8(GetParam().TableName));
    table.SetModuleName(QString::fromUtf8(GetParam().ModuleName));
    QStringList errors;
    ValidateVirtualTableDesign(&table, errors);
    EXPECT_EQ(errors, GetParam().Errors);
}

const QString NameRequired = QStringLiteral("A virtual table name is required.");
const QString ModuleRequired = QStringLiteral("A module name is required.");

// Blanks and control characters do not count as a name: "  \t" and "\x1f" are treated as missing.
// Around a real name they do no harm, so "\x01 docs\r\n" passes.
INSTANTIATE_TEST_SUITE_P(Cases, VirtualTableDesign,
                         ::testing::Values(TValidationCase{"docs", "fts5", {}},
                                           TValidationCase{"  \t", "fts5", {NameRequired}},
                                           TValidationCase{"\x01 docs\r\n", "\x1f", {ModuleRequired}},
                                           TValidationCase{"", "", {NameRequired, ModuleRequired}}));

// A null design is accepted and simply adds no messages.
TEST_F(SchemaTest, NoVirtualTableGivesNoValidationLines)
{
    QStringList errors;
    ValidateVirtualTableDesign(nullptr, errors);
    EXPECT_TRUE(errors.isEmpty());
}

// The database lives in the inner block, while table and view outlive it on the stack. If a list
// owned its items, the end of that block would destroy objects that are not its own.
TEST_F(SchemaTest, AnAttachedDatabaseListsObjectsItDoesNotOwn)
{
    TSQLiteTableInfo table;
    TSQLiteViewInfo view;
    {
        TOwned<TAttachedDatabase> database(new TAttachedDatabase);
        database->DatabaseName = QStringLiteral("aux");
        ISQLiteDB& lists = *database;
        // The same table goes into two lists, which works only because neither of them owns it.
        lists.GetTables()->Add(&table);
        lists.GetUserTables()->Add(&table);
        lists.GetViews()->Add(&view);
        EXPECT_FALSE(lists.GetTables()->OwnsObjects());
        EXPECT_FALSE(lists.GetShadowTables()->OwnsObjects());
        EXPECT_STREQ(lists.GetSystemTables()->metaObject()->className(), "TSystemTableInfoList");
        // Being listed here does not set an owner, in contrast to a trigger added to a view.
        EXPECT_EQ(table.GetOwner(), nullptr);
    }
    EXPECT_EQ(table.GetIsTemporary(), false); // still a live object
    EXPECT_EQ(view.GetFields()->Count(), 0);
}

} // namespace
