// The table editor's scripts run on real files: every kept value survives, the file stays
// sound, and a script that fails leaves the file exactly as it was.
#include "Kiv.SQLite3.Editor.Table.h"

#include "EditorTestSupport.h"

namespace {

// Rows with NULLs, BLOBs, empty and multi-line non-ASCII text; an AUTOINCREMENT table
// whose last id was deleted; a view, a trigger and a cascading child.
const QString Fixture = QStringLiteral(
    "CREATE TABLE parent(\n"
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "    name TEXT NOT NULL,\n"
    "    note TEXT,\n"
    "    data BLOB,\n"
    "    extra INTEGER\n"
    ");\n"
    "CREATE INDEX parent_name ON parent(name);\n"
    "CREATE INDEX parent_extra ON parent(extra, note);\n"
    "CREATE TABLE child(id INTEGER PRIMARY KEY, parent_id INTEGER REFERENCES parent(id) ON DELETE CASCADE, v "
    "TEXT);\n"
    "CREATE TABLE log(msg TEXT);\n"
    "CREATE TRIGGER parent_ins AFTER INSERT ON parent BEGIN INSERT INTO log VALUES (new.name); END;\n"
    "CREATE VIEW parent_names AS SELECT id, name, extra FROM parent;\n"
    "INSERT INTO parent VALUES (1, 'Ä line one\nline two', NULL, x'00ff', 7), (2, 'b', 'ü', NULL, NULL),"
    " (3, '', 'x', x'', 0);\n"
    "DELETE FROM parent WHERE id = 3;\n"
    "INSERT INTO child VALUES (1, 1, 'dup'), (2, 2, 'dup'), (3, NULL, NULL);\n");

TSQLiteFieldInfo* Column(TSQLiteTableInfo* table, const QString& name)
{
    for (int i = 0; i < table->GetFields()->Count(); ++i)
        if (table->GetFields()->Items(i)->GetFieldName() == name)
            return static_cast<TSQLiteFieldInfo*>(table->GetFields()->Items(i));
    return nullptr;
}

void AddColumn(TSQLiteTableInfo* table, const QString& name, const QString& type,
               const QString& defaultValue = {})
{
    auto* field = new TSQLiteFieldInfo;
    field->SetFieldName(name);
    field->SetSQLType(type);
    field->SetDefaultValue(defaultValue);
    table->GetFields()->Add(TOwned<TBaseFieldInfo>(field));
}

void DropColumn(TSQLiteTableInfo* table, const QString& name)
{
    for (int i = 0; i < table->GetFields()->Count(); ++i)
        if (table->GetFields()->Items(i)->GetFieldName() == name)
            table->GetFields()->Delete(i);
}

enum class TPath
{
    Alter,
    Rebuild,
};

struct TEditCase
{
    const char* Label;
    const char* Table;
    std::function<void(TSQLiteTableInfo*)> Edit;
    TPath OnSystem;
    TPath OnCipher;
    // The columns whose values must survive, as stored name and new name.
    QList<QPair<QString, QString>> Kept;
    bool AlwaysRebuild = false;
};

const QList<QPair<QString, QString>> ParentColumns = {
    {"id", "id"}, {"name", "name"}, {"note", "note"}, {"data", "data"}, {"extra", "extra"}};

QList<QPair<QString, QString>> Without(const QString& column, const QString& renamed = {})
{
    QList<QPair<QString, QString>> kept;
    for (const auto& pair : ParentColumns)
        if (pair.first != column)
            kept.append(pair);
        else if (!renamed.isEmpty())
            kept.append({pair.first, renamed});
    return kept;
}

const TEditCase EditCases[] = {
    {"AddNullableColumn", "parent", [](TSQLiteTableInfo* t) { AddColumn(t, "added", "TEXT"); }, TPath::Alter,
     TPath::Alter, ParentColumns},
    {"AddColumnWithConstantDefault", "parent",
     [](TSQLiteTableInfo* t) { AddColumn(t, "flag", "INTEGER", "0"); }, TPath::Alter, TPath::Alter,
     ParentColumns},
    {"AddColumnWithTimestampDefault", "parent",
     [](TSQLiteTableInfo* t) { AddColumn(t, "stamp", "TEXT", "CURRENT_TIMESTAMP"); }, TPath::Rebuild,
     TPath::Rebuild, ParentColumns},
    {"DropColumn", "parent", [](TSQLiteTableInfo* t) { DropColumn(t, "note"); }, TPath::Alter, TPath::Rebuild,
     Without("note")},
    {"DropColumnATriggerUses", "parent", [](TSQLiteTableInfo* t) { DropColumn(t, "name"); }, TPath::Rebuild,
     TPath::Rebuild, Without("name")},
    {"RenameColumn", "parent", [](TSQLiteTableInfo* t) { Column(t, "note")->SetFieldName("remark"); },
     TPath::Alter, TPath::Rebuild, Without("note", "remark")},
    {"ChangeColumnType", "parent", [](TSQLiteTableInfo* t) { Column(t, "extra")->SetSQLType("BIGINT"); },
     TPath::Rebuild, TPath::Rebuild, ParentColumns},
    {"AlwaysRebuild", "parent", [](TSQLiteTableInfo* t) { AddColumn(t, "added", "TEXT"); }, TPath::Rebuild,
     TPath::Rebuild, ParentColumns, true},
    {"RebuildCascadingChild",
     "child",
     [](TSQLiteTableInfo* t) { Column(t, "v")->SetSQLType("BLOB"); },
     TPath::Rebuild,
     TPath::Rebuild,
     {{"id", "id"}, {"parent_id", "parent_id"}, {"v", "v"}}},
};

class TableEdits : public EditorBase, public ::testing::WithParamInterface<std::tuple<QString, TEditCase>>
{
protected:
    void SetUp() override
    {
        if (!Start(std::get<0>(GetParam())))
            GTEST_SKIP() << std::get<0>(GetParam()).toStdString() << " cannot be loaded here";
    }
    const std::tuple<QString, TEditCase>& GetTuple() const { return GetParam(); }

    QStringList KeptValues(const QString& table, const QList<QPair<QString, QString>>& kept, bool after)
    {
        QStringList parts;
        for (const auto& pair : kept)
            parts.append(QStringLiteral("quote(%1)").arg(QuoteIdentifier(after ? pair.second : pair.first)));
        return Values(QStringLiteral("SELECT %1 FROM %2 ORDER BY 1")
                          .arg(parts.join(QStringLiteral(" || '|' || ")), QuoteIdentifier(table)));
    }

    // The dump without the edited table's rows and schema rows.
    QStringList OtherTables(const QString& table)
    {
        QStringList dump;
        bool skipping = false;
        for (const QString& line : Dump()) {
            if (line.startsWith(QStringLiteral("== ")))
                skipping = line == QStringLiteral("== ") + table;
            const bool own = line.contains(u'|') && line.section(u'|', 2, 2) == table;
            if (!skipping && !own)
                dump.append(line);
        }
        return dump;
    }
};

TEST_P(TableEdits, KeepEveryValueAndLeaveTheFileSound)
{
    const QString engine = std::get<0>(GetTuple());
    const TEditCase& edit = std::get<1>(GetTuple());
    AlwaysRebuildTables = edit.AlwaysRebuild;
    Open(Fixture);
    const QString table = QString::fromLatin1(edit.Table);
    const QStringList keptBefore = KeptValues(table, edit.Kept, false);
    const QStringList othersBefore = OtherTables(table);
    const QStringList sequenceBefore =
        Values(QStringLiteral("SELECT name || '=' || seq FROM sqlite_sequence"));

    const QStringList strings = ScriptFor(table, edit.Edit);
    const TPath expected = engine == SystemEngine ? edit.OnSystem : edit.OnCipher;
    EXPECT_EQ(FEditor->GetScriptRebuildsTable(), expected == TPath::Rebuild) << Joined(strings).toStdString();
    const QString destScript = FDest->GetGeneratedSQL();

    ASSERT_EQ(RunScript(strings), QString()) << Joined(strings).toStdString();
    ExpectSound();
    EXPECT_EQ(KeptValues(table, edit.Kept, true), keptBefore);
    EXPECT_EQ(OtherTables(table), othersBefore);
    EXPECT_EQ(Values(QStringLiteral("SELECT name || '=' || seq FROM sqlite_sequence")), sequenceBefore);
    if (engine == SystemEngine) {
        EXPECT_EQ(FDb->GetStringValue(QStringLiteral("PRAGMA legacy_alter_table")), QStringLiteral("0"));
    }
    TSQLiteTableInfo* reread = Find(table);
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->GetGeneratedSQL(), destScript);
}

std::string EditCaseName(const ::testing::TestParamInfo<std::tuple<QString, TEditCase>>& info)
{
    return std::string(std::get<1>(info.param).Label) +
           (std::get<0>(info.param) == SystemEngine ? "_SQLite" : "_SQLCipher");
}

INSTANTIATE_TEST_SUITE_P(Cases, TableEdits,
                         ::testing::Combine(::testing::Values(SystemEngine, CipherEngine),
                                            ::testing::ValuesIn(EditCases)),
                         EditCaseName);

// --- Scripts that fail -------------------------------------------------------------

struct TFailCase
{
    const char* Label;
    const char* Table;
    std::function<void(TSQLiteTableInfo*)> Edit;
    bool SystemEngineOnly; // the older engine has no check that refuses it
    const char* ErrorPart;
};

const TFailCase FailCases[] = {
    {"DuplicatesUnderUniqueIgnore", "child",
     [](TSQLiteTableInfo* t) {
         Column(t, "v")->SetUnique(true);
         Column(t, "v")->SetUniqueConflictClause("IGNORE");
     },
     false, "UNIQUE constraint failed"},
    {"NullsUnderNotNull", "parent", [](TSQLiteTableInfo* t) { Column(t, "note")->SetNotNull(true); }, false,
     "NOT NULL constraint failed"},
    {"DropOfAColumnAViewUses", "parent", [](TSQLiteTableInfo* t) { DropColumn(t, "extra"); }, true,
     "error in view parent_names"},
};

class FailingScripts : public EditorBase, public ::testing::WithParamInterface<std::tuple<QString, TFailCase>>
{
protected:
    void SetUp() override
    {
        if (!Start(std::get<0>(GetParam())))
            GTEST_SKIP() << std::get<0>(GetParam()).toStdString() << " cannot be loaded here";
    }
};

TEST_P(FailingScripts, LeaveTheFileExactlyAsItWas)
{
    const TFailCase& edit = std::get<1>(GetParam());
    if (edit.SystemEngineOnly && !IsSystemEngine())
        GTEST_SKIP() << "this engine has no check that refuses the change";
    Open(Fixture);
    const QStringList before = Dump();
    const QStringList strings = ScriptFor(QString::fromLatin1(edit.Table), edit.Edit);
    ASSERT_FALSE(strings.isEmpty());
    const QString error = RunScript(strings);
    EXPECT_TRUE(error.contains(QString::fromLatin1(edit.ErrorPart))) << error.toStdString();
    EXPECT_EQ(Dump(), before);
    ExpectSound();
}

std::string FailCaseName(const ::testing::TestParamInfo<std::tuple<QString, TFailCase>>& info)
{
    return std::string(std::get<1>(info.param).Label) +
           (std::get<0>(info.param) == SystemEngine ? "_SQLite" : "_SQLCipher");
}

INSTANTIATE_TEST_SUITE_P(Cases, FailingScripts,
                         ::testing::Combine(::testing::Values(SystemEngine, CipherEngine),
                                            ::testing::ValuesIn(FailCases)),
                         FailCaseName);

class BrokenViewRename : public EditorTest
{};

TEST_P(BrokenViewRename, ExplainsWhyAndChangesNothing)
{
    if (!IsSystemEngine())
        GTEST_SKIP() << "this engine renames without checking views";
    Open(Fixture +
         QStringLiteral("CREATE TABLE gone(x); CREATE VIEW broken AS SELECT x FROM gone; DROP TABLE gone;"));
    const QStringList before = Dump();
    const QStringList strings = ScriptFor(
        QStringLiteral("parent"), [](TSQLiteTableInfo* t) { t->SetTableName(QStringLiteral("parent2")); });
    const QString error = RunScript(strings);
    EXPECT_EQ(Dump(), before);
    ExpectSound();
    const QString engineText = error.section(QStringLiteral("\r\n"), 0, 0);
    EXPECT_EQ(FormatBrokenObjectMessage(error, true),
              QStringLiteral("This change was not applied, because another object in the database no longer "
                             "works:\r\n\r\n    ") +
                  TrimBlanks(error) +
                  QStringLiteral(
                      "\r\n\r\nRenaming carries the new name into every view and trigger that refers to "
                      "the old one, and SQLite cannot do that while any of them is broken.\r\n\r\nCorrect "
                      "or drop the object named above, then try again. Nothing has been changed."));
    EXPECT_TRUE(engineText.contains(QStringLiteral("error in view broken"))) << error.toStdString();
    EXPECT_EQ(FormatBrokenObjectMessage(error, false), QString());
    EXPECT_EQ(FormatBrokenObjectMessage(QStringLiteral("UNIQUE constraint failed: t.a"), true), QString());
}

DORVANE_EDITOR_ENGINES(BrokenViewRename);

// --- AUTOINCREMENT ---------------------------------------------------------------------

class AutoincrementRebuild : public EditorTest
{
protected:
    // Rebuilds the table by a change of a column's type, then inserts one row.
    qint64 NextIdAfterRebuild(const QString& table, const QString& column)
    {
        const QStringList strings =
            ScriptFor(table, [&](TSQLiteTableInfo* t) { Column(t, column)->SetSQLType("BLOB"); });
        EXPECT_TRUE(FEditor->GetScriptRebuildsTable());
        EXPECT_EQ(RunScript(strings), QString());
        ExpectSound();
        FDb->Execute(QStringLiteral("INSERT INTO %1(%2) VALUES ('new')")
                         .arg(QuoteIdentifier(table), QuoteIdentifier(column)));
        return FDb->GetStringValue(QStringLiteral("SELECT max(id) FROM %1").arg(QuoteIdentifier(table)))
            .toLongLong();
    }
};

TEST_P(AutoincrementRebuild, KeepsTheSequenceOfDeletedIds)
{
    // Ids 1 and 2 are left of three.
    Open(Fixture);
    EXPECT_EQ(NextIdAfterRebuild(QStringLiteral("parent"), QStringLiteral("name")), 4);
}

TEST_P(AutoincrementRebuild, KeepsTheSequenceOfAnEmptyTable)
{
    Open(QStringLiteral("CREATE TABLE e(id INTEGER PRIMARY KEY AUTOINCREMENT, v TEXT);"
                        "INSERT INTO e(v) VALUES (1), (2), (3), (4), (5); DELETE FROM e;"));
    EXPECT_EQ(NextIdAfterRebuild(QStringLiteral("e"), QStringLiteral("v")), 6);
}

TEST_P(AutoincrementRebuild, AddingItStoresNoNullSequence)
{
    Open(QStringLiteral(
        "CREATE TABLE plain(id INTEGER PRIMARY KEY, v TEXT); INSERT INTO plain VALUES (7, 'a');"));
    const QStringList strings = ScriptFor(QStringLiteral("plain"), [](TSQLiteTableInfo* t) {
        t->GetPrimaryKeyColumns()->Items(0)->SetAutoincrement(true);
    });
    ASSERT_EQ(RunScript(strings), QString()) << Joined(strings).toStdString();
    ExpectSound();
    EXPECT_EQ(Values(QStringLiteral("SELECT count(*) FROM sqlite_sequence WHERE seq IS NULL")),
              QStringList{"0"});
    FDb->Execute(QStringLiteral("INSERT INTO plain(v) VALUES ('b')"));
    EXPECT_EQ(Values(QStringLiteral("SELECT id FROM plain ORDER BY id")), QStringList({"7", "8"}));
}

DORVANE_EDITOR_ENGINES(AutoincrementRebuild);

} // namespace
