// The table editor's scripts run on real files: every kept value survives, the file stays
// sound, and a script that fails leaves the file exactly as it was.
#include "Kiv.SQLite3.Editor.Table.h"

#include "EditorTestSupport.h"

#include <QFile>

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
    "INSERT INTO child VALUES (1, 1, 'dup'), (2, 2, 'dup'), (3, NULL, NULL);\n"
    "CREATE TABLE kv(k TEXT PRIMARY KEY, v) WITHOUT ROWID;\n"
    "INSERT INTO kv VALUES ('ä', x'00'), ('', NULL), ('long', printf('%.*c', 5000, 'z'));\n");

// Finds a field by its exact name, case included, and gives null if there is none. The edits below
// use the result unchecked, so the name must be one the table has at that moment, after any rename
// made earlier in the same edit. The field still belongs to the table.
TSQLiteFieldInfo* Column(TSQLiteTableInfo* table, const QString& name)
{
    for (int i = 0; i < table->GetFields()->Count(); ++i)
        if (table->GetFields()->Items(i)->GetFieldName() == name)
            return static_cast<TSQLiteFieldInfo*>(table->GetFields()->Items(i));
    return nullptr;
}

// Appends the field, so existing columns keep their indexes. The default goes in as SQL text, not
// as a value: "0", "CURRENT_TIMESTAMP" and "(1 + 1)" are passed as they would stand after DEFAULT,
// and a string would need its own quotes.
void AddColumn(TSQLiteTableInfo* table, const QString& name, const QString& type,
               const QString& defaultValue = {})
{
    auto* field = new TSQLiteFieldInfo;
    field->SetFieldName(name);
    field->SetSQLType(type);
    field->SetDefaultValue(defaultValue);
    table->GetFields()->Add(TOwned<TBaseFieldInfo>(field));
}

// Only names the key column. It does not create the field, so each edit that introduces a new key
// calls AddColumn with the same name first.
void MakePrimaryKey(TSQLiteTableInfo* table, const QString& name)
{
    auto* column = new TSQLitePrimaryKeyFieldInfo;
    column->SetFieldName(name);
    table->GetPrimaryKeyColumns()->Add(TOwned<TSQLitePrimaryKeyFieldInfo>(column));
}

// Matches the exact name. A name the table does not have leaves it unchanged and raises no error.
void DropColumn(TSQLiteTableInfo* table, const QString& name)
{
    for (int i = 0; i < table->GetFields()->Count(); ++i)
        if (table->GetFields()->Items(i)->GetFieldName() == name)
            table->GetFields()->Delete(i);
}

// The route a script is expected to take: ALTER TABLE on the table in place, or a new table that
// the rows are copied into. The tests compare it with GetScriptRebuildsTable.
enum class TPath
{
    Alter,
    Rebuild,
};

// One edit and what must come of it. EditCases fills the members by position and RebuildCases by
// designators, which C++ accepts only in the order of declaration, so moving a member affects both
// arrays.
struct TEditCase
{
    const char* Label;
    const char* Table;
    std::function<void(TSQLiteTableInfo*)> Edit;
    // The two paths differ where an engine lacks an ALTER TABLE form. Dropping or renaming a plain
    // column is an Alter on the system engine and a Rebuild on the cipher one.
    TPath OnSystem;
    TPath OnCipher;
    // The columns whose values must survive, as stored name and new name.
    QList<QPair<QString, QString>> Kept;
    // Copied into AlwaysRebuildTables before the script is made. The AlwaysRebuild case repeats
    // the edit of AddNullableColumn, so the setting alone turns Alter into Rebuild.
    bool AlwaysRebuild = false;
    // More of the file, made after the fixture; generated columns need the newer engine.
    const char* Setup = "";
    // The test skips such a case on the other engine before it opens the file, since Setup itself
    // would not compile there.
    bool SystemEngineOnly = false;
    // The table's name after the script, when the edit renames it.
    const char* NewName = nullptr;
};

// Pairs each column of parent with itself, for edits that rename nothing. EditCases copies this
// list while it is being initialized, so the list has to stand above it in the same source file.
const QList<QPair<QString, QString>> ParentColumns = {
    {"id", "id"}, {"name", "name"}, {"note", "note"}, {"data", "data"}, {"extra", "extra"}};

// Leaves out the dropped column, or keeps its place under the new name: Without("note", "remark")
// gives id, name, note to remark, data, extra. The place matters because KeptValues joins the
// values in list order both before and after the edit.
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

// The expected paths follow what ADD COLUMN and DROP COLUMN accept. A constant default can be
// added in place, CURRENT_TIMESTAMP cannot. SQLite refuses to drop an indexed column, and note is
// in parent_extra, so even the Alter path has to take that index away first. name is used by the
// trigger parent_ins, which leaves only the rebuild.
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
    {"ChainedRenames",
     "parent",
     [](TSQLiteTableInfo* t) {
         // extra has to move away first. If note took the name at once, two fields would be called
         // extra and Column would find the former note, which stands earlier. The script faces the
         // same order: renaming note first would meet a name still in use.
         Column(t, "extra")->SetFieldName("extra2");
         Column(t, "note")->SetFieldName("extra");
     },
     TPath::Alter,
     TPath::Rebuild,
     {{"id", "id"}, {"name", "name"}, {"note", "extra"}, {"data", "data"}, {"extra", "extra2"}}},
    {"RebuildWithoutRowid",
     "kv",
     [](TSQLiteTableInfo* t) { Column(t, "v")->SetSQLType("BLOB"); },
     TPath::Rebuild,
     TPath::Rebuild,
     {{"k", "k"}, {"v", "v"}}},
    {"RebuildCascadingChild",
     "child",
     [](TSQLiteTableInfo* t) { Column(t, "v")->SetSQLType("BLOB"); },
     TPath::Rebuild,
     TPath::Rebuild,
     {{"id", "id"}, {"parent_id", "parent_id"}, {"v", "v"}}},
    // Columns that ADD COLUMN cannot add, or adds only in part.
    {"AddUniqueColumn", "parent",
     [](TSQLiteTableInfo* t) {
         AddColumn(t, "code", "TEXT");
         // ADD COLUMN refuses a UNIQUE column. The rebuild succeeds on the existing rows because
         // each gets NULL in code, and a unique column takes any number of NULLs.
         Column(t, "code")->SetUnique(true);
     },
     TPath::Rebuild, TPath::Rebuild, ParentColumns},
    {"AddPrimaryKeyColumn",
     "tags",
     [](TSQLiteTableInfo* t) {
         AddColumn(t, "id", "INTEGER");
         // An INTEGER PRIMARY KEY is another name for the rowid, so the old rowids must turn up as
         // id. Setup deletes the second of four rows, which leaves 1, 3 and 4; rows numbered
         // afresh would get 1, 2 and 3 and fail the comparison.
         MakePrimaryKey(t, "id");
     },
     TPath::Rebuild,
     TPath::Rebuild,
     {{"rowid", "id"}, {"label", "label"}, {"n", "n"}},
     false,
     "CREATE TABLE tags(label TEXT, n INTEGER);\n"
     "INSERT INTO tags VALUES ('\xc3\xa4', 1), (NULL, 2), ('x\ny', NULL), ('', x'00');\n"
     "DELETE FROM tags WHERE n = 2;\n"},
    {"AddGeneratedColumn", "parent",
     [](TSQLiteTableInfo* t) {
         AddColumn(t, "name_length", "INTEGER");
         Column(t, "name_length")->SetGeneratedExpr("LENGTH ([name])");
         // STORED is what rules out ADD COLUMN, which accepts only VIRTUAL generated columns.
         Column(t, "name_length")->SetGeneratedStorage("STORED");
     },
     TPath::Rebuild, TPath::Rebuild, ParentColumns, false, "", true},
    // Neither name is free while the other is taken, so no order of renames works.
    {"ExchangeTwoColumnNames",
     "parent",
     [](TSQLiteTableInfo* t) {
         // swap exists only while the edit runs, so that Column can tell the two fields apart. The
         // planner sees the end result, note to extra and extra to note, and the values must have
         // followed their columns.
         Column(t, "note")->SetFieldName("swap");
         Column(t, "extra")->SetFieldName("note");
         Column(t, "swap")->SetFieldName("extra");
     },
     TPath::Rebuild,
     TPath::Rebuild,
     {{"id", "id"}, {"name", "name"}, {"note", "extra"}, {"data", "data"}, {"extra", "note"}}},
    // The engine computes generated columns itself: the copy must leave them out.
    {"RebuildATableWithGeneratedColumns",
     "gen",
     [](TSQLiteTableInfo* t) { Column(t, "a")->SetSQLType("BIGINT"); },
     TPath::Rebuild,
     TPath::Rebuild,
     {{"a", "a"}, {"b", "b"}, {"c", "c"}, {"d", "d"}},
     false,
     "CREATE TABLE gen(a INTEGER, b TEXT, c INTEGER GENERATED ALWAYS AS (a * 2) STORED,\n"
     "    d TEXT AS (upper(b) || '\xc3\xbc') VIRTUAL);\n"
     "INSERT INTO gen(a, b) VALUES (1, '\xc3\xa4\nz'), (NULL, NULL), (3, '');\n",
     true},
};

// Columns that block ALTER TABLE DROP COLUMN, each in a place of its own.
const char* const WideTable =
    "CREATE TABLE wide(k TEXT PRIMARY KEY, u TEXT, f INTEGER REFERENCES parent(id), w INTEGER, c INTEGER,\n"
    "    v TEXT, UNIQUE (u), CHECK (c IS NULL OR c >= 0));\n"
    "CREATE INDEX wide_v ON wide(v) WHERE w > 0;\n"
    "INSERT INTO wide VALUES ('\xc3\xa4', 'u1', 1, 1, 0, 'x\ny'), ('', NULL, NULL, NULL, NULL, NULL),\n"
    "    ('k3', 'u3', 2, -1, 5, x'00');\n";

// The same identity pairs for the wide table. Like ParentColumns, they must be initialized before
// the case array that uses them.
const QList<QPair<QString, QString>> WideColumns = {{"k", "k"}, {"u", "u"}, {"f", "f"},
                                                    {"w", "w"}, {"c", "c"}, {"v", "v"}};

// As Without, but for drops only. The remaining columns keep their order, so the joined values
// stay comparable.
QList<QPair<QString, QString>> WideWithout(const QString& column)
{
    QList<QPair<QString, QString>> kept;
    for (const auto& pair : WideColumns)
        if (pair.first != column)
            kept.append(pair);
    return kept;
}

// Deleting the second row leaves the rowids 1, 3 and 4. The gap lets a case that compares rowid
// notice a copy that renumbers the rows.
const char* const TagsTable =
    "CREATE TABLE tags(label TEXT, n INTEGER);\n"
    "CREATE INDEX tags_n ON tags(n);\n"
    "INSERT INTO tags VALUES ('\xc3\xa4', 1), (NULL, 2), ('x\ny', NULL), ('', x'00');\n"
    "DELETE FROM tags WHERE n = 2;\n";

// Edits that only a rebuild can make, each taking another way through the planner or the
// copy.
const TEditCase RebuildCases[] = {
    {.Label = "AddColumnWithExpressionDefault",
     .Table = "parent",
     .Edit = [](TSQLiteTableInfo* t) { AddColumn(t, "two", "INTEGER", "(1 + 1)"); },
     .OnSystem = TPath::Rebuild,
     .OnCipher = TPath::Rebuild,
     .Kept = ParentColumns},
    {.Label = "AddReferencingColumnWithDefault",
     .Table = "child",
     .Edit =
         [](TSQLiteTableInfo* t) {
             // ADD COLUMN cannot take a REFERENCES column with a default other than NULL while
             // foreign keys are enforced. The default 1 matches an existing parent row, so the
             // rebuilt table has no dangling reference.
             AddColumn(t, "other", "INTEGER", "1");
             auto* key = new TSQLiteForeignKeyInfo;
             key->SetChildKey({QStringLiteral("other")});
             key->SetParentTableName(QStringLiteral("parent"));
             key->SetParentKey({QStringLiteral("id")});
             t->GetForeignKeys()->Add(TOwned<TSQLiteForeignKeyInfo>(key));
         },
     .OnSystem = TPath::Rebuild,
     .OnCipher = TPath::Rebuild,
     .Kept = {{"id", "id"}, {"parent_id", "parent_id"}, {"v", "v"}}},
    {.Label = "DropPrimaryKeyColumn",
     .Table = "wide",
     .Edit = [](TSQLiteTableInfo* t) { DropColumn(t, "k"); },
     .OnSystem = TPath::Rebuild,
     .OnCipher = TPath::Rebuild,
     .Kept = WideWithout("k"),
     .Setup = WideTable},
    {.Label = "DropColumnOfAUniqueConstraint",
     .Table = "wide",
     .Edit = [](TSQLiteTableInfo* t) { DropColumn(t, "u"); },
     .OnSystem = TPath::Rebuild,
     .OnCipher = TPath::Rebuild,
     .Kept = WideWithout("u"),
     .Setup = WideTable},
    {.Label = "DropForeignKeyColumn",
     .Table = "wide",
     .Edit = [](TSQLiteTableInfo* t) { DropColumn(t, "f"); },
     .OnSystem = TPath::Rebuild,
     .OnCipher = TPath::Rebuild,
     .Kept = WideWithout("f"),
     .Setup = WideTable},
    {.Label = "DropColumnOfAnIndexCondition",
     .Table = "wide",
     .Edit =
         [](TSQLiteTableInfo* t) {
             DropColumn(t, "w");
             // The index wide_v is on v, but its condition is w > 0. Once w is gone that condition
             // cannot compile, so the edit gives the index another one and it can be made again on
             // the new table.
             static_cast<TSQLiteIndexInfo*>(t->GetIndexes()->Items(0))
                 ->SetWhere(QStringLiteral("v IS NOT NULL"));
         },
     .OnSystem = TPath::Rebuild,
     .OnCipher = TPath::Rebuild,
     .Kept = WideWithout("w"),
     .Setup = WideTable},
    {.Label = "DropColumnOfACheck",
     .Table = "wide",
     .Edit =
         [](TSQLiteTableInfo* t) {
             DropColumn(t, "c");
             // The only CHECK of the table names c. It has to go together with the column, or the
             // new CREATE TABLE would refer to a column it does not have.
             t->GetCheckConstraints()->Delete(0);
         },
     .OnSystem = TPath::Rebuild,
     .OnCipher = TPath::Rebuild,
     .Kept = WideWithout("c"),
     .Setup = WideTable},
    {.Label = "DropColumnOfAGeneratedExpression",
     .Table = "gen",
     .Edit =
         [](TSQLiteTableInfo* t) {
             // c is computed as a * 2, so a can go only if c goes too. d depends on b alone and
             // stays; its values are computed again in the new table and must equal the old ones.
             DropColumn(t, "c");
             DropColumn(t, "a");
         },
     .OnSystem = TPath::Rebuild,
     .OnCipher = TPath::Rebuild,
     .Kept = {{"b", "b"}, {"d", "d"}},
     .Setup = "CREATE TABLE gen(a INTEGER, b TEXT, c INTEGER GENERATED ALWAYS AS (a * 2) STORED,\n"
              "    d TEXT AS (upper(b) || '\xc3\xbc') VIRTUAL);\n"
              "INSERT INTO gen(a, b) VALUES (1, '\xc3\xa4\nz'), (NULL, NULL), (3, '');\n",
     .SystemEngineOnly = true},
    // Never an ALTER TABLE: SQLite takes a name that differs only in case for the same one.
    {.Label = "RenameInCaseOnlyWithAStructuralChange",
     .Table = "parent",
     .Edit =
         [](TSQLiteTableInfo* t) {
             // Only the case of the name changes, and the added column makes this more than a
             // rename. NewName lets the test check that the stored name is exactly PARENT,
             // although SQLite would find the table under either spelling.
             t->SetTableName(QStringLiteral("PARENT"));
             AddColumn(t, "added", "TEXT");
         },
     .OnSystem = TPath::Rebuild,
     .OnCipher = TPath::Rebuild,
     .Kept = ParentColumns,
     .NewName = "PARENT"},
    {.Label = "RenameWithAnIndexChange",
     .Table = "tags",
     .Edit =
         [](TSQLiteTableInfo* t) {
             t->SetTableName(QStringLiteral("labels"));
             // The new condition on tags_n is the change beside the rename. The case also compares
             // rowid, so the rows 1, 3 and 4 must keep their numbers under the new table name.
             static_cast<TSQLiteIndexInfo*>(t->GetIndexes()->Items(0))->SetWhere(QStringLiteral("n > 0"));
         },
     .OnSystem = TPath::Rebuild,
     .OnCipher = TPath::Rebuild,
     .Kept = {{"rowid", "rowid"}, {"label", "label"}, {"n", "n"}},
     .Setup = TagsTable,
     .NewName = "labels"},
    {.Label = "RowidTableBecomesWithoutRowid",
     .Table = "child",
     .Edit = [](TSQLiteTableInfo* t) { t->SetWithoutRowID(true); },
     .OnSystem = TPath::Rebuild,
     .OnCipher = TPath::Rebuild,
     .Kept = {{"id", "id"}, {"parent_id", "parent_id"}, {"v", "v"}}},
    {.Label = "WithoutRowidTableGetsARowid",
     .Table = "kv",
     .Edit = [](TSQLiteTableInfo* t) { t->SetWithoutRowID(false); },
     .OnSystem = TPath::Rebuild,
     .OnCipher = TPath::Rebuild,
     .Kept = {{"k", "k"}, {"v", "v"}}},
    // No column is left to copy: the new table starts empty, and the old one still goes.
    {.Label = "EveryColumnReplaced",
     .Table = "kv",
     .Edit =
         [](TSQLiteTableInfo* t) {
             DropColumn(t, "v");
             DropColumn(t, "k");
             AddColumn(t, "key2", "TEXT");
             // kv is WITHOUT ROWID, and such a table must have a primary key. key2 therefore takes
             // over the part of k, which the edit has just dropped.
             MakePrimaryKey(t, "key2");
         },
     .OnSystem = TPath::Rebuild,
     .OnCipher = TPath::Rebuild,
     .Kept = {}},
    // rowid, _rowid_ and oid are all columns: there is no rowid to copy by.
    {.Label = "TableNamingEveryRowidAlias",
     .Table = "aliases",
     .Edit = [](TSQLiteTableInfo* t) { Column(t, "oid")->SetSQLType("TEXT"); },
     .OnSystem = TPath::Rebuild,
     .OnCipher = TPath::Rebuild,
     .Kept = {{"rowid", "rowid"}, {"_rowid_", "_rowid_"}, {"oid", "oid"}},
     .Setup = "CREATE TABLE aliases(rowid TEXT, _rowid_ INTEGER, oid BLOB);\n"
              "INSERT INTO aliases VALUES ('\xc3\xa4', 10, x'01'), (NULL, NULL, NULL), ('', 3, 'x\ny');\n"},
};

// Runs each edit on real data and compares three things apart: the kept values of the edited
// table, everything else in the file, and the AUTOINCREMENT sequences. A loss in one of them
// cannot be hidden by an expected change in another.
class TableEdits : public EngineCases<TEditCase>
{
protected:
    const std::tuple<QString, TEditCase>& GetTuple() const { return GetParam(); }

    // Reads the kept columns under their old names, or with after set under their new ones, as one
    // text per row. quote() keeps NULL, an empty string and an empty blob apart: NULL, '' and X''.
    // Ordering by that text makes the result independent of the order in which rows were copied.
    QStringList KeptValues(const QString& table, const QList<QPair<QString, QString>>& kept, bool after)
    {
        // With no column to read, the SELECT would have an empty list and fail to compile. The
        // test checks such a case by the row count instead.
        if (kept.isEmpty())
            return {};
        QStringList parts;
        for (const auto& pair : kept)
            parts.append(QStringLiteral("quote(%1)").arg(QuoteIdentifier(after ? pair.second : pair.first)));
        return Values(QStringLiteral("SELECT %1 FROM %2 ORDER BY 1")
                          .arg(parts.join(QStringLiteral(" || '|' || ")), QuoteIdentifier(table)));
    }

    // The dump without the edited table's rows (under its old or new name), its schema
    // rows, the views and the sequences (compared apart, since they follow the name).
    QStringList OtherTables(const QString& table, const QString& newName)
    {
        // SQLite treats table names without regard to case, so parent and PARENT must count as the
        // same table when a rename changes only the case.
        const auto isEdited = [&](const QString& name) {
            return name.compare(table, Qt::CaseInsensitive) == 0 ||
                   name.compare(newName, Qt::CaseInsensitive) == 0;
        };
        QStringList dump;
        // A line starting with "== " opens the block of one table. The flag set there holds for
        // the rows that follow, until the next such line sets it anew.
        bool skipping = false;
        for (const QString& line : Dump()) {
            if (line.startsWith(QStringLiteral("== ")))
                skipping = isEdited(line.mid(3)) || line == QStringLiteral("== sqlite_sequence");
            // A rename carries the new column name into the views that use it.
            const bool own = line.contains(u'|') &&
                             (isEdited(line.section(u'|', 2, 2)) || line.startsWith(QStringLiteral("view|")));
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
    if (edit.SystemEngineOnly && engine != SystemEngine)
        GTEST_SKIP() << "this engine has no generated columns";
    // Set in each case, false included, and before the editor is asked for a script.
    AlwaysRebuildTables = edit.AlwaysRebuild;
    // The fixture comes first because a Setup may build on it: wide has a foreign key to parent.
    // The byte escapes in the Setup texts are UTF-8, hence fromUtf8.
    Open(Fixture + QString::fromUtf8(edit.Setup));
    const QString table = QString::fromLatin1(edit.Table);
    const QString newName = edit.NewName ? QString::fromLatin1(edit.NewName) : table;
    // Both snapshots have to be taken before the script runs, under the old name and the stored
    // column names.
    const QStringList keptBefore = KeptValues(table, edit.Kept, false);
    const QStringList othersBefore = OtherTables(table, newName);
    // A table's sequence follows it to its new name.
    QStringList sequenceExpected;
    // Only the entry of the edited table takes the new name. The fixture leaves parent=3, since id
    // 3 was used and then deleted, so a rename to PARENT must give PARENT=3. Entries of other
    // tables are expected unchanged.
    for (const QString& line : Values(QStringLiteral("SELECT name || '=' || seq FROM sqlite_sequence")))
        sequenceExpected.append(line.section(u'=', 0, 0) == table ? newName + u'=' + line.section(u'=', 1)
                                                                  : line);

    const QStringList strings = ScriptFor(table, edit.Edit);
    const TPath expected = engine == SystemEngine ? edit.OnSystem : edit.OnCipher;
    EXPECT_EQ(FEditor->GetScriptRebuildsTable(), expected == TPath::Rebuild) << Joined(strings).toStdString();
    // Taken before the script runs, as the statement the design promises. At the end it is
    // compared with the one generated from the table read back from the file.
    const QString destScript = FDest->GetGeneratedSQL();

    // RunScript gives the error text, empty on success. ASSERT ends the case here, since after a
    // failed script the comparisons below would only repeat that failure.
    ASSERT_EQ(RunScript(strings), QString()) << Joined(strings).toStdString();
    ExpectSound();
    if (edit.Kept.isEmpty()) {
        // No old column has a counterpart in the new table, so a copying INSERT would have nothing
        // to select. The new table has to be empty and the script must not try.
        EXPECT_FALSE(Joined(strings).contains(QStringLiteral("INSERT"))) << Joined(strings).toStdString();
        EXPECT_EQ(Values(QStringLiteral("SELECT count(*) FROM ") + QuoteIdentifier(newName)),
                  QStringList{"0"});
    } else {
        EXPECT_EQ(KeptValues(newName, edit.Kept, true), keptBefore);
    }
    EXPECT_EQ(OtherTables(table, newName), othersBefore);
    EXPECT_EQ(Values(QStringLiteral("SELECT name || '=' || seq FROM sqlite_sequence")), sequenceExpected);
    // legacy_alter_table is a setting of the connection and outlives the script. If it stayed on,
    // later renames on this connection would no longer update the references in views and
    // triggers.
    if (engine == SystemEngine) {
        EXPECT_EQ(FDb->GetStringValue(QStringLiteral("PRAGMA legacy_alter_table")), QStringLiteral("0"));
    }
    TSQLiteTableInfo* reread = Find(newName);
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->GetTableName(), newName);
    // Equal texts mean that the file holds the table as designed, with its constraints and column
    // order, and not merely the same values.
    EXPECT_EQ(reread->GetGeneratedSQL(), destScript);
}

DORVANE_EDITOR_ENGINE_CASES(TableEdits, TEditCase, EditCases);
// Pairs every rebuild case with both engines. The same fixture is instantiated twice, so this
// instantiation needs a prefix of its own to keep the test names distinct.
INSTANTIATE_TEST_SUITE_P(Rebuilds, TableEdits,
                         ::testing::Combine(::testing::Values(SystemEngine, CipherEngine),
                                            ::testing::ValuesIn(RebuildCases)),
                         EngineCaseName<TEditCase>);

// --- Scripts that fail -------------------------------------------------------------

struct TFailCase
{
    const char* Label;
    const char* Table;
    std::function<void(TSQLiteTableInfo*)> Edit;
    bool SystemEngineOnly; // the older engine has no check that refuses it
    // Looked for within the error and not compared with the whole of it, so text around the
    // engine's message does not matter.
    const char* ErrorPart;
};

// The fixture's rows make these edits fail: child holds 'dup' twice in v, the first parent row has
// NULL in note, and the view parent_names selects extra.
const TFailCase FailCases[] = {
    {"DuplicatesUnderUniqueIgnore", "child",
     [](TSQLiteTableInfo* t) {
         Column(t, "v")->SetUnique(true);
         // With this clause on the column, a plain INSERT would skip the second 'dup' row and
         // report nothing. The copy has to raise the error instead, since a skipped row would be
         // lost once the old table is dropped.
         Column(t, "v")->SetUniqueConflictClause("IGNORE");
     },
     false, "UNIQUE constraint failed"},
    {"NullsUnderNotNull", "parent", [](TSQLiteTableInfo* t) { Column(t, "note")->SetNotNull(true); }, false,
     "NOT NULL constraint failed"},
    {"DropOfAColumnAViewUses", "parent", [](TSQLiteTableInfo* t) { DropColumn(t, "extra"); }, true,
     "error in view parent_names"},
    // The rebuild copies no value into the new column, and the table has rows.
    {"AddNotNullColumnWithoutDefault", "parent",
     [](TSQLiteTableInfo* t) {
         AddColumn(t, "required", "TEXT");
         // ADD COLUMN cannot add this column either: SQLite refuses NOT NULL without a default
         // that is not NULL.
         Column(t, "required")->SetNotNull(true);
     },
     false, "NOT NULL constraint failed"},
};

// Every byte of the file but the two counters of its header that the engine moves when
// the RELEASE after ROLLBACK TO commits the emptied transaction (the change counter at
// offset 24 and the version-valid-for number at 92): every page must be as it was.
QByteArray FileBytesBesideTheChangeCounter(const QString& path)
{
    QFile file(path);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns one. A file that cannot be opened gives no bytes, so the size check below fails
    // as well.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QByteArray bytes = file.readAll();
    EXPECT_GE(bytes.size(), 100);
    if (bytes.size() >= 100) {
        // Four bytes are replaced by four, so the length and every later offset stay the same and
        // the two readings can be compared byte by byte.
        bytes.replace(24, 4, QByteArray(4, '\0'));
        bytes.replace(92, 4, QByteArray(4, '\0'));
    }
    return bytes;
}

class FailingScripts : public EngineCases<TFailCase>
{};

TEST_P(FailingScripts, LeaveTheFileExactlyAsItWas)
{
    const TFailCase& edit = std::get<1>(GetParam());
    if (edit.SystemEngineOnly && !IsSystemEngine())
        GTEST_SKIP() << "this engine has no check that refuses the change";
    Open(Fixture);
    const QStringList before = Dump();
    // The raw bytes are kept beside the dump because they show more: a page written and later
    // emptied again would leave the dump equal but not the file.
    const QByteArray bytes = FileBytesBesideTheChangeCounter(FFile);
    const QStringList strings = ScriptFor(QString::fromLatin1(edit.Table), edit.Edit);
    // An empty script would change nothing either, and the comparisons below would then prove
    // nothing.
    ASSERT_FALSE(strings.isEmpty());
    const QString error = RunScript(strings);
    EXPECT_TRUE(error.contains(QString::fromLatin1(edit.ErrorPart))) << error.toStdString();
    EXPECT_EQ(Dump(), before);
    EXPECT_EQ(FileBytesBesideTheChangeCounter(FFile), bytes);
    // In SQLite's default journal mode the journal is removed when a transaction ends. One still
    // lying beside the file would mean that the failed script left its transaction open.
    EXPECT_FALSE(QFile::exists(FFile + QStringLiteral("-journal")));
    ExpectSound();
}

DORVANE_EDITOR_ENGINE_CASES(FailingScripts, TFailCase, FailCases);

class BrokenViewRename : public EditorTest
{};

TEST_P(BrokenViewRename, ExplainsWhyAndChangesNothing)
{
    if (!IsSystemEngine())
        GTEST_SKIP() << "this engine renames without checking views";
    // The view is made while gone still exists and is broken by the drop. Nothing in it refers to
    // parent, yet renaming parent fails, because SQLite checks every view and trigger when it
    // carries a new name through the schema.
    Open(Fixture +
         QStringLiteral("CREATE TABLE gone(x); CREATE VIEW broken AS SELECT x FROM gone; DROP TABLE gone;"));
    const QStringList before = Dump();
    const QByteArray bytes = FileBytesBesideTheChangeCounter(FFile);
    const QStringList strings = ScriptFor(
        QStringLiteral("parent"), [](TSQLiteTableInfo* t) { t->SetTableName(QStringLiteral("parent2")); });
    const QString error = RunScript(strings);
    EXPECT_EQ(Dump(), before);
    EXPECT_EQ(FileBytesBesideTheChangeCounter(FFile), bytes);
    ExpectSound();
    // Only the first line of the error is searched for the name of the broken view, while the
    // message below is expected to quote the whole error, trimmed.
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
    // The explanation belongs to one combination only. The same error with false gives an empty
    // text, and so does another error with true, so a caller can tell from an empty result that
    // there is nothing to explain.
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
        // The type change is there only to force this path. If the table were altered in place,
        // its sequence would never be at risk and the id below would show nothing.
        EXPECT_TRUE(FEditor->GetScriptRebuildsTable());
        EXPECT_EQ(RunScript(strings), QString());
        ExpectSound();
        // The insert names just the one column, so the engine has to choose the id. AUTOINCREMENT
        // gives a number above all earlier ones, which is why max(id) then finds the new row.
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
    // The sequence stands at 3 although the largest id left is 2. Carried over, it gives 4; a
    // sequence taken from the copied rows would hand out 3 again.
    EXPECT_EQ(NextIdAfterRebuild(QStringLiteral("parent"), QStringLiteral("name")), 4);
}

TEST_P(AutoincrementRebuild, KeepsTheSequenceOfAnEmptyTable)
{
    Open(QStringLiteral("CREATE TABLE e(id INTEGER PRIMARY KEY AUTOINCREMENT, v TEXT);"
                        "INSERT INTO e(v) VALUES (1), (2), (3), (4), (5); DELETE FROM e;"));
    // Five ids were used and no row is left, so the copy inserts nothing that could set the
    // sequence. It has to be carried over apart from the rows, or the next id would be 1 instead
    // of 6.
    EXPECT_EQ(NextIdAfterRebuild(QStringLiteral("e"), QStringLiteral("v")), 6);
}

TEST_P(AutoincrementRebuild, AddingItStoresNoNullSequence)
{
    Open(QStringLiteral(
        "CREATE TABLE plain(id INTEGER PRIMARY KEY, v TEXT); INSERT INTO plain VALUES (7, 'a');"));
    const QStringList strings = ScriptFor(QStringLiteral("plain"), [](TSQLiteTableInfo* t) {
        // plain has no entry in sqlite_sequence before the edit. A script that copies the old
        // sequence without allowing for this would store NULL for it.
        t->GetPrimaryKeyColumns()->Items(0)->SetAutoincrement(true);
    });
    ASSERT_EQ(RunScript(strings), QString()) << Joined(strings).toStdString();
    ExpectSound();
    EXPECT_EQ(Values(QStringLiteral("SELECT count(*) FROM sqlite_sequence WHERE seq IS NULL")),
              QStringList{"0"});
    FDb->Execute(QStringLiteral("INSERT INTO plain(v) VALUES ('b')"));
    // The copied row with id 7 sets the sequence, so the next id is 8.
    EXPECT_EQ(Values(QStringLiteral("SELECT id FROM plain ORDER BY id")), QStringList({"7", "8"}));
}

DORVANE_EDITOR_ENGINES(AutoincrementRebuild);

// --- Quoting restore -------------------------------------------------------------------

const QString QuotingFixture = QStringLiteral("CREATE TABLE q(a INTEGER, note TEXT DEFAULT 'a');\n"
                                              "CREATE INDEX q_a ON q(a);\n"
                                              "CREATE VIEW qv AS SELECT a, 'a' AS lit FROM q;\n"
                                              "CREATE TABLE other(a);\n"
                                              "INSERT INTO q VALUES (1, 'ä'), (2, NULL);\n");

// Tests the second step after a rename, which patches the texts SQLite has rewritten. In
// QuotingFixture the column a shares its name with the string literal 'a' in a default and in a
// view, and with a column of the unrelated table other. Replacing by name alone would damage one
// of them.
class QuotingRestore : public EditorTest
{
protected:
    // Each object's stored text behind its name, sorted by name, so one list shows both what was
    // patched and what had to stay.
    QStringList Texts()
    {
        return Values(QStringLiteral("SELECT name || ': ' || sql FROM sqlite_master ORDER BY name"));
    }

    // Every object of the file compiles on a fresh connection.
    void ExpectEveryObjectPrepares()
    {
        // A fresh connection has to parse the stored texts itself. The one that ran the script
        // could still work from the schema it holds in memory and so miss a text that no longer
        // compiles.
        TOwned<TDLSQLiteDatabaseExt> fresh = NewConnection(FDriver, FFile);
        fresh->SetConnected(true);
        QStringList integrity;
        fresh->GetValues(QStringLiteral("PRAGMA integrity_check"), integrity);
        EXPECT_EQ(integrity, QStringList{QStringLiteral("ok")});
        QStringList names;
        fresh->GetValues(QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table', 'view')"),
                         names);
        // Selecting from a view compiles its definition down to the tables it reads, so a wrongly
        // patched name shows up here.
        for (const QString& name : names)
            EXPECT_TRUE(fresh->IsPreparableSQL(QStringLiteral("SELECT * FROM ") + QuoteIdentifier(name)))
                << name.toStdString();
    }
};

TEST_P(QuotingRestore, PutsBracketsBackInTheRowsTheRenameRewrote)
{
    if (!IsSystemEngine())
        GTEST_SKIP() << "this engine cannot rename a column";
    RestoreQuotingStyle = true;
    Open(QuotingFixture);
    // The new name contains a space, so it cannot stand without quotes. SQLite writes it as "x y"
    // in each text it changes, and the configured style asks for [x y].
    const QStringList strings =
        ScriptFor(QStringLiteral("q"), [](TSQLiteTableInfo* t) { Column(t, "a")->SetFieldName("x y"); });
    EXPECT_FALSE(FEditor->GetScriptRebuildsTable());
    // The script ends with the comment that announces the second step, so a reader of the script
    // learns of the patching, whose statements are not in it yet.
    ASSERT_EQ(strings.last(), RestoreQuotingHeader());
    ASSERT_EQ(RunScript(strings), QString());
    QStringList post;
    // Asked for only after the script has run, because the statements are made from the texts
    // SQLite left in the schema.
    FEditor->GetPostApplySQL(post);
    // The table, its index and the view; the other table was not rewritten.
    EXPECT_EQ(post.filter(QStringLiteral("UPDATE ")).size(), 3) << Joined(post).toStdString();
    // Each UPDATE also demands the text it was made from. A row whose text has changed since then
    // does not match and is left alone.
    for (const QString& update : post.filter(QStringLiteral("UPDATE ")))
        EXPECT_TRUE(update.contains(QStringLiteral(" AND [sql] = '"))) << update.toStdString();
    ASSERT_EQ(RunScript(post), QString());
    EXPECT_EQ(Texts(), QStringList({"other: CREATE TABLE other(a)",
                                    "q: CREATE TABLE q([x y] INTEGER, note TEXT DEFAULT 'a')",
                                    "q_a: CREATE INDEX q_a ON q([x y])",
                                    "qv: CREATE VIEW qv AS SELECT [x y], 'a' AS lit FROM q"}));
    ExpectSound();
    ExpectEveryObjectPrepares();
    QStringList again;
    // With all three texts patched there is nothing more to do, so a second call must add no
    // statement.
    FEditor->GetPostApplySQL(again);
    EXPECT_EQ(again, QStringList());
}

TEST_P(QuotingRestore, KeepsAChangeAnotherConnectionMadeMeanwhile)
{
    if (!IsSystemEngine())
        GTEST_SKIP() << "this engine cannot rename a column";
    RestoreQuotingStyle = true;
    Open(QuotingFixture);
    const QStringList strings =
        ScriptFor(QStringLiteral("q"), [](TSQLiteTableInfo* t) { Column(t, "a")->SetFieldName("x y"); });
    ASSERT_EQ(RunScript(strings), QString());
    QStringList post;
    // The statements are fixed at this point, before the other connection replaces the view. The
    // order matters: made afterwards, they would already know the new text.
    FEditor->GetPostApplySQL(post);
    {
        TOwned<TDLSQLiteDatabaseExt> other = NewConnection(FDriver, FFile);
        other->SetConnected(true);
        // The new view has the same name but another text, with double quotes of its own. An
        // UPDATE that went by the name alone would overwrite it with the patched old definition.
        other->Execute(QStringLiteral("DROP VIEW qv; CREATE VIEW qv AS SELECT \"x y\" AS kept FROM q"));
    }
    // The UPDATE for qv now matches no row, which is not an error: the other patches are applied
    // and the view stays as the other connection made it.
    ASSERT_EQ(RunScript(post), QString());
    EXPECT_EQ(Values(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'qv'")),
              QStringList{QStringLiteral("CREATE VIEW qv AS SELECT \"x y\" AS kept FROM q")});
    ExpectSound();
    ExpectEveryObjectPrepares();
}

TEST_P(QuotingRestore, FollowsATableRename)
{
    RestoreQuotingStyle = true;
    Open(QuotingFixture);
    // Both engines can rename a table, so nothing is skipped here, unlike in the column tests. The
    // space in the new name again forces SQLite to quote it.
    const QStringList strings =
        ScriptFor(QStringLiteral("q"), [](TSQLiteTableInfo* t) { t->SetTableName(QStringLiteral("q r")); });
    ASSERT_EQ(strings.last(), RestoreQuotingHeader());
    ASSERT_EQ(RunScript(strings), QString());
    QStringList post;
    FEditor->GetPostApplySQL(post);
    ASSERT_EQ(RunScript(post), QString()) << Joined(post).toStdString();
    // Looks through all stored texts, so the index on the table is covered as well as the table
    // itself.
    for (const QString& text : Texts())
        EXPECT_FALSE(text.contains(QStringLiteral("\"q r\""))) << text.toStdString();
    EXPECT_EQ(Values(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'q r'")),
              QStringList{QStringLiteral("CREATE TABLE [q r](a INTEGER, note TEXT DEFAULT 'a')")});
    ExpectSound();
    // The older engine does not carry a table's new name into views.
    if (IsSystemEngine())
        ExpectEveryObjectPrepares();
}

DORVANE_EDITOR_ENGINES(QuotingRestore);

// --- The editor's own behaviour -----------------------------------------------------

class TableEditorBehaviour : public EditorTest
{};

TEST_P(TableEditorBehaviour, ReevaluatesOnceForABurstOfEdits)
{
    Open(Fixture);
    FSource = Find(QStringLiteral("parent"));
    FDest = CloneOf(FSource);
    // The editor is set up by hand, because the observer has to be in place before the first edit
    // is made.
    FEditor.reset(new TSQLiteTableEditor);
    FEditor->SetSourceTableInfo(FSource);
    FEditor->SetDestTableInfo(FDest.get());
    int scripts = 0;
    // Counts the notifications for ChangeScript and ignores those for other properties, which the
    // same edits may cause.
    struct TCounter : TObject
    {
        int* Count;
        void Changed(TObject*, const QString& name)
        {
            if (name == QLatin1StringView("ChangeScript"))
                ++*Count;
        }
    } counter;
    counter.Count = &scripts;
    FDest->AddObserver(TPropertyChangedEvent(&counter, &TCounter::Changed));
    // The event loop does not run between the ten additions, so the requests for a new script pile
    // up and can be answered by one.
    for (int i = 0; i < 10; ++i)
        AddColumn(FDest.get(), QStringLiteral("c%1").arg(i), QStringLiteral("TEXT"));
    PumpUntil([&] { return scripts > 0; });
    // The condition is never true, so this waits out its limit. A second, late evaluation would
    // arrive in that time and raise the count to 2.
    PumpUntil([] { return false; }, 50);
    // The observer is taken off before counter goes out of scope; a later notification would
    // otherwise call into an object that no longer exists.
    FDest->RemoveObserver(TPropertyChangedEvent(&counter, &TCounter::Changed));
    EXPECT_EQ(scripts, 1);
    EXPECT_TRUE(FEditor->GetModified());
    // c9 is the last column added. Finding it shows that the one evaluation ran after the whole
    // burst and not after its first edit.
    EXPECT_TRUE(FDest->GetChangeScript().contains(QStringLiteral("[c9]")));
}

TEST_P(TableEditorBehaviour, AnUnchangedCopyGivesNoScript)
{
    Open(Fixture);
    const QStringList strings = ScriptFor(QStringLiteral("parent"), [](TSQLiteTableInfo*) {});
    EXPECT_EQ(strings, QStringList());
    // Evaluates at once instead of waiting for events, so that GetModified answers for the present
    // state.
    FEditor->Reevaluate();
    EXPECT_FALSE(FEditor->GetModified());
}

TEST_P(TableEditorBehaviour, ARenameThereAndBackLeavesTheMappingAlone)
{
    Open(Fixture);
    const QStringList strings = ScriptFor(QStringLiteral("parent"), [](TSQLiteTableInfo* t) {
        // The mapping entry of note has to follow both renames. If it stayed behind at the first,
        // the editor would see a dropped column and a new one, and would lose the values.
        Column(t, "note")->SetFieldName("b");
        Column(t, "b")->SetFieldName("note");
    });
    EXPECT_EQ(strings, QStringList());
    bool found = false;
    for (int i = 0; i < FEditor->ColumnMapping().Count(); ++i)
        if (FEditor->ColumnMapping().Items(i)->GetSourceField() == QLatin1StringView("note")) {
            EXPECT_EQ(FEditor->ColumnMapping().Items(i)->GetDestField(), QStringLiteral("note"));
            found = true;
        }
    // Without this the test would also pass if the entry had vanished, since the check inside the
    // loop would then never run.
    EXPECT_TRUE(found);
}

// While the edit leaves two columns with one name, renaming one of them cannot tell which
// entry it was: none moves.
TEST_P(TableEditorBehaviour, ARenameWhileADuplicateBearsTheOldNameMovesNoEntry)
{
    Open(Fixture);
    ScriptFor(QStringLiteral("parent"), [](TSQLiteTableInfo* t) {
        // The edit goes by index because the name becomes ambiguous. Field 4 takes the name note
        // while field 2 still has it, so the entry of extra now leads to note. When field 2
        // becomes remark, two entries lead to note, and note>note stays as it is.
        t->GetFields()->Items(4)->SetFieldName(QStringLiteral("note")); // extra, now a second note
        t->GetFields()->Items(2)->SetFieldName(QStringLiteral("remark"));
    });
    QStringList mapping;
    for (int i = 0; i < FEditor->ColumnMapping().Count(); ++i) {
        const TColumnMapping* entry = FEditor->ColumnMapping().Items(i);
        mapping.append(entry->GetSourceField() + QStringLiteral(">") + entry->GetDestField());
    }
    EXPECT_EQ(mapping,
              QStringList({"rowid>rowid", "id>id", "name>name", "note>note", "data>data", "extra>note"}));
}

TEST_P(TableEditorBehaviour, ACaseOnlyRenameGoesThroughAFreeTemporaryName)
{
    // _dorvane_temp_table_1 is taken by a table of the file, so the script has to pick the next
    // number that is free.
    Open(QStringLiteral(
        "CREATE TABLE Orders(id INTEGER PRIMARY KEY, v); CREATE TABLE _dorvane_temp_table_1(x);"
        "INSERT INTO Orders VALUES (1, 'a');"));
    const QStringList strings = ScriptFor(
        QStringLiteral("Orders"), [](TSQLiteTableInfo* t) { t->SetTableName(QStringLiteral("ORDERS")); });
    // SQLite takes Orders and ORDERS for one name and refuses a direct rename because the table
    // already exists. The detour needs two renames, and the savepoint around them keeps a failure
    // of the second from leaving the temporary name behind.
    EXPECT_EQ(Joined(strings),
              QStringLiteral("PRAGMA [main].legacy_alter_table = off;\r\n"
                             "SAVEPOINT [dorvane_apply_design_transaction];\r\n"
                             "ALTER TABLE [main].[Orders] RENAME TO [_dorvane_temp_table_2];\r\n"
                             "ALTER TABLE [main].[_dorvane_temp_table_2] RENAME TO [ORDERS];\r\n"
                             "RELEASE [dorvane_apply_design_transaction];\r\n"));
    ASSERT_EQ(RunScript(strings), QString());
    EXPECT_EQ(Values(QStringLiteral("SELECT name FROM sqlite_master ORDER BY name")),
              QStringList({"ORDERS", "_dorvane_temp_table_1"}));
}

TEST_P(TableEditorBehaviour, AnUnchangedIndexIsLeftAlone)
{
    Open(Fixture);
    const QStringList strings = ScriptFor(QStringLiteral("parent"), [](TSQLiteTableInfo* t) {
        // Index 1 is parent_extra. parent_name stays as it was and must not appear in the script,
        // and with no rename in it the script does not need the legacy_alter_table line either.
        static_cast<TSQLiteIndexInfo*>(t->GetIndexes()->Items(1))->SetWhere(QStringLiteral("extra > 0"));
    });
    EXPECT_EQ(Joined(strings),
              QStringLiteral("SAVEPOINT [dorvane_apply_design_transaction];\r\n"
                             "DROP INDEX [main].[parent_extra];\r\n"
                             "CREATE INDEX [main].[parent_extra]\r\nON [parent](\r\n  [extra], \r\n  "
                             "[note])\r\nWHERE\r\n  [extra] > 0;\r\n"
                             "RELEASE [dorvane_apply_design_transaction];\r\n"));
    ASSERT_EQ(RunScript(strings), QString());
    ExpectSound();
}

TEST_P(TableEditorBehaviour, RefusesASourceOutsideAnyDatabase)
{
    Open(Fixture);
    TOwned<TSQLiteTableInfo> loose = CloneOf(Find(QStringLiteral("parent")));
    // Without an owner the table cannot be traced to a database. The editor then has no schema to
    // write the statements for and must raise an error.
    loose->SetOwner(nullptr);
    TOwned<TSQLiteTableInfo> dest = CloneOf(loose.get());
    AddColumn(dest.get(), QStringLiteral("added"), QStringLiteral("TEXT"));
    TSQLiteTableEditor editor;
    editor.SetSourceTableInfo(loose.get());
    editor.SetDestTableInfo(dest.get());
    QStringList strings;
    try {
        editor.GetSQL(strings);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_EQ(
            QString::fromUtf8(e.what()),
            QStringLiteral(
                "Cannot write a change script for parent: the table does not belong to an open database."));
    }
    // The error has to come before the first statement is added, so that the caller is not left
    // with half a script.
    EXPECT_EQ(strings, QStringList());
}

TEST_P(TableEditorBehaviour, RenamesTheTableLastInAnAlterScript)
{
    Open(Fixture);
    const QStringList strings = ScriptFor(QStringLiteral("log"), [](TSQLiteTableInfo* t) {
        t->SetTableName(QStringLiteral("journal"));
        AddColumn(t, "at", "TEXT");
    });
    EXPECT_FALSE(FEditor->GetScriptRebuildsTable());
    EXPECT_EQ(Joined(strings), QStringLiteral("PRAGMA [main].legacy_alter_table = off;\r\n"
                                              "SAVEPOINT [dorvane_apply_design_transaction];\r\n"
                                              "ALTER TABLE [main].[log] ADD COLUMN [at] TEXT;\r\n"
                                              "ALTER TABLE [main].[log] RENAME TO [journal];\r\n"
                                              "RELEASE [dorvane_apply_design_transaction];\r\n"));
    ASSERT_EQ(RunScript(strings), QString());
    ExpectSound();
    // log holds three rows because parent_ins fired for each of the three parents the fixture
    // inserts; deleting one of them later took nothing from the log.
    EXPECT_EQ(Values(QStringLiteral("SELECT count(*) FROM journal")), QStringList{"3"});
}

TEST(RestoreQuotingComment, IsNineCommentLines)
{
    EXPECT_EQ(
        RestoreQuotingHeader(),
        QStringLiteral("-- Renaming a table or a column makes SQLite rewrite every CREATE statement\r\n"
                       "-- that mentions it, always double-quoting the new name. Dorvane puts the\r\n"
                       "-- configured quoting style back in the names SQLite substituted -- and only\r\n"
                       "-- those: a name already present in the text, one inside a string literal\r\n"
                       "-- included, is left exactly as it stands. Nothing it does changes what any\r\n"
                       "-- object means.\r\n"
                       "-- It runs as a second transaction once the rename above has been applied,\r\n"
                       "-- because what it patches depends on the schema as it stands afterwards.\r\n"
                       "-- Turn it off under Tools > Options > Code generation > Quote identifiers.\r\n"));
}

DORVANE_EDITOR_ENGINES(TableEditorBehaviour);

// --- Other databases of the connection ----------------------------------------------

class OtherDatabases : public EditorTest
{};

TEST_P(OtherDatabases, RebuildTablesOfAttachedAndTemporaryDatabasesInPlace)
{
    Open(Fixture);
    const QString auxFile = MakeFile(FDriver, QStringLiteral("aux.db"),
                                     QStringLiteral("CREATE TABLE at(a INTEGER, b TEXT);"
                                                    "INSERT INTO at VALUES (1, 'ä\nx'), (NULL, '');"));
    FDb->Execute(QStringLiteral("ATTACH DATABASE '%1' AS aux").arg(auxFile));
    FDb->Execute(
        QStringLiteral("CREATE TEMP TABLE tt(a INTEGER, b BLOB); INSERT INTO temp.tt VALUES (2, x'01')"));
    // The attached and the temporary table were created after Open, so the model has to be read
    // again before ScriptFor can find them.
    FModel->Refresh();
    for (const QString& table : {QStringLiteral("aux.at"), QStringLiteral("temp.tt")}) {
        QString schema;
        QString bare;
        SplitQualifiedName(table, schema, bare);
        // The query names the database, so it reads the table where it belongs. A table rebuilt in
        // main by mistake could not stand in for it.
        const QString rows =
            QStringLiteral("SELECT quote(a) || '|' || quote(b) FROM %1.%2 ORDER BY 1").arg(schema, bare);
        const QStringList before = Values(rows);
        const QStringList strings = ScriptFor(
            table, [](TSQLiteTableInfo* t) { Column(t, "a")->SetSQLType(QStringLiteral("BIGINT")); });
        ASSERT_TRUE(FEditor->GetScriptRebuildsTable()) << table.toStdString();
        ASSERT_EQ(RunScript(strings), QString()) << Joined(strings).toStdString();
        EXPECT_EQ(Values(rows), before) << table.toStdString();
        // The table must be listed in the schema of its own database after the rebuild. The
        // temporary database keeps that list in sqlite_temp_master, the attached one in
        // aux.sqlite_master.
        EXPECT_EQ(
            Values(QStringLiteral("SELECT type FROM %1 WHERE name = '%2'")
                       .arg(schema == QLatin1StringView("temp") ? QStringLiteral("sqlite_temp_master")
                                                                : schema + QStringLiteral(".sqlite_master"),
                            bare)),
            QStringList{QStringLiteral("table")});
        ExpectSound();
    }
    // A rebuild works through a temporary table whose name contains dorvane. None may be left in
    // either database.
    EXPECT_EQ(Values(QStringLiteral("SELECT name FROM sqlite_temp_master WHERE name LIKE '%dorvane%'")),
              QStringList());
    EXPECT_EQ(Values(QStringLiteral("SELECT name FROM aux.sqlite_master WHERE name LIKE '%dorvane%'")),
              QStringList());
}

DORVANE_EDITOR_ENGINES(OtherDatabases);

// --- Golden scripts --------------------------------------------------------------------

// Each file holds one script as the editor writes it; with DORVANE_WRITE_GOLDEN set the
// test writes them instead (to review the difference before committing it).
class GoldenScripts : public EditorTest
{
protected:
    void ExpectGolden(const QString& name, const QString& script)
    {
        // Each engine has its own set of files, since the same edit can take different paths:
        // dropping note is an ALTER on the system engine and a rebuild on the other.
        const QString engine = IsSystemEngine() ? QStringLiteral("sqlite") : QStringLiteral("sqlcipher");
        QFile file(QStringLiteral(DORVANE_SCHEMA_GOLDEN_DIR "/editor-%1-%2.sql").arg(name, engine));
        // It is enough that the variable is set; its value does not count. The function returns
        // before the comparison, so a run that writes the files cannot report a difference.
        if (qEnvironmentVariableIsSet("DORVANE_WRITE_GOLDEN")) {
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(script.toUtf8());
            return;
        }
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        // Read without text translation, so the \r\n line ends of the script are part of what is
        // compared.
        EXPECT_EQ(script, QString::fromUtf8(file.readAll())) << file.fileName().toStdString();
    }
};

TEST_P(GoldenScripts, AddDropAndRebuild)
{
    Open(Fixture);
    // None of these scripts is run. The file stays as the fixture made it, and each script starts
    // from the same table rather than from the result of the one before.
    ExpectGolden(QStringLiteral("add-column"),
                 Joined(ScriptFor(QStringLiteral("parent"),
                                  [](TSQLiteTableInfo* t) { AddColumn(t, "added", "TEXT"); })));
    ExpectGolden(
        QStringLiteral("drop-column"),
        Joined(ScriptFor(QStringLiteral("parent"), [](TSQLiteTableInfo* t) { DropColumn(t, "note"); })));
    ExpectGolden(QStringLiteral("rebuild"),
                 Joined(ScriptFor(QStringLiteral("parent"),
                                  [](TSQLiteTableInfo* t) { Column(t, "extra")->SetSQLType("BIGINT"); })));
    // With no source table the editor has nothing to compare with and writes the script for a new
    // table. The lambda keeps fresh and the editor local; the editor is declared later and so is
    // destroyed before the table it points to.
    ExpectGolden(QStringLiteral("new-table"), [&] {
        TOwned<TSQLiteTableInfo> fresh = CloneOf(Find(QStringLiteral("child")));
        fresh->SetTableName(QStringLiteral("fresh"));
        TSQLiteTableEditor editor;
        editor.SetDestTableInfo(fresh.get());
        QStringList strings;
        editor.GetSQL(strings);
        return Joined(strings);
    }());
}

DORVANE_EDITOR_ENGINES(GoldenScripts);

} // namespace
