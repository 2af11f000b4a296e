// Helpers the table editor's two source files share.
#pragma once

#include "Kiv.Data.Identifier.h"
#include "Kiv.SQLite3.Metadata.h"

namespace TableEditorDetail {

// The name without its schema part.
inline QString BareName(const QString& name)
{
    QString schema;
    QString bare;
    SplitQualifiedName(name, schema, bare);
    return bare;
}

// The table's column of that name, ASCII letters without case; -1 when none.
inline int FindColumnIndex(const TBaseTableInfo* table, const QString& name)
{
    for (int i = 0; i < table->GetFields()->Count(); ++i)
        if (SameTextAscii(table->GetFields()->Items(i)->GetFieldName(), name))
            return i;
    return -1;
}

inline TSQLiteFieldInfo* FindColumn(const TBaseTableInfo* table, const QString& name)
{
    const int at = FindColumnIndex(table, name);
    return at < 0 ? nullptr : static_cast<TSQLiteFieldInfo*>(table->GetFields()->Items(at));
}

} // namespace TableEditorDetail
