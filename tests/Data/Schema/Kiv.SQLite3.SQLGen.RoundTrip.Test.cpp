// Real CREATE statements loaded by the schema model from a file and generated again make
// the same table on the engine: the engine's own description of both tables is compared.
#include "Kiv.SQLite3.SQLGen.h"

#include "SchemaModelTestSupport.h"
#include "TestPrinters.h"

namespace {

const QString ParentTable =
    QStringLiteral("CREATE TABLE parent(id INTEGER, label TEXT, PRIMARY KEY(id, label));");

struct TRoundTripCase
{
    const char* Name;
    const char* Sql;
    const char* Table; // the name the engine's pragmas take
};

void PrintTo(const TRoundTripCase& c, std::ostream* os)
{
    *os << c.Name;
}

class RoundTrip : public SchemaModelTest, public ::testing::WithParamInterface<TRoundTripCase>
{
protected:
    // The engine's description of the table: columns, indexes with their columns, and
    // foreign keys.
    static QList<QStringList> Describe(TTestEngine& engine, const QString& table)
    {
        QList<QStringList> rows;
        const auto add = [&](const char* kind, const QString& pragma, const QString& name) {
            const QString literal = u'\'' + QString(name).replace(u'\'', QStringLiteral("''")) + u'\'';
            for (QStringList row :
                 engine.Rows(QStringLiteral("SELECT * FROM pragma_%1(%2)").arg(pragma, literal))) {
                row.prepend(QString::fromLatin1(kind));
                rows.append(row);
            }
        };
        add("column", QStringLiteral("table_xinfo"), table);
        // A default is kept as written, and the statement model writes expressions in its
        // own canonical form: compare the value each default gives instead.
        for (QStringList& row : rows)
            if (row[5] != QLatin1String("NULL"))
                row[5] = QStringLiteral("default ") +
                         engine.Rows(QStringLiteral("SELECT ") + row[5]).value(0).value(0);
        const qsizetype first = rows.size();
        add("index", QStringLiteral("index_list"), table);
        const QList<QStringList> indexes = rows.mid(first);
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
    TOwned<TDLSQLiteDatabaseExt> db = NewConnection(driver, MakeFile(driver, QStringLiteral("rt.db")));
    TDLSQLiteMetadata model;
    model.SetDatabase(db.get());
    db->SetConnected(true);
    db->Execute(ParentTable + sql);
    ASSERT_TRUE(model.GetModified());

    TSQLiteTableInfo* table = nullptr;
    for (int i = 0; i < model.GetUserTables()->Count(); ++i) {
        QString schema, bare;
        SplitQualifiedName(model.GetUserTables()->Items(i)->GetTableName(), schema, bare);
        if (bare == name)
            table = static_cast<TSQLiteTableInfo*>(model.GetUserTables()->Items(i));
    }
    ASSERT_NE(table, nullptr);
    const QString text = GenerateCreateTable(table);
    ASSERT_EQ(generated.Execute(ParentTable + text), QString()) << text.toStdString();

    TTestEngine original(SystemEngine);
    ASSERT_EQ(original.Execute(ParentTable + sql), QString());
    const QList<QStringList> expected = Describe(original, name);
    EXPECT_FALSE(expected.isEmpty());
    EXPECT_EQ(Describe(generated, name), expected) << text.toStdString();
    // The model's own script is the same statement.
    EXPECT_TRUE(table->GetGeneratedSQL().startsWith(text + u';'));
    model.SetDatabase(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, RoundTrip,
    ::testing::Values(
        TRoundTripCase{"ColumnConstraints",
                       "CREATE TABLE t(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL DEFAULT 'x' "
                       "COLLATE NOCASE, qty INT CHECK (qty >= 0) UNIQUE, note VARCHAR(20) NULL DEFAULT -1.5)",
                       "t"},
        TRoundTripCase{
            "TableConstraintsWithoutRowid",
            "CREATE TABLE t(a INT, b TEXT, c REAL, PRIMARY KEY (a, b DESC), UNIQUE (b, c) ON CONFLICT "
            "REPLACE, CHECK (a > 0), CONSTRAINT fk FOREIGN KEY (a, b) REFERENCES parent(id, label) ON "
            "DELETE CASCADE ON UPDATE SET NULL DEFERRABLE INITIALLY DEFERRED) WITHOUT ROWID",
            "t"},
        TRoundTripCase{"StrictWithGeneratedColumns",
                       "CREATE TABLE t(id INTEGER PRIMARY KEY, price REAL NOT NULL, qty INTEGER, total REAL "
                       "GENERATED ALWAYS AS (price * qty) STORED, half REAL AS (price / 2) VIRTUAL) STRICT",
                       "t"},
        TRoundTripCase{
            "QuotedAndNonAsciiNames",
            "CREATE TABLE \"Größe [x]\"(\"Spalte ä\" TEXT PRIMARY KEY ON CONFLICT IGNORE, [my col] "
            "INTEGER REFERENCES parent(id) ON DELETE SET DEFAULT MATCH SIMPLE, \"x\"\"y\" BLOB NOT NULL "
            "ON CONFLICT FAIL, `Ä` TEXT UNIQUE)",
            "Größe [x]"},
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
                       "t"}));

} // namespace
