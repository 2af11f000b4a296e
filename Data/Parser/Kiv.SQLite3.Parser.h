// What the rest of the program asks about a piece of SQL: the parser facade answers from
// one parse of its text and the tokens it read; the process-wide cache keeps recent facades
// by text, and the tools parse privately for one call.
#pragma once

#include "Kiv.SQLite3.BaseParser.h"
#include "Kiv.SQLite3.InfoRecs.h"
#include "Kiv.SQLite3.SQLClasses.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

// One token the parser read.
struct TTokenInfo
{
    int InputSymbol = 0;   // 1 identifier, 4 string literal, 6 bind parameter, 7-185 fixed terminals
    QString CurrentName;   // ASCII letters upper-cased
    QString CurrentString; // as written
    int Position = 0;      // 0-based offset in the parsed text (PreprocessedSQL)
    int Len = 0;
};

// A load_extension call with literal arguments: the file and the entry point (empty when
// the call names none), quotes removed.
struct TExtensionCall
{
    QString FileName;
    QString EntryPoint;
};

// The questions about one parsed text. Answers stay valid until the text changes; a blank
// text gives every question its empty answer. One caller at a time.
class ISQLiteParser
{
public:
    static constexpr const char* IID = "{93B63766-6826-4358-A1CF-F794BC256F83}";

    [[nodiscard]] virtual QString GetSQL() const = 0;
    virtual void SetSQL(const QString& value) = 0;
    // The error listing of the last run; empty when it had no errors.
    [[nodiscard]] virtual QString GetErrorMessage() const = 0;
    // The listing up to its first error line, at most 15 lines, each ending in CR LF.
    [[nodiscard]] virtual QString GetFriendlyErrorMessage() const = 0;
    [[nodiscard]] virtual TSQLCommand GetMainSQLCommand() = 0;
    // The first statement, or the statement a WITH introduces; null when none.
    [[nodiscard]] virtual TSQLStmt* GetMainStmt() = 0;
    [[nodiscard]] virtual const std::vector<TTokenInfo>& GetTokens() const = 0;
    [[nodiscard]] virtual QString GetPreprocessedSQL() const = 0;
    // Owned by the parser; a caller that keeps a statement extracts it.
    [[nodiscard]] virtual TSQLStmtList& GetSQLList() = 0;
    [[nodiscard]] virtual bool GetSuccessful() const = 0;
    [[nodiscard]] virtual QString GetOrderBy() = 0;
    [[nodiscard]] virtual bool HasOrderBy() = 0;
    [[nodiscard]] virtual bool HasExpressionColumns() = 0;
    [[nodiscard]] virtual bool IsSelectSQL() = 0;
    [[nodiscard]] virtual bool IsRollbackSQL() = 0;
    [[nodiscard]] virtual bool IsAlterSQL() = 0;
    [[nodiscard]] virtual bool IsExplainSQL() = 0;
    [[nodiscard]] virtual TSQLCommand GetSQLCommand() = 0;
    // Appends the tables the SELECT statements read, in visiting order, duplicates kept.
    virtual void GetTableNames(QStringList& list) = 0;
    [[nodiscard]] virtual QString GetFirstTableName() = 0;
    [[nodiscard]] virtual int GetTableCount() = 0;
    [[nodiscard]] virtual QString GetSavepointName() = 0;
    [[nodiscard]] virtual QString GetDatabaseName() = 0;
    [[nodiscard]] virtual QByteArray GetEncryptionKey() = 0;
    [[nodiscard]] virtual bool IsWithoutRowID() = 0;
    [[nodiscard]] virtual bool IsStrict() = 0;
    [[nodiscard]] virtual bool IsLoadExtension() = 0;
    // One SELECT of plain column references without DISTINCT, grouping, compounds or subqueries.
    [[nodiscard]] virtual bool IsSimpleSelect() = 0;
    // A SELECT cut before its first FROM: selectClause keeps the trailing blanks.
    virtual void SplitSelectStatement(QString& selectClause, QString& tail) = 0;
    // Drops the schema from "schema.table.*" items, then renders the script canonically.
    // Changes the parser's text; throws Exception with the error listing when it does not parse.
    [[nodiscard]] virtual QString PostProcessBuilderOutput() = 0;
    // Appends every bind parameter as written, in text order, repetitions included.
    virtual void GetParams(QStringList& list) = 0;
    // Replaces both arrays with the origins of a single SELECT's result columns.
    virtual void GetFieldInfo(TFieldInfoRecs& fieldInfos, TTableInfoRecs& tableInfos) = 0;
    // A CREATE TABLE's key: the column with PRIMARY KEY as written, else the PRIMARY KEY
    // constraint's columns quoted where needed and joined by ";".
    [[nodiscard]] virtual QString GetPrimaryKeyColumns() = 0;
    // The load_extension calls with a literal file name, in text order.
    [[nodiscard]] virtual std::vector<TExtensionCall> GetExtensionInfo() const = 0;

protected:
    ~ISQLiteParser() = default;
};

class TSQLiteParserRef;

// The facade: parses its text once when it is set (a text that fails is parsed once more
// rebuilt from its tokens) and answers from the statements and tokens of that run. Freed by
// its creator; no lock.
class TSQLiteParser : public TSQLiteBaseParser, public ISQLiteParser
{
public:
    TSQLiteParser() { SetKeepEveryToken(true); }

    // A facade for the text trimmed of blanks and control characters, from the process-wide
    // cache of 64 parsers. Thread-safe. The facade is the caller's alone while the reference
    // lives: a re-use of its slot meanwhile puts a new parser there and leaves this one
    // alone, and a second caller asking for the same text gets a private parse. Throws
    // EAssertionFailed outside module initialization and finalization.
    [[nodiscard]] static TSQLiteParserRef GetParser(const QString& sql);
    // The texts of the cached parsers in slot order. Thread-safe.
    [[nodiscard]] static QStringList CachedSQL();

    QString GetSQL() const override { return FSQL; }
    void SetSQL(const QString& value) override;
    QString GetErrorMessage() const override { return ListStream(); }
    QString GetFriendlyErrorMessage() const override;
    TSQLCommand GetMainSQLCommand() override;
    TSQLStmt* GetMainStmt() override;
    // Made from the kept tokens when first asked for, as most callers never ask.
    const std::vector<TTokenInfo>& GetTokens() const override;
    QString GetPreprocessedSQL() const override { return FPreprocessedSQL; }
    TSQLStmtList& GetSQLList() override { return SQLList(); }
    bool GetSuccessful() const override { return Successful(); }
    QString GetOrderBy() override;
    bool HasOrderBy() override;
    bool HasExpressionColumns() override;
    bool IsSelectSQL() override { return IsMainCommand(scSelect); }
    bool IsRollbackSQL() override { return IsMainCommand(scRollback); }
    bool IsAlterSQL() override { return IsMainCommand(scAlterTable); }
    bool IsExplainSQL() override { return IsMainCommand(scExplain); }
    TSQLCommand GetSQLCommand() override;
    void GetTableNames(QStringList& list) override;
    QString GetFirstTableName() override;
    int GetTableCount() override;
    QString GetSavepointName() override;
    QString GetDatabaseName() override;
    QByteArray GetEncryptionKey() override;
    bool IsWithoutRowID() override;
    bool IsStrict() override;
    bool IsLoadExtension() override;
    bool IsSimpleSelect() override;
    void SplitSelectStatement(QString& selectClause, QString& tail) override;
    QString PostProcessBuilderOutput() override;
    void GetParams(QStringList& list) override;
    void GetFieldInfo(TFieldInfoRecs& fieldInfos, TTableInfoRecs& tableInfos) override;
    QString GetPrimaryKeyColumns() override;
    std::vector<TExtensionCall> GetExtensionInfo() const override;

    // The text is empty after removing blanks and control characters at both ends.
    [[nodiscard]] bool IsBlankSQL() const;

private:
    void Run(const QString& text);
    [[nodiscard]] bool IsMainCommand(TSQLCommand command);
    [[nodiscard]] TSQLStmt* FirstStmt();
    [[nodiscard]] bool AnyToken(int symbol) const;

    QString FSQL;
    QString FPreprocessedSQL;
    QString FRunText; // the text of the run that stands
    mutable std::vector<TTokenInfo> FTokens;
    mutable bool FTokensMade = false;
};

// A facade handed out by the cache, held for one caller until the reference is dropped.
// Use it on the thread that asked for it. A text the caller gives the facade meanwhile
// (SetSQL, PostProcessBuilderOutput) becomes its cache key when the reference is dropped.
class TSQLiteParserRef
{
public:
    TSQLiteParserRef(TSQLiteParserRef&& other) noexcept = default;
    TSQLiteParserRef& operator=(TSQLiteParserRef&&) = delete;
    ~TSQLiteParserRef();

    [[nodiscard]] TSQLiteParser* get() const noexcept;
    [[nodiscard]] TSQLiteParser* operator->() const noexcept { return get(); }
    [[nodiscard]] TSQLiteParser& operator*() const noexcept { return *get(); }

    struct TEntry;
    struct TCache;

private:
    friend class TSQLiteParser;
    TSQLiteParserRef(std::shared_ptr<TCache> cache, std::shared_ptr<TEntry> entry,
                     std::unique_lock<std::mutex> lease);

    std::shared_ptr<TCache> FCache;      // null for a private parse
    std::shared_ptr<TEntry> FEntry;      // keeps the parser alive while referenced
    std::unique_lock<std::mutex> FLease; // released before FEntry
};

// Parses text (not trimmed) privately. Answers the statement, the caller's to free, when
// the text is exactly one statement without error; otherwise null and, in errorText, the
// error listing (empty when the text parsed but held no statement or several). Any thread.
[[nodiscard]] TOwned<TSQLStmt> TryParseSingleStatement(const QString& sql, QString& errorText);
[[nodiscard]] TOwned<TSQLStmt> ParseSingleStatementOrNil(const QString& sql);
// Throws Exception "Parsing unsuccessful: " + the error listing when there is no statement.
[[nodiscard]] TOwned<TSQLStmt> ParseSingleStatement(const QString& sql);

// Whether the character at the 1-based index is ";" (false outside the text).
[[nodiscard]] bool EndsWithSemicolon(const QString& text, qsizetype index);
// text with ";" appended unless it ends in one (trailing blanks are kept).
[[nodiscard]] QString EnsureTrailingSemicolon(const QString& text);
// Every statement rendered again, each followed by ";" and CR LF CR LF. Throws Exception
// with the error listing when the script does not parse. Any thread.
[[nodiscard]] QString ReformatSQLScript(const QString& script);
// The filter written as an SQL condition for a WHERE clause, or empty when the engine cannot
// be given it: when it names one of fieldNames, or when it is not exactly one condition
// (it does not parse, holds comments, a ";" or more than a WHERE clause would). Any thread.
[[nodiscard]] QString RewriteFilterExpression(const QString& filter, const QStringList& fieldNames);

// Module steps: create the cache, and free it with its parsers. Main thread.
void InitializeSQLiteParser();
void FinalizeSQLiteParser();
