#include "Kiv.Parser.KeyRedaction.h"

#include <array>
#include <vector>

namespace {

enum class TKind
{
    Word,   // a bare word or number
    Quoted, // "..", `..`, [..] or '..' (also x'..')
    Symbol, // one character of anything else
    End,    // ;
};

struct TPiece
{
    TKind Kind;
    qsizetype Start;
    qsizetype End; // exclusive
};

bool IsWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c.isHighSurrogate() || c.isLowSurrogate();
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

// Cuts the text into pieces; comments and blanks are skipped. Written here rather than
// taken from the fast tokenizer, which stops at a NUL character: a key after one must
// be found too.
std::vector<TPiece> Scan(const QString& s)
{
    std::vector<TPiece> pieces;
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s[i];
        if (c.unicode() <= u' ' || c.isSpace()) {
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
        } else if (IsWordChar(c)) {
            const qsizetype start = i;
            while (i < n && IsWordChar(s[i]))
                ++i;
            // x'..' is one literal.
            if (i - start == 1 && (c == u'x' || c == u'X') && i < n && s[i] == u'\'') {
                i = QuotedEnd(s, i);
                pieces.push_back({TKind::Quoted, start, i});
                continue;
            }
            pieces.push_back({TKind::Word, start, i});
        } else {
            pieces.push_back({TKind::Symbol, i, i + 1});
            ++i;
        }
    }
    return pieces;
}

class TRedactor
{
public:
    explicit TRedactor(const QString& sql) : FSql(sql), FPieces(Scan(sql)) {}

    QString Run()
    {
        // Spans to replace, in text order, one per statement at most.
        std::vector<std::pair<qsizetype, qsizetype>> spans;
        std::size_t first = 0;
        while (first < FPieces.size()) {
            std::size_t last = first;
            while (last < FPieces.size() && FPieces[last].Kind != TKind::End)
                ++last;
            if (const auto span = KeySpan(first, last); span.first < span.second)
                spans.push_back(span);
            first = last + 1;
        }
        QString result = FSql;
        for (auto it = spans.rbegin(); it != spans.rend(); ++it)
            result.replace(it->first, it->second - it->first, QString::fromUtf16(RedactedKeyText));
        return result;
    }

private:
    [[nodiscard]] QStringView Text(std::size_t i) const
    {
        return QStringView(FSql).mid(FPieces[i].Start, FPieces[i].End - FPieces[i].Start);
    }

    [[nodiscard]] bool IsWord(std::size_t i, QStringView word) const
    {
        return FPieces[i].Kind == TKind::Word && Text(i).compare(word, Qt::CaseInsensitive) == 0;
    }

    [[nodiscard]] bool IsSymbol(std::size_t i, char16_t c) const
    {
        return FPieces[i].Kind == TKind::Symbol && FSql[FPieces[i].Start] == c;
    }

    // A name bare or in any quoting, without the quotes.
    [[nodiscard]] QStringView Name(std::size_t i) const
    {
        const QStringView text = Text(i);
        return FPieces[i].Kind == TKind::Quoted && text.size() >= 2 ? text.mid(1, text.size() - 2) : text;
    }

    // From the first piece after `after` to the end of the statement's last piece; a span
    // in parentheses keeps its closing one.
    [[nodiscard]] std::pair<qsizetype, qsizetype> Rest(std::size_t after, std::size_t last) const
    {
        if (after + 1 >= last)
            return {0, 0};
        std::size_t end = last - 1;
        if (IsSymbol(after, u'(') && end > after + 1 && IsSymbol(end, u')'))
            --end;
        return {FPieces[after + 1].Start, FPieces[end].End};
    }

    // The key's span within the statement of pieces [first, last), or an empty span.
    [[nodiscard]] std::pair<qsizetype, qsizetype> KeySpan(std::size_t first, std::size_t last) const
    {
        std::size_t i = first;
        while (i < last && (IsWord(i, u"EXPLAIN") || IsWord(i, u"QUERY") || IsWord(i, u"PLAN")))
            ++i;
        if (i < last && IsWord(i, u"ATTACH"))
            return AttachKey(i + 1, last);
        if (i < last && IsWord(i, u"PRAGMA"))
            return PragmaKey(i + 1, last);
        return {0, 0};
    }

    // ATTACH [DATABASE] expr AS schema KEY expr: the first top-level KEY that is not the
    // schema name itself.
    [[nodiscard]] std::pair<qsizetype, qsizetype> AttachKey(std::size_t i, std::size_t last) const
    {
        int depth = 0;
        bool afterAs = false;
        for (; i < last; ++i) {
            if (IsSymbol(i, u'('))
                ++depth;
            else if (IsSymbol(i, u')'))
                depth = depth > 0 ? depth - 1 : 0;
            else if (depth == 0 && IsWord(i, u"KEY") && !afterAs)
                return Rest(i, last);
            afterAs = depth == 0 && IsWord(i, u"AS");
        }
        return {0, 0};
    }

    // PRAGMA [schema.]name = value, or (value), for the key pragmas.
    [[nodiscard]] std::pair<qsizetype, qsizetype> PragmaKey(std::size_t i, std::size_t last) const
    {
        if (i + 2 < last && IsSymbol(i + 1, u'.'))
            i += 2;
        if (i >= last || FPieces[i].Kind == TKind::Symbol)
            return {0, 0};
        static constexpr std::array<QStringView, 6> KeyPragmas{u"key",      u"rekey",   u"hexkey",
                                                               u"hexrekey", u"textkey", u"textrekey"};
        const QStringView name = Name(i);
        for (const QStringView pragma : KeyPragmas)
            if (name.compare(pragma, Qt::CaseInsensitive) == 0)
                return i + 1 < last && (IsSymbol(i + 1, u'=') || IsSymbol(i + 1, u'(')) ? Rest(i + 1, last)
                                                                                        : Rest(i, last);
        return {0, 0};
    }

    const QString& FSql;
    std::vector<TPiece> FPieces;
};

} // namespace

QString RedactEncryptionKeys(const QString& sql)
{
    return TRedactor(sql).Run();
}
