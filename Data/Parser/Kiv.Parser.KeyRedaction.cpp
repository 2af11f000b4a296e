#include "Kiv.Parser.KeyRedaction.h"

#include <QByteArray>
#include <QSet>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace {

enum class TKind
{
    Word,     // a run of identifier characters (the engine's: also every non-ASCII one)
    Quoted,   // "..", `..`, [..] or '..' (also x'..')
    Variable, // ?NNN, :name, @name, $name, #name, with the engine's $name(...) form
    Symbol,   // one character of anything else
    End,      // ;
};

struct TPiece
{
    TKind Kind;
    qsizetype Start;
    qsizetype End; // exclusive
};

using TSpan = std::pair<qsizetype, qsizetype>;

// A span of the text to hide: a whole key value, or the value of a key parameter inside
// a quoted URI (which keeps its quotes).
struct TCut
{
    qsizetype Start;
    qsizetype End;
    bool InsideText;
    bool operator<(const TCut& other) const { return Start < other.Start; }
};

// The engine's blanks; other controls are tokens. The engine stops reading at a NUL,
// but the text after it is still reported: a NUL counts as a blank, so a key after one
// is found like any other.
bool IsBlank(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0;
}

// The engine's identifier characters: ASCII letters, digits, "_", "$" and every code unit
// above ASCII (texts reach the engine well-formed, so a surrogate counts as one).
bool IsIdChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
           c == u'$' || c >= 0x80;
}

bool IsAsciiName(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_'))
            return false;
    }
    return true;
}

bool SameAscii(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The end of the quoted text opening at start: a doubled quote continues it, an unclosed
// one runs to the end.
qsizetype QuotedEnd(const QString& s, qsizetype start)
{
    const QChar quote = s[start] == u'[' ? QChar(u']') : s[start];
    for (qsizetype i = start + 1; i < s.size(); ++i) {
        if (s[i] != quote)
            continue;
        if (quote != u']' && i + 1 < s.size() && s[i + 1] == quote) {
            ++i;
            continue;
        }
        return i + 1;
    }
    return s.size();
}

// The end of a variable opening at start, as the engine reads one: identifier
// characters, "::" and one "(...)" that runs to ")" unless a blank comes first.
qsizetype VariableEnd(const QString& s, qsizetype start)
{
    const qsizetype n = s.size();
    qsizetype i = start + 1;
    if (s[start] == u'?') {
        while (i < n && s[i] >= u'0' && s[i] <= u'9')
            ++i;
        return i;
    }
    int chars = 0;
    while (i < n) {
        const char16_t c = s[i].unicode();
        if (IsIdChar(c)) {
            ++chars;
            ++i;
        } else if (c == u'(' && chars > 0) {
            ++i;
            while (i < n && s[i] != u')' && !IsBlank(s[i].unicode()))
                ++i;
            return i < n && s[i] == u')' ? i + 1 : i;
        } else if (c == u':' && i + 1 < n && s[i + 1] == u':') {
            i += 2;
        } else {
            break;
        }
    }
    return i;
}

// Cuts the text into pieces by the engine's token rules; comments and blanks are
// skipped. Unlike the fast tokenizer it reads past a NUL character, which the engine
// stops at: a key after one is still part of the text that gets reported.
std::vector<TPiece> Scan(const QString& s)
{
    std::vector<TPiece> pieces;
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = s[i].unicode();
        if (IsBlank(c)) {
            ++i;
        } else if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
            while (i < n && s[i] != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
            const qsizetype close = s.indexOf(QStringLiteral("*/"), i + 2);
            i = close < 0 ? n : close + 2;
        } else if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            pieces.push_back({TKind::Quoted, i, QuotedEnd(s, i)});
            i = pieces.back().End;
        } else if (c == u';') {
            pieces.push_back({TKind::End, i, i + 1});
            ++i;
        } else if ((c == u'x' || c == u'X') && i + 1 < n && s[i + 1] == u'\'') {
            pieces.push_back({TKind::Quoted, i, QuotedEnd(s, i + 1)});
            i = pieces.back().End;
        } else if (c == u'?' || c == u':' || c == u'@' || c == u'$' || c == u'#') {
            pieces.push_back({TKind::Variable, i, VariableEnd(s, i)});
            i = std::max(pieces.back().End, i + 1);
            pieces.back().End = i;
        } else if (IsIdChar(c)) {
            const qsizetype start = i;
            while (i < n && IsIdChar(s[i].unicode()))
                ++i;
            pieces.push_back({TKind::Word, start, i});
        } else {
            pieces.push_back({TKind::Symbol, i, i + 1});
            ++i;
        }
    }
    return pieces;
}

// The parameters of an SQLite URI file name that carry a key.
constexpr std::array<QStringView, 6> KeyNames{u"key",      u"rekey",   u"hexkey",
                                              u"hexrekey", u"textkey", u"textrekey"};

bool IsKeyName(QStringView name)
{
    for (const QStringView key : KeyNames)
        if (SameAscii(name, key))
            return true;
    return false;
}

int HexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// A URI parameter name with its %HH escapes decoded, as the engine decodes it.
QString DecodedName(QStringView name)
{
    QString decoded;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i] == u'%' && i + 2 < name.size() && HexValue(name[i + 1]) >= 0 &&
            HexValue(name[i + 2]) >= 0) {
            decoded += QChar(char16_t(HexValue(name[i + 1]) * 16 + HexValue(name[i + 2])));
            i += 2;
        } else {
            decoded += name[i];
        }
    }
    return decoded;
}

// Appends to cuts the values of the key parameters of the URI file name in
// text[start, end): "file:" then a query after "?", "&"-separated, up to "#". True when
// the name ends in a key parameter with no value yet: a text joined on to it is the key.
bool UriKeySpans(const QString& text, qsizetype start, qsizetype end, std::vector<TCut>& cuts)
{
    if (end - start < 5 || !SameAscii(QStringView(text).mid(start, 5), u"file:"))
        return false;
    bool openKey = false;
    qsizetype i = start;
    while (i < end && text[i] != u'?')
        ++i;
    while (i < end && text[i] != u'#') {
        const qsizetype nameStart = ++i;
        while (i < end && text[i] != u'=' && text[i] != u'&' && text[i] != u'#')
            ++i;
        const QStringView name = QStringView(text).mid(nameStart, i - nameStart);
        if (i >= end || text[i] != u'=')
            continue;
        const qsizetype valueStart = ++i;
        while (i < end && text[i] != u'&' && text[i] != u'#')
            ++i;
        const bool isKey = IsKeyName(DecodedName(name));
        if (i > valueStart && isKey)
            cuts.push_back({valueStart, i, true});
        openKey = isKey && i == valueStart && i == end;
    }
    return openKey;
}

// text with each cut replaced: *** inside a quoted text, '***' for a whole value. Cuts come
// sorted by start; one that starts inside an earlier one is covered by it already.
QString WithCuts(const QString& text, const std::vector<TCut>& cuts)
{
    if (cuts.empty())
        return text;
    QString result;
    result.reserve(text.size());
    qsizetype at = 0;
    for (const TCut& cut : cuts) {
        if (cut.Start < at)
            continue;
        result += QStringView(text).mid(at, cut.Start - at);
        result += cut.InsideText ? QStringView(u"***") : QStringView(RedactedKeyText);
        at = cut.End;
    }
    result += QStringView(text).mid(at);
    return result;
}

class TRedactor
{
public:
    explicit TRedactor(const QString& sql) : FSql(sql), FPieces(Scan(sql)) {}

    // One pass, front to back: the cost stays linear in the text.
    [[nodiscard]] QString Run() const { return WithCuts(FSql, Cuts()); }

    // The values Run hides: each URI key value as written and decoded, and the quoted
    // texts and words of every hidden key span (a quoted one without its quotes).
    [[nodiscard]] QStringList Secrets() const
    {
        QStringList secrets;
        for (const TCut& cut : Cuts()) {
            const QStringView value = QStringView(FSql).mid(cut.Start, cut.End - cut.Start);
            if (cut.InsideText) {
                secrets << value.toString() << DecodedName(value);
                continue;
            }
            auto piece = std::lower_bound(FPieces.begin(), FPieces.end(), cut.Start,
                                          [](const TPiece& p, qsizetype at) { return p.End <= at; });
            for (; piece != FPieces.end() && piece->Start < cut.End; ++piece) {
                const std::size_t i = std::size_t(piece - FPieces.begin());
                if (piece->Kind == TKind::Word)
                    secrets << Text(i).toString();
                else if (piece->Kind == TKind::Quoted)
                    secrets << QuotedContent(i).toString();
            }
        }
        return secrets;
    }

private:
    // Every span to hide, sorted by start; spans may overlap.
    [[nodiscard]] std::vector<TCut> Cuts() const
    {
        std::vector<TCut> cuts;
        std::size_t first = 0;
        while (first < FPieces.size()) {
            std::size_t last = first;
            while (last < FPieces.size() && FPieces[last].Kind != TKind::End)
                ++last;
            const TSpan key = KeySpan(first, last);
            if (key.first < key.second)
                cuts.push_back({key.first, key.second, false});
            // A quoted text may be taken as a file name: its key parameters go too, and
            // so does a text joined on to a name that ends in "key=".
            for (std::size_t i = first; i < last; ++i) {
                if (FPieces[i].Kind != TKind::Quoted || FSql[FPieces[i].Start] == u'[' ||
                    (FPieces[i].End > key.first && FPieces[i].Start < key.second))
                    continue;
                if (UriKeySpans(FSql, FPieces[i].Start + 1, QuotedTextEnd(i), cuts))
                    if (const std::size_t joined = JoinedText(i, last); joined < last)
                        cuts.push_back({FPieces[joined].Start, FPieces[joined].End, false});
            }
            first = last + 1;
        }
        std::sort(cuts.begin(), cuts.end());
        return cuts;
    }

    // The quoted piece joined by "||" on to piece i, or last when there is none.
    [[nodiscard]] std::size_t JoinedText(std::size_t i, std::size_t last) const
    {
        std::size_t j = i + 1;
        if (j + 1 < last && IsSymbol(j, u'|') && IsSymbol(j + 1, u'|'))
            j += 2;
        else
            return last;
        while (j < last && IsSymbol(j, u'('))
            ++j;
        return j < last && FPieces[j].Kind == TKind::Quoted ? j : last;
    }

    // A quoted piece's text without its quotes (and without the x of a blob).
    [[nodiscard]] QStringView QuotedContent(std::size_t i) const
    {
        qsizetype start = FPieces[i].Start;
        if (FSql[start] == u'x' || FSql[start] == u'X')
            ++start;
        return QStringView(FSql).mid(start + 1, QuotedTextEnd(i) - start - 1);
    }

    [[nodiscard]] QStringView Text(std::size_t i) const
    {
        return QStringView(FSql).mid(FPieces[i].Start, FPieces[i].End - FPieces[i].Start);
    }

    [[nodiscard]] bool IsWord(std::size_t i, QStringView word) const
    {
        return FPieces[i].Kind == TKind::Word && SameAscii(Text(i), word);
    }

    // A word that is `word` followed by characters only a disguise would put there:
    // the engine reads such a run as one unknown name and reports the whole text.
    [[nodiscard]] bool IsDisguised(std::size_t i, QStringView word) const
    {
        const QStringView text = Text(i);
        return FPieces[i].Kind == TKind::Word && text.size() > word.size() &&
               SameAscii(text.left(word.size()), word) && text[word.size()].unicode() >= 0x80;
    }

    [[nodiscard]] bool IsSymbol(std::size_t i, char16_t c) const
    {
        return FPieces[i].Kind == TKind::Symbol && FSql[FPieces[i].Start] == c;
    }

    // The end of a quoted piece's text, before its closing quote when it has one.
    [[nodiscard]] qsizetype QuotedTextEnd(std::size_t i) const
    {
        const TPiece& piece = FPieces[i];
        const QChar open = FSql[piece.Start] == u'x' || FSql[piece.Start] == u'X' ? FSql[piece.Start + 1]
                                                                                  : FSql[piece.Start];
        const QChar close = open == u'[' ? QChar(u']') : open;
        return piece.End - piece.Start >= 2 && FSql[piece.End - 1] == close ? piece.End - 1 : piece.End;
    }

    // A name bare or in any quoting, without the quotes.
    [[nodiscard]] QStringView Name(std::size_t i) const
    {
        const QStringView text = Text(i);
        return FPieces[i].Kind == TKind::Quoted && text.size() >= 2 ? text.mid(1, text.size() - 2) : text;
    }

    // The key value: from the first piece after `after` to the end of the statement's
    // last piece; a span in parentheses keeps its closing one. A value with unbalanced
    // parentheses or a name the engine does not know (one with characters above ASCII)
    // is broken, and where the engine ends it is not known: it runs to the end of the text.
    [[nodiscard]] TSpan Rest(std::size_t after, std::size_t last) const
    {
        if (after + 1 >= last)
            return {0, 0};
        int depth = IsSymbol(after, u'(') ? 1 : 0;
        for (std::size_t i = after + 1; i < last; ++i) {
            if (IsSymbol(i, u'('))
                ++depth;
            else if (IsSymbol(i, u')'))
                --depth;
            else if (FPieces[i].Kind == TKind::Word)
                for (const QChar c : Text(i))
                    if (c.unicode() >= 0x80)
                        return Unclassified(FPieces[after + 1].Start);
        }
        if (depth != 0)
            return Unclassified(FPieces[after + 1].Start);
        std::size_t end = last - 1;
        if (IsSymbol(after, u'(') && end > after + 1 && IsSymbol(end, u')'))
            --end;
        return {FPieces[after + 1].Start, FPieces[end].End};
    }

    // What cannot be classified, from `from` to the end of the whole text: where the
    // engine ends such a statement is not known either (KEY$v(;) is a name and a ";").
    [[nodiscard]] TSpan Unclassified(qsizetype from) const { return {from, FSql.size()}; }

    // A word the engine cannot take for anything but an unknown name, made only of
    // characters that show as nothing or as a replacement mark.
    [[nodiscard]] bool IsJunkWord(std::size_t i) const
    {
        if (FPieces[i].Kind != TKind::Word)
            return false;
        for (const QChar c : Text(i))
            if (c.unicode() < 0x80 || c.isLetterOrNumber())
                return false;
        return true;
    }

    // The key's span when piece i is PRAGMA or ATTACH, plainly or disguised ("\uFEFFPRAGMA",
    // "PRAGMA\u200Bkey": the engine reads one unknown name and reports the whole text, so
    // what follows the disguised word counts as the key); nullopt for any other piece.
    [[nodiscard]] std::optional<TSpan> StatementKey(std::size_t i, std::size_t last) const
    {
        if (IsWord(i, u"ATTACH"))
            return AttachKey(i + 1, last);
        if (IsWord(i, u"PRAGMA"))
            return PragmaKey(i + 1, last);
        if (FPieces[i].Kind != TKind::Word)
            return std::nullopt;
        const QStringView word = Text(i);
        qsizetype lead = 0;
        while (lead < word.size() && word[lead].unicode() >= 0x80 && !word[lead].isLetterOrNumber())
            ++lead;
        const QStringView rest = word.mid(lead);
        for (const QStringView keyWord : {QStringView(u"PRAGMA"), QStringView(u"ATTACH")}) {
            if (rest.size() < keyWord.size() || !SameAscii(rest.left(keyWord.size()), keyWord) ||
                (lead == 0 && rest.size() == keyWord.size()))
                continue;
            // An ASCII name that merely starts with the word (pragma_table_list) is a
            // name, unless a key word comes with it or after it ("PRAGMAmain.rekey(…)",
            // a missing blank the engine reports with the whole text).
            const QStringView tail = rest.mid(keyWord.size());
            if (lead == 0 && !tail.isEmpty() && tail[0].unicode() < 0x80 &&
                !tail.contains(u"key", Qt::CaseInsensitive) && !KeyWordAfter(i, last))
                continue;
            if (!tail.isEmpty())
                return Unclassified(FPieces[i].Start + lead + keyWord.size());
            return SameAscii(keyWord, u"PRAGMA") ? PragmaKey(i + 1, last) : AttachKey(i + 1, last);
        }
        return std::nullopt;
    }

    // The key's span within the statement of pieces [first, last), or an empty span.
    // Words the engine reads as unknown names before the statement word make the
    // statement invalid, and its whole text is reported: a PRAGMA or ATTACH after them
    // is still looked at.
    [[nodiscard]] TSpan KeySpan(std::size_t first, std::size_t last) const
    {
        std::size_t i = first;
        while (i < last &&
               (IsWord(i, u"EXPLAIN") || IsWord(i, u"QUERY") || IsWord(i, u"PLAN") || IsJunkWord(i)))
            ++i;
        if (i >= last)
            return {0, 0};
        if (const std::optional<TSpan> key = StatementKey(i, last))
            return *key;
        // A statement that starts with no statement word is invalid: any PRAGMA or
        // ATTACH further on is taken as one. After a statement word (a script whose ";"
        // is missing: "SELECT 1 PRAGMA key = 'k'" reads PRAGMA as a column alias) only a
        // key pragma or an ATTACH with a key word after it is, so that a column named
        // pragma keeps the rest of the statement in view.
        const bool afterStatementWord = FPieces[i].Kind == TKind::Word && IsStatementWord(Text(i));
        std::vector<bool> keyWordFollows;
        if (afterStatementWord) {
            keyWordFollows.assign(last - i + 1, false);
            for (std::size_t j = last; j-- > i;)
                keyWordFollows[j - i] = keyWordFollows[j - i + 1] || HasKeyWord(j);
        }
        for (std::size_t j = i + 1; j < last; ++j) {
            if (afterStatementWord && !(keyWordFollows[j - i] && StartsKeyStatement(j, last)))
                continue;
            if (const std::optional<TSpan> key = StatementKey(j, last); key && key->first < key->second)
                return *key;
        }
        return {0, 0};
    }

    // True when a piece after i and before last holds a key word.
    [[nodiscard]] bool KeyWordAfter(std::size_t i, std::size_t last) const
    {
        for (std::size_t j = i + 1; j < last; ++j)
            if (HasKeyWord(j))
                return true;
        return false;
    }

    // A word or quoted name that holds "key" in any case: every key pragma and the
    // KEY clause have one.
    [[nodiscard]] bool HasKeyWord(std::size_t i) const
    {
        return (FPieces[i].Kind == TKind::Word || FPieces[i].Kind == TKind::Quoted) &&
               Name(i).contains(u"key", Qt::CaseInsensitive);
    }

    // True when piece i opens a key pragma (its name, after an optional schema, holds
    // "key") or an ATTACH, plainly or disguised.
    [[nodiscard]] bool StartsKeyStatement(std::size_t i, std::size_t last) const
    {
        if (FPieces[i].Kind != TKind::Word)
            return false;
        if (Text(i).contains(u"attach", Qt::CaseInsensitive))
            return true;
        if (!Text(i).contains(u"pragma", Qt::CaseInsensitive))
            return false;
        if (HasKeyWord(i))
            return true;
        // The name, after what shows as nothing and an optional schema.
        std::size_t name = SkipJunk(i + 1, last);
        if (name + 1 < last && IsSymbol(name + 1, u'.'))
            name = SkipJunk(name + 2, last);
        return name < last && HasKeyWord(name);
    }

    [[nodiscard]] std::size_t SkipJunk(std::size_t i, std::size_t last) const
    {
        while (i < last && IsJunkWord(i))
            ++i;
        return i;
    }

    [[nodiscard]] static bool IsStatementWord(QStringView word)
    {
        static constexpr std::array<QStringView, 19> Words{
            u"SELECT",    u"VALUES",  u"WITH",   u"INSERT",  u"REPLACE", u"UPDATE", u"DELETE",
            u"CREATE",    u"DROP",    u"ALTER",  u"BEGIN",   u"COMMIT",  u"END",    u"ROLLBACK",
            u"SAVEPOINT", u"RELEASE", u"VACUUM", u"ANALYZE", u"REINDEX"};
        for (const QStringView statement : Words)
            if (SameAscii(word, statement))
                return true;
        return false;
    }

    // ATTACH [DATABASE] expr AS schema KEY expr. Whatever follows the schema name is the
    // key, KEY spelled plainly or not; without a top-level AS, what follows the first
    // KEY at any depth.
    [[nodiscard]] TSpan AttachKey(std::size_t i, std::size_t last) const
    {
        int depth = 0;
        for (std::size_t j = i; j < last; ++j) {
            if (IsSymbol(j, u'('))
                ++depth;
            else if (IsSymbol(j, u')'))
                depth = depth > 0 ? depth - 1 : 0;
            else if (depth == 0 && IsWord(j, u"AS") && j + 1 < last) {
                const std::size_t key = j + 2;
                if (key >= last)
                    return {0, 0};
                if (IsWord(key, u"KEY"))
                    return Rest(key, last);
                return Unclassified(FPieces[key].Start);
            }
        }
        // No AS outside parentheses: the statement is broken, and any KEY in it, however
        // deep, starts what counts as secret.
        for (std::size_t j = i; j < last; ++j) {
            if (IsWord(j, u"KEY"))
                return j + 1 < last ? Unclassified(FPieces[j + 1].Start) : TSpan{0, 0};
            if (IsDisguised(j, u"KEY"))
                return Unclassified(FPieces[j].Start + 3);
        }
        return {0, 0};
    }

    // PRAGMA [schema.]name = value, or (value), for the key pragmas. A name that is no
    // plain ASCII word cannot be classified: everything after PRAGMA is taken as secret.
    [[nodiscard]] TSpan PragmaKey(std::size_t i, std::size_t last) const
    {
        if (i >= last)
            return {0, 0};
        const TSpan everything = Unclassified(FPieces[i].Start);
        if (i + 2 < last && IsSymbol(i + 1, u'.') && FPieces[i].Kind != TKind::Symbol)
            i += 2;
        if (FPieces[i].Kind != TKind::Word && FPieces[i].Kind != TKind::Quoted)
            return everything;
        const QStringView name = Name(i);
        if (IsKeyName(name))
            return i + 1 < last && (IsSymbol(i + 1, u'=') || IsSymbol(i + 1, u'(')) ? Rest(i + 1, last)
                                                                                    : Rest(i, last);
        // Any other pragma is a name alone, or with one value after "=" or in
        // parentheses; what else follows is a syntax error whose whole text is reported.
        return IsAsciiName(name) && IsPlainPragmaTail(i + 1, last) ? TSpan{0, 0} : everything;
    }

    // True when [i, last) is nothing, "= value" or "(value)", the value one piece with
    // an optional sign (a quoted one closed).
    [[nodiscard]] bool IsPlainPragmaTail(std::size_t i, std::size_t last) const
    {
        if (i >= last)
            return true;
        const bool parenthesized = IsSymbol(i, u'(');
        if (!parenthesized && !IsSymbol(i, u'='))
            return false;
        ++i;
        if (i < last && (IsSymbol(i, u'-') || IsSymbol(i, u'+')))
            ++i;
        if (i >= last || FPieces[i].Kind == TKind::Symbol || FPieces[i].Kind == TKind::Variable ||
            (FPieces[i].Kind == TKind::Quoted && QuotedTextEnd(i) == FPieces[i].End))
            return false;
        ++i;
        if (parenthesized) {
            if (i >= last || !IsSymbol(i, u')'))
                return false;
            ++i;
        }
        return i == last;
    }

    const QString& FSql;
    std::vector<TPiece> FPieces;
};

} // namespace

bool MayHoldEncryptionKey(QStringView text)
{
    // A KEY clause may be disguised so that "key" is not in the text, but never without
    // its ATTACH.
    return text.contains(u"key", Qt::CaseInsensitive) || text.contains(u'%') ||
           text.contains(u"attach", Qt::CaseInsensitive) || text.contains(u"pragma", Qt::CaseInsensitive);
}

QString RedactEncryptionKeys(const QString& sql)
{
    if (!MayHoldEncryptionKey(sql))
        return sql;
    return TRedactor(sql).Run();
}

QStringList EncryptionKeySecrets(const QString& sql)
{
    if (!MayHoldEncryptionKey(sql))
        return {};
    return TRedactor(sql).Secrets();
}

QString RedactUriKeys(const QString& fileName)
{
    std::vector<TCut> cuts;
    UriKeySpans(fileName, 0, fileName.size(), cuts);
    return WithCuts(fileName, cuts);
}

QStringList UriKeySecrets(const QString& fileName)
{
    std::vector<TCut> cuts;
    UriKeySpans(fileName, 0, fileName.size(), cuts);
    QStringList secrets;
    for (const TCut& cut : cuts) {
        const QStringView value = QStringView(fileName).mid(cut.Start, cut.End - cut.Start);
        secrets << value.toString() << DecodedName(value);
    }
    return secrets;
}

namespace {

// The key parameters of every "file:" name in a message, which quotes names bare or in
// quotes: a name runs to a quote, a line break or the end.
QString RedactUrisInMessage(const QString& message)
{
    std::vector<TCut> cuts;
    for (qsizetype at = message.indexOf(u"file:", 0, Qt::CaseInsensitive); at >= 0;
         at = message.indexOf(u"file:", at + 5, Qt::CaseInsensitive)) {
        qsizetype end = at;
        while (end < message.size() && message[end] != u'"' && message[end] != u'\'' &&
               message[end] != u'\n' && message[end] != u'\r')
            ++end;
        UriKeySpans(message, at, end, cuts);
    }
    std::sort(cuts.begin(), cuts.end());
    return WithCuts(message, cuts);
}

bool IsAsciiWordChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

// The bytes a text of hexadecimal digit pairs stands for, or nothing.
QByteArray HexBytes(QStringView text)
{
    if (text.isEmpty() || text.size() % 2 != 0)
        return {};
    for (const QChar c : text)
        if (HexValue(c) < 0)
            return {};
    return QByteArray::fromHex(text.toLatin1());
}

// message with every occurrence of form replaced by ***. A short form would match inside
// unrelated words, so it goes only where it stands alone.
void RemoveForm(QString& message, const QString& form, Qt::CaseSensitivity cs)
{
    const bool alone = form.size() < 4;
    for (qsizetype at = message.indexOf(form, 0, cs); at >= 0; at = message.indexOf(form, at, cs)) {
        const qsizetype end = at + form.size();
        if (alone && ((at > 0 && IsAsciiWordChar(message[at - 1])) ||
                      (end < message.size() && IsAsciiWordChar(message[end])))) {
            at = end;
            continue;
        }
        message.replace(at, form.size(), QStringLiteral("***"));
        at += 3;
    }
}

} // namespace

QString RedactKeysInMessage(const QString& message, const QStringList& secrets)
{
    // A message is no statement: it goes through the statement rules only when it names a
    // key, so that one about a pragma or an attach keeps its words.
    QString result = RedactUrisInMessage(
        message.contains(u"key", Qt::CaseInsensitive) ? RedactEncryptionKeys(message) : message);
    QSet<QString> seen;
    for (const QString& secret : secrets) {
        if (secret.isEmpty() || secret == u"***" || seen.contains(secret))
            continue;
        seen.insert(secret);
        const QByteArray bytes = secret.toUtf8();
        RemoveForm(result, secret, Qt::CaseSensitive);
        RemoveForm(result, QString::fromLatin1(bytes.toHex()), Qt::CaseInsensitive);
        RemoveForm(result, QString::fromLatin1(bytes.toBase64()), Qt::CaseSensitive);
        if (const QByteArray decoded = HexBytes(secret); !decoded.isEmpty())
            RemoveForm(result, QString::fromUtf8(decoded), Qt::CaseSensitive);
    }
    return result;
}
