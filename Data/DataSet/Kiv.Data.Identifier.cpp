/*
 * Quotes, unquotes, splits, joins and compares SQL identifiers, both single names and dotted ones.
 * Dotted names are cut by ExtractNamePart into unquoted parts, and the join functions quote those
 * parts again, so a split followed by a join brings differently quoted spellings to one form. The
 * comparisons build on this: they try the raw texts first and the unquoted or requoted forms
 * second, folding ASCII letters alone where case is ignored. The quoting style is one atomic
 * shared by all threads. The last functions tie TIdentString to the property system, with a
 * comparer that ignores differences of quoting.
 */
#include "Kiv.Data.Identifier.h"

#include "Kiv.Data.SQLLiterals.h"

#include <atomic>
#include <memory>

namespace {

// Names are quoted in these unless they hold one of them.
constexpr QChar OpenBracket = u'[';
constexpr QChar CloseBracket = u']';
constexpr QChar DoubleQuote = u'"';
constexpr QChar BackQuote = u'`';
constexpr QChar SingleQuote = u'\'';

const QString MainSchema = QStringLiteral("main");

} // namespace

static bool IsIdentLetter(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 128)
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
    // Single UTF-16 units are judged here, so a letter stored as a surrogate pair does not count
    // and a name holding one is not plain.
    if (c.isSurrogate())
        return false;
    switch (c.category()) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
        return true;
    default:
        return false;
    }
}

static bool IsIdentDigit(QChar c)
{
    const char16_t u = c.unicode();
    // Below 256 the decimal digits are 0 to 9 alone (a superscript two is another category), so
    // the category lookup can be skipped.
    if (u < 256)
        return u >= u'0' && u <= u'9';
    return !c.isSurrogate() && c.category() == QChar::Number_DecimalDigit;
}

// Strips tabs, line breaks and other control characters as well as spaces, but not Unicode blanks
// such as U+00A0. In a text of blanks alone the two indexes meet and the result is empty.
QString TrimBlanks(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].unicode() <= u' ')
        ++first;
    while (last > first && text[last - 1].unicode() <= u' ')
        --last;
    return text.mid(first, last - first);
}

// Moves a to z to upper case and leaves the rest alone, so accented letters differing in case stay
// different.
static QChar FoldAscii(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') ? QChar(char16_t(u - 32)) : c;
}

// A digit is accepted from the second character on: "a1" is plain, "1a" is not, and neither is an
// empty name.
bool IsPlainIdentifier(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c != u'_' && !IsIdentLetter(c) && !(i > 0 && IsIdentDigit(c)))
            return false;
    }
    return true;
}

// True when the first unpaired closing character is also the last character of the name. With
// doubling, two closing characters in a row stand for one inside the name: in "a""b" the scan
// steps from index 2 to 4 and ends at index 5, the last. Without doubling, [a]b] fails at its
// first closing bracket.
bool IsEnclosedBy(const QString& name, QChar open, QChar close, bool doubling)
{
    if (name.size() < 2 || name[0] != open)
        return false;
    const qsizetype last = name.size() - 1;
    qsizetype i = 1;
    while (i <= last) {
        if (name[i] == close) {
            if (doubling && i < last && name[i + 1] == close) {
                i += 2;
                continue;
            }
            return i == last;
        }
        ++i;
    }
    // Reached when nothing closed the name, as in "a"" where the last two quotes were taken as a
    // pair.
    return false;
}

bool IsQuotedIdentifier(const QString& name)
{
    return IsEnclosedBy(name, OpenBracket, CloseBracket, false) ||
           IsEnclosedBy(name, DoubleQuote, DoubleQuote, true) ||
           IsEnclosedBy(name, BackQuote, BackQuote, true) ||
           IsEnclosedBy(name, SingleQuote, SingleQuote, true);
}

// Needs pair to hold the opening and the closing character. When they are equal, each one inside
// the name is doubled, so a"b becomes "a""b". When they differ the name is not escaped, so the
// caller must make sure it holds no closing character.
QString EncloseIdentifier(const QString& name, const QString& pair)
{
    Q_ASSERT(pair.size() == 2);
    const QChar open = pair[0];
    const QChar close = pair[1];
    if (open == close) {
        QString inner = ReplaceLoneSurrogates(name);
        inner.replace(open, QString(2, open));
        return open + inner + close;
    }
    return open + ReplaceLoneSurrogates(name) + close;
}

namespace {
std::atomic<TIdentifierQuoteStyle> QuoteStyle{TIdentifierQuoteStyle::Brackets};
} // namespace

TIdentifierQuoteStyle IdentifierQuoteStyle() noexcept
{
    // Relaxed order is enough because no other data is published along with the style; only the
    // value itself must be read whole.
    return QuoteStyle.load(std::memory_order_relaxed);
}

void SetIdentifierQuoteStyle(TIdentifierQuoteStyle value) noexcept
{
    QuoteStyle.store(value, std::memory_order_relaxed);
}

// Quotes without asking whether the name is quoted already: "a" in its quotes becomes ["a"] in
// bracket style. A name holding a bracket goes into double quotes in either style, since a closing
// bracket inside brackets would end the name early.
QString ForceQuoteIdentifier(const QString& name)
{
    if (IdentifierQuoteStyle() == TIdentifierQuoteStyle::DoubleQuotes || name.contains(OpenBracket) ||
        name.contains(CloseBracket))
        return EncloseIdentifier(name, QString(2, DoubleQuote));
    return OpenBracket + ReplaceLoneSurrogates(name) + CloseBracket;
}

QString QuoteIdentifier(const QString& name)
{
    // A name taken as quoted already still goes into SQL text: its lone surrogates would
    // let the engine swallow the closing quote.
    if (TrimBlanks(name) == u"*" || IsQuotedIdentifier(name))
        return ReplaceLoneSurrogates(name);
    return ForceQuoteIdentifier(name);
}

// A quicker route to the text QuoteIdentifier returns, without building a temporary string. The
// whole name is checked before anything is appended, so out is unchanged when the result is false
// and the caller can then append QuoteIdentifier's text. An empty name gives "[]", as it does
// there.
bool AppendBracketQuoted(QString& out, QStringView name)
{
    if (IdentifierQuoteStyle() != TIdentifierQuoteStyle::Brackets)
        return false;
    // Taken as quoted already, or "*": left to QuoteIdentifier.
    if (!name.isEmpty() && (name[0] == DoubleQuote || name[0] == BackQuote || name[0] == SingleQuote))
        return false;
    // An asterisk anywhere turns the name down, though QuoteIdentifier treats only a lone one
    // specially; this merely sends more names the slower way.
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        // Brackets are quoted otherwise, surrogates may need mending, a line break moves
        // the writer's column.
        if (u == u'[' || u == u']' || u == u'*' || u == u'\r' || u == u'\n' || (u >= 0xD800 && u <= 0xDFFF))
            return false;
    }
    out.append(OpenBracket).append(name).append(CloseBracket);
    return true;
}

QString UnquoteIdentifier(const QString& name)
{
    if (!IsQuotedIdentifier(name))
        return name;
    const QChar first = name[0];
    QString inner = name.mid(1, name.size() - 2);
    // Equal ends mean a quote character rather than brackets, so doubled quotes inside become
    // single ones. Bracketed text is taken as it stands.
    if (first == name[name.size() - 1])
        inner.replace(QString(2, first), QString(first));
    return inner;
}

// Decides on the unquoted text, so needless quotes are dropped: [abc] becomes abc, while "a b"
// becomes [a b] in bracket style. An empty name is not plain and comes back as an empty pair of
// quotes.
QString QuoteIdentifierIfNeeded(const QString& name)
{
    const QString unquoted = UnquoteIdentifier(name);
    return IsPlainIdentifier(unquoted) ? unquoted : QuoteIdentifier(unquoted);
}

// Differs from QuoteIdentifierIfNeeded in that an empty name, or an empty pair of quotes, gives an
// empty text.
QString QuoteIdentifierIfNeededKeepEmpty(const QString& name)
{
    const QString unquoted = UnquoteIdentifier(name);
    if (unquoted.isEmpty())
        return unquoted;
    return IsPlainIdentifier(unquoted) ? unquoted : QuoteIdentifier(unquoted);
}

// Returns the unquoted part starting at pos and moves pos past the dot that ended it, ready for
// the next call. Dots inside quotes do not split: [a.b].c gives a.b with pos 6, then c with pos 7,
// the size, which tells callers to stop.
QString ExtractNamePart(const QString& name, qsizetype& pos)
{
    const qsizetype start = pos;
    QChar closing;
    bool quoted = false;
    qsizetype i = pos;
    for (; i < name.size(); ++i) {
        const QChar c = name[i];
        if (quoted) {
            // A doubled quote needs no case of its own: the first one closes, the second opens
            // again at once, and a dot after it is still inside the quotes.
            if (c == closing)
                quoted = false;
        } else if (c == u'.') {
            break;
        } else if (c == DoubleQuote || c == SingleQuote || c == BackQuote) {
            quoted = true;
            closing = c;
        } else if (c == OpenBracket) {
            quoted = true;
            closing = CloseBracket;
        }
    }
    const QString part = UnquoteIdentifier(name.mid(start, i - start));
    // A dot at the very end also leaves pos at the size, so "a." yields one part, just like "a".
    pos = i < name.size() ? i + 1 : name.size();
    return part;
}

// A name without a dot is an object name with an empty schema. The outputs are cleared before name
// is read, so neither may be the same string as name.
void SplitQualifiedName(const QString& name, QString& schema, QString& objectName)
{
    schema.clear();
    objectName.clear();
    if (name.isEmpty())
        return;
    qsizetype pos = 0;
    objectName = ExtractNamePart(name, pos);
    if (pos < name.size()) {
        schema = objectName;
        objectName = ExtractNamePart(name, pos);
    }
}

void SplitQualifiedColumnName(const QString& name, QString& schema, QString& table, QString& column)
{
    schema.clear();
    table.clear();
    column.clear();
    if (name.isEmpty())
        return;
    qsizetype pos = 0;
    column = ExtractNamePart(name, pos);
    // Each further part shifts the earlier ones one place up. For "main.t.c" the column is first
    // main, then t with table main, then c with table t and schema main.
    for (int parts = 1; parts < 3 && pos < name.size(); ++parts) {
        schema = table;
        table = column;
        column = ExtractNamePart(name, pos);
    }
}

QString JoinQualifiedName(const QString& schema, const QString& name)
{
    // An empty pair of quotes counts as no schema too, so it does not leave a meaningless prefix
    // before the dot.
    if (SameIdentifier(schema, QString()))
        return QuoteIdentifier(name);
    return QuoteIdentifier(schema) + u'.' + QuoteIdentifier(name);
}

// Expects unquoted names, because ForceQuoteIdentifier would quote existing quotes as part of the
// name.
QString ForceJoinQualifiedName(const QString& schema, const QString& name)
{
    if (schema.isEmpty())
        return ForceQuoteIdentifier(name);
    return ForceQuoteIdentifier(schema) + u'.' + ForceQuoteIdentifier(name);
}

QString JoinSchemaAndName(const QString& schema, const QString& name)
{
    return JoinQualifiedName(schema, name);
}

QString JoinQualifiedColumnName(const QString& schema, const QString& table, const QString& column)
{
    // The table takes the schema's place in this call, so an empty table leaves the column alone,
    // without a dot before it.
    const QString tableAndColumn = JoinSchemaAndName(table, column);
    if (SameIdentifier(schema, QString()))
        return tableAndColumn;
    return QuoteIdentifier(schema) + u'.' + tableAndColumn;
}

QString JoinQualifiedNameIfNeeded(const QString& schema, const QString& name)
{
    if (SameIdentifier(schema, QString()))
        return QuoteIdentifierIfNeeded(name);
    return QuoteIdentifierIfNeeded(schema) + u'.' + QuoteIdentifierIfNeeded(name);
}

// Brings a name to the current quoting style part by part: main."t" becomes [main].[t] in bracket
// style. SameQualifiedName relies on this form.
QString QuoteQualifiedName(const QString& name)
{
    QString schema, objectName;
    SplitQualifiedName(name, schema, objectName);
    return JoinQualifiedName(schema, objectName);
}

QString QuoteSchemaAndName(const QString& name)
{
    return QuoteQualifiedName(name);
}

QString QuoteQualifiedNameIfNeeded(const QString& name)
{
    QString schema, objectName;
    SplitQualifiedName(name, schema, objectName);
    return JoinQualifiedNameIfNeeded(schema, objectName);
}

// Adds the main schema when none is given and quotes only where needed: t becomes main.t, and
// temp.t stays as it is.
QString FullyQualifiedName(const QString& name)
{
    QString schema, objectName;
    SplitQualifiedName(name, schema, objectName);
    if (SameQualifiedName(schema, QString(), false))
        schema = MainSchema;
    return JoinQualifiedNameIfNeeded(schema, objectName);
}

QString StripMainSchema(const QString& name)
{
    QString schema, objectName;
    SplitQualifiedName(name, schema, objectName);
    // A name without a schema, or with another one, is returned with its quoting untouched; only a
    // name stripped of its schema is requoted, so MAIN.[t] becomes t.
    if (SameQualifiedName(schema, MainSchema, false))
        return QuoteIdentifierIfNeeded(objectName);
    return name;
}

QString DefaultSchemaName(const QString& schema)
{
    return schema.isEmpty() ? MainSchema : schema;
}

bool IsQualifiedName(const QString& name)
{
    QString schema, table, column;
    SplitQualifiedColumnName(name, schema, table, column);
    return !table.isEmpty();
}

bool SameTextAscii(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    }
    return true;
}

// Comparing the raw texts first saves building unquoted copies when they already match. Name,
// [name] and "NAME" are all the same here.
bool SameIdentifier(const QString& a, const QString& b)
{
    return SameTextAscii(a, b) || SameTextAscii(UnquoteIdentifier(a), UnquoteIdentifier(b));
}

// Quoting never makes a difference, but a dot inside quotes does: [a.b] is one name and a.b is
// two, so they differ. With caseSensitive the match is exact, without it ASCII case is ignored.
bool SameQualifiedName(const QString& a, const QString& b, bool caseSensitive)
{
    if (caseSensitive)
        return a == b || QuoteQualifiedName(a) == QuoteQualifiedName(b);
    return SameTextAscii(a, b) || SameTextAscii(QuoteQualifiedName(a), QuoteQualifiedName(b));
}

bool SameObjectName(const QString& a, const QString& b)
{
    return SameTextAscii(a, b) || SameTextAscii(QuoteSchemaAndName(a), QuoteSchemaAndName(b));
}

bool IdentifierInList(const QStringList& list, const QString& name)
{
    for (const QString& entry : list) {
        if (SameIdentifier(entry, name))
            return true;
    }
    return false;
}

bool ObjectNameInList(const QStringList& list, const QString& name)
{
    for (const QString& entry : list) {
        if (SameObjectName(entry, name))
            return true;
    }
    return false;
}

QString ExtractListItem(const QString& text, qsizetype& pos, QChar delimiter)
{
    const qsizetype start = pos;
    // Above zero while inside quotes or brackets, where a delimiter does not split: [a,b],c gives
    // a,b and then c. The test is for less than one, so an unmatched closing bracket does not stop
    // later delimiters from splitting.
    int depth = 0;
    qsizetype i = pos;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == DoubleQuote)
            depth = depth == 0 ? 1 : depth - 1;
        else if (c == OpenBracket)
            ++depth;
        else if (c == CloseBracket)
            --depth;
        else if (c == delimiter && depth < 1)
            break;
    }
    // Trimming comes before unquoting, so blanks around the quotes go and blanks inside them stay.
    const QString item = UnquoteIdentifier(TrimBlanks(text.mid(start, i - start)));
    pos = i < text.size() ? i + 1 : text.size();
    return item;
}

// Each call moves pos forward by at least one character, so the loop ends. "a,,b" gives three
// items, the middle one empty, while a delimiter at the very end adds none. The list is cleared
// first, so text must not be one of its own entries.
void SplitIdentifierList(const QString& text, QStringList& list, QChar delimiter)
{
    list.clear();
    qsizetype pos = 0;
    while (pos < text.size())
        list.append(ExtractListItem(text, pos, delimiter));
}

// Quotes a copy, leaving the caller's list as it was. A comma is followed by a space in the
// result; other delimiters stand alone.
QString JoinIdentifierList(const QStringList& list, bool alwaysQuote, QChar delimiter)
{
    QStringList quoted = list;
    if (alwaysQuote)
        QuoteIdentifierList(quoted);
    else
        QuoteIdentifierListIfNeeded(quoted);
    return quoted.join(delimiter == u',' ? QStringLiteral(", ") : QString(delimiter));
}

void QuoteIdentifierList(QStringList& list)
{
    for (QString& item : list)
        item = QuoteIdentifier(item);
}

void QuoteIdentifierListIfNeeded(QStringList& list)
{
    for (QString& item : list)
        item = QuoteIdentifierIfNeeded(item);
}

void UnquoteIdentifierList(QStringList& list)
{
    for (QString& item : list)
        item = UnquoteIdentifier(item);
}

int CompareIdentifierItems(const QStringList& list, qsizetype index1, qsizetype index2)
{
    return CompareUnquotedNames(list.at(index1), list.at(index2));
}

// Orders by UTF-16 unit after folding to upper case, not by locale; the sign of the result is what
// counts. The underscore (95) therefore sorts after the letters A to Z (65 to 90), and "ab" comes
// before "abc" because the shorter name wins when the common part is equal.
int CompareUnquotedNames(const QString& name1, const QString& name2)
{
    const QString a = UnquoteIdentifier(name1);
    const QString b = UnquoteIdentifier(name2);
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const int diff = int(FoldAscii(a[i]).unicode()) - int(FoldAscii(b[i]).unicode());
        if (diff != 0)
            return diff;
    }
    return int(a.size() - b.size());
}

QMetaType TIdentifierPropertyComparer::GetTypeInfo() const
{
    return QMetaType::fromType<TIdentString>();
}

// The property is looked up in source's class and then read from both objects, so target must have
// that class too. A property that is missing or cannot be both read and written counts as the
// same. Letter case matters in the comparison, quoting does not.
bool TIdentifierPropertyComparer::SameProperty(const QObject* source, const QObject* target,
                                               const QString& propertyName) const
{
    const QMetaProperty property = FindPublishedProperty(source->metaObject(), propertyName);
    if (!property.isValid() || !property.isReadable() || !property.isWritable())
        return true;
    return SameQualifiedName(property.read(source).value<TIdentString>(),
                             property.read(target).value<TIdentString>(), true);
}

namespace {

// A plain flag without a lock, so the two functions below must not run at the same time.
bool GComparerRegistered = false;

} // namespace

void InitializeIdentifierComparer()
{
    if (GComparerRegistered)
        return;
    const QMetaType identType = QMetaType::fromType<TIdentString>();
    const QMetaType stringType = QMetaType::fromType<QString>();
    // Conversions cannot be taken back, and a second registration would only warn.
    if (!QMetaType::hasRegisteredConverterFunction(identType, stringType))
        QMetaType::registerConverter<TIdentString, QString>(
            [](const TIdentString& name) { return name.Value(); });
    if (!QMetaType::hasRegisteredConverterFunction(stringType, identType))
        QMetaType::registerConverter<QString, TIdentString>(
            [](const QString& text) { return TIdentString(text); });
    RegisterPropertyKind(identType, tkUString);
    TPropertyComparer::RegisterComparer(std::make_unique<TIdentifierPropertyComparer>());
    GComparerRegistered = true;
}

// Takes back the comparer and the property kind in the reverse order of their registration. The
// converters stay, which is why InitializeIdentifierComparer asks for them before registering, and
// it can be called again after this.
void FinalizeIdentifierComparer()
{
    if (!GComparerRegistered)
        return;
    TPropertyComparer::UnregisterComparer(QMetaType::fromType<TIdentString>());
    UnregisterPropertyKind(QMetaType::fromType<TIdentString>());
    GComparerRegistered = false;
}
