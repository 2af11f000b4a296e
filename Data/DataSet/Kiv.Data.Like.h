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
            char16_t c = text[i].unicode();
            if (c >= u'a' && c <= u'z')
                c = char16_t(c - 32);
            else if (c >= 128)
                c = UpperNonAscii(c);
            if (c != prefix[i].unicode())
                return false;
        }
        return true;
    }

private:
    [[nodiscard]] static char16_t UpperNonAscii(char16_t c);

    QString FPattern;
    QChar FAnyChars;
    QChar FOneChar;
    QString FUpperPrefix; // the prefix upper-cased, when FPrefixOnly
    bool FPrefixOnly = false;
};
