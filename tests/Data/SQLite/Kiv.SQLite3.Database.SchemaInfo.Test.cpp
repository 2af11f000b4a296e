/*
 * Checks how the SQLite database class describes the schema of an open file: its lists of tables,
 * views, indexes and triggers, the stored CREATE texts, the kinds of tables, and the select text
 * it builds for a name. SchemaTest opens a new database for each test; a test builds its objects
 * through Execute and then compares the answers with exact lists. The table t in those lists is
 * not made by the tests but is there once OpenNew returns. Expectations that differ between the
 * two engines go through Modern(). SelectText works apart from that fixture and pairs each engine
 * with each row of SelectCases.
 */
#include "Kiv.SQLite3.Database.h"

#include "ConnectionTestSupport.h"

#include <optional>
#include <string>
#include <vector>

namespace {

class SchemaTest : public EngineTest
{
protected:
    void SetUp() override
    {
        // The base class runs first because FDriver is read right after it. Leaving the base
        // function early would not end this one, so the null check is repeated here; without a
        // driver FDb stays empty.
        EngineTest::SetUp();
        if (!FDriver)
            return;
        FDb = OpenNew(FDriver);
    }

    // True in the run with the system engine and false in the one with the cipher engine. Tests
    // use it where the answer depends on the engine's table list or on strict tables.
    [[nodiscard]] bool Modern() const { return GetParam() == SystemEngine; }

    // Keeps the order of the entries, so comparing the result checks the sorting as well as the
    // content. Mark is dropped here, which is why tests that care about it loop over the entries
    // themselves.
    static QStringList Names(const TTableEntries& entries)
    {
        QStringList names;
        for (const TTableEntry& entry : entries)
            names.append(entry.Name);
        return names;
    }

    // googletest builds a new fixture object for each test, so objects made or dropped in one test
    // do not reach the next.
    TOwned<TDLSQLiteDatabase> FDb;
};

TEST_P(SchemaTest, TableNamesLeaveOutTheEnginesOwnTablesUnlessAsked)
{
    // The autoincrement key makes the engine create sqlite_sequence, which gives the test a table
    // of the engine's own to leave out. The blank in [A b] forces the brackets that the listed
    // name must keep.
    FDb->Execute(QStringLiteral("create table b(id integer primary key autoincrement); create table [A b](x);"
                                "insert into b default values;"));
    TTableEntries plain;
    FDb->GetTableNames(QStringLiteral("main"), plain, false, false, true);
    EXPECT_EQ(Names(plain), (QStringList{"[A b]", "b", "t"}));

    TTableEntries all;
    FDb->GetTableNames(QStringLiteral("main"), all, true, false, true);
    // The two master tables stand ahead of the sorted part, while sqlite_sequence is sorted in
    // among the ordinary tables, between b and t.
    EXPECT_EQ(Names(all),
              (QStringList{"sqlite_master", "sqlite_temp_master", "[A b]", "b", "sqlite_sequence", "t"}));
    for (const TTableEntry& entry : all)
        EXPECT_EQ(entry.Mark, 0) << entry.Name.toStdString();
}

TEST_P(SchemaTest, FullTextShadowTablesComeLastAndOnlyWhenAsked)
{
    // The fts4 module makes five more tables beside docs, with the endings content, docsize,
    // segdir, segments and stat. The table other_content has one of these endings but there is no
    // virtual table named other, so it must count as an ordinary table.
    FDb->Execute(QStringLiteral("create virtual table docs using fts4(body); create table zeta(x);"
                                "create table other_content(x);"));
    EXPECT_EQ(FDb->SupportsTableList(), Modern()) << "the old engine decides by the names";
    TTableEntries withShadows;
    FDb->GetTableNames(QString(), withShadows, false, true, false);
    // The order has two groups: unmarked tables sorted by name, then the virtual table with its
    // shadows. That is why zeta comes before docs.
    EXPECT_EQ(Names(withShadows), (QStringList{"other_content", "t", "zeta", "docs", "docs_content",
                                               "docs_docsize", "docs_segdir", "docs_segments", "docs_stat"}));
    // The virtual table carries Mark 1 just like its shadows, so Mark tells the group and not
    // whether a table is a shadow.
    for (const TTableEntry& entry : withShadows)
        EXPECT_EQ(entry.Mark, entry.Name.startsWith(QStringLiteral("docs")) ? 1 : 0)
            << entry.Name.toStdString();

    TTableEntries without;
    FDb->GetTableNames(QString(), without, false, false, false);
    // Leaving the shadows out does not change the grouping: docs still comes after zeta, although
    // by name alone it would come first.
    EXPECT_EQ(Names(without), (QStringList{"other_content", "t", "zeta", "docs"}));

    EXPECT_TRUE(FDb->IsShadowTable(QStringLiteral("docs_content")));
    EXPECT_TRUE(FDb->IsFtsShadowTable(QStringLiteral("main.docs_segdir")));
    EXPECT_FALSE(FDb->IsShadowTable(QStringLiteral("other_content"))) << "its stem is no virtual table";
    EXPECT_TRUE(FDb->IsShadowTable(QStringLiteral("main.docs_content")));
    for (const char* name : {"docs", "zeta", "t"})
        EXPECT_FALSE(FDb->IsShadowTable(QString::fromLatin1(name))) << name;
    EXPECT_FALSE(FDb->IsRtreeShadowTable(QStringLiteral("docs_content")));
    EXPECT_FALSE(FDb->CanModifyTable(QStringLiteral("docs_content")));
    EXPECT_TRUE(FDb->CanModifyTable(QStringLiteral("zeta")));
    QString module;
    EXPECT_TRUE(FDb->IsVirtualTable(QStringLiteral("docs"), module));
    EXPECT_EQ(module, QStringLiteral("fts4"));
    EXPECT_TRUE(FDb->IsFtsVirtualTable(QStringLiteral("DOCS")));
    // At this point module still holds "fts4" from the call above, so the empty text expected next
    // shows that a failed lookup clears it.
    EXPECT_FALSE(FDb->IsVirtualTable(QStringLiteral("zeta"), module));
    EXPECT_TRUE(module.isEmpty());
    QStringList shadows;
    // Without the engine's table list the call returns false and the list stays empty, although
    // IsShadowTable above still answers by name. With it, the five names are those of the fts4
    // tables.
    EXPECT_EQ(FDb->GetShadowTableNames(QString(), shadows), Modern());
    EXPECT_EQ(shadows.size(), Modern() ? 5 : 0);
}

TEST_P(SchemaTest, RtreeShadowTablesAreKnownByTheirSuffixes)
{
    FDb->Execute(QStringLiteral("create virtual table box using rtree(id, x0, x1)"));
    // These are the three tables the rtree module creates for box. Both the specific and the
    // general question must say yes, and the full-text question below must say no.
    for (const char* name : {"box_node", "box_rowid", "box_parent"}) {
        EXPECT_TRUE(FDb->IsRtreeShadowTable(QString::fromLatin1(name))) << name;
        EXPECT_TRUE(FDb->IsShadowTable(QString::fromLatin1(name))) << name;
    }
    EXPECT_FALSE(FDb->IsFtsShadowTable(QStringLiteral("box_node")));
}

TEST_P(SchemaTest, AttachedNamesAreQualifiedAndMainNeverIs)
{
    const QString aux = CreateFile(FDriver, QStringLiteral("aux.db"));
    // The index and the trigger carry the schema in their own names, while the table after "on" is
    // written plain: SQLite looks for an index's table in the schema of the index and accepts no
    // schema there.
    FDb->Execute(QStringLiteral("attach '%1' as aux; create table aux.t1(x); create table aux.[my t](x);"
                                "create view aux.v1 as select 1; create index aux.i1 on t1(x);"
                                "create trigger aux.tr1 after insert on t1 begin select 1; end;")
                     .arg(aux));
    TTableEntries names;
    // The last argument decides whether names carry their schema: with true the list holds aux.t1,
    // with false, as in the second call, it holds t1.
    FDb->GetTableNames(QStringLiteral("aux"), names, false, false, true);
    EXPECT_EQ(Names(names), (QStringList{"aux.[my t]", "aux.t1"}));
    names.clear();
    FDb->GetTableNames(QStringLiteral("aux"), names, false, false, false);
    EXPECT_EQ(Names(names), (QStringList{"[my t]", "t1"}));

    TTableEntries everywhere;
    FDb->GetTableNames(everywhere, true);
    // Schemas follow one another, main first and without a prefix. The two master names are not
    // qualified even for aux, so they appear twice in the list.
    EXPECT_EQ(Names(everywhere), (QStringList{"sqlite_master", "sqlite_temp_master", "t", "sqlite_master",
                                              "sqlite_temp_master", "aux.[my t]", "aux.t1"}));
    QStringList views;
    FDb->GetViewNames(views);
    EXPECT_EQ(views, (QStringList{"aux.v1"}));
    QStringList indexes;
    FDb->GetIndexNames(indexes, false);
    EXPECT_EQ(indexes, (QStringList{"aux.i1"}));
    QStringList triggers;
    FDb->GetTriggerNames(triggers);
    EXPECT_EQ(triggers, (QStringList{"aux.tr1"}));

    EXPECT_TRUE(FDb->TableExists(QStringLiteral("aux.t1")));
    EXPECT_FALSE(FDb->TableExists(QStringLiteral("nosuch.t1"))) << "an unknown schema is not asked";
    EXPECT_TRUE(FDb->TableExists(QStringLiteral("sqlite_master")));
    EXPECT_TRUE(FDb->ViewExists(QStringLiteral("aux.V1")));
    EXPECT_FALSE(FDb->ViewExists(QStringLiteral("main.v1")));
    EXPECT_TRUE(FDb->ObjectExists(QStringLiteral("aux.i1")));
    EXPECT_FALSE(FDb->ObjectExists(QStringLiteral("nosuch.i1")));
}

// One read answers the three questions of a name (is it a table, a view, and its stored
// text), so the answers are checked in every order of asking, with and without the
// remembered schema facts: no answer may leak into another.
TEST_P(SchemaTest, TableViewAndStoredTextAnswerEachNameInEveryOrder)
{
    // The name dup is a table in main and a view in temp. Asked plainly it is therefore both, with
    // the view's text, while main.dup and temp.DUP each answer yes to one question.
    FDb->Execute(QStringLiteral("create table T1(x); create view V1 as select 1; create table dup(x);"
                                "create temp table tt(x); create temp view tv as select 1;"
                                "create temp view dup as select 2;"
                                // A trigger's name may also be a table's: the older row is read first.
                                "create trigger twin after insert on t begin select 1; end;"
                                "create table twin(y); create table late(z);"
                                "create trigger late after insert on t begin select 2; end;"
                                // An index of main and a temporary table of one name.
                                "create index ix on T1(x); create temp table ix(w);"
                                "attach database ':memory:' as aux; create table aux.a(v);"));
    struct Case
    {
        const char* Name;
        bool Table;
        bool View;
        const char* Text; // how the stored text starts; empty when there is none
    };
    // SQLite stores the leading keywords in capitals and leaves out temp and the schema, so the
    // text of aux.a starts with "CREATE TABLE a". In the row for twin the table exists but the
    // text is the trigger's, because that row is older; late was made the other way round and
    // gives the table's. The plain name a finds nothing, as its table is in aux and has to be
    // asked for as aux.a.
    const Case cases[] = {
        {"t1", true, false, "CREATE TABLE T1"},
        {"T1", true, false, "CREATE TABLE T1"},
        {"v1", false, true, "CREATE VIEW V1"},
        {"tt", true, false, "CREATE TABLE tt"},
        {"tv", false, true, "CREATE VIEW tv"},
        {"dup", true, true, "CREATE VIEW dup"},
        {"main.dup", true, false, "CREATE TABLE dup"},
        {"temp.DUP", false, true, "CREATE VIEW dup"},
        {"main.tv", false, false, ""},
        {"nosuch", false, false, ""},
        {"sqlite_master", true, false, ""},
        {"temp.tt", true, false, "CREATE TABLE tt"},
        {"main.v1", false, true, "CREATE VIEW V1"},
        {"twin", true, false, "CREATE TRIGGER twin"},
        {"late", true, false, "CREATE TABLE late"},
        {"ix", true, false, "CREATE TABLE ix"},
        {"main.ix", false, false, "CREATE INDEX ix"},
        {"aux.a", true, false, "CREATE TABLE a"},
        {"a", false, false, ""},
        // Written in brackets after the plain name was asked: the same object.
        {"[dup]", true, true, "CREATE VIEW dup"},
        {"[V1]", false, true, "CREATE VIEW V1"},
        {"[tt]", true, false, "CREATE TABLE tt"},
    };
    // The values 0, 1 and 2 show up in the trace: "order 02" means that the table was asked first
    // and the text last. With three questions, the first and the last identify the order.
    enum TQuestion
    {
        qTable,
        qView,
        qText
    };
    // Each question comes first in at least one order, so each has to find its answer once without
    // help from another.
    const std::vector<TQuestion> orders[] = {
        {qTable, qView, qText}, {qView, qTable, qText}, {qText, qTable, qView}, {qText, qView, qTable}};
    for (const std::vector<TQuestion>& order : orders)
        for (const bool remembered : {false, true}) {
            // A schema change forgets what the order before remembered.
            FDb->Execute(QStringLiteral("create table scratch(x); drop table scratch;"));
            for (const Case& c : cases) {
                const QString name = QString::fromUtf8(c.Name);
                SCOPED_TRACE(std::string(c.Name) + (remembered ? ", remembered, order " : ", order ") +
                             std::to_string(order.front()) + std::to_string(order.back()));
                // The optional lets one loop body serve both passes. In the remembering pass the
                // scope begins before the first question and ends with this case, so facts kept
                // for one name do not outlive it; in the other pass it stays empty.
                std::optional<TDLSQLiteDatabase::TSchemaFactsScope> scope;
                if (remembered)
                    scope.emplace(*FDb);
                bool table = false;
                bool view = false;
                QString text;
                for (const TQuestion question : order)
                    switch (question) {
                    case qTable:
                        table = FDb->TableExists(name);
                        break;
                    case qView:
                        view = FDb->ViewExists(name);
                        break;
                    case qText:
                        text = FDb->GetObjectDDL(QString(), name);
                        break;
                    }
                // Asked again: the remembered answers must be the same.
                EXPECT_EQ(FDb->TableExists(name), table);
                EXPECT_EQ(FDb->ViewExists(name), view);
                EXPECT_EQ(FDb->GetObjectDDL(QString(), name), text);
                EXPECT_EQ(table, c.Table);
                EXPECT_EQ(view, c.View);
                // An empty Text demands an empty answer. Testing startsWith with an empty text
                // would be true for whatever came back and would prove nothing.
                EXPECT_TRUE(*c.Text ? text.startsWith(QString::fromUtf8(c.Text)) : text.isEmpty())
                    << text.toStdString();
            }
        }
    // A schema that is not attached has no flags, and its text is the engine's error.
    EXPECT_FALSE(FDb->TableExists(QStringLiteral("nosuch.t1")));
    EXPECT_FALSE(FDb->ViewExists(QStringLiteral("nosuch.t1")));
    const ESQLiteException e =
        ErrorOf([&] { (void)FDb->GetObjectDDL(QString(), QStringLiteral("nosuch.t1")); });
    EXPECT_TRUE(e.Message().contains(QStringLiteral("nosuch"))) << e.Message().toStdString();
}

TEST_P(SchemaTest, ListsOfOneSchemaAreSortedAndKeepWhatTheCallerHad)
{
    FDb->Execute(QStringLiteral("create view b_view as select 1; create view A_view as select 2;"
                                "create table q(k text primary key, v); create index q_v on q(v);"
                                "create trigger z_tr after insert on t begin select 1; end;"
                                "create trigger a_tr after delete on t begin select 1; end;"));
    // Sorted together with the others, "kept" would come last. Finding it first shows that the
    // call appends and sorts just the names it adds.
    QStringList views{QStringLiteral("kept")};
    FDb->GetViewNames(QStringLiteral("main"), views, true);
    EXPECT_EQ(views, (QStringList{"kept", "A_view", "b_view"}));
    QStringList triggers;
    FDb->GetTriggerNames(QStringLiteral("main"), triggers, false);
    EXPECT_EQ(triggers, (QStringList{"a_tr", "z_tr"}));
    QStringList indexes;
    // The text primary key of q makes the engine build sqlite_autoindex_q_1. The first flag
    // decides whether such an index is listed, as the second call with false shows.
    FDb->GetIndexNames(QStringLiteral("main"), indexes, true, false);
    EXPECT_EQ(indexes, (QStringList{"q_v", "sqlite_autoindex_q_1"}));
    indexes.clear();
    FDb->GetIndexNames(QStringLiteral("main"), indexes, false, false);
    EXPECT_EQ(indexes, (QStringList{"q_v"}));

    QStringList ofTable;
    // Here the table is found whatever its letter case, and both of its indexes count. GetIndexes
    // below differs on both points: it compares the name exactly and leaves out the automatic
    // index.
    FDb->GetIndexNames(QStringLiteral("Q"), ofTable);
    EXPECT_EQ(ofTable.size(), 2);
    QStringList stored;
    FDb->GetIndexes(QStringLiteral("q"), stored);
    EXPECT_EQ(stored, (QStringList{"q_v"})) << "the automatic index has no stored text";
    stored.clear();
    FDb->GetIndexes(QStringLiteral("Q"), stored);
    EXPECT_TRUE(stored.isEmpty()) << "compared exactly";
    QStringList tableTriggers;
    FDb->GetTriggerNames(QStringLiteral("t"), tableTriggers);
    // Sorted by the test, so the order in which the triggers of one table arrive is left open.
    tableTriggers.sort();
    EXPECT_EQ(tableTriggers, (QStringList{"a_tr", "z_tr"}));
}

TEST_P(SchemaTest, TempTriggersAreListedOnlyForTheSchemaTheirTextNames)
{
    // The trigger on_t is temporary but works on main's table t, and its text says just "on t".
    // The trigger on_temp works on a temporary table, so the two cases can be told apart.
    FDb->Execute(QStringLiteral("create temp trigger on_t after insert on t begin select 1; end;"
                                "create temp table tt(x);"
                                "create temp trigger on_temp after insert on tt begin select 1; end;"));
    QStringList names;
    FDb->GetTemporaryTriggerNames(QStringLiteral("t"), names);
    EXPECT_TRUE(names.isEmpty()) << "the stored text names no schema, so it is not main's";
    FDb->GetTemporaryTriggerNames(QStringLiteral("temp.tt"), names);
    EXPECT_EQ(names, (QStringList{"on_temp"})) << "a temp table's own triggers are all listed";
    EXPECT_TRUE(FDb->IsTempTrigger(QStringLiteral("on_t")));
    EXPECT_FALSE(FDb->IsTempTrigger(QStringLiteral("ON_T"))) << "compared exactly";
    EXPECT_TRUE(
        FDb->GetTriggerDDL(QString(), QStringLiteral("on_temp"), true).startsWith(QStringLiteral("CREATE")));
    EXPECT_TRUE(
        FDb->GetTriggerDDL(QString(), QStringLiteral("on_temp"), false).startsWith(QStringLiteral("CREATE")))
        << "a name without schema falls back to temp";
    // The fallback to temp applies when no schema is given. With main named outright, a trigger
    // that exists only in temp gives an empty text.
    EXPECT_TRUE(FDb->GetTriggerDDL(QStringLiteral("main"), QStringLiteral("on_temp"), false).isEmpty());
    QStringList ofTempTable;
    // Temporary triggers are left to GetTemporaryTriggerNames, so this list is empty although
    // on_temp belongs to the table.
    FDb->GetTriggerNames(QStringLiteral("temp.tt"), ofTempTable);
    EXPECT_TRUE(ofTempTable.isEmpty());
    EXPECT_TRUE(FDb->IsTemporaryTable(QStringLiteral("TEMP.tt")));
    // The answer comes from the temp prefix and not from a search: tt is a temporary table, yet
    // its plain name gives false.
    EXPECT_FALSE(FDb->IsTemporaryTable(QStringLiteral("tt")));

    // A stored text that names main's table is listed for it.
    FDb->Execute(QStringLiteral("create temp trigger on_main after insert on main.t begin select 1; end;"));
    QStringList ofMain;
    FDb->GetTemporaryTriggerNames(QStringLiteral("t"), ofMain);
    EXPECT_EQ(ofMain, (QStringList{"on_main"}));
}

TEST_P(SchemaTest, StoredTextsAreCachedUntilTheSchemaVersionChanges)
{
    const QString ddl = FDb->GetObjectDDL(QString(), QStringLiteral("t"));
    EXPECT_TRUE(ddl.startsWith(QStringLiteral("CREATE TABLE t")));
    EXPECT_EQ(FDb->GetObjectDDL(QStringLiteral("main"), QStringLiteral("t")), ddl);
    // Another connection drops the table: the cached texts stay.
    auto other = NewConnection(FDriver, FDb->FileName());
    other->SetConnected(true);
    other->Execute(QStringLiteral("drop table t"));
    other->SetConnected(false);
    // The old text is expected under both spellings of the owner, since both were asked for before
    // the drop.
    EXPECT_EQ(FDb->GetObjectDDL(QString(), QStringLiteral("t")), ddl);
    EXPECT_EQ(FDb->GetObjectDDL(QStringLiteral("main"), QStringLiteral("t")), ddl);
    // A statement of this connection notices the new schema version.
    FDb->Execute(QStringLiteral("create table u(x)"));
    EXPECT_TRUE(FDb->GetObjectDDL(QString(), QStringLiteral("t")).isEmpty());
    EXPECT_TRUE(
        FDb->GetObjectDDL(QString(), QStringLiteral("U")).startsWith(QStringLiteral("CREATE TABLE u")));
    FDb->SetConnected(false);
    // The text of u was read just before, so it could still be remembered. A closed connection
    // must raise the error all the same.
    const ESQLiteException e = ErrorOf([&] { (void)FDb->GetObjectDDL(QString(), QStringLiteral("u")); });
    EXPECT_EQ(e.Message(), QStringLiteral("Database not connected."));
}

// An unqualified name means the temporary object where one exists, as in the engine's own
// statements: the key facts read from the stored text must be those of the table a select
// on that name reads.
TEST_P(SchemaTest, AnUnqualifiedNameReadsTheTemporaryObjectFirst)
{
    // The two tables named w differ in their columns and in having a rowid, so both the text and
    // the key fact reveal which one was read.
    FDb->Execute(QStringLiteral("create table w(id integer primary key, v) without rowid; "
                                "create temp table w(id integer, v); create table only_main(x)"));
    const struct
    {
        QString Owner;
        QString Name;
        QString Starts;
        bool WithoutRowID;
    } cases[] = {
        {QString(), QStringLiteral("w"), QStringLiteral("CREATE TABLE w(id integer, v)"), false},
        {QString(), QStringLiteral("W"), QStringLiteral("CREATE TABLE w(id integer, v)"), false},
        {QString(), QStringLiteral("temp.w"), QStringLiteral("CREATE TABLE w(id integer, v)"), false},
        {QString(), QStringLiteral("main.w"), QStringLiteral("CREATE TABLE w(id integer primary key"), true},
        {QStringLiteral("main"), QStringLiteral("w"), QStringLiteral("CREATE TABLE w(id integer primary key"),
         true},
        {QString(), QStringLiteral("only_main"), QStringLiteral("CREATE TABLE only_main"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.Owner + u'|' + c.Name).toStdString());
        EXPECT_TRUE(FDb->GetObjectDDL(c.Owner, c.Name).startsWith(c.Starts))
            << FDb->GetObjectDDL(c.Owner, c.Name).toStdString();
        // IsWithoutRowID takes a name and no owner, so the row that gives main as a separate owner
        // is checked by its text alone.
        if (c.Owner.isEmpty()) {
            EXPECT_EQ(FDb->IsWithoutRowID(c.Name), c.WithoutRowID);
        }
    }
    // Once the temporary table is gone, the name is main's again.
    FDb->Execute(QStringLiteral("drop table temp.w"));
    EXPECT_TRUE(FDb->IsWithoutRowID(QStringLiteral("w")));
}

// Looking a plain name up on a connection that never made a temporary object leaves the
// engine's temporary database unmade; the first temporary object made after still comes
// first for that name.
TEST_P(SchemaTest, ANameLookupMakesNoTemporaryDatabase)
{
    FDb->Execute(QStringLiteral("create table w(x)"));
    // A connection of its own, so that nothing done through FDb can have made the temporary
    // database that the test expects to be missing.
    TOwned<TDLSQLiteDatabase> db = NewConnection(FDriver, FDb->FileName());
    db->SetConnected(true);
    EXPECT_TRUE(db->TableExists(QStringLiteral("w")));
    EXPECT_TRUE(
        db->GetObjectDDL(QString(), QStringLiteral("w")).startsWith(QStringLiteral("CREATE TABLE w(x)")));
    // A null file name shows that the engine has not opened its temporary database, even after the
    // two lookups above.
    EXPECT_EQ(FDriver->sqlite3_db_filename(db->Handle(), "temp"), nullptr);
    db->Execute(QStringLiteral("create temp table w(y)"));
    // The lookup before this one gave main's text for the same plain name. The new temporary table
    // has to replace that answer, while main's text remains reachable by naming the schema.
    EXPECT_TRUE(
        db->GetObjectDDL(QString(), QStringLiteral("w")).startsWith(QStringLiteral("CREATE TABLE w(y)")));
    EXPECT_TRUE(db->GetObjectDDL(QStringLiteral("main"), QStringLiteral("w"))
                    .startsWith(QStringLiteral("CREATE TABLE w(x)")));
}

TEST_P(SchemaTest, AFreeTableNameTakesTheFirstUnusedNumber)
{
    FDb->Execute(QStringLiteral("create table tmp1(x); create table TMP2(x); create table tmp4(x)"));
    // Numbers 1 and 2 are taken, the second by TMP2 in other letters, so 3 is the first free one
    // even though 4 is in use. A number is added even if the plain stem would do.
    EXPECT_EQ(FDb->GetUniqueTableName(QString(), QStringLiteral("tmp")), QStringLiteral("tmp3"));
    EXPECT_EQ(FDb->GetUniqueTableName(QStringLiteral("main"), QStringLiteral("t")), QStringLiteral("t1"));
}

// One row of the select test. Name becomes part of the test's name, so it may hold letters, digits
// and underscores; Table may carry a schema; empty Fields ask for all columns and give "*".
struct TSelectCase
{
    const char* Name;
    const char* DDL;
    const char* Table;
    QStringList Fields;
    const char* Expected;
};

// A column called rowid, in any letter case, hides the engine's own rowid under that name, so the
// text switches to _rowid_. Views, tables without a rowid and names that cannot be found get no
// rowid column at all. TempTableOverMainView checks that temp.s is judged by the temporary table
// and not by main's view of the same name.
const TSelectCase SelectCases[] = {
    {"RowidTable", "create table s(a, b)", "s", {}, "select rowid as rowid, * from [s]"},
    {"ChosenColumns",
     "create table s(a, [b c])",
     "main.s",
     {"a", "b c"},
     "select rowid as rowid, [a], [b c] from [main].[s]"},
    {"ColumnNamedRowid", "create table s(rowid, b)", "s", {}, "select _rowid_ as _rowid_, * from [s]"},
    {"WithoutRowid", "create table s(a primary key, b) without rowid", "s", {}, "select * from [s]"},
    {"View", "create view s as select 1 as x", "s", {}, "select * from [s]"},
    {"ColumnNamedRowidInOtherCase",
     "create table s(a, [RowID])",
     "s",
     {},
     "select _rowid_ as _rowid_, * from [s]"},
    {"TempTable", "create temp table s(a)", "temp.s", {}, "select rowid as rowid, * from [temp].[s]"},
    {"TempTableOverMainView",
     "create view s as select 1 as x; create temp table s(a)",
     "temp.s",
     {},
     "select rowid as rowid, * from [temp].[s]"},
    {"MissingTable", "create table s(a)", "u", {}, "select * from [u]"},
    {"SchemaNotAttached", "create table s(a)", "other.s", {}, "select * from [other].[s]"},
};

// Built on ConnectionTest with its own parameter type, because each test needs a pair of engine
// and case where SchemaTest takes an engine alone.
class SelectText : public ConnectionTest,
                   public ::testing::WithParamInterface<std::tuple<QString, TSelectCase>>
{};

TEST_P(SelectText, BrowsesWithTheRowidWhenTheTableHasOne)
{
    TSQLite3Driver* driver = EngineDriver(std::get<0>(GetParam()));
    if (!driver)
        GTEST_SKIP() << std::get<0>(GetParam()).toStdString() << " cannot be loaded here";
    const TSelectCase& c = std::get<1>(GetParam());
    auto db = OpenNew(driver);
    db->Execute(QString::fromLatin1(c.DDL));
    EXPECT_EQ(db->GetSelectSQL(QString::fromLatin1(c.Table), c.Fields), QString::fromLatin1(c.Expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, SelectText,
                         ::testing::Combine(::testing::Values(SystemEngine, CipherEngine),
                                            ::testing::ValuesIn(SelectCases)),
                         [](const auto& info) {
                             // googletest accepts letters, digits and underscores in these names
                             // and wants each to be unique, hence the fixed labels. Two engines
                             // and ten rows give twenty tests, such as SQLite_View.
                             return std::string(std::get<0>(info.param) == SystemEngine ? "SQLite_"
                                                                                        : "SQLCipher_") +
                                    std::get<1>(info.param).Name;
                         });

TEST_P(SchemaTest, KindsOfTablesAndTheEnginesOwnNames)
{
    // The strict table goes to the system engine alone. In the other run st does not exist, so
    // IsStrict is asked about a missing table there and must say no.
    FDb->Execute(Modern() ? QStringLiteral("create table w(a integer primary key) without rowid;"
                                           "create table st(a integer) strict;")
                          : QStringLiteral("create table w(a integer primary key) without rowid;"));
    EXPECT_TRUE(FDb->IsWithoutRowID(QStringLiteral("w")));
    EXPECT_FALSE(FDb->IsWithoutRowID(QStringLiteral("t")));
    EXPECT_FALSE(FDb->IsWithoutRowID(QStringLiteral("nosuch")));
    EXPECT_EQ(FDb->IsStrict(QStringLiteral("st")), Modern());
    EXPECT_FALSE(FDb->IsStrict(QStringLiteral("t")));
    EXPECT_TRUE(FDb->IsTable(QStringLiteral("w")));
    EXPECT_FALSE(FDb->IsTable(QStringLiteral("nosuch")));
    EXPECT_TRUE(TDLSQLiteDatabase::IsSystemTable(QStringLiteral("SQLITE_stat1")));
    // The name is judged by its beginning, in any letter case, and a schema in front is not taken
    // off.
    EXPECT_FALSE(TDLSQLiteDatabase::IsSystemTable(QStringLiteral("main.sqlite_stat1")));
    EXPECT_FALSE(FDb->CanModifyTable(QStringLiteral("SQLITE_stat1")));
    EXPECT_EQ(FDb->PageSize(), 4096);
    EXPECT_GE(FDb->PageCount(), 2);
    FDb->SetConnected(false);
    // On a closed connection these questions answer 0 or false, whereas GetObjectDDL raises an
    // error.
    EXPECT_EQ(FDb->PageSize(), 0);
    EXPECT_EQ(FDb->PageCount(), 0);
    EXPECT_FALSE(FDb->ViewExists(QStringLiteral("v")));
}

DORVANE_BOTH_ENGINES(SchemaTest);

} // namespace
