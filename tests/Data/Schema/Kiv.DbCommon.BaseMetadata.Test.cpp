/*
 * Exercises the in-memory schema model from single columns up to whole-model lookup. A column
 * change travels outwards: the table's listener hears of it first, then the table's indexes are
 * adjusted, and observers of the column hear of a rename after the listener. Ordering is tested in
 * two layers, CompareMetadataItems for kind and name, and the dependency sorts, which move
 * referenced objects in front of those that need them. The last fixtures fill a model by hand, so
 * tables and views can be looked up, split, removed and refreshed without a database.
 */
#include "Kiv.DbCommon.BaseMetadata.h"

#include "SchemaItemsForTests.h"
#include "SchemaTestSupport.h"
#include "TestPrinters.h"

#include <algorithm>
#include <random>

namespace {

// --- Columns -------------------------------------------------------------------------

using ColumnItem = SchemaTest;

// Both callbacks write to one list, so the list proves the order between them as well as the
// number of calls.
TEST_F(ColumnItem, AnnouncesOnlyRealChangesAndTellsOnRenameBeforeFieldName)
{
    TBaseTableInfo table;
    TBaseFieldInfo* field = AddField<TBaseFieldInfo>(table, QStringLiteral("a"));
    QStringList heard;
    struct TRenameListener : TObject
    {
        QStringList* Heard;
        void Renamed(TObject*, const QString& oldName, const QString& newName)
        {
            Heard->append(QStringLiteral("rename %1>%2").arg(oldName, newName));
        }
    } listener;
    // The events hold a plain pointer to the listener and call it later, so its fields are set
    // before the event is attached.
    listener.Heard = &heard;
    table.OnFieldRename = TRenameEvent(&listener, &TRenameListener::Renamed);
    struct TNames : TObject
    {
        QStringList* Heard;
        void Changed(TObject*, const QString& name) { Heard->append(name); }
    } names;
    names.Heard = &heard;
    field->AddObserver(TPropertyChangedEvent(&names, &TNames::Changed));

    // The column is already called "a" and already allows null, so neither setter may announce
    // anything.
    field->SetFieldName(QStringLiteral("a"));
    field->SetNotNull(false);
    EXPECT_TRUE(heard.isEmpty());
    field->SetFieldName(QStringLiteral("b"));
    // Exactly two entries: the table's rename event with the old and new name, then the column's
    // own notification with the name of the property, not its value.
    EXPECT_EQ(heard, (QStringList{QStringLiteral("rename a>b"), QStringLiteral("FieldName")}));
    // The struct names is destroyed before table, which was declared earlier, so the column must
    // not be left with an event that points at it.
    field->RemoveObserver(TPropertyChangedEvent(&names, &TNames::Changed));
}

struct TFullTypeCase
{
    const char* Type;
    const char* Size;
    const char* Precision;
    const char* Scale;
    const char* Full;
};

// The four parts are kept as text, and an empty string means that the part is not given.
class FullSQLType : public SchemaTest, public ::testing::WithParamInterface<TFullTypeCase>
{};

TEST_P(FullSQLType, JoinsSizeAndScaleButNeverPrecision)
{
    TBaseFieldInfo field;
    field.SetSQLType(QString::fromUtf8(GetParam().Type));
    field.SetSize(QString::fromUtf8(GetParam().Size));
    field.SetPrecision(QString::fromUtf8(GetParam().Precision));
    field.SetScale(QString::fromUtf8(GetParam().Scale));
    EXPECT_EQ(field.GetFullSQLType(), QString::fromUtf8(GetParam().Full));
}

// Scale counts only beside a size: NUMERIC with 10 and 2 gives NUMERIC(10, 2), but INTEGER with
// scale 2 alone stays INTEGER. Precision is ignored, so DECIMAL with size 8 and precision 5 gives
// DECIMAL(8).
INSTANTIATE_TEST_SUITE_P(Cases, FullSQLType,
                         ::testing::Values(TFullTypeCase{"VARCHAR", "20", "", "", "VARCHAR(20)"},
                                           TFullTypeCase{"NUMERIC", "10", "", "2", "NUMERIC(10, 2)"},
                                           TFullTypeCase{"INTEGER", "", "", "2", "INTEGER"},
                                           TFullTypeCase{"DECIMAL", "8", "5", "", "DECIMAL(8)"},
                                           TFullTypeCase{"", "", "", "", ""}));

// --- Base table cascades ------------------------------------------------------------

class BaseTable : public SchemaTest
{
protected:
    // An index over the named columns, added to the table.
    TBaseIndexInfo* AddIndex(const QString& name, const QStringList& columns)
    {
        auto* index = new TBaseIndexInfo;
        index->SetIndexName(name);
        for (const QString& column : columns)
            AddColumn<TBaseIndexFieldInfo>(*index->GetIndexFields(), column);
        // The table becomes the owner here, so the returned pointer is good only while the index
        // stays in the list; a cascade that empties the index deletes it.
        FTable.GetIndexes()->Add(index);
        return index;
    }

    TBaseTableInfo FTable;
};

// The index spells the column NAME and the table spells it Name, so the rename has to match them
// without regard to ASCII case.
TEST_F(BaseTable, RenamesIndexColumnsIgnoringAsciiCaseAfterTellingTheListener)
{
    TBaseFieldInfo* field = AddField<TBaseFieldInfo>(FTable, QStringLiteral("Name"));
    TBaseIndexInfo* index = AddIndex(QStringLiteral("i"), {QStringLiteral("NAME"), QStringLiteral("other")});
    QStringList seenByListener;
    struct TListener : TObject
    {
        // The listener reads the index during the event, which captures the state in the middle of
        // the rename.
        TBaseIndexInfo* Index;
        QStringList* Seen;
        void Renamed(TObject*, const QString&, const QString&)
        {
            *Seen = FieldNames(*Index->GetIndexFields());
        }
    } listener;
    listener.Index = index;
    listener.Seen = &seenByListener;
    FTable.OnFieldRename = TRenameEvent(&listener, &TListener::Renamed);

    field->SetFieldName(QStringLiteral("Title"));

    // The old name is still in the index when the listener runs. Code that relies on the event to
    // find affected indexes by the old name would break if the cascade ran first.
    EXPECT_EQ(seenByListener, (QStringList{QStringLiteral("NAME"), QStringLiteral("other")}));
    EXPECT_EQ(FieldNames(*index->GetIndexFields()),
              (QStringList{QStringLiteral("Title"), QStringLiteral("other")}));
}

// Deleting a leaves only_a with no columns, so that index goes as a whole, while a_b keeps b and
// stays.
TEST_F(BaseTable, DeletingAColumnShrinksIndexesAndDeletesEmptiedOnes)
{
    AddField<TBaseFieldInfo>(FTable, QStringLiteral("a"));
    TBaseFieldInfo* b = AddField<TBaseFieldInfo>(FTable, QStringLiteral("b"));
    // The capital A checks that the deletion, like the rename, matches column names without ASCII
    // case.
    AddIndex(QStringLiteral("only_a"), {QStringLiteral("A")});
    TBaseIndexInfo* both = AddIndex(QStringLiteral("a_b"), {QStringLiteral("a"), QStringLiteral("b")});
    QStringList deleted;
    struct TListener : TObject
    {
        QStringList* Deleted;
        void FieldGone(TObject*, const QString& name) { Deleted->append(name); }
    } listener;
    listener.Deleted = &deleted;
    FTable.OnFieldDelete = TDeleteEvent(&listener, &TListener::FieldGone);

    FTable.GetFields()->Remove(FTable.GetFields()->Items(0));

    EXPECT_EQ(deleted, QStringList{QStringLiteral("a")});
    ASSERT_EQ(FTable.GetIndexes()->Count(), 1);
    // The surviving index is the same object, shrunk in place, so pointers to it held elsewhere
    // stay valid.
    EXPECT_EQ(FTable.GetIndexes()->Items(0), both);
    EXPECT_EQ(FieldNames(*both->GetIndexFields()), QStringList{QStringLiteral("b")});
    // The cascade must not detach what it leaves behind: the remaining column and index still
    // belong to the table.
    EXPECT_EQ(b->GetOwner(), &FTable);
    EXPECT_EQ(both->GetOwner(), &FTable);
}

// Two ways of losing all columns are compared: destroying the table is silent, while clearing its
// column list counts as deleting each column.
TEST_F(BaseTable, EmptyingFieldsCascadesButFreeingTheTableDoesNot)
{
    auto* table = new TBaseTableInfo;
    AddField<TBaseFieldInfo>(*table, QStringLiteral("a"));
    AddField<TBaseFieldInfo>(*table, QStringLiteral("b"));
    auto* index = new TBaseIndexInfo;
    AddColumn<TBaseIndexFieldInfo>(*index->GetIndexFields(), QStringLiteral("a"));
    table->GetIndexes()->Add(index);
    int deletes = 0;
    struct TListener : TObject
    {
        int* Deletes;
        void FieldGone(TObject*, const QString&) { ++*Deletes; }
    } listener;
    listener.Deletes = &deletes;
    table->OnFieldDelete = TDeleteEvent(&listener, &TListener::FieldGone);
    // The listener is still attached here, so a count of 0 shows that destruction neither tells it
    // nor runs the cascade on a half-destroyed table.
    table->Free();
    EXPECT_EQ(deletes, 0);

    AddField<TBaseFieldInfo>(FTable, QStringLiteral("a"));
    AddField<TBaseFieldInfo>(FTable, QStringLiteral("b"));
    AddIndex(QStringLiteral("i"), {QStringLiteral("a")});
    // The same listener serves the second table; its counter is still 0, so the 2 below comes from
    // Clear alone.
    FTable.OnFieldDelete = TDeleteEvent(&listener, &TListener::FieldGone);
    FTable.GetFields()->Clear();
    EXPECT_EQ(deletes, 2);
    // The index covered only a, so the cascade emptied and deleted it.
    EXPECT_EQ(FTable.GetIndexes()->Count(), 0);
}

// The base table has no index type of its own to create, so the call raises instead of returning
// null.
TEST_F(BaseTable, CreatingAnIndexNeedsADescendant)
{
    try {
        (void)FTable.CreateIndexInfo();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Abstract Error"));
    }
}

TEST_F(BaseTable, FindsColumnsAsIdentifiersAndListsTheirNames)
{
    AddField<TBaseFieldInfo>(FTable, QStringLiteral("Id"));
    TBaseFieldInfo* name = AddField<TBaseFieldInfo>(FTable, QStringLiteral("my name"));
    // The name is compared as an identifier: the brackets are taken off and ASCII case is ignored,
    // so [MY NAME] finds "my name".
    EXPECT_EQ(FTable.FieldByName(QStringLiteral("[MY NAME]")), name);
    EXPECT_EQ(FTable.FieldByName(QStringLiteral("missing")), nullptr);
    // The stale entry shows that GetFieldNames replaces the content of the list instead of adding
    // to it.
    QStringList names{QStringLiteral("stale")};
    FTable.GetFieldNames(names);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Id"), QStringLiteral("my name")}));
}

// --- Ordering -------------------------------------------------------------------------

class ItemOrder : public SchemaTest
{
protected:
    // Each kind of object has its own setter for the name, so the branch is picked at compile time
    // from the base class. A type outside the four bases must offer SetTableName, or the template
    // does not compile for it.
    template <class T>
    T* Make(const QString& name)
    {
        auto* item = new T;
        FItems.emplace_back(item);
        if constexpr (std::is_base_of_v<TBaseTableInfo, T>)
            item->SetTableName(name);
        else if constexpr (std::is_base_of_v<TBaseViewInfo, T>)
            item->SetViewName(name);
        else if constexpr (std::is_base_of_v<TBaseIndexInfo, T>)
            item->SetIndexName(name);
        else if constexpr (std::is_base_of_v<TBaseTriggerInfo, T>)
            item->SetTriggerName(name);
        else
            item->SetTableName(name);
        return item;
    }

    // Owns what Make returns. The lists under test hold plain pointers, so items stay alive until
    // the fixture goes, however the lists are reordered and whatever references they hold to each
    // other.
    std::vector<TOwned<TMetadataBaseItem>> FItems;
};

TEST_F(ItemOrder, OrdersKindsFirstAndNamesWithoutQuotesOrAsciiCase)
{
    // Kind outweighs name: a view called a still comes after a table called z.
    EXPECT_GT(CompareMetadataItems(Make<TBaseViewInfo>(QStringLiteral("a")),
                                   Make<TBaseTableInfo>(QStringLiteral("z"))),
              0);
    EXPECT_LT(CompareMetadataItems(Make<TBaseTableInfo>(QStringLiteral("[b]")),
                                   Make<TBaseTableInfo>(QStringLiteral("c"))),
              0);
    // Zero means that neither goes first; it does not mean that the two are the same object.
    EXPECT_EQ(CompareMetadataItems(Make<TBaseTableInfo>(QStringLiteral("T")),
                                   Make<TBaseTableInfo>(QStringLiteral("t"))),
              0);
    // Only ASCII letters fold: the engine keeps these two apart.
    EXPECT_NE(CompareMetadataItems(Make<TBaseTableInfo>(QStringLiteral("Ä")),
                                   Make<TBaseTableInfo>(QStringLiteral("ä"))),
              0);
    // Virtual tables form a kind of their own in front of the ordinary tables, so v precedes a.
    EXPECT_LT(CompareMetadataItems(Make<TSQLiteVirtualTableInfo>(QStringLiteral("v")),
                                   Make<TSQLiteTableInfo>(QStringLiteral("a"))),
              0);
}

// Checks the rules that std::sort demands of its comparer, over every triple of twelve items,
// before sorting with it. A comparer that broke them would make the sort undefined behaviour, not
// just give a wrong order.
TEST_F(ItemOrder, IsAStrictWeakOrderThatSortsAShuffledTable)
{
    QList<TMetadataBaseItem*> items{
        Make<TSQLiteTriggerInfo>(QStringLiteral("t1")),       Make<TSQLiteIndexInfo>(QStringLiteral("[i b]")),
        Make<TSQLiteViewInfo>(QStringLiteral("V")),           Make<TSQLiteTableInfo>(QStringLiteral("b")),
        Make<TSQLiteTableInfo>(QStringLiteral("\"A\"")),      Make<TSQLiteTableInfo>(QStringLiteral("a")),
        Make<TSQLiteVirtualTableInfo>(QStringLiteral("fts")), Make<TSQLiteIndexInfo>(QStringLiteral("i_a")),
        Make<TSQLiteViewInfo>(QStringLiteral("u")),           Make<TSQLiteTableInfo>(QStringLiteral("Ä")),
        Make<TSQLiteTableInfo>(QStringLiteral("_x")),         Make<TSQLiteTriggerInfo>(QStringLiteral("T0"))};
    const auto less = [](const TMetadataBaseItem* a, const TMetadataBaseItem* b) {
        return CompareMetadataItems(a, b) < 0;
    };
    for (TMetadataBaseItem* a : items) {
        EXPECT_FALSE(less(a, a));
        for (TMetadataBaseItem* b : items) {
            if (less(a, b)) {
                // Two items cannot each come before the other.
                EXPECT_FALSE(less(b, a));
            }
            for (TMetadataBaseItem* c : items) {
                if (less(a, b) && less(b, c)) {
                    EXPECT_TRUE(less(a, c));
                }
                // Items that tie must form groups: if a ties with b and b with c, then a ties with
                // c. This is the rule most easily broken by a comparer that mixes kinds, quotes
                // and case.
                const bool abEqual = !less(a, b) && !less(b, a);
                const bool bcEqual = !less(b, c) && !less(c, b);
                if (abEqual && bcEqual) {
                    EXPECT_TRUE(!less(a, c) && !less(c, a));
                }
            }
        }
    }
    // The fixed seed makes a failure repeatable with the same standard library.
    std::mt19937 random(26);
    std::shuffle(items.begin(), items.end(), random);
    std::sort(items.begin(), items.end(), less);
    QStringList order;
    for (const TMetadataBaseItem* item : items)
        order.append(item->GetName());
    // CompareText folds to upper case, so "_" (after "Z") sorts behind the letters.
    const QStringList expected{QStringLiteral("fts"), QStringLiteral("a"),  QStringLiteral("\"A\""),
                               QStringLiteral("b"),   QStringLiteral("_x"), QStringLiteral("Ä"),
                               QStringLiteral("u"),   QStringLiteral("V"),  QStringLiteral("[i b]"),
                               QStringLiteral("i_a"), QStringLiteral("T0"), QStringLiteral("t1")};
    // a and "A" are equal: either may come first.
    QStringList normalised = order;
    normalised.replaceInStrings(QStringLiteral("\"A\""), QStringLiteral("a"));
    QStringList expectedNormalised = expected;
    // Both lists get the same replacement, so the tied pair reads as a, a in either order and the
    // other places are still compared exactly.
    expectedNormalised.replaceInStrings(QStringLiteral("\"A\""), QStringLiteral("a"));
    EXPECT_EQ(normalised, expectedNormalised);
}

class DependencySort : public ItemOrder
{};

// By kind and name alone the order would be a, b, aa_view. The reference from a to b turns the
// first two round, and the view, which needs a, stays last.
TEST_F(DependencySort, PutsReferencedObjectsFirst)
{
    TSQLiteTableInfo* a = Make<TSQLiteTableInfo>(QStringLiteral("a"));
    TSQLiteTableInfo* b = Make<TSQLiteTableInfo>(QStringLiteral("b"));
    TSQLiteViewInfo* early = Make<TSQLiteViewInfo>(QStringLiteral("aa_view"));
    a->GetReferences()->Add(b);
    early->GetReferences()->Add(a);
    // A table that references itself does not move.
    b->GetReferences()->Add(b);
    QList<TMetadataBaseItem*> list{early, a, b};
    // True means that the passes settled, so the reference of b to itself was not taken for a
    // cycle.
    EXPECT_TRUE(SortMetadataObjects(list));
    EXPECT_EQ(list, (QList<TMetadataBaseItem*>{b, a, early}));
}

// The whole-schema script's order must not change with how fast it is found: random
// schemas (references forward and backward, chains, self references, cycles and objects
// outside the list) sort exactly as the plain passes sort them.
TEST_F(DependencySort, OrdersExactlyAsThePlainPasses)
{
    struct TCase
    {
        unsigned Seed;
        int Objects;
        int ReferencesPerObject;
    };
    // The fourth case has no references and so tests the plain ordering; the others grow in
    // objects or references, which makes long chains and cycles more likely.
    const TCase cases[] = {{1, 12, 1}, {2, 40, 2}, {3, 60, 3}, {4, 25, 0}, {5, 80, 1}, {6, 30, 4}};
    for (const TCase& c : cases) {
        // Adds the seed to any failure message, which is enough to tell which schema failed.
        SCOPED_TRACE(c.Seed);
        std::mt19937 random(c.Seed);
        QList<TMetadataBaseItem*> list;
        for (int i = 0; i < c.Objects; ++i) {
            // Only twenty names are shared by up to eighty objects, so many items tie and the two
            // sorts must also agree on the order of ties.
            const QString name = QStringLiteral("o%1").arg(int(random() % 20));
            switch (random() % 4) {
            case 0:
                list.append(Make<TSQLiteTableInfo>(name));
                break;
            case 1:
                list.append(Make<TSQLiteViewInfo>(name));
                break;
            case 2:
                list.append(Make<TSQLiteIndexInfo>(name));
                break;
            default:
                list.append(Make<TSQLiteTriggerInfo>(name));
                break;
            }
        }
        // Made after the list is filled and never added to it, so a reference to it can place no
        // constraint on the result.
        TMetadataBaseItem* outside = Make<TSQLiteTableInfo>(QStringLiteral("outside"));
        for (TMetadataBaseItem* item : list)
            for (int r = 0; r < c.ReferencesPerObject; ++r) {
                // The range is one larger than the list, and the extra value stands for the
                // outside object: with 12 objects, 0 to 11 pick from the list and 12 picks
                // outside. The pick may also be the item itself or one it already references.
                const unsigned pick = random() % (unsigned(list.size()) + 1);
                item->GetReferences()->Add(pick == unsigned(list.size()) ? outside : list[qsizetype(pick)]);
            }
        QList<TMetadataBaseItem*> plain = list;
        const bool plainSettled = SortWithDependencies(plain, CompareMetadataItems, MetadataItemReferences);
        QList<TMetadataBaseItem*> fast = list;
        // The answers must agree too, including false for a schema whose cycles never settle.
        EXPECT_EQ(SortMetadataObjects(fast), plainSettled);
        // The lists hold pointers, so this also notices two objects of the same kind and name that
        // changed places.
        EXPECT_EQ(fast, plain);
    }
}

// An object listed twice still sorts as the plain passes sort it.
TEST_F(DependencySort, ListsAnObjectTwiceAsThePlainPassesDo)
{
    TSQLiteTableInfo* a = Make<TSQLiteTableInfo>(QStringLiteral("a"));
    TSQLiteTableInfo* b = Make<TSQLiteTableInfo>(QStringLiteral("b"));
    TSQLiteViewInfo* v = Make<TSQLiteViewInfo>(QStringLiteral("v"));
    a->GetReferences()->Add(b);
    v->GetReferences()->Add(a);
    // The two entries for a are one object, so a sort that tracks positions by pointer has to cope
    // with two positions for it.
    QList<TMetadataBaseItem*> plain{v, a, b, a};
    QList<TMetadataBaseItem*> fast = plain;
    // Each call sorts its own list, and fast was copied beforehand, so it does not matter which
    // argument is evaluated first.
    EXPECT_EQ(SortMetadataObjects(fast),
              SortWithDependencies(plain, CompareMetadataItems, MetadataItemReferences));
    EXPECT_EQ(fast, plain);
}

// With a and b each needing the other, every pass swaps them again, so only the limit on passes
// ends the sort.
TEST_F(DependencySort, GivesUpOnACycleAfterTwiceCountPasses)
{
    TSQLiteTableInfo* a = Make<TSQLiteTableInfo>(QStringLiteral("a"));
    TSQLiteTableInfo* b = Make<TSQLiteTableInfo>(QStringLiteral("b"));
    a->GetReferences()->Add(b);
    b->GetReferences()->Add(a);
    QList<TMetadataBaseItem*> list{a, b};
    int calls = 0;
    // Passes the question on unchanged and only counts it, which makes the number of passes
    // visible from outside.
    const auto counting = [&](const TMetadataBaseItem* x, const TMetadataBaseItem* y) {
        ++calls;
        return MetadataItemReferences(x, y);
    };
    EXPECT_FALSE(SortWithDependencies(list, CompareMetadataItems, counting));
    EXPECT_EQ(calls, 4); // one comparison per pass, 2 x Count passes
    EXPECT_EQ(list.size(), 2);

    QList<TMetadataBaseItem*> empty;
    // An empty list also answers false, so false alone does not prove a cycle.
    EXPECT_FALSE(SortMetadataObjects(empty));
}

// --- The base model -----------------------------------------------------------------

// A model whose refresh adds the lines it is given.
class TFailingMetadata : public TBaseMetadata
{
public:
    QStringList TableErrors;
    QStringList ViewErrors;

    // Errors are appended, not raised, which lets a refresh go on to the views after the tables
    // have failed and report both together.
    void RefreshTables(QStringList& errors) override { errors.append(TableErrors); }
    void RefreshViews(QStringList& errors) override { errors.append(ViewErrors); }
};

class BaseModel : public SchemaTest
{
protected:
    TBaseTableInfo* AddTable(const QString& name, bool system = false)
    {
        auto* table = new TSQLiteTableInfo;
        table->SetTableName(name);
        table->SetIsSystemTable(system);
        // The model takes the table over, and the returned pointer dies with its removal. The
        // system flag has no effect on the split lists until UpdateTableLists runs.
        FModel.GetTables()->Add(table);
        return table;
    }
    TBaseViewInfo* AddView(const QString& name)
    {
        auto* view = new TSQLiteViewInfo;
        view->SetViewName(name);
        FModel.GetViews()->Add(view);
        return view;
    }

    TFailingMetadata FModel;
};

struct TLookupCase
{
    const char* Name;
    int Found; // 0 main's t, 1 temp's t, -1 none
};

// The parameter's Found doubles as an index into the two tables of the test, so it must be checked
// for -1 before use.
class TableLookup : public BaseModel, public ::testing::WithParamInterface<TLookupCase>
{};

TEST_P(TableLookup, FindsByQualifiedNameWithMainInFront)
{
    TBaseTableInfo* tables[] = {AddTable(QStringLiteral("t")), AddTable(QStringLiteral("temp.t"))};
    // Starts as a real table so that a miss must visibly set it to null.
    TBaseTableInfo* found = tables[0];
    const bool ok = FModel.FindTable(QString::fromUtf8(GetParam().Name), found);
    EXPECT_EQ(ok, GetParam().Found >= 0);
    EXPECT_EQ(found, GetParam().Found >= 0 ? tables[GetParam().Found] : nullptr);
}

// A name without a schema means main, so t never finds temp.t. Quotes and ASCII case are ignored
// on each part separately, as [temp].[T] shows, and an unknown schema such as aux misses instead
// of falling back to main.
INSTANTIATE_TEST_SUITE_P(Cases, TableLookup,
                         ::testing::Values(TLookupCase{"t", 0}, TLookupCase{"main.t", 0},
                                           TLookupCase{"[t]", 0}, TLookupCase{"\"T\"", 0},
                                           TLookupCase{"main.\"t\"", 0}, TLookupCase{"MAIN.T", 0},
                                           TLookupCase{"temp.t", 1}, TLookupCase{"[temp].[T]", 1},
                                           TLookupCase{"aux.t", -1}, TLookupCase{"u", -1},
                                           TLookupCase{"Ä", -1}));

TEST_F(BaseModel, FindObjectPrefersTablesAndLeavesTheVariableOnAMiss)
{
    TBaseTableInfo* table = AddTable(QStringLiteral("x"));
    // A view with the same name as the table, so the lookup of X has two candidates and must pick
    // the table.
    AddView(QStringLiteral("x"));
    TBaseViewInfo* view = AddView(QStringLiteral("v"));
    TMetadataBaseItem* found = nullptr;
    EXPECT_TRUE(FModel.FindObject(QStringLiteral("X"), found));
    EXPECT_EQ(found, table);
    EXPECT_TRUE(FModel.FindObject(QStringLiteral("main.v"), found));
    EXPECT_EQ(found, view);
    EXPECT_FALSE(FModel.FindObject(QStringLiteral("nothing"), found));
    // FindObject leaves the variable as it was on a miss, so it still holds the view from the
    // lookup before. Callers have to test the result, not the pointer.
    EXPECT_EQ(found, view);
    TBaseViewInfo* missing = view;
    // FindView differs: a miss sets the variable to null.
    EXPECT_FALSE(FModel.FindView(QStringLiteral("nothing"), missing));
    EXPECT_EQ(missing, nullptr);
}

// The first lookup may build an index by name; each step after it changes the model in a way that
// would make such an index stale.
TEST_F(BaseModel, FindObjectFollowsRenamesRemovalsAndAdditionsAfterAFirstLookup)
{
    TBaseTableInfo* table = AddTable(QStringLiteral("a"));
    TMetadataBaseItem* found = nullptr;
    ASSERT_TRUE(FModel.FindObject(QStringLiteral("a"), found));

    // Renamed in place: the old name misses, the new one hits, without a list change.
    table->SetTableName(QStringLiteral("b"));
    found = nullptr;
    EXPECT_FALSE(FModel.FindObject(QStringLiteral("a"), found));
    EXPECT_TRUE(FModel.FindObject(QStringLiteral("[B]"), found));
    EXPECT_EQ(found, table);

    // The view takes the name that the table gave up, so the lookup must now find an object of
    // another kind under it.
    TBaseViewInfo* view = AddView(QStringLiteral("a"));
    EXPECT_TRUE(FModel.FindObject(QStringLiteral("main.a"), found));
    EXPECT_EQ(found, view);

    // A removed table must not be handed back from the index (ASan would see the use).
    FModel.RemoveTable(table);
    // Set to null by hand because a miss does not touch the variable; otherwise the check below
    // would see the view found earlier.
    found = nullptr;
    EXPECT_FALSE(FModel.FindObject(QStringLiteral("b"), found));
    EXPECT_EQ(found, nullptr);
    TBaseTableInfo* again = AddTable(QStringLiteral("temp.b"));
    // The new table lives in temp, so the bare name b, which means main, still misses.
    EXPECT_FALSE(FModel.FindObject(QStringLiteral("b"), found));
    EXPECT_TRUE(FModel.FindObject(QStringLiteral("TEMP.\"b\""), found));
    EXPECT_EQ(found, again);
}

// One failing table must not hide a failing view: the lines are gathered first, tables before
// views, and raised together, each ending in CRLF.
TEST_F(BaseModel, ARefreshRaisesOneExceptionListingEveryErrorLine)
{
    FModel.TableErrors = {QStringLiteral("Error parsing schema for t")};
    FModel.ViewErrors = {QStringLiteral("Error parsing schema for v")};
    try {
        FModel.Refresh();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("The following errors were encountered while refreshing schema: "
                                 "\r\n\r\nError parsing schema for t\r\nError parsing schema for v\r\n"));
    }
    // With no lines gathered the same call must pass quietly, so the exception depends on the
    // errors alone.
    FModel.TableErrors.clear();
    FModel.ViewErrors.clear();
    EXPECT_NO_THROW(FModel.Refresh());
}

// The system table is put between the two user tables to show that the split keeps their relative
// order.
TEST_F(BaseModel, SplitsTablesInTheirOrderAndKeepsOwners)
{
    TBaseTableInfo* a = AddTable(QStringLiteral("a"));
    TBaseTableInfo* sys = AddTable(QStringLiteral("sqlite_stat1"), true);
    TBaseTableInfo* b = AddTable(QStringLiteral("b"));
    // The split lists are filled by this call; adding a table does not do it.
    FModel.UpdateTableLists();
    EXPECT_EQ(FModel.GetUserTables()->Count(), 2);
    EXPECT_EQ(FModel.GetUserTables()->Items(0), a);
    EXPECT_EQ(FModel.GetUserTables()->Items(1), b);
    ASSERT_EQ(FModel.GetSystemTables()->Count(), 1);
    EXPECT_EQ(FModel.GetSystemTables()->Items(0), sys);
    // The split lists only refer to the tables. The owner remains the model, so a table is not
    // freed twice.
    EXPECT_EQ(a->GetOwner(), &FModel);
    EXPECT_STREQ(FModel.GetSystemTables()->metaObject()->className(), "TSystemTableInfoList");

    // Removing a table also takes it out of the split lists, which would otherwise keep
    // a pointer to freed memory.
    EXPECT_EQ(FModel.RemoveTable(sys), 1);
    EXPECT_EQ(FModel.GetSystemTables()->Count(), 0);
    // The first removal answered 1, the place of the table after a in the full list; -1 says that
    // it is not there. By now sys points at a freed table, so it may be compared but not read
    // through.
    EXPECT_EQ(FModel.RemoveTable(sys), -1);
}

TEST_F(BaseModel, ClearFreesEverythingAndRestoresTheOptions)
{
    TBaseTableInfo* table = AddTable(QStringLiteral("a"));
    table->GetIndexes()->Add(new TSQLiteIndexInfo);
    table->GetTriggers()->Add(new TSQLiteTriggerInfo);
    table->GetTriggers()->Add(new TSQLiteTriggerInfo);
    AddView(QStringLiteral("v"));
    FModel.UpdateTableLists();
    EXPECT_EQ(FModel.GetIndexCount(), 1);
    EXPECT_EQ(FModel.GetTriggerCount(), 2);
    // Both options are set to the opposite of what Clear restores, so the last two checks cannot
    // pass by accident.
    FModel.SetIgnoreRefreshErrors(false);
    FModel.SetIncludeSystemTables(true);
    FModel.Clear();
    // Counts are not negative, so a sum of 0 means that each of the three lists is empty.
    EXPECT_EQ(FModel.GetTables()->Count() + FModel.GetUserTables()->Count() + FModel.GetViews()->Count(), 0);
    EXPECT_TRUE(FModel.GetIgnoreRefreshErrors());
    EXPECT_FALSE(FModel.GetIncludeSystemTables());
}

} // namespace
