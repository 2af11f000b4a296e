// Turning a fragment of SQL text back into statement objects (an expression, a trigger
// body, a default value) with a short readable error, and the small text routines that
// rendering relies on: indentation and parenthesizing of default values.
#pragma once

#include "Kiv.SQLite3.SQLClasses.h"

#include <QString>

#include <functional>
#include <memory>

// What one parse run of the SQL grammar leaves behind.
struct TSQLParseOutcome
{
    bool Successful = true;
    // The numbered source listing with the error markers; empty when there were none.
    QString Listing;
};

// The SQL grammar as the fragment parser sees it: parses a whole text into statements.
// Syntax errors are reported in the outcome, never raised.
class ISQLParserEngine
{
public:
    virtual ~ISQLParserEngine() = default;
    virtual TSQLParseOutcome Execute(const QString& source, TSQLStmtList& statements) = 0;
};

using TSQLParserFactory = std::function<std::unique_ptr<ISQLParserEngine>()>;

// Registers the grammar (an empty factory unregisters it). Main thread, at module start-up.
void SetSQLParserFactory(TSQLParserFactory factory);
[[nodiscard]] bool HasSQLParserFactory();

// The message a parse reports when no grammar is registered.
inline constexpr const char* NoSQLParserMessage = "No SQL parser is available";

// Parses a text given as a string; results are read after SetSQL.
class TSQLiteHelperParser : public TObject
{
public:
    TSQLiteHelperParser();
    ~TSQLiteHelperParser() override;

    [[nodiscard]] const QString& SQL() const noexcept { return FSQL; }
    // Parses value unless it equals the text parsed last (a new parser holds the empty text).
    void SetSQL(const QString& value);

    // True while the last parse found no errors (also before any parse).
    [[nodiscard]] bool Successful() const noexcept { return FSuccessful; }
    [[nodiscard]] TSQLStmtList& SQLList() noexcept { return FSQLList; }
    // The whole error listing of the last parse.
    [[nodiscard]] const QString& ErrorMessage() const noexcept { return FErrorMessage; }
    // The listing cut after the first error marker, at most 14 source lines before it.
    [[nodiscard]] QString FriendlyErrorMessage() const;

private:
    std::unique_ptr<ISQLParserEngine> FEngine;
    TSQLStmtList FSQLList;
    QString FSQL;
    QString FErrorMessage;
    bool FSuccessful = true;
};

// The one statement text parses into, or null with the friendly message (empty when the
// text parsed into zero or several statements). The caller owns the statement.
[[nodiscard]] TOwned<TSQLStmt> ParseSQLStatement(const QString& text, QString& errorMessage);

[[nodiscard]] QString SpaceString(int n);
// Rejoins the lines of text with CRLF, n blanks before every line but the first (and
// before the first too when indentFirst).
[[nodiscard]] QString IndentText(const QString& text, int n, bool indentFirst);
// Wraps expression-like default values in parentheses.
[[nodiscard]] QString ParenthesizeValue(const QString& value);
[[nodiscard]] bool IsNumberText(const QString& text);
[[nodiscard]] bool IsQuotedText(const QString& text);
[[nodiscard]] bool HasExpressionChar(const QString& text);
[[nodiscard]] bool IsNotParenthesized(const QString& text);
