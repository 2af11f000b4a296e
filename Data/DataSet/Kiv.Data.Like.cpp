/*
 * Matches text against a wildcard pattern in one forward scan that remembers a single place to
 * fall back to. LikeMatch does the scan, and Like only undoubles quotes before calling it. The
 * TLikePattern constructor classifies its pattern once, so that matching many texts can compare a
 * folded prefix instead of scanning. Both ways have to fold letters identically, or the shortcut
 * would answer differently from the scan.
 */
#include "Kiv.Data.Like.h"

static char16_t UpperChar(char16_t c)
{
    if (c < 128)
        return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
    // Folds one UTF-16 unit to one unit, so lengths never change; a letter whose upper case needs
    // two characters is not expanded.
    return QChar(c).toUpper().unicode();
}

namespace {

enum class TLikeToken
{
    Literal,
    AnyRun,
    AnyChar
};

} // namespace

bool LikeMatch(QStringView text, QStringView pattern, QChar anyChars, QChar oneChar, QChar escape)
{
    const qsizetype textSize = text.size();
    const qsizetype patternSize = pattern.size();

    // Reads the token at p: its kind, its literal character and its length.
    const auto readToken = [&](qsizetype p, char16_t& literal) -> std::pair<TLikeToken, qsizetype> {
        const QChar c = pattern[p];
        // Tested before the wildcards, so an escaped wildcard is a literal. An escape that ends
        // the pattern has nothing to protect and is read as an ordinary character.
        if (escape != QChar(0) && c == escape && p + 1 < patternSize) {
            literal = pattern[p + 1].unicode();
            return {TLikeToken::Literal, 2};
        }
        if (c == anyChars)
            return {TLikeToken::AnyRun, 1};
        if (c == oneChar)
            return {TLikeToken::AnyChar, 1};
        literal = c.unicode();
        return {TLikeToken::Literal, 1};
    };

    qsizetype t = 0;
    qsizetype p = 0;
    qsizetype starP = -1; // the pattern position of the last any-run, or none
    qsizetype starT = -1; // the text position that any-run has absorbed up to
    while (t < textSize) {
        bool advanced = false;
        if (p < patternSize) {
            char16_t literal = 0;
            const auto [kind, length] = readToken(p, literal);
            if (kind == TLikeToken::AnyChar ||
                (kind == TLikeToken::Literal && UpperChar(literal) == UpperChar(text[t].unicode()))) {
                ++t;
                p += length;
                advanced = true;
            } else if (kind == TLikeToken::AnyRun) {
                // A final any-run takes whatever text is left.
                if (p == patternSize - 1)
                    return true;
                starP = p;
                starT = t;
                ++p;
                advanced = true;
            }
        }
        if (!advanced) {
            // Mismatch, or pattern used up with text left: the last any-run absorbs one more
            // character and matching resumes behind it. With "%ab" on "aab", the second "a" fails
            // against "b", so t returns to 1 and "ab" then matches. Earlier any-runs need no
            // retry, since the last one can absorb whatever they would.
            if (starP < 0)
                return false;
            p = starP + 1;
            t = ++starT;
        }
    }
    // The text is used up, so only any-runs, which also match nothing, may remain: "abc" matches
    // "abc%%" but not "abc%_".
    while (p < patternSize) {
        char16_t literal = 0;
        const auto [kind, length] = readToken(p, literal);
        if (kind != TLikeToken::AnyRun)
            break;
        p += length;
    }
    return p >= patternSize;
}

bool Like(const QString& text, const QString& pattern, QChar anyChars, QChar oneChar)
{
    if (!pattern.contains(QStringLiteral("''")))
        return LikeMatch(text, pattern, anyChars, oneChar);
    QString undoubled = pattern;
    undoubled.replace(QStringLiteral("''"), QStringLiteral("'"));
    return LikeMatch(text, undoubled, anyChars, oneChar);
}

TLikePattern::TLikePattern(const QString& pattern, QChar anyChars, QChar oneChar)
    : FPattern(pattern), FAnyChars(anyChars), FOneChar(oneChar)
{
    qsizetype literal = 0;
    while (literal < pattern.size() && pattern[literal] != anyChars && pattern[literal] != oneChar)
        ++literal;
    qsizetype end = literal;
    while (end < pattern.size() && pattern[end] == anyChars)
        ++end;
    // "abc%%" gives literal 3 and end 5, the full size, so it qualifies. "abc" has no any-run and
    // must match whole, hence end > literal; "a%b" stops at end 2 of 3. A lone "%" qualifies with
    // an empty prefix, which fits every text.
    FPrefixOnly = end == pattern.size() && end > literal;
    if (FPrefixOnly) {
        FUpperPrefix.resize(literal);
        for (qsizetype i = 0; i < literal; ++i)
            FUpperPrefix[i] = QChar(UpperChar(pattern[i].unicode()));
    }
}

char16_t TLikePattern::UpperNonAscii(char16_t c)
{
    return UpperChar(c);
}
