// The view and virtual-table editors' scripts, run on real files.
#include "Kiv.SQLite3.Editor.View.h"
#include "Kiv.SQLite3.Editor.VirtualTable.h"

#include "EditorTestSupport.h"

namespace {

// The second row holds a NULL and the first a letter outside ASCII, so that a lost or badly
// recoded value shows after the edit. The trigger is a TEMP one and lives just in the connection
// that runs this text, which is why the rename test runs it through FDb.
const QString ViewFixture = QStringLiteral(
    "CREATE TABLE t(a, b);\n"
    "INSERT INTO t VALUES (1, 'ä'), (2, NULL);\n"
    "CREATE VIEW v AS SELECT a, b FROM t;\n"
    "CREATE TEMP TRIGGER v_ins INSTEAD OF INSERT ON main.v BEGIN INSERT INTO t VALUES (new.a, new.b); END;\n"
    "CREATE TABLE log(x);\n");

class ViewEditorScripts : public EditorTest
{
protected:
    // The edit runs after the editor has both infos and before GetSQL, so the script reflects the
    // difference between v and its changed clone. With newView the editor gets no source and
    // treats the clone as a view to create, though v itself stays in the file.
    QStringList ViewScript(const std::function<void(TSQLiteViewInfo*)>& edit, bool newView = false)
    {
        FSourceView = Find<TSQLiteViewInfo>(QStringLiteral("v"));
        // This function returns a value and gtest's ASSERT macros need a void one, hence EXPECT.
        EXPECT_NE(FSourceView, nullptr);
        FDestView = CloneOf(FSourceView);
        FViewEditor.reset(new TSQLiteViewEditor);
        if (!newView)
            FViewEditor->SetSourceViewInfo(FSourceView);
        FViewEditor->SetDestViewInfo(FDestView.get());
        edit(FDestView.get());
        QStringList strings;
        FViewEditor->GetSQL(strings);
        return strings;
    }

    TSQLiteViewInfo* FSourceView = nullptr;
    // The editor is handed a plain pointer to this clone. Members are destroyed in reverse order,
    // so the editor declared after it goes first.
    TOwned<TSQLiteViewInfo> FDestView;
    TOwned<TSQLiteViewEditor> FViewEditor;
};

TEST_P(ViewEditorScripts, ARenameDropsAndCreatesTheViewWithItsTrigger)
{
    // A trigger made on this connection's temp schema: the model must see it.
    Open(QString());
    FDb->Execute(ViewFixture);
    FModel->Refresh();
    const QStringList strings = ViewScript([](TSQLiteViewInfo* v) { v->SetViewName(QStringLiteral("w")); });
    // SQLite drops a view's triggers together with the view, so the script must create the trigger
    // again, and after the new view. That makes savepoint, drop, view, trigger and one closing
    // entry.
    ASSERT_EQ(strings.size(), 5) << Joined(strings).toStdString();
    EXPECT_EQ(strings.first(), QStringLiteral("SAVEPOINT [dorvane_apply_design_transaction];\r\n"));
    EXPECT_TRUE(strings.at(1).startsWith(QStringLiteral("DROP VIEW IF EXISTS")))
        << strings.at(1).toStdString();
    EXPECT_TRUE(strings.at(2).contains(QStringLiteral("VIEW"))) << strings.at(2).toStdString();
    EXPECT_TRUE(strings.at(3).contains(QStringLiteral("TRIGGER"))) << strings.at(3).toStdString();
    ASSERT_EQ(RunScript(strings), QString()) << Joined(strings).toStdString();
    ExpectSound();
    EXPECT_EQ(Values(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'view'")), QStringList{"w"});
    // The trigger stays a temporary one: a view edit must not make it part of the file.
    EXPECT_EQ(Values(QStringLiteral("SELECT name FROM sqlite_temp_master WHERE type = 'trigger'")),
              QStringList{"v_ins"});
    EXPECT_EQ(Values(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'trigger'")),
              QStringList{"0"});
    // quote() turns NULL into the word NULL, while a plain || with a NULL would make the whole
    // result NULL. The rows therefore read 1'ä' and 2NULL.
    EXPECT_EQ(Values(QStringLiteral("SELECT quote(a) || quote(b) FROM w ORDER BY a")),
              QStringList({"1'ä'", "2NULL"}));
}

TEST_P(ViewEditorScripts, ANewViewIsCreatedWithoutADrop)
{
    Open(ViewFixture);
    const QStringList strings =
        ViewScript([](TSQLiteViewInfo* v) { v->SetViewName(QStringLiteral("fresh")); }, true);
    // Without this check an empty script would pass the loop below, which would then have nothing
    // to look at.
    ASSERT_GE(strings.size(), 3);
    for (const QString& entry : strings)
        EXPECT_FALSE(entry.startsWith(QStringLiteral("DROP"))) << entry.toStdString();
    ASSERT_EQ(RunScript(strings), QString());
    EXPECT_EQ(Values(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'view' ORDER BY name")),
              QStringList({"fresh", "v"}));
}

TEST_P(ViewEditorScripts, AnUnchangedViewGivesNothing)
{
    Open(ViewFixture);
    EXPECT_EQ(ViewScript([](TSQLiteViewInfo*) {}), QStringList());
    // ViewScript leaves its editor in the fixture, so its modified state can still be asked for
    // here.
    FViewEditor->Reevaluate();
    EXPECT_FALSE(FViewEditor->GetModified());
}

DORVANE_EDITOR_ENGINES(ViewEditorScripts);

// --- Virtual tables ----------------------------------------------------------------------

class VirtualTableScripts : public EditorTest
{
protected:
    // A skip inside the base SetUp returns from that function alone, and this one still goes on.
    // FDriver may then be unset, so it is tested before it is asked about FTS4.
    void SetUp() override
    {
        EditorTest::SetUp();
        if (FDriver && !FDriver->sqlite3drv_supports_fts4())
            GTEST_SKIP() << "this engine has no FTS4";
    }

    void Edit(const std::function<void(TSQLiteVirtualTableInfo*)>& edit)
    {
        FSourceTable = Find<TSQLiteVirtualTableInfo>(QStringLiteral("docs"));
        ASSERT_NE(FSourceTable, nullptr);
        FDestTable = CloneOf(FSourceTable);
        FTableEditor.reset(new TSQLiteVirtualTableEditor);
        FTableEditor->SetSourceTableInfo(FSourceTable);
        FTableEditor->SetDestTableInfo(FDestTable.get());
        edit(FDestTable.get());
        // Tests read the old table name and the two change scripts from the destination right
        // after Edit, without asking for SQL first. The evaluation therefore has to come after the
        // edit.
        FTableEditor->Reevaluate();
    }

    TSQLiteVirtualTableInfo* FSourceTable = nullptr;
    TOwned<TSQLiteVirtualTableInfo> FDestTable;
    TOwned<TSQLiteVirtualTableEditor> FTableEditor;
};

// One text has a line break and a letter outside ASCII, the other is empty, so a copy that loses
// either shows. The plain table takes the first name the editor would use for a table set aside.
const QString DocsFixture = QStringLiteral("CREATE VIRTUAL TABLE docs USING fts4(body);\n"
                                           "INSERT INTO docs(body) VALUES ('zwei Zeilen\nmit ä'), ('');\n"
                                           "CREATE TABLE _dorvane_temp_table_1(x);\n");

TEST_P(VirtualTableScripts, ARenameAloneIsThreeStatementsWithoutAGap)
{
    Open(DocsFixture);
    Edit([](TSQLiteVirtualTableInfo* t) { t->SetTableName(QStringLiteral("papers")); });
    QStringList first;
    QStringList second;
    // Starting with a filled string shows that GetSplitSQL empties it when there is no old table
    // to copy from.
    QString oldName = QStringLiteral("not emptied");
    FTableEditor->GetSplitSQL(first, second, oldName);
    EXPECT_EQ(Joined(first), QStringLiteral("SAVEPOINT [dorvane_apply_design_transaction];\r\n"
                                            "ALTER TABLE [main].[docs] RENAME TO [papers];\r\n"));
    EXPECT_EQ(Joined(second), QStringLiteral("RELEASE [dorvane_apply_design_transaction];\r\n"));
    EXPECT_EQ(oldName, QString());
    EXPECT_EQ(FDestTable->GetOldTableName(), QString());
    EXPECT_TRUE(FTableEditor->GetModified());
    QStringList whole;
    FTableEditor->GetSQL(whole);
    ASSERT_EQ(RunScript(whole), QString());
    // ALTER TABLE RENAME keeps the rows, so both are still there without a copy.
    EXPECT_EQ(Values(QStringLiteral("SELECT count(*) FROM papers")), QStringList{"2"});
}

TEST_P(VirtualTableScripts, AnArgumentChangeLeavesAGapForTheRows)
{
    Open(DocsFixture);
    Edit([](TSQLiteVirtualTableInfo* t) { t->SetModuleArguments(QStringLiteral("body, title")); });
    // Number 1 is taken by the fixture's table, so the old docs is set aside under number 2. The
    // name comes with its schema and brackets and can go straight into a statement.
    EXPECT_EQ(FDestTable->GetOldTableName(), QStringLiteral("[main].[_dorvane_temp_table_2]"));
    const QString first = FDestTable->GetChangeScript1();
    EXPECT_TRUE(
        first.startsWith(QStringLiteral("SAVEPOINT [dorvane_apply_design_transaction];\r\n\r\n"
                                        "ALTER TABLE [main].[docs] RENAME TO [_dorvane_temp_table_2];\r\n")))
        << first.toStdString();
    EXPECT_TRUE(first.endsWith(
        QStringLiteral("-- Prompt for column mapping and then copy data from old table\r\n\r\n")))
        << first.toStdString();
    // The savepoint opened by the first script is released here, after the drop. The copy in the
    // gap thus runs inside the same transaction, and the old rows are dropped after they have been
    // read.
    EXPECT_EQ(FDestTable->GetChangeScript2(),
              QStringLiteral("DROP TABLE IF EXISTS [main].[_dorvane_temp_table_2];\r\n\r\n"
                             "RELEASE [dorvane_apply_design_transaction];\r\n\r\n"));
    // What the designer does in the gap.
    const QString copy =
        QStringLiteral("INSERT INTO docs(body) SELECT body FROM %1;").arg(FDestTable->GetOldTableName());
    ASSERT_EQ(RunScript({first, copy, FDestTable->GetChangeScript2()}), QString());
    // The copy names body alone, so title is NULL in both rows. The empty text sorts first.
    EXPECT_EQ(Values(QStringLiteral("SELECT quote(body) || quote(title) FROM docs ORDER BY body")),
              QStringList({"''NULL", "'zwei Zeilen\nmit ä'NULL"}));
    // Only the table that held the first free name before is left.
    FDb->Execute(QStringLiteral("DROP TABLE _dorvane_temp_table_1"));
    ExpectSound();
}

TEST_P(VirtualTableScripts, ANewTableHasNoGap)
{
    Open(DocsFixture);
    TOwned<TSQLiteVirtualTableInfo> fresh(new TSQLiteVirtualTableInfo);
    fresh->SetTableName(QStringLiteral("notes"));
    fresh->SetModuleName(QStringLiteral("fts4"));
    fresh->SetModuleArguments(QStringLiteral("text"));
    TSQLiteVirtualTableEditor editor;
    // No source is set, which is how the editor knows that the table is new.
    editor.SetDestTableInfo(fresh.get());
    QStringList first;
    QStringList second;
    QString oldName;
    editor.GetSplitSQL(first, second, oldName);
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(oldName, QString());
    // With no rows to carry over the two halves can run back to back as one script.
    ASSERT_EQ(RunScript(first + second), QString()) << Joined(first + second).toStdString();
    EXPECT_EQ(Values(QStringLiteral("SELECT count(*) FROM notes")), QStringList{"0"});
}

DORVANE_EDITOR_ENGINES(VirtualTableScripts);

} // namespace
