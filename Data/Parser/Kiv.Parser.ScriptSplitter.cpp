#include "Kiv.Parser.ScriptSplitter.h"

#include "Kiv.Parser.Tokenizer.h"
#include "Kiv.System.SysUtils.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace {

std::unique_ptr<TSplitCache> GSplitCache; // main thread only

} // namespace

QStringList& TSplitCache::GetEntry(const QString& text)
{
    // Exact comparison: a collation may call texts equal that differ in ignorable
    // characters, and would hand back another script's statements.
    for (TEntry& entry : FEntries)
        if (entry.Text == text)
            return entry.Statements;
    FEntries.push_back(TEntry{text, {}});
    QStringList& statements = FEntries.back().Statements;
    if (Count() > MaxEntries)
        FEntries.pop_front();
    return statements;
}

TSplitCache& SplitCache()
{
    Assert(GSplitCache != nullptr, QStringLiteral("Split cache used outside its module's lifetime"),
           "Kiv.Parser.ScriptSplitter");
    return *GSplitCache;
}

QStringList& GetSplitCacheEntry(const QString& text)
{
    return SplitCache().GetEntry(text);
}

void SplitSQLScript(const QString& text, QStringList& list)
{
    list.clear();
    if (text.isEmpty())
        return;
    QStringList& cached = GetSplitCacheEntry(text);
    if (cached.isEmpty())
        SplitSQLScriptUncached(text, cached);
    list = cached;
}

void SplitSQLScriptUncached(const QString& text, QStringList& list)
{
    // Searched without case and without an upper-cased copy of the whole script.
    if (text.contains(QLatin1StringView("TRIGGER"), Qt::CaseInsensitive) &&
        text.contains(QLatin1StringView("CREATE"), Qt::CaseInsensitive))
        SplitScriptWithTriggers(text, list);
    else
        SplitScriptPlain(text, list);
}

namespace {

void CopyRanges(const QString& text, const std::vector<TStatementRange>& ranges, QStringList& list)
{
    list.clear();
    list.reserve(qsizetype(ranges.size()));
    for (const TStatementRange& range : ranges)
        list << text.mid(range.Start, range.Length);
}

} // namespace

void SplitScriptPlain(const QString& text, QStringList& list)
{
    std::vector<TStatementRange> ranges;
    SplitScriptPlain(text, ranges);
    CopyRanges(text, ranges, list);
}

void SplitScriptWithTriggers(const QString& text, QStringList& list)
{
    std::vector<TStatementRange> ranges;
    SplitScriptWithTriggers(text, ranges);
    CopyRanges(text, ranges, list);
}

void SplitScriptPlain(const QString& text, std::vector<TStatementRange>& list)
{
    list.clear();
    const qsizetype length = text.size();
    auto at = [&](qsizetype i) { return i < length ? text.at(i).unicode() : u'\0'; };
    char16_t quote = 0; // the character that opened the current quoted part
    qsizetype segmentStart = 0;
    qsizetype i = 0;
    // The walk runs to the real end, so a character code 0 inside the text is kept.
    while (i < length) {
        const char16_t c = at(i);
        if (quote != 0) {
            if (c == (quote == u'[' ? u']' : quote))
                quote = 0;
            ++i;
            continue;
        }
        switch (c) {
        case u'"':
        case u'\'':
        case u'`':
        case u'[':
            quote = c;
            break;
        case u'-':
            // As in the engine, "--" runs to LF: a TAB or lone CR does not end it.
            if (at(i + 1) == u'-') {
                i += 2;
                while (i < length && at(i) != u'\n')
                    ++i;
                continue;
            }
            break;
        case u'/':
            if (at(i + 1) == u'*') {
                i += 2;
                while (i < length && !(at(i) == u'*' && at(i + 1) == u'/'))
                    ++i;
                i = std::min(i + 2, length);
                continue;
            }
            break;
        case u';':
            list.push_back({segmentStart, i + 1 - segmentStart});
            segmentStart = i + 1;
            break;
        default:
            break;
        }
        ++i;
    }
    if (segmentStart < length)
        list.push_back({segmentStart, length - segmentStart});
}

namespace {

// sqlite3_complete's states, the kinds of token it tells apart, and its moves.
enum TCompleteState : std::uint8_t
{
    Invalid,
    Start,
    Normal,
    Explain,
    Create,
    Trigger,
    Semi,
    End
};

enum TCompleteToken : std::uint8_t
{
    tkSemi,
    tkSpace,
    tkOther,
    tkExplain,
    tkCreate,
    tkTemp,
    tkTrigger,
    tkEnd
};

constexpr std::uint8_t CompleteMoves[8][8] = {
    // ;  space  other  EXPLAIN  CREATE  TEMP  TRIGGER  END
    {Start, Invalid, Normal, Explain, Create, Normal, Normal, Normal},     // Invalid
    {Start, Start, Normal, Explain, Create, Normal, Normal, Normal},       // Start
    {Start, Normal, Normal, Normal, Normal, Normal, Normal, Normal},       // Normal
    {Start, Explain, Explain, Normal, Create, Normal, Normal, Normal},     // Explain
    {Start, Create, Normal, Normal, Normal, Create, Trigger, Normal},      // Create
    {Semi, Trigger, Trigger, Trigger, Trigger, Trigger, Trigger, Trigger}, // Trigger
    {Semi, Semi, Trigger, Trigger, Trigger, Trigger, Trigger, End},        // Semi
    {Start, End, Trigger, Trigger, Trigger, Trigger, Trigger, Trigger},    // End
};

// Its word characters: letters, digits, "_", "$" and everything past ASCII.
constexpr std::array<bool, 128> CompleteWordChars = [] {
    std::array<bool, 128> table{};
    for (std::size_t c = 0; c < table.size(); ++c)
        table[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                   c == '$';
    return table;
}();

inline bool IsCompleteWordChar(char16_t c)
{
    return c >= 0x80 || CompleteWordChars[c];
}

// The word equals keyword (upper case) with ASCII letters compared without case.
bool IsKeyword(const char16_t* word, const char* keyword)
{
    for (; *keyword != 0; ++word, ++keyword) {
        const char16_t c = *word >= u'a' && *word <= u'z' ? char16_t(*word - 32) : *word;
        if (c != char16_t(*keyword))
            return false;
    }
    return true;
}

// A word, told apart mostly by its length.
TCompleteToken CompleteWord(const char16_t* w, qsizetype size)
{
    switch (size) {
    case 3:
        return IsKeyword(w, "END") ? tkEnd : tkOther;
    case 4:
        return IsKeyword(w, "TEMP") ? tkTemp : tkOther;
    case 6:
        return IsKeyword(w, "CREATE") ? tkCreate : tkOther;
    case 7:
        return IsKeyword(w, "EXPLAIN") ? tkExplain : IsKeyword(w, "TRIGGER") ? tkTrigger : tkOther;
    case 9:
        return IsKeyword(w, "TEMPORARY") ? tkTemp : tkOther;
    default:
        return tkOther;
    }
}

} // namespace

// Reads the script as sqlite3_complete does, character by character, so that statements
// end where the engine ends them: in a trigger (CREATE, any TEMP, TRIGGER, also after an
// EXPLAIN and any words) only "; END ;" ends one, with or without BEGIN and whatever CASE
// or END stands inside. Each statement but the first starts at its first token.
void SplitScriptWithTriggers(const QString& text, std::vector<TStatementRange>& list)
{
    list.clear();
    const qsizetype length = text.size();
    const char16_t* const begin = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* const end = begin + length;
    std::uint8_t state = Start;
    bool inStatement = false; // a token of the current statement was read
    qsizetype firstStart = 0; // where that statement's first token starts
    qsizetype lastEnd = 0;    // just past the last statement handed out
    auto append = [&](qsizetype last) {
        const qsizetype start = list.empty() ? 0 : firstStart;
        if (last > start)
            list.push_back({start, last - start});
        lastEnd = last;
        inStatement = false;
    };
    // The walk runs to the real end, so a character code 0 inside the text is kept.
    for (const char16_t* p = begin; p < end;) {
        const char16_t c = *p;
        const char16_t next = p + 1 < end ? p[1] : u'\0';
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r') {
            ++p;
            continue;
        }
        if (c == u'/' && next == u'*') {
            p += 2;
            while (p < end && !(*p == u'*' && p + 1 < end && p[1] == u'/'))
                ++p;
            // An unterminated comment takes the rest of the script.
            p = end - p >= 2 ? p + 2 : end;
            continue;
        }
        if (c == u'-' && next == u'-') {
            // "--" runs to LF: a TAB or lone CR does not end it.
            while (p < end && *p != u'\n')
                ++p;
            continue;
        }
        if (!inStatement) {
            firstStart = p - begin;
            inStatement = true;
        }
        if (c == u';') {
            state = CompleteMoves[state][tkSemi];
            ++p;
            if (state == Start)
                append(p - begin);
            continue;
        }
        if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            // A doubled quote closes and reopens: no ";" inside ends anything. An
            // unterminated literal or quoted name runs to the end of the script.
            const char16_t close = c == u'[' ? u']' : c;
            ++p;
            while (p < end && *p != close)
                ++p;
            p = p < end ? p + 1 : end;
            state = CompleteMoves[state][tkOther];
            continue;
        }
        if (IsCompleteWordChar(c)) {
            const char16_t* const from = p;
            while (p < end && IsCompleteWordChar(*p))
                ++p;
            state = CompleteMoves[state][CompleteWord(from, p - from)];
            continue;
        }
        state = CompleteMoves[state][tkOther];
        ++p;
    }
    // An open last statement takes the rest of the script; what follows the last one is
    // a piece of its own.
    if (inStatement)
        append(length);
    if (lastEnd < length)
        list.push_back({lastEnd, length - lastEnd});
}

QString RejoinSQLTokens(const QString& text)
{
    TTokenizer tokenizer;
    tokenizer.SetText(text);
    const std::span<const TToken> tokens = tokenizer.Tokens();
    QString result;
    int onLine = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const TToken& token = tokens[i];
        result += token.ValueView();
        ++onLine;
        const bool nextIsDot = i + 1 < tokens.size() && tokens[i + 1].TokenType() == TTokenType::ttDot;
        if (token.TokenType() == TTokenType::ttDot || nextIsDot)
            continue;
        if (onLine > 20) {
            result += QLatin1StringView("\r\n");
            onLine = 0;
        } else {
            result += u' ';
        }
    }
    auto isBreakOrBlank = [](QChar c) { return c == u' ' || c == u'\r' || c == u'\n'; };
    qsizetype from = 0;
    qsizetype to = result.size();
    while (from < to && isBreakOrBlank(result.at(from)))
        ++from;
    while (to > from && isBreakOrBlank(result.at(to - 1)))
        --to;
    return result.mid(from, to - from);
}

void InitializeSplitCache()
{
    GSplitCache = std::make_unique<TSplitCache>();
}

void FinalizeSplitCache() noexcept
{
    GSplitCache.reset();
}
