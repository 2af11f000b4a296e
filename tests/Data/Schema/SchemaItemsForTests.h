// Small builders and recorders for schema-item tests.
#pragma once

#include "Kiv.SQLite3.Metadata.h"

#include <QStringList>

// Records every property change announced by the items it observes, in order.
class TChangeRecorder : public TObject
{
public:
    void Observe(TNotifyPropertyChanged* item)
    {
        // Forget names the same object and method pair, so a change to the handler here has to be
        // made there too.
        item->AddObserver(TPropertyChangedEvent(this, &TChangeRecorder::Changed));
    }
    void Forget(TNotifyPropertyChanged* item)
    {
        item->RemoveObserver(TPropertyChangedEvent(this, &TChangeRecorder::Changed));
    }
    void Changed(TObject*, const QString& name) { Names.append(name); }
    // Counts exact, case-sensitive matches of the whole name; zero means that no such change was
    // recorded.
    [[nodiscard]] int Count(const QString& name) const { return int(Names.count(name)); }

    QStringList Names;
};

template <class T = TSQLiteFieldInfo, class Table>
T* AddField(Table& table, const QString& name, const QString& type = QString())
{
    // Name and type are set before Add, so the field is already filled when it enters the list.
    auto* field = new T;
    field->SetFieldName(name);
    field->SetSQLType(type);
    table.GetFields()->Add(field);
    return field;
}

// Column cannot be deduced from the arguments, so callers name it explicitly; List is deduced.
template <class Column, class List>
Column* AddColumn(List& list, const QString& name, const QString& sortOrder = QString())
{
    auto* column = new Column;
    column->SetFieldName(name);
    column->SetSortOrder(sortOrder);
    list.Add(column);
    return column;
}

inline QStringList FieldNames(const TKivObjectListBase& list)
{
    QStringList names;
    // Items that are not index columns are skipped, so positions in the result can differ from
    // those in the list.
    for (int i = 0; i < list.Count(); ++i)
        if (const auto* column = dynamic_cast<const TBaseIndexFieldInfo*>(list.GetItem(i)))
            names.append(column->GetFieldName());
    return names;
}
