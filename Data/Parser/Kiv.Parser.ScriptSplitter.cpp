#include "Kiv.Parser.ScriptSplitter.h"

#include "Kiv.Parser.Tokenizer.h"
#include "Kiv.System.SysUtils.h"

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
    if (cached.isEmpty()) {
        // Searched without case and without an upper-cased copy of the whole script.
        if (text.contains(QLatin1StringView("TRIGGER"), Qt::CaseInsensitive) &&
            text.contains(QLatin1StringView("CREATE"), Qt::CaseInsensitive))
            SplitScriptWithTriggers(text, cached);
        else
            SplitScriptPlain(text, cached);
    }
    list = cached;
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

// The tokens of a text read once, front to back, holding only the few around the
// current one: a large script is split without a token array of its own size.
class TTokenWindow
{
public:
    explicit TTokenWindow(const QString& text) : FStream(text) {}

    // Token i, or null before the first and past the last; i may lie at most Span - 1
    // tokens behind the furthest one read so far.
    const TToken* At(qsizetype i)
    {
        while (FRead <= i) {
            if (FEnded || !FStream.Next(FRing[static_cast<std::size_t>(FRead % Span)])) {
                FEnded = true;
                return nullptr;
            }
            ++FRead;
        }
        return i < 0 ? nullptr : &FRing[static_cast<std::size_t>(i % Span)];
    }

private:
    static constexpr qsizetype Span = 16;

    TTokenStream FStream;
    std::array<TToken, Span> FRing;
    qsizetype FRead = 0; // tokens read so far
    bool FEnded = false;
};

} // namespace

void SplitScriptWithTriggers(const QString& text, std::vector<TStatementRange>& list)
{
    list.clear();
    const QString own = text; // the stream may make a raw text its own terminated copy
    TTokenWindow tokens(own);
    // sqlite3_complete's states and moves, so that statements end where it ends them: in a
    // trigger (CREATE, any TEMP, TRIGGER, after an EXPLAIN and any words too) only
    // "; END ;" ends one, with or without BEGIN and whatever CASE or END stands inside.
    enum TState : std::uint8_t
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
    enum TKind : std::uint8_t
    {
        kSemi,
        kSpace,
        kOther,
        kExplain,
        kCreate,
        kTemp,
        kTrigger,
        kEnd
    };
    static constexpr std::uint8_t moves[8][8] = {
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
    // Most tokens are told apart by their length alone.
    auto kindOf = [](const TToken& t) {
        if (t.TokenType() == TTokenType::ttSemicolon)
            return kSemi;
        switch (t.ValueView().size()) {
        case 3:
            return t.IsWord(QLatin1StringView("END")) ? kEnd : kOther;
        case 4:
            return t.IsWord(QLatin1StringView("TEMP")) ? kTemp : kOther;
        case 6:
            return t.IsWord(QLatin1StringView("CREATE")) ? kCreate : kOther;
        case 7:
            return t.IsWord(QLatin1StringView("EXPLAIN"))   ? kExplain
                   : t.IsWord(QLatin1StringView("TRIGGER")) ? kTrigger
                                                            : kOther;
        case 9:
            return t.IsWord(QLatin1StringView("TEMPORARY")) ? kTemp : kOther;
        default:
            return kOther;
        }
    };

    std::uint8_t state = Start;
    qsizetype first = 0;      // the index of the current statement's first token
    qsizetype firstStart = 0; // and that token's 0-based position
    qsizetype lastEnd = 0;    // 0-based index just past the last appended statement
    auto append = [&](const TToken& last) {
        const qsizetype start = list.empty() ? 0 : firstStart;
        const qsizetype end = last.StartPos() - 1 + last.Size();
        if (end > start)
            list.push_back({start, end - start});
        lastEnd = end;
    };

    // An unterminated literal or quoted name runs to the end of the script, as the engine
    // reads it: no ";" after its opening ends the statement.
    auto unterminated = [](const TToken& t) {
        const QStringView value = t.ValueView();
        return t.TokenType() == TTokenType::ttUnknown && !t.IsIdent() && !value.isEmpty() &&
               (value.front() == u'\'' || value.front() == u'"' || value.front() == u'`' ||
                value.front() == u'[');
    };
    qsizetype i = 0;
    TToken token;
    for (; const TToken* next = tokens.At(i); ++i) {
        token = *next;
        if (unterminated(token)) {
            if (i == first)
                firstStart = token.StartPos() - 1;
            ++i;
            break;
        }
        if (i == first)
            firstStart = token.StartPos() - 1;
        const TKind kind = kindOf(token);
        state = moves[state][kind];
        if (kind == kSemi && state == Start) {
            append(token);
            first = i + 1;
        }
    }
    // An open last statement takes the rest of the script, an unterminated comment too.
    if (first < i) {
        const qsizetype start = list.empty() ? 0 : firstStart;
        list.push_back({start, text.size() - start});
        lastEnd = text.size();
    }
    if (lastEnd < text.size())
        list.push_back({lastEnd, text.size() - lastEnd});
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
