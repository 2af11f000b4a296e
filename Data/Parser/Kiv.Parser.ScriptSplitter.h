// Cuts scripts into the statements that run one at a time, keeping trigger bodies
// whole, with a cache per exact script text; and re-joins a statement from its tokens
// with normalised spacing for a second parse.
#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <vector>

// The statements of recently split scripts. Bound: 64 texts; a new text beyond that
// evicts the oldest insertion, however often it was used. Texts compare exactly.
class TSplitCache
{
public:
    static constexpr int MaxEntries = 64;

    // The statement list cached for text: an existing entry, or a new empty one (which
    // may evict the oldest). The reference stays valid until that entry is evicted.
    [[nodiscard]] QStringList& GetEntry(const QString& text);
    [[nodiscard]] int Count() const noexcept { return static_cast<int>(FEntries.size()); }

private:
    struct TEntry
    {
        QString Text;
        QStringList Statements;
    };
    std::deque<TEntry> FEntries; // oldest insertion first
};

// The process-wide cache; exists from module initialization to finalization and is used
// on the main thread only. Use outside that time raises EAssertionFailed.
[[nodiscard]] TSplitCache& SplitCache();
[[nodiscard]] QStringList& GetSplitCacheEntry(const QString& text);

// Replaces list by the statements of text, in text order, through the cache. Scripts
// that mention both CREATE and TRIGGER are split by tokens with trigger bodies kept
// whole, others by characters. Main thread only; never fails.
void SplitSQLScript(const QString& text, QStringList& list);
// The same split without the cache, for any thread.
void SplitSQLScriptUncached(const QString& text, QStringList& list);

// Character splitter: each piece runs up to and including its ';' (quotes, brackets,
// back quotes and comments hide separators); the pieces joined give the text back.
void SplitScriptPlain(const QString& text, QStringList& list);

// Token splitter that keeps CREATE [TEMP|TEMPORARY] TRIGGER ... BEGIN ... END; whole.
// The first piece starts at the text's start, later ones at their first token; text
// after the last statement is a piece of its own.
void SplitScriptWithTriggers(const QString& text, QStringList& list);

// Where a statement stands in its script: a caller that only reads the statements takes
// these instead of copies (the QStringList forms copy each range).
struct TStatementRange
{
    qsizetype Start = 0;
    qsizetype Length = 0;
};
void SplitScriptPlain(const QString& text, std::vector<TStatementRange>& list);
void SplitScriptWithTriggers(const QString& text, std::vector<TStatementRange>& list);

// The tokens of text joined by single blanks (none around a '.'), with CR LF instead of
// a blank after more than 20 tokens on a line; comments disappear.
[[nodiscard]] QString RejoinSQLTokens(const QString& text);

void InitializeSplitCache();
void FinalizeSplitCache() noexcept;
