// Where the result columns of a simple SELECT come from: the parser names the columns and
// tables as written, the engine gives the result names and declared types of statements
// that are only prepared, and the catalogue gives rowid aliases and primary keys.
#include "Kiv.SQLite3.Database.h"

#include "Kiv.Data.DataSet.h"
#include "Kiv.Data.Identifier.h"
#include "Kiv.SQLite3.InfoRecs.h"
#include "Kiv.SQLite3.Parser.h"

#include <QHash>

#include <algorithm>

namespace {

const QString Star = QStringLiteral("*");

QString Utf16Text(const void* text)
{
    return text ? QString::fromUtf16(static_cast<const char16_t*>(text)) : QString();
}

bool ListHolds(const QStringList& list, const QString& name)
{
    return std::any_of(list.begin(), list.end(),
                       [&name](const QString& item) { return SameTextAscii(item, name); });
}

// The columns of a SELECT over the source tables as they are written in it, so that the
// engine reports each column's declared type.
QString DeclaredTypeProbe(const TFieldInfoRecs& fields, const TTableInfoRecs& tables)
{
    QString probe = QStringLiteral("select ");
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const TFieldInfoRec& field = fields[i];
        if (field.TableIndex < 0)
            continue;
        const TTableInfoRec& table = tables[std::size_t(field.TableIndex)];
        probe += table.TableAlias.isEmpty()
                     ? JoinQualifiedColumnName(table.DatabaseName, table.TableName, field.FieldName)
                     : JoinSchemaAndName(table.TableAlias, field.FieldName);
        if (!field.FieldAlias.isEmpty())
            probe += u' ' + QuoteIdentifier(field.FieldAlias);
        if (i + 1 < fields.size())
            probe += QStringLiteral(", ");
    }
    probe += QStringLiteral(" from ");
    for (std::size_t t = 0; t < tables.size(); ++t) {
        probe += JoinQualifiedName(tables[t].DatabaseName, tables[t].TableName);
        if (!tables[t].TableAlias.isEmpty())
            probe += u' ' + QuoteIdentifier(tables[t].TableAlias);
        if (t + 1 < tables.size())
            probe += QStringLiteral(", ");
    }
    return probe;
}

} // namespace

void TDLSQLiteDatabase::GetFieldInfoFromSQL(const QString& SQL, TFieldInfoRecs& FieldInfoRecs,
                                            TTableInfoRecs& TableInfoRecs, const TDataSet& DataSet)
{
    // Without persistent fields the answer depends on the text and the schema alone, so
    // the opens and requeries of one schema work it out once.
    const bool remembered = FSchemaFactsDepth > 0 && DataSet.FieldCount() == 0;
    if (remembered) {
        const auto found = FSchemaFacts.FieldInfo.constFind(SQL);
        if (found != FSchemaFacts.FieldInfo.constEnd()) {
            FieldInfoRecs = found->first;
            TableInfoRecs = found->second;
            return;
        }
    }
    ReadFieldInfoFromSQL(SQL, FieldInfoRecs, TableInfoRecs, DataSet);
    if (remembered)
        FSchemaFacts.FieldInfo.insert(SQL, {FieldInfoRecs, TableInfoRecs});
}

void TDLSQLiteDatabase::ReadFieldInfoFromSQL(const QString& SQL, TFieldInfoRecs& FieldInfoRecs,
                                             TTableInfoRecs& TableInfoRecs, const TDataSet& DataSet)
{
    TFieldInfoRecs raw;
    bool simpleSelect = false;
    {
        // Asked at once: the cached facade is not kept over the catalogue reads below.
        TSQLiteParserRef parser = TSQLiteParser::GetParser(SQL);
        parser->GetFieldInfo(raw, TableInfoRecs);
        simpleSelect = parser->IsSimpleSelect();
    }
    FieldInfoRecs.clear();

    std::vector<QStringList> tableColumns(TableInfoRecs.size());
    for (std::size_t t = 0; t < TableInfoRecs.size(); ++t)
        GetFieldNamesFromTable(JoinSchemaAndName(TableInfoRecs[t].DatabaseName, TableInfoRecs[t].TableName),
                               tableColumns[t]);

    for (TFieldInfoRec& entry : raw) {
        if (entry.TableIndex >= 0)
            continue;
        for (std::size_t t = 0; t < tableColumns.size(); ++t)
            if (ListHolds(tableColumns[t], entry.FieldName)) {
                entry.TableIndex = int(t);
                break;
            }
    }

    // Stars become the columns they stand for.
    const auto addColumns = [&FieldInfoRecs, &tableColumns](int table) {
        for (const QString& column : tableColumns[std::size_t(table)]) {
            TFieldInfoRec& added = FieldInfoRecs[std::size_t(AppendFieldInfo(FieldInfoRecs))];
            added.TableIndex = table;
            added.FieldName = column;
        }
    };
    for (const TFieldInfoRec& entry : raw) {
        if (entry.FieldName != Star) {
            TFieldInfoRec& added = FieldInfoRecs[std::size_t(AppendFieldInfo(FieldInfoRecs))];
            added.TableIndex = entry.TableIndex;
            added.FieldName = entry.FieldName;
            added.FieldAlias = entry.FieldAlias;
        } else if (entry.TableIndex >= 0) {
            addColumns(entry.TableIndex);
        } else {
            for (std::size_t t = 0; t < TableInfoRecs.size(); ++t)
                addColumns(int(t));
        }
    }

    TSQLite3Driver& driver = Driver();
    // The database each source table was found in, where the statement names none and the
    // engine tells it: the engine looks such a name up in temp first, then main.
    std::vector<QString> foundIn(TableInfoRecs.size());
    // Where the engine says each result column comes from, and its declared type, for a
    // statement over one table whose written columns the engine's match in number.
    struct TColumnOrigin
    {
        QString Table;
        QString Column;
        QString DeclaredType;
    };
    std::vector<TColumnOrigin> origins;
    {
        TSQLite3Statement statement(driver);
        PrepareStatement(SQL, statement);
        if (statement) {
            const int columns = driver.sqlite3_column_count(statement.Get());
            if (TableInfoRecs.size() == 1 && FieldInfoRecs.size() == std::size_t(columns) &&
                driver.sqlite3_column_table_name16 && driver.sqlite3_column_origin_name16)
                for (int i = 0; i < columns; ++i)
                    origins.push_back({Utf16Text(driver.sqlite3_column_table_name16(statement.Get(), i)),
                                       Utf16Text(driver.sqlite3_column_origin_name16(statement.Get(), i)),
                                       Utf16Text(driver.sqlite3_column_decltype16(statement.Get(), i))});
            FieldInfoRecs.resize(std::size_t(columns));
            for (int i = 0; i < columns; ++i) {
                FieldInfoRecs[std::size_t(i)].OriginalFieldName =
                    Utf16Text(driver.sqlite3_column_name16(statement.Get(), i));
                const int t = FieldInfoRecs[std::size_t(i)].TableIndex;
                if (t < 0 || std::size_t(t) >= TableInfoRecs.size() ||
                    !driver.sqlite3_column_database_name16 || !driver.sqlite3_column_table_name16 ||
                    !TableInfoRecs[std::size_t(t)].DatabaseName.isEmpty() ||
                    !foundIn[std::size_t(t)].isEmpty())
                    continue;
                if (SameTextAscii(Utf16Text(driver.sqlite3_column_table_name16(statement.Get(), i)),
                                  UnquoteIdentifier(TableInfoRecs[std::size_t(t)].TableName)))
                    foundIn[std::size_t(t)] =
                        Utf16Text(driver.sqlite3_column_database_name16(statement.Get(), i));
            }
            // The open that asked compiles the same text next.
            KeepSpareStatement(SQL, std::move(statement));
        }
    }

    for (std::size_t i = 0; i < FieldInfoRecs.size(); ++i) {
        const QString& original = FieldInfoRecs[i].OriginalFieldName;
        const auto taken = [&FieldInfoRecs, i](const QString& name) {
            return std::any_of(
                FieldInfoRecs.begin(), FieldInfoRecs.begin() + std::ptrdiff_t(i),
                [&name](const TFieldInfoRec& earlier) { return SameTextAscii(earlier.FinalName, name); });
        };
        QString finalName = original;
        for (int k = 1; taken(finalName); ++k)
            finalName = QStringLiteral("%1_%2").arg(original).arg(k);
        FieldInfoRecs[i].FinalName = finalName;
    }

    // Rowid aliases per table, read once for this call.
    std::vector<QStringList> rowIdFields(TableInfoRecs.size());
    std::vector<bool> isView(TableInfoRecs.size(), false);
    for (std::size_t t = 0; t < TableInfoRecs.size(); ++t) {
        const QString name = JoinQualifiedName(TableInfoRecs[t].DatabaseName, TableInfoRecs[t].TableName);
        isView[t] = ViewExists(name);
        if (!isView[t])
            GetRowIDFields(name, rowIdFields[t]);
    }
    const auto isRowIdAlias = [&rowIdFields](int table, const QString& name) {
        return ListHolds(rowIdFields[std::size_t(table)], name);
    };

    // A rowid the statement names stays even without a field of its name: the dataset
    // makes the field itself, and the rows are then written back by it.
    const bool persistentFields = DataSet.FieldCount() > 0;
    if (persistentFields)
        for (auto i = std::ptrdiff_t(FieldInfoRecs.size()) - 1; i >= 0; --i) {
            const TFieldInfoRec& entry = FieldInfoRecs[std::size_t(i)];
            const bool namedRowId = entry.TableIndex >= 0 && isRowIdAlias(entry.TableIndex, entry.FieldName);
            if (!namedRowId && !DataSet.FindField(entry.FinalName))
                FieldInfoRecs.erase(FieldInfoRecs.begin() + i);
        }

    // The statement's own declared types are the probe's when every column is, by the
    // engine's word, the very column of the table the probe would name there: no expression
    // and no other table. A rowid the table has an alias for goes by the alias's name.
    const auto probeNeeded = [&]() {
        if (persistentFields || origins.size() != FieldInfoRecs.size())
            return true;
        const QString table = UnquoteIdentifier(TableInfoRecs.front().TableName);
        for (std::size_t i = 0; i < origins.size(); ++i) {
            const TFieldInfoRec& entry = FieldInfoRecs[i];
            const TColumnOrigin& origin = origins[i];
            if (entry.TableIndex != 0 || !SameTextAscii(origin.Table, table))
                return true;
            if (!SameTextAscii(origin.Column, entry.FieldName) &&
                (origin.Column.isEmpty() || !isRowIdAlias(0, entry.FieldName)))
                return true;
        }
        return false;
    };
    if (!TableInfoRecs.empty()) {
        std::vector<QString> declared;
        if (!probeNeeded()) {
            for (TColumnOrigin& origin : origins)
                declared.push_back(std::move(origin.DeclaredType));
        } else {
            TSQLite3Statement probe(driver);
            PrepareStatement(DeclaredTypeProbe(FieldInfoRecs, TableInfoRecs), probe);
            if (probe) {
                Assert(driver.sqlite3_column_count(probe.Get()) == int(FieldInfoRecs.size()),
                       QStringLiteral("The column probe does not match the result columns"),
                       "Kiv.SQLite3.Database");
                for (std::size_t i = 0; i < FieldInfoRecs.size(); ++i)
                    declared.push_back(Utf16Text(driver.sqlite3_column_decltype16(probe.Get(), int(i))));
            }
        }
        if (declared.size() == FieldInfoRecs.size()) {
            QHash<QString, QStringList> dataColumns;
            // The key of each source table, written once per table rather than per column.
            std::vector<QString> tableKeys(TableInfoRecs.size());
            for (std::size_t i = 0; i < FieldInfoRecs.size(); ++i) {
                TFieldInfoRec& entry = FieldInfoRecs[i];
                entry.DeclaredType = declared[i];
                int size = 0;
                int scale = 0;
                SQLStrToDataType(entry.DeclaredType, entry.DataType, size, scale);
                if (entry.TableIndex < 0)
                    continue;
                const TTableInfoRec& table = TableInfoRecs[std::size_t(entry.TableIndex)];
                QString& key = tableKeys[std::size_t(entry.TableIndex)];
                if (key.isEmpty())
                    key = ForceQuoteIdentifier(UnquoteIdentifier(table.DatabaseName).toLower()) +
                          ForceQuoteIdentifier(UnquoteIdentifier(table.TableName).toLower());
                auto columns = dataColumns.find(key);
                if (columns == dataColumns.end()) {
                    columns = dataColumns.insert(key, QStringList());
                    // Asked as the key and column reads ask it, where the engine said where.
                    GetDataFieldNamesFromTable(table.DatabaseName.isEmpty()
                                                   ? foundIn[std::size_t(entry.TableIndex)]
                                                   : table.DatabaseName,
                                               table.TableName, *columns);
                }
                entry.Generated =
                    !isRowIdAlias(entry.TableIndex, entry.FieldName) && !ListHolds(*columns, entry.FieldName);
            }
        }
    }

    for (std::size_t t = 0; t < TableInfoRecs.size(); ++t) {
        if (isView[t])
            continue;
        TTableInfoRec& table = TableInfoRecs[t];
        table.RowIDIndex = -1;
        table.RowIDField.clear();
        if (rowIdFields[t].isEmpty())
            continue;
        table.RowIDField = rowIdFields[t].first();
        for (std::size_t i = 0; i < FieldInfoRecs.size(); ++i)
            if (FieldInfoRecs[i].TableIndex == int(t) && isRowIdAlias(int(t), FieldInfoRecs[i].FieldName)) {
                table.RowIDIndex = int(i);
                table.RowIDField = FieldInfoRecs[i].FieldName;
                break;
            }
    }

    for (TTableInfoRec& table : TableInfoRecs)
        table.OriginKeyFieldNames.clear();
    if (TableInfoRecs.size() != 1 || !simpleSelect)
        return;
    TTableInfoRec& table = TableInfoRecs.front();
    // An aliased column or a name that appears twice would make the key name a column the
    // row does not answer to.
    for (const TFieldInfoRec& entry : FieldInfoRecs)
        if (!entry.FieldAlias.isEmpty() && !SameTextAscii(entry.FieldAlias, entry.FieldName))
            return;
    const QString name = JoinQualifiedNameIfNeeded(table.DatabaseName, table.TableName);
    for (std::size_t i = 0; i < FieldInfoRecs.size(); ++i)
        for (std::size_t j = i + 1; j < FieldInfoRecs.size(); ++j)
            if (SameTextAscii(FieldInfoRecs[i].OriginalFieldName, FieldInfoRecs[j].OriginalFieldName) &&
                !isRowIdAlias(0, FieldInfoRecs[i].OriginalFieldName))
                return;
    if (persistentFields)
        for (auto i = std::ptrdiff_t(FieldInfoRecs.size()) - 1; i >= 0; --i) {
            TFieldInfoRec& entry = FieldInfoRecs[std::size_t(i)];
            if (entry.FieldName != Star && !isRowIdAlias(0, entry.FieldName) &&
                !DataSet.FindField(entry.FieldName))
                entry.FieldName.clear();
        }

    TIndexRecordArray indexes;
    GetIndexes(name, indexes);
    for (const TIndexRecord& index : indexes) {
        if (!(index.Options & ixPrimary))
            continue;
        QStringList columns;
        GetIndexFields(name, index.IndexName, columns);
        const bool complete =
            std::all_of(columns.begin(), columns.end(), [&FieldInfoRecs](const QString& column) {
                return std::any_of(
                    FieldInfoRecs.begin(), FieldInfoRecs.end(), [&column](const TFieldInfoRec& entry) {
                        return entry.FieldName == Star || SameTextAscii(entry.FieldName, column);
                    });
            });
        if (!complete)
            continue;
        QStringList keyNames;
        QStringList originNames;
        for (const QString& column : columns) {
            originNames.append(QuoteIdentifier(column));
            const auto holder = std::find_if(FieldInfoRecs.begin(), FieldInfoRecs.end(),
                                             [&column](const TFieldInfoRec& entry) {
                                                 return SameTextAscii(entry.OriginalFieldName, column);
                                             });
            keyNames.append(QuoteIdentifier(holder == FieldInfoRecs.end() ? column : holder->FieldName));
        }
        table.KeyFieldNames = keyNames.join(u';');
        table.OriginKeyFieldNames = originNames.join(u';');
        return;
    }
}
