/*
 * Decides which colour rule, if any, applies to a grid cell. TKivCellFormatRules::Match walks the
 * rules in order and asks the Matches of each, which tests the column, then NULL and blobs, then
 * the text searches and last the ordering conditions. Those compare as numbers when AsNumber can
 * read both sides, otherwise as texts.
 */
#include "Kiv.DBGrid.CustomFormat.h"

#include <QLocale>

#include <array>
#include <optional>

namespace {

// A value as a number, when it is one: numeric cells as they are, texts in the C form the
// engine writes (so "1,5" stays text whatever the locale).
std::optional<double> AsNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    default:
        break;
    }
    // Spaces around a number are ignored; a text that does not parse gives nullopt, which sends
    // Matches to its text comparison.
    bool ok = false;
    const double number = QLocale::c().toDouble(value.toString().trimmed(), &ok);
    return ok ? std::optional<double>(number) : std::nullopt;
}

} // namespace

QString FormatConditionText(TKivFormatCondition condition)
{
    // Indexed by the enum's value, so the texts must stay in the order of TKivFormatCondition.
    static const std::array<QString, KivFormatConditionCount> texts{
        QStringLiteral("equals"),          QStringLiteral("does not equal"),
        QStringLiteral("is less than"),    QStringLiteral("is less than or equal to"),
        QStringLiteral("is greater than"), QStringLiteral("is greater than or equal to"),
        QStringLiteral("contains"),        QStringLiteral("begins with"),
        QStringLiteral("is NULL"),         QStringLiteral("is not NULL"),
    };
    return texts[std::size_t(condition)];
}

bool FormatConditionTakesValue(TKivFormatCondition condition)
{
    return condition != TKivFormatCondition::IsNull && condition != TKivFormatCondition::IsNotNull;
}

bool TKivCellFormatRule::Matches(const QString& fieldName, const QVariant& value, bool isBlob) const
{
    if (!FieldName.isEmpty() && FieldName.compare(fieldName, Qt::CaseInsensitive) != 0)
        return false;
    // The NULL tests must come before the exit below, or a NULL or blob cell could not meet them.
    const bool isNull = value.isNull();
    if (Condition == TKivFormatCondition::IsNull)
        return isNull;
    if (Condition == TKivFormatCondition::IsNotNull)
        return !isNull;
    if (isNull || isBlob)
        return false; // NULL compares with nothing, as in SQL
    const QString text = value.toString();
    if (Condition == TKivFormatCondition::Contains)
        return text.contains(Value, Qt::CaseInsensitive);
    if (Condition == TKivFormatCondition::BeginsWith)
        return text.startsWith(Value, Qt::CaseInsensitive);
    // Just the sign of order counts. A cell of 10 against Value "9" gives 1 as numbers, so Greater
    // holds; as texts "10" would sort before "9".
    int order;
    const std::optional<double> left = AsNumber(value);
    const std::optional<double> right = left ? AsNumber(Value) : std::nullopt;
    if (left && right)
        order = *left < *right ? -1 : (*left > *right ? 1 : 0);
    else
        order = text.compare(Value, Qt::CaseInsensitive);
    switch (Condition) {
    case TKivFormatCondition::Equal:
        return order == 0;
    case TKivFormatCondition::NotEqual:
        return order != 0;
    case TKivFormatCondition::Less:
        return order < 0;
    case TKivFormatCondition::LessOrEqual:
        return order <= 0;
    case TKivFormatCondition::Greater:
        return order > 0;
    case TKivFormatCondition::GreaterOrEqual:
        return order >= 0;
    default:
        return false;
    }
}

// The pointer leads into FRules, so it holds only until SetRules replaces the vector.
const TKivCellFormatRule* TKivCellFormatRules::Match(const QString& fieldName, const QVariant& value,
                                                     bool isBlob) const
{
    for (const TKivCellFormatRule& rule : FRules)
        if (rule.Matches(fieldName, value, isBlob))
            return &rule;
    return nullptr;
}
