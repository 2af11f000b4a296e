#include "GrammarEngine.h"

#include <sqlite3.h>

#include <QRegularExpression>

#include <algorithm>

namespace GrammarEngine {

namespace {

const char* const Schema = "CREATE TABLE t(a INTEGER PRIMARY KEY, b TEXT, c REAL);"
                           "CREATE TABLE s(id INTEGER PRIMARY KEY, a, b, x);"
                           "CREATE TABLE p(id INTEGER PRIMARY KEY);"
                           "CREATE TABLE u(k INTEGER PRIMARY KEY, v TEXT UNIQUE, n INT);"
                           "CREATE INDEX ix_t_b ON t(b);";

} // namespace

// The shared test database, on the engine loaded the way the driver loads it, with the
// schema above; its journal kept in memory, as the meaning checks make and undo objects.
TEngineDatabase& Engine()
{
    static TEngineDatabase db;
    static const bool ready [[maybe_unused]] =
        db.Available() &&
        db.Execute(QStringLiteral("PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF;") +
                   QString::fromUtf8(Schema))
            .isEmpty();
    return db;
}

// The rows of a query, columns from first on joined by "|"; the error text alone on failure.
QStringList Rows(const QString& sql, int first)
{
    const TTestEngine& api = Engine().Engine();
    sqlite3* db = Engine().Handle();
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    QStringList rows;
    if (api.sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
        return {QString::fromUtf8(api.sqlite3_errmsg(db))};
    while (api.sqlite3_step(stmt) == SQLITE_ROW) {
        QStringList row;
        for (int i = first; i < api.sqlite3_column_count(stmt); ++i)
            row.append(QString::fromUtf8(reinterpret_cast<const char*>(api.sqlite3_column_text(stmt, i))));
        rows.append(row.join(u'|'));
    }
    api.sqlite3_finalize(stmt);
    return rows;
}

// The program a statement compiles to: EXPLAIN rows from the opcode on, without the
// comment, and without the schema generation a transaction opcode carries (it counts
// the schema changes made and undone so far).
QStringList Program(const QString& sql)
{
    QStringList program = Rows(QStringLiteral("EXPLAIN ") + sql, 1);
    // Virtual tables are named by their address in memory.
    static const QRegularExpression address(QStringLiteral("vtab:[0-9A-F]+"));
    for (QString& row : program) {
        row = row.startsWith(QStringLiteral("Transaction|")) ? row.section(u'|', 0, 3)
                                                             : row.section(u'|', 0, 5);
        row.replace(address, QStringLiteral("vtab"));
    }
    return program;
}

namespace {

// The kind of object a CREATE statement makes, or empty.
QString CreatedKind(const QString& sql)
{
    static const QRegularExpression create(
        QStringLiteral(
            "^CREATE\\s+(?:TEMP\\s+|TEMPORARY\\s+)?(?:UNIQUE\\s+|VIRTUAL\\s+)?(TABLE|INDEX|VIEW|TRIGGER)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return create.match(sql).captured(1).toUpper();
}

} // namespace

// What a statement means to the engine. A CREATE statement of the object q1 makes it (then
// undoes it) and reads it back: a table's columns, indexes, foreign keys and the program of
// an insert into it (conflict actions, defaults, checks and their messages); an index's
// columns and kind; a view's columns and the program of a query on it; a trigger's table
// and what it writes into s when rows of t are inserted, updated and deleted. Any other
// statement: the program it compiles to (EXPLAIN rows from the opcode on, no comment).
QStringList Meaning(const QString& sql)
{
    const QString kind = CreatedKind(sql);
    const bool table = kind == u"TABLE";
    const bool index = kind == u"INDEX";
    const bool view = kind == u"VIEW";
    if (kind.isEmpty())
        return Program(sql);
    TEngineDatabase& db = Engine();
    db.Execute(QStringLiteral("SAVEPOINT meaning"));
    QStringList rows;
    const QString made = db.Execute(sql);
    if (!made.isEmpty())
        rows.append(made);
    rows += Rows(QStringLiteral("SELECT type, tbl_name FROM sqlite_schema WHERE name = 'q1' UNION ALL "
                                "SELECT type, tbl_name FROM sqlite_temp_schema WHERE name = 'q1'"));
    if (table || view)
        rows += Rows(QStringLiteral("SELECT * FROM pragma_table_xinfo('q1')"));
    if (table) {
        rows += Rows(QStringLiteral("SELECT * FROM pragma_index_list('q1')"));
        rows += Rows(QStringLiteral("SELECT * FROM pragma_foreign_key_list('q1')"));
        rows += Program(QStringLiteral("INSERT INTO q1 DEFAULT VALUES"));
    } else if (index) {
        rows += Rows(QStringLiteral("SELECT * FROM pragma_index_xinfo('q1')"));
        rows += Rows(QStringLiteral("SELECT l.* FROM sqlite_schema AS m, pragma_index_list(m.tbl_name) AS l "
                                    "WHERE m.name = 'q1' AND l.name = 'q1'"));
        // A partial index serves only the queries its condition covers.
        rows += Rows(QStringLiteral("EXPLAIN QUERY PLAN SELECT b FROM t WHERE b = 'x' AND a > 5"), 3);
    } else if (view) {
        rows += Program(QStringLiteral("SELECT * FROM q1"));
    } else {
        db.Execute(QStringLiteral("INSERT INTO t(a, b, c) VALUES (100, 'x', 1.5), (101, 'y', -2);"
                                  "UPDATE t SET b = 'z', c = c + 1 WHERE a >= 100;"
                                  "DELETE FROM t WHERE a = 101;"));
        rows += Rows(QStringLiteral("SELECT * FROM s ORDER BY rowid"));
    }
    db.Execute(QStringLiteral("ROLLBACK TO meaning; RELEASE meaning"));
    return rows;
}

QStringList Keywords()
{
    const TTestEngine& api = Engine().Engine();
    QStringList words;
    if (!api.sqlite3_keyword_count || !api.sqlite3_keyword_name)
        return words;
    for (int i = 0; i < api.sqlite3_keyword_count(); ++i) {
        const char* name = nullptr;
        int size = 0;
        if (api.sqlite3_keyword_name(i, &name, &size) == SQLITE_OK)
            words.append(QString::fromLatin1(name, size));
    }
    return words;
}

TEngineSyntax SyntaxOf(const QString& message)
{
    static const QRegularExpression nearToken(QStringLiteral("^near \"(.*)\": syntax error$"),
                                              QRegularExpression::DotMatchesEverythingOption);
    // A token the engine's tokenizer does not know is refused as a syntax error at it.
    static const QRegularExpression unknownToken(QStringLiteral("^unrecognized token: \"(.*)\"$"),
                                                 QRegularExpression::DotMatchesEverythingOption);
    if (message == u"incomplete input")
        return {true, {}};
    for (const QRegularExpression* pattern : {&nearToken, &unknownToken}) {
        const QRegularExpressionMatch match = pattern->match(message);
        if (match.hasMatch())
            return {true, match.captured(1)};
    }
    return {};
}

// The offset in text of a 1-based line and column.
qsizetype OffsetOf(const QString& text, int line, int col)
{
    qsizetype i = 0;
    for (int l = 1; l < line && i < text.size(); ++i) {
        if (text[i] == u'\n')
            ++l;
    }
    return std::min(i + col - 1, text.size());
}

// Compares the parser with the engine on one text; empty when they agree.
QString Disagreement(const QString& sql, bool refusedByGrammar)
{
    const QString message = Engine().Prepare(sql);
    const TEngineSyntax syntax = SyntaxOf(message);
    TSQLiteBaseParser parser;
    parser.SetSourceText(sql);
    parser.Execute();
    if (!syntax.Error) {
        const bool expected = message.isEmpty() || !refusedByGrammar;
        if (parser.Successful() == expected)
            return {};
        return (parser.Successful() ? QStringLiteral("parser accepts, engine: ")
                                    : QStringLiteral("parser refuses, engine: ")) +
               (message.isEmpty() ? QStringLiteral("prepared") : message) + u'\n' + parser.ListStream();
    }
    if (parser.Successful())
        return QStringLiteral("parser accepts, engine: ") + message;
    const TCocoError& error = parser.ErrorList().front();
    const QString rest = sql.mid(OffsetOf(sql, error.Line, error.Col));
    const bool samePlace = syntax.Near.isEmpty() ? rest.trimmed().isEmpty() : rest.startsWith(syntax.Near);
    if (samePlace)
        return {};
    return QStringLiteral("engine: ") + message + QStringLiteral("; parser at: ") + rest.left(20) + u'\n' +
           parser.ListStream();
}

// Where the engine would end statements: at each ';' where the text since the last end
// is a complete statement (the rule the sqlite3 shell splits scripts by).
std::vector<qsizetype> EngineEnds(const QString& script, int (*complete)(const char*))
{
    std::vector<qsizetype> ends;
    qsizetype start = 0;
    for (qsizetype i = 0; i < script.size(); ++i) {
        if (script.at(i) == u';' && complete(script.mid(start, i + 1 - start).toUtf8().constData())) {
            ends.push_back(i + 1);
            start = i + 1;
        }
    }
    if (start < script.size())
        ends.push_back(script.size());
    return ends;
}

} // namespace GrammarEngine
