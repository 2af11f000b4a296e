// Columns, rowid names, keys and indexes of tables, and the descriptions of a statement's
// result columns from which the datasets build their field definitions.
#include "Kiv.SQLite3.Database.h"

#include "Kiv.Data.DataSet.h"
#include "Kiv.Data.FloatField.h"
#include "Kiv.Data.Identifier.h"
#include "Kiv.SQLite3.Parser.h"
#include "Kiv.System.Collections.h"

#include <algorithm>

namespace {

const QString NameColumn = QStringLiteral("name");

// SQLite returns null for text it doesn't have, such as the declared type of an expression. That
// becomes a null QString, which callers detect with isEmpty. fromUtf16 copies up to the
// terminator, so the result stays valid after the statement is stepped or finalized.
QString Utf16Text(const void* text)
{
    return text ? QString::fromUtf16(static_cast<const char16_t*>(text)) : QString();
}

// The schema (main when none) as the prefix of a pragma, and the bare table name.
void SplitPragmaTarget(const QString& TableName, QString& dbPrefix, QString& table)
{
    QString schema;
    SplitQualifiedName(TableName, schema, table);
    dbPrefix = QuoteIdentifier(DefaultSchemaName(schema)) + u'.';
}

// The match is on the whole word, in any case: "integer" passes, but "INT" and "INTEGER(8)" don't.
// SQLite draws the same line when it decides whether a single-column primary key is an alias of
// the rowid.
bool IsIntegerType(const QString& type)
{
    return type.toUpper() == QLatin1StringView("INTEGER");
}

// Types whose definition keeps the size the description gives.
constexpr TFieldTypes SizedFieldTypes{
    ftString,     ftBCD,      ftBytes,       ftVarBytes,   ftBlob, ftMemo,  ftGraphic, ftFmtMemo,
    ftParadoxOle, ftDBaseOle, ftTypedBinary, ftWideString, ftADT,  ftArray, ftFMTBcd,  ftWideMemo};

} // namespace

// --- Column names --------------------------------------------------------------------

void TDLSQLiteDatabase::GetFieldNamesFromSQL(const QString& SQL, QStringList& List)
{
    // Clearing comes first so that an early exit leaves an empty list rather than the names of a
    // former call.
    List.clear();
    CheckConnected();
    TSQLite3Statement stmt(Driver());
    PrepareStatement(SQL, stmt);
    // Text holding only blanks or comments compiles to no statement, and the list then stays
    // empty.
    if (!stmt)
        return;
    // The names are known once the statement is compiled, so it is never stepped and no row is
    // read.
    const int columns = Driver().sqlite3_column_count(stmt.Get());
    for (int i = 0; i < columns; ++i)
        List.append(Utf16Text(Driver().sqlite3_column_name16(stmt.Get(), i)));
}

void TDLSQLiteDatabase::GetFieldNamesFromTable(const QString& TableName, QStringList& List)
{
    // Remembered by the statement that reads them, so a name written plain and the same
    // name in brackets share one answer.
    const QString sql = TableSelectSQL(TableName, QString(), QStringLiteral("*"));
    // GetRowIDTableFieldNames uses the same key for the same select. Both must therefore produce
    // the same names in the same order, whichever of them runs first.
    RememberedList(QStringLiteral("columns|") + sql, List,
                   [this, &sql](QStringList& names) { GetFieldNamesFromSQL(sql, names); });
}

void TDLSQLiteDatabase::GetRowIDTableFieldNames(const QString& TableName, QStringList& List)
{
    // The names are read from the select a whole-table open runs when no column is called
    // rowid; that select is then kept compiled for the open's own check of it.
    const QString plain = TableSelectSQL(TableName, QString(), QStringLiteral("*"));
    // The answer is shared with GetFieldNamesFromTable through this key, so the extra rowid column
    // of the select used here must not reach the list.
    RememberedList(QStringLiteral("columns|") + plain, List, [this, &TableName, &plain](QStringList& names) {
        const QString withRowID = TableSelectSQL(TableName, QStringLiteral("rowid"), QStringLiteral("*"));
        TSQLite3Statement stmt(Driver());
        // Compiling fails where the table has no rowid to select, for example one created WITHOUT
        // ROWID. The plain select then supplies the names, and nothing is kept for the open.
        if (TryPrepareStatement(withRowID, stmt) != SQLITE_OK || !stmt) {
            GetFieldNamesFromSQL(plain, names);
            return;
        }
        const int columns = Driver().sqlite3_column_count(stmt.Get());
        // Column 0 is the rowid placed in front of the star, so reading starts at 1. A table with
        // columns a and b gives the result columns rowid, a, b and the list a, b.
        for (int i = 1; i < columns; ++i)
            names.append(Utf16Text(Driver().sqlite3_column_name16(stmt.Get(), i)));
        // A real column called rowid hides the built-in one, and this select would then return
        // that column twice. The statement is kept only when that isn't so. The names must be read
        // before this point, because the move gives the statement away.
        if (!names.contains(QStringLiteral("rowid"), Qt::CaseInsensitive))
            KeepSpareStatement(withRowID, std::move(stmt));
    });
}

void TDLSQLiteDatabase::GetDataFieldNamesFromTable(const QString& DatabaseName, const QString& TableName,
                                                   QStringList& List)
{
    const QString sql = DatabaseName.isEmpty()
                            ? QStringLiteral("pragma table_info(%1)").arg(QuoteIdentifier(TableName))
                            : QStringLiteral("pragma %1.table_info(%2)")
                                  .arg(QuoteIdentifier(DatabaseName), QuoteIdentifier(TableName));
    const auto rows = GetRecordSet(sql);
    for (int row = 0; row < rows->RecordCount(); ++row)
        List.append(rows->GetValueByName(row, NameColumn));
}

void TDLSQLiteDatabase::GetDataFieldNamesFromTable(const QString& TableName, QStringList& List)
{
    QString schema;
    QString table;
    SplitQualifiedName(TableName, schema, table);
    GetDataFieldNamesFromTable(schema, table, List);
}

// --- Rowid and key columns -----------------------------------------------------------

void TDLSQLiteDatabase::GetRowIDFields(const QString& TableName, QStringList& List)
{
    // One open asks this for its select, its field info and its first field.
    RememberedList(QStringLiteral("rowid|") + TableName, List, [this, &TableName](QStringList& names) {
        // Views and tables WITHOUT ROWID have no usable rowid, so the remembered answer for them
        // is an empty list.
        if (!IsTable(TableName) || IsWithoutRowID(TableName))
            return;
        QStringList columns;
        GetRowIDTableFieldNames(TableName, columns);
        // SQLite accepts these three names for the rowid, but a real column of the same name, in
        // any case, takes that name over. A table with a column OID yields rowid and _rowid_. If
        // all three are taken the list stays empty, although the table still has a rowid.
        for (const char* name : {"rowid", "_rowid_", "oid"}) {
            const QString candidate = QString::fromLatin1(name);
            if (!columns.contains(candidate, Qt::CaseInsensitive))
                names.append(candidate);
        }
    });
}

// Gives the first name still free in the order rowid, _rowid_, oid, or an empty string when the
// table has none to offer.
QString TDLSQLiteDatabase::GetRowIDFieldName(const QString& TableName)
{
    QStringList names;
    GetRowIDFields(TableName, names);
    return names.isEmpty() ? QString() : names.first();
}

// True only for a rowid name that no column of the table has taken, so a real column called rowid
// is not reported as the rowid.
bool TDLSQLiteDatabase::IsRowIDField(const QString& TableName, const QString& FieldName)
{
    QStringList names;
    GetRowIDFields(TableName, names);
    return std::any_of(names.begin(), names.end(),
                       [&FieldName](const QString& name) { return LocaleCompareText(name, FieldName) == 0; });
}

QString TDLSQLiteDatabase::GetKeyFieldNames(const QString& TableName)
{
    const QString rowid = GetRowIDFieldName(TableName);
    // A reachable rowid wins even when the table declares a primary key of its own. The declared
    // key is parsed from the DDL only for what remains, mainly tables WITHOUT ROWID. Anything not
    // made by a create table statement, such as a view, gives an empty string.
    if (!rowid.isEmpty())
        return rowid;
    TSQLiteParserRef parser = TSQLiteParser::GetParser(GetObjectDDL(QString(), TableName));
    if (parser->GetMainSQLCommand() != scCreateTable)
        return {};
    return parser->GetPrimaryKeyColumns();
}

// --- Field descriptions and types ------------------------------------------------------

std::shared_ptr<IRecordSet> TDLSQLiteDatabase::TableInfo(const QString& DbPrefix, const QString& Table)
{
    // DbPrefix must come from SplitPragmaTarget, already quoted and dotted, while Table is quoted
    // here and must be passed bare.
    return GetRecordSet(QStringLiteral("pragma ") + DbPrefix + QStringLiteral("table_info(") +
                        QuoteIdentifier(Table) + u')');
}

QStringList TDLSQLiteDatabase::ReadPrimaryKeyColumns(const IRecordSet& TableInfo)
{
    // The pk value is the column's place in the key, counted from 1, with 0 for columns outside
    // it. Rows come in table order, so the list is first sized to the highest place and then
    // filled by position. For a table (a, b, c) with primary key (b, a), the pk values are 2, 1, 0
    // and the result is b, a.
    int highest = 0;
    for (int row = 0; row < TableInfo.RecordCount(); ++row)
        highest = std::max(highest, TableInfo.GetValueByName(row, QStringLiteral("pk")).toInt());
    QStringList columns;
    for (int i = 0; i < highest; ++i)
        columns.append(QString());
    for (int row = 0; row < TableInfo.RecordCount(); ++row) {
        const int pk = TableInfo.GetValueByName(row, QStringLiteral("pk")).toInt();
        if (pk > 0)
            columns[pk - 1] = TableInfo.GetValueByName(row, NameColumn);
    }
    return columns;
}

void TDLSQLiteDatabase::GetFields(const QString& TableName, TFieldRecordArray& FieldRecs)
{
    QString dbPrefix;
    QString table;
    SplitPragmaTarget(TableName, dbPrefix, table);
    const auto info = TableInfo(dbPrefix, table);
    // Replaces whatever the array held. An unknown table gives no rows and so an empty array.
    FieldRecs.assign(std::size_t(info->RecordCount()), TFieldRecord());
    for (int row = 0; row < info->RecordCount(); ++row) {
        TFieldRecord& field = FieldRecs[std::size_t(row)];
        field.FieldName = info->GetValueByName(row, NameColumn);
        field.FullSQLType = info->GetValueByName(row, QStringLiteral("type"));
        SQLStrToDataType(field.FullSQLType, field.DataType, field.Size, field.Scale);
        // The string arguments select the overload that returns the type's name instead of a
        // TFieldType. Only that name is wanted here, as the numeric size and scale were set by the
        // call before.
        QString size;
        QString scale;
        SQLStrToDataType(field.FullSQLType, field.SQLType, size, scale);
        field.Required = info->GetValueByName(row, QStringLiteral("notnull")) != QLatin1StringView("0");
        field.DefaultValue = info->GetValueByName(row, QStringLiteral("dflt_value"));
    }
}

void TDLSQLiteDatabase::InitializeFieldDefs(TSQLiteSQLHandle& SQLHandle, TDataSet& DataSet)
{
    // The check comes before Clear, so definitions of another class are left untouched when it
    // throws. It also backs the unchecked cast of each added definition below.
    auto* defs = dynamic_cast<TSQLiteFieldDefs*>(&DataSet.FieldDefs());
    if (!defs)
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    defs->Clear();
    TFieldRecordArray records;
    GetFieldRecs(&DataSet, SQLHandle, records);
    for (const TFieldRecord& record : records) {
        auto& def = static_cast<TSQLiteFieldDef&>(defs->Add(record.FieldName, record.DataType));
        // A GUID written as text takes 38 characters: 32 hex digits, 4 hyphens and 2 braces. Types
        // outside SizedFieldTypes get 0 even if their declaration carried a size.
        def.Size =
            SizedFieldTypes.Contains(record.DataType) ? record.Size : (record.DataType == ftGuid ? 38 : 0);
        // A string field needs a length, so one without it becomes the matching memo type. This
        // tests the size just stored: ftWideString with size 20 stays as it is, with size 0 it
        // turns into ftWideMemo.
        if (def.Size == 0 && def.DataType == ftString)
            def.DataType = ftMemo;
        else if (def.Size == 0 && def.DataType == ftWideString)
            def.DataType = ftWideMemo;
        def.Precision = record.Precision;
        def.Scale = record.Scale;
        def.Required = record.Required;
        def.OriginalFieldName = record.OriginalFieldName;
        def.FullSQLType = record.FullSQLType;
        def.SQLType = record.SQLType;
        def.DefaultValue = record.DefaultValue;
        // GetFieldRecs sets this flag for columns of a table dataset that table_info doesn't list,
        // such as the rowid or a computed column.
        if (record.Generated)
            def.Attributes |= faReadonly;
    }
}

TFieldClass TDLSQLiteDatabase::GetFieldClass(TFieldType FieldType)
{
    return DefaultFieldClass(FieldType);
}

QString TDLSQLiteDatabase::DataTypeToSQLStr(TFieldType DataType) const
{
    return FTypeMappings->DataTypeToSQLStr(DataType);
}

QString TDLSQLiteDatabase::DataTypeToSQLStr(TFieldType DataType, int Size, int Scale) const
{
    return FTypeMappings->DataTypeToSQLStr(DataType, Size, Scale);
}

void TDLSQLiteDatabase::SQLStrToDataType(const QString& DeclaredType, QString& TypeName, QString& Size,
                                         QString& Scale)
{
    // This overload only takes the declared text apart and doesn't use FTypeMappings, unlike the
    // two below, whose TFieldType depends on this database's mappings.
    TDLTypeMappings::SQLStrToDataType(DeclaredType, TypeName, Size, Scale);
}

void TDLSQLiteDatabase::SQLStrToDataType(const QString& DeclaredType, TFieldType& DataType, QString& Size,
                                         QString& Scale) const
{
    FTypeMappings->SQLStrToDataType(DeclaredType, DataType, Size, Scale);
}

void TDLSQLiteDatabase::SQLStrToDataType(const QString& DeclaredType, TFieldType& DataType, int& Size,
                                         int& Scale) const
{
    FTypeMappings->SQLStrToDataType(DeclaredType, DataType, Size, Scale);
}

// --- Keys and indexes ----------------------------------------------------------------

bool TDLSQLiteDatabase::IsPrimaryKeyIndex(const QString& DbPrefix, const IRecordSet& IndexList, int Row,
                                          const QStringList& PKColumns)
{
    if (PKColumns.isEmpty())
        return false;
    const QStringList& names = IndexList.Names();
    if (!names.contains(QStringLiteral("origin"), Qt::CaseInsensitive)) {
        // Engines before the origin column: the index is the key when it has the key's columns.
        const auto info = GetRecordSet(QStringLiteral("pragma ") + DbPrefix + QStringLiteral("index_info(") +
                                       QuoteIdentifier(IndexList.GetValueByName(Row, NameColumn)) + u')');
        // An index with fewer or more columns can't be the key. Past this test the columns are
        // compared place by place, so an index on (b, a) doesn't match the key (a, b).
        if (info->RecordCount() != PKColumns.size())
            return false;
        for (int k = 0; k < info->RecordCount(); ++k)
            if (!SameTextAscii(info->GetValueByName(k, NameColumn), PKColumns.at(k)))
                return false;
        return true;
    }
    // SQLite reports pk here for the index behind a primary key, u for one made by a unique
    // constraint and c for one made by create index.
    return IndexList.GetValueByName(Row, QStringLiteral("origin"))
               .compare(QLatin1StringView("pk"), Qt::CaseInsensitive) == 0;
}

bool TDLSQLiteDatabase::HasPrimaryKeyIndex(const QString& DbPrefix, const IRecordSet& IndexList,
                                           const QStringList& PKColumns)
{
    for (int row = 0; row < IndexList.RecordCount(); ++row)
        if (IsPrimaryKeyIndex(DbPrefix, IndexList, row, PKColumns))
            return true;
    return false;
}

void TDLSQLiteDatabase::UpdateIndexDefs(const QString& TableName, TIndexDefs& IndexDefs)
{
    IndexDefs.Clear();
    QString dbPrefix;
    QString table;
    SplitPragmaTarget(TableName, dbPrefix, table);
    const auto info = TableInfo(dbPrefix, table);
    const QStringList pk = ReadPrimaryKeyColumns(*info);
    const auto indexList = GetRecordSet(QStringLiteral("pragma ") + dbPrefix +
                                        QStringLiteral("index_list(%1)").arg(QuoteIdentifier(table)));
    bool rowidAlias = false;
    // SQLite builds no index for a single INTEGER key that aliases the rowid, so index_list can't
    // show it and an unnamed definition is added instead. For "id INTEGER PRIMARY KEY" that is an
    // empty name, the field id and the options primary and unique. The test for an existing key
    // index comes first because some INTEGER keys do have one, for instance in a table WITHOUT
    // ROWID, and the key would then be listed twice.
    if (pk.size() == 1 && !HasPrimaryKeyIndex(dbPrefix, *indexList, pk))
        for (int row = 0; row < info->RecordCount() && !rowidAlias; ++row)
            if (SameTextAscii(info->GetValueByName(row, NameColumn), pk.first()) &&
                IsIntegerType(info->GetValueByName(row, QStringLiteral("type")))) {
                IndexDefs.Add(QString(), pk.first(), TIndexOptions(ixPrimary | ixUnique));
                rowidAlias = true;
            }
    for (int row = 0; row < indexList->RecordCount(); ++row) {
        TIndexOptions options =
            indexList->GetValueByName(row, QStringLiteral("unique")) == QLatin1StringView("1")
                ? TIndexOptions(ixUnique)
                : TIndexOptions(0);
        if (!pk.isEmpty() && !rowidAlias && IsPrimaryKeyIndex(dbPrefix, *indexList, row, pk))
            options |= ixPrimary;
        const QString name = indexList->GetValueByName(row, NameColumn);
        // Rows of index_info hold the place in the index, the column's number in the table and its
        // name, so index 2, counted from 0, picks the name. An index on a and b is stored as
        // "a;b".
        QStringList fields;
        GetColumnValues(QStringLiteral("pragma ") + dbPrefix +
                            QStringLiteral("index_info(%1)").arg(QuoteIdentifier(name)),
                        fields, 2);
        IndexDefs.Add(name, fields.join(u';'), options);
    }
}

void TDLSQLiteDatabase::GetIndexes(const QString& TableName, TIndexRecordArray& IndexRecs)
{
    QString dbPrefix;
    QString table;
    SplitPragmaTarget(TableName, dbPrefix, table);
    const auto info = TableInfo(dbPrefix, table);
    const QStringList pk = ReadPrimaryKeyColumns(*info);
    bool rowidAlias = false;
    if (pk.size() == 1)
        for (int row = 0; row < info->RecordCount(); ++row)
            if (info->GetValueByName(row, NameColumn) == pk.first() &&
                IsIntegerType(info->GetValueByName(row, QStringLiteral("type"))))
                rowidAlias = true;
    const auto indexList = GetRecordSet(QStringLiteral("pragma ") + dbPrefix + QStringLiteral("index_list(") +
                                        QuoteIdentifier(table) + u')');
    // An INTEGER key counts as having no index only if index_list shows none for it. In that case
    // the primary record below keeps its empty name.
    const bool aliasWithoutIndex = rowidAlias && !HasPrimaryKeyIndex(dbPrefix, *indexList, pk);
    TIndexRecordArray records;
    // The key's record goes in first, without a name, so that the loop can reach it through
    // front() and a key with no index is still reported.
    if (!pk.isEmpty())
        records.push_back({QString(), TIndexOptions(ixPrimary | ixUnique)});
    for (int row = 0; row < indexList->RecordCount(); ++row) {
        const QString name = indexList->GetValueByName(row, NameColumn);
        // The first index found to belong to the key gives its name to the waiting record instead
        // of adding a second one. Once the name is set, later indexes are listed as ordinary ones.
        // Testing pk first also ensures that front() exists.
        if (!pk.isEmpty() && !aliasWithoutIndex && records.front().IndexName.isEmpty() &&
            IsPrimaryKeyIndex(dbPrefix, *indexList, row, pk)) {
            records.front().IndexName = name;
            continue;
        }
        records.push_back(
            {name, indexList->GetValueByName(row, QStringLiteral("unique")) == QLatin1StringView("1")
                       ? TIndexOptions(ixUnique)
                       : TIndexOptions(0)});
    }
    // The leading digit puts the primary key ahead of all other indexes, which then follow by
    // name. A key index named Z_key compares as "0Z_key" and so comes before "1A_idx".
    const auto sortKey = [](const TIndexRecord& record) {
        return ((record.Options & ixPrimary) ? QStringLiteral("0") : QStringLiteral("1")) + record.IndexName;
    };
    std::stable_sort(records.begin(), records.end(),
                     [&sortKey](const TIndexRecord& a, const TIndexRecord& b) {
                         return LocaleCompareText(sortKey(a), sortKey(b)) < 0;
                     });
    IndexRecs = std::move(records);
}

void TDLSQLiteDatabase::GetIndexFields(const QString& TableName, const QString& IndexName,
                                       QStringList& Fields)
{
    QString dbPrefix;
    QString table;
    SplitPragmaTarget(TableName, dbPrefix, table);
    // An empty name means the primary key, matching the unnamed entries that UpdateIndexDefs and
    // GetIndexes produce for a key without an index. Columns are appended in key order and the
    // list is not cleared.
    if (IndexName.isEmpty()) {
        const auto info = TableInfo(dbPrefix, table);
        const QStringList pk = ReadPrimaryKeyColumns(*info);
        for (const QString& column : pk) {
            // An empty entry is a place in the key that no row filled, and the list ends before
            // it.
            if (column.isEmpty())
                break;
            Fields.append(column);
        }
        // A table that has columns is fully answered here, even if it has no key and nothing was
        // appended.
        if (info->RecordCount() > 0)
            return;
    }
    GetColumnValues(QStringLiteral("pragma ") + dbPrefix + QStringLiteral("index_info(") +
                        QuoteIdentifier(IndexName) + u')',
                    Fields, 2);
}

// --- Field records of statements ------------------------------------------------------

void TDLSQLiteDatabase::GetFieldRecs(const TDataSet* DataSet, TSQLiteSQLHandle& SQLHandle,
                                     TFieldRecordArray& Fields)
{
    Fields.clear();
    sqlite3_stmt* stmt = SQLHandle.Handle();
    // A handle without a compiled statement gives an empty array, not an error.
    if (!stmt)
        return;
    TSQLite3Driver& driver = Driver();
    const int columns = driver.sqlite3_column_count(stmt);
    Fields.resize(std::size_t(columns));
    for (int i = 0; i < columns; ++i) {
        TFieldRecord& field = Fields[std::size_t(i)];
        // The fallback for columns without a declared type, such as expressions. It stays in force
        // unless a dataset field or a declared type replaces it below.
        field.DataType = ftWideString;
        field.FullSQLType = Utf16Text(driver.sqlite3_column_decltype16(stmt, i));
        field.OriginalFieldName = Utf16Text(driver.sqlite3_column_name16(stmt, i));
        // Looks only at the columns before this one, whose names are already final, so each new
        // name is made to differ from all of those.
        const auto taken = [&Fields, i](const QString& name) {
            for (int j = 0; j < i; ++j)
                if (LocaleCompareText(Fields[std::size_t(j)].FieldName, name) == 0)
                    return true;
            return false;
        };
        field.FieldName = field.OriginalFieldName;
        // Three columns named id become id, id_1 and id_2: the third finds id taken, then id_1,
        // and stops at id_2. OriginalFieldName keeps the name SQLite gave.
        for (int k = 1; taken(field.FieldName); ++k)
            field.FieldName = QStringLiteral("%1_%2").arg(field.OriginalFieldName).arg(k);
    }
    // A null DataSet, as GetFieldsFromSQL passes, fails this cast as well, so Required and
    // Generated then keep their defaults.
    if (const auto* table = dynamic_cast<const IDLTableDataSet*>(DataSet)) {
        TFieldRecordArray columns;
        GetFields(table->TableName(), columns);
        for (TFieldRecord& field : Fields) {
            const auto column = std::find_if(columns.begin(), columns.end(), [&field](const TFieldRecord& c) {
                return c.FieldName == field.FieldName;
            });
            field.Required = column != columns.end() && column->Required;
            // The statement returned a column that table_info doesn't list, and
            // InitializeFieldDefs makes it read-only. Required is false for it too, so nobody is
            // asked to fill in a rowid.
            field.Generated = column == columns.end();
        }
    }
    for (TFieldRecord& field : Fields) {
        // Marks the scale as not given, until a field or the declared type supplies one.
        field.Scale = -1;
        // A field that already exists in the dataset outranks the declared type. The lookup uses
        // the name made unique above, so the renaming has to be finished first.
        const TField* source = DataSet ? DataSet->FindField(field.FieldName) : nullptr;
        if (source) {
            field.DataType = source->DataType();
            field.Size = source->Size();
            if (const auto* number = dynamic_cast<const TFloatField*>(source))
                field.Precision = number->Precision();
            if (const auto* number = dynamic_cast<const TDLFloatField*>(source))
                field.Scale = number->Scale();
            else if (const auto* money = dynamic_cast<const TDLCurrencyField*>(source))
                field.Scale = money->Scale();
            // Skips the declared type altogether, so SQLType stays unset and the precision taken
            // from the field isn't overwritten by the size.
            continue;
        }
        if (!field.FullSQLType.isEmpty()) {
            SQLStrToDataType(field.FullSQLType, field.DataType, field.Size, field.Scale);
            QString size;
            QString scale;
            SQLStrToDataType(field.FullSQLType, field.SQLType, size, scale);
        }
        // The type mappings return no separate precision, so the declared size serves as both.
        field.Precision = field.Size;
    }
}

void TDLSQLiteDatabase::GetFieldsFromSQL(const QString& SQL, TFieldRecordArray& Fields)
{
    CheckConnected();
    // The handle lives only for this call, and the records copy what they need from it. Prepare
    // must run before GetFieldRecs, which reads the compiled statement and would otherwise return
    // nothing. Without a dataset, types come from the declarations alone.
    TOwned<TSQLiteSQLHandle> handle = CreateSQLHandle(SQL);
    Prepare(*handle);
    GetFieldRecs(nullptr, *handle, Fields);
}
