#include "Kiv.SQLite3.Table.h"

#include "Kiv.SQLite3.Database.h"

#include "Kiv.Data.Fields.h"
#include "Kiv.Data.Identifier.h"
#include "Kiv.Data.SQLLiterals.h"
#include "Kiv.SQLite3.SQLClasses.h"

#include <QStringList>

#include <algorithm>

namespace {

QStringList NameItems(const QString& names)
{
    QStringList items;
    SplitIdentifierList(names, items);
    return items;
}

bool NameListed(const QStringList& list, const QString& name)
{
    for (const QString& item : list)
        if (SameTextAscii(item, name))
            return true;
    return false;
}

bool IsRowIdName(const QString& name)
{
    return SameTextAscii(name, QStringLiteral("rowid")) || SameTextAscii(name, QStringLiteral("_rowid_")) ||
           SameTextAscii(name, QStringLiteral("oid"));
}

// The index columns of a definition, in its field order.
void AddIndexColumns(const TIndexDef& def, TSQLObjectList<TIndexColumn>& columns)
{
    const QStringList caseIns = NameItems(def.CaseInsFields);
    const QStringList desc = NameItems(def.DescFields);
    for (const QString& name : NameItems(def.Fields))
        columns.Add(MakeSQL<TIndexColumn>(nullptr, name,
                                          NameListed(caseIns, name) ? QStringLiteral("NOCASE") : QString(),
                                          NameListed(desc, name) ? QStringLiteral("DESC") : QString()));
}

} // namespace

QString IndexFieldsOrderText(const QString& fieldNames, const QString& descFields)
{
    const QStringList desc = NameItems(descFields);
    QStringList terms;
    for (const QString& name : NameItems(fieldNames))
        terms.append(NameListed(desc, name) ? QuoteIdentifier(name) + QStringLiteral(" DESC")
                                            : QuoteIdentifier(name));
    return terms.join(QStringLiteral(", "));
}

QString MasterDetailTerm(const QString& detailField, TField* masterField)
{
    const QString detail = QuoteIdentifier(detailField);
    if (masterField->IsNull())
        return u'(' + detail + QStringLiteral(" IS NULL ") + u')';
    QString literal;
    if (!FieldToSQLLiteral(masterField, literal))
        literal = TextToSQLLiteral(masterField->AsString());
    return u'(' + detail + QStringLiteral(" = ") + literal + u')';
}

QString LimitClauseText(int offset, int limit)
{
    if (limit < 0 && offset <= 0)
        return {};
    return QStringLiteral("\r\n LIMIT %1, %2 ").arg(offset).arg(limit);
}

QString JoinTableSelectText(const QString& baseSQL, const QStringList& masterTerms,
                            const QString& filterCondition, const QString& order, const QString& limitClause)
{
    QString condition;
    for (qsizetype i = 0; i < masterTerms.size(); ++i)
        condition += (i == 0 ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) + masterTerms[i];
    if (!filterCondition.isEmpty())
        condition += condition.isEmpty() ? QStringLiteral("\r\n WHERE ") + filterCondition
                                         : QStringLiteral("\r\n AND (") + filterCondition + u')';
    const QString orderClause = order.isEmpty() ? QString() : QStringLiteral("\r\n ORDER BY ") + order;
    return baseSQL + condition + orderClause + limitClause;
}

QString CreateTableScript(const TDLSQLiteDatabase& db, const QString& tableName, const TFieldDefs& fieldDefs,
                          const TIndexDefs& indexDefs, bool withoutRowID, bool strict,
                          const std::function<bool(const QString&)>& hasFieldObject)
{
    QString schema;
    QString name;
    SplitQualifiedName(tableName, schema, name);
    schema = DefaultSchemaName(schema);

    TCreateTableStmt table;
    table.DatabaseName = schema;
    table.TableName = name;
    for (int i = 0; i < fieldDefs.Count(); ++i) {
        const TFieldDef& def = fieldDefs[i];
        if (IsRowIdName(def.Name) && !(hasFieldObject && hasFieldObject(def.Name)))
            continue;
        TColumnDef* column = table.ColumnDefs.Add(MakeSQL<TColumnDef>(def.Name));
        TTypeName& type = column->TypeName();
        type.Names.append(db.DataTypeToSQLStr(def.DataType));
        if (def.Size != 0)
            type.Size = QString::number(def.Size);
        if (def.Precision != 0)
            type.Precision = QString::number(def.Precision);
        const auto* sqliteDef = dynamic_cast<const TSQLiteFieldDef*>(&def);
        if (sqliteDef && sqliteDef->Scale > 0)
            type.Scale = QString::number(sqliteDef->Scale);
        column->NotNull = def.Required || (def.Attributes & faRequired) != 0;
    }
    for (int i = 0; i < indexDefs.Count(); ++i)
        if (indexDefs[i].Options & ixPrimary) {
            table.PrimaryKeyConstraintName = indexDefs[i].Name;
            AddIndexColumns(indexDefs[i], table.PrimaryKeyColumns);
            break;
        }
    table.WithoutRowid = withoutRowID;
    table.Strict = strict;

    QString script = table.Text() + u';';
    for (int i = 0; i < indexDefs.Count(); ++i) {
        const TIndexDef& def = indexDefs[i];
        if (def.Options & ixPrimary)
            continue;
        TCreateIndexStmt index;
        index.DatabaseName = schema;
        index.TableName = name;
        index.IndexName = def.Name;
        index.Unique = (def.Options & ixUnique) != 0;
        AddIndexColumns(def, index.Columns);
        script += index.Text() + u';';
    }
    return script;
}

QString LocateCandidateCondition(const TField& field, const TVariant& value, TLocateOptions options,
                                 bool storedAsInteger)
{
    const QString column = QuoteIdentifier(field.FieldName());
    if (value.IsNull())
        return column + QStringLiteral(" IS NULL");
    // The search compares these field types exactly, whatever the options say.
    (void)options;
    const TVarType type = value.VarType() & varTypeMask;
    if (field.DataType() == ftLargeint && IsInt64VarType(type)) {
        const QString equal = column + QStringLiteral(" = ") + QString::number(value.AsInt64());
        if (storedAsInteger)
            return equal;
        // A REAL, TEXT or BLOB value reads as some integer through the field.
        return u'(' + equal + QStringLiteral(" OR typeof(") + column +
               QStringLiteral(") NOT IN ('integer', 'null'))");
    }
    const bool wideText = field.DataType() == ftWideString || field.DataType() == ftWideMemo ||
                          field.DataType() == ftFixedWideChar;
    if (wideText && (type == varUString || type == varString)) {
        // Longer texts may be read cut to the field's size, or only as a head when they load
        // lazily; other classes read as their text form.
        const int readWhole = field.DataType() == ftWideMemo || field.Size() <= 0
                                  ? std::max(1, GlobalMaxBlobSize / 4)
                                  : field.Size();
        return u'(' + column + QStringLiteral(" = ") + TextToSQLLiteral(value.AsString()) +
               QStringLiteral(" OR typeof(") + column +
               QStringLiteral(") NOT IN ('text', 'null') OR length(") + column + QStringLiteral(") >= ") +
               QString::number(readWhole) + u')';
    }
    return {};
}
