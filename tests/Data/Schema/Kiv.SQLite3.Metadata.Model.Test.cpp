// The schema model bound to a real connection: what the first refresh loads, the change
// sets of later refreshes, reads that fail, the connection's events and the derived data.
#include "Kiv.SQLite3.Metadata.h"

#include "Kiv.Binding.Action.h"
#include "Kiv.Data.ExceptionDisplay.h"
#include "Kiv.SQLite3.DDLCache.h"

#include "SchemaModelTestSupport.h"
#include "TestPrinters.h"

#include <QProcess>

#include <cstring>

namespace {

// Counts the model's events.
class TModelEvents : public TObject
{
public:
    // Before and After are compared with each other: equal counts show that each refresh that
    // began also reported its end, even one that failed.
    int Changes = 0;
    int Before = 0;
    int After = 0;
    int Renames = 0;
    TObject* LastSender = nullptr;

    // Binding must happen before the model is connected, or the events of the first load are not
    // counted.
    void Attach(TDLSQLiteMetadata& model)
    {
        model.OnChange = TNotifyEvent(this, &TModelEvents::Changed);
        model.BeforeRefresh = TNotifyEvent(this, &TModelEvents::Starting);
        model.AfterRefresh = TNotifyEvent(this, &TModelEvents::Finished);
        model.OnRenameAlias = TNotifyEvent(this, &TModelEvents::Renamed);
    }

private:
    void Changed(TObject* sender)
    {
        ++Changes;
        // The sender is kept so that tests can check that the model reports itself and not the
        // connection whose event it passes on.
        LastSender = sender;
    }
    void Starting(TObject*) { ++Before; }
    void Finished(TObject*) { ++After; }
    void Renamed(TObject* sender)
    {
        ++Renames;
        LastSender = sender;
    }
};

QString MessageOf(const std::function<void()>& body)
{
    // The text of a std::exception is handed back for comparison. A body that throws nothing gives
    // "(no error)" instead of an empty string, so a missing error cannot be mistaken for one with
    // no text.
    try {
        body();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("(no error)");
}

template <class T>
T* Find(TDLSQLiteMetadata& model, const QString& name)
{
    // The answer is null both when the name is unknown and when it belongs to an object of another
    // kind. Tests use that to check the kind along with the name; asking for TMetadataBaseItem
    // accepts whatever kind is found.
    TMetadataBaseItem* item = nullptr;
    return model.FindObject(name, item) ? dynamic_cast<T*>(item) : nullptr;
}

class SchemaModel : public SchemaModelTest
{
protected:
    void SetUp() override
    {
        FDriver = EngineDriver(SystemEngine);
        if (!FDriver)
            GTEST_SKIP() << SystemEngine.toStdString() << " cannot be loaded here";
    }

    // A model bound to a connection on a new file made by sql, connected (which loads it).
    void Open(const QString& sql, TSQLite3Driver* driver = nullptr)
    {
        // The given engine replaces the one from SetUp for the rest of the test, because FFile and
        // FDb are both made with FDriver below.
        if (driver)
            FDriver = driver;
        FFile = MakeFile(FDriver, QStringLiteral("main.db"), sql);
        FDb = NewConnection(FDriver, FFile);
        FModel.reset(new TDLSQLiteMetadata);
        // Events and database are attached before the connection opens, so the first load comes
        // through the connection's own connect event, as it would in use.
        FEvents.Attach(*FModel);
        FModel->SetDatabase(FDb.get());
        FDb->SetConnected(true);
        // Connecting may already have raised change events. Tests count from zero after Open; the
        // other counters keep what the first load added.
        FEvents.Changes = 0;
    }

    // Runs sql inside an update bracket, so that the model refreshes once, and answers
    // the refresh's log line.
    QString Change(const QString& sql)
    {
        // The number of lines logged so far is also the index of the next one: with 3 lines
        // before, the new one is at index 3.
        const qsizetype before = LogLines(QStringLiteral("metadata refresh")).size();
        FModel->BeginUpdate();
        FDb->Execute(sql);
        FModel->EndUpdate();
        const QStringList lines = LogLines(QStringLiteral("metadata refresh"));
        EXPECT_EQ(lines.size(), before + 1);
        // value() answers an empty string if the refresh logged nothing, so the caller's
        // comparison fails instead of the index running past the list.
        return lines.value(before);
    }

    TSQLite3Driver* FDriver = nullptr;
    QString FFile;
    // Members are destroyed in reverse order, so the model goes before the connection it is bound
    // to. FreeingTheConnectionFirstClearsTheModel covers the opposite order.
    TOwned<TDLSQLiteDatabaseExt> FDb;
    TOwned<TDLSQLiteMetadata> FModel;
    TModelEvents FEvents;
};

// Some names are traps. x_data ends like an FTS5 shadow table, but there is no virtual table x, so
// it must stay a user table. The table with brackets in its name cannot be quoted with brackets.
// Table c refers to p twice, once on a column without naming a parent column and once with a
// two-column key.
const QString MixedSchema = QStringLiteral(
    "create table p(id integer primary key, name text not null default 'x');"
    "create table c(a int, b int references p, foreign key (a, b) references p(id, name) on delete cascade);"
    "create index c_a on c(a) where a > 0;"
    "create trigger c_ins after insert on c begin select 1; end;"
    "create view v as select id, name from p;"
    "create table \"Größe [x]\"(\"Spalte ä\" text primary key, [my col] integer unique);"
    "create table x_data(v);"
    "create virtual table docs using fts5(body, title);");

TEST_F(SchemaModel, TheFirstRefreshLoadsEveryObjectOnce)
{
    Open(MixedSchema);
    // Indexes and triggers have no count of their own in the line checked next: c_a and c_ins are
    // part of table c.
    EXPECT_EQ(FEvents.After, FEvents.Before);
    // docs and its five shadow tables, the schema table and four tables, one view.
    EXPECT_EQ(LogLines(QStringLiteral("metadata refresh")).first(),
              QStringLiteral("metadata refresh test: 12 added, 0 modified, 0 deleted"));
    // The order ignores the quotes, so the name beginning with G stands between c and p, although
    // a quote character would sort before both.
    EXPECT_EQ(NamesOf(FModel->GetUserTables()), QStringList({"c", "\"Größe [x]\"", "p", "x_data"}));
    EXPECT_EQ(NamesOf(FModel->GetShadowTables()),
              QStringList({"docs_config", "docs_content", "docs_data", "docs_docsize", "docs_idx"}));
    EXPECT_EQ(NamesOf(FModel->GetSystemTables()), QStringList({"sqlite_master"}));
    EXPECT_EQ(NamesOf(FModel->GetVirtualTables()), QStringList({"docs"}));
    EXPECT_EQ(FModel->GetVirtualTables()->Items(0)->GetModuleName(), QStringLiteral("fts5"));
    EXPECT_EQ(NamesOf(FModel->GetViews()), QStringList({"v"}));

    auto* p = Find<TSQLiteTableInfo>(*FModel, QStringLiteral("p"));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->GetPrimaryKeyColumns()->Count(), 1);
    // The key is written on the column and not as a table constraint, which the model keeps apart
    // so that it can write the text back the same way.
    EXPECT_FALSE(p->PrimaryKeyOnTable);
    EXPECT_TRUE(p->GetFields()->Items(0)->GetPKDisplay());
    EXPECT_TRUE(p->GetFields()->Items(1)->GetNotNull());
    // The default is kept as SQL text, quotes included, and not as the value it stands for.
    EXPECT_EQ(p->GetFields()->Items(1)->GetDefaultValue(), QStringLiteral("'x'"));

    auto* c = Find<TSQLiteTableInfo>(*FModel, QStringLiteral("c"));
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->GetIndexes()->Count(), 1);
    EXPECT_EQ(c->GetIndexes()->Items(0)->GetName(), QStringLiteral("c_a"));
    EXPECT_FALSE(static_cast<TSQLiteIndexInfo*>(c->GetIndexes()->Items(0))->GetWhere().isEmpty());
    ASSERT_EQ(c->GetTriggers()->Count(), 1);
    ASSERT_EQ(c->GetForeignKeys()->Count(), 2);
    // REFERENCES p without columns takes p's key.
    EXPECT_EQ(c->GetForeignKeys()->Items(0)->GetParentKey(), QStringList({"id"}));
    EXPECT_EQ(c->GetForeignKeys()->Items(1)->GetChildKey(), QStringList({"a", "b"}));
    // Column a is the first of (a, b), which refers to p(id, name), so it is paired with id.
    EXPECT_EQ(static_cast<TSQLiteFieldInfo*>(c->GetFields()->Items(0))->GetFKDisplay(),
              QStringLiteral("p.id"));
    // Two foreign keys lead to p, yet p is listed once among the references.
    ASSERT_EQ(c->GetReferences()->Count(), 1);
    EXPECT_EQ(c->GetReferences()->Items(0), p);

    auto* odd = Find<TSQLiteTableInfo>(*FModel, QStringLiteral("\"Größe [x]\""));
    ASSERT_NE(odd, nullptr);
    // A field name is held without its quotes, unlike the table name used to find the table above.
    EXPECT_EQ(odd->GetFields()->Items(0)->GetFieldName(), QStringLiteral("Spalte ä"));

    auto* v = Find<TSQLiteViewInfo>(*FModel, QStringLiteral("v"));
    ASSERT_NE(v, nullptr);
    // The view's two columns, id and name, come from its SELECT.
    EXPECT_EQ(v->GetFields()->Count(), 2);
    ASSERT_EQ(v->GetReferences()->Count(), 1);
    EXPECT_EQ(v->GetReferences()->Items(0), p);
}

TEST_F(SchemaModel, AttachedAndTemporaryObjectsAreNamedAndGroupedByDatabase)
{
    // The two tables named p differ in their keys: aux.p has k1 and k2, main's p has just id. The
    // parent key that aux.c answers therefore tells which of them it was tied to.
    const QString aux =
        MakeFile(FDriver, QStringLiteral("aux.db"),
                 QStringLiteral("create table p(k1 int, k2 text, primary key (k1, k2));"
                                "create table c(x int, y text, foreign key (x, y) references p);"));
    Open(QStringLiteral("create table p(id integer primary key); create view mv as select id from p;"));
    // aux's schema table and two tables, temp's schema table and table; the trigger
    // modifies mv.
    EXPECT_EQ(
        Change(QStringLiteral("attach '") + aux +
               QStringLiteral("' as aux; create temp table t1(a);"
                              "create temp trigger mv_tr instead of insert on main.mv begin select 1; end;")),
        QStringLiteral("metadata refresh test: 5 added, 1 modified, 0 deleted"));

    auto* c = Find<TSQLiteTableInfo>(*FModel, QStringLiteral("aux.c"));
    ASSERT_NE(c, nullptr);
    // The parent of aux.c is aux.p, whatever main holds.
    EXPECT_EQ(c->GetForeignKeys()->Items(0)->GetParentKey(), QStringList({"k1", "k2"}));
    ASSERT_EQ(c->GetReferences()->Count(), 1);
    EXPECT_EQ(c->GetReferences()->Items(0), Find<TSQLiteTableInfo>(*FModel, QStringLiteral("aux.p")));
    EXPECT_NE(Find<TSQLiteTableInfo>(*FModel, QStringLiteral("temp.t1")), nullptr);

    auto* mv = Find<TSQLiteViewInfo>(*FModel, QStringLiteral("mv"));
    ASSERT_NE(mv, nullptr);
    ASSERT_EQ(mv->GetTriggers()->Count(), 1);
    // The trigger lives in temp while its view is in main, so it must be found across databases
    // and keep its mark as temporary.
    EXPECT_TRUE(mv->GetTriggers()->Items(0)->GetIsTemporary());

    QStringList databases;
    for (int i = 0; i < FModel->GetAttachedDatabases()->Count(); ++i) {
        TAttachedDatabase* db = FModel->GetAttachedDatabases()->Items(i);
        databases.append(db->DatabaseName + u':' + NamesOf(db->GetTables()).join(u','));
    }
    // SQLite's database list puts main first and temp second, so aux comes third even though it
    // was attached before the temporary table was made. Objects outside main carry their schema as
    // a prefix.
    EXPECT_EQ(databases, QStringList({"main:p,sqlite_master", "temp:temp.sqlite_temp_master,temp.t1",
                                      "aux:aux.c,aux.p,aux.sqlite_master"}));
    QStringList names;
    // These names come without the schema prefix and in the order of creation, p before c, unlike
    // the sorted lists above.
    FModel->GetTableNames(QStringLiteral("aux"), names, false, false);
    EXPECT_EQ(names, QStringList({"p", "c"}));

    // Each generated table text is one the engine takes.
    for (int i = 0; i < FModel->GetUserTables()->Count(); ++i) {
        auto* table = static_cast<TSQLiteTableInfo*>(FModel->GetUserTables()->Items(i));
        // A new engine for each table keeps one text from leaning on a table made by another. An
        // empty database is attached as aux because the texts of the aux tables name that schema;
        // temp is there in any connection.
        TTestEngine fresh(SystemEngine);
        ASSERT_TRUE(fresh.Available());
        EXPECT_EQ(fresh.Execute(QStringLiteral("attach ':memory:' as aux;") + table->GetGeneratedSQL()),
                  QString())
            << table->GetGeneratedSQL().toStdString();
    }
}

// Tables and views are listed by name, unquoted and with ASCII letters compared as capitals
// (so "_" comes after every letter), whatever order the rows come in.
TEST_F(SchemaModel, ObjectsAreListedByNameWhateverTheirRowOrder)
{
    // Compared as capitals the first names are AB1, AC and A_B, and B (66), C (67) and _ (95) give
    // that order. With small letters _ would come before b (98) and a_b would lead. The name
    // starting with Ä lies outside ASCII and ends up after z.
    Open(QStringLiteral("create table z(a); create table a_b(a); create table \"Äx\"(a);"
                        "create table aC(a); create table `q r`(a); create table ab1(a);"
                        "create view v_2 as select 1; create view V1 as select 1;"));
    QStringList tables;
    for (int i = 0; i < FModel->GetUserTables()->Count(); ++i)
        tables.append(UnquoteIdentifier(FModel->GetUserTables()->Items(i)->GetName()));
    EXPECT_EQ(tables, QStringList({"ab1", "aC", "a_b", "q r", "z", "Äx"}));
    EXPECT_EQ(NamesOf(FModel->GetViews()), QStringList({"V1", "v_2"}));
    // A table added later takes its place among them.
    EXPECT_EQ(Change(QStringLiteral("create table \"a\"(a);")),
              QStringLiteral("metadata refresh test: 1 added, 0 modified, 0 deleted"));
    // The name "a" is the beginning of the others that start with that letter, so it goes to the
    // front of the six tables already there.
    EXPECT_EQ(UnquoteIdentifier(FModel->GetUserTables()->Items(0)->GetName()), QStringLiteral("a"));
    EXPECT_EQ(FModel->GetUserTables()->Count(), 7);
}

// The same texts in main, temp and an attached file follow one another in the rows, and
// each database's objects still load whole.
TEST_F(SchemaModel, TheSameTextsInSeveralDatabasesLoadInEach)
{
    // Indexes, triggers, a default and a NOT NULL are included because these are the details that
    // would go missing or land on the wrong table if rows with equal texts were mixed up.
    const QString same = QStringLiteral("create table t(a integer primary key, b text default 'x');"
                                        "create index t_b on t(b);"
                                        "create trigger t_ins after insert on t begin select 1; end;"
                                        "create table u(c text not null);"
                                        "create view v as select a, b from t;");
    // SQLite stores the text of a created object without the TEMP word and without the schema
    // name, so the rows in temp end up with the same texts as those in main.
    const QString temp = QStringLiteral("create temp table t(a integer primary key, b text default 'x');"
                                        "create index temp.t_b on t(b);"
                                        "create temp trigger t_ins after insert on t begin select 1; end;"
                                        "create temp table u(c text not null);"
                                        "create temp view v as select a, b from t;");
    const QString aux = MakeFile(FDriver, QStringLiteral("aux.db"), same);
    Open(same);
    // An empty schema stands for main, whose objects are found without a prefix. The trace adds
    // the schema to a failure message, since the same checks run for three databases.
    const auto check = [this](const QString& schema) {
        SCOPED_TRACE(schema.toStdString());
        auto* t = Find<TSQLiteTableInfo>(*FModel, schema + u't');
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->GetFields()->Count(), 2);
        EXPECT_EQ(t->GetFields()->Items(1)->GetDefaultValue(), QStringLiteral("'x'"));
        EXPECT_EQ(NamesOf(t->GetIndexes()), QStringList({"t_b"}));
        EXPECT_EQ(NamesOf(t->GetTriggers()), QStringList({"t_ins"}));
        auto* u = Find<TSQLiteTableInfo>(*FModel, schema + u'u');
        ASSERT_NE(u, nullptr);
        ASSERT_EQ(u->GetFields()->Count(), 1);
        EXPECT_TRUE(u->GetFields()->Items(0)->GetNotNull());
        auto* v = Find<TSQLiteViewInfo>(*FModel, schema + u'v');
        ASSERT_NE(v, nullptr);
        EXPECT_FALSE(v->GetAsClause().isEmpty());
    };
    // Each of the two new databases brings its schema table, t, u and v, which makes 4 + 4 = 8.
    // The index and the trigger count as part of t.
    EXPECT_EQ(Change(QStringLiteral("attach '") + aux + QStringLiteral("' as aux;") + temp),
              QStringLiteral("metadata refresh test: 8 added, 0 modified, 0 deleted"));
    for (const QString& schema : {QString(), QStringLiteral("temp."), QStringLiteral("aux.")})
        check(schema);
    // All of them in one load.
    FModel->Clear();
    // Before this, main had been loaded first and the other two were added to it. A full load
    // after Clear goes through the rows of the three databases together.
    FModel->Refresh();
    for (const QString& schema : {QString(), QStringLiteral("temp."), QStringLiteral("aux.")})
        check(schema);
}

// The older engine has FTS4 and R*Tree but no FTS5: their tables load as virtual tables in
// main, an attached file and temp, their shadow tables apart, and each generated text is
// one that engine takes again.
TEST_F(SchemaModel, FtsFourAndRtreeTablesLoadInEveryDatabaseOnTheOlderEngine)
{
    TSQLite3Driver* cipher = EngineDriver(CipherEngine);
    // Both modules are optional when SQLite is built, so the engine is asked for them before a
    // file is made with them.
    if (!cipher || !cipher->sqlite3drv_supports_fts4() || !cipher->sqlite3drv_supports_rtree())
        GTEST_SKIP() << "no engine with FTS4 and R*Tree here";
    const QString aux = MakeFile(cipher, QStringLiteral("aux.db"),
                                 QStringLiteral("create virtual table places using rtree(id, x0, x1, y0, y1);"
                                                "insert into places values (1, 0, 1.5, -2, 2);"));
    // The option tokenize=simple sits among the columns in the argument list, and one column name
    // needs quotes. Both have to survive in the generated text that is run further down.
    Open(QStringLiteral("create virtual table docs using fts4(body, \"Titel ä\", tokenize=simple);"
                        "insert into docs values ('Zeile eins\nZeile zwei', 'ü');"
                        "create table plain(a);"),
         cipher);
    // The attached file brings its schema table, places and three R*Tree shadow tables, and temp
    // brings the same number for near: 5 + 5 = 10.
    EXPECT_EQ(Change(QStringLiteral("attach '") + aux +
                     QStringLiteral("' as aux; create virtual table temp.near using rtree_i32(id, a, b);")),
              QStringLiteral("metadata refresh test: 10 added, 0 modified, 0 deleted"));

    QStringList virtuals;
    for (int i = 0; i < FModel->GetVirtualTables()->Count(); ++i) {
        TSQLiteVirtualTableInfo* table = FModel->GetVirtualTables()->Items(i);
        virtuals.append(table->GetTableName() + u':' + table->GetModuleName());
    }
    // The lists are sorted here because this test is about what is loaded and not about the order.
    virtuals.sort();
    EXPECT_EQ(virtuals, QStringList({"aux.places:rtree", "docs:fts4", "temp.near:rtree_i32"}));
    EXPECT_EQ(NamesOf(FModel->GetUserTables()), QStringList({"plain"}));
    QStringList shadows = NamesOf(FModel->GetShadowTables());
    shadows.sort();
    EXPECT_EQ(shadows, QStringList({"aux.places_node", "aux.places_parent", "aux.places_rowid",
                                    "docs_content", "docs_docsize", "docs_segdir", "docs_segments",
                                    "docs_stat", "temp.near_node", "temp.near_parent", "temp.near_rowid"}));
    for (int i = 0; i < FModel->GetVirtualTables()->Count(); ++i) {
        TSQLiteVirtualTableInfo* table = FModel->GetVirtualTables()->Items(i);
        // The text is tried on the same older engine that loaded the table, as it has to be valid
        // there.
        TTestEngine fresh(CipherEngine);
        ASSERT_TRUE(fresh.Available());
        EXPECT_EQ(fresh.Execute(QStringLiteral("attach ':memory:' as aux;") + table->GetGeneratedSQL()),
                  QString())
            << table->GetGeneratedSQL().toStdString();
    }
}

struct TChangeCase
{
    const char* Name;
    // An empty text asks for a plain refresh with nothing changed.
    const char* Change;
    const char* Counts; // "a added, m modified, d deleted"
};

// gtest finds this function by the type of its argument, so it has to stay in the same namespace
// as the struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const TChangeCase& c, std::ostream* os)
{
    *os << c.Name;
}

class SchemaModelChanges : public SchemaModel, public ::testing::WithParamInterface<TChangeCase>
{};

TEST_P(SchemaModelChanges, RefreshReportsTheChangeSet)
{
    // The temporary table made next brings temp's schema table into the model early. Otherwise the
    // Rename case would report that table as added too, and its counts would be 2 and 1 instead of
    // 1 and 1.
    Open(QStringLiteral("create table t(a, b); create index t_a on t(a); create table keep(k);"
                        "create view kv as select k from keep;"));
    // temp exists from the start: a rename opens it otherwise.
    FDb->Execute(QStringLiteral("create temp table tt(a);"));
    // These addresses are compared after the refresh. Holders of an object's address rely on a
    // refresh leaving untouched objects in place instead of making them anew.
    auto* keep = Find<TSQLiteTableInfo>(*FModel, QStringLiteral("keep"));
    auto* t = Find<TSQLiteTableInfo>(*FModel, QStringLiteral("t"));
    auto* kv = Find<TSQLiteViewInfo>(*FModel, QStringLiteral("kv"));
    const QString ddl = FModel->GetDDL();
    const QString change = QString::fromUtf8(GetParam().Change);
    const QString expected = QStringLiteral("metadata refresh test: ") + QString::fromUtf8(GetParam().Counts);
    // Change is made for SQL that sets off a refresh at the end of its bracket. With nothing to
    // run, Refresh is called directly.
    if (change.isEmpty()) {
        FModel->Refresh();
        EXPECT_EQ(LastRefreshLine(), expected);
    } else {
        EXPECT_EQ(Change(change), expected);
    }
    // Untouched objects stay the same objects.
    EXPECT_EQ(Find<TSQLiteTableInfo>(*FModel, QStringLiteral("keep")), keep);
    EXPECT_EQ(Find<TSQLiteViewInfo>(*FModel, QStringLiteral("kv")), kv);
    if (change.isEmpty()) {
        EXPECT_FALSE(FModel->GetModified());
        EXPECT_EQ(Find<TSQLiteTableInfo>(*FModel, QStringLiteral("t")), t);
        // The script is asked for once before and once after, so an idle refresh must not alter
        // the derived text either.
        EXPECT_EQ(FModel->GetDDL(), ddl);
    }
}

// A new index counts as a change of its table. A rename counts as one object gone and one added,
// since objects are told apart by name. When t becomes virtual the six added are the table itself
// and its five FTS5 shadow tables. Dropping t takes its index along without counting it.
INSTANTIATE_TEST_SUITE_P(
    Cases, SchemaModelChanges,
    ::testing::Values(TChangeCase{"NoChange", "", "0 added, 0 modified, 0 deleted"},
                      TChangeCase{"RecreatedIndex", "drop index t_a; create index t_a on t(b);",
                                  "0 added, 1 modified, 0 deleted"},
                      TChangeCase{"Rename", "alter table t rename to u;", "1 added, 0 modified, 1 deleted"},
                      TChangeCase{"TableBecomesVirtual",
                                  "drop table t; create virtual table t using fts5(a, b);",
                                  "6 added, 0 modified, 1 deleted"},
                      TChangeCase{"NewView", "create view v2 as select 1;", "1 added, 0 modified, 0 deleted"},
                      TChangeCase{"DroppedTable", "drop table t;", "0 added, 0 modified, 1 deleted"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Rows rewritten behind the engine's back keep the schema version and the number of rows:
// only their texts tell the refresh that something changed.
struct TRewrittenRowCase
{
    const char* Name;
    const char* Update;
    const char* Counts;
};

void PrintTo(const TRewrittenRowCase& c, std::ostream* os)
{
    *os << c.Name;
}

class SchemaModelRewrittenRows : public SchemaModel, public ::testing::WithParamInterface<TRewrittenRowCase>
{};

TEST_P(SchemaModelRewrittenRows, AreSeenByTheNextRefresh)
{
    // Table last is created at the end, so its row is the final one in the schema table. One case
    // changes just that row, which a comparison that stopped one row early would miss.
    Open(QStringLiteral("create table t(a, b); create index t_a on t(a); create table keep(k);"
                        "create view kv as select k from keep; create table last(z);"));
    // SQLite refuses writes to sqlite_master unless writable_schema is on. It is switched off
    // again in the same script, so the refresh runs under normal settings.
    FDb->Execute(QStringLiteral("pragma writable_schema = on;") + QString::fromUtf8(GetParam().Update) +
                 QStringLiteral(";pragma writable_schema = off;"));
    FModel->Refresh();
    EXPECT_EQ(LastRefreshLine(),
              QStringLiteral("metadata refresh test: ") + QString::fromUtf8(GetParam().Counts));
}

// An index row belongs to its table, so both changing it and deleting it are reported as t
// modified, not as something deleted. A changed name makes a different object, which gives one
// added and one deleted.
INSTANTIATE_TEST_SUITE_P(
    Cases, SchemaModelRewrittenRows,
    ::testing::Values(
        TRewrittenRowCase{"IndexText",
                          "update sqlite_master set sql = 'CREATE INDEX t_a ON t(b)' where name = 't_a'",
                          "0 added, 1 modified, 0 deleted"},
        TRewrittenRowCase{"ViewText",
                          "update sqlite_master set sql = 'CREATE VIEW kv AS SELECT k AS kk FROM keep' where "
                          "name = 'kv'",
                          "0 added, 1 modified, 0 deleted"},
        TRewrittenRowCase{"LastRowText",
                          "update sqlite_master set sql = 'CREATE TABLE last(z, \"ä\")' where name = 'last'",
                          "0 added, 1 modified, 0 deleted"},
        TRewrittenRowCase{"RowGone", "delete from sqlite_master where name = 't_a'",
                          "0 added, 1 modified, 0 deleted"},
        TRewrittenRowCase{"RowRenamed",
                          "update sqlite_master set name = 'last2', tbl_name = 'last2' where name = 'last'",
                          "1 added, 0 modified, 1 deleted"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SchemaModel, AModifiedTableReloadsInTheSameObject)
{
    Open(QStringLiteral("create table t(a, b); create index t_a on t(a);"));
    auto* t = Find<TSQLiteTableInfo>(*FModel, QStringLiteral("t"));
    EXPECT_EQ(Change(QStringLiteral("drop index t_a; create index t_b on t(b);")),
              QStringLiteral("metadata refresh test: 0 added, 1 modified, 0 deleted"));
    // The table is loaded again into the object that already exists, so a pointer taken before the
    // change stays valid. The old index must be gone and not joined by the new one.
    EXPECT_EQ(Find<TSQLiteTableInfo>(*FModel, QStringLiteral("t")), t);
    ASSERT_EQ(t->GetIndexes()->Count(), 1);
    EXPECT_EQ(t->GetIndexes()->Items(0)->GetName(), QStringLiteral("t_b"));
}

TEST_F(SchemaModel, ATableReplacedByAVirtualTableMovesLists)
{
    Open(QStringLiteral("create table t(a, b);"));
    Change(QStringLiteral("drop table t; create virtual table t using fts5(a, b);"));
    EXPECT_EQ(NamesOf(FModel->GetVirtualTables()), QStringList({"t"}));
    EXPECT_FALSE(NamesOf(FModel->GetTables()).contains(QStringLiteral("t")));
    // The replacement must belong to the model and not to the table or list it took the place of.
    EXPECT_EQ(FModel->GetVirtualTables()->Items(0)->GetOwner(), FModel.get());
}

TEST_F(SchemaModel, FindObjectAnswersTheNewKindAfterARefreshReplacesIt)
{
    Open(QStringLiteral("create table t(a, b); create view v as select 1;"));
    EXPECT_NE(Find<TSQLiteTableInfo>(*FModel, QStringLiteral("t")), nullptr);
    // The name is matched without regard to case and with the main prefix spelled out; further
    // down the same holds for a name in brackets.
    EXPECT_NE(Find<TSQLiteViewInfo>(*FModel, QStringLiteral("MAIN.V")), nullptr);
    // The drop, the new virtual table and the dropped view fall into one refresh, so a name lookup
    // kept from before would still answer the old objects.
    Change(QStringLiteral("drop table t; create virtual table t using fts5(a, b); drop view v;"));
    EXPECT_EQ(Find<TSQLiteVirtualTableInfo>(*FModel, QStringLiteral("[t]")),
              FModel->GetVirtualTables()->Items(0));
    // Asking for the base type accepts an object of whatever kind, so null here means that the
    // name is unknown altogether.
    EXPECT_EQ(Find<TMetadataBaseItem>(*FModel, QStringLiteral("v")), nullptr);
    // The shadow tables are tables, so they are found before any virtual table.
    EXPECT_NE(Find<TSQLiteTableInfo>(*FModel, QStringLiteral("t_data")), nullptr);
}

TEST_F(SchemaModel, ClearThenRefreshAddsEverythingAgain)
{
    Open(QStringLiteral("create table t(a); create view v as select a from t;"));
    FModel->Clear();
    EXPECT_EQ(FModel->GetTables()->Count(), 0);
    // The two tables are t and sqlite_master. Together with the view they make the 3 that the next
    // refresh adds again.
    EXPECT_EQ(LogLines(QStringLiteral("metadata cleared")).last(),
              QStringLiteral("metadata cleared test: 2 tables, 1 views"));
    FModel->Refresh();
    EXPECT_EQ(LastRefreshLine(), QStringLiteral("metadata refresh test: 3 added, 0 modified, 0 deleted"));
}

TEST_F(SchemaModel, ATemporaryTriggerLeftByADetachStopsNoRefresh)
{
    const QString aux = MakeFile(FDriver, QStringLiteral("aux.db"), QStringLiteral("create table at(a);"));
    Open(QString());
    // The third object is temp's schema table, which the temporary trigger brings into being. The
    // other two are the schema table of aux and at.
    EXPECT_EQ(Change(QStringLiteral("attach '") + aux +
                     QStringLiteral(
                         "' as aux; create temp trigger at_tr after insert on aux.at begin select 1; end;")),
              QStringLiteral("metadata refresh test: 3 added, 0 modified, 0 deleted"));
    // Just the two tables of aux go. The trigger's row stays in temp and now names a table in a
    // database that is no longer attached.
    EXPECT_EQ(Change(QStringLiteral("detach aux;")),
              QStringLiteral("metadata refresh test: 0 added, 0 modified, 2 deleted"));
    // This refresh still meets the row of the stranded trigger, and it must add the new table in
    // spite of it.
    EXPECT_EQ(Change(QStringLiteral("create table fresh(a);")),
              QStringLiteral("metadata refresh test: 1 added, 0 modified, 0 deleted"));
    EXPECT_NE(Find<TSQLiteTableInfo>(*FModel, QStringLiteral("fresh")), nullptr);
}

TEST_F(SchemaModel, AVirtualTableTheParserRefusesLoadsOnceWithItsError)
{
    Open(QStringLiteral("create table t(a);"));
    // A row written behind the engine's back: the connection keeps the schema it parsed
    // (the schema version does not move), and the statement model refuses the text.
    FDb->Execute(QStringLiteral("pragma writable_schema = on;"
                                "insert into sqlite_master values ('table', 'odd', 'odd', 0, "
                                "'CREATE VIRTUAL TABLE odd USING nomodule(a, b');"
                                "pragma writable_schema = off;"));
    // The text of odd has no closing parenthesis, which is what the statement model refuses.
    // Refresh reports the error by throwing, after it has gone through the rows.
    const QString message = MessageOf([&] { FModel->Refresh(); });
    EXPECT_TRUE(
        message.startsWith(QStringLiteral("The following errors were encountered while refreshing schema: "
                                          "\r\n\r\nError refreshing schema for table \"odd\": ")))
        << message.toStdString();
    // The table is in the model in spite of the error, with the module name read from its text, so
    // a user can still see it and deal with it.
    EXPECT_EQ(NamesOf(FModel->GetVirtualTables()), QStringList({"odd"}));
    EXPECT_EQ(FModel->GetVirtualTables()->Items(0)->GetModuleName(), QStringLiteral("nomodule"));
    EXPECT_FALSE(NamesOf(FModel->GetTables()).contains(QStringLiteral("odd")));
}

// A refresh that drops a table and also meets a load error elsewhere: the objects that
// named the dropped table must let go of it, or they point at a freed object.
TEST_F(SchemaModel, ARefreshWithALoadErrorStillLetsGoOfDroppedTables)
{
    Open(QStringLiteral("create table p(id integer primary key); create table c(a int references p);"
                        "create view v as select id from p;"));
    auto* c = Find<TSQLiteTableInfo>(*FModel, QStringLiteral("c"));
    auto* v = Find<TSQLiteViewInfo>(*FModel, QStringLiteral("v"));
    ASSERT_NE(c, nullptr);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(c->GetReferences()->Count(), 1);
    ASSERT_EQ(v->GetReferences()->Count(), 1);
    // The bracket puts the drop and the bad row into a single refresh, so the clean-up after the
    // drop and the load error happen together.
    FModel->BeginUpdate();
    FDb->Execute(QStringLiteral("drop table p; pragma writable_schema = on;"
                                "insert into sqlite_master values ('table', 'odd', 'odd', 0, "
                                "'CREATE VIRTUAL TABLE odd USING nomodule(a, b');"
                                "pragma writable_schema = off;"));
    const QString message = MessageOf([&] { FModel->EndUpdate(); });
    // EndUpdate left by an exception, yet the bracket has to be closed. A lock count left at 1
    // would hold back later refreshes.
    EXPECT_EQ(FModel->LockCount(), 0);
    EXPECT_TRUE(message.contains(QStringLiteral("Error refreshing schema for table \"odd\"")))
        << message.toStdString();
    EXPECT_EQ(Find<TSQLiteTableInfo>(*FModel, QStringLiteral("p")), nullptr);
    EXPECT_EQ(Find<TSQLiteTableInfo>(*FModel, QStringLiteral("c")), c);
    // c and v themselves did not change and remain in the model, so they are the ones that could
    // still hold the address of p.
    EXPECT_EQ(c->GetReferences()->Count(), 0);
    EXPECT_EQ(v->GetReferences()->Count(), 0);
    // Of the tables here just p has a primary key in its text. Finding none in the script shows
    // that it was built again without p, although the refresh ended in an error.
    EXPECT_FALSE(FModel->GetDDL().contains(QStringLiteral("primary key"), Qt::CaseInsensitive))
        << FModel->GetDDL().toStdString();
}

// Another connection holds the file locked while the model reads.
class SchemaModelLocked : public SchemaModel, public ::testing::WithParamInterface<bool>
{};

TEST_P(SchemaModelLocked, AFailedReadDeletesNothing)
{
    // With the rollback journal an exclusive transaction keeps readers out. In WAL mode they could
    // go on reading, and the refresh below would not fail.
    Open(
        QStringLiteral("pragma journal_mode = delete; create table t(a); create view v as select a from t;"));
    // The refresh gives up on the locked file after 10 milliseconds instead of holding up the
    // test.
    FDb->Execute(QStringLiteral("pragma busy_timeout = 10;"));
    auto* t = Find<TSQLiteTableInfo>(*FModel, QStringLiteral("t"));
    auto* v = Find<TSQLiteViewInfo>(*FModel, QStringLiteral("v"));

    TOwned<TDLSQLiteDatabase> other(new TDLSQLiteDatabase);
    other->SetSQLite3Driver(FDriver);
    other->SetFileName(FFile);
    other->SetConnected(true);
    // The parameter decides whether the other connection also changes the schema before it takes
    // the lock. The model's own connection then holds an outdated schema while it cannot read the
    // new one.
    if (GetParam())
        other->Execute(QStringLiteral("create table theirs(a);"));
    other->Execute(QStringLiteral("begin exclusive;"));

    const QString message = MessageOf([&] { FModel->Refresh(); });
    EXPECT_TRUE(
        message.contains(QStringLiteral("Error reading schema of database \"main\": database is locked")))
        << message.toStdString();
    // The end of the refresh is announced even though the read failed, so a listener that prepared
    // itself in BeforeRefresh gets its counterpart.
    EXPECT_EQ(FEvents.After, FEvents.Before);
    // Rows that could not be read must not be taken for rows that are gone. Both objects are still
    // there, at the same addresses.
    EXPECT_EQ(Find<TSQLiteTableInfo>(*FModel, QStringLiteral("t")), t);
    EXPECT_EQ(Find<TSQLiteViewInfo>(*FModel, QStringLiteral("v")), v);

    other->Execute(QStringLiteral("commit;"));
    FModel->Refresh();
    EXPECT_EQ(Find<TSQLiteTableInfo>(*FModel, QStringLiteral("t")), t);
    // Once the lock is gone the next refresh catches up. It adds the table theirs if that was
    // created, and finds nothing to do otherwise.
    EXPECT_EQ(LastRefreshLine(),
              GetParam() ? QStringLiteral("metadata refresh test: 1 added, 0 modified, 0 deleted")
                         : QStringLiteral("metadata refresh test: 0 added, 0 modified, 0 deleted"));
}

INSTANTIATE_TEST_SUITE_P(Cases, SchemaModelLocked, ::testing::Bool(), [](const auto& info) {
    return info.param ? "AfterASchemaChangeOfItsOwn" : "WithoutAChange";
});

// --- Events -------------------------------------------------------------------------------

TEST_F(SchemaModel, BindingAConnectionAddsItsFourEventsAndUnbindingRemovesThem)
{
    // The parts are put together by hand because Open would also connect, and this test looks at
    // the binding alone.
    FFile = MakeFile(FDriver, QStringLiteral("main.db"));
    FDb = NewConnection(FDriver, FFile);
    FModel.reset(new TDLSQLiteMetadata);
    // Each pair is the name of a connection event and the name of the model's method that is bound
    // to it.
    const char* events[][2] = {{"AfterConnect", "DatabaseAfterConnect"},
                               {"BeforeDisconnect", "DatabaseBeforeDisconnect"},
                               {"OnChange", "DatabaseChange"},
                               {"OnRenameAlias", "DatabaseRenameAlias"}};
    FModel->SetDatabase(FDb.get());
    for (const auto& event : events)
        EXPECT_TRUE(ActionBinding()->Has(FDb.get(), QString::fromLatin1(event[0]), FModel.get(),
                                         QString::fromLatin1(event[1])))
            << event[0];
    // Binding a connection that is not open loads nothing; the load waits for the connect event.
    EXPECT_EQ(FModel->GetTables()->Count(), 0);
    FModel->SetDatabase(nullptr);
    for (const auto& event : events)
        EXPECT_FALSE(ActionBinding()->Has(FDb.get(), QString::fromLatin1(event[0]), FModel.get(),
                                          QString::fromLatin1(event[1])))
            << event[0];
}

TEST_F(SchemaModel, ConnectingLoadsOnceAndDisconnectingEmpties)
{
    Open(QStringLiteral("create table t(a);"));
    const QStringList lines = LogLines(QStringLiteral("metadata refresh"));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), QStringLiteral("metadata refresh test: 2 added, 0 modified, 0 deleted"));
    // Connecting may cause more than one refresh, but the later ones must find nothing left to
    // add.
    for (qsizetype i = 1; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], QStringLiteral("metadata refresh test: 0 added, 0 modified, 0 deleted"));
    FDb->SetConnected(false);
    EXPECT_EQ(FModel->GetTables()->Count(), 0);
    FDb->SetConnected(true);
    // The same connection is opened a second time, which shows that emptying the model did not
    // undo its binding.
    EXPECT_EQ(NamesOf(FModel->GetTables()), QStringList({"sqlite_master", "t"}));
}

TEST_F(SchemaModel, AnUpdateBracketRefreshesOnceAtTheOutermostEnd)
{
    Open(QString());
    const qsizetype refreshes = LogLines(QStringLiteral("metadata refresh")).size();
    FModel->BeginUpdate();
    FModel->BeginUpdate();
    FDb->Execute(QStringLiteral("create table a(x);"));
    FDb->Execute(QStringLiteral("create table b(x);"));
    FModel->EndUpdate();
    // The inner end just takes the lock count from 2 to 1. Neither a refresh nor a change event
    // may happen before the outer one.
    EXPECT_EQ(LogLines(QStringLiteral("metadata refresh")).size(), refreshes);
    EXPECT_EQ(FEvents.Changes, 0);
    FModel->EndUpdate();
    EXPECT_EQ(LogLines(QStringLiteral("metadata refresh")).size(), refreshes + 1);
    EXPECT_EQ(LastRefreshLine(), QStringLiteral("metadata refresh test: 2 added, 0 modified, 0 deleted"));
    // Two statements changed the schema, yet listeners hear of it once, after the refresh has been
    // done.
    EXPECT_EQ(FEvents.Changes, 1);
    EXPECT_EQ(FEvents.LastSender, FModel.get());
    // An unbalanced end changes nothing.
    FModel->EndUpdate();
    // One end too many must leave the count at 0. At -1 the next BeginUpdate would bring it to 0
    // and lock nothing.
    EXPECT_EQ(FModel->LockCount(), 0);
    EXPECT_EQ(FEvents.Changes, 1);
}

TEST_F(SchemaModel, DataChangesOfItsOwnGiveNoRefreshButAnotherConnectionsCommitNotifies)
{
    Open(QStringLiteral("create table t(a);"));
    const qsizetype refreshes = LogLines(QStringLiteral("metadata refresh")).size();
    FDb->Execute(QStringLiteral("insert into t values (1);"));
    // An insert through the model's own connection touches no schema, so the model neither reads
    // it again nor tells its listeners.
    EXPECT_EQ(FEvents.Changes, 0);
    EXPECT_EQ(LogLines(QStringLiteral("metadata refresh")).size(), refreshes);

    TOwned<TDLSQLiteDatabase> other(new TDLSQLiteDatabase);
    other->SetSQLite3Driver(FDriver);
    other->SetFileName(FFile);
    other->SetConnected(true);
    other->Execute(QStringLiteral("insert into t values (2);"));
    // The connection checks after statements that may write; this one changes nothing.
    FDb->Execute(QStringLiteral("update t set a = a where 0;"));
    // The other connection's commit changed rows and no schema. Listeners get one change event so
    // that they can reload their data, but the schema is not read again.
    EXPECT_EQ(FEvents.Changes, 1);
    EXPECT_EQ(LogLines(QStringLiteral("metadata refresh")).size(), refreshes);
}

TEST_F(SchemaModel, RenamingTheAliasIsPassedOn)
{
    Open(QString());
    FDb->SetAliasName(QStringLiteral("renamed"));
    EXPECT_EQ(FEvents.Renames, 1);
    // The model puts itself in as the sender in place of the connection the event came from.
    EXPECT_EQ(FEvents.LastSender, FModel.get());
}

TEST_F(SchemaModel, FreeingTheConnectionFirstClearsTheModel)
{
    Open(QStringLiteral("create table t(a);"));
    FDb.reset();
    // The model must have let go of the connection by now. Otherwise freeing the model below would
    // reach for an object that no longer exists.
    EXPECT_EQ(FModel->GetDatabase(), nullptr);
    EXPECT_EQ(FModel->GetTables()->Count(), 0);
    EXPECT_EQ(FModel->GetAttachedDatabases()->Count(), 0);
    FModel.reset();
}

// --- Derived data -------------------------------------------------------------------------

TEST_F(SchemaModel, TheSchemaScriptClosesEveryObjectOnItsOwnLine)
{
    Open(QStringLiteral("create table a(x); create table b(y);"));
    // The engine keeps nothing after the closing parenthesis: write the text behind its
    // back (the schema version stays) and read it again.
    FDb->Execute(
        QStringLiteral("pragma writable_schema = on;"
                       "update sqlite_master set sql = 'CREATE TABLE a(x)' || char(10) || '-- trailing' "
                       "where name = 'a';"
                       "pragma writable_schema = off;"));
    FModel->Refresh();
    const QString ddl = FModel->GetDDL();
    // The text of a ends in a line comment, so a semicolon on the same line would be part of the
    // comment and the statement would stay open. It therefore goes on a line of its own, while the
    // text of b gets it directly.
    EXPECT_TRUE(ddl.contains(QStringLiteral("CREATE TABLE a(x)\n-- trailing\r\n;\r\n\r\n")))
        << ddl.toStdString();
    EXPECT_TRUE(ddl.contains(QStringLiteral("CREATE TABLE b(y);\r\n\r\n"))) << ddl.toStdString();
    EXPECT_FALSE(ddl.contains(QStringLiteral("sqlite_master")));
}

TEST_F(SchemaModel, ReferencesAreListedPerTableAndColumn)
{
    // The schema mixes a reference that names its column, one that leaves it out and so means the
    // primary key, and a table that refers to itself.
    Open(QStringLiteral("create table p(id integer primary key, code text unique);"
                        "create table c1(p_id references p(id), code references p(code));"
                        "create table c2(p_id references p);"
                        "create table p2(self references p2(x), x integer primary key);"));
    struct
    {
        const char* Table;
        const char* Field;
        // An empty field counts references to the whole table. For p these are c1.p_id, c1.code
        // and c2.p_id, so 3; two of them lead to id, as c2 names no column and takes the key, and
        // one leads to code. The reference of p2 to itself does not count, and a table that does
        // not exist gives 0.
        int Count;
    } cases[] = {{"p", "", 3},     {"p", "id", 2}, {"p", "code", 1},
                 {"p", "none", 0}, {"p2", "", 0},  {"gone", "", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(FModel->GetReferenceCount(QString::fromUtf8(c.Table), QString::fromUtf8(c.Field)), c.Count)
            << c.Table << "." << c.Field;
    QList<QPair<QString, TSQLiteForeignKeyInfo*>> list;
    FModel->GetReferences(QStringLiteral("p"), QStringLiteral("id"), list);
    ASSERT_EQ(list.size(), 2);
    // The first part of a pair is the table that holds the foreign key, not the one it refers to.
    EXPECT_EQ(list[0].first, QStringLiteral("c1"));
    EXPECT_EQ(list[1].first, QStringLiteral("c2"));
}

TEST_F(SchemaModel, ListingTableNamesIsNotSupported)
{
    Open(QString());
    QStringList list;
    // The call ends in an exception before it puts anything into the list.
    EXPECT_EQ(MessageOf([&] { FModel->ListTableNames(list, false); }), QStringLiteral("Assertion failure"));
    EXPECT_TRUE(list.isEmpty());
}

TEST_F(SchemaModel, LoadErrorsAreShownAtOnceOnlyWhenAsked)
{
    Open(QStringLiteral("create table t(a);"));
    int shown = 0;
    // The handler belongs to the whole program, so the earlier one is kept and put back at the
    // end. Otherwise later errors would call a lambda whose counter is gone.
    TApplicationExceptionHandler previous =
        SetApplicationExceptionHandler([&shown](std::exception_ptr) { ++shown; });
    for (bool ignore : {true, false}) {
        shown = 0;
        FModel->SetIgnoreRefreshErrors(ignore);
        // A text the statement model refuses, written behind the engine's back.
        const QString name = ignore ? QStringLiteral("bad1") : QStringLiteral("bad2");
        // The comma before the closing parenthesis makes the text invalid. Each round uses a name
        // of its own, so that there is a new row to load.
        FDb->Execute(QStringLiteral("pragma writable_schema = on;"
                                    "insert into sqlite_master values ('table', '%1', '%1', 0, "
                                    "'CREATE TABLE %1(a, b, )');"
                                    "pragma writable_schema = off;")
                         .arg(name));
        const QString message = MessageOf([&] { FModel->Refresh(); });
        EXPECT_TRUE(message.startsWith(
            QStringLiteral("The following errors were encountered while refreshing schema: \r\n\r\n"
                           "Error refreshing schema for table \"%1\": ")
                .arg(name)))
            << message.toStdString();
        // The error is thrown from Refresh in both rounds; the setting decides just whether the
        // handler is called too. In the second round bad1 is still in the schema, yet the handler
        // runs once: a row that has already failed is not loaded again while its text stays the
        // same.
        EXPECT_EQ(shown, ignore ? 0 : 1);
    }
    SetApplicationExceptionHandler(previous);
}

// --- A refresh after a change against a full load ------------------------------------------

// Everything the model derives from the rows, by name, in list order.
QStringList Snapshot(TDLSQLiteMetadata& model)
{
    // Objects are written down by name and not by address, so the result can be compared between
    // two models. List order is kept, and a difference in sorting shows up as well.
    QStringList out;
    const auto refs = [](const TMetadataBaseItem* item) {
        QStringList names;
        for (int i = 0; i < item->GetReferences()->Count(); ++i)
            if (const auto* ref = dynamic_cast<const TMetadataBaseItem*>(item->GetReferences()->Items(i)))
                names.append(ref->GetName());
        return names.join(u',');
    };
    // Tables and views share this helper, which is why it takes its owner as auto. The mark keeps
    // a temporary trigger apart from one of the same name in the file.
    const auto triggers = [](const auto* owner) {
        QStringList names;
        for (int i = 0; i < owner->GetTriggers()->Count(); ++i) {
            const auto* trigger = owner->GetTriggers()->Items(i);
            names.append(trigger->GetName() +
                         (trigger->GetIsTemporary() ? QStringLiteral("(temp)") : QString()));
        }
        return names.join(u',');
    };
    out << QStringLiteral("tables ") + NamesOf(model.GetTables()).join(u',')
        << QStringLiteral("user ") + NamesOf(model.GetUserTables()).join(u',')
        << QStringLiteral("system ") + NamesOf(model.GetSystemTables()).join(u',')
        << QStringLiteral("shadow ") + NamesOf(model.GetShadowTables()).join(u',')
        << QStringLiteral("views ") + NamesOf(model.GetViews()).join(u',')
        << QStringLiteral("virtual ") + NamesOf(model.GetVirtualTables()).join(u',');
    for (int i = 0; i < model.GetTables()->Count(); ++i) {
        auto* table = static_cast<TSQLiteTableInfo*>(model.GetTables()->Items(i));
        QStringList keys;
        for (int k = 0; k < table->GetForeignKeys()->Count(); ++k) {
            const TSQLiteForeignKeyInfo* key = table->GetForeignKeys()->Items(k);
            // A key on two columns reads, for example, a+b->p(id+name). A parent that is not
            // resolved shows up as a different list in the parentheses.
            keys.append(key->GetChildKey().join(u'+') + QStringLiteral("->") + key->GetParentTableName() +
                        u'(' + key->GetParentKey().join(u'+') + u')');
        }
        QStringList indexes;
        for (int k = 0; k < table->GetIndexes()->Count(); ++k)
            indexes.append(table->GetIndexes()->Items(k)->GetName());
        // The names go in with a single arg call, which replaces their markers in one pass. The
        // generated SQL comes last, so a percent sign with a digit in it cannot be taken for a
        // marker by a later call.
        out << QStringLiteral("table %1 refs [%2] keys [%3] indexes [%4] triggers [%5] fields %6 sql %7")
                   .arg(table->GetName(), refs(table), keys.join(u' '), indexes.join(u','), triggers(table))
                   .arg(table->GetFields()->Count())
                   .arg(table->GetGeneratedSQL());
    }
    for (int i = 0; i < model.GetViews()->Count(); ++i) {
        auto* view = static_cast<TSQLiteViewInfo*>(model.GetViews()->Items(i));
        // Not its columns: the engine describes them when the view's own row is loaded, so
        // they follow the tables it reads only when that row changes.
        out << QStringLiteral("view %1 refs [%2] triggers [%3]")
                   .arg(view->GetName(), refs(view), triggers(view));
    }
    for (int i = 0; i < model.GetVirtualTables()->Count(); ++i) {
        const TSQLiteVirtualTableInfo* table = model.GetVirtualTables()->Items(i);
        out << QStringLiteral("virtual %1 %2 refs [%3]")
                   .arg(table->GetName(), table->GetModuleName(), refs(table));
    }
    for (int i = 0; i < model.GetAttachedDatabases()->Count(); ++i) {
        const TAttachedDatabase* db = model.GetAttachedDatabases()->Items(i);
        out << QStringLiteral("database %1: %2 | %3 | %4 | %5 | %6 | %7")
                   .arg(db->DatabaseName, NamesOf(db->GetTables()).join(u','),
                        NamesOf(db->GetUserTables()).join(u','), NamesOf(db->GetSystemTables()).join(u','),
                        NamesOf(db->GetViews()).join(u','), NamesOf(db->GetVirtualTables()).join(u','))
                   .arg(NamesOf(db->GetShadowTables()).join(u','));
    }
    // The counts come from the model's own lookup of who refers to a table. It is thus checked
    // from the parent's side too, next to the keys listed from the child's side above.
    for (int i = 0; i < model.GetTables()->Count(); ++i)
        out << QStringLiteral("referenced %1: %2")
                   .arg(model.GetTables()->Items(i)->GetName())
                   .arg(model.GetReferenceCount(model.GetTables()->Items(i)->GetName(), QString()));
    // The whole script is included, so a script kept from before a change is noticed.
    out << QStringLiteral("ddl ") + model.GetDDL();
    return out;
}

struct TIncrementalCase
{
    const char* Name;
    // The file starts with this schema, which is loaded in full before the first step runs.
    const char* Schema;
    // Run one after another, each in its own update bracket; "%aux" is an attachable file.
    std::vector<const char*> Steps;
};

void PrintTo(const TIncrementalCase& c, std::ostream* os)
{
    *os << c.Name;
}

class SchemaModelIncremental : public SchemaModel, public ::testing::WithParamInterface<TIncrementalCase>
{};

// After each change the model must hold what a model that loads the whole schema afresh
// holds; at the end Clear and Refresh must give the same again.
TEST_P(SchemaModelIncremental, EachChangeLeavesWhatAFullLoadGives)
{
    Open(QString::fromUtf8(GetParam().Schema));
    // The file is made once for the whole case, so a step that attaches it again finds what
    // earlier steps wrote to it. In the AttachedDatabase case the last step brings back aux.c and
    // aux.av, while aux.p had been dropped before.
    const QString aux = MakeFile(FDriver, QStringLiteral("aux.db"));
    for (const char* step : GetParam().Steps) {
        const QString sql = QString::fromUtf8(step).replace(QStringLiteral("%aux"), aux);
        Change(sql);
        const QStringList changed = Snapshot(*FModel);
        // The comparison model shares the connection, because temporary tables and attached
        // databases cannot be seen from another one.
        TDLSQLiteMetadata fresh;
        fresh.SetDatabase(FDb.get());
        fresh.Refresh();
        EXPECT_EQ(changed.join(u'\n').toStdString(), Snapshot(fresh).join(u'\n').toStdString()) << step;
        // Unbinding takes the fresh model's events off the connection before the model is freed at
        // the end of this round, so the next step reaches FModel alone.
        fresh.SetDatabase(nullptr);
    }
    const QStringList changed = Snapshot(*FModel);
    // The rounds above compare a model built up step by step with a fresh one. Here the stepwise
    // model itself is emptied and loaded in full, and must come out the same.
    FModel->Clear();
    FModel->Refresh();
    EXPECT_EQ(changed.join(u'\n').toStdString(), Snapshot(*FModel).join(u'\n').toStdString());
}

// The objects depend on one another over several levels. c refers to p twice, gc refers to c, and
// vc reads c and vp, which in turn reads p. A change to p therefore has to reach objects whose own
// rows did not change.
const char* const ParentsAndViews =
    "create table p(id integer primary key, name text);"
    "create table c(a references p, b integer, foreign key (b) references p(id));"
    "create table gc(x references c(a));"
    "create index c_a on c(a);"
    "create trigger c_ins after insert on c begin select 1; end;"
    "create view vp as select id, name from p;"
    "create view vc as select a from c join vp on vp.id = c.a;";

// The steps of a case build on one another, so their order matters. In the first case n refers to
// n2 before that exists, then n2 appears and goes again, and p comes back with a text key. In the
// foreign key case r returns with a primary key it did not have before, which alters the parent
// key of a reference that names no column.
INSTANTIATE_TEST_SUITE_P(
    Cases, SchemaModelIncremental,
    ::testing::Values(
        TIncrementalCase{"CreateAndDropTables",
                         ParentsAndViews,
                         {"create table n(x references p, y references n2);",
                          "create table n2(id integer primary key);", "drop table n2;", "drop table p;",
                          "create table p(id text primary key, z);"}},
        TIncrementalCase{
            "RenameTables",
            ParentsAndViews,
            {"alter table p rename to p2;", "alter table c rename to c2;", "alter table p2 rename to p;"}},
        TIncrementalCase{"IndexesAndTriggers",
                         ParentsAndViews,
                         {"create index p_name on p(name);", "drop index c_a;",
                          "create trigger vp_tr instead of insert on vp begin select 1; end;",
                          "create temp trigger p_tr after delete on p begin select 1; end;",
                          "drop trigger c_ins;", "drop trigger vp_tr;"}},
        TIncrementalCase{"Views",
                         ParentsAndViews,
                         {"create view late as select * from later join vp;", "create table later(k);",
                          "drop view vp;", "create view vp as select 2 as id;", "drop table later;",
                          "drop view vc; create table vc(a);", "drop table c;"}},
        TIncrementalCase{"ForeignKeysToTablesCreatedLater",
                         "create table c(a references p, b references q(z), d references r);",
                         {"create table p(id integer primary key);", "create table q(z);",
                          "create table r(v);", "drop table r; create table r(w integer primary key);",
                          "drop table p;"}},
        TIncrementalCase{"TableReplacedByOtherKinds",
                         ParentsAndViews,
                         {"drop table p; create view p as select 1 as id;",
                          "drop view p; create virtual table p using fts5(id);",
                          "drop table p; create table p(id integer primary key);"}},
        TIncrementalCase{"AttachedDatabase",
                         ParentsAndViews,
                         {"attach '%aux' as aux;", "create table aux.c(a references p);",
                          "create table aux.p(id integer primary key, v);",
                          "create view aux.av as select * from c;", "create temp table tc(a references p);",
                          "create temp table p(pk integer primary key);", "drop table aux.p;", "detach aux;",
                          "attach '%aux' as aux;"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// A module registered only after the engine read its schema; it names "<table>_data" the
// shadow table of each of its tables.
struct TLaterModule
{
    // The callbacks are plain C functions and get no user data, as the module is registered with a
    // null pointer for it. The engine they call is therefore kept here and must be set before the
    // module is used.
    static inline TSQLite3Driver* Driver = nullptr;

    static int Connect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** table, char**)
    {
        // SQLite requires a module to declare the table's columns while it is connecting. A
        // failure is passed on, and no table object is made then.
        const int rc = Driver->sqlite3_declare_vtab(db, "create table x(a)");
        if (rc != SQLITE_OK)
            return rc;
        *table = new sqlite3_vtab{};
        return SQLITE_OK;
    }
    static int BestIndex(sqlite3_vtab*, sqlite3_index_info*) { return SQLITE_OK; }
    // It frees what Connect made with new. The same function serves as xDestroy, as there is no
    // stored data to remove.
    static int Disconnect(sqlite3_vtab* table)
    {
        delete table;
        return SQLITE_OK;
    }
    static int Open(sqlite3_vtab*, sqlite3_vtab_cursor** cursor)
    {
        *cursor = new sqlite3_vtab_cursor{};
        return SQLITE_OK;
    }
    static int Close(sqlite3_vtab_cursor* cursor)
    {
        delete cursor;
        return SQLITE_OK;
    }
    static int Filter(sqlite3_vtab_cursor*, int, const char*, int, sqlite3_value**) { return SQLITE_OK; }
    static int Next(sqlite3_vtab_cursor*) { return SQLITE_OK; }
    // Each scan is at its end from the start, so the table has no rows and the column and rowid
    // functions merely fill their places.
    static int Eof(sqlite3_vtab_cursor*) { return 1; }
    static int Column(sqlite3_vtab_cursor*, sqlite3_context*, int) { return SQLITE_OK; }
    static int Rowid(sqlite3_vtab_cursor*, sqlite3_int64* rowid)
    {
        *rowid = 0;
        return SQLITE_OK;
    }
    // SQLite passes the part of the name after the table name and the underscore: for v_data that
    // is "data".
    static int ShadowName(const char* suffix) { return std::strcmp(suffix, "data") == 0; }

    static const sqlite3_module* Module()
    {
        // SQLite keeps the pointer to the module as long as it is registered, so the structure has
        // to outlive the call and is made static.
        static const sqlite3_module module = [] {
            sqlite3_module m{};
            // SQLite looks at xShadowName from structure version 3 on; with a lower number v_data
            // would stay an ordinary table. The methods not set here are null because the
            // structure starts out zeroed.
            m.iVersion = 3;
            m.xCreate = Connect;
            m.xConnect = Connect;
            m.xBestIndex = BestIndex;
            m.xDisconnect = Disconnect;
            m.xDestroy = Disconnect;
            m.xOpen = Open;
            m.xClose = Close;
            m.xFilter = Filter;
            m.xNext = Next;
            m.xEof = Eof;
            m.xColumn = Column;
            m.xRowid = Rowid;
            m.xShadowName = ShadowName;
            return m;
        }();
        return &module;
    }
};

TEST_F(SchemaModel, AModuleRegisteredLaterMovesItsTablesToTheShadowTablesOnceTheEngineRereadsItsSchema)
{
    // The virtual table's row is written behind the engine's back, as its module is not
    // there.
    FFile = MakeFile(FDriver, QStringLiteral("main.db"),
                     QStringLiteral("create table v_data(x); pragma writable_schema = on;"
                                    "insert into sqlite_master values ('table', 'v', 'v', 0, "
                                    "'CREATE VIRTUAL TABLE v USING later(a)');"
                                    "pragma writable_schema = off;"));
    // The steps of Open are repeated by hand because connecting raises a load error in this test,
    // which Open would let through.
    FDb = NewConnection(FDriver, FFile);
    FModel.reset(new TDLSQLiteMetadata);
    FModel->SetDatabase(FDb.get());
    // Without its module the virtual table cannot be described: that is a load error only.
    MessageOf([&] { FDb->SetConnected(true); });
    // The error concerned one object of the schema, and the connection itself must be open in
    // spite of it.
    ASSERT_TRUE(FDb->Connected());
    if (!FDb->SupportsTableList())
        GTEST_SKIP() << "the engine cannot name its shadow tables";
    // Without the module nothing tells the engine that v_data belongs to v, so at first it is
    // listed with the user's tables.
    ASSERT_TRUE(NamesOf(FModel->GetUserTables()).contains(QStringLiteral("v_data")));
    TLaterModule::Driver = FDriver;
    ASSERT_EQ(
        FDriver->sqlite3_create_module_v2(FDb->Handle(), "later", TLaterModule::Module(), nullptr, nullptr),
        SQLITE_OK);
    // The engine still counts v_data as a table of its own.
    FModel->Refresh();
    EXPECT_EQ(LastRefreshLine(), QStringLiteral("metadata refresh test: 0 added, 0 modified, 0 deleted"));
    // VACUUM keeps every row as it was and makes the engine parse its schema again.
    EXPECT_EQ(Change(QStringLiteral("vacuum;")),
              QStringLiteral("metadata refresh test: 0 added, 1 modified, 0 deleted"));
    // The row of v_data has the same text as before; what changed is the engine's view of the
    // table. The refresh counts it as modified and moves it from one list to the other.
    EXPECT_EQ(NamesOf(FModel->GetShadowTables()), QStringList({"v_data"}));
    EXPECT_FALSE(NamesOf(FModel->GetUserTables()).contains(QStringLiteral("v_data")));
}

} // namespace

namespace {

// --- The schema-row cache's own answers -----------------------------------------------------

struct TSuffixCase
{
    const char* Name;
    const char* BaseModule; // the module of the virtual table the base name names; "" for none
    bool Fts;
    bool Rtree;
};

TEST(ShadowSuffixRules, NameTheShadowTablesOfFtsAndRtreeTables)
{
    // A suffix counts just for modules that use it: _data belongs to FTS5 and not to FTS4, and
    // _stat is not among the tables of FTS3. Case does not matter in the module or the suffix. The
    // name _data has nothing before the underscore, so it names no base table, whatever the lookup
    // answers.
    const TSuffixCase cases[] = {
        {"docs_content", "fts5", true, false},    {"docs_data", "fts5", true, false},
        {"docs_data", "fts4", false, false},      {"docs_segdir", "FTS4", true, false},
        {"docs_stat", "fts3", false, false},      {"geo_node", "rtree", false, true},
        {"geo_parent", "rtree_i32", false, true}, {"x_data", "", false, false},
        {"_data", "fts5", false, false},          {"docs_DOCSIZE", "fts5", true, false},
    };
    for (const TSuffixCase& c : cases) {
        const QString module = QString::fromUtf8(c.BaseModule);
        // The lookup ignores the base name it is given and answers the module of the case. An
        // empty answer means that no virtual table has that name, as for x_data.
        const TShadowFlags flags =
            ShadowFlagsBySuffix(QString::fromUtf8(c.Name), [&module](const QString&) { return module; });
        EXPECT_EQ(flags.Fts, c.Fts) << c.Name << " on " << c.BaseModule;
        EXPECT_EQ(flags.Rtree, c.Rtree) << c.Name << " on " << c.BaseModule;
    }
}

TEST_F(SchemaModel, TheCacheFindsRowsByNameWithOrWithoutQuotes)
{
    // SQLite ignores case for ASCII letters alone, so Ä and ä can be two tables side by side. The
    // cache has to tell them apart and still find "my table" under MY TABLE.
    Open(QStringLiteral("create table \"my table\"(a); create table Ä(a); create table ä(b);"
                        "create view v as select 1;"));
    const TDDLCache& cache = FModel->DDLCache();
    struct
    {
        const char* Name;
        // The flag chooses the lookup. The view v is not found among the tables, and aux.v is not
        // found because no database of that name is attached.
        bool Table;
        const char* Found; // the row's SQL, "" for none
    } cases[] = {
        {"my table", true, "CREATE TABLE \"my table\"(a)"},
        {"\"my table\"", true, "CREATE TABLE \"my table\"(a)"},
        {"main.[MY TABLE]", true, "CREATE TABLE \"my table\"(a)"},
        {"Ä", true, "CREATE TABLE Ä(a)"},
        {"ä", true, "CREATE TABLE ä(b)"},
        {"v", true, ""},
        {"V", false, "CREATE VIEW v as select 1"},
        {"aux.v", false, ""},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.Name);
        const TDDLItem* row = c.Table ? cache.GetTableDDL(name) : cache.GetViewDDL(name);
        // A missing row gives an empty string, which is what the cases use for "none".
        EXPECT_EQ(row ? row->SQL : QString(), QString::fromUtf8(c.Found)) << c.Name;
    }
    QStringList all;
    cache.GetTableNames(all, false);
    // The names are given ready for use in SQL: the one with a space comes in brackets, the others
    // as they are.
    EXPECT_EQ(all, QStringList({"[my table]", "Ä", "ä"}));
}

} // namespace
