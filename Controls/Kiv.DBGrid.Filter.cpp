/*
 * Turns the texts typed for columns into an SQL condition, and sorted columns into an order by
 * clause. The criteria hold one item per field name and keep the typed text, not the SQL; the
 * condition is built again from the items whenever it is asked for. Each change takes the
 * condition and the filtering state first, alters the items or the active flag, then passes both
 * to Changed, which decides whether to notify.
 */
#include "Kiv.DBGrid.Filter.h"

#include "Kiv.Data.Identifier.h"
#include "Kiv.Parser.Keywords.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <array>

QString OrderClause(const std::vector<TGridSortColumn>& sorted)
{
    if (sorted.empty())
        return {};
    QStringList items;
    for (const TGridSortColumn& column : sorted)
        items.append(ForceQuoteIdentifier(column.FieldName) +
                     (column.Descending ? QStringLiteral(" DESC") : QString()));
    return QStringLiteral("order by ") + items.join(QStringLiteral(", "));
}

QString FilterColumnName(const QString& fieldName)
{
    // A stored name is never taken as quoted already: a column really called [x] is not x.
    if (IsSQLKeyword(fieldName) || !IsPlainIdentifier(fieldName))
        return ForceQuoteIdentifier(fieldName);
    return fieldName;
}

bool IsTextFilterType(TFieldType type)
{
    constexpr TFieldTypes textTypes{ftString, ftWideString, ftFixedChar, ftFixedWideChar, ftMemo, ftWideMemo};
    return textTypes.Contains(type);
}

bool FilterAppliesOnLeave(TFieldType type)
{
    return type == ftDate || type == ftTime || type == ftDateTime;
}

bool FieldKindCanFilter(TFieldKind kind)
{
    return kind == fkData;
}

QString FilterLiteral(const QString& value, bool asText)
{
    // A value such as -1.5e3 or .5 stays bare when the column is not text; anything else, 1,5
    // included, is quoted with inner quotes doubled, so O'Brien becomes 'O''Brien'.
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!asText && number.match(value).hasMatch())
        return value;
    return QLatin1Char('\'') + QString(value).replace(u'\'', QStringLiteral("''")) + QLatin1Char('\'');
}

// For a text column City, "ab" gives City LIKE 'ab%'; for a numeric Qty, "5" gives Qty = 5 and ">=
// 10" gives Qty >= 10. Blank input gives an empty string.
QString FilterCondition(const QString& fieldName, TFieldType type, const QString& typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return {};
    const QString name = FilterColumnName(fieldName);
    const bool isText = IsTextFilterType(type);
    // Longest first, so "<=" is not read as "<" followed by "=".
    static const std::array<QString, 6> operators{QStringLiteral("<>"), QStringLiteral("<="),
                                                  QStringLiteral(">="), QStringLiteral("="),
                                                  QStringLiteral("<"),  QStringLiteral(">")};
    // An operator with nothing after it still makes a condition: "=" compares with ''.
    for (const QString& op : operators)
        if (text.startsWith(op))
            return name + u' ' + op + u' ' + FilterLiteral(text.mid(op.size()).trimmed(), isText);
    // The word needs white space or the end after it, so "Likely" stays an ordinary value. The
    // pattern is quoted even for number columns, and no % is added.
    static const QRegularExpression like(QStringLiteral("^LIKE(\\s+|$)"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch match = like.match(text); match.hasMatch())
        return name + QStringLiteral(" LIKE ") + FilterLiteral(text.mid(match.capturedLength()), true);
    if (isText)
        return name + QStringLiteral(" LIKE ") + FilterLiteral(text + u'%', true);
    return name + QStringLiteral(" = ") + FilterLiteral(text, false);
}

void TKivFilterCriteria::SetValue(const QString& fieldName, TFieldType type, const QString& typed)
{
    // Both must be read before the items change, or Changed would have nothing to compare with.
    const QString before = FilterText();
    const bool wasFiltering = Filtering();
    const auto item = std::find_if(FItems.begin(), FItems.end(),
                                   [&fieldName](const TItem& i) { return i.FieldName == fieldName; });
    if (typed.trimmed().isEmpty()) {
        if (item != FItems.end())
            FItems.erase(item);
    } else if (item != FItems.end()) {
        // Updating in place keeps the item's position, and with it the order of the conditions.
        item->DataType = type;
        item->Typed = typed;
    } else {
        FItems.push_back({fieldName, type, typed});
    }
    Changed(before, wasFiltering);
}

QString TKivFilterCriteria::Value(const QString& fieldName) const
{
    const auto item = std::find_if(FItems.begin(), FItems.end(),
                                   [&fieldName](const TItem& i) { return i.FieldName == fieldName; });
    return item != FItems.end() ? item->Typed : QString();
}

void TKivFilterCriteria::Clear()
{
    const QString before = FilterText();
    const bool wasFiltering = Filtering();
    FItems.clear();
    Changed(before, wasFiltering);
}

void TKivFilterCriteria::SetActive(bool value)
{
    const QString before = FilterText();
    const bool wasFiltering = Filtering();
    FActive = value;
    Changed(before, wasFiltering);
}

QString TKivFilterCriteria::FilterText() const
{
    // No blank conditions get joined, because SetValue removes an item whose text is blank.
    QStringList conditions;
    for (const TItem& item : FItems)
        conditions.append(FilterCondition(item.FieldName, item.DataType, item.Typed));
    return conditions.join(QStringLiteral(" AND "));
}

void TKivFilterCriteria::Changed(const QString& before, bool wasFiltering)
{
    // Comparing the built text means that retyping "5" as " 5" notifies nobody.
    if (OnChanged && (FilterText() != before || Filtering() != wasFiltering))
        OnChanged();
}
