// LIKE matching for filter expressions: whole text against whole pattern, with any-run
// and any-character wildcards, an optional escape character, letters compared without
// case. Stateless; any thread.
#pragma once

#include <QString>

// True when the whole text matches the whole pattern. anyChars matches any run of
// characters (also none), oneChar exactly one; escape (when not 0) makes the character
// after it a literal. Letters compare after single-character upper-casing.
[[nodiscard]] bool LikeMatch(QStringView text, QStringView pattern, QChar anyChars, QChar oneChar,
                             QChar escape = QChar(0));

// LikeMatch without escape, after every doubled single quote in the pattern became one.
[[nodiscard]] bool Like(const QString& text, const QString& pattern, QChar anyChars = u'%',
                        QChar oneChar = u'_');

// A constant pattern made ready once for matching many texts the way LikeMatch does
// (without escape). A literal prefix followed only by any-runs, the common "abc%", is
// answered by comparing the prefix alone.
class TLikePattern
{
public:
    TLikePattern(const QString& pattern, QChar anyChars, QChar oneChar);

    [[nodiscard]] bool Matches(QStringView text) const
    {
        if (!FPrefixOnly)
            return LikeMatch(text, FPattern, FAnyChars, FOneChar);
        const qsizetype size = FUpperPrefix.size();
        if (text.size() < size)
            return false;
        const QChar* prefix = FUpperPrefix.constData();
        for (qsizetype i = 0; i < size; ++i) {
            if (Upper(text[i].unicode()) != prefix[i].unicode())
                return false;
        }
        return true;
    }

    // Whether the pattern is a literal prefix and any-runs, and that prefix upper-cased.
    [[nodiscard]] bool PrefixOnly() const noexcept { return FPrefixOnly; }
    [[nodiscard]] const QString& UpperPrefix() const noexcept { return FUpperPrefix; }
    // A text's character as the prefix is compared with it.
    [[nodiscard]] static char16_t Upper(char16_t c)
    {
        if (c >= u'a' && c <= u'z')
            return char16_t(c - 32);
        return c >= 128 ? UpperNonAscii(c) : c;
    }

private:
    [[nodiscard]] static char16_t UpperNonAscii(char16_t c);

    QString FPattern;
    QChar FAnyChars;
    QChar FOneChar;
    QString FUpperPrefix; // the prefix upper-cased, when FPrefixOnly
    bool FPrefixOnly = false;
};
