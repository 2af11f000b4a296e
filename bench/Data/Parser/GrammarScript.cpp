/*
 * Builds one large SQL text in memory, together with its statement count and its size in UTF-8
 * bytes, and supplies the schema its statements refer to. The text is generated on the first call
 * to GrammarScript() and later calls return the same object. A loop appends one chunk at a time,
 * updating text, count and size together, until the byte target is reached. The content depends
 * only on the loop index and the target, so equal targets give identical scripts.
 */
#include "GrammarScript.h"

#include "BenchSupport.h"

static const qsizetype GrammarScriptBytes = qsizetype(BenchSize(10 * 1024 * 1024, 256 * 1024));

// SELECTs with joins, windows and sub-queries, upserts, UPDATE and DELETE with RETURNING,
// CREATE TABLE with constraints, triggers, multi-line inserts of non-ASCII, empty and long
// texts, and short statements, to about 10 MB of UTF-8.
const TGrammarScript& GrammarScript()
{
    static const TGrammarScript script = [] {
        TGrammarScript result;
        // Reserves UTF-16 units by a byte count: a text never has more units than UTF-8 bytes, so
        // the target fits without regrowing.
        result.Text.reserve(GrammarScriptBytes + 4096);
        // The size is tested before a chunk is added, so the script ends on a whole statement and
        // may run past the target by part of the last chunk.
        for (int i = 0; result.Utf8Size < GrammarScriptBytes; ++i) {
            QString chunk;
            switch (i % 9) {
            case 0:
                chunk =
                    QStringLiteral("SELECT t.a, count(*) AS n, sum(b) OVER (PARTITION BY c ORDER BY a ROWS "
                                   "BETWEEN 1 PRECEDING AND CURRENT ROW) FROM [my table] AS t LEFT JOIN s "
                                   "ON s.id = t.a WHERE t.a > %1 AND b IN (SELECT id FROM p) GROUP BY t.a "
                                   "ORDER BY n DESC LIMIT 10;\n")
                        .arg(i);
                break;
            case 1:
                chunk =
                    QStringLiteral("INSERT INTO u (k, v) VALUES (%1, 'it''s %1') ON CONFLICT (k) DO UPDATE "
                                   "SET v = excluded.v RETURNING *;\n")
                        .arg(i);
                break;
            case 2:
                chunk =
                    QStringLiteral("UPDATE t SET b = b || '-%1', c = CASE WHEN c > 0 THEN c - 1 ELSE 0 END "
                                   "WHERE a BETWEEN %1 AND %1 + 10;\n")
                        .arg(i);
                break;
            case 3:
                chunk =
                    QStringLiteral("CREATE TABLE IF NOT EXISTS \"t%1\"(id INTEGER PRIMARY KEY, name TEXT NOT "
                                   "NULL DEFAULT '' COLLATE nocase, ref INT REFERENCES p(id) ON DELETE "
                                   "CASCADE, CHECK (id > 0)) STRICT;\n")
                        .arg(i);
                break;
            // Counts as one statement, although its body puts three semicolons in the text.
            case 4:
                chunk = QStringLiteral("CREATE TRIGGER tr%1 AFTER INSERT ON t BEGIN UPDATE s SET x = new.a; "
                                       "DELETE FROM p WHERE id = new.a; END;\n")
                            .arg(i);
                break;
            case 5:
                chunk = QStringLiteral("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE "
                                       "n < %1) SELECT CAST(n AS TEXT) FROM c;\n")
                            .arg(i);
                break;
            // Takes no number, so this chunk is the same each time; the percent sign belongs to
            // the LIKE pattern.
            case 6:
                chunk =
                    QStringLiteral("DELETE FROM t WHERE a = ?1 AND b LIKE 'x%' ESCAPE '\\' RETURNING a;\n");
                break;
            // The first arg fills every %1, the second %2. The long value comes at i = 7, 97, 187,
            // one in ten of these chunks.
            case 7:
                // As users write them: over several lines, with non-ASCII text, an empty
                // value, and now and then a long one.
                chunk = QStringLiteral("INSERT INTO u (k, v)\n  VALUES (%1, 'Grüße aus Zürich – 東京 %1'),\n"
                                       "         (-%1, ''),\n         (%1 + 1000000, '%2');\n")
                            .arg(i)
                            .arg(i % 90 == 7 ? QString(4000, u'x') : QStringLiteral("ü"));
                break;
            default:
                chunk = QStringLiteral("PRAGMA cache_size = -%1; SAVEPOINT sp; RELEASE sp;\n").arg(i);
                // This chunk holds three statements: two are added here and the third by the
                // shared increment after the switch.
                result.Statements += 2;
                break;
            }
            ++result.Statements;
            // Measured on the encoded form, because QString counts UTF-16 units: "ü" is one unit
            // but two bytes.
            result.Utf8Size += chunk.toUtf8().size();
            result.Text += chunk;
        }
        return result;
    }();
    return script;
}

// The tables the script's statements name, so that the engine prepares every one.
const char* const GrammarSchema = "CREATE TABLE t(a INTEGER PRIMARY KEY, b TEXT, c REAL);"
                                  "CREATE TABLE [my table](a INTEGER PRIMARY KEY, b, c);"
                                  "CREATE TABLE s(id INTEGER PRIMARY KEY, x);"
                                  "CREATE TABLE p(id INTEGER PRIMARY KEY);"
                                  "CREATE TABLE u(k INTEGER PRIMARY KEY, v TEXT);";
