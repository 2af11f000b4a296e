/*
 * Converts between string lists and text by way of one joined form, in which every line ends with
 * CR LF. Each update reads the source, brings the target to a comparable text and writes only if
 * the two differ. The list-to-list comparison ignores trailing blanks and breaks, whereas the
 * conversions to and from a text property disregard just the one break that joining adds at the
 * end. The three converters are stateless static instances.
 */
#include "Kiv.Binding.Converters.Strings.h"

namespace {

bool IsStringList(const QMetaProperty& property)
{
    // The exact meta type is compared, so other class-typed properties are not taken for lists.
    return property.metaType() == QMetaType::fromType<QStringList>();
}

bool IsStringKind(const QMetaProperty& property)
{
    switch (PropertyKind(property)) {
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString:
        return true;
    default:
        return false;
    }
}

// Drops every trailing code unit up to U+0020, control characters included.
QString TrimRight(const QString& text)
{
    // Only the end is trimmed; blanks at the start or inside the text still count as a difference.
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.left(end);
}

QString WithoutTrailingLineBreak(const QString& text)
{
    // Removes one break at most: the list "a", "" joins to "a", CR LF, CR LF and keeps its first
    // CR LF, so the empty last line is not lost. An empty list and a list of one empty line both
    // become an empty text.
    return text.endsWith(QLatin1StringView("\r\n")) ? text.left(text.size() - 2) : text;
}

QStringList ReadList(const QObject* object, const QMetaProperty& property)
{
    return property.read(object).toStringList();
}

void WriteList(QObject* object, const QMetaProperty& property, const QStringList& lines)
{
    WriteQtValue(object, property, lines);
}

} // namespace

QString StringListText(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines)
        text += line + QLatin1StringView("\r\n");
    return text;
}

QStringList StringListFromText(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        // The line is stored without its break, and two breaks in a row give an empty line between
        // them.
        lines.append(text.mid(start, i - start));
        // Steps over the LF of a CR LF pair, which would otherwise count as a second break and add
        // an empty line.
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    // Text after the last break forms a final line. For "a", CR LF, "b", LF the start ends at 5,
    // the size of the text, so the result is just "a" and "b". An empty text gives an empty list.
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

QString TPropertyConverterStrings::ClassName() const
{
    return QStringLiteral("TPropertyConverterStrings");
}

bool TPropertyConverterStrings::Handles(const QMetaProperty& sourceProperty,
                                        const QMetaProperty& targetProperty) const
{
    return IsStringList(sourceProperty) && IsStringList(targetProperty);
}

void TPropertyConverterStrings::UpdateProperty(QObject* source, const QMetaProperty& sourceProperty,
                                               QObject* target, const QMetaProperty& targetProperty) const
{
    CheckTypes(sourceProperty, targetProperty);
    const QStringList lines = ReadList(source, sourceProperty);
    // Trimming serves the comparison only; the lines are written as read. A target of "a" is left
    // alone when the source is "a" followed by an empty line, since both trim to "a".
    if (TrimRight(StringListText(ReadList(target, targetProperty))) != TrimRight(StringListText(lines)))
        WriteList(target, targetProperty, lines);
}

const TPropertyConverter* TPropertyConverterStrings::Class()
{
    static const TPropertyConverterStrings converter;
    return &converter;
}

QString TPropertyConverterStringsToString::ClassName() const
{
    return QStringLiteral("TPropertyConverterStringsToString");
}

bool TPropertyConverterStringsToString::Handles(const QMetaProperty& sourceProperty,
                                                const QMetaProperty& targetProperty) const
{
    return IsStringList(sourceProperty) && IsStringKind(targetProperty);
}

void TPropertyConverterStringsToString::UpdateProperty(QObject* source, const QMetaProperty& sourceProperty,
                                                       QObject* target,
                                                       const QMetaProperty& targetProperty) const
{
    CheckTypes(sourceProperty, targetProperty);
    // The break after the last line is dropped so that a list with the single line "a" gives the
    // text "a".
    const QString text = WithoutTrailingLineBreak(StringListText(ReadList(source, sourceProperty)));
    if (text != GetPropValue(target, targetProperty).AsString())
        SetPropValue(target, targetProperty, text);
}

const TPropertyConverter* TPropertyConverterStringsToString::Class()
{
    static const TPropertyConverterStringsToString converter;
    return &converter;
}

QString TPropertyConverterStringToStrings::ClassName() const
{
    return QStringLiteral("TPropertyConverterStringToStrings");
}

bool TPropertyConverterStringToStrings::Handles(const QMetaProperty& sourceProperty,
                                                const QMetaProperty& targetProperty) const
{
    return IsStringKind(sourceProperty) && IsStringList(targetProperty);
}

void TPropertyConverterStringToStrings::UpdateProperty(QObject* source, const QMetaProperty& sourceProperty,
                                                       QObject* target,
                                                       const QMetaProperty& targetProperty) const
{
    CheckTypes(sourceProperty, targetProperty);
    const QString text = GetPropValue(source, sourceProperty).AsString();
    // The target list is joined the same way as in the opposite direction, so a text produced from
    // that list compares equal and the list is not rewritten.
    if (WithoutTrailingLineBreak(StringListText(ReadList(target, targetProperty))) != text)
        WriteList(target, targetProperty, StringListFromText(text));
}

const TPropertyConverter* TPropertyConverterStringToStrings::Class()
{
    static const TPropertyConverterStringToStrings converter;
    return &converter;
}

void InitializeStringsConverters()
{
    RegisterPropertyConverter(TPropertyConverterStrings::Class());
    RegisterPropertyConverter(TPropertyConverterStringsToString::Class());
    RegisterPropertyConverter(TPropertyConverterStringToStrings::Class());
}

void FinalizeStringsConverters()
{
    // Taken out in the reverse order of registration, through the same static instances.
    UnregisterPropertyConverter(TPropertyConverterStringToStrings::Class());
    UnregisterPropertyConverter(TPropertyConverterStringsToString::Class());
    UnregisterPropertyConverter(TPropertyConverterStrings::Class());
}
