// Custom cell formats of the data grid: rules that colour the cells whose values meet a
// condition. Rules name their column by field name, so a refresh with the same fields keeps
// them, and the first matching rule wins, as the user ordered them.
#pragma once

#include <QColor>
#include <QString>
#include <QVariant>

#include <vector>

enum class TKivFormatCondition
{
    Equal,
    NotEqual,
    Less,
    LessOrEqual,
    Greater,
    GreaterOrEqual,
    Contains,
    BeginsWith,
    IsNull,
    IsNotNull,
};
inline constexpr int KivFormatConditionCount = int(TKivFormatCondition::IsNotNull) + 1;

// The condition as the rules dialog lists it ("is greater than" …).
[[nodiscard]] QString FormatConditionText(TKivFormatCondition condition);
// Whether the condition compares with the rule's value (the NULL tests have none).
[[nodiscard]] bool FormatConditionTakesValue(TKivFormatCondition condition);

struct TKivCellFormatRule
{
    QString FieldName; // empty: every column
    TKivFormatCondition Condition = TKivFormatCondition::Equal;
    QString Value;
    QColor TextColor;       // invalid: the cell's own
    QColor BackgroundColor; // invalid: the cell's own
    bool Bold = false;

    [[nodiscard]] bool operator==(const TKivCellFormatRule&) const = default;
    // Whether a cell of fieldName holding value (a null QVariant for NULL) meets the rule.
    // Numbers compare as numbers when both sides are numbers, texts without case; a blob
    // meets only the NULL tests.
    [[nodiscard]] bool Matches(const QString& fieldName, const QVariant& value, bool isBlob) const;
};

// The rules of one grid, in order.
class TKivCellFormatRules
{
public:
    [[nodiscard]] const std::vector<TKivCellFormatRule>& Rules() const { return FRules; }
    void SetRules(std::vector<TKivCellFormatRule> rules) { FRules = std::move(rules); }
    [[nodiscard]] bool IsEmpty() const { return FRules.empty(); }
    // The first rule the cell meets, or null.
    [[nodiscard]] const TKivCellFormatRule* Match(const QString& fieldName, const QVariant& value,
                                                  bool isBlob) const;

private:
    std::vector<TKivCellFormatRule> FRules;
};
