// What the data grid hands its dataset instead of sorting or filtering rows itself: the
// order clause of the sorted columns, and the filter row's criteria as a filter text in
// which every typed value is a literal, so no typed text can change the expression.
#pragma once

#include "Kiv.Data.FieldDefs.h"

#include <QString>

#include <functional>
#include <vector>

// One sorted column, in sort order.
struct TGridSortColumn
{
    QString FieldName;
    bool Descending = false;
};

// "order by [A], [B] DESC" for the sorted columns; empty when none is sorted. Names are
// quoted as stored (brackets, or double quotes for a name holding a bracket).
[[nodiscard]] QString OrderClause(const std::vector<TGridSortColumn>& sorted);

// A column name as the filter text names it: quoted when it is an SQL keyword or not a
// plain identifier, bare otherwise. Needs the keyword list (the parser's start-up).
[[nodiscard]] QString FilterColumnName(const QString& fieldName);

// Whether a column of this type is matched by its typed text's beginning (LIKE 'x%').
[[nodiscard]] bool IsTextFilterType(TFieldType type);
// Whether a filter cell of this type applies when the cell is left, not while typing.
[[nodiscard]] bool FilterAppliesOnLeave(TFieldType type);
// Whether a column bound to a field of this kind gets a filter cell (only stored data).
[[nodiscard]] bool FieldKindCanFilter(TFieldKind kind);

// A typed value as a literal of the filter language: a number when the text is one
// (digits, an optional point and exponent), else a quoted text with quotes doubled.
// asText forces the quoted form.
[[nodiscard]] QString FilterLiteral(const QString& value, bool asText);

// The condition of one filter cell: the typed text may start with =, <>, <, <=, >, >= or
// LIKE followed by the value; without one a text column matches values starting with
// the text and any other column equal ones. Empty for a blank cell.
[[nodiscard]] QString FilterCondition(const QString& fieldName, TFieldType type, const QString& typed);

// The filter row's criteria: one typed text per column, joined with AND into the
// dataset's filter text. Main thread.
class TKivFilterCriteria
{
public:
    // Sets (or with a blank text removes) the column's typed text; OnChanged follows when
    // the filter text changes.
    void SetValue(const QString& fieldName, TFieldType type, const QString& typed);
    [[nodiscard]] QString Value(const QString& fieldName) const;
    void Clear();
    // The filter box's switch: inactive criteria keep their texts but filter nothing.
    [[nodiscard]] bool Active() const { return FActive; }
    void SetActive(bool value);
    [[nodiscard]] bool IsEmpty() const { return FItems.empty(); }
    // The conditions of every column, in the order the columns were first given, joined
    // with " AND ".
    [[nodiscard]] QString FilterText() const;
    // What the dataset's Filtered takes: active and not empty.
    [[nodiscard]] bool Filtering() const { return FActive && !FItems.empty(); }

    std::function<void()> OnChanged;

private:
    struct TItem
    {
        QString FieldName;
        TFieldType DataType = ftUnknown;
        QString Typed;
    };
    void Changed(const QString& before, bool wasFiltering);
    std::vector<TItem> FItems;
    bool FActive = true;
};
