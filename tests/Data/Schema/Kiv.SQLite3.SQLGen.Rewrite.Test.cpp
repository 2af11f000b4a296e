// Stored CREATE texts rewritten in place: the line of an added column, and the quoting
// put back after a rename, checked against the texts the engines themselves write.
#include "Kiv.SQLite3.SQLGen.h"

#include "Kiv.Parser.Tokenizer.h"

#include "SchemaTestSupport.h"

namespace {

class TextRewriting : public SchemaTest
{};

// One stored CREATE text, the column definition to add and the resulting text.
struct TInsertCase
{
    const char* Label;
    const char* Create;
    const char* Definition;
    const char* Expected; // empty: no rewrite
};

// The new line goes after the last column and before a table constraint, and takes over the
// indentation and line ending of the text around it. With CR LF and tabs, "  c REAL  " loses its
// outer blanks and "b TEXT" gains the comma. The parentheses in DEFAULT (1 + 2) must not be taken
// for the end of the list. A text on one line, a definition with an open parenthesis, a view and a
// blank definition are refused.
const TInsertCase InsertCases[] = {
    {"OnePerLineBeforeConstraint", "CREATE TABLE t(\n    a INTEGER,\n    b TEXT,\n    PRIMARY KEY(a)\n)",
     "c REAL", "CREATE TABLE t(\n    a INTEGER,\n    b TEXT,\n    c REAL,\n    PRIMARY KEY(a)\n)"},
    {"CrLfAndTabs", "CREATE TABLE t(\r\n\ta INTEGER,\r\n\tb TEXT\r\n)", "  c REAL  ",
     "CREATE TABLE t(\r\n\ta INTEGER,\r\n\tb TEXT,\r\n\tc REAL\r\n)"},
    {"IfNotExistsWithSchema", "CREATE TABLE IF NOT EXISTS main.t (\n  a,\n  b DEFAULT (1 + 2)\n)",
     "[c d] TEXT", "CREATE TABLE IF NOT EXISTS main.t (\n  a,\n  b DEFAULT (1 + 2),\n  [c d] TEXT\n)"},
    {"OneLine", "CREATE TABLE t(a INTEGER, b TEXT)", "c REAL", ""},
    {"UnbalancedDefinition", "CREATE TABLE t(\n  a INTEGER\n)", "c REAL CHECK (c > 0", ""},
    {"NotATable", "CREATE VIEW v AS\nSELECT 1", "c REAL", ""},
    {"EmptyDefinition", "CREATE TABLE t(\n  a\n)", "   ", ""},
};

class InsertColumn : public TextRewriting, public ::testing::WithParamInterface<TInsertCase>
{};

TEST_P(InsertColumn, PutsTheColumnOnItsOwnLine)
{
    // Starts with a text so that a refusal has to empty it. The return value must agree: true
    // exactly when there is a result.
    QString result = QStringLiteral("not emptied");
    const bool done = InsertColumnDefinition(QString::fromUtf8(GetParam().Create),
                                             QString::fromUtf8(GetParam().Definition), result);
    EXPECT_EQ(result, QString::fromUtf8(GetParam().Expected));
    EXPECT_EQ(done, !result.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, InsertColumn, ::testing::ValuesIn(InsertCases),
                         [](const auto& info) { return std::string(info.param.Label); });

// The text each engine stores after ADD COLUMN is the one the guarded update expects.
class AddedColumnLayouts : public TextRewriting, public ::testing::WithParamInterface<QString>
{};

TEST_P(AddedColumnLayouts, MatchTheEnginesOwnText)
{
    // One line, one line per column, trailing table constraints, and quoted non-ASCII names with a
    // comma inside a string literal.
    const QStringList layouts = {
        QStringLiteral("CREATE TABLE t(a INTEGER, b TEXT)"),
        QStringLiteral("CREATE TABLE t(\n    a INTEGER,\n    b TEXT\n)"),
        QStringLiteral("CREATE TABLE t(a INTEGER, b TEXT, PRIMARY KEY(a), UNIQUE (b))"),
        QStringLiteral("CREATE TABLE \"Größe\"(\n  \"ä\" TEXT, b,\n  CONSTRAINT k CHECK (b <> 'x, y')\n)"),
    };
    const QString definition = QStringLiteral("[new col] TEXT DEFAULT 'é'");
    for (const QString& create : layouts) {
        // A new engine for each layout, because the queries below read just the first row of
        // sqlite_master.
        TTestEngine engine(GetParam());
        // An engine library that cannot be loaded skips the test with its reason and does not fail
        // it.
        if (!engine.Available())
            GTEST_SKIP() << engine.Problem().toStdString();
        ASSERT_EQ(engine.Execute(create), QString());
        // The name comes from the engine, without quotes, and is quoted again for ALTER TABLE.
        // value(0) gives an empty string if there is no row.
        const QString table = engine.Rows(QStringLiteral("SELECT name FROM sqlite_master")).value(0).value(0);
        ASSERT_EQ(engine.Execute(QStringLiteral("ALTER TABLE \"%1\" ADD COLUMN %2").arg(table, definition)),
                  QString());
        EXPECT_EQ(AddedColumnText(create, definition),
                  engine.Rows(QStringLiteral("SELECT sql FROM sqlite_master")).value(0).value(0));
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, AddedColumnLayouts, ::testing::Values(SystemEngine, CipherEngine),
                         [](const auto& info) {
                             // googletest accepts only letters, digits and underscores in a test
                             // name, so the library name is mapped to a plain word.
                             return info.param.startsWith(QLatin1String("libsqlcipher"))
                                        ? std::string("SQLCipher")
                                        : std::string("SQLite");
                         });

// The engine's own rename gives the texts before and after.
TEST_F(TextRewriting, RestoresBracketsOnlyWhereTheEngineSubstituted)
{
    TTestEngine engine(SystemEngine);
    if (!engine.Available())
        GTEST_SKIP() << engine.Problem().toStdString();
    // The literals are traps: 'a' equals the old name, and the first default contains "x y" in the
    // very form the engine writes for the new one. Neither may be changed.
    const QString before = QStringLiteral(
        "CREATE TABLE t([a] INTEGER, b TEXT DEFAULT 'a and \"x y\"', CHECK (a > 0 AND b <> 'a'))");
    ASSERT_EQ(engine.Execute(before), QString());
    ASSERT_EQ(engine.Execute(QStringLiteral("ALTER TABLE t RENAME COLUMN a TO \"x y\"")), QString());
    const QString after = engine.Rows(QStringLiteral("SELECT sql FROM sqlite_master")).value(0).value(0);
    // Makes sure the engine really rewrote the text, as otherwise there would be nothing to
    // restore.
    ASSERT_NE(after, before);
    QString restored;
    ASSERT_TRUE(
        RestoreIdentifierQuoting(before, after, QStringLiteral("a"), QStringLiteral("x y"), restored));
    // Both places where the column was named get brackets, also the one in CHECK that was a bare a
    // before. The string literals stay as they were.
    EXPECT_EQ(
        restored,
        QStringLiteral(
            "CREATE TABLE t([x y] INTEGER, b TEXT DEFAULT 'a and \"x y\"', CHECK ([x y] > 0 AND b <> 'a'))"));
}

struct TRefusedCase
{
    const char* Label;
    const char* Old;
    const char* New;
    const char* OldName;
    const char* NewName;
};

// A restore is refused if the texts differ beyond the rename (b against c), if one cannot be
// parsed, if the old name is passed with its quotes, or if nothing changed. It is also refused
// where brackets are not the form to restore: for a new name with a double quote in it, or with a
// "]" as in "x]y".
const TRefusedCase RefusedCases[] = {
    {"DiffersElsewhere", "CREATE TABLE t(a, b)", "CREATE TABLE t(\"x y\", c)", "a", "x y"},
    {"UnparsableNewText", "CREATE TABLE t(a, b", "CREATE TABLE t(\"x y\", b", "a", "x y"},
    {"QuotedOldName", "CREATE TABLE t([a], b)", "CREATE TABLE t(\"x y\", b)", "[a]", "x y"},
    {"DoubleQuoteInNewName", "CREATE TABLE t(a, b)", "CREATE TABLE t(\"x\"\"y\", b)", "a", "x\"y"},
    {"ConfiguredFormIsDoubleQuotes", "CREATE TABLE t(a, b)", "CREATE TABLE t(\"x]y\", b)", "a", "x]y"},
    {"NothingChanged", "CREATE TABLE t(a, b)", "CREATE TABLE t(a, b)", "a", "x y"},
};

class RefusedRestore : public TextRewriting, public ::testing::WithParamInterface<TRefusedCase>
{};

TEST_P(RefusedRestore, GivesFalseAndNoText)
{
    // Starts with a text, so the check below shows that a refusal empties it.
    QString restored = QStringLiteral("not emptied");
    EXPECT_FALSE(RestoreIdentifierQuoting(
        QString::fromUtf8(GetParam().Old), QString::fromUtf8(GetParam().New),
        QString::fromUtf8(GetParam().OldName), QString::fromUtf8(GetParam().NewName), restored));
    EXPECT_EQ(restored, QString());
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedRestore, ::testing::ValuesIn(RefusedCases),
                         [](const auto& info) { return std::string(info.param.Label); });

// For an index or trigger the name looked for is the table after ON, not the object's own. A
// schema prefix such as main. is skipped, and quotes stay part of the token, hence "[x y]". A view
// gives a negative index, shown here as an empty name.
TEST_F(TextRewriting, FindsTheNameOfSchemaQualifiedObjects)
{
    const QList<QPair<QString, QString>> cases = {
        {"CREATE TABLE IF NOT EXISTS main.t (a)", "t"},
        {"CREATE UNIQUE INDEX i ON [x y](a)", "[x y]"},
        {"CREATE TEMP TRIGGER tr AFTER INSERT ON aux.t BEGIN SELECT 1; END", "t"},
        {"CREATE VIEW v AS SELECT 1", ""},
    };
    for (const auto& [text, name] : cases) {
        TTokenizer tokenizer;
        tokenizer.SetText(text);
        bool isTable = false;
        const int index = FindObjectNameToken(tokenizer, isTable);
        EXPECT_EQ(index < 0 ? QString() : tokenizer.GetTokens(index)->Value(), name) << text.toStdString();
    }
}

} // namespace
