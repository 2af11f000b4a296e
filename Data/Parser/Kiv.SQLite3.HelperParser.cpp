#include "Kiv.SQLite3.HelperParser.h"

#include <QStringList>

#include <utility>

namespace {

TSQLParserFactory& ParserFactory()
{
    static TSQLParserFactory factory;
    return factory;
}

bool IsBlankOrControl(QChar c)
{
    return c.unicode() <= 32;
}

QString TrimBlanksAndControls(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && IsBlankOrControl(text[first]))
        ++first;
    while (last > first && IsBlankOrControl(text[last - 1]))
        --last;
    return text.mid(first, last - first);
}

// Lines split at CR LF, CR or LF; a break at the very end adds no empty line.
QStringList SplitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

// One quoted literal: quoted at both ends with every inner quote doubled, so that
// 'a' || 'b' (quoted at both ends, yet an expression) is not taken for a literal.
bool IsOneQuotedLiteral(const QString& text)
{
    if (!IsQuotedText(text))
        return false;
    const QChar quote = text.front();
    for (qsizetype i = 1; i < text.size() - 1; ++i) {
        if (text[i] != quote)
            continue;
        if (i + 1 >= text.size() - 1 || text[i + 1] != quote)
            return false;
        ++i;
    }
    return true;
}

} // namespace

void SetSQLParserFactory(TSQLParserFactory factory)
{
    ParserFactory() = std::move(factory);
}

bool HasSQLParserFactory()
{
    return bool(ParserFactory());
}

TSQLiteHelperParser::TSQLiteHelperParser()
{
    if (ParserFactory())
        FEngine = ParserFactory()();
}

TSQLiteHelperParser::~TSQLiteHelperParser() = default;

void TSQLiteHelperParser::SetSQL(const QString& value)
{
    if (value == FSQL)
        return;
    FSQL = value;
    FSQLList.Clear();
    if (!FEngine) {
        FSuccessful = false;
        FErrorMessage = QString::fromLatin1(NoSQLParserMessage);
        return;
    }
    const TSQLParseOutcome outcome = FEngine->Execute(FSQL, FSQLList);
    FSuccessful = outcome.Successful;
    FErrorMessage = outcome.Listing;
}

QString TSQLiteHelperParser::FriendlyErrorMessage() const
{
    QStringList lines = SplitLines(FErrorMessage);
    qsizetype marker = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(QLatin1String("****"))) {
            marker = i;
            break;
        }
    }
    if (marker < 0)
        return {};
    lines.erase(lines.begin() + marker + 1, lines.end());
    while (lines.size() > 15)
        lines.removeFirst();
    QString result;
    for (const QString& line : lines)
        result += line + QLatin1String("\r\n");
    return result;
}

TOwned<TSQLStmt> ParseSQLStatement(const QString& text, QString& errorMessage)
{
    TOwned<TSQLiteHelperParser> parser(new TSQLiteHelperParser);
    parser->SetSQL(text);
    errorMessage.clear();
    if (parser->Successful()) {
        if (parser->SQLList().Count() == 1)
            return parser->SQLList().Extract(0);
        return {};
    }
    errorMessage = parser->FriendlyErrorMessage();
    // A failure without marker lines (no grammar registered) still says why.
    if (errorMessage.isEmpty())
        errorMessage = parser->ErrorMessage();
    return {};
}

QString SpaceString(int n)
{
    return n > 0 ? QString(n, u' ') : QString();
}

// Line breaks between tokens become CR LF followed by the indent; those inside string
// literals, quoted names and block comments are values (or the user's text) and stay as
// they are. One pass, so the cost is linear in the text.
QString IndentText(const QString& text, int n, bool indentFirst)
{
    if (text.isEmpty())
        return {};
    // Without a line break there is nothing to indent: a long one-line text is not copied.
    if (!text.contains(u'\n') && !text.contains(u'\r'))
        return indentFirst ? SpaceString(n) + text : text;
    const QString indent = SpaceString(n);
    QString result;
    result.reserve(text.size() + n);
    if (indentFirst)
        result += indent;
    char16_t close = 0; // the character that ends the literal or quoted name we are in
    bool blockComment = false;
    bool lineComment = false;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char16_t c = text[i].unicode();
        const char16_t next = i + 1 < size ? text[i + 1].unicode() : char16_t(0);
        if (close != 0) {
            // A doubled quote closes and at once reopens: the same rule reads both.
            if (c == close)
                close = 0;
            result += QChar(c);
            continue;
        }
        if (blockComment) {
            result += QChar(c);
            if (c == u'*' && next == u'/') {
                result += QChar(next);
                ++i;
                blockComment = false;
            }
            continue;
        }
        if (c == u'\r' || c == u'\n') {
            const bool endsComment = std::exchange(lineComment, false);
            if (c == u'\r' && next == u'\n')
                ++i;
            // A break that ends the text opens no new line, unless it ends a line comment,
            // which would take in whatever follows.
            if (i + 1 == size && !endsComment)
                break;
            result += QLatin1String("\r\n");
            result += indent;
            continue;
        }
        if (!lineComment) {
            if (c == u'\'' || c == u'"' || c == u'`')
                close = c;
            else if (c == u'[')
                close = u']';
            else if (c == u'-' && next == u'-')
                lineComment = true;
            else if (c == u'/' && next == u'*') {
                blockComment = true;
                result += QChar(c);
                c = next;
                ++i;
            }
        }
        result += QChar(c);
    }
    return result;
}

bool IsNumberText(const QString& text)
{
    qsizetype i = 0;
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-'))
        i = 1;
    int digits = 0;
    int dots = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9')
            ++digits;
        else if (c == u'.' && ++dots <= 1)
            continue;
        else
            return false;
    }
    return digits > 0;
}

bool IsQuotedText(const QString& text)
{
    if (text.size() < 2)
        return false;
    const QChar first = text.front();
    return (first == u'"' || first == u'\'' || first == u'`') && text.back() == first;
}

bool HasExpressionChar(const QString& text)
{
    static const QString expressionChars = QStringLiteral("\"$%&'()*+,-./:;<=>?@`|");
    for (const QChar c : text) {
        if (expressionChars.contains(c))
            return true;
    }
    return false;
}

bool IsNotParenthesized(const QString& text)
{
    const QString trimmed = TrimBlanksAndControls(text);
    if (trimmed.size() < 2 || trimmed.front() != u'(' || trimmed.back() != u')')
        return true;
    int depth = 1;
    QChar quote;
    for (qsizetype i = 1; i < trimmed.size() - 1; ++i) {
        const QChar c = trimmed[i];
        if (c == u'"' || c == u'\'') {
            if (quote.isNull())
                quote = c;
            else if (quote == c)
                quote = QChar();
        } else if (quote.isNull() && c == u'(') {
            ++depth;
        } else if (quote.isNull() && c == u')') {
            --depth;
        }
        if (depth == 0)
            return true;
    }
    return false;
}

QString ParenthesizeValue(const QString& value)
{
    if (!IsNumberText(value) && !IsOneQuotedLiteral(value) && HasExpressionChar(value) &&
        IsNotParenthesized(value))
        return QLatin1Char('(') + value + QLatin1Char(')');
    return value;
}
