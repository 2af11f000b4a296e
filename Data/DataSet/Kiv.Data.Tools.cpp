/*
 * Converts between loosely written text or key values and the forms the callers compute with or
 * display. The number readers are layered: each grouped reader tries its plain counterpart first,
 * and only when that refuses does it check the separators and parse again with them removed.
 * Success is the returned flag, and the number output has meaning only when it is true. The text
 * routines hand back the given string itself when it needs no change and build a new one
 * otherwise.
 */
#include "Kiv.Data.Tools.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

std::vector<TVariant> KeyValuesToArray(const TVariant& keyValues)
{
    if (keyValues.IsNull())
        return {};
    if (!keyValues.IsArray())
        return {keyValues};
    std::vector<TVariant> values;
    const qsizetype high = keyValues.ArrayHighBound();
    values.reserve(std::size_t(high + 1));
    for (qsizetype i = 0; i <= high; ++i)
        values.push_back(keyValues.ArrayElement(i));
    return values;
}

static bool IsBlank(QChar c)
{
    // Every control character up to the space counts, but a no-break space (U+00A0) does not.
    return c.unicode() <= u' ';
}

// Only leading blanks are skipped: "12 " fails at its last character, where TryStrToFloat would
// accept it. The output is left untouched on failure.
bool TryStrToInt64(const QString& text, std::int64_t& value)
{
    qsizetype i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    const bool negative = i < text.size() && text[i] == u'-';
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    // Blank text and a lone sign end here, before an empty digit loop could pass them as 0.
    if (i == text.size())
        return false;
    // Accumulated negatively so that the smallest value fits.
    std::int64_t result = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        // For "42" the result goes 0, -4, -42, and the sign is turned at the end. An overflow in
        // either step refuses the text.
        if (__builtin_mul_overflow(result, 10, &result) || __builtin_sub_overflow(result, c - u'0', &result))
            return false;
    }
    // "9223372036854775808" reaches the minimum without overflowing, but has no positive
    // counterpart; negating it would overflow.
    if (!negative && result == std::numeric_limits<std::int64_t>::min())
        return false;
    value = negative ? result : -result;
    return true;
}

bool TryStrToFloat(const QString& text, double& value, const TNumberFormatSettings& format)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && IsBlank(text[first]))
        ++first;
    while (last > first && IsBlank(text[last - 1]))
        --last;
    // from_chars takes a leading minus but no plus, so the plus is skipped here. It stays in front
    // of a second sign, so that "+-5" is still refused.
    if (first < last && text[first] == u'+' && last - first > 1 && text[first + 1] != u'-' &&
        text[first + 1] != u'+')
        ++first;
    // ASCII for from_chars, with the decimal separator as "."; any other character,
    // also a "." that is not the separator, makes the text no number.
    std::string ascii;
    ascii.reserve(std::size_t(last - first));
    for (qsizetype i = first; i < last; ++i) {
        const QChar c = text[i];
        // With a comma as the decimal separator, "1,5" becomes "1.5", while "1.5" is refused.
        if (c == format.DecimalSeparator)
            ascii.push_back('.');
        else if ((c >= u'0' && c <= u'9') || c == u'-' || c == u'+' || c == u'e' || c == u'E')
            ascii.push_back(char(c.unicode()));
        else
            return false;
    }
    if (ascii.empty())
        return false;
    double result = 0;
    const auto parsed = std::from_chars(ascii.data(), ascii.data() + ascii.size(), result);
    // The whole text must be consumed: "1.5.2" stops at the second point and fails. "1e999" fails
    // as out of range.
    if (parsed.ec != std::errc() || parsed.ptr != ascii.data() + ascii.size() || !std::isfinite(result))
        return false;
    value = result;
    return true;
}

static QString WithoutSeparators(const QString& text, QChar separator)
{
    QString result = text;
    result.remove(separator, Qt::CaseInsensitive);
    return result;
}

bool TryStrToInt64Grouped(const QString& text, std::int64_t& value, const TNumberFormatSettings& format)
{
    if (TryStrToInt64(text, value))
        return true;
    const QChar separator = format.ThousandSeparator;
    if (separator.isNull())
        return false;
    // After the first group every group has exactly three characters.
    qsizetype previous = -1;
    // In "1,234,567" the separators stand at 1 and 5, four apart, and 9 - 5 - 1 = 3 characters
    // follow the last. The first group's length is not checked, so "1234,567" also passes.
    for (qsizetype i = text.indexOf(separator); i >= 0; i = text.indexOf(separator, i + 1)) {
        if (previous >= 0 && i - previous != 4)
            return false;
        previous = i;
    }
    if (previous >= 0 && text.size() - previous - 1 != 3)
        return false;
    return TryStrToInt64(WithoutSeparators(text, separator), value);
}

static bool IsParenthesised(const QString& text)
{
    return text.size() >= 2 && text.startsWith(u'(') && text.endsWith(u')');
}

bool TryStrToFloatGrouped(const QString& text, double& value, const TNumberFormatSettings& format)
{
    if (TryStrToFloat(text, value, format))
        return true;
    // The integer part must be a well-grouped integer; its separators stay in place for
    // that check, so "1,5" is no 15.
    QString integerPart = IsParenthesised(text) ? text.mid(1, text.size() - 2) : text;
    // "(1,234.50)" is reduced to "1,234" for the check. The integer read from it is thrown away,
    // yet it must fit 64 bits, which also bounds the grouped floats accepted.
    if (const qsizetype decimal = integerPart.indexOf(format.DecimalSeparator); decimal >= 0)
        integerPart.truncate(decimal);
    std::int64_t integer = 0;
    if (!TryStrToInt64Grouped(integerPart, integer, format))
        return false;
    const QString plain =
        format.ThousandSeparator.isNull() ? text : WithoutSeparators(text, format.ThousandSeparator);
    if (TryStrToFloat(plain, value, format))
        return true;
    // Parentheses make the parse above fail, so they are removed only now: "(1234.50)" gives
    // 1234.5, stored as -1234.5.
    if (!IsParenthesised(plain))
        return false;
    double inner = 0;
    const bool ok = TryStrToFloat(plain.mid(1, plain.size() - 2), inner, format);
    value = -inner;
    return ok;
}

QString LongestLine(const QString& text)
{
    // Most cells are short and of one line: one plain pass over them costs less than setting
    // up the library's search twice.
    constexpr qsizetype ShortText = 128;
    if (text.size() <= ShortText &&
        std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c == u'\r' || c == u'\n'; }))
        return text;
    // Line ends are found with the library's vectorised search, each kind of end looked up
    // again only once it is passed: a long text of one line is one quick scan.
    const QStringView view(text);
    const auto next = [&view](char16_t end, qsizetype from) {
        const qsizetype at = view.indexOf(QChar(end), from);
        return at < 0 ? view.size() : at;
    };
    qsizetype bestStart = 0;
    qsizetype bestLength = -1;
    qsizetype start = 0;
    qsizetype cr = next(u'\r', 0);
    qsizetype lf = next(u'\n', 0);
    while (true) {
        const qsizetype end = std::min(cr, lf);
        // Strictly longer, so the first of equal lines wins; starting from -1 lets even an empty
        // first line be taken. In "ab\r\ncde" the lengths are 2, 0 (between CR and LF) and 3,
        // which selects "cde".
        if (end - start > bestLength) {
            bestStart = start;
            bestLength = end - start;
        }
        if (end == view.size())
            break;
        start = end + 1;
        // A kind of end that no longer occurs stays at view.size(), which start never exceeds, so
        // it is not searched for again.
        if (cr < start)
            cr = next(u'\r', start);
        if (lf < start)
            lf = next(u'\n', start);
    }
    if (bestLength == text.size())
        return text;
    return text.mid(bestStart, bestLength);
}

static bool IsWhitespace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// Every whitespace character is a single blank between two other characters.
static bool HasNormalWhitespace(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!IsWhitespace(text[i]))
            continue;
        // The test for the last position must come before text[i + 1] is read. A tab or line end
        // after a blank is caught on its own turn.
        if (text[i] != u' ' || i == 0 || i == text.size() - 1 || text[i + 1] == u' ')
            return false;
    }
    return true;
}

QString AbbreviateText(const QString& text, int maxLength)
{
    const bool fits = maxLength <= 0 || maxLength >= text.size();
    if (fits && HasNormalWhitespace(text))
        return text;
    const qsizetype limit = maxLength < 1 ? std::numeric_limits<std::int32_t>::max() : maxLength;
    QString built;
    built.reserve(std::min<qsizetype>(text.size(), limit));
    bool pendingBlank = false;
    bool cut = false;
    for (const QChar c : text) {
        if (IsWhitespace(c)) {
            // A blank is only remembered here and written before the next visible character, so
            // leading and trailing runs vanish.
            pendingBlank = !built.isEmpty();
            continue;
        }
        // Only a visible character that finds no room counts as a cut. "ab  cd" with a limit of 5
        // becomes "ab cd" without dots; with 4 it becomes "a...".
        if (built.size() + (pendingBlank ? 1 : 0) >= limit) {
            cut = true;
            break;
        }
        if (pendingBlank)
            built.append(u' ');
        pendingBlank = false;
        built.append(c);
    }
    if (!cut)
        return built;
    const QString ellipsis = QStringLiteral("...");
    // No text fits beside the dots, so a limit of 2 gives "..".
    if (limit < 4)
        return ellipsis.left(limit);
    QString head = built.left(limit - 3);
    // "a bcdef" with a limit of 5 keeps "a " and drops its blank, giving "a...", one character
    // under the limit.
    while (head.endsWith(u' '))
        head.chop(1);
    return head + ellipsis;
}
