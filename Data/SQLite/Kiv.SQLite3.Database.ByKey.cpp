// Writing one record of a dataset back to its table through the record's key: the key
// where-clause, inserts from three kinds of source, updates of the modified fields and
// deletes, each checked against the rows it really reached.
#include "Kiv.SQLite3.Database.h"

#include "Kiv.SQLite3.DataSetData.h"
#include "Kiv.SQLite3.InfoRecs.h"
#include "Kiv.SQLite3.SQLDataSet.h"

#include "Kiv.Data.Identifier.h"
#include "Kiv.DataSet.h"
#include "Kiv.DbCommon.Intf.h"
#include "Kiv.System.Logging.h"
#include "Kiv.System.ScopeExit.h"

#include <algorithm>

namespace {

// The savepoint every keyed write runs in, so a write that reached the wrong rows can
// be taken back whole.
const QString WriteSavepoint = QStringLiteral("dorvane_keyed_write");

bool IsWideTextType(TFieldType type)
{
    return type == ftWideString || type == ftWideMemo;
}

// Whether a field takes part in writes: data fields only, never the data layer's own
// record-number field.
bool IsWrittenField(const TField* field)
{
    return field->FieldKind() == fkData && !IsRecordIndexField(field);
}

// The columns and parameters of one INSERT, in column order, with the signature its text
// is kept by.
class TInsertStatement
{
public:
    explicit TInsertStatement(const QString& tableName) : FSignature(u'N' + tableName + u'\0') {}

    TParam& Add(const QString& column)
    {
        FColumns.append(column);
        FSignature += column;
        FSignature += u'\0';
        return FParams.CreateParam(ftUnknown, QString(), ptInput);
    }

    [[nodiscard]] const QString& Signature() const { return FSignature; }
    [[nodiscard]] const QStringList& Columns() const { return FColumns; }
    [[nodiscard]] const TParams& Params() const { return FParams; }

private:
    QString FSignature;
    QStringList FColumns;
    TParams FParams;
};

// FieldToParam for the fields of one dataset's current record: the dataset's kind and its
// active record are looked up once, not once per field. Valid while that record stays active.
class TCurrentRecordParams
{
public:
    explicit TCurrentRecordParams(const TDataSet& dataSet)
        : FSQLDataSet(dynamic_cast<const TDLSQLDataSet*>(&dataSet)),
          FRecord(FSQLDataSet ? dynamic_cast<const TDLSQLiteRecData*>(GetActiveRecData(FSQLDataSet))
                              : nullptr)
    {}

    void FieldToParam(const TField& field, TParam& param) const
    {
        if (!FRecord || field.DataSet() != FSQLDataSet) {
            ::FieldToParam(field, param);
            return;
        }
        // As FieldToParam gives an SQL dataset's value: as stored, whatever the field's type.
        const TVariant value = FRecord->GetActualValue(&field);
        param.SetDataType(VariantToParamDataType(value));
        param.SetValue(value);
        param.SetSize(field.DataSize());
    }

    // The active record of an SQL dataset, else null.
    [[nodiscard]] const TDLSQLiteRecData* Record() const { return FRecord; }

private:
    const TDLSQLDataSet* FSQLDataSet;
    const TDLSQLiteRecData* FRecord;
};

// A field's parameter in an insert, as wide text turned into plain text when the
// connection's type mappings cannot take wide text.
void FieldToInsertParam(const TDLSQLiteDatabase& db, const TCurrentRecordParams& values, const TField& field,
                        TParam& param)
{
    values.FieldToParam(field, param);
    if (!param.IsNull() && IsWideTextType(param.DataType()) && !db.SupportsDataType(param.DataType())) {
        param.SetDataType(ftString);
        param.SetValue(TVariant(field.AsString()));
    }
}

QString InsertText(const QString& tableName, const QStringList& columns)
{
    QString names;
    QString values;
    for (const QString& column : columns) {
        if (!names.isEmpty()) {
            names += QStringLiteral(", ");
            values += QStringLiteral(", ");
        }
        names += QuoteIdentifier(column);
        values += u'?';
    }
    return QStringLiteral("insert into %1(%2) values(%3)").arg(QuoteQualifiedName(tableName), names, values);
}

QString NotFoundMessage(bool update)
{
    return update ? QStringLiteral("The row to change was not found; it may have been changed or deleted "
                                   "elsewhere.")
                  : QStringLiteral("The row to delete was not found; it may have been changed or deleted "
                                   "elsewhere.");
}

QString SeveralRowsMessage(bool update)
{
    return update ? QStringLiteral("The key matches more than one row, so the change was not written.")
                  : QStringLiteral("The key matches more than one row, so no row was deleted.");
}

// Whether a key can be a rowid name at all, before the table is asked.
bool IsRowIDName(const QString& key)
{
    for (const char* name : {"rowid", "_rowid_", "oid"})
        if (key.compare(QLatin1StringView(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

QString TDLSQLiteDatabase::GetKeyWhereClause(const TDLDataSet& DataSet)
{
    TParams params;
    return GetKeyWhereClause(DataSet, params);
}

template <typename TBuild>
QString TDLSQLiteDatabase::KeyedText(const QString& Signature, TBuild Build)
{
    constexpr qsizetype MaxKeyedTexts = 256;
    const auto found = FKeyedTexts.constFind(Signature);
    if (found != FKeyedTexts.constEnd())
        return *found;
    QString text = Build();
    if (FKeyedTexts.size() >= MaxKeyedTexts)
        FKeyedTexts.clear();
    FKeyedTexts.insert(Signature, text);
    return text;
}

QString TDLSQLiteDatabase::GetKeyWhereClause(const TDLDataSet& DataSet, TParams& Params)
{
    const int first = Params.Count();
    OldFieldsToParams(DataSet, DataSet.KeyFieldNames(), Params);
    const QString& origins = DataSet.OriginKeyFieldNames();
    if (origins.isEmpty())
        return {};
    // The text follows the key's columns and which of its old values are null.
    QString signature;
    signature.reserve(origins.size() + Params.Count() - first + 2);
    signature += u'W';
    signature += origins;
    signature += u'\0';
    for (int i = first; i < Params.Count(); ++i)
        signature += Params[i].IsNull() ? u'n' : u'v';
    return KeyedText(signature, [&origins, &Params, first] {
        int n = first;
        QString result;
        qsizetype pos = 0;
        while (pos < origins.size()) {
            const QString column = ExtractListItem(origins, pos);
            Assert(n < Params.Count(), QStringLiteral("The key names more table columns than dataset fields"),
                   "Kiv.SQLite3.Database");
            result += result.isEmpty() ? QStringLiteral("where ") : QStringLiteral(" and ");
            result += QuoteIdentifier(column);
            result += Params[n].IsNull() ? QStringLiteral(" is ?") : QStringLiteral(" = ?");
            ++n;
        }
        return result;
    });
}

void TDLSQLiteDatabase::InsertCurrentRecord(TDataSet& DataSet, const QString& TableName, bool InsertNulls,
                                            const QString& SkipField)
{
    (void)InsertNulls;
    TInsertStatement insert(TableName);
    const TCurrentRecordParams values(DataSet);
    for (int i = 0; i < DataSet.FieldCount(); ++i) {
        const TField* field = DataSet.Fields(i);
        if (!IsWrittenField(field) ||
            (!SkipField.isEmpty() && field->FieldName().compare(SkipField, Qt::CaseInsensitive) == 0))
            continue;
        FieldToInsertParam(*this, values, *field, insert.Add(field->FieldName()));
    }
    RunKeyedInsert(TableName, insert.Signature(), insert.Columns(), insert.Params());
}

void TDLSQLiteDatabase::InsertCurrentRecord(const IKivDataSet& DataSet, const QString& TableName,
                                            bool InsertNulls)
{
    (void)InsertNulls;
    TInsertStatement insert(TableName);
    for (const IKivField* field : DataSet.GetFields()) {
        TParam& param = insert.Add(field->GetFieldName());
        param.SetDataType(field->GetDataType());
        param.SetValue(field->GetAsVariant());
        if (!param.IsNull() && IsWideTextType(param.DataType()) && !SupportsDataType(param.DataType())) {
            param.SetDataType(ftString);
            param.SetValue(TVariant(param.Value().IsEmpty() ? QString() : param.Value().AsString()));
        }
    }
    RunKeyedInsert(TableName, insert.Signature(), insert.Columns(), insert.Params());
}

void TDLSQLiteDatabase::InsertCurrentRecord(TDLDataSet& DataSet, const QString& TableName, bool InsertNulls)
{
    // A record read from the table may hold cut values; they are completed first, so the
    // copy is whole.
    if (DataSet.State() != dsEdit && DataSet.State() != dsInsert) {
        for (int i = 0; i < DataSet.FieldCount(); ++i)
            DataSet.RequestFullData(DataSet.Fields(i));
    }
    const TCurrentRecordParams values(DataSet);
    const TDLRecData* record = values.Record() ? values.Record() : GetActiveRecData(&DataSet);
    FitRowPlan(FInsertPlan, TRowPlanKind::Insert, DataSet, TableName);
    // A field without a value leaves its column to the column's default; the text follows
    // which of the fields are written.
    QString written(qsizetype(FInsertPlan.Fields.size()), u'-');
    TParams params;
    for (std::size_t i = 0; i < FInsertPlan.Fields.size(); ++i) {
        const TField* field = FInsertPlan.Fields[i];
        if (!InsertNulls && !(record && record->GetHasData(field)))
            continue;
        written[qsizetype(i)] = u'+';
        FieldToInsertParam(*this, values, *field, params.CreateParam(ftUnknown, QString(), ptInput));
    }
    if (params.Count() == 0)
        throw Exception(QStringLiteral("Could not insert empty record"));
    auto text = FInsertPlan.Texts.constFind(written);
    if (text == FInsertPlan.Texts.constEnd()) {
        QStringList columns;
        for (qsizetype i = 0; i < written.size(); ++i)
            if (written[i] == u'+')
                columns.append(FInsertPlan.Names[i]);
        text = FInsertPlan.Texts.insert(written, InsertText(TableName, columns));
    }
    // A copy: the change handlers the insert runs may write through another dataset.
    const QString sql = *text;
    RunInsert(TableName, sql, params);
}

void TDLSQLiteDatabase::InsertDataSet(TDataSet& DataSet, const QString& TableName, bool InsertNulls,
                                      const QString& SkipField)
{
    DataSet.First();
    while (!DataSet.Eof()) {
        InsertCurrentRecord(DataSet, TableName, InsertNulls, SkipField);
        DataSet.Next();
    }
}

void TDLSQLiteDatabase::PerformInsert(TDLDataSet& DataSet, const QString& TableName)
{
    const auto* sqlDataSet = dynamic_cast<const TDLSQLDataSet*>(&DataSet);
    InsertCurrentRecord(DataSet, TableName, sqlDataSet && sqlDataSet->InsertNulls());
}

void TDLSQLiteDatabase::PerformUpdate(TDLDataSet& DataSet, const QString& TableName)
{
    TParams keyParams;
    const QString where = GetKeyWhereClause(DataSet, keyParams);
    if (where.isEmpty())
        throw Exception(QStringLiteral("Cannot update a read-only dataset"));
    const TDLRecData* record = GetActiveRecData(&DataSet);
    if (!record)
        return;
    // The statement follows the target, the key and the columns written.
    QString signature = u'U' + TableName + u'\0' + where + u'\0';
    TParams params;
    const TCurrentRecordParams values(DataSet);
    for (int i = 0; i < DataSet.FieldCount(); ++i) {
        const TField* field = DataSet.Fields(i);
        if (!IsWrittenField(field) || !record->GetModified(field))
            continue;
        signature += FieldOriginOrName(*field);
        signature += u'\0';
        TParam& param = params.CreateParam(ftUnknown, QString(), ptInput);
        values.FieldToParam(*field, param);
        if (!field->IsNull() && IsWideTextType(field->DataType()) && !SupportsDataType(field->DataType()))
            param.SetValue(TVariant(field->AsString()));
    }
    if (params.Count() == 0)
        return;
    const QString sql = KeyedText(signature, [&DataSet, record, &TableName, &where] {
        QString assignments;
        for (int i = 0; i < DataSet.FieldCount(); ++i) {
            const TField* field = DataSet.Fields(i);
            if (!IsWrittenField(field) || !record->GetModified(field))
                continue;
            if (!assignments.isEmpty())
                assignments += QStringLiteral(", ");
            assignments += QuoteIdentifier(FieldOriginOrName(*field)) + QStringLiteral(" = ?");
        }
        return QStringLiteral("update %1 set %2 %3").arg(QuoteQualifiedName(TableName), assignments, where);
    });
    OldFieldsToParams(DataSet, DataSet.KeyFieldNames(), params);
    ExecuteKeyedWrite(TKeyedWrite::Update, TableName, sql, params, where, keyParams,
                      KeyIsRowID(DataSet, TableName));
}

void TDLSQLiteDatabase::PerformDelete(TDLDataSet& DataSet, const QString& TableName)
{
    TParams params;
    const QString where = GetKeyWhereClause(DataSet, params);
    if (where.isEmpty())
        throw Exception(QStringLiteral("Cannot update a read-only dataset"));
    const QString sql = KeyedText(u'D' + TableName + u'\0' + where, [&TableName, &where] {
        return QStringLiteral("delete from %1 %2").arg(QuoteQualifiedName(TableName), where);
    });
    ExecuteKeyedWrite(TKeyedWrite::Delete, TableName, sql, params, where, params,
                      KeyIsRowID(DataSet, TableName));
}

void TDLSQLiteDatabase::RunKeptWrite(const QString& SQL, const TParams& Params)
{
    TSQLiteSQLHandle& handle = KeptStatement(SQL);
    const TScopeExit reset([&handle]() noexcept { handle.Reset(); });
    (void)RunKeptStatement(handle, &Params);
}

void TDLSQLiteDatabase::RunKeyedInsert(const QString& TableName, const QString& Signature,
                                       const QStringList& Columns, const TParams& Params)
{
    if (Columns.isEmpty())
        throw Exception(QStringLiteral("Could not insert empty record"));
    RunInsert(TableName,
              KeyedText(Signature, [&TableName, &Columns] { return InsertText(TableName, Columns); }),
              Params);
}

void TDLSQLiteDatabase::RunInsert(const QString& TableName, const QString& SQL, const TParams& Params)
{
    // One change notification for the insert, as for the other keyed writes.
    DisableChangeNotifications();
    bool written = false;
    const TScopeExit notify([&] { EndKeyedWriteNotifications(TableName, written); });
    RunKeptWrite(SQL, Params);
    written = true;
}

bool TDLSQLiteDatabase::KeyedTargetIsView(const QString& TableName)
{
    const auto found = FKeyedTargets.constFind(TableName);
    if (found != FKeyedTargets.constEnd())
        return found->View;
    // Asked first, stored after: the question runs statements of its own.
    const bool view = ViewExists(TableName);
    FKeyedTargets[TableName].View = view;
    return view;
}

QStringList TDLSQLiteDatabase::KeyedTargetRowIDNames(const QString& TableName)
{
    const auto found = FKeyedTargets.constFind(TableName);
    if (found != FKeyedTargets.constEnd() && found->RowIDNamesKnown)
        return found->RowIDNames;
    const bool view = KeyedTargetIsView(TableName);
    QStringList names;
    GetRowIDFields(TableName, names);
    TKeyedTarget& target = FKeyedTargets[TableName];
    target.View = view;
    target.RowIDNames = names;
    target.RowIDNamesKnown = true;
    return names;
}

bool TDLSQLiteDatabase::KeyIsRowID(const TDLDataSet& DataSet, const QString& TableName)
{
    const QString& origins = DataSet.OriginKeyFieldNames();
    qsizetype pos = 0;
    const QString column = ExtractListItem(origins, pos);
    if (column.isEmpty() || pos < origins.size())
        return false;
    const QStringList names = KeyedTargetRowIDNames(TableName);
    return std::any_of(names.begin(), names.end(),
                       [&column](const QString& name) { return SameIdentifier(name, column); });
}

void TDLSQLiteDatabase::ExecuteKeyedWrite(TKeyedWrite Kind, const QString& TableName, const QString& SQL,
                                          const TParams& Params, const QString& KeyWhere,
                                          const TParams& KeyParams, bool RowIDKey)
{
    const bool update = Kind == TKeyedWrite::Update;
    // A failing statement takes back its own changes; only a write that reached several
    // rows needs the savepoint to be taken back.
    const bool view = KeyedTargetIsView(TableName);
    const bool savepoint = view || !RowIDKey;
    // One change notification for the whole write, not one per statement.
    DisableChangeNotifications();
    bool written = false;
    const TScopeExit notify([&] { EndKeyedWriteNotifications(TableName, written); });
    if (savepoint)
        RunKeptWrite(QStringLiteral("savepoint ") + WriteSavepoint, TParams());
    try {
        std::int64_t rows = 0;
        // The engine does not count the rows that INSTEAD OF triggers write, so the
        // rows of a view are counted before anything is written.
        if (view) {
            const QString count = KeyedText(u'C' + TableName + u'\0' + KeyWhere, [&TableName, &KeyWhere] {
                return QStringLiteral("select count(*) from %1 %2")
                    .arg(QuoteQualifiedName(TableName), KeyWhere);
            });
            {
                TSQLiteSQLHandle& handle = KeptStatement(count);
                const TScopeExit reset([&handle]() noexcept { handle.Reset(); });
                if (StepKeptStatement(handle, &KeyParams) == SQLITE_ROW)
                    rows = Driver().sqlite3_column_int64(handle.Handle(), 0);
            }
            if (rows == 1)
                RunKeptWrite(SQL, Params);
        } else {
            RunKeptWrite(SQL, Params);
            rows = GetChanges();
        }
        if (rows == 0)
            throw Exception(NotFoundMessage(update));
        if (rows > 1)
            throw Exception(SeveralRowsMessage(update));
    } catch (...) {
        try {
            if (savepoint) {
                RunKeptWrite(QStringLiteral("rollback to ") + WriteSavepoint, TParams());
                RunKeptWrite(QStringLiteral("release ") + WriteSavepoint, TParams());
            }
        } catch (const std::exception&) {
            // An engine error that ended the transaction took the savepoint with it.
        }
        throw;
    }
    if (savepoint)
        RunKeptWrite(QStringLiteral("release ") + WriteSavepoint, TParams());
    written = true;
}

void TDLSQLiteDatabase::EndKeyedWriteNotifications(const QString& TableName, bool Written)
{
    if (!Written) {
        try {
            EnableChangeNotifications();
        } catch (const std::exception&) {
            TLogging::LogDropped(QStringLiteral("the change check after a failed write"));
        }
        return;
    }
    // A keyed INSERT, UPDATE or DELETE changes no schema, and the data version moves only
    // for other connections' commits, which cannot land while this connection holds the
    // write lock its transaction took: from the second write on the same table in one
    // transaction, the total changes tell all that the full check would.
    if (FChangeLockCount == 1 && !FOpening && Connected() && InTransaction() &&
        !FKeyedWriteLockTable.isEmpty() && FKeyedWriteLockTable == TableName) {
        --FChangeLockCount;
        const qint64 total = GetTotalChanges();
        if (total != FTotalChanges) {
            FTotalChanges = total;
            DoChange();
        }
        return;
    }
    EnableChangeNotifications();
    if (FChangeLockCount == 0 && InTransaction())
        FKeyedWriteLockTable = TableName;
}

void TDLSQLiteDatabase::FitRowPlan(TRowPlan& Plan, TRowPlanKind Kind, const TDLDataSet& DataSet,
                                   const QString& TableName)
{
    const bool refresh = Kind == TRowPlanKind::Refresh;
    const auto takes = [refresh](const TField* field) {
        return IsWrittenField(field) && (refresh || !field->ReadOnly());
    };
    const auto fits = [&] {
        if (Plan.DataSet != &DataSet || Plan.TableName != TableName)
            return false;
        std::size_t n = 0;
        qsizetype name = 0;
        for (int i = 0; i < DataSet.FieldCount(); ++i) {
            TField* field = DataSet.Fields(i);
            if (!takes(field))
                continue;
            if (n >= Plan.Fields.size() || Plan.Fields[n] != field ||
                Plan.Names[name++] != FieldOriginOrName(*field) ||
                (refresh && Plan.Names[name++] != field->FieldName()))
                return false;
            ++n;
        }
        return n == Plan.Fields.size();
    };
    if (fits())
        return;
    Plan = TRowPlan();
    Plan.DataSet = &DataSet;
    Plan.TableName = TableName;
    for (int i = 0; i < DataSet.FieldCount(); ++i) {
        TField* field = DataSet.Fields(i);
        if (!takes(field))
            continue;
        Plan.Fields.push_back(field);
        Plan.Names.append(FieldOriginOrName(*field));
        if (refresh)
            Plan.Names.append(field->FieldName());
    }
}

bool TDLSQLiteDatabase::RefreshCurrentRecord(TDLDataSet& DataSet, const QString& TableName)
{
    // The columns read follow the dataset's fields; their text is built again only when the
    // fields are not those of the last re-read, so a run of posts builds none per row.
    FitRowPlan(FRefreshPlan, TRowPlanKind::Refresh, DataSet, TableName);
    if (FRefreshPlan.Fields.empty())
        return true;
    TParams params;
    QString where;
    const QString rowid = DataSet.State() == dsInsert ? KeyedTargetRowIDNames(TableName).value(0) : QString();
    if (!rowid.isEmpty()) {
        // The row just inserted is the one with the last insert rowid, whatever its key
        // fields hold: a key the engine assigned (rowid or INTEGER PRIMARY KEY left empty)
        // is not in the record yet.
        where = KeyedText(u'I' + rowid, [&rowid] {
            return QStringLiteral("where ") + QuoteIdentifier(rowid) + QStringLiteral(" = ?");
        });
        params.CreateParam(ftLargeint, QString(), ptInput).SetAsLargeInt(GetLastInsertRowID());
    } else {
        const QString& key = DataSet.KeyFieldNames();
        if (IsRowIDName(key) && IsRowIDField(TableName, key))
            where = QStringLiteral("where ") + QuoteIdentifier(key) + QStringLiteral(" = ?");
        else
            where = GetKeyWhereClause(DataSet);
        if (where.isEmpty())
            return true;
        FieldsToParams(DataSet, key, params);
    }
    auto text = FRefreshPlan.Texts.constFind(where);
    if (text == FRefreshPlan.Texts.constEnd()) {
        QString selectList;
        for (qsizetype i = 0; i < FRefreshPlan.Names.size(); i += 2) {
            if (!selectList.isEmpty())
                selectList += QStringLiteral(", ");
            selectList +=
                QuoteIdentifier(FRefreshPlan.Names[i]) + u' ' + QuoteIdentifier(FRefreshPlan.Names[i + 1]);
        }
        text = FRefreshPlan.Texts.insert(
            where,
            QStringLiteral("select %1 from %2 ").arg(selectList, QuoteQualifiedName(TableName)) + where);
    }
    TSQLiteSQLHandle& handle = KeptStatement(*text);
    const TScopeExit reset([&handle]() noexcept { handle.Reset(); });
    if (RunKeptStatement(handle, &params) != SQLITE_ROW)
        return false;
    if (auto* target = dynamic_cast<TDLSQLiteRecData*>(GetActiveRecData(&DataSet))) {
        // The step may have run handlers that re-read another dataset.
        const std::vector<TField*> fields =
            FRefreshPlan.DataSet == &DataSet ? FRefreshPlan.Fields : [&DataSet] {
                std::vector<TField*> written;
                for (int i = 0; i < DataSet.FieldCount(); ++i)
                    if (IsWrittenField(DataSet.Fields(i)))
                        written.push_back(DataSet.Fields(i));
                return written;
            }();
        LoadColumnValues(handle.Handle(), fields, target, true);
        // As a copied record: the values read count as changed.
        for (const TField* field : fields)
            target->SetModified(field, true);
    }
    handle.Reset();
    NoteRead();
    return true;
}

void TDLSQLiteDatabase::LoadField(TDLSQLDataSet& DataSet, TField& Field)
{
    CheckConnected();
    auto* record = dynamic_cast<TDLSQLiteRecData*>(GetActiveRecData(&DataSet));
    if (!record)
        return;
    const TFieldInfoRecs& fields = DataSet.FieldInfoRecs();
    const auto entry = std::find_if(fields.begin(), fields.end(), [&Field](const TFieldInfoRec& rec) {
        return rec.FinalName.compare(Field.FieldName(), Qt::CaseInsensitive) == 0;
    });
    const TTableInfoRecs& tables = DataSet.TableInfoRecs();
    if (entry == fields.end() || entry->TableIndex < 0 || std::size_t(entry->TableIndex) >= tables.size())
        return;
    const TTableInfoRec& table = tables[std::size_t(entry->TableIndex)];
    TParams params;
    const QString where = GetKeyWhereClause(DataSet, params);
    // Without a key any row could answer.
    if (where.isEmpty())
        return;
    const QString sql = QStringLiteral("select %1 from %2 %3")
                            .arg(QuoteSchemaAndName(entry->FieldName),
                                 JoinQualifiedName(table.DatabaseName, table.TableName), where);
    TOwned<TSQLiteSQLHandle> handle = CreateSQLHandle(sql);
    Prepare(*handle);
    BindParams(handle.get(), params);
    if (CheckResult(Driver().sqlite3_step(handle->Handle()), sql, &params) != SQLITE_ROW)
        return;
    LoadColumnValue(handle->Handle(), 0, &Field, record, true);
    // A record read without the cursor is no control's: telling them would have them
    // read it as the current one.
    if (!DataSet.InReadScope())
        DataSet.DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(&Field));
}
