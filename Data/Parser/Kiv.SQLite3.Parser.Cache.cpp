// The process-wide parser cache and the tools that parse privately for one call.
#include "Kiv.SQLite3.Parser.h"

#include "Kiv.Data.Identifier.h"

#include <algorithm>
#include <optional>

struct TSQLiteParserRef::TEntry
{
    TOwned<TSQLiteParser> Parser{new TSQLiteParser};
    std::mutex Lease; // held by the one caller using the parser
    QString Key;      // the parser's text when last released; guarded by TCache::Lock
};

// Bound: 64 parsers in creation order. Once full, each miss puts a new parser into the slot
// after the one used last, in turn; the parser it replaces lives on while referenced, so a
// caller's facade never changes under it.
struct TSQLiteParserRef::TCache
{
    std::mutex Lock;
    std::vector<std::shared_ptr<TEntry>> Entries; // guarded by Lock
    int Cursor = 0;                               // guarded by Lock
};

namespace {

constexpr int MaxCachedParsers = 64;
// The probe that lets the grammar read a filter as a WHERE clause.
const QString FilterProbe = QStringLiteral("select * from mytable where ");

using TParserCache = TSQLiteParserRef::TCache;
using TCacheEntry = TSQLiteParserRef::TEntry;

std::mutex CacheLock;                // guards Cache itself (creation, freeing)
std::shared_ptr<TParserCache> Cache; // exists between module initialization and finalization

std::shared_ptr<TParserCache> CurrentCache()
{
    std::lock_guard guard(CacheLock);
    Assert(Cache != nullptr, QStringLiteral("The parser cache is not initialized"), "Kiv.SQLite3.Parser");
    return Cache;
}

QString TrimSQL(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].unicode() <= 32)
        ++first;
    while (last > first && text[last - 1].unicode() <= 32)
        --last;
    return text.mid(first, last - first);
}

} // namespace

TSQLiteParserRef::TSQLiteParserRef(std::shared_ptr<TCache> cache, std::shared_ptr<TEntry> entry,
                                   std::unique_lock<std::mutex> lease)
    : FCache(std::move(cache)), FEntry(std::move(entry)), FLease(std::move(lease))
{}

TSQLiteParserRef::~TSQLiteParserRef()
{
    if (FCache && FLease.owns_lock()) {
        std::lock_guard guard(FCache->Lock);
        FEntry->Key = FEntry->Parser->GetSQL();
    }
}

TSQLiteParser* TSQLiteParserRef::get() const noexcept
{
    return FEntry->Parser.get();
}

TSQLiteParserRef TSQLiteParser::GetParser(const QString& sql)
{
    const QString text = TrimSQL(sql);
    const std::shared_ptr<TParserCache> cache = CurrentCache();
    bool inUse = false;
    {
        std::lock_guard guard(cache->Lock);
        for (const auto& entry : cache->Entries) {
            if (entry->Key != text)
                continue;
            std::unique_lock lease(entry->Lease, std::try_to_lock);
            if (lease.owns_lock())
                return TSQLiteParserRef(cache, entry, std::move(lease));
            inUse = true;
            break;
        }
    }
    // Parse outside the cache lock so that other threads' hits do not wait for it.
    auto entry = std::make_shared<TCacheEntry>();
    std::unique_lock lease(entry->Lease);
    entry->Parser->SetSQL(text);
    entry->Key = text;
    // A caller still holds the cached parser of this text: this one stays private.
    if (inUse)
        return TSQLiteParserRef(nullptr, entry, std::move(lease));
    std::lock_guard guard(cache->Lock);
    if (int(cache->Entries.size()) < MaxCachedParsers) {
        cache->Entries.push_back(entry);
    } else {
        cache->Cursor = (cache->Cursor + 1) % int(cache->Entries.size());
        cache->Entries[std::size_t(cache->Cursor)] = entry;
    }
    return TSQLiteParserRef(cache, entry, std::move(lease));
}

QStringList TSQLiteParser::CachedSQL()
{
    const std::shared_ptr<TParserCache> cache = CurrentCache();
    std::lock_guard guard(cache->Lock);
    QStringList texts;
    for (const auto& entry : cache->Entries)
        texts.append(entry->Key);
    return texts;
}

void InitializeSQLiteParser()
{
    std::lock_guard guard(CacheLock);
    Cache = std::make_shared<TParserCache>();
}

void FinalizeSQLiteParser()
{
    std::lock_guard guard(CacheLock);
    Cache.reset();
}

// --- tools -----------------------------------------------------------------------------

TOwned<TSQLStmt> TryParseSingleStatement(const QString& sql, QString& errorText)
{
    TSQLiteParser parser;
    parser.SetSQL(sql);
    if (parser.GetSuccessful() && parser.GetSQLList().Count() == 1) {
        errorText.clear();
        return parser.GetSQLList().Extract(0);
    }
    errorText = parser.GetErrorMessage();
    return {};
}

TOwned<TSQLStmt> ParseSingleStatementOrNil(const QString& sql)
{
    QString ignored;
    return TryParseSingleStatement(sql, ignored);
}

TOwned<TSQLStmt> ParseSingleStatement(const QString& sql)
{
    QString errorText;
    TOwned<TSQLStmt> stmt = TryParseSingleStatement(sql, errorText);
    if (!stmt)
        throw Exception(QStringLiteral("Parsing unsuccessful: ") + errorText);
    return stmt;
}

bool EndsWithSemicolon(const QString& text, qsizetype index)
{
    return index >= 1 && index <= text.size() && text[index - 1] == u';';
}

QString EnsureTrailingSemicolon(const QString& text)
{
    return EndsWithSemicolon(text, text.size()) ? text : text + u';';
}

QString ReformatSQLScript(const QString& script)
{
    TSQLiteParser parser;
    parser.SetSQL(script);
    if (!parser.GetSuccessful())
        throw Exception(parser.GetErrorMessage());
    TSQLBuilder builder;
    for (const auto& stmt : parser.GetSQLList()) {
        builder.Append(stmt->Text());
        builder.Append(QStringLiteral(";\r\n\r\n"));
    }
    return builder.ToString();
}

namespace {

// The filter reaches the engine as part of the dataset's own statement, so it must be one
// condition and nothing else: no further statement, compound, grouping, ordering or limit,
// and no comment that could hide the rest of the statement.
bool IsOneWhereCondition(TSQLiteParser& parser)
{
    if (!parser.GetSuccessful() || parser.GetSQLList().Count() != 1)
        return false;
    auto* select = dynamic_cast<TSelectStmt*>(parser.GetSQLList().First());
    if (!select || !select->SelectCore() || !select->CompoundSelectCores.IsEmpty() ||
        !select->OrderingTerms().IsEmpty() || !select->Limit().isEmpty() || select->LimitExpr())
        return false;
    TSelectCore& core = *select->SelectCore();
    if (!core.Where() || !core.GroupByTerms().IsEmpty() || core.Having() || !core.WindowDefns().IsEmpty())
        return false;
    const QString& text = parser.GetPreprocessedSQL();
    qsizetype covered = 0;
    for (const TTokenInfo& token : parser.GetTokens()) {
        if (token.CurrentString == u";")
            return false;
        for (qsizetype i = covered; i < token.Position; ++i)
            if (text[i].unicode() > 32)
                return false;
        covered = token.Position + token.Len;
    }
    for (qsizetype i = covered; i < text.size(); ++i)
        if (text[i].unicode() > 32)
            return false;
    return true;
}

std::optional<QString> FilterReplacement(const std::vector<TTokenInfo>& tokens, std::size_t i)
{
    // The grammar's TRUE and FALSE terminals.
    constexpr int TrueSymbol = 40;
    constexpr int FalseSymbol = 41;
    const int symbol = tokens[i].InputSymbol;
    const bool nullFollows =
        i + 1 < tokens.size() && tokens[i + 1].InputSymbol == TSQLiteBaseParser::NullSymbol();
    if (symbol == TrueSymbol)
        return QStringLiteral("(not 0)");
    if (symbol == FalseSymbol)
        return QStringLiteral("0");
    if (symbol == TSQLiteBaseParser::EqualSymbol() && nullFollows)
        return QStringLiteral("IS");
    if (symbol == TSQLiteBaseParser::LessGreaterSymbol() && nullFollows)
        return QStringLiteral("IS NOT");
    return std::nullopt;
}

} // namespace

QString RewriteFilterExpression(const QString& filter, const QStringList& fieldNames)
{
    TSQLiteParser parser;
    parser.SetSQL(FilterProbe + filter);
    if (!IsOneWhereCondition(parser))
        return {};
    QString result = parser.GetPreprocessedSQL();
    const std::vector<TTokenInfo>& tokens = parser.GetTokens();
    // From the end, so that the positions of the tokens still to visit stay valid.
    for (std::size_t i = tokens.size(); i-- > 0;) {
        const TTokenInfo& token = tokens[i];
        if (token.InputSymbol == TSQLiteBaseParser::IdentSymbol() &&
            ObjectNameInList(fieldNames, token.CurrentString))
            return {};
        if (std::optional<QString> replacement = FilterReplacement(tokens, i)) {
            // A keyword written where an operator touched its neighbours would merge with
            // them into one name ("\uFFFD<>" must not become "\uFFFDIS").
            const qsizetype end = token.Position + token.Len;
            if (token.Position > 0 && !result[token.Position - 1].isSpace())
                replacement->prepend(u' ');
            if (end < result.size() && !result[end].isSpace())
                replacement->append(u' ');
            result.replace(token.Position, token.Len, *replacement);
        }
    }
    return result.mid(FilterProbe.size());
}
