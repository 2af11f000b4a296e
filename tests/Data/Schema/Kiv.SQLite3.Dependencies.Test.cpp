// What the engine reports while it compiles statements, and the map of views and
// triggers built from it, on real engines and on one without the authorizer.
#include "Kiv.SQLite3.Dependencies.h"

#include "EditorTestSupport.h"

namespace {

// Each object stands for one outcome of a scan. v reads a and b but not c, tr reads c through
// new.c and writes to log, and broken names a table that is dropped afterwards, so it no longer
// compiles. As no column of t has two users, each expected list below can be traced to one object.
const QString DependencyFixture =
    QStringLiteral("CREATE TABLE t(a, b, c);\n"
                   "CREATE TABLE log(msg);\n"
                   "CREATE VIEW v AS SELECT a, b FROM t;\n"
                   "CREATE TRIGGER tr AFTER INSERT ON t BEGIN INSERT INTO log VALUES (new.c); END;\n"
                   "CREATE TABLE gone(x);\n"
                   "CREATE VIEW broken AS SELECT x FROM gone;\n"
                   "DROP TABLE gone;\n");

class DependencyScan : public EditorTest
{
protected:
    // Writes each read as table.column@context in the order the scanner stored it. Kind and action
    // code must both match, so other accesses are left out. An empty context leaves a bare @ at
    // the end: "v.a@" was read by the scanned statement itself, "t.a@v" from within v.
    static QStringList ReadsWithContext(const TSQLiteDependencyScanner& scanner)
    {
        QStringList reads;
        for (int i = 0; i < scanner.Count(); ++i) {
            const TSQLiteDependency item = scanner.GetItem(i);
            if (item.Kind == dkRead && item.ActionCode == SQLITE_READ)
                reads.append(item.Name + u'.' + item.Detail + u'@' + item.Context);
        }
        return reads;
    }
    // Gives "view v:a" for a usage with a column and "trigger tr" for one without. A kind other
    // than ukView comes out as a trigger.
    static QStringList Users(const QList<TSQLiteUsage>& usages)
    {
        QStringList users;
        for (const TSQLiteUsage& usage : usages)
            users.append((usage.Kind == ukView ? QStringLiteral("view ") : QStringLiteral("trigger ")) +
                         usage.Name + (usage.Column.isEmpty() ? QString() : u':' + usage.Column));
        return users;
    }
};

TEST_P(DependencyScan, AViewsReadsCarryTheViewAsContext)
{
    Open(DependencyFixture);
    TSQLiteDependencyScanner scanner(FDb.get());
    // The empty first argument names no database; the map tests pass "main" to Build instead.
    ASSERT_TRUE(scanner.ScanView(QString(), QStringLiteral("v")));
    EXPECT_TRUE(scanner.Succeeded());
    // The view's own columns are read by the statement itself, without a context.
    EXPECT_EQ(ReadsWithContext(scanner), QStringList({"t.a@v", "t.b@v", "v.a@", "v.b@"}));
    QStringList columns;
    // The table is stored as t and asked for as T, so the lookup has to ignore case, as SQLite
    // does with names. Only a and b come back, because v does not select c.
    scanner.GetColumnNames(QStringLiteral("T"), columns);
    EXPECT_EQ(columns, QStringList({"a", "b"}));
}

TEST_P(DependencyScan, TheMapNamesTheUsersOfTablesAndColumns)
{
    Open(DependencyFixture);
    TSQLiteDependencyMap map(FDb.get());
    // Build has to succeed although broken cannot be compiled: such an object is listed by
    // Unresolved and does not end the build.
    ASSERT_TRUE(map.Build(QStringLiteral("main")));
    EXPECT_TRUE(map.Built());
    // The column is asked for as A and reported as a, so the match ignores case and the usage does
    // not simply echo the argument.
    EXPECT_EQ(Users(map.UsersOfColumn(QStringLiteral("t"), QStringLiteral("A"))), QStringList{"view v:a"});
    EXPECT_EQ(Users(map.UsersOfColumn(QStringLiteral("t"), QStringLiteral("c"))),
              QStringList{"trigger tr:c"});
    // tr only inserts into log and reads none of its columns, so the usage carries no column and
    // no colon follows the name.
    EXPECT_EQ(Users(map.UsersOfTable(QStringLiteral("log"))), QStringList{"trigger tr"});
    // tr reads t through new.c, once however often; the scanning statements into t are
    // no one's accesses.
    EXPECT_EQ(Users(map.UsersOfTable(QStringLiteral("t"))), QStringList({"view v", "trigger tr"}));
    EXPECT_EQ(map.Unresolved(), QStringList{"broken"});
    // broken failed to compile because gone no longer exists, so it must not be recorded as a user
    // of gone either.
    EXPECT_EQ(Users(map.UsersOfTable(QStringLiteral("gone"))), QStringList());
}

TEST_P(DependencyScan, HidesTheInternalAccessesOfAlterUnlessAsked)
{
    if (!IsSystemEngine())
        GTEST_SKIP() << "this engine compiles ALTER TABLE without calling functions";
    Open(DependencyFixture);
    TSQLiteDependencyScanner scanner(FDb.get());
    // Compiling a column rename makes SQLite prepare its own updates of the schema table, which
    // call internal sqlite_rename functions. These are the accesses the scanner has to hide by
    // default.
    ASSERT_TRUE(scanner.ScanStatement(QStringLiteral("ALTER TABLE t RENAME COLUMN a TO z")));
    QStringList hidden;
    scanner.GetFunctionNames(hidden);
    QStringList tables;
    scanner.GetTableNames(tables);
    EXPECT_FALSE(tables.contains(QStringLiteral("sqlite_master")));
    EXPECT_EQ(hidden.filter(QStringLiteral("sqlite_rename")), QStringList());
    // Count() is one past the last index, the smallest value that must be refused. The message
    // repeats that index, so both calls of Count() have to see the same setting for internals; it
    // changes only afterwards.
    try {
        (void)scanner.GetItem(scanner.Count());
        ADD_FAILURE() << "no error";
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Dependency index out of bounds (%1)").arg(scanner.Count()));
    }
    // No second scan follows. The setting works on the accesses already stored, so the same
    // scanner now shows what it held back above.
    scanner.SetIncludeInternals(true);
    QStringList shown;
    scanner.GetFunctionNames(shown);
    EXPECT_FALSE(shown.filter(QStringLiteral("sqlite_rename")).isEmpty()) << shown.join(u',').toStdString();
    QStringList allTables;
    scanner.GetTableNames(allTables);
    EXPECT_TRUE(allTables.contains(QStringLiteral("sqlite_master"))) << allTables.join(u',').toStdString();
}

TEST_P(DependencyScan, AFailedScanKeepsNothingAndLeavesNoCallback)
{
    Open(DependencyFixture);
    TSQLiteDependencyScanner scanner(FDb.get());
    EXPECT_FALSE(scanner.ScanView(QString(), QStringLiteral("broken")));
    // Whatever was reported before the compile error must be dropped; a caller would otherwise
    // take a partial list for a complete one. The error text still names gone, the table that
    // broken needs.
    EXPECT_EQ(scanner.Count(), 0);
    EXPECT_TRUE(scanner.ErrorMessage().contains(QStringLiteral("gone")))
        << scanner.ErrorMessage().toStdString();
    // A callback left behind would deny nothing but would write into a scanner that may
    // be gone; statements prepared now must leave it untouched.
    FDb->Execute(QStringLiteral("INSERT INTO t VALUES (1, 2, 3)"));
    EXPECT_EQ(scanner.Count(), 0);
    // One row in log shows that the insert ran and fired tr. Without it, a count of 0 above could
    // also come from a statement that never reached the engine.
    EXPECT_EQ(Values(QStringLiteral("SELECT count(*) FROM log")), QStringList{"1"});
}

TEST_P(DependencyScan, TriggersOfATableWithoutRowsToUpdateStillScan)
{
    Open(DependencyFixture);
    TSQLiteDependencyScanner scanner(FDb.get());
    // t is empty here and tr fires on INSERT. The trigger is found all the same, since its program
    // is compiled into the statement whether or not any row exists.
    ASSERT_TRUE(scanner.ScanTriggersOf(QString(), QStringLiteral("t")));
    QStringList contexts;
    scanner.GetContextNames(contexts);
    EXPECT_EQ(contexts, QStringList{"tr"});
}

TEST_P(DependencyScan, BuildsOverAModuleTheEngineLacks)
{
    // The file is made with the system engine, which has FTS5, and read with this one.
    TSQLite3Driver* maker = EngineDriver(SystemEngine);
    if (!maker || !maker->sqlite3drv_supports_fts5())
        GTEST_SKIP() << "no engine with FTS5 to make the file";
    FFile = MakeFile(maker, QStringLiteral("fts.db"),
                     QStringLiteral("CREATE VIRTUAL TABLE docs USING fts5(body); CREATE TABLE t(a);"
                                    "CREATE VIEW v AS SELECT a FROM t;"));
    // The connection uses the engine under test, not the maker. If that engine has no fts5 module,
    // docs cannot be compiled, yet Build must return true and still find that v uses t.
    FDb = NewConnection(FDriver, FFile);
    FDb->SetConnected(true);
    TSQLiteDependencyMap map(FDb.get());
    EXPECT_TRUE(map.Build(QStringLiteral("main")));
    EXPECT_EQ(Users(map.UsersOfTable(QStringLiteral("t"))), QStringList{"view v"});
}

DORVANE_EDITOR_ENGINES(DependencyScan);

// The same engine without sqlite3_set_authorizer.
class DependencyScanWithoutAuthorizer : public SchemaModelTest
{};

TEST_F(DependencyScanWithoutAuthorizer, SaysSoAndBuildsNothing)
{
    TOwned<TSQLite3Driver> driver = TSQLite3Driver::Create();
    if (!driver->sqlite3drv_load_library(QStringLiteral(DORVANE_ENGINE_NO_AUTHORIZER)))
        GTEST_SKIP() << "the engine without the authorizer cannot be loaded here";
    // The engine without the authorizer makes the file itself: ordinary statements work, and only
    // the scanning is unavailable.
    const QString file = MakeFile(driver.get(), QStringLiteral("shim.db"), DependencyFixture);
    TOwned<TDLSQLiteDatabaseExt> db = NewConnection(driver.get(), file);
    db->SetConnected(true);
    TSQLiteDependencyScanner scanner(db.get());
    EXPECT_FALSE(scanner.Available());
    // v is a sound view that the other engines scan without trouble, so the failure and its
    // message come from the engine alone.
    EXPECT_FALSE(scanner.ScanView(QString(), QStringLiteral("v")));
    EXPECT_EQ(scanner.ErrorMessage(),
              QStringLiteral("This SQLite library was built without sqlite3_set_authorizer, so "
                             "it cannot say what a statement depends on."));
    TSQLiteDependencyMap map(db.get());
    EXPECT_FALSE(map.Build(QStringLiteral("main")));
    EXPECT_FALSE(map.Built());

    // The table editor then warns about nothing and raises nothing.
    TOwned<TDLSQLiteMetadata> model(new TDLSQLiteMetadata);
    model->SetDatabase(db.get());
    db->SetConnected(false);
    db->SetConnected(true);
    TMetadataBaseItem* item = nullptr;
    ASSERT_TRUE(model->FindObject(QStringLiteral("t"), item));
    auto* source = dynamic_cast<TSQLiteTableInfo*>(item);
    TInstance copy = CloneObject(source);
    // release() hands the clone over to dest, which deletes it from then on; copy must not be used
    // after this line.
    TOwned<TSQLiteTableInfo> dest(dynamic_cast<TSQLiteTableInfo*>(copy.release()));
    // Field 0 is a, which v reads. With an authorizer this would give "Column a is used by view
    // v.", so the empty text expected below shows that the editor goes on quietly without the map.
    dest->GetFields()->Delete(0);
    TSQLiteTableEditor editor;
    editor.SetSourceTableInfo(source);
    editor.SetDestTableInfo(dest.get());
    EXPECT_EQ(editor.DependencyWarnings(), QString());
}

// --- The warning texts -------------------------------------------------------------

class DependencyWarnings : public EditorTest
{};

TEST_P(DependencyWarnings, NameTheViewsAndTriggersOfADroppedColumn)
{
    Open(DependencyFixture);
    ScriptFor(QStringLiteral("t"), [](TSQLiteTableInfo* t) {
        // The higher index goes first: after Delete(0), c would have moved from index 2 to 1. The
        // warnings name a before c all the same, so they follow the order of the columns and not
        // that of the deletions.
        t->GetFields()->Delete(2); // c, read by tr
        t->GetFields()->Delete(0); // a, read by v
    });
    EXPECT_EQ(FEditor->DependencyWarnings(),
              QStringLiteral("Column a is used by view v.\r\nColumn c is used by trigger tr.\r\n"));
}

TEST_P(DependencyWarnings, NameWhatARebuildWillNotUpdate)
{
    Open(DependencyFixture);
    ScriptFor(QStringLiteral("t"), [](TSQLiteTableInfo* t) {
        t->GetFields()->Items(0)->SetFieldName(QStringLiteral("a2"));
        t->GetFields()->Items(2)->SetFieldName(QStringLiteral("c2"));
        // b changes its type only. That forces the rebuild and so turns the two renames into
        // warnings, but b gets no line of its own although v reads it.
        t->GetFields()->Items(1)->SetSQLType(QStringLiteral("TEXT")); // only a rebuild does this
    });
    ASSERT_TRUE(FEditor->GetScriptRebuildsTable());
    EXPECT_EQ(FEditor->DependencyWarnings(),
              QStringLiteral("Column a is used by view v, which this change will not update.\r\n"
                             "Column c is used by trigger tr, which this change will not update.\r\n"));
}

TEST_P(DependencyWarnings, SayNothingOfARenameAlterCarriesOver)
{
    if (!IsSystemEngine())
        GTEST_SKIP() << "this engine renames columns only by a rebuild";
    Open(DependencyFixture);
    // v reads a, but RENAME COLUMN rewrites the view's text to z, so nothing is left for the user
    // to correct and no warning may appear.
    ScriptFor(QStringLiteral("t"), [](TSQLiteTableInfo* t) { t->GetFields()->Items(0)->SetFieldName("z"); });
    EXPECT_FALSE(FEditor->GetScriptRebuildsTable());
    EXPECT_EQ(FEditor->DependencyWarnings(), QString());
}

DORVANE_EDITOR_ENGINES(DependencyWarnings);

} // namespace
