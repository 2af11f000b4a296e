/*
 * Builds schema objects in memory and checks the SQL that the generator functions make of them, as
 * exact text and on a real SQLite engine. One fixture fills a table with constraints, indexes and
 * a trigger; a second derives from it, adds more objects, and lists operations with their text and
 * the engine check each takes. The golden, engine and refused-ALTER tests walk that same list, so
 * a new row needs a golden section and a check kind. The other tests mostly set up small objects
 * of their own. Keyword case is shared state that one test changes and sets back.
 */
#include "Kiv.SQLite3.SQLGen.h"

#include "SchemaItemsForTests.h"
#include "SchemaTestSupport.h"
#include "TestPrinters.h"

#include <QFile>
#include <QMap>

namespace {

// A table with one of every column and table constraint, an index on an expression with
// a condition, a unique index, and a trigger with an UPDATE OF list and a condition.
class TGeneratorFixture : public SchemaTest
{
protected:
    // The five columns, in order, are id, name, unit price, parent_id and total; the engine test
    // counts them at the end. Objects made with new are handed to the table's lists, and the
    // fixture does not free them itself.
    TGeneratorFixture()
    {
        FTable.BeginUpdate();
        FTable.SetTableName(QStringLiteral("t"));
        TSQLiteFieldInfo* id = AddField(FTable, QStringLiteral("id"), QStringLiteral("INTEGER"));
        // The key is kept in the table's own list of key columns, apart from the field, so
        // AUTOINCREMENT is set on the key column and not on id.
        AddColumn<TSQLitePrimaryKeyFieldInfo>(*FTable.GetPrimaryKeyColumns(), QStringLiteral("id"))
            ->SetAutoincrement(true);
        id->SetPKDisplay(true);
        TSQLiteFieldInfo* name = AddField(FTable, QStringLiteral("name"), QStringLiteral("VARCHAR"));
        name->SetSize(QStringLiteral("20"));
        name->SetNotNull(true);
        name->SetNotNullConstraintName(QStringLiteral("nn"));
        name->SetNotNullConflictClause(QStringLiteral("ABORT"));
        name->SetUnique(true);
        name->SetCollateValue(QStringLiteral("NOCASE"));
        // Defaults are SQL text, quotes included: 'it''s' is the string it's. The bare value would
        // put an unquoted word into the statement.
        name->SetDefaultValue(QStringLiteral("'it''s'"));
        TSQLiteFieldInfo* price = AddField(FTable, QStringLiteral("unit price"), QStringLiteral("NUMERIC"));
        price->SetSize(QStringLiteral("10"));
        price->SetScale(QStringLiteral("2"));
        price->SetDefaultValue(QStringLiteral("0"));
        auto* positive = new TSQLiteCheckConstraintInfo;
        positive->SetConstraintName(QStringLiteral("positive"));
        // Expressions are SQL text too, so a column name with a blank has to stand in brackets
        // here, while AddField takes the same name bare.
        positive->SetExpression(QStringLiteral("[unit price] >= 0"));
        price->GetCheckConstraints()->Add(positive);
        AddField(FTable, QStringLiteral("parent_id"), QStringLiteral("INTEGER"));
        // total has no declared type, so its definition has to go from the name straight to the
        // generated expression.
        TSQLiteFieldInfo* total = AddField(FTable, QStringLiteral("total"), QString());
        total->SetGeneratedExpr(QStringLiteral("[unit price] * 2"));
        total->SetGeneratedStorage(QStringLiteral("STORED"));
        auto* check = new TSQLiteCheckConstraintInfo;
        check->SetExpression(QStringLiteral("name <> ''"));
        FTable.GetCheckConstraints()->Add(check);
        auto* unique = new TSQLiteUniqueConstraintInfo;
        unique->SetConstraintName(QStringLiteral("u_name_price"));
        AddColumn<TSQLiteIndexFieldInfo>(*unique->GetFields(), QStringLiteral("name"));
        AddColumn<TSQLiteIndexFieldInfo>(*unique->GetFields(), QStringLiteral("unit price"),
                                         QStringLiteral("DESC"));
        FTable.GetUniqueConstraints()->Add(unique);
        // This key has one column and leaves OnTable alone; fk_pair below sets it, because a key
        // of two columns cannot be written behind a single column in SQL.
        auto* reference = new TSQLiteForeignKeyInfo;
        reference->SetParentTableName(QStringLiteral("parent"));
        reference->SetChildKey({QStringLiteral("parent_id")});
        reference->SetParentKey({QStringLiteral("id")});
        reference->SetOnDeleteAction(QStringLiteral("CASCADE"));
        FTable.GetForeignKeys()->Add(reference);
        auto* pair = new TSQLiteForeignKeyInfo;
        pair->SetConstraintName(QStringLiteral("fk_pair"));
        pair->OnTable = true;
        pair->SetParentTableName(QStringLiteral("parent"));
        // The two lists pair up by position: parent_id goes with id and name with label, which
        // together are the key of the parent table the engine test creates.
        pair->SetChildKey({QStringLiteral("parent_id"), QStringLiteral("name")});
        pair->SetParentKey({QStringLiteral("id"), QStringLiteral("label")});
        pair->SetOnUpdateAction(QStringLiteral("SET NULL"));
        pair->SetDeferrable(QStringLiteral("DEFERRABLE"));
        pair->SetInitially(QStringLiteral("DEFERRED"));
        FTable.GetForeignKeys()->Add(pair);

        // The pointer is kept so that the create and drop operations can be given this index on
        // its own. The object goes into FTable's list, so use the pointer no longer than FTable
        // lives.
        FIndex = new TSQLiteIndexInfo;
        FIndex->SetIndexName(QStringLiteral("idx_name"));
        auto* indexed = AddColumn<TSQLiteIndexFieldInfo>(*FIndex->GetIndexFields(), QStringLiteral("name"),
                                                         QStringLiteral("DESC"));
        indexed->SetCollate(QStringLiteral("NOCASE"));
        FIndex->SetWhere(QStringLiteral("[unit price]>0"));
        FTable.GetIndexes()->Add(FIndex);
        auto* lower = new TSQLiteIndexInfo;
        lower->SetIndexName(QStringLiteral("u_lower"));
        lower->SetUnique(true);
        AddColumn<TSQLiteIndexFieldInfo>(*lower->GetIndexFields(), QString())
            ->SetExpression(QStringLiteral("lower(name)"));
        FTable.GetIndexes()->Add(lower);

        FTrigger = new TSQLiteTriggerInfo;
        FTrigger->SetTriggerName(QStringLiteral("trg"));
        FTrigger->SetWhenClause(QStringLiteral("AFTER"));
        // The event and its columns are set apart: UPDATE OF with the one column name makes the
        // trigger fire on updates that set name. The body holds just the inner statement with its
        // semicolon, without BEGIN and END.
        FTrigger->SetDatabaseEvent(QStringLiteral("UPDATE OF"));
        FTrigger->SetColumns({QStringLiteral("name")});
        FTrigger->SetTriggerAction(QStringLiteral("FOR EACH ROW"));
        FTrigger->SetWhenExpression(QStringLiteral("new.[unit price]>0"));
        FTrigger->SetTriggerBody(QStringLiteral("UPDATE t SET parent_id = NULL WHERE id = new.id;"));
        FTable.GetTriggers()->Add(FTrigger);
        FTable.EndUpdate();
    }

    TSQLiteTableInfo FTable;
    TSQLiteIndexInfo* FIndex = nullptr;
    TSQLiteTriggerInfo* FTrigger = nullptr;
};

// Every generator operation on the fixture's objects: what it produced, and what it must.
// How a generated statement is checked on the engine: run in list order on the fixture's
// database, only prepared there afterwards, run in order on a database of its own,
// prepared as the one column of a new table, or refused as a syntax error by every engine.
enum class TEngineCheck
{
    Run,
    Prepare,
    RunFresh,
    ColumnOfATable,
    SyntaxError
};

// Operation is more than a label: it is the title looked up in the golden file, and a name ending
// in Script tells the golden test that a closing semicolon is allowed.
struct TGenerated
{
    const char* Operation;
    QString Text;
    TEngineCheck Check;
};

class TGeneratedStatements : public TGeneratorFixture
{
protected:
    TGeneratedStatements()
    {
        FView.SetViewName(QStringLiteral("v"));
        // Two names for the two columns of the query, since SQLite needs the counts to match. The
        // trigger below writes new.b, a name that exists only through this list.
        FView.SetColumns({QStringLiteral("a"), QStringLiteral("b")});
        FView.SetAsClause(QStringLiteral("select id, name from t where id > 1"));
        auto* instead = new TSQLiteTriggerInfo;
        instead->SetTriggerName(QStringLiteral("v_ins"));
        instead->SetWhenClause(QStringLiteral("INSTEAD OF"));
        instead->SetDatabaseEvent(QStringLiteral("INSERT"));
        instead->SetTriggerBody(QStringLiteral("INSERT INTO t(name) VALUES (new.b);"));
        FView.GetTriggers()->Add(instead);
        FVirtual.SetTableName(QStringLiteral("docs"));
        FVirtual.SetModuleName(QStringLiteral("fts5"));
        FVirtual.SetModuleArguments(QStringLiteral("title\r\nbody\r\ntokenize = 'porter'\r\n"));
        // rowid and _rowid_ are both SQLite names for a table's row number, so the copy carries
        // row numbers along with name, which goes to label. Both destinations can be resolved in
        // parent, the target of the copy.
        auto* rowid = new TColumnMapping;
        rowid->SetIsRowID(true);
        rowid->SetSourceField(QStringLiteral("rowid"));
        rowid->SetDestField(QStringLiteral("_rowid_"));
        FMapping.Add(rowid);
        auto* name = new TColumnMapping;
        name->SetSourceField(QStringLiteral("name"));
        name->SetDestField(QStringLiteral("label"));
        FMapping.Add(name);
        // This field is put in no list, since the operations that use it describe a column the
        // table does not have yet. The destructor therefore frees it.
        FAdded = new TSQLiteFieldInfo;
        FAdded->SetFieldName(QStringLiteral("note"));
        FAdded->SetSQLType(QStringLiteral("TEXT"));
        FAdded->SetDefaultValue(QStringLiteral("''"));
        FTempTable.SetTableName(QStringLiteral("temp.scratch"));
        FTempTable.SetIsTemporary(true);
        AddField(FTempTable, QStringLiteral("x"));
        FTempTrigger.SetTriggerName(QStringLiteral("tmp_trg"));
        FTempTrigger.SetIsTemporary(true);
        FTempTrigger.SetWhenClause(QStringLiteral("BEFORE"));
        FTempTrigger.SetDatabaseEvent(QStringLiteral("DELETE"));
        FTempTrigger.SetTriggerBody(QStringLiteral("SELECT RAISE(ABORT, 'no');"));
        // The same constraint name stands in the drop operation and in the table of the
        // refused-ALTER test, so the three have to change together.
        FCheck.SetConstraintName(QStringLiteral("ck"));
        FCheck.SetExpression(QStringLiteral("length(name) > 0"));
    }
    ~TGeneratedStatements() override { TObject::FreeObject(FAdded); }

    std::vector<TGenerated> All()
    {
        // Order matters for the rows that run. The table script comes first because the temporary
        // trigger and the view need t; in the separate database, the table without constraints
        // comes before the index on it. The texts are made anew on each call, with the rendering
        // settings of that moment.
        return {
            {"GenerateTableScript", GenerateTableScript(&FTable), TEngineCheck::Run},
            {"GenerateCreateTable omitting constraints", GenerateCreateTable(&FTable, true),
             TEngineCheck::RunFresh},
            {"GenerateBaseCreateTable", GenerateBaseCreateTable(&FTable, false, QStringLiteral("aux.copy")),
             TEngineCheck::Run},
            {"GenerateBaseCreateIndex", GenerateBaseCreateIndex(&FTable, FIndex), TEngineCheck::RunFresh},
            {"GenerateCreateTable temporary", GenerateCreateTable(&FTempTable), TEngineCheck::Run},
            {"GenerateCreateTrigger temporary", GenerateCreateTrigger(QStringLiteral("t"), &FTempTrigger),
             TEngineCheck::Run},
            {"GenerateViewScript", GenerateViewScript(&FView), TEngineCheck::Run},
            {"GenerateCreateVirtualTable", GenerateCreateVirtualTable(&FVirtual), TEngineCheck::Run},
            {"GenerateColumnDefinition", GenerateColumnDefinition(&FTable, FAdded),
             TEngineCheck::ColumnOfATable},
            {"GenerateAddColumn", GenerateAddColumn(&FTable, FAdded), TEngineCheck::Prepare},
            {"GenerateRenameTable", GenerateRenameTable(&FTable, QStringLiteral("aux.t2")),
             TEngineCheck::Prepare},
            {"GenerateRenameTable qualified",
             GenerateRenameTable(QStringLiteral("aux.t1"), QStringLiteral("t2")), TEngineCheck::Prepare},
            {"GenerateRenameColumn",
             GenerateRenameColumn(&FTable, QStringLiteral("unit price"), QStringLiteral("price")),
             TEngineCheck::Prepare},
            {"GenerateDropColumn", GenerateDropColumn(&FTable, QStringLiteral("parent_id")),
             TEngineCheck::Prepare},
            {"GenerateDropIndex", GenerateDropIndex(&FTable, FIndex), TEngineCheck::Prepare},
            {"GenerateDropTrigger", GenerateDropTrigger(&FTable, FTrigger), TEngineCheck::Prepare},
            {"GenerateDropTrigger schema", GenerateDropTrigger(QStringLiteral("temp"), &FTempTrigger),
             TEngineCheck::Prepare},
            {"GenerateDropView", GenerateDropView(&FView), TEngineCheck::Prepare},
            {"GenerateDropTable", GenerateDropTable(QString(), &FTable), TEngineCheck::Prepare},
            {"GenerateDropTable virtual", GenerateDropTable(QString(), &FVirtual), TEngineCheck::Prepare},
            {"GenerateDeleteAll", GenerateDeleteAll(QStringLiteral("main"), QStringLiteral("t")),
             TEngineCheck::Prepare},
            {"GenerateDeleteAll temporary", GenerateDeleteAll(QString(), &FTempTable), TEngineCheck::Prepare},
            {"GenerateBegin", GenerateBegin(), TEngineCheck::Prepare},
            {"GenerateCommit", GenerateCommit(), TEngineCheck::Prepare},
            {"GenerateSavepoint", GenerateSavepoint(QStringLiteral("dorvane_apply_design_transaction")),
             TEngineCheck::Prepare},
            {"GenerateRollbackTo", GenerateRollbackTo(QStringLiteral("dorvane_apply_design_transaction")),
             TEngineCheck::Prepare},
            {"GenerateRelease", GenerateRelease(QStringLiteral("dorvane_apply_design_transaction")),
             TEngineCheck::Prepare},
            {"GeneratePragma",
             GeneratePragma(QString(), QStringLiteral("foreign_keys"), QStringLiteral("off")),
             TEngineCheck::Prepare},
            {"GeneratePragma integer",
             GeneratePragma(QStringLiteral("main"), QStringLiteral("page_size"), 4096),
             TEngineCheck::Prepare},
            {"GeneratePragma text",
             GeneratePragma(QString(), QStringLiteral("encoding"), QStringLiteral("UTF-8")),
             TEngineCheck::Prepare},
            {"GenerateCopyData", GenerateCopyData(QStringLiteral("t"), QStringLiteral("parent"), FMapping),
             TEngineCheck::Prepare},
            {"GenerateSchemaSqlUpdate",
             GenerateSchemaSqlUpdate(QString(), QStringLiteral("table"), QStringLiteral("it's"),
                                     QStringLiteral("CREATE TABLE \"it's\"(a)")),
             TEngineCheck::Prepare},
            {"GenerateSchemaSqlUpdate temp",
             GenerateSchemaSqlUpdate(QStringLiteral("TEMP"), QStringLiteral("index"), QStringLiteral("i"),
                                     QStringLiteral("x")),
             TEngineCheck::Prepare},
            {"GenerateAlterColumnNotNull set",
             GenerateAlterColumnNotNull(&FTable, QStringLiteral("name"), true, QStringLiteral("FAIL")),
             TEngineCheck::SyntaxError},
            {"GenerateAlterColumnNotNull drop",
             GenerateAlterColumnNotNull(&FTable, QStringLiteral("name"), false, {}),
             TEngineCheck::SyntaxError},
            {"GenerateAddCheckConstraint", GenerateAddCheckConstraint(&FTable, &FCheck),
             TEngineCheck::SyntaxError},
            {"GenerateDropConstraint", GenerateDropConstraint(&FTable, QStringLiteral("ck")),
             TEngineCheck::SyntaxError},
        };
    }

    TSQLiteViewInfo FView;
    TSQLiteVirtualTableInfo FVirtual;
    TColumnMappings FMapping;
    TSQLiteFieldInfo* FAdded = nullptr;
    TSQLiteTableInfo FTempTable;
    TSQLiteTriggerInfo FTempTrigger;
    TSQLiteCheckConstraintInfo FCheck;
};

// The sections of the golden file: "-- @@ operation" lines, each followed by its text.
QMap<QString, QString> ReadGoldenTexts()
{
    // If the file does not open, the failure is noted and reading goes on with no data, giving an
    // empty map; the golden test then fails on the count as well.
    QFile file(QStringLiteral(DORVANE_SCHEMA_GOLDEN_DIR "/generator.sql"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    QMap<QString, QString> sections;
    QString current;
    QStringList lines;
    // Stores the lines gathered under the current title and clears them for the next. With no
    // title yet nothing is stored, so text ahead of the first heading is dropped. A title that
    // occurs twice keeps its last text.
    const auto flush = [&] {
        if (!current.isEmpty())
            sections.insert(current, lines.join(u'\n'));
        lines.clear();
    };
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.startsWith(QStringLiteral("-- @@ "))) {
            flush();
            current = line.mid(6);
        } else if (!current.isEmpty()) {
            lines.append(line);
        }
    }
    // A line break at the end of the file gives one empty last element, as a text of one line plus
    // its break splits into two. Left in, it would give the last section a line break that the
    // others do not get.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    // No heading follows the last section, so it has to be stored here.
    flush();
    return sections;
}

TEST_F(TGeneratedStatements, EveryOperationGivesItsGoldenTextWithCrLfLineBreaks)
{
    const QMap<QString, QString> golden = ReadGoldenTexts();
    const std::vector<TGenerated> all = All();
    // Catches a section that no operation has, which the loop below cannot see as it walks the
    // operations only.
    EXPECT_EQ(golden.size(), qsizetype(all.size()));
    for (const TGenerated& generated : all) {
        SCOPED_TRACE(generated.Operation);
        QString text = generated.Text;
        // Each LF must be part of a CRLF: the two counts differ as soon as a bare LF slips in.
        EXPECT_EQ(text.count(QStringLiteral("\r\n")), text.count(u'\n'));
        // Callers add the separators; only the scripts end with one of their own.
        if (!QByteArray(generated.Operation).endsWith("Script")) {
            EXPECT_FALSE(text.endsWith(u';'));
        }
        // The golden file holds LF, so the text is converted once the CRLF count has been checked.
        // value() gives an empty string for a title the file does not have, so a missing section
        // fails as a difference.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        EXPECT_EQ(text, golden.value(QString::fromLatin1(generated.Operation)));
    }
}

TEST_F(TGeneratedStatements, EveryStatementRunsOrPreparesOnTheSystemEngine)
{
    // engine collects the objects of the Run rows, while fresh takes rows that would clash there,
    // since they make a table t of their own.
    TTestEngine engine(SystemEngine);
    TTestEngine fresh(SystemEngine);
    if (!engine.Available() || !fresh.Available())
        GTEST_SKIP() << engine.Problem().toStdString();
    // Sets up what the statements refer to: parent for the foreign keys and the data copy, aux for
    // the copied table, and aux.t1 for the qualified rename.
    ASSERT_EQ(
        engine.Execute(QStringLiteral("CREATE TABLE parent(id INTEGER, label TEXT, PRIMARY KEY(id, label));"
                                      "ATTACH ':memory:' AS aux; CREATE TABLE aux.t1(a);")),
        QString());
    std::vector<TGenerated> prepared;
    for (const TGenerated& generated : All()) {
        SCOPED_TRACE(generated.Operation);
        if (generated.Check == TEngineCheck::Prepare) {
            prepared.push_back(generated);
            continue;
        }
        if (generated.Check == TEngineCheck::ColumnOfATable) {
            // A column definition is no statement by itself, so it is tried as the one column of a
            // table c. Preparing creates nothing, so fresh stays as it was.
            EXPECT_EQ(fresh.Prepare(QStringLiteral("CREATE TABLE c(") + generated.Text + u')'), QString());
            continue;
        }
        // SyntaxError rows also get fresh here, but the next condition keeps them from running;
        // the refused-ALTER test takes them instead.
        TTestEngine* target = generated.Check == TEngineCheck::Run ? &engine : &fresh;
        if (generated.Check != TEngineCheck::SyntaxError) {
            EXPECT_EQ(target->Execute(generated.Text), QString()) << generated.Text.toStdString();
        }
    }
    // SQLite refuses to compile an UPDATE of its schema table while writable_schema is off, so the
    // schema update rows need this. It is switched on after the Run rows, which do without it.
    ASSERT_EQ(engine.Execute(QStringLiteral("PRAGMA writable_schema = ON")), QString());
    // Prepare compiles without running, so the DROP and rename rows leave their objects in place
    // for the rows after them.
    for (const TGenerated& generated : prepared) {
        SCOPED_TRACE(generated.Operation);
        EXPECT_EQ(engine.Prepare(generated.Text), QString()) << generated.Text.toStdString();
    }
    // The generated script is the one the engine keeps: the table reads back whole.
    EXPECT_EQ(engine.Rows(QStringLiteral("SELECT count(*) FROM pragma_table_xinfo('t')")),
              QList<QStringList>{{QStringLiteral("5")}});
}

class UnsupportedAlterForms : public TGeneratedStatements, public ::testing::WithParamInterface<QString>
{};

// These forms are what sends a table design to a rebuild: neither engine takes them.
TEST_P(UnsupportedAlterForms, AreSyntaxErrorsOnTheEngine)
{
    TTestEngine engine(GetParam());
    if (!engine.Available())
        GTEST_SKIP() << engine.Problem().toStdString();
    // The table has the column and the constraint that the ALTER forms name, so a refusal cannot
    // come from a missing name.
    ASSERT_EQ(engine.Execute(QStringLiteral("CREATE TABLE t(name TEXT, CONSTRAINT ck CHECK (name <> ''))")),
              QString());
    // Counts the rows tested, so that the test cannot pass with nothing to check. The four are NOT
    // NULL set and drop, adding a check and dropping a constraint; another SyntaxError row means
    // raising the number below.
    int forms = 0;
    for (const TGenerated& generated : All()) {
        if (generated.Check != TEngineCheck::SyntaxError)
            continue;
        SCOPED_TRACE(generated.Operation);
        ++forms;
        EXPECT_TRUE(engine.Prepare(generated.Text).contains(QStringLiteral("syntax error")))
            << engine.Prepare(generated.Text).toStdString();
    }
    EXPECT_EQ(forms, 4);
}

INSTANTIATE_TEST_SUITE_P(Engines, UnsupportedAlterForms, ::testing::Values(SystemEngine, CipherEngine));

TEST_F(TGeneratedStatements, TextBuiltFormsKeepUpperCaseWordsWhateverTheKeywordCase)
{
    // Set after the fixture is built, since the case is applied when a statement is generated. The
    // two ALTER forms below stay in upper case while drop index and savepoint follow the setting.
    KeywordCapitalization = cpLowerCase;
    EXPECT_EQ(GenerateDropColumn(&FTable, QStringLiteral("a")),
              QStringLiteral("ALTER TABLE [main].[t] DROP COLUMN [a]"));
    EXPECT_EQ(GenerateAlterColumnNotNull(&FTable, QStringLiteral("a"), true, QString()),
              QStringLiteral("ALTER TABLE [main].[t] ALTER COLUMN [a] SET NOT NULL"));
    EXPECT_EQ(GenerateDropIndex(&FTable, FIndex), QStringLiteral("drop index [main].[idx_name]"));
    EXPECT_EQ(GenerateSavepoint(QStringLiteral("s")), QStringLiteral("savepoint [s]"));
    // Puts the shared setting back for later tests. The checks above are EXPECTs, which go on
    // after a failure; an ASSERT could leave before this line.
    KeywordCapitalization = cpUpperCase;
}

// --- Column and key forms -------------------------------------------------------------

struct TKeyFormCase
{
    const char* Name;
    // The key columns in key order. Type below is that of id alone, as b is TEXT in each case,
    // while Collate and Autoincrement are set on each key column.
    QStringList Key;
    const char* Type;
    const char* Collate;
    bool Autoincrement;
    // Written with each CRLF replaced by one blank, which explains the runs of blanks: after the
    // opening bracket, one for the break and two of indent make three; after a comma with a blank
    // of its own there are four.
    const char* Expected;
};

void PrintTo(const TKeyFormCase& c, std::ostream* os)
{
    *os << c.Name;
}

class KeyForm : public SchemaTest, public ::testing::WithParamInterface<TKeyFormCase>
{};

TEST_P(KeyForm, WritesTheKeyWhereTheEngineReadsItAsDeclared)
{
    TSQLiteTableInfo table;
    table.BeginUpdate();
    table.SetTableName(QStringLiteral("k"));
    AddField(table, QStringLiteral("id"), QString::fromUtf8(GetParam().Type));
    AddField(table, QStringLiteral("b"), QStringLiteral("TEXT"));
    for (const QString& column : GetParam().Key) {
        auto* key = AddColumn<TSQLitePrimaryKeyFieldInfo>(*table.GetPrimaryKeyColumns(), column);
        key->SetAutoincrement(GetParam().Autoincrement);
        key->SetCollate(QString::fromUtf8(GetParam().Collate));
    }
    table.EndUpdate();
    QString text = GenerateCreateTable(&table);
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    EXPECT_EQ(text, QString::fromUtf8(GetParam().Expected));
    // The engine check is an extra here: without the engine the text comparison still counts, so
    // the test does not skip.
    TTestEngine engine(SystemEngine);
    if (engine.Available()) {
        EXPECT_EQ(engine.Execute(GenerateCreateTable(&table)), QString());
    }
}

// A lone key column gets PRIMARY KEY in its own definition; two columns, or a collation, move the
// key to the end of the table. The collated case needs this because a column's PRIMARY KEY has no
// place for a collation in SQLite's grammar.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyForm,
    ::testing::Values(
        TKeyFormCase{"IntegerAutoincrement",
                     {QStringLiteral("id")},
                     "INTEGER",
                     "",
                     true,
                     "CREATE TABLE [main].[k](   [id] INTEGER PRIMARY KEY AUTOINCREMENT,    [b] TEXT)"},
        TKeyFormCase{"LowerCaseInteger",
                     {QStringLiteral("id")},
                     "integer",
                     "",
                     true,
                     "CREATE TABLE [main].[k](   [id] integer PRIMARY KEY AUTOINCREMENT,    [b] TEXT)"},
        // The engine refuses AUTOINCREMENT on any other type, so the column form leaves it out.
        TKeyFormCase{"IntIsNotInteger",
                     {QStringLiteral("id")},
                     "INT",
                     "",
                     true,
                     "CREATE TABLE [main].[k](   [id] INT PRIMARY KEY,    [b] TEXT)"},
        TKeyFormCase{"TwoColumns",
                     {QStringLiteral("id"), QStringLiteral("b")},
                     "INTEGER",
                     "",
                     false,
                     "CREATE TABLE [main].[k](   [id] INTEGER,    [b] TEXT,    PRIMARY KEY([id], [b]))"},
        TKeyFormCase{
            "Collated",
            {QStringLiteral("b")},
            "INTEGER",
            "NOCASE",
            false,
            "CREATE TABLE [main].[k](   [id] INTEGER,    [b] TEXT,    PRIMARY KEY([b] COLLATE [NOCASE]))"}));

// Columns that repeat a type, in runs and apart, beside types of other shapes: each column
// gets its own words, quoted only where the engine would read a bare word otherwise, and its
// own size.
TEST_F(SchemaTest, ColumnsRepeatingATypeEachWriteTheirOwnType)
{
    TSQLiteTableInfo table;
    table.BeginUpdate();
    table.SetTableName(QStringLiteral("r"));
    // The position gives the name, c0 to c10. NULL must come out in brackets since a bare NULL
    // would be read as a constraint, long int can stay bare as two words of one type, and the
    // empty type leaves just the name.
    const char* const types[] = {"INTEGER", "INTEGER", "NULL",    "NULL", "long int", "long int",
                                 "[a b]",   "VARCHAR", "VARCHAR", "",     "INTEGER"};
    int column = 0;
    for (const char* type : types)
        AddField(table, QStringLiteral("c%1").arg(column++), QString::fromUtf8(type));
    // Item 7 is the first of the two VARCHAR columns. c7 has to become VARCHAR(20) and c8 plain
    // VARCHAR, so a size carried over to the next column of the same type would show.
    table.GetFields()->Items(7)->SetSize(QStringLiteral("20"));
    table.EndUpdate();
    QString text = GenerateCreateTable(&table);
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    EXPECT_EQ(text,
              QStringLiteral("CREATE TABLE [main].[r](   [c0] INTEGER,    [c1] INTEGER,    [c2] [NULL], "
                             "   [c3] [NULL],    [c4] long int,    [c5] long int,    [c6] [a b], "
                             "   [c7] VARCHAR(20),    [c8] VARCHAR,    [c9],    [c10] INTEGER)"));
}

TEST_F(SchemaTest, AViewWhoseQueryDoesNotParseKeepsItsTextAsWritten)
{
    TSQLiteViewInfo view;
    view.SetViewName(QStringLiteral("v"));
    // No table follows from, so this does not parse. The double blanks make it visible that the
    // text is passed on as it stands.
    view.SetAsClause(QStringLiteral("select  a  from"));
    EXPECT_TRUE(GenerateCreateView(&view).contains(QStringLiteral("AS\r\nselect  a  from")))
        << GenerateCreateView(&view).toStdString();
}

TEST_F(SchemaTest, ABaseTableTakesItsKeyFromThePrimaryIndex)
{
    TBaseTableInfo table;
    table.SetTableName(QStringLiteral("main.b"));
    AddField<TBaseFieldInfo>(table, QStringLiteral("id"), QStringLiteral("INTEGER"))->SetNotNull(true);
    // A primary index without columns comes first in the list, so FindPrimaryKeyIndex has to pass
    // over it and return key.
    auto* empty = new TBaseIndexInfo;
    empty->SetOptions(ixPrimary);
    table.GetIndexes()->Add(empty);
    auto* key = new TBaseIndexInfo;
    key->SetOptions(ixPrimary);
    AddColumn<TBaseIndexFieldInfo>(*key->GetIndexFields(), QStringLiteral("id"), QStringLiteral("DESC"));
    table.GetIndexes()->Add(key);
    EXPECT_EQ(FindPrimaryKeyIndex(&table), key);
    EXPECT_EQ(GenerateBaseCreateTable(&table, false),
              QStringLiteral("CREATE TABLE [b]([id] INTEGER NOT NULL, \r\n  PRIMARY KEY([id] DESC))"));
    // With true, NOT NULL goes as well as the key, and only the name and type of the column are
    // left.
    EXPECT_EQ(GenerateBaseCreateTable(&table, true), QStringLiteral("CREATE TABLE [b]([id] INTEGER)"));
}

} // namespace
