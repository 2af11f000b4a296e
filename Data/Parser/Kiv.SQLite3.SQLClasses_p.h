// Small rendering helpers shared by the statement model's source files.
#pragma once

#include "Kiv.SQLite3.HelperParser.h"
#include "Kiv.SQLite3.SQLClasses.h"

inline const QString CRLF = QStringLiteral("\r\n");

// One word of a type name as the engine reads it back as that word.
[[nodiscard]] QString TypeWordText(const QString& word);

// CRLF followed by one indentation level.
[[nodiscard]] inline QString Indent()
{
    return CRLF + SpaceString(IndentWidth);
}

// Text of a possibly absent child.
template <class T>
[[nodiscard]] QString TextOf(T* node)
{
    return node ? node->Text() : QString();
}

// Appends text so that its later lines start under the current column.
inline void AppendAtColumn(TSQLBuilder& builder, const QString& text)
{
    builder.Append(IndentText(text, builder.CurrentCol(), false));
}

// "[schema]." when a schema is set.
inline void AppendSchema(TSQLBuilder& builder, const QString& schema)
{
    if (!schema.isEmpty()) {
        builder.AppendIdentifier(schema);
        builder.Append(QStringLiteral("."));
    }
}

// The names quoted and separated by ", "; names is a QStringList or a TCompactTextList.
template <class Names>
void AppendIdentifiers(TSQLBuilder& builder, const Names& names)
{
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (i > 0)
            builder.Append(QStringLiteral(", "));
        builder.AppendIdentifier(names[i]);
    }
}

// "(" names ")" when there are names.
template <class Names>
void AppendParenIdentifiers(TSQLBuilder& builder, const Names& names)
{
    if (names.isEmpty())
        return;
    builder.Append(QStringLiteral("("));
    AppendIdentifiers(builder, names);
    builder.Append(QStringLiteral(")"));
}

// " ON CONFLICT <algorithm>" when an algorithm is set.
inline void AppendConflict(TSQLBuilder& builder, const QString& algorithm)
{
    if (!algorithm.isEmpty())
        builder.AppendKeyword(QStringLiteral(" ON CONFLICT ") + algorithm);
}

// " CONSTRAINT [name]" when a name is set (column constraint form).
inline void AppendColumnConstraintName(TSQLBuilder& builder, const QString& name)
{
    if (!name.isEmpty()) {
        builder.AppendKeyword(QStringLiteral(" CONSTRAINT "));
        builder.AppendIdentifier(name);
    }
}

// Each node of the list rendered in place, separated by separator.
template <class List>
void AppendNodes(TSQLBuilder& builder, const List& list, const QString& separator)
{
    bool first = true;
    for (const auto& item : list) {
        if (!first)
            builder.Append(separator);
        first = false;
        item->AppendTo(builder);
    }
}

// The item texts separated by separator.
template <class List>
[[nodiscard]] QString JoinTexts(const List& list, const QString& separator)
{
    QString result;
    bool first = true;
    for (const auto& item : list) {
        if (!first)
            result += separator;
        first = false;
        result += item->Text();
    }
    return result;
}

// " [AS ]alias" with the alias as given (already quoted or not, by the caller's rule).
inline void AppendAlias(TSQLBuilder& builder, const QString& alias, bool useAs, bool quote)
{
    if (alias.isEmpty())
        return;
    builder.Append(QStringLiteral(" "));
    if (useAs)
        builder.AppendKeyword(QStringLiteral("AS "));
    if (quote)
        builder.AppendIdentifier(alias);
    else
        builder.Append(alias);
}

// " INDEXED BY name" and " NOT INDEXED " (with its trailing blank) when set.
inline void AppendIndexing(TSQLBuilder& builder, const QString& indexedBy, bool notIndexed)
{
    if (!indexedBy.isEmpty()) {
        builder.AppendKeyword(QStringLiteral(" INDEXED BY "));
        builder.Append(indexedBy);
    }
    if (notIndexed)
        builder.AppendKeyword(QStringLiteral(" NOT INDEXED "));
}

// "(" and the quoted names: one name directly, several each after the indent; ")".
inline void AppendColumnNameList(TSQLBuilder& builder, const QStringList& names)
{
    builder.Append(QStringLiteral("("));
    if (names.size() == 1) {
        builder.AppendIdentifier(names[0]);
    } else {
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (i > 0)
                builder.Append(QStringLiteral(", "));
            builder.Append(Indent());
            builder.AppendIdentifier(names[i]);
        }
    }
    builder.Append(QStringLiteral(")"));
}
