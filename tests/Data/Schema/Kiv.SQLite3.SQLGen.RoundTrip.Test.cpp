// Real CREATE statements loaded by the schema model from a file and generated again make
// the same table on the engine: the engine's own description of both tables is compared.
#include "Kiv.SQLite3.SQLGen.h"

#include "Kiv.Data.Identifier.h"
#include "Kiv.SQLite3.Parser.h"

#include "SchemaModelTestSupport.h"
#include "TestPrinters.h"

#include <QFile>

namespace {

const QString ParentTable =
    QStringLiteral("CREATE TABLE parent(id INTEGER, label TEXT, PRIMARY KEY(id, label));");

struct TRoundTripCase
{
    const char* Name;
    const char* Sql;
    const char* Table; // the name the engine's pragmas take
    // The database the table is made in: an attached one is "aux", and holds its parent.
    const char* Database = "main";
};

// The parent table, in the database of the table that refers to it.
QString ParentIn(const QString& database)
{
    // SQLite looks for a foreign key's parent in the database of the child table, so an aux case
    // needs a parent inside aux, and aux has to be attached first. Any other name, temp included,
    // gets the parent in main.
    return database == QLatin1StringView("aux")
               ? QStringLiteral("ATTACH ':memory:' AS aux; CREATE TABLE aux.parent(id INTEGER, label TEXT, "
                                "PRIMARY KEY(id, label));")
               : ParentTable;
}

void PrintTo(const TRoundTripCase& c, std::ostream* os)
{
    *os << c.Name;
}

class RoundTrip : public SchemaModelTest, public ::testing::WithParamInterface<TRoundTripCase>
{
protected:
    // The engine's description of the table: columns, indexes with their columns, and
    // foreign keys.
    static QList<QStringList> Describe(TTestEngine& engine, const QString& table, const QString& database)
    {
        QList<QStringList> rows;
        const auto add = [&](const char* kind, const QString& pragma, const QString& name) {
            // The name goes into the SQL as a string literal, so a quote in it is doubled: it's
            // becomes 'it''s'. The three-argument arg() then fills its places in one pass, so a
            // percent sign in a name is not taken for another place.
            const QString literal = u'\'' + QString(name).replace(u'\'', QStringLiteral("''")) + u'\'';
            for (QStringList row : engine.Rows(
                     QStringLiteral("SELECT * FROM pragma_%1(%2, '%3')").arg(pragma, literal, database))) {
                row.prepend(QString::fromLatin1(kind));
                rows.append(row);
            }
        };
        // Columns go first because the loop below reads row[5] of all the rows gathered so far. In
        // table_xinfo the default is column 4, counted from 0, and kind moves it to 5; in an index
        // row place 5 means something else.
        add("column", QStringLiteral("table_xinfo"), table);
        // A default is kept as written, and the statement model writes expressions in its
        // own canonical form: compare the value each default gives instead.
        for (QStringList& row : rows)
            if (row[5] != QLatin1String("NULL"))
                row[5] = QStringLiteral("default ") +
                         engine.Rows(QStringLiteral("SELECT ") + row[5]).value(0).value(0);
        // Marks where the column rows end, so that mid(first) takes just the index rows. They
        // become a separate list because add appends to rows while the next loop is still running.
        const qsizetype first = rows.size();
        add("index", QStringLiteral("index_list"), table);
        const QList<QStringList> indexes = rows.mid(first);
        // With kind at 0 and seq at 1, place 2 is the index name. SQLite itself names the indexes
        // behind PRIMARY KEY and UNIQUE, by table and number, so a constraint lost from the
        // generated text shows up in these rows too.
        for (const QStringList& index : indexes)
            add("index column", QStringLiteral("index_xinfo"), index[2]);
        add("foreign key", QStringLiteral("foreign_key_list"), table);
        return rows;
    }
};

TEST_P(RoundTrip, TheGeneratedTableIsTheOriginalOne)
{
    TSQLite3Driver* driver = EngineDriver(SystemEngine);
    TTestEngine generated(SystemEngine);
    if (!driver || !generated.Available())
        GTEST_SKIP() << SystemEngine.toStdString() << " cannot be loaded here";
    const QString sql = QString::fromUtf8(GetParam().Sql);
    const QString name = QString::fromUtf8(GetParam().Table);
    const QString database = QString::fromLatin1(GetParam().Database);
    // db is declared before model, so when an ASSERT returns early the model is destroyed first,
    // while its connection still exists.
    TOwned<TDLSQLiteDatabaseExt> db = NewConnection(driver, MakeFile(driver, QStringLiteral("rt.db")));
    TDLSQLiteMetadata model;
    model.SetDatabase(db.get());
    db->SetConnected(true);
    model.BeginUpdate();
    // Only the ATTACH text goes through arg(); the case's SQL is appended afterwards, so nothing
    // in it is taken for a place to fill. The attached database is a file here, while ParentIn
    // attaches one in memory.
    if (database == QLatin1StringView("aux"))
        db->Execute(QStringLiteral("ATTACH '%1' AS aux; CREATE TABLE aux.parent(id INTEGER, label TEXT, "
                                   "PRIMARY KEY(id, label));")
                        .arg(MakeFile(driver, QStringLiteral("rt-aux.db"))) +
                    sql);
    else
        db->Execute(ParentTable + sql);
    model.EndUpdate();
    ASSERT_TRUE(model.GetModified());

    TSQLiteTableInfo* table = nullptr;
    for (int i = 0; i < model.GetUserTables()->Count(); ++i) {
        // A name without a schema counts as main: an empty schema with bare t matches the pair t
        // and main. With no match, table stays null and the ASSERT after the loop fails before the
        // pointer is used.
        QString schema, bare;
        SplitQualifiedName(model.GetUserTables()->Items(i)->GetTableName(), schema, bare);
        if (bare == name && (schema.isEmpty() ? QStringLiteral("main") : schema) == database)
            table = static_cast<TSQLiteTableInfo*>(model.GetUserTables()->Items(i));
    }
    ASSERT_NE(table, nullptr);
    const QString text = GenerateCreateTable(table);
    // ParentIn ends in a semicolon, so the generated text can follow it directly. An empty string
    // from Execute stands for success.
    ASSERT_EQ(generated.Execute(ParentIn(database) + text), QString()) << text.toStdString();

    TTestEngine original(SystemEngine);
    ASSERT_EQ(original.Execute(ParentIn(database) + sql), QString());
    const QList<QStringList> expected = Describe(original, name, database);
    EXPECT_FALSE(expected.isEmpty());
    EXPECT_EQ(Describe(generated, name, database), expected) << text.toStdString();
    // The model's own script is the same statement.
    EXPECT_TRUE(table->GetGeneratedSQL().startsWith(text + u';'));
    model.SetDatabase(nullptr);
}

// Table has to be the bare name, without the quotes or prefix used in Sql. In the self-reference
// case one word decides the result: INTEGER PRIMARY KEY DESC is no alias of the rowid in SQLite
// and gets an index, so losing DESC would change the index rows.
INSTANTIATE_TEST_SUITE_P(
    Tables, RoundTrip,
    ::testing::Values(
        TRoundTripCase{"ColumnConstraints",
                       "CREATE TABLE t(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL DEFAULT 'x' "
                       "COLLATE NOCASE, qty INT CHECK (qty >= 0) UNIQUE, note VARCHAR(20) NULL DEFAULT -1.5)",
                       "t"},
        TRoundTripCase{
            "TableConstraintsWithoutRowid",
            "CREATE TABLE aux.t(a INT, b TEXT, c REAL, PRIMARY KEY (a, b DESC), UNIQUE (b, c) ON CONFLICT "
            "REPLACE, CHECK (a > 0), CONSTRAINT fk FOREIGN KEY (a, b) REFERENCES parent(id, label) ON "
            "DELETE CASCADE ON UPDATE SET NULL DEFERRABLE INITIALLY DEFERRED) WITHOUT ROWID",
            "t", "aux"},
        TRoundTripCase{"StrictWithGeneratedColumns",
                       "CREATE TABLE t(id INTEGER PRIMARY KEY, price REAL NOT NULL, qty INTEGER, total REAL "
                       "GENERATED ALWAYS AS (price * qty) STORED, half REAL AS (price / 2) VIRTUAL) STRICT",
                       "t"},
        TRoundTripCase{
            "QuotedAndNonAsciiNames",
            "CREATE TABLE aux.\"Größe [x]\"(\"Spalte ä\" TEXT PRIMARY KEY ON CONFLICT IGNORE, [my col] "
            "INTEGER REFERENCES parent(id) ON DELETE SET DEFAULT MATCH SIMPLE, \"x\"\"y\" BLOB NOT NULL "
            "ON CONFLICT FAIL, `Ä` TEXT UNIQUE)",
            "Größe [x]", "aux"},
        TRoundTripCase{
            "NamedConstraintsAndASelfReference",
            "CREATE TABLE t(a INTEGER CONSTRAINT pk PRIMARY KEY DESC, b TEXT CONSTRAINT u UNIQUE ON "
            "CONFLICT ROLLBACK, c TEXT CONSTRAINT d DEFAULT (lower('X')), e INTEGER CONSTRAINT f "
            "REFERENCES t(a) ON UPDATE RESTRICT NOT DEFERRABLE, CONSTRAINT ck CHECK (b <> c))",
            "t"},
        TRoundTripCase{
            "CollatedKeyAndExpressionUnique",
            "CREATE TABLE t(code TEXT, alt TEXT, PRIMARY KEY (code COLLATE NOCASE), UNIQUE (alt COLLATE "
            "RTRIM ASC, code))",
            "t"},
        TRoundTripCase{"TemporaryTable", "CREATE TEMP TABLE t(a INTEGER PRIMARY KEY, b INT REFERENCES t(a))",
                       "t", "temp"}));

// Real schemas, loaded by the model: each table's and view's script, and each stored CREATE
// text parsed and rendered again, under three rendering settings, against the golden file.
// Nested parts (long checks broken over lines, expression index columns, WHERE clauses,
// trigger bodies) are laid out relative to where they start, which any change to how the
// nodes render must keep byte for byte. DORVANE_WRITE_GOLDEN=1 writes the file instead.
const char* const RealSchema = R"sql(
CREATE TABLE parent(id INTEGER, label TEXT, PRIMARY KEY(id, label));
CREATE TABLE "Größe [x]"(
  "Spalte ä" TEXT PRIMARY KEY ON CONFLICT IGNORE,
  [my col] INTEGER REFERENCES parent(id) ON DELETE SET DEFAULT MATCH SIMPLE,
  "x""y" BLOB NOT NULL ON CONFLICT FAIL,
  `Ä` TEXT UNIQUE COLLATE NOCASE DEFAULT 'a''b');
CREATE TABLE orders(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  customer_name VARCHAR(200) NOT NULL CHECK (length(customer_name) > 0 AND customer_name NOT LIKE '% %'
    AND customer_name <> 'nobody' OR customer_name = 'x'),
  amount NUMERIC(10, 2) DEFAULT 0.0 CONSTRAINT positive CHECK (amount >= 0),
  status TEXT DEFAULT 'new' CHECK (status IN ('new', 'paid', 'shipped', 'cancelled', 'returned', 'lost')),
  created TEXT DEFAULT CURRENT_TIMESTAMP,
  note TEXT COLLATE NOCASE,
  parent_id INTEGER,
  parent_label TEXT,
  total REAL GENERATED ALWAYS AS (amount * 1.2) STORED,
  CONSTRAINT fk_parent FOREIGN KEY (parent_id, parent_label) REFERENCES parent(id, label)
    ON DELETE CASCADE ON UPDATE SET NULL DEFERRABLE INITIALLY DEFERRED,
  CHECK (amount < 1000000 AND status <> 'lost' AND (note IS NULL OR length(note) < 4000) AND created IS NOT NULL),
  UNIQUE (customer_name, created DESC) ON CONFLICT REPLACE);
CREATE INDEX orders_lower ON orders(lower(customer_name), amount DESC, coalesce(note, customer_name, status, 'none at all') || 'x')
  WHERE status <> 'cancelled' AND amount > 0 AND note IS NOT NULL AND created > '2020-01-01';
CREATE UNIQUE INDEX orders_one ON orders(customer_name COLLATE NOCASE);
CREATE INDEX orders_status ON orders(status);
CREATE TRIGGER orders_paid AFTER UPDATE OF status ON orders FOR EACH ROW
  WHEN new.status = 'paid' AND old.status <> 'paid' AND new.amount > 0 AND new.note IS NOT NULL
BEGIN
  UPDATE orders SET note = coalesce(note, '') || 'paid on ' || datetime('now') WHERE id = new.id;
  INSERT INTO parent(id, label) VALUES (new.id, 'order ' || new.id);
END;
CREATE TABLE kv(k TEXT PRIMARY KEY, v ANY) WITHOUT ROWID;
CREATE TABLE s(id INTEGER PRIMARY KEY, price REAL NOT NULL, qty INTEGER, total REAL AS (price * qty) VIRTUAL) STRICT;
CREATE TABLE wide(c1 INTEGER NOT NULL, c2 TEXT, c3 REAL, c4 BLOB, c5 "long type name"(12, 4), c6 INTEGER REFERENCES parent(id),
  c7 TEXT DEFAULT (lower('ABC')), c8 INTEGER UNIQUE, c9 TEXT CHECK (c9 IS NULL OR length(c9) BETWEEN 1 AND 20 AND c9 NOT GLOB '*[0-9]*'),
  c10 INTEGER);
CREATE INDEX wide_c1 ON wide(c1);
CREATE VIEW order_names AS SELECT o.id, o.customer_name AS name, p.label FROM orders o LEFT JOIN parent p ON p.id = o.parent_id
  WHERE o.amount > 10 AND o.status IN ('paid', 'shipped') ORDER BY 2;
)sql";

struct TRenderSetting
{
    const char* Name;
    TCapitalization Keywords;
    int Indent;
    TIdentifierQuoteStyle Quotes;
};

// Against the first setting, the second changes keyword case and indent, the third only the quote
// style. Names and order both show in the golden file, as section titles and as the sequence of
// sections.
const TRenderSetting RenderSettings[] = {
    {"default", cpUpperCase, 2, TIdentifierQuoteStyle::Brackets},
    {"lower case, indent 4", cpLowerCase, 4, TIdentifierQuoteStyle::Brackets},
    {"double quotes", cpUpperCase, 2, TIdentifierQuoteStyle::DoubleQuotes},
};

class RealSchemaScripts : public SchemaModelTest
{
protected:
    // The rendering settings are shared by the whole test program, and TearDown runs even when an
    // ASSERT has ended the test early. The golden loop leaves the quote style at double quotes,
    // for one, which later tests must not inherit.
    void TearDown() override
    {
        InitializeSQLClasses();
        SetIdentifierQuoteStyle(TIdentifierQuoteStyle::Brackets);
        SchemaModelTest::TearDown();
    }
};

// Every table's generated script, run on an empty file, declares each column with the type
// the original declares: quoted type words with blanks in them included.
TEST_F(RealSchemaScripts, GeneratedScriptsKeepEveryDeclaredType)
{
    TSQLite3Driver* driver = EngineDriver(SystemEngine);
    if (!driver)
        GTEST_SKIP() << SystemEngine.toStdString() << " cannot be loaded here";
    TOwned<TDLSQLiteDatabaseExt> db = NewConnection(driver, MakeFile(driver, QStringLiteral("real.db")));
    TDLSQLiteMetadata model;
    model.SetDatabase(db.get());
    db->SetConnected(true);
    db->Execute(QString::fromUtf8(RealSchema));
    ASSERT_TRUE(model.GetModified());
    const auto tables = model.GetUserTables();

    TOwned<TDLSQLiteDatabaseExt> copy = NewConnection(driver, MakeFile(driver, QStringLiteral("copy.db")));
    TDLSQLiteMetadata copied;
    copied.SetDatabase(copy.get());
    copy->SetConnected(true);
    // SQLite does not look up the parent of a foreign key when it creates a table, so the scripts
    // can run in the model's order even where a child comes before its parent.
    for (int i = 0; i < tables->Count(); ++i)
        copy->Execute(GenerateTableScript(static_cast<TSQLiteTableInfo*>(tables->Items(i))));
    ASSERT_TRUE(copied.GetModified());

    // Gives one line per column, such as wide.c5: "long type name"; the size (12, 4) is not part
    // of it. The lines are sorted, so the order in which the two models list their tables does not
    // matter.
    const auto declared = [](TDLSQLiteMetadata& schema) {
        QStringList types;
        const auto list = schema.GetUserTables();
        for (int i = 0; i < list->Count(); ++i)
            for (int j = 0; j < list->Items(i)->GetFields()->Count(); ++j)
                types << list->Items(i)->GetTableName() + u'.' +
                             list->Items(i)->GetFields()->Items(j)->GetFieldName() + QStringLiteral(": ") +
                             list->Items(i)->GetFields()->Items(j)->GetSQLType();
        types.sort();
        return types;
    };
    // The quoted type is looked for in the original first: had both models lost its quotes in the
    // same way, the comparison below would still pass.
    const QStringList original = declared(model);
    EXPECT_TRUE(original.contains(QStringLiteral("wide.c5: \"long type name\"")))
        << original.join(u'\n').toStdString();
    EXPECT_EQ(declared(copied), original);
    copied.SetDatabase(nullptr);
    model.SetDatabase(nullptr);
}

TEST_F(RealSchemaScripts, KeepTheirGoldenTextUnderEveryRenderingSetting)
{
    TSQLite3Driver* driver = EngineDriver(SystemEngine);
    if (!driver)
        GTEST_SKIP() << SystemEngine.toStdString() << " cannot be loaded here";
    TOwned<TDLSQLiteDatabaseExt> db = NewConnection(driver, MakeFile(driver, QStringLiteral("real.db")));
    TDLSQLiteMetadata model;
    model.SetDatabase(db.get());
    db->SetConnected(true);
    db->Execute(QString::fromUtf8(RealSchema));
    ASSERT_TRUE(model.GetModified());
    const auto tables = model.GetUserTables();
    const auto views = model.GetViews();
    // parent, Größe [x], orders, kv, s and wide make six; the sqlite_sequence table that
    // AUTOINCREMENT brings along is not counted. The check comes before any writing, so a schema
    // loaded only in part does not become the golden file.
    ASSERT_EQ(tables->Count(), 6);
    ASSERT_EQ(views->Count(), 1);

    // Sections "-- @@ object, setting, generated|parsed", each followed by its text.
    QString actual;
    const auto section = [&](const QString& title, QString text) {
        EXPECT_FALSE(text.isEmpty()) << title.toStdString();
        actual += QStringLiteral("-- @@ ") + title + u'\n' +
                  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")) + u'\n';
    };
    // A statement that does not parse gives an empty string, which section then reports as a
    // failure under its title.
    const auto parsed = [](const QString& sql) {
        TOwned<TSQLStmt> stmt = ParseSingleStatementOrNil(sql);
        return stmt ? stmt->Text() : QString();
    };
    for (const TRenderSetting& setting : RenderSettings) {
        KeywordCapitalization = setting.Keywords;
        IndentWidth = setting.Indent;
        SetIdentifierQuoteStyle(setting.Quotes);
        const QString suffix = QStringLiteral(", ") + QString::fromLatin1(setting.Name);
        for (int i = 0; i < tables->Count(); ++i) {
            auto* table = static_cast<TSQLiteTableInfo*>(tables->Items(i));
            section(table->GetTableName() + suffix + QStringLiteral(", generated"),
                    GenerateTableScript(table));
            section(table->GetTableName() + suffix + QStringLiteral(", parsed"), parsed(table->GetSQL()));
            // The indexes SQLite makes for PRIMARY KEY and UNIQUE have no CREATE text, so those
            // with empty SQL are passed over; section would count them as failures.
            for (int j = 0; j < table->GetIndexes()->Count(); ++j)
                if (const QString sql = table->GetIndexes()->Items(j)->GetSQL(); !sql.isEmpty())
                    section(table->GetIndexes()->Items(j)->GetIndexName() + suffix +
                                QStringLiteral(", parsed"),
                            parsed(sql));
            for (int j = 0; j < table->GetTriggers()->Count(); ++j)
                section(table->GetTriggers()->Items(j)->GetTriggerName() + suffix +
                            QStringLiteral(", parsed"),
                        parsed(table->GetTriggers()->Items(j)->GetSQL()));
        }
        for (int i = 0; i < views->Count(); ++i) {
            auto* view = static_cast<TSQLiteViewInfo*>(views->Items(i));
            section(view->GetViewName() + suffix + QStringLiteral(", generated"), GenerateViewScript(view));
            section(view->GetViewName() + suffix + QStringLiteral(", parsed"), parsed(view->GetSQL()));
        }
    }
    // All the text is in actual by now, so the model is detached before the file checks, whose
    // ASSERTs and skip can end the test early.
    model.SetDatabase(nullptr);

    QFile file(QStringLiteral(DORVANE_SCHEMA_GOLDEN_DIR "/real-schemas.sql"));
    // The variable need only be set: a value of 0 writes the file as well. The run then ends as
    // skipped rather than passed, since nothing was compared.
    if (qEnvironmentVariableIsSet("DORVANE_WRITE_GOLDEN")) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(actual.toUtf8());
        GTEST_SKIP() << "golden file written";
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    // The file is opened without the Text flag, so it has to be stored with LF line ends: a CR
    // would stay at the end of a line and differ from actual.
    const QString golden = QString::fromUtf8(file.readAll());
    const QStringList expectedLines = golden.split(u'\n');
    const QStringList actualLines = actual.split(u'\n');
    // Stops at the first differing line and names it, counting from 1. The shorter text sets the
    // limit; extra lines at the end of either are caught by the size check after the loop.
    for (qsizetype i = 0; i < std::min(expectedLines.size(), actualLines.size()); ++i)
        ASSERT_EQ(actualLines[i], expectedLines[i]) << "line " << i + 1;
    EXPECT_EQ(actualLines.size(), expectedLines.size());
}

} // namespace
