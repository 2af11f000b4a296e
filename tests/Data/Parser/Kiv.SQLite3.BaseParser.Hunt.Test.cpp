// A differential hunt of the grammar against the engine, run on demand only (it is
// disabled, as it runs for minutes):
//   DORVANE_HUNT_COUNT=20000 DORVANE_HUNT_SEED=1 dl_parser_tests
//       --gtest_also_run_disabled_tests --gtest_filter='*GrammarHunt*'
// It makes statements from a small generator over SQLite's documented syntax and by
// mutating known statements (tokens dropped, doubled, swapped, replaced by keywords or
// operators, names quoted), judges each against the engine, shrinks every disagreement to
// a short statement of the same kind and prints them grouped; DORVANE_HUNT_OUT names a
// file for the full list. Scripts joined from the statements check the splitter against
// sqlite3_complete.
#include "GrammarEngine.h"
#include "Kiv.Parser.ScriptSplitter.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace GrammarEngine;

// ---------------------------------------------------------------------------------------
// Tokens of a statement, for mutation: words, numbers, quoted texts and names, parameters,
// operators and punctuation; blanks and comments dropped.

QStringList Lex(const QString& sql)
{
    // Mutate and Shrink join these tokens with blanks again, so anything whose meaning hangs on
    // its own blanks or on having none, such as a quoted text, x'00ff' or 1.5E-3, must come out as
    // one token.
    QStringList tokens;
    qsizetype i = 0;
    const qsizetype n = sql.size();
    // Any character above 127 counts as part of a word, as SQLite takes every byte from 0x80 up as
    // a name character. A "$" may stand inside a word too, but one at the start of a token goes to
    // the branch for variables below.
    auto isWord = [](QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$' || c.unicode() > 127; };
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        // j is one past the end of the token. It starts at i + 1, so whichever branch runs, the
        // token holds at least one character and the loop moves on.
        qsizetype j = i + 1;
        // The line break itself is left in place and skipped as a blank in the next round. A
        // comment without one runs to the end of the text.
        if (c == u'-' && j < n && sql[j] == u'-') {
            while (j < n && sql[j] != u'\n')
                ++j;
            i = j;
            continue;
        }
        if (c == u'/' && j < n && sql[j] == u'*') {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), j + 1);
            i = end < 0 ? n : end + 2;
            continue;
        }
        if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            while (j < n) {
                if (sql[j] == close) {
                    // A doubled closing quote stands for one quote inside the text, so 'it''s'
                    // stays one token: the pair in the middle is stepped over and the last quote
                    // ends it. Brackets have no doubled form, hence their exception. Without a
                    // closing mark the token reaches to the end of the text.
                    if (close != u']' && j + 1 < n && sql[j + 1] == close) {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
        } else if ((c == u'x' || c == u'X') && j < n && sql[j] == u'\'') {
            // A blob literal has to be caught before the branch for words, which would stop at the
            // quote and give x and '00ff' as two tokens. j stands on the opening quote here, so
            // the search for the closing one starts behind it; an unclosed blob takes the rest.
            j = sql.indexOf(u'\'', j + 1);
            j = j < 0 ? n : j + 1;
        } else if (c.isDigit() || (c == u'.' && j < n && sql[j].isDigit())) {
            // A number with its exponent, and any name characters that follow it (the
            // engine reads those as one unknown token).
            while (j < n &&
                   (isWord(sql[j]) || sql[j] == u'.' ||
                    ((sql[j] == u'+' || sql[j] == u'-') && (sql[j - 1] == u'e' || sql[j - 1] == u'E'))))
                ++j;
        } else if (c == u'$') {
            // A variable of the engine's extended form: $a::b(c d).
            while (j < n && (isWord(sql[j]) || sql[j] == u':'))
                ++j;
            // The part in parentheses belongs to the variable's name up to the first ")", blanks
            // included, so $a::b(c d) is not split at its blank.
            if (j < n && sql[j] == u'(') {
                const qsizetype close = sql.indexOf(u')', j);
                j = close < 0 ? n : close + 1;
            }
        } else if (isWord(c) || c == u'?' || c == u':' || c == u'@' || c == u'#') {
            while (j < n && isWord(sql[j]))
                ++j;
        } else {
            // The three-character operator is tried first, as "->" would otherwise match its
            // beginning and leave a lone ">". A character that starts no operator of the list
            // becomes a token by itself, so "t.a" gives t, "." and a.
            static const QStringList two = {"||", "<<", ">>", "<=", ">=", "==", "!=", "<>", "->"};
            if (sql.mid(i, 3) == u"->>")
                j = i + 3;
            else if (two.contains(sql.mid(i, 2)))
                j = i + 2;
        }
        tokens.append(sql.mid(i, j - i));
        i = j;
    }
    return tokens;
}

// ---------------------------------------------------------------------------------------
// Statements from SQLite's documented syntax, mostly over the test schema's names so that
// many of them prepare.

class TGenerator
{
public:
    // All choices come from this one random sequence. The language leaves open in which order the
    // operands of + are evaluated, and many of them draw numbers, so a seed repeats its statements
    // with the same build but may give others under another compiler.
    TGenerator(unsigned seed, QStringList keywords) : FRandom(seed), FKeywords(std::move(keywords)) {}

    std::mt19937& Random() { return FRandom; }
    // Gives 0 to n - 1, so Below(3) is 0, 1 or 2. n must be above zero, since the remainder by
    // zero is undefined.
    int Below(int n) { return int(FRandom() % unsigned(n)); }
    bool Chance(int percent) { return Below(100) < percent; }
    // Each entry of the list is equally likely, so an entry written twice counts double: of {"",
    // "", "DISTINCT ", "ALL "} the empty text is taken in half of the draws. The list must not be
    // empty.
    QString Pick(std::initializer_list<const char*> items)
    {
        return QString::fromUtf8(items.begin()[Below(int(items.size()))]);
    }
    // The list must hold at least one item, as Below(0) is not allowed; Keyword checks for that
    // before it calls.
    QString PickOf(const QStringList& items) { return items[Below(int(items.size()))]; }
    QString Keyword() { return FKeywords.isEmpty() ? QStringLiteral("ABORT") : PickOf(FKeywords); }

    QString Statement()
    {
        FDepth = 0;
        FInTrigger = false;
        switch (Below(24)) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
            return Select();
        case 5:
        case 6:
            return Insert();
        case 7:
            return Update();
        case 8:
            return Delete();
        case 9:
        case 10:
            return CreateTable();
        case 11:
            return CreateIndex();
        case 12:
            return CreateView();
        case 13:
        case 14:
            return CreateTrigger();
        case 15:
            return CreateVirtual();
        case 16:
            return Alter();
        case 17:
            return Pragma();
        case 18:
            return Transaction();
        case 19:
            return Other();
        case 20:
            return (Chance(50) ? QStringLiteral("EXPLAIN ") : QStringLiteral("EXPLAIN QUERY PLAN ")) +
                   Select();
        case 21:
            return With() + Pick({"SELECT 1", "DELETE FROM t", "UPDATE t SET a = 1",
                                  "INSERT INTO t VALUES (1, 2, 3)"});
        default:
            // Numbers 22 and 23 give an expression alone, which is no statement. Such a text tests
            // the refusals: Judge then compares the token at which the engine and the parser stop.
            return Expr();
        }
    }

    // An expression with every operator, postfix form and operand kind.
    QString Expr()
    {
        // FDepth counts the calls of Expr and Select that are open, and the other methods recurse
        // only through these two, so the limit here and the one in Select end every recursion.
        // With four calls open, the fifth puts the counter back to 4 and returns a leaf. Each way
        // out must undo its increment, or later expressions would come out too shallow.
        if (++FDepth > 4) {
            --FDepth;
            return Primary(true);
        }
        QString e;
        // Operands are joined without parentheses, so the text's structure is settled by
        // precedence and not by the calls that built it: a left side "1 + 2" joined by "*" to 3
        // gives "1 + 2 * 3". This is what tests the grammar's operator levels. Numbers 9 to 11
        // give a plain operand.
        switch (Below(12)) {
        case 0:
        case 1:
        case 2:
        case 3:
            e = Expr() + u' ' + Binary() + u' ' + Expr();
            break;
        case 4:
            // The blank in "- " matters. Before the literal -1 it gives "- -1", two signs, while
            // "-" gives "--1", which starts a comment and hides the rest of the line.
            e = Pick({"-", "+", "~", "NOT ", "- ", "NOT NOT "}) + Expr();
            break;
        case 5:
            e = Expr() + u' ' + Postfix();
            break;
        case 6:
            // The operands may hold an AND of their own, so the grammar has to find out which AND
            // separates the two bounds.
            e = Expr() + Pick({" BETWEEN ", " NOT BETWEEN "}) + Expr() + QStringLiteral(" AND ") + Expr();
            break;
        case 7:
            e = Expr() + Pick({" LIKE ", " NOT LIKE ", " GLOB ", " NOT GLOB ", " REGEXP ", " MATCH "}) +
                Expr() + (Chance(25) ? QStringLiteral(" ESCAPE ") + Expr() : QString());
            break;
        case 8:
            e = Expr() + Pick({" IS ", " IS NOT ", " IS DISTINCT FROM ", " IS NOT DISTINCT FROM "}) + Expr();
            break;
        default:
            e = Primary(false);
        }
        --FDepth;
        return e;
    }

    QString Binary()
    {
        return Pick({"||", "->", "->>", "*",  "/", "%",  "+",  "-",  "<<",  ">>", "&",  "|",
                     "<",  "<=", ">",   ">=", "=", "==", "!=", "<>", "AND", "OR", "IS", "IS NOT"});
    }

    QString Postfix()
    {
        switch (Below(9)) {
        case 0:
            return QStringLiteral("COLLATE ") + Pick({"nocase", "binary", "rtrim", "\"nocase\"", "[binary]"});
        case 1:
            return Pick({"ISNULL", "NOTNULL", "NOT NULL"});
        case 2:
            return Pick({"IN ", "NOT IN "}) + QStringLiteral("(") + ExprList() + u')';
        case 3:
            return Pick({"IN ", "NOT IN "}) + QStringLiteral("(") + Select() + u')';
        case 4:
            // Beside the usual list and subquery, SQLite takes a table name, a table-valued
            // function and an empty list after IN.
            return Pick({"IN t", "IN main.t", "NOT IN s", "IN ()", "IN json_each('[1]')",
                         "IN json_each('[1]', '$')"});
        default:
            return Pick({"ISNULL", "COLLATE nocase", "IN (1, 2)", "NOT NULL"});
        }
    }

    QString Literal()
    {
        // The forms sit at the edges of the lexer: a number that starts with its point,
        // hexadecimal in both cases, a doubled quote, a line break inside a text. The last two are
        // the largest 64-bit integer and the number after it, which SQLite reads as a
        // floating-point value.
        return Pick({"1",
                     "0",
                     "-1",
                     "1.5",
                     ".5",
                     "1e3",
                     "1.5E-3",
                     "0x1F",
                     "0XfF",
                     "'x'",
                     "'it''s'",
                     "''",
                     "x'00ff'",
                     "X''",
                     "NULL",
                     "TRUE",
                     "FALSE",
                     "CURRENT_TIME",
                     "CURRENT_DATE",
                     "CURRENT_TIMESTAMP",
                     "'line\none'",
                     "9223372036854775807",
                     "9223372036854775808"});
    }

    QString Column()
    {
        // A name that does not resolve in its place still makes useful input: the engine's
        // complaint about it is no syntax error, and Judge goes on to compare the parser with it.
        return Pick({"a", "b", "c", "t.a", "t.b", "main.t.c", "\"a\"", "[b]", "`c`", "rowid", "_rowid_",
                     "oid", "x", "t.\"a\"", "[t].[b]"});
    }

    QString Primary(bool leaf)
    {
        // A leaf draws from 0 to 3 only, and those cases call neither Expr nor Select. The depth
        // limit rests on this: a case that recurses must have the number 4 or higher.
        const int kind = Below(leaf ? 4 : 16);
        switch (kind) {
        case 0:
        case 1:
            return Literal();
        case 2:
            return Column();
        case 3:
            return Pick({"?", "?1", "?7", ":p", "@q", "$r", "$r::s(x)", ":p1"});
        case 4:
            return QStringLiteral("(") + Expr() + u')';
        case 5:
            return QStringLiteral("(") + Expr() + QStringLiteral(", ") + Expr() + u')';
        case 6:
            return QStringLiteral("CAST(") + Expr() + QStringLiteral(" AS ") + Type() + u')';
        case 7:
            return Case();
        case 8:
            return Pick({"EXISTS (", "NOT EXISTS (", "("}) + Select() + u')';
        case 9:
        case 10:
            return Function();
        case 11:
            // RAISE, new and old have a meaning only in a trigger's program, so outside of one
            // this number gives a function call instead.
            return FInTrigger ? Pick({"RAISE(IGNORE)", "RAISE(ABORT, 'no')", "RAISE(FAIL, 'x')",
                                      "RAISE(ROLLBACK, 'y')", "new.a", "old.b"})
                              : Function();
        default:
            return Literal();
        }
    }

    QString Case()
    {
        QString e = QStringLiteral("CASE ");
        if (Chance(50))
            e += Expr() + u' ';
        const int n = 1 + Below(2);
        for (int i = 0; i < n; ++i)
            e += QStringLiteral("WHEN ") + Expr() + QStringLiteral(" THEN ") + Expr() + u' ';
        if (Chance(50))
            e += QStringLiteral("ELSE ") + Expr() + u' ';
        return e + QStringLiteral("END");
    }

    QString Function()
    {
        // The names and the number of arguments are drawn apart, so calls such as abs with three
        // arguments occur. The engine refuses these for their count, not for their syntax.
        switch (Below(8)) {
        case 0:
            return QStringLiteral("count(*)") + Over();
        case 1:
            return Pick({"count(", "sum(", "max(", "group_concat(", "total("}) +
                   Pick({"", "DISTINCT ", "ALL "}) + Expr() + u')' + (Chance(30) ? Filter() : QString()) +
                   Over();
        case 2:
            return Pick({"abs(", "coalesce(", "ifnull(", "length(", "upper(", "printf(", "lower(", "hex("}) +
                   ExprList() + u')';
        case 3:
            return Pick({"row_number()", "rank()", "dense_rank()", "ntile(2)", "lag(a)", "first_value(b)"}) +
                   QStringLiteral(" OVER ") + WindowSpec();
        case 4:
            return Pick({"random()", "changes()", "likely(1)", "glob('a', 'b')", "like('a', 'b', 'c')",
                         "json_extract('{}', '$.a')", "replace('a', 'b', 'c')"});
        default:
            return Pick({"min(", "max(", "nullif(", "iif(", "instr("}) + Expr() + QStringLiteral(", ") +
                   Expr() + u')';
        }
    }

    QString Filter() { return QStringLiteral(" FILTER (WHERE ") + Expr() + u')'; }

    QString Over()
    {
        // About 30 of 100 calls get a window, and 30 of 100 of those name the window w, which
        // makes about 9 of 100. Core adds its WINDOW clause independently, so w often names a
        // window that is not defined.
        if (!Chance(30))
            return {};
        return QStringLiteral(" OVER ") + (Chance(30) ? QStringLiteral("w") : WindowSpec());
    }

    QString WindowSpec()
    {
        // The order of the parts is fixed by SQL: base window, PARTITION BY, ORDER BY, frame. The
        // parts end in a blank that is trimmed before the closing parenthesis, and with no part at
        // all the result is "()".
        QString w = QStringLiteral("(");
        if (Chance(20))
            w += QStringLiteral("w ");
        if (Chance(40))
            w += QStringLiteral("PARTITION BY ") + ExprList() + u' ';
        if (Chance(50))
            w += QStringLiteral("ORDER BY ") + OrderList() + u' ';
        if (Chance(40)) {
            w += Pick({"ROWS ", "RANGE ", "GROUPS "});
            // The two bounds are drawn independently, so impossible frames come out too, such as
            // one that runs from CURRENT ROW to 3 PRECEDING.
            const QString bound = Pick(
                {"UNBOUNDED PRECEDING", "CURRENT ROW", "1 PRECEDING", "2 FOLLOWING", "UNBOUNDED FOLLOWING"});
            if (Chance(50))
                w += QStringLiteral("BETWEEN ") + bound + QStringLiteral(" AND ") +
                     Pick({"CURRENT ROW", "1 FOLLOWING", "UNBOUNDED FOLLOWING", "3 PRECEDING"});
            else
                w += bound;
            if (Chance(30))
                w += Pick({" EXCLUDE NO OTHERS", " EXCLUDE CURRENT ROW", " EXCLUDE GROUP", " EXCLUDE TIES"});
        }
        return w.trimmed() + u')';
    }

    QString ExprList()
    {
        // The list has one to three expressions and is never empty; the places where SQL allows an
        // empty list write it out themselves.
        QString e = Expr();
        const int n = Below(3);
        for (int i = 0; i < n; ++i)
            e += QStringLiteral(", ") + Expr();
        return e;
    }

    QString OrderList()
    {
        QString e;
        const int n = 1 + Below(2);
        for (int i = 0; i < n; ++i) {
            if (i)
                e += QStringLiteral(", ");
            e += Expr() + Pick({"", " ASC", " DESC", " COLLATE nocase", " NULLS FIRST", " DESC NULLS LAST"});
        }
        return e;
    }

    QString Type()
    {
        // SQLite takes as a type any run of names, with one or two signed numbers in parentheses
        // after it, or nothing at all. The empty entry therefore works in a CAST as well, while
        // ColumnDef leaves out the blank for it.
        return Pick({"INT", "INTEGER", "TEXT", "REAL", "BLOB", "NUMERIC", "VARCHAR(10)", "DECIMAL(10, 2)",
                     "UNSIGNED BIG INT", "DOUBLE PRECISION", "\"OR\"", "[my type]", "CHARACTER VARYING(-1)",
                     "NATIVE CHARACTER(+70)", "ANY", "", "nvarchar(0x10)", "x y z"});
    }

    QString With()
    {
        QString w = QStringLiteral("WITH ");
        if (Chance(30))
            w += QStringLiteral("RECURSIVE ");
        // The tables are named c0 and c1. Their column list is drawn apart from the SELECT behind
        // them, so the two may differ in their number of columns.
        const int n = 1 + Below(2);
        for (int i = 0; i < n; ++i) {
            if (i)
                w += QStringLiteral(", ");
            w += QStringLiteral("c") + QString::number(i) +
                 (Chance(40) ? QStringLiteral("(x, y)") : QString()) + QStringLiteral(" AS ") +
                 Pick({"", "MATERIALIZED ", "NOT MATERIALIZED "}) + u'(' + Select() + u')';
        }
        return w + u' ';
    }

    QString Source()
    {
        switch (Below(8)) {
        case 0:
            return QStringLiteral("(") + Select() + u')' + Pick({"", " AS q", " q"});
        case 1:
            return Pick({"json_each('[1, 2]')", "json_tree('{}') AS j", "pragma_table_info('t')"});
        case 2:
            return QStringLiteral("t ") +
                   Pick({"INDEXED BY ix_t_b", "NOT INDEXED", "AS tt INDEXED BY ix_t_b"});
        case 3:
            return QStringLiteral("(") + Pick({"t", "t, s", "t JOIN s"}) + u')';
        default:
            return Pick(
                {"t", "s", "u", "p", "main.t", "t AS t2", "s x", "\"t\"", "[s]", "temp.sqlite_master"});
        }
    }

    QString From()
    {
        QString f = Source();
        const int n = Below(3);
        for (int i = 0; i < n; ++i) {
            f += Pick({", ", " JOIN ", " LEFT JOIN ", " LEFT OUTER JOIN ", " INNER JOIN ", " CROSS JOIN ",
                       " NATURAL JOIN ", " RIGHT JOIN ", " FULL OUTER JOIN ", " NATURAL LEFT JOIN "}) +
                 Source();
            // A constraint may follow any of the joins above. After a comma SQLite takes it, but
            // after a NATURAL join it refuses it with one of the messages GrammarError knows, so
            // that statement counts as Either and not as a disagreement.
            if (!f.endsWith(u',') && Chance(50))
                f += Chance(60) ? QStringLiteral(" ON ") + Expr() : QStringLiteral(" USING (a)");
        }
        return f;
    }

    QString ResultColumns()
    {
        QString r;
        const int n = 1 + Below(3);
        for (int i = 0; i < n; ++i) {
            if (i)
                r += QStringLiteral(", ");
            // An alias may come with or without AS and may be a plain name, a quoted name or a
            // text in single quotes; SQLite takes all of these.
            if (Chance(15))
                r += Pick({"*", "t.*", "main.t.*"});
            else
                r += Expr() + Pick({"", "", " AS x", " y", " AS \"z z\"", " AS 'q'", " 'w'"});
        }
        return r;
    }

    QString Core()
    {
        // VALUES can stand wherever a SELECT core can, also as an arm of a UNION. Its two rows are
        // drawn separately and may differ in length.
        if (Chance(15)) {
            QString v = QStringLiteral("VALUES (") + ExprList() + u')';
            if (Chance(40))
                v += QStringLiteral(", (") + ExprList() + u')';
            return v;
        }
        QString s = QStringLiteral("SELECT ") + Pick({"", "", "DISTINCT ", "ALL "}) + ResultColumns();
        if (Chance(70))
            s += QStringLiteral(" FROM ") + From();
        if (Chance(40))
            s += QStringLiteral(" WHERE ") + Expr();
        // HAVING is drawn only together with a GROUP BY.
        if (Chance(20)) {
            s += QStringLiteral(" GROUP BY ") + ExprList();
            if (Chance(50))
                s += QStringLiteral(" HAVING ") + Expr();
        }
        if (Chance(10))
            s += QStringLiteral(" WINDOW w AS ") + WindowSpec();
        return s;
    }

    QString Select()
    {
        // The counter is shared with Expr but the limit is lower. A statement's SELECT is level 1,
        // an expression in it level 2 and a subquery in that level 3, which is still written in
        // full; a SELECT any deeper becomes "SELECT 1".
        if (++FDepth > 3) {
            --FDepth;
            return QStringLiteral("SELECT 1");
        }
        QString s = Chance(10) ? With() : QString();
        s += Core();
        // Each further arm comes with a chance of 15 in 100, so long compounds are rare. ORDER BY
        // and LIMIT are added after the last arm, because SQLite refuses them in front of a UNION.
        while (Chance(15))
            s += Pick({" UNION ", " UNION ALL ", " INTERSECT ", " EXCEPT "}) + Core();
        if (Chance(25))
            s += QStringLiteral(" ORDER BY ") + OrderList();
        if (Chance(20)) {
            s += QStringLiteral(" LIMIT ") + Expr();
            if (Chance(40))
                s += (Chance(50) ? QStringLiteral(" OFFSET ") : QStringLiteral(", ")) + Expr();
        }
        --FDepth;
        return s;
    }

    QString Returning()
    {
        return Chance(15) ? QStringLiteral(" RETURNING ") + Pick({"*", "a", "a AS x, b", "a + 1 y"})
                          : QString();
    }

    QString Insert()
    {
        // SQLite allows neither a WITH in front of an INSERT, UPDATE or DELETE step of a trigger
        // nor a RETURNING after it, so both are left out while FInTrigger is set.
        QString s = (Chance(10) && !FInTrigger) ? With() : QString();
        s += Pick({"INSERT", "REPLACE", "INSERT OR REPLACE", "INSERT OR IGNORE", "INSERT OR ABORT",
                   "INSERT OR FAIL", "INSERT OR ROLLBACK"});
        s += QStringLiteral(" INTO ") + Pick({"t", "u", "s", "main.t", "t AS n", "\"u\""});
        if (Chance(50))
            s += Pick({"(a, b, c)", "(k, v)", "(a)", "([b])"});
        // Six of ten bodies are VALUES, three a SELECT and one DEFAULT VALUES. The column list was
        // drawn before this, so it may stand before DEFAULT VALUES, a form that Judge treats
        // apart.
        const int body = Below(10);
        if (body < 6) {
            s += QStringLiteral(" VALUES (") + ExprList() + u')';
            if (Chance(30))
                s += QStringLiteral(", (") + ExprList() + u')';
        } else if (body < 9) {
            s += u' ' + Select();
        } else {
            s += QStringLiteral(" DEFAULT VALUES");
        }
        // The clause is drawn whatever the body is. After a SELECT that ends in its FROM, SQLite
        // reads this ON as the start of a join constraint, and after DEFAULT VALUES its syntax has
        // no place for the clause; both are cases on which grammars easily differ.
        if (Chance(25)) {
            s += QStringLiteral(" ON CONFLICT");
            if (Chance(60))
                s += Pick({" (k)", " (v)", " (v) WHERE n > 0", " (v COLLATE nocase)"});
            if (Chance(50))
                s += QStringLiteral(" DO NOTHING");
            else
                s += QStringLiteral(" DO UPDATE SET ") +
                     Pick({"n = excluded.n", "(n, v) = (1, 'x')", "n = n + 1"}) +
                     (Chance(30) ? QStringLiteral(" WHERE ") + Expr() : QString());
        }
        return s + (FInTrigger ? QString() : Returning());
    }

    QString Update()
    {
        QString s = (Chance(10) && !FInTrigger) ? With() : QString();
        s += Pick({"UPDATE ", "UPDATE OR IGNORE ", "UPDATE OR REPLACE "}) +
             Pick({"t", "s", "main.t", "t AS z", "t INDEXED BY ix_t_b", "t NOT INDEXED"});
        // The third choice leaves a parenthesis open on purpose: the expression added next becomes
        // the second item of the row value.
        s += QStringLiteral(" SET ") + Pick({"a = ", "b = ", "(a, b) = (1, ", "\"c\" = ", "[b] = "});
        s += Expr();
        // Closes that row value: "(a, b) = (1, " and the expression 2 give "(a, b) = (1, 2)".
        if (s.contains(QStringLiteral("(a, b) = (1, ")))
            s += u')';
        if (Chance(30))
            s += QStringLiteral(", c = ") + Expr();
        if (Chance(15))
            s += QStringLiteral(" FROM ") + From();
        if (Chance(50))
            s += QStringLiteral(" WHERE ") + Expr();
        // SQLite takes ORDER BY and LIMIT on an UPDATE or DELETE only if it was built with that
        // option; otherwise this is a syntax error that the parser is expected to place at the
        // same token.
        if (Chance(10))
            s += QStringLiteral(" ORDER BY a LIMIT 1");
        return s + (FInTrigger ? QString() : Returning());
    }

    QString Delete()
    {
        QString s = (Chance(10) && !FInTrigger) ? With() : QString();
        s +=
            QStringLiteral("DELETE FROM ") + Pick({"t", "s", "main.t", "t AS z", "t INDEXED BY ix_t_b", "u"});
        if (Chance(60))
            s += QStringLiteral(" WHERE ") + Expr();
        if (Chance(10))
            s += QStringLiteral(" LIMIT 1");
        return s + (FInTrigger ? QString() : Returning());
    }

    QString ColumnConstraint()
    {
        QString c = Chance(15) ? QStringLiteral("CONSTRAINT cn ") : QString();
        switch (Below(11)) {
        case 0:
            // AUTOINCREMENT is drawn without regard to the column's type or sort order, though
            // SQLite takes it on an INTEGER PRIMARY KEY only.
            return c + QStringLiteral("PRIMARY KEY") + Pick({"", " ASC", " DESC"}) + Conflict() +
                   (Chance(20) ? QStringLiteral(" AUTOINCREMENT") : QString());
        case 1:
            return c + QStringLiteral("NOT NULL") + Conflict();
        case 2:
            return c + QStringLiteral("UNIQUE") + Conflict();
        case 3:
            return c + QStringLiteral("CHECK (") + Expr() + u')';
        case 4:
            // Without parentheses SQLite takes a literal, a signed number or a bare name as a
            // default; other expressions need them, as in (1 + 2).
            return c + QStringLiteral("DEFAULT ") +
                   Pick({"1", "-1", "+1.5", "'x'", "NULL", "TRUE", "(1 + 2)", "(-0x10)", "CURRENT_TIME",
                         "x'01'", "abc", "\"q\"", "(abs(-1))"});
        case 5:
            return c + QStringLiteral("COLLATE ") + Pick({"nocase", "binary", "\"rtrim\""});
        case 6:
            return c + ForeignKey();
        case 7:
            return c + Pick({"GENERATED ALWAYS AS (", "AS ("}) + Expr() + u')' +
                   Pick({"", " STORED", " VIRTUAL"});
        case 8:
            // SQLite accepts a bare NULL as a column constraint and gives it no effect.
            return c + QStringLiteral("NULL");
        default:
            return c + QStringLiteral("NOT NULL");
        }
    }

    QString Conflict()
    {
        return Chance(20) ? QStringLiteral(" ON CONFLICT ") +
                                Pick({"ROLLBACK", "ABORT", "FAIL", "IGNORE", "REPLACE"})
                          : QString();
    }

    QString ForeignKey()
    {
        QString f = QStringLiteral("REFERENCES ") + Pick({"p", "p(id)", "\"p\"(id)", "t(a)"});
        // The actions repeat, so a key may have several ON DELETE clauses or none.
        while (Chance(30))
            f += Pick({" ON DELETE ", " ON UPDATE "}) +
                 Pick({"CASCADE", "SET NULL", "SET DEFAULT", "RESTRICT", "NO ACTION"});
        if (Chance(10))
            f += QStringLiteral(" MATCH FULL");
        if (Chance(20))
            f += Pick({" DEFERRABLE", " NOT DEFERRABLE", " DEFERRABLE INITIALLY DEFERRED",
                       " DEFERRABLE INITIALLY IMMEDIATE"});
        return f;
    }

    QString ColumnDef(int i)
    {
        QString d = QStringLiteral("c") + QString::number(i);
        const QString type = Type();
        if (!type.isEmpty())
            d += u' ' + type;
        const int n = Below(3);
        for (int j = 0; j < n; ++j)
            d += u' ' + ColumnConstraint();
        return d;
    }

    QString CreateTable()
    {
        // New objects are called q1 in the CREATE statements, which keeps them apart from the
        // tables the statements use. A TEMP table with a schema in its name is drawn as well, and
        // the engine refuses it for its name.
        QString s = QStringLiteral("CREATE ") + Pick({"", "", "TEMP ", "TEMPORARY "}) +
                    QStringLiteral("TABLE ") + Pick({"", "IF NOT EXISTS "}) +
                    Pick({"q1", "q1", "main.q1", "\"q1\"", "[q1]"});
        if (Chance(10))
            return s + QStringLiteral(" AS ") + Select();
        s += u'(';
        // At least one column is made, so c0 exists for the table constraints below, which name no
        // other column.
        const int n = 1 + Below(4);
        for (int i = 0; i < n; ++i)
            s += (i ? QStringLiteral(", ") : QString()) + ColumnDef(i);
        while (Chance(25)) {
            s += QStringLiteral(", ") + (Chance(15) ? QStringLiteral("CONSTRAINT tc ") : QString());
            switch (Below(4)) {
            case 0:
                s += QStringLiteral("PRIMARY KEY (c0") + Pick({"", " DESC", " COLLATE nocase"}) + u')' +
                     Conflict();
                break;
            case 1:
                s += QStringLiteral("UNIQUE (c0, c0)") + Conflict();
                break;
            case 2:
                s += QStringLiteral("CHECK (") + Expr() + u')';
                break;
            default:
                s += QStringLiteral("FOREIGN KEY (c0) ") + ForeignKey();
            }
        }
        s += u')';
        if (Chance(15))
            s += Pick({" WITHOUT ROWID", " STRICT", " STRICT, WITHOUT ROWID", " WITHOUT ROWID, STRICT"});
        return s;
    }

    QString CreateIndex()
    {
        // The indexed columns cover the forms a key can take: a name, a collation, a direction,
        // several columns, an expression and a quoted name.
        QString s = QStringLiteral("CREATE ") + Pick({"", "UNIQUE "}) + QStringLiteral("INDEX ") +
                    Pick({"", "IF NOT EXISTS "}) + Pick({"q1", "main.q1"}) + QStringLiteral(" ON t(");
        s += Pick({"a", "b COLLATE nocase", "c DESC", "a, b", "a + 1", "lower(b) ASC", "\"b\""}) + u')';
        if (Chance(30))
            s += QStringLiteral(" WHERE ") + Expr();
        return s;
    }

    QString CreateView()
    {
        return QStringLiteral("CREATE ") + Pick({"", "TEMP "}) + QStringLiteral("VIEW ") +
               Pick({"", "IF NOT EXISTS "}) + QStringLiteral("q1") + Pick({"", "(x)", "(x, y, z)"}) +
               QStringLiteral(" AS ") + Select();
    }

    QString CreateTrigger()
    {
        QString s = QStringLiteral("CREATE ") + Pick({"", "TEMP "}) + QStringLiteral("TRIGGER ") +
                    Pick({"", "IF NOT EXISTS "}) + QStringLiteral("q1 ") +
                    Pick({"", "BEFORE ", "AFTER ", "INSTEAD OF "}) +
                    Pick({"INSERT", "DELETE", "UPDATE", "UPDATE OF a, b", "UPDATE OF c"}) +
                    QStringLiteral(" ON ") + Pick({"t", "main.t", "s"});
        if (Chance(30))
            s += QStringLiteral(" FOR EACH ROW");
        // Set before the WHEN clause, because new and old may be used there as well as in the
        // steps. It has to be cleared before returning, since this method is also called directly
        // and not just through Statement, which would reset it.
        FInTrigger = true;
        if (Chance(30))
            s += QStringLiteral(" WHEN ") + Expr();
        s += QStringLiteral(" BEGIN ");
        const int n = 1 + Below(3);
        for (int i = 0; i < n; ++i) {
            FDepth = 0;
            switch (Below(4)) {
            case 0:
                s += Insert();
                break;
            case 1:
                s += Update();
                break;
            case 2:
                s += Delete();
                break;
            default:
                s += Select();
            }
            // SQL requires the semicolon after the last step too. These inner semicolons do not
            // end the statement, which is what the splitter test relies on triggers for.
            s += QStringLiteral("; ");
        }
        FInTrigger = false;
        return s + QStringLiteral("END");
    }

    QString CreateVirtual()
    {
        // SQLite hands a module's arguments over as raw text, cut at the commas outside of
        // parentheses. They therefore need not be SQL expressions and may hold comments, options
        // and nested parentheses.
        return QStringLiteral("CREATE VIRTUAL TABLE ") + Pick({"", "IF NOT EXISTS "}) +
               QStringLiteral("q1 USING ") +
               Pick({"rtree(id, x0, x1)", "rtree(id, x0, x1, +aux1)", "fts5(a, b)",
                     "fts5(a, tokenize = 'porter')", "fts4(a, b, tokenize=unicode61 \"remove_diacritics=2\")",
                     "fts5(a UNINDEXED, b)", "fts5(x, prefix='2 3', content='')", "rtree_i32(id, a, b)",
                     "fts3", "fts5(a, [b c], (d))", "fts5(a -- note\n, b)", "geopoly(a, b)"});
    }

    QString Alter()
    {
        return QStringLiteral("ALTER TABLE ") + Pick({"t", "main.t", "\"s\""}) + u' ' +
               Pick({"RENAME TO q1", "RENAME COLUMN b TO q", "RENAME b TO q", "ADD COLUMN q INT DEFAULT 1",
                     "ADD q TEXT", "ADD COLUMN q REFERENCES p(id)", "DROP COLUMN c", "DROP x",
                     "ADD COLUMN q AS (a + 1)", "ADD q NOT NULL DEFAULT ''", "RENAME COLUMN \"b\" TO [q r]"});
    }

    QString Pragma()
    {
        return QStringLiteral("PRAGMA ") + Pick({"", "main.", "temp."}) +
               Pick({"user_version", "cache_size", "foreign_keys", "table_info", "journal_mode", "encoding",
                     "integrity_check", "index_list", "recursive_triggers", "application_id"}) +
               Pick({"", " = 1", " = -2", " = +3", " = ON", " = off", " = 'x'", " = \"t\"", " = yes", "(t)",
                     "('t')", "(-1)", " = DELETE", " = NO", " = 1.5", " = 0x10", "(full)", " = memory"});
    }

    QString Transaction()
    {
        // SQLite accepts a name after TRANSACTION and ignores it, and it takes END as another word
        // for COMMIT.
        return Pick({"BEGIN", "BEGIN TRANSACTION", "BEGIN DEFERRED", "BEGIN IMMEDIATE TRANSACTION",
                     "BEGIN EXCLUSIVE", "BEGIN TRANSACTION tx", "COMMIT", "END", "COMMIT TRANSACTION",
                     "END TRANSACTION tx", "ROLLBACK", "ROLLBACK TO sp",
                     "ROLLBACK TRANSACTION TO SAVEPOINT sp", "ROLLBACK TO SAVEPOINT sp", "SAVEPOINT sp",
                     "RELEASE sp", "RELEASE SAVEPOINT sp", "SAVEPOINT \"x y\"", "ROLLBACK TRANSACTION tx"});
    }

    QString Other()
    {
        // The file and schema in ATTACH and the target of VACUUM INTO may be expressions, hence
        // the parameter and the joined text among them.
        return Pick({"VACUUM",
                     "VACUUM main",
                     "VACUUM INTO 'x.db'",
                     "VACUUM main INTO :f",
                     "ANALYZE",
                     "ANALYZE t",
                     "ANALYZE main.t",
                     "REINDEX",
                     "REINDEX nocase",
                     "REINDEX main.ix_t_b",
                     "ATTACH 'x.db' AS y",
                     "ATTACH DATABASE ':memory:' AS \"z\"",
                     "ATTACH 'x' || 'y' AS w KEY 'k'",
                     "DETACH y",
                     "DETACH DATABASE y",
                     "DROP TABLE t",
                     "DROP TABLE IF EXISTS main.q1",
                     "DROP INDEX ix_t_b",
                     "DROP VIEW IF EXISTS v",
                     "DROP TRIGGER IF EXISTS tr",
                     "ATTACH :f AS a"});
    }

private:
    std::mt19937 FRandom;
    QStringList FKeywords;
    // The number of Expr and Select calls now open; zero between statements.
    int FDepth = 0;
    // True while CreateTrigger writes the WHEN clause and the steps. It allows RAISE, new and old,
    // and holds back WITH and RETURNING on the writing steps.
    bool FInTrigger = false;
};

// ---------------------------------------------------------------------------------------
// Mutations of a statement's tokens.

QString Mutate(TGenerator& gen, const QString& sql)
{
    // Comments are lost here, so even a mutation that changes nothing can give another text than
    // the original.
    QStringList tokens = Lex(sql);
    if (tokens.isEmpty())
        return sql;
    // The list includes pieces that break the lexing itself, such as a lone quote, which opens a
    // text up to the next quote or the end, and malformed numbers. The line comment carries its
    // own line break; without it, it would swallow the tokens after it.
    static const QStringList operators = {
        "||", "*",  "/",  "%",  "+",   "-",  "<<",  ">>", "&",      "|",       "<",      "<=",   ">",
        ">=", "=",  "==", "!=", "<>",  "->", "->>", "~",  "AND",    "OR",      "NOT",    "IS",   "IN",
        "(",  ")",  ",",  ".",  "?",   "*",  ";",   "'",  "NULL",   "COLLATE", "ISNULL", "LIKE", "BETWEEN",
        "AS", "ON", "BY", "x",  "1.5", "[",  "\"",  "`",  "-- c\n", "/* c */", "ESCAPE", "WITH", "SELECT",
        "1",  "a",  "t",  "#1", ":",   "@",  "$",   "?1", "x'0'",   "0x",      "1e",     "1.",   ".1",
    };
    const int count = 1 + gen.Below(2);
    // One or two changes are made in turn, each on the result of the one before. Removing the last
    // token left ends the loop, as Below needs a count above zero.
    for (int m = 0; m < count && !tokens.isEmpty(); ++m) {
        const int i = gen.Below(int(tokens.size()));
        switch (gen.Below(9)) {
        case 0:
            tokens.removeAt(i);
            break;
        case 1:
            tokens.insert(i, tokens[i]);
            break;
        case 2:
            // The last token has no neighbour to swap with and stays as it is.
            if (i + 1 < tokens.size())
                tokens.swapItemsAt(i, i + 1);
            break;
        case 3:
            tokens[i] = gen.Keyword();
            break;
        case 4:
            tokens.insert(i, gen.Keyword());
            break;
        case 5:
            tokens[i] = gen.PickOf(operators);
            break;
        case 6:
            tokens.insert(i, gen.PickOf(operators));
            break;
        case 7: {
            // A name in another quoting, or a keyword quoted.
            const QString& t = tokens[i];
            // Only the first character is looked at, so a blob literal such as x'00ff' is wrapped
            // as a name too.
            if (!t.isEmpty() && (t[0].isLetter() || t[0] == u'_'))
                tokens[i] = gen.Chance(50) ? QStringLiteral("\"") + t + QStringLiteral("\"")
                                           : QStringLiteral("[") + t + QStringLiteral("]");
            break;
        }
        default: {
            // Parentheses around a run of tokens.
            const int j = i + gen.Below(int(std::min<qsizetype>(4, tokens.size() - i)));
            tokens.insert(j + 1, QStringLiteral(")"));
            tokens.insert(i, QStringLiteral("("));
        }
        }
    }
    return tokens.join(u' ');
}

// ---------------------------------------------------------------------------------------
// The judge.

enum class TVerdict
{
    // Both accept and the rendering holds, or both refuse at the same place.
    Agree,
    AcceptMiss, // the engine reads it, the parser refuses
    RejectMiss, // the engine refuses its syntax, the parser accepts
    TokenMiss,  // both refuse, at different tokens
    RenderMiss, // the rendering does not prepare, means something else, or renders again otherwise
    Either,     // the engine refuses it with an error of its parse actions: either verdict stands
};

// Indexed by the number of a TVerdict, so the names must stay in the order of the enum.
const char* const VerdictNames[] = {"agree", "accept", "reject", "token", "render", "either"};

// Whether the engine read the whole statement before it raised its error (not of syntax):
// the same text with a stray ")" after it is then refused at that ")". Errors the parse
// actions raise stop the engine's reading at once, and the rest goes unchecked.
bool EngineReadItAll(const QString& sql)
{
    // The line break ends a line comment at the end of the text, which would otherwise hide the
    // parenthesis. SELECT nosuch fails for its column, but with the parenthesis added it fails at
    // that ")", because SQLite looks names up after it has read the statement.
    return Engine().Prepare(sql + QStringLiteral("\n)")) == u"near \")\": syntax error";
}

// Errors of the engine's parse actions that the grammar reports as well, and an INSERT's
// count of values, which a column list before DEFAULT VALUES never matches.
bool GrammarError(const QString& message)
{
    // The match is by the exact beginning of the engine's message, case included, so an engine
    // that words a message differently no longer matches its entry here.
    static const char* const prefixes[] = {
        "ORDER BY clause should come after",
        "LIMIT clause should come after",
        "the INDEXED BY clause is not allowed",
        "the NOT INDEXED clause is not allowed",
        "qualified table names are not allowed",
        "unknown join type",
        "a NATURAL join may not have",
        "a JOIN clause is required before",
        "unknown table option",
        "trigger cannot use variables",
        "parameters are not allowed in views",
        "parameters prohibited in",
        "default value of column",
        "unsupported use of NULLS",
    };
    for (const char* prefix : prefixes) {
        if (message.startsWith(QLatin1StringView(prefix)))
            return true;
    }
    return message.contains(QStringLiteral(" values for ")) ||
           message.contains(QStringLiteral(" values were supplied"));
}

// A message with its quotes taken out: a rendering may quote the names the engine names.
QString Unquoted(QString message)
{
    // Single quotes stay, since they mark texts rather than names. Letter case is folded as well;
    // both messages go through this function, so they change alike.
    static const QRegularExpression quotes(QStringLiteral("[\\[\\]\"`]"));
    message.remove(quotes);
    return message.toLower();
}

// What one run of the parser gave. Rendered is filled only when the text parsed and held exactly
// one statement; Rest is filled only when it was refused.
struct TParse
{
    bool Ok = false;
    int Count = 0;
    QString Rest; // the text from the first error on
    QString Rendered;
};

TParse ParseOnce(const QString& sql)
{
    TSQLiteBaseParser parser;
    parser.SetSourceText(sql);
    parser.Execute();
    TParse p;
    p.Ok = parser.Successful();
    p.Count = int(parser.SQLList().Count());
    if (!p.Ok) {
        // Only the first error counts: the engine stops at its first one, and later ones depend on
        // how a parser recovers. A run that was not successful must have left at least one error
        // in the list.
        const TCocoError& error = parser.ErrorList().front();
        p.Rest = sql.mid(OffsetOf(sql, error.Line, error.Col));
    } else if (p.Count == 1) {
        p.Rendered = parser.SQLList()[0]->Text();
    }
    return p;
}

// What a statement does to the engine's state. DDL is run in a savepoint and undone: the
// schema, every table's columns, indexes and foreign keys, each index's columns, the
// program of an insert into each table (checks, defaults, generated columns) and, for
// triggers, what a few writes leave in the tables. Any other statement: its program.
QStringList Effect(const QString& text)
{
    // Empty statements and comments before it compile to nothing.
    static const QRegularExpression lead(QStringLiteral("^(\\s|;|--[^\\n]*(\\n|$)|/\\*.*?\\*/)+"),
                                         QRegularExpression::DotMatchesEverythingOption);
    QString sql = text;
    sql.remove(lead);
    static const QRegularExpression ddl(QStringLiteral("^\\s*(CREATE|ALTER|DROP)\\b"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression explain(QStringLiteral("^\\s*EXPLAIN\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Its rows already describe a program, so it is run as it stands.
    if (explain.match(sql).hasMatch())
        return Rows(sql, 1);
    if (!ddl.match(sql).hasMatch())
        return Program(sql);
    // A constraint's message and a trigger step's trace quote the text as written, which
    // a rendering may space and quote otherwise.
    auto program = [](const QString& statement) {
        QStringList rows = Program(statement);
        for (QString& row : rows) {
            // Keeps the first four fields and drops the rest, where the quoted text stands:
            // "Halt|1|2|3|text|5" becomes "Halt|1|2|3".
            if (row.startsWith(QStringLiteral("Halt|")) || row.startsWith(QStringLiteral("Trace|")))
                row = row.section(u'|', 0, 3);
        }
        return rows;
    };
    TEngineDatabase& db = Engine();
    // Nothing between here and the rollback at the end may leave the function, or the change would
    // stay in the schema and falsify every later judgement.
    db.Execute(QStringLiteral("SAVEPOINT effect"));
    QStringList rows;
    // The result of running the statement itself is the first row, so a rendering that ends
    // differently shows up even if the schema looks the same afterwards.
    rows.append(db.Execute(sql));
    for (const char* schema : {"main", "temp"}) {
        const QString s = QString::fromLatin1(schema);
        // The order by name makes the rows of two runs comparable one by one.
        const QStringList objects =
            Rows(QStringLiteral("SELECT type, name, tbl_name FROM %1.sqlite_schema ORDER BY name").arg(s));
        rows += objects;
        for (const QString& object : objects) {
            const QString type = object.section(u'|', 0, 0);
            const QString name = object.section(u'|', 1, 1);
            // The name is passed as an SQL text, so a single quote in it has to be doubled.
            const QString quoted = u'\'' + QString(name).replace(u'\'', QStringLiteral("''")) + u'\'';
            if (type == u"table" || type == u"view")
                rows += Rows(QStringLiteral("SELECT * FROM pragma_table_xinfo(%1, '%2')").arg(quoted, s));
            if (type == u"table") {
                rows += Rows(QStringLiteral("SELECT * FROM pragma_index_list(%1, '%2')").arg(quoted, s));
                rows +=
                    Rows(QStringLiteral("SELECT * FROM pragma_foreign_key_list(%1, '%2')").arg(quoted, s));
                // Names that begin with sqlite_ are reserved for the engine's own tables.
                if (!name.startsWith(QStringLiteral("sqlite_")))
                    rows += program(QStringLiteral("INSERT INTO %1.\"%2\" DEFAULT VALUES").arg(s, name));
            } else if (type == u"index") {
                rows += Rows(QStringLiteral("SELECT * FROM pragma_index_xinfo(%1, '%2')").arg(quoted, s));
            } else if (type == u"view") {
                rows += program(QStringLiteral("SELECT * FROM %1.\"%2\"").arg(s, name));
            }
        }
    }
    // These writes fire whatever trigger the statement made on t or s, for each kind of event. The
    // condition a >= 100 keeps the UPDATE to high values such as those just inserted. If the
    // statement renamed or dropped a table, some writes fail, but they do so alike for both texts
    // compared.
    db.Execute(
        QStringLiteral("INSERT INTO t(a, b, c) VALUES (100, 'x', 1.5), (101, 'y', -2);"
                       "UPDATE t SET b = 'z', c = c + 1 WHERE a >= 100;"
                       "DELETE FROM t WHERE a = 101;"
                       "INSERT INTO s(a, b) VALUES (1, 2); UPDATE s SET x = 3; DELETE FROM s WHERE a = 1;"));
    // A trigger's steps can write to tables other than its own, so the contents of all four are
    // read back.
    for (const char* table : {"t", "s", "u", "p"})
        rows += Rows(QStringLiteral("SELECT * FROM main.%1").arg(QLatin1StringView(table)));
    // ROLLBACK TO undoes the changes but leaves the savepoint open; RELEASE then closes it, so
    // that savepoints do not pile up from call to call.
    db.Execute(QStringLiteral("ROLLBACK TO effect; RELEASE effect"));
    return rows;
}

// The outcome for one statement. EngineAccepts is the opposite of EngineSyntax, so a statement
// that names a missing table still counts as accepted; only EnginePrepared says that there was no
// error. Detail is meant for printing.
struct TJudgement
{
    TVerdict Verdict = TVerdict::Agree;
    bool EngineAccepts = false;  // by syntax
    bool EngineSyntax = false;   // a syntax error, an incomplete input or an unknown token
    bool EnginePrepared = false; // no error at all
    QString Detail;
};

TJudgement Judge(const QString& sql)
{
    TJudgement j;
    const QString message = Engine().Prepare(sql);
    // The checks below depend on their order. Syntax errors are settled first, then the engine's
    // other errors that allow either verdict, then a refusal by the parser alone. Only a statement
    // both accept reaches the comparison of its rendering.
    const TEngineSyntax syntax = SyntaxOf(message);
    const TParse parse = ParseOnce(sql);
    j.EngineSyntax = syntax.Error;
    j.EnginePrepared = message.isEmpty();
    j.EngineAccepts = !syntax.Error;
    if (syntax.Error) {
        if (parse.Ok) {
            j.Verdict = TVerdict::RejectMiss;
            j.Detail = message;
            return j;
        }
        // An engine message without a token means that the input ended too early, so the parser
        // must have stopped at the end as well. Otherwise its remaining text has to begin with the
        // engine's token: SELECT FROM t fails near "FROM", and the parser agrees if its rest is
        // "FROM t".
        const bool samePlace =
            syntax.Near.isEmpty() ? parse.Rest.trimmed().isEmpty() : parse.Rest.startsWith(syntax.Near);
        if (!samePlace) {
            j.Verdict = TVerdict::TokenMiss;
            j.Detail = message + QStringLiteral(" / parser at: ") + parse.Rest.left(20);
        }
        return j;
    }
    // An error raised before the end of the text leaves the rest unchecked by the engine, so it
    // cannot serve as judge. An error found after reading everything, such as an unknown table,
    // proves the syntax good, and the parser must then accept it.
    if (!message.isEmpty() && (GrammarError(message) || !EngineReadItAll(sql))) {
        j.Verdict = TVerdict::Either;
        j.Detail = message;
        return j;
    }
    // A parameter where the schema keeps SQL is refused on purpose: the engine refuses it
    // too, though its message may name another fault found first.
    static const QRegularExpression parameter(QStringLiteral("^[?:@$]"));
    // The engine must have refused the statement too. If it prepared, the refusal goes on to be
    // reported as AcceptMiss.
    if (!parse.Ok && !message.isEmpty() && parameter.match(parse.Rest).hasMatch()) {
        j.Verdict = TVerdict::Either;
        j.Detail = message;
        return j;
    }
    // NULLS in an index, key or conflict target: the engine refuses it too, though it may
    // name another fault found first.
    if (!parse.Ok && !message.isEmpty() && parse.Rest.startsWith(QStringLiteral("NULLS"))) {
        j.Verdict = TVerdict::Either;
        j.Detail = message;
        return j;
    }
    // A column list before DEFAULT VALUES is refused on purpose: the engine never takes it.
    if (!parse.Ok && !message.isEmpty() && parse.Rest.startsWith(QStringLiteral("DEFAULT VALUES"))) {
        j.Verdict = TVerdict::Either;
        j.Detail = message;
        return j;
    }
    if (!parse.Ok) {
        j.Verdict = TVerdict::AcceptMiss;
        j.Detail = (message.isEmpty() ? QStringLiteral("prepared") : message) +
                   QStringLiteral(" / parser at: ") + parse.Rest.left(20);
        return j;
    }
    // ParseOnce renders single statements only, so a text with another count is judged by its
    // acceptance alone.
    if (parse.Count != 1)
        return j;
    // The rendering: the engine reads it as it read the original, and it renders to itself.
    const QString renderedMessage = Engine().Prepare(parse.Rendered);
    // The messages must match even when the original did not prepare: a rendering that fails for
    // another reason has changed the statement.
    if (Unquoted(renderedMessage) != Unquoted(message)) {
        j.Verdict = TVerdict::RenderMiss;
        j.Detail = QStringLiteral("rendering: ") +
                   (renderedMessage.isEmpty() ? QStringLiteral("prepared") : renderedMessage) +
                   QStringLiteral(" / ") + parse.Rendered;
        return j;
    }
    // Effects are compared only if the original prepared; without that there is no program to
    // compare. The message check before this has made sure that the rendering prepares as well.
    if (message.isEmpty() && Effect(parse.Rendered) != Effect(sql)) {
        j.Verdict = TVerdict::RenderMiss;
        j.Detail = QStringLiteral("other meaning: ") + parse.Rendered;
        return j;
    }
    // Rendering has to reach a fixed point in one step: parsing the rendered text must give the
    // same text again.
    const TParse again = ParseOnce(parse.Rendered);
    if (!again.Ok || again.Rendered != parse.Rendered) {
        j.Verdict = TVerdict::RenderMiss;
        j.Detail = QStringLiteral("renders again otherwise: ") + parse.Rendered;
    }
    return j;
}

// The shortest statement found by dropping tokens that keeps the verdict.
QString Shrink(const QString& sql, TVerdict verdict)
{
    // Joining the tokens drops comments and changes the blanks, which may be the very cause of the
    // disagreement. If the verdict does not survive that, the statement is returned as it was.
    QStringList tokens = Lex(sql);
    if (Judge(tokens.join(u' ')).Verdict != verdict)
        return sql;
    bool changed = true;
    // Passes repeat until one removes nothing, since one removal can make another possible. In the
    // end no run of four, two or one tokens can go without changing the verdict, though a shorter
    // statement may exist. Only the verdict is compared, so the shrunk statement can show another
    // fault of the same kind.
    while (changed) {
        changed = false;
        // Wide runs go first to save calls of Judge, each of which prepares and parses the text
        // anew.
        for (qsizetype width : {4, 2, 1}) {
            for (qsizetype i = 0; i + width <= tokens.size();) {
                QStringList shorter = tokens;
                shorter.remove(i, width);
                if (!shorter.isEmpty() && Judge(shorter.join(u' ')).Verdict == verdict) {
                    // i stays where it is, because the tokens behind the removed run have moved up
                    // to it.
                    tokens = shorter;
                    changed = true;
                } else {
                    ++i;
                }
            }
        }
    }
    return tokens.join(u' ');
}

int EnvNumber(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    // atoi gives 0 for a text that is not a number, so a mistyped count runs no generated
    // statements at all.
    return value ? std::atoi(value) : fallback;
}

QStringList CorpusStatements()
{
    QStringList statements;
    QDir dir(QStringLiteral(DORVANE_PARSER_CORPUS));
    // Each file is taken whole as one starting text. A file that cannot be opened is passed over
    // without a message.
    for (const QString& file : dir.entryList({QStringLiteral("*.sql")}, QDir::Files)) {
        QFile f(dir.filePath(file));
        if (f.open(QIODevice::ReadOnly))
            statements.append(QString::fromUtf8(f.readAll()).trimmed());
    }
    return statements;
}

// Counts over the whole hunt. Tried is the sum of EngineAccepts, EngineRejects and Either, and the
// percentages leave Either out.
struct TTally
{
    long Tried = 0;
    long EngineAccepts = 0, ParserAgreesAccept = 0;
    // SameToken is the part of ParserAgreesReject in which both also stopped at the same place.
    long EngineRejects = 0, ParserAgreesReject = 0, SameToken = 0;
    long Rendered = 0, RenderedSame = 0;
    long Either = 0;
};

class GrammarHunt : public WithEngine<::testing::Test>
{};

TEST_F(GrammarHunt, DISABLED_AgreesWithTheEngineOnGeneratedStatements)
{
    // DORVANE_HUNT_FILE: judge the statements of a file, one a line ("\\n" for a line break).
    if (const char* file = std::getenv("DORVANE_HUNT_FILE")) {
        QFile in(QString::fromLocal8Bit(file));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        // Empty lines are skipped, so they can separate groups of statements.
        for (const QString& line : QString::fromUtf8(in.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
            const QString sql = QString(line).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
            const TJudgement j = Judge(sql);
            std::printf("%-7s %s\n        %s\n", VerdictNames[int(j.Verdict)], sql.toUtf8().constData(),
                        j.Detail.section(u'\n', 0, 0).toUtf8().constData());
            // DORVANE_HUNT_VERBOSE: every rendering, and what both do where they differ.
            if (std::getenv("DORVANE_HUNT_VERBOSE")) {
                const QString rendered = ParseOnce(sql).Rendered;
                std::printf("%s\n", rendered.toUtf8().constData());
                if (j.Verdict == TVerdict::RenderMiss)
                    std::printf("--- original:\n%s\n--- rendering:\n%s\n",
                                Effect(sql).join(u'\n').toUtf8().constData(),
                                Effect(rendered).join(u'\n').toUtf8().constData());
            }
        }
        return;
    }
    const int count = EnvNumber("DORVANE_HUNT_COUNT", 20000);
    const unsigned seed = unsigned(EnvNumber("DORVANE_HUNT_SEED", 1));
    TGenerator gen(seed, Keywords());
    QStringList seeds = HuntSeedStatements() + CorpusStatements();
    // DORVANE_HUNT_SEEDS_OUT writes the starting statements (one a line, "\\n" for a line
    // break) and DORVANE_HUNT_SEEDS_IN reads them, so that another build starts alike.
    if (const char* out = std::getenv("DORVANE_HUNT_SEEDS_OUT")) {
        QFile file(QString::fromLocal8Bit(out));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (const QString& seed : seeds)
            file.write((QString(seed).replace(u'\n', QStringLiteral("\\n")) + u'\n').toUtf8());
        return;
    }
    if (const char* in = std::getenv("DORVANE_HUNT_SEEDS_IN")) {
        QFile file(QString::fromLocal8Bit(in));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The list read here replaces the built-in one entirely. It must not end up empty if
        // statements are to be generated, as mutation picks from it.
        seeds.clear();
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts))
            seeds.append(QString(line).replace(QStringLiteral("\\n"), QStringLiteral("\n")));
    }
    TTally tally;
    std::map<QString, std::pair<int, QString>> groups; // verdict + shrunk text -> count, an original
    std::map<int, int> byVerdict;
    auto record = [&](const QString& sql) {
        // A text without any statement is refused on purpose (the engine prepares nothing).
        if (Lex(sql).filter(QRegularExpression(QStringLiteral("^[^;]"))).isEmpty())
            return;
        // Everything below sorts this one judgement into the tallies; a disagreement is then
        // shrunk and put into its group.
        const TJudgement j = Judge(sql);
        ++tally.Tried;
        if (j.Verdict == TVerdict::Either) {
            ++tally.Either;
            return;
        }
        // If the engine accepts, the verdict is Agree, AcceptMiss or RenderMiss, so whatever is
        // not AcceptMiss was accepted by the parser too. In the other branch it is Agree,
        // RejectMiss or TokenMiss, and a TokenMiss still counts as a refusal by both.
        if (j.EngineAccepts) {
            ++tally.EngineAccepts;
            if (j.Verdict != TVerdict::AcceptMiss)
                ++tally.ParserAgreesAccept;
            if (j.Verdict == TVerdict::Agree || j.Verdict == TVerdict::RenderMiss) {
                ++tally.Rendered;
                if (j.Verdict == TVerdict::Agree)
                    ++tally.RenderedSame;
            }
        } else {
            ++tally.EngineRejects;
            if (j.Verdict != TVerdict::RejectMiss)
                ++tally.ParserAgreesReject;
            if (j.Verdict == TVerdict::Agree)
                ++tally.SameToken;
        }
        if (j.Verdict == TVerdict::Agree)
            return;
        ++byVerdict[int(j.Verdict)];
        // Shrinking calls Judge many times over. From 3000 groups on, the statement is used as it
        // is, which keeps the time bounded but no longer merges similar cases.
        const QString shrunk = groups.size() < 3000 ? Shrink(sql, j.Verdict) : sql;
        const QString key = QString::fromLatin1(VerdictNames[int(j.Verdict)]) + QStringLiteral(": ") + shrunk;
        auto& group = groups[key];
        // The first statement of a group is kept as its example, cut to 300 characters, with the
        // first line of what Judge says of the shrunk form. Later ones only raise the count.
        if (group.first++ == 0)
            group.second =
                sql.left(300) + QStringLiteral("\n      ") + Judge(shrunk).Detail.section(u'\n', 0, 0);
    };
    // The starting statements are judged unchanged first and come on top of the count asked for.
    for (const QString& s : seeds)
        record(s);
    for (int i = 0; i < count; ++i) {
        // Of ten statements, four are generated as they are, three are generated and then mutated,
        // and three are mutated starting statements.
        const int how = gen.Below(10);
        if (how < 4)
            record(gen.Statement());
        else if (how < 7)
            record(Mutate(gen, gen.Statement()));
        else
            record(Mutate(gen, gen.PickOf(seeds)));
    }
    // With nothing to count the rate is 100, which also avoids a division by zero.
    auto rate = [](long part, long whole) { return whole ? 100.0 * double(part) / double(whole) : 100.0; };
    // Each arg call fills the lowest marker left, so the calls have to follow the numbers in the
    // text.
    QString report =
        QStringLiteral(
            "tried %1 (seed %2); engine accepts %3, parser agrees %4 (%5 %); engine refuses %6, parser "
            "refuses %7 (%8 %), same token %9 (%10 % of refused); rendered %11, same %12 (%13 %); "
            "either %14\n")
            .arg(tally.Tried)
            .arg(seed)
            .arg(tally.EngineAccepts)
            .arg(tally.ParserAgreesAccept)
            .arg(rate(tally.ParserAgreesAccept, tally.EngineAccepts), 0, 'f', 2)
            .arg(tally.EngineRejects)
            .arg(tally.ParserAgreesReject)
            .arg(rate(tally.ParserAgreesReject, tally.EngineRejects), 0, 'f', 2)
            .arg(tally.SameToken)
            .arg(rate(tally.SameToken, tally.EngineRejects), 0, 'f', 2)
            .arg(tally.Rendered)
            .arg(tally.RenderedSame)
            .arg(rate(tally.RenderedSame, tally.Rendered), 0, 'f', 2)
            .arg(tally.Either);
    for (const auto& [verdict, n] : byVerdict)
        report += QStringLiteral("  %1: %2\n").arg(QLatin1StringView(VerdictNames[verdict])).arg(n);
    std::vector<std::pair<int, QString>> ordered;
    // Key and example go into one arg call together. In two calls, a "%3" or the like inside a
    // statement would be taken for a marker, and "%" is an operator that statements do contain.
    for (const auto& [key, group] : groups)
        ordered.emplace_back(group.first,
                             QStringLiteral("%1x %2\n    %3").arg(group.first).arg(key, group.second));
    std::sort(ordered.begin(), ordered.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
    QString list;
    for (const auto& item : ordered)
        list += item.second + u'\n';
    // Disagreements are printed and do not fail the test; it fails here only if a named file of
    // statements or starting texts cannot be opened.
    std::fputs(report.toUtf8().constData(), stdout);
    if (const char* out = std::getenv("DORVANE_HUNT_OUT")) {
        QFile file(QString::fromLocal8Bit(out));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write((report + list).toUtf8());
    } else {
        // Without an output file the list is cut at 20000 characters, beginning with the largest
        // groups.
        std::fputs(list.left(20000).toUtf8().constData(), stdout);
    }
}

// Scripts joined from generated statements, with triggers and unterminated texts or
// comments at the end, are cut where sqlite3_complete ends statements.
TEST_F(GrammarHunt, DISABLED_SplitsScriptsWhereTheEngineEndsStatements)
{
    const int count = EnvNumber("DORVANE_HUNT_COUNT", 2000);
    TGenerator gen(unsigned(EnvNumber("DORVANE_HUNT_SEED", 1)), Keywords());
    InitializeSplitCache();
    int misses = 0;
    // DORVANE_HUNT_SPLIT_FILE: the ends of the statements of one script, ours and the engine's.
    const char* file = std::getenv("DORVANE_HUNT_SPLIT_FILE");
    for (int i = 0; i < count; ++i) {
        QString script;
        if (file) {
            QFile in(QString::fromLocal8Bit(file));
            ASSERT_TRUE(in.open(QIODevice::ReadOnly));
            script = QString::fromUtf8(in.readAll());
            // Ends the loop after this round, as the file holds a single script. The loop over
            // generated statements below gets a count of zero for the same reason.
            i = count;
        }
        for (int k = 0, n = file ? 0 : 1 + gen.Below(5); k < n; ++k) {
            // Triggers are given 40 of 100 draws, on top of those Statement makes, because their
            // inner semicolons are the hard part of splitting.
            QString statement = gen.Chance(40) ? gen.CreateTrigger() : gen.Statement();
            if (gen.Chance(20))
                statement = Mutate(gen, statement);
            script += statement + gen.Pick({";", ";\n", " ;", "; -- done\n", ";/* c */", "\n;"});
        }
        // The semicolons in these endings lie inside something left open, so they must not end a
        // statement. The last ending is the reverse case, a trigger that lacks only its final
        // semicolon.
        if (!file && gen.Chance(40))
            script += gen.Pick({"SELECT 'open; text", "SELECT \"open; name", "SELECT [open; bracket",
                                "SELECT `open; back", "/* open; comment", "-- line; comment",
                                "CREATE TRIGGER q2 AFTER INSERT ON t BEGIN SELECT 'x; END; SELECT 1;",
                                "CREATE TRIGGER q2 AFTER INSERT ON t BEGIN SELECT 1; END"});
        // Ends from ranges: a piece's text may also stand earlier, in a comment.
        std::vector<TStatementRange> ranges;
        // The words may stand anywhere, even in a comment or a text, so the splitter that knows
        // triggers also gets scripts without any. A script that lacks one of the two words cannot
        // hold a CREATE TRIGGER and takes the plain one.
        if (script.contains(QLatin1StringView("TRIGGER"), Qt::CaseInsensitive) &&
            script.contains(QLatin1StringView("CREATE"), Qt::CaseInsensitive))
            SplitScriptWithTriggers(script, ranges);
        else
            SplitScriptPlain(script, ranges);
        std::vector<qsizetype> ours;
        // A range's end is the offset just behind its last character, the form in which the
        // engine's ends are compared.
        for (const TStatementRange& range : ranges)
            ours.push_back(range.Start + range.Length);
        const std::vector<qsizetype> theirs = EngineEnds(script, Engine().Engine().sqlite3_complete);
        if (file) {
            const std::vector<qsizetype>* const both[] = {&ours, &theirs};
            for (const std::vector<qsizetype>* ends : both) {
                std::printf(ends == &ours ? "ours:  " : "engine:");
                for (const qsizetype end : *ends)
                    std::printf(" %lld", static_cast<long long>(end));
                std::printf("\n");
            }
        }
        // Every difference is counted, but only the first 20 scripts are reported as failures, so
        // that one common cause does not flood the output.
        if (ours != theirs && misses++ < 20)
            ADD_FAILURE() << script.toStdString();
    }
    FinalizeSplitCache();
    std::printf("scripts %d, split otherwise %d\n", count, misses);
}

} // namespace
