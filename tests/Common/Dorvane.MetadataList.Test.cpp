/*
 * Exercises a list of open SQLite databases through real files: opening, closing, selecting,
 * refreshing, renaming, sorting, and the layouts kept per database. The fixture base supplies the
 * list and the helpers that make, open and search databases, and tests here compare the list's
 * current metadata, object and item after a step. A small observer records the property names
 * announced, so the order of notifications is checked as well as the end state. The last fixture
 * keeps one query across several calls and checks which columns each reopening shows, hides and
 * numbers.
 */
#include "Dorvane.MetadataList.h"

#include "Kiv.Data.Fields.h"
#include "Kiv.DataSet.Data.h"
#include "Kiv.SQLite3.Query.h"

#include "OpenDatabasesTestSupport.h"

#include <QFile>

namespace {

// One object of each kind the selection test resolves: a table with an index and a trigger, a
// view, and an fts5 virtual table. The refresh and rename tests rely on table t from it too.
const QString Schema = QStringLiteral("create table t(id integer primary key, a text); "
                                      "create index t_a on t(a); "
                                      "create trigger t_tr after insert on t begin select 1; end; "
                                      "create view v as select a from t; "
                                      "create virtual table docs using fts5(body);");

// The property names the list announces, in order.
class TAnnouncements : public TObject
{
public:
    explicit TAnnouncements(TMetadataList& list) : FList(list)
    {
        // The observer is a bound object and method, and the destructor must pass the same pair to
        // take it out again. The list has to outlive this recorder, since the destructor calls
        // into it.
        FList.AddObserver(TPropertyChangedEvent(this, &TAnnouncements::Heard));
    }
    ~TAnnouncements() override { FList.RemoveObserver(TPropertyChangedEvent(this, &TAnnouncements::Heard)); }
    QStringList Names;

private:
    void Heard(TObject*, const QString& name) { Names.append(name); }
    TMetadataList& FList;
};

class MetadataList : public OpenDatabasesTest
{};

} // namespace

TEST_F(MetadataList, OpeningAnOpenFileSelectsItAndFileNamesCompareAsTheFileSystemDoes)
{
    // The two names differ only in case, so this test needs a file system that keeps A.db and a.db
    // as separate files.
    const QString upper = MakeFile(QStringLiteral("A.db"), Schema);
    const QString lower = MakeFile(QStringLiteral("a.db"));
    ASSERT_TRUE(QFile::link(upper, Path(QStringLiteral("link.db"))));

    TDLSQLiteMetadata* first = Open(upper, QStringLiteral("A"));
    TDLSQLiteMetadata* second = Open(lower, QStringLiteral("a"));
    EXPECT_NE(first, second);
    EXPECT_EQ(FList->Count(), 2);
    EXPECT_EQ(FList->GetCurrentMetadata(), second);

    // The link leads to A.db, which is already open, so the existing entry comes back and becomes
    // current. The alias, flag and key passed here are not applied to it, as the checks on the
    // alias and on read-only below show.
    EXPECT_EQ(
        FList->OpenDatabase(Path(QStringLiteral("link.db")), QStringLiteral("other"), true, "key", nullptr),
        first);
    EXPECT_EQ(FList->OpenDatabase(Path(QStringLiteral("./A.db")), QStringLiteral("x"), false, {}, nullptr),
              first);
    EXPECT_EQ(FList->Count(), 2);
    EXPECT_EQ(FList->GetCurrentMetadata(), first);
    EXPECT_EQ(first->GetAliasName(), QStringLiteral("A"));
    EXPECT_FALSE(first->GetDatabase()->OpenReadOnly());
    // Alias lookup ignores case: "a" fits both "A" and "a", and the entry opened first wins even
    // though the second matches exactly.
    EXPECT_EQ(FList->FindAlias(QStringLiteral("a")), first);
    EXPECT_EQ(FList->FindAliasByFileName(lower), second);
    // File names do respect case, so A.DB matches neither A.db nor a.db.
    EXPECT_EQ(FList->GetMetadata(Path(QStringLiteral("A.DB"))), nullptr);
}

TEST_F(MetadataList, AFailingOpenLeavesNoEntry)
{
    const QString bad = Path(QStringLiteral("bad.db"));
    {
        // The inner block closes the file and so flushes it before the open. 8192 bytes of 'x'
        // have no SQLite header, so the file exists but is not a database.
        QFile file(bad);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, 'x'));
    }
    // Opened first, so that there is a selection the two failing opens could disturb.
    TDLSQLiteMetadata* good = Open(MakeFile(QStringLiteral("g.db")), QStringLiteral("g"));
    EXPECT_THROW(Open(bad, QStringLiteral("bad")), std::exception);
    EXPECT_EQ(FList->Count(), 1);
    EXPECT_EQ(FList->GetMetadata(bad), nullptr);
    EXPECT_EQ(FList->GetCurrentMetadata(), good);
    // SQLite can create a missing file but not a missing folder, so this fails at a different
    // point from the malformed file.
    EXPECT_THROW(Open(Path(QStringLiteral("no/such/folder.db")), QStringLiteral("none")), std::exception);
    EXPECT_EQ(FList->Count(), 1);
}

struct TCloseCase
{
    const char* Name;
    int Closed;   // position of the database closed, of Count
    int Count;    // databases open
    // Counts positions as they were before the close. With three open, closing 0 gives 1, the
    // entry that has then moved to the front; closing 2 also gives 1, the one above it.
    int Selected; // position selected afterwards, -1 for none
};

class Closing : public OpenDatabasesTest, public ::testing::WithParamInterface<TCloseCase>
{};

TEST_P(Closing, SelectsTheDatabaseAboveOrTheNewFirst)
{
    QList<TDLSQLiteMetadata*> models;
    // Aliases d0, d1, d2 rise with the opening order, so an index into models is also the position
    // in the list, sorted or not.
    for (int i = 0; i < GetParam().Count; ++i)
        models.append(Open(MakeFile(QStringLiteral("%1.db").arg(i)), QStringLiteral("d%1").arg(i)));
    FList->SetCurrentMetadata(models[GetParam().Closed]);
    FList->CloseCurrentDatabase();
    EXPECT_EQ(FList->Count(), GetParam().Count - 1);
    // With the last database gone, item, object and metadata must all be null, not just the
    // metadata.
    if (GetParam().Selected < 0) {
        EXPECT_EQ(FList->GetCurrentItem(), nullptr);
        EXPECT_EQ(FList->GetCurrentObject(), nullptr);
        EXPECT_EQ(FList->GetCurrentMetadata(), nullptr);
    } else {
        EXPECT_EQ(FList->GetCurrentMetadata(), models[GetParam().Selected]);
        EXPECT_EQ(FList->GetCurrentItem(), models[GetParam().Selected]);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Closing,
                         ::testing::Values(TCloseCase{"Only", 0, 1, -1}, TCloseCase{"FirstOfThree", 0, 3, 1},
                                           TCloseCase{"ThirdOfThree", 2, 3, 1}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(MetadataList, SelectionResolvesObjectsAndAnnouncesInOrder)
{
    TDLSQLiteMetadata* model = Open(MakeFile(QStringLiteral("s.db"), Schema), QStringLiteral("s"));
    // Opening this second database makes it current, so selecting a column of the first one below
    // changes the metadata as well and yields three announcements.
    Open(MakeFile(QStringLiteral("other.db")), QStringLiteral("other"));
    auto* table = Find<TSQLiteTableInfo>(model, QStringLiteral("t"));
    auto* view = Find<TSQLiteViewInfo>(model, QStringLiteral("v"));
    ASSERT_TRUE(table && view);

    TAnnouncements heard(*FList);
    FList->SetCurrentItem(table->GetFields()->Items(0));
    EXPECT_EQ(FList->GetCurrentObject(), table);
    EXPECT_EQ(FList->GetCurrentMetadata(), model);
    EXPECT_EQ(heard.Names, QStringList({"CurrentMetadata", "CurrentObject", "CurrentItem"}));

    // Pairs a selected item with the object it should resolve to. Parts of a table or view, and
    // groups such as its triggers, resolve to that table or view; the group of user tables
    // resolves to the model; the model itself and an attached database resolve to null; a virtual
    // table resolves to itself.
    struct TItemCase
    {
        TObject* Item;
        TObject* Object;
    } cases[] = {
        {model, nullptr},
        {model->GetUserTables(), model},
        {model->GetAttachedDatabases()->Items(0), nullptr},
        {table->GetIndexes()->Items(0), table},
        {table->GetTriggers(), table},
        {view->GetFields(), view},
        {model->GetVirtualTables()->Items(0), model->GetVirtualTables()->Items(0)},
    };
    for (const TItemCase& c : cases) {
        FList->SetCurrentItem(c.Item);
        EXPECT_EQ(FList->GetCurrentObject(), c.Object);
        EXPECT_EQ(FList->GetCurrentMetadata(), model);
    }

    FList->SetCurrentItem(table);
    heard.Names.clear();
    // Selecting through the metadata announces it last, whereas selecting through an item
    // announced it first. The current item becomes the database entry itself.
    FList->SetCurrentMetadata(FList->Items(1));
    EXPECT_EQ(heard.Names, QStringList({"CurrentObject", "CurrentItem", "CurrentMetadata"}));
    EXPECT_EQ(FList->GetCurrentItem(), FList->Items(1));

    // Closing the database of a selected column leaves nothing pointing into it.
    FList->SetCurrentItem(table->GetFields()->Items(0));
    FList->CloseCurrentDatabase();
    EXPECT_EQ(FList->GetCurrentItem(), FList->Items(0));
    EXPECT_EQ(FList->GetCurrentObject(), nullptr);
    EXPECT_EQ(FList->Count(), 1);
}

TEST_F(MetadataList, ARefreshReselectsTheObjectAndLeavesAnUnchangedOneAlone)
{
    TDLSQLiteMetadata* model = Open(MakeFile(QStringLiteral("r.db"), Schema), QStringLiteral("r"));
    // The alias matches in spite of its case, and the table may be given with its schema in front.
    FList->SelectItem(QStringLiteral("R"), QStringLiteral("main.t"));
    auto* table = Find<TSQLiteTableInfo>(model, QStringLiteral("t"));
    EXPECT_EQ(FList->GetCurrentItem(), table);

    int refreshes = 0;
    struct TCounter : TObject
    {
        int* Count;
        void Heard(TObject*) { ++*Count; }
    } counter;
    counter.Count = &refreshes;
    FList->AfterRefresh = TNotifyEvent(&counter, &TCounter::Heard);
    // Created after the selection was made, so it hears only what the refresh causes.
    TAnnouncements heard(*FList);
    model->Refresh();
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(heard.Names.isEmpty());

    // A changed table is announced away and back, so listeners see its new state.
    model->GetDatabase()->Execute(QStringLiteral("alter table t add column b"));
    // No Refresh call is needed after the statement. The table is looked up again because the
    // earlier pointer may no longer be the current object.
    EXPECT_EQ(FList->GetCurrentItem(), Find<TSQLiteTableInfo>(model, QStringLiteral("t")));
    EXPECT_TRUE(heard.Names.contains(QStringLiteral("CurrentItem")));
    // The counter is local to this test while the list belongs to the fixture, so the handler must
    // be cleared before the counter goes away.
    FList->AfterRefresh = TNotifyEvent();

    // An unknown alias or name changes nothing.
    FList->SelectItem(QStringLiteral("nobody"), QStringLiteral("t"));
    FList->SelectItem(QStringLiteral("r"), QStringLiteral("nothing"));
    EXPECT_EQ(FList->GetCurrentObject(), Find<TSQLiteTableInfo>(model, QStringLiteral("t")));
}

struct TRenameCase
{
    const char* Name;
    const char* Script;   // the designer's statement
    bool Temporary;       // the edited copy is a temporary table
    const char* Selected; // the name selected afterwards
};

class DesignApply : public OpenDatabasesTest, public ::testing::WithParamInterface<TRenameCase>
{};

TEST_P(DesignApply, SelectsTheTableUnderItsNewName)
{
    TDLSQLiteMetadata* model = Open(MakeFile(QStringLiteral("d.db"), Schema), QStringLiteral("d"));
    model->GetDatabase()->Execute(QStringLiteral("create temp table tt(x)"));
    // Table t is selected in both cases. In the temporary case the selection must still move to
    // the renamed tt, so it follows the edited copy and not the earlier selection.
    FList->SelectItem(QStringLiteral("d"), QStringLiteral("t"));
    TSQLiteTableInfo edited;
    edited.SetTableName(QStringLiteral("renamed"));
    edited.SetIsTemporary(GetParam().Temporary);

    // The before and after calls bracket the statement, and ApplyingChanges is true only between
    // them. The after call takes the new name and the temporary flag from the edited copy, giving
    // "renamed" or "temp.renamed".
    FList->EditorBeforeApplyChanges(nullptr);
    EXPECT_TRUE(FList->ApplyingChanges());
    model->GetDatabase()->Execute(QString::fromUtf8(GetParam().Script));
    FList->EditorAfterApplyChanges(nullptr, nullptr, &edited);
    EXPECT_FALSE(FList->ApplyingChanges());
    auto* selected = dynamic_cast<TMetadataBaseItem*>(FList->GetCurrentItem());
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->GetName(), QString::fromUtf8(GetParam().Selected));
}

INSTANTIATE_TEST_SUITE_P(Cases, DesignApply,
                         ::testing::Values(TRenameCase{"Main", "alter table t rename to renamed", false,
                                                       "renamed"},
                                           TRenameCase{"Temporary", "alter table temp.tt rename to renamed",
                                                       true, "temp.renamed"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(MetadataList, SortsByAliasOnlyWithTheSettingOn)
{
    DorvaneBaseSettings()->SetSortDatabases(false);
    Open(MakeFile(QStringLiteral("1.db")), QStringLiteral("b"));
    Open(MakeFile(QStringLiteral("2.db")), QStringLiteral("C"));
    Open(MakeFile(QStringLiteral("3.db")), QStringLiteral("a"));
    auto aliases = [this] {
        QStringList names;
        for (int i = 0; i < FList->Count(); ++i)
            names.append(FList->Items(i)->GetAliasName());
        return names;
    };
    EXPECT_EQ(aliases(), QStringList({"b", "C", "a"}));
    DorvaneBaseSettings()->SetSortDatabases(true);
    FList->AlphaSort();
    // The order ignores case; by character code "C" would come before "a" and "b".
    EXPECT_EQ(aliases(), QStringList({"a", "b", "C"}));
    // Changing an alias re-sorts the list without another AlphaSort: "a" becomes "z" and moves
    // from first to last.
    FList->FindAlias(QStringLiteral("a"))->GetDatabase()->SetAliasName(QStringLiteral("z"));
    EXPECT_EQ(aliases(), QStringList({"b", "C", "z"}));
    // Switched off again because the setting is held outside the list and would otherwise outlast
    // this test.
    DorvaneBaseSettings()->SetSortDatabases(false);
}

TEST_F(MetadataList, LayoutsGoWithTheirDatabaseAndTheServiceNeedsAList)
{
    Open(MakeFile(QStringLiteral("1.db")), QStringLiteral("one"));
    Open(MakeFile(QStringLiteral("2.db")), QStringLiteral("two"));
    const std::shared_ptr<ILayoutCache> cache = LayoutCache();
    for (const QString& alias : {QStringLiteral("one"), QStringLiteral("two")}) {
        cache->SetLayout(alias, alias + QStringLiteral(" builder"));
        cache->SetLayout(DiagramLayoutKey(alias), alias + QStringLiteral(" diagram"));
    }
    // The literal is split after \x01 because a hex escape takes in every hex digit that follows,
    // and the "e" of "erdiagram" would become part of it.
    EXPECT_EQ(DiagramLayoutKey(QStringLiteral("one")),
              QStringLiteral("one\x01") + QStringLiteral("erdiagram"));
    // Unlike alias lookup, cache keys are case-sensitive, and an unknown key gives an empty
    // string.
    EXPECT_EQ(cache->GetLayout(QStringLiteral("ONE")), QString());
    // Closing "one" must drop both its builder and its diagram entry and leave both entries of
    // "two" in place.
    FList->SetCurrentMetadata(FList->FindAlias(QStringLiteral("one")));
    FList->CloseCurrentDatabase();
    EXPECT_EQ(cache->GetLayout(QStringLiteral("one")), QString());
    EXPECT_EQ(cache->GetLayout(DiagramLayoutKey(QStringLiteral("one"))), QString());
    EXPECT_EQ(cache->GetLayout(QStringLiteral("two")), QStringLiteral("two builder"));
    EXPECT_EQ(cache->GetLayout(DiagramLayoutKey(QStringLiteral("two"))), QStringLiteral("two diagram"));

    // Destroys the list while the local pointer still holds the cache, so the error below comes
    // from looking the service up anew.
    FList.reset();
    try {
        (void)LayoutCache();
        ADD_FAILURE() << "no error without a list";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Service factory not found for {A866EA1B-3556-4C6C-88EC-D117AC9A533B}"));
    }
}

// Reopening a result with a column choice.
class OpenWithColumns : public MetadataList
{
protected:
    TDLQuery& Query()
    {
        // Built on first use and then reused, so each reopening starts from the columns the
        // previous one left behind.
        if (!FQuery) {
            TDLSQLiteMetadata* model =
                Open(MakeFile(QStringLiteral("cols.db"),
                              QStringLiteral("create table t(id integer primary key, a, b);"
                                             "insert into t values (1, 'x', 'y'), (2, 'z', 'w');")),
                     QStringLiteral("cols"));
            FQuery.reset(new TDLQuery);
            FQuery->SetDatabase(model->GetDatabase());
            FQuery->SetSQL(QStringLiteral("select * from t"));
        }
        return *FQuery;
    }
    // The fields' names in order, hidden ones in brackets; the dataset's own hidden rowid
    // columns (it adds them for editing) are left out.
    QStringList Shown()
    {
        QStringList names;
        for (int i = 0; i < Query().FieldCount(); ++i) {
            const TField* field = Query().Fields(i);
            if (field->FieldName().startsWith(QStringLiteral("dorvane._")))
                continue;
            // The record number column is listed by its label, "RecNo", since its field name is an
            // internal constant.
            const QString name = field->FieldName() == RecordIndexFieldName.toString() ? field->DisplayLabel()
                                                                                       : field->FieldName();
            names.append(field->Visible() ? name : u'[' + name + u']');
        }
        return names;
    }
    // As a member of the derived fixture, the query is destroyed before the base fixture's
    // members.
    TOwned<TDLQuery> FQuery;
};

TEST_F(OpenWithColumns, ChosenColumnsKeyFieldsAndRecordNumbers)
{
    const QStringList chosen{QStringLiteral("b"), QStringLiteral("a")};
    // The chosen columns come in the order given, not table order. The key field id was not
    // chosen, so it is added at the end and hidden.
    OpenDataSetWithColumns(Query(), &chosen, QStringLiteral("id"), false);
    EXPECT_EQ(Shown(), (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("[id]")}));
    EXPECT_EQ(Query().RecNo(), 1);
    EXPECT_EQ(Query().FieldByName(QStringLiteral("b"))->AsString(), QStringLiteral("y"));

    // A single name the result lacks discards the whole choice: the columns return in table order,
    // with id visible again.
    const QStringList stale{QStringLiteral("b"), QStringLiteral("gone")};
    OpenDataSetWithColumns(Query(), &stale, QString(), false);
    EXPECT_EQ(Shown(), (QStringList{QStringLiteral("id"), QStringLiteral("a"), QStringLiteral("b")}));

    // A null choice shows the full set, and the last argument puts a record number column in
    // front. On the last of the two rows it reads 2.
    OpenDataSetWithColumns(Query(), nullptr, QString(), true);
    EXPECT_EQ(Shown(), (QStringList{QStringLiteral("RecNo"), QStringLiteral("id"), QStringLiteral("a"),
                                    QStringLiteral("b")}));
    Query().Last();
    EXPECT_EQ(Query().Fields(0)->AsString(), QStringLiteral("2"));
}
