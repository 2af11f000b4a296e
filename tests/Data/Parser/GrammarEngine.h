// The engine as the judge of the grammar: a shared test database with a small schema,
// what a statement means to the engine (its program, or for DDL the object it makes), and
// the comparison of the parser's verdict and first error with the engine's.
#pragma once

#include "Kiv.Parser.Keywords.h"
#include "Kiv.SQLite3.BaseParser.h"
#include "TestEngine.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <vector>

namespace GrammarEngine {

// The shared test database, on the engine loaded the way the driver loads it, with the
// tables t, s, p, u and the index ix_t_b; its journal kept in memory.
TEngineDatabase& Engine();

// The rows of a query, columns from first on joined by "|"; the error text alone on failure.
QStringList Rows(const QString& sql, int first = 0);

// The program a statement compiles to, without comments and schema generations.
QStringList Program(const QString& sql);

// What a statement means to the engine: for CREATE of the object q1 what it makes (read
// back, then undone); for any other statement its program.
QStringList Meaning(const QString& sql);

// The engine's keywords (sqlite3_keyword_name), empty when it lists none.
QStringList Keywords();

// What the engine's message says about the grammar: no syntax error, or the token it
// names (empty for "incomplete input"); an unknown token counts as a syntax error at it.
struct TEngineSyntax
{
    bool Error = false;
    QString Near;
};
TEngineSyntax SyntaxOf(const QString& message);

// The offset in text of a 1-based line and column.
qsizetype OffsetOf(const QString& text, int line, int col);

// Compares the parser with the engine on one text; empty when they agree. refusedByGrammar:
// the engine's error (not of syntax) is one the grammar reports too.
QString Disagreement(const QString& sql, bool refusedByGrammar = false);

// Where the engine would end statements: at each ';' where the text since the last end
// is a complete statement (the rule the sqlite3 shell splits scripts by).
std::vector<qsizetype> EngineEnds(const QString& script, int (*complete)(const char*));

// Every statement of the agreement and rendering tables, for the hunt to start from.
QStringList HuntSeedStatements();

// A test with the grammar registered and the engine loaded (skipped without it).
template <class Base>
class WithEngine : public Base
{
protected:
    void SetUp() override
    {
        InitializeKeywordLists();
        InitializeSQLClasses();
        InitializeBaseParser();
        if (!Engine().Available())
            GTEST_SKIP() << "libsqlite3.so.0 cannot be loaded";
    }
    void TearDown() override { FinalizeBaseParser(); }
};

} // namespace GrammarEngine
