// The dataset over one table or view: it writes its own SELECT from the table name, the
// chosen order, a master row, the filter and a row limit, and creates, empties and drops
// its table. The text builders below are what the dataset's statement is made of; they
// take no dataset state, so each piece can be checked on its own. Main thread.
#pragma once

#include "Kiv.SQLite3.SQLDataSet.h"

#include "Kiv.Data.DataLink.h"
#include "Kiv.Data.DataSet.h"
#include "Kiv.Data.FieldDefs.h"

#include "Kiv.System.Variants.h"

#include <QString>
#include <QStringList>

#include <functional>

class TDLSQLiteDatabase;
class TField;

// --- Statement pieces ------------------------------------------------------------------

// The ORDER BY list of fieldNames (";"-separated, items trimmed, quotes protect): each name
// quoted, joined by ", ", followed by " DESC" when descFields names it (letter case of
// ASCII letters ignored). Empty for an empty list.
[[nodiscard]] QString IndexFieldsOrderText(const QString& fieldNames, const QString& descFields = QString());

// One term of a master-detail condition: "(" quoted detail " IS NULL " ")" when the master
// field is NULL, else "(" quoted detail " = " literal ")". The literal is the master's
// stored value as the engine reads it back (digits, a float, an x'..' blob, a string
// literal with inner quotes doubled), so detail columns of any affinity match; a type with
// no literal form falls back to its text in single quotes.
[[nodiscard]] QString MasterDetailTerm(const QString& detailField, TField* masterField);

// "\r\n LIMIT <offset>, <limit> " when limit >= 0 or offset > 0, else empty: a limit of -1
// with an offset leaves the rows unlimited.
[[nodiscard]] QString LimitClauseText(int offset, int limit);

// The table dataset's statement from its pieces: the base SELECT; the master condition
// (its terms, " WHERE " before the first and " AND " before the others); the filter
// condition after it on a new line (as "\r\n AND (...)", or "\r\n WHERE ..." alone); the
// order on a new line as "\r\n ORDER BY ..."; then the limit clause.
[[nodiscard]] QString JoinTableSelectText(const QString& baseSQL, const QStringList& masterTerms,
                                          const QString& filterCondition, const QString& order,
                                          const QString& limitClause);

// The CREATE TABLE statement of the definitions, followed by one CREATE [UNIQUE] INDEX per
// index definition that is not the primary one; each statement ends with ";". The first
// primary definition becomes the table's PRIMARY KEY. tableName may carry a schema
// ("main" when it has none). A definition named rowid, _rowid_ or oid is left out unless
// hasFieldObject(name) says the dataset shows a real column of that name. Index columns
// get COLLATE NOCASE when the definition's CaseInsFields names them and DESC when its
// DescFields does. A field definition's scale is written only when it is above 0 (the
// SQL datasets' definitions start at -1 for "no scale"). A STRICT table takes the one
// type name the engine allows for each field type (INTEGER, REAL, TEXT, BLOB or ANY) and no
// size, since it refuses any other. Raises nothing itself.
[[nodiscard]] QString CreateTableScript(const TDLSQLiteDatabase& db, const QString& tableName,
                                        const TFieldDefs& fieldDefs, const TIndexDefs& indexDefs,
                                        bool withoutRowID, bool strict,
                                        const std::function<bool(const QString&)>& hasFieldObject);

// --- Searching through the engine ---------------------------------------------------------

// An SQL condition that every row holds whose field would compare equal to value in a record
// search (Locate, Lookup), or empty when the engine cannot tell. The condition may hold for
// rows that do not match (a stored class other than the field's, a text longer than the
// field reads), never the other way round, so "no row holds it" means "no record matches".
// Answered for 64-bit integer fields searched with an integer, wide text fields searched
// with a text, and NULL; storedAsInteger says the column always holds integers (the rowid
// and its alias), which keeps the condition a plain key lookup.
[[nodiscard]] QString LocateCandidateCondition(const TField& field, const TVariant& value,
                                               TLocateOptions options, bool storedAsInteger);

// --- The table dataset ---------------------------------------------------------------------

class TDLTable : public TDLSQLDataSet, public IDLTableDataSet
{
public:
    TDLTable();
    ~TDLTable() override;

    // --- Virtual operations this class adds -------------------------------------------
    // Writes the dataset's SELECT from the table, the fields, the master row, the filter,
    // the order and the limit; it becomes the SQL text and the current statement.
    virtual void BuildSelectSQL();

    // --- Properties ----------------------------------------------------------------------
    [[nodiscard]] QString TableName() const override { return FTableName; }
    // The dataset must be closed; clears the order and the statement.
    void SetTableName(const QString& value);
    [[nodiscard]] QString IndexName() const { return FFieldsIndex ? QString() : FIndexName; }
    void SetIndexName(const QString& value);
    [[nodiscard]] QString IndexFieldNames() const { return FFieldsIndex ? FIndexName : QString(); }
    void SetIndexFieldNames(const QString& value);
    [[nodiscard]] const QString& DescFields() const { return FDescFields; }
    void SetDescFields(const QString& value);
    [[nodiscard]] bool DefaultIndex() const { return FDefaultIndex; }
    void SetDefaultIndex(bool value) { FDefaultIndex = value; }
    [[nodiscard]] QString MasterFields() const { return FMasterLink.FieldNames(); }
    void SetMasterFields(const QString& value);
    [[nodiscard]] TDataSource* MasterSource() const { return FMasterLink.DataSource(); }
    // Raises "Circular reference" for a source that leads back to this dataset.
    void SetMasterSource(TDataSource* value);
    [[nodiscard]] TMasterDataLink& MasterLink() { return FMasterLink; }
    [[nodiscard]] bool StoreDefs() const { return FStoreDefs; }
    void SetStoreDefs(bool value) { FStoreDefs = value; }
    [[nodiscard]] const QString& PrimaryIndexFields() const { return FPrimaryIndexFields; }
    [[nodiscard]] int Offset() const { return FOffset; }
    void SetOffset(int value);
    [[nodiscard]] int Limit() const { return FLimit; }
    void SetLimit(int value);
    [[nodiscard]] bool ShowRowID() const { return FShowRowID; }
    void SetShowRowID(bool value);
    [[nodiscard]] bool IsWithoutRowID() const { return FIsWithoutRowID; }
    void SetIsWithoutRowID(bool value) { FIsWithoutRowID = value; }
    [[nodiscard]] bool IsStrict() const { return FIsStrict; }
    void SetIsStrict(bool value) { FIsStrict = value; }
    // Open, or the table exists on the connection.
    [[nodiscard]] bool Exists() const;

    // --- Indexes and detail fields ---------------------------------------------------------
    // Reads the index definitions of the table and the primary index's fields.
    void UpdateIndexDefs();
    void GetIndexNames(QStringList& list);
    [[nodiscard]] int IndexFieldCount();
    // "Index field missing" past the order's fields; the field-not-found error when the
    // dataset has no field of that name.
    [[nodiscard]] TField* GetIndexField(int index);
    void SetIndexField(int index, const TVariant& value);
    void GetDetailLinkFields(std::vector<TField*>& masterFields, std::vector<TField*>& detailFields);

    // --- The table itself ----------------------------------------------------------------
    // Creates the table of the field and index definitions (built from the fields when
    // there are none); the dataset must be closed. Engine errors propagate.
    void CreateTable();
    // Drops the table; the dataset must be closed.
    void DeleteTable();
    // Deletes every row; an open dataset is closed first and opened again afterwards.
    void EmptyTable();

    // --- The data layer's operations ---------------------------------------------------------
    void Initialize() override;
    void ResetInitialized() override;
    [[nodiscard]] bool GetServerFilter() const override;
    void PrepareFieldDefs() override;
    [[nodiscard]] TDataSource* GetDataSource() const override { return FMasterLink.DataSource(); }

protected:
    void InternalOpen() override;
    void InternalClose() override;
    void InternalInitFieldDefs() override;
    void DoOnNewRecord() override;
    // Asks the engine whether any row of the statement may match, and where the first
    // one is when the statement is the table in rowid order.
    [[nodiscard]] TLocateAnswer LocateInSource(const std::vector<TField*>& fields,
                                               const std::vector<TVariant>& keyValues, TLocateOptions options,
                                               int& recNo) override;

private:
    [[nodiscard]] QStringList IndexFieldItems();
    [[nodiscard]] QString OrderText();
    [[nodiscard]] QString ServerFilterCondition() const;
    void ChangeOrder(const QString& indexName, bool fieldsIndex);
    void RefreshIfOpen();
    void MasterChanged();
    void MasterDisabled();
    [[nodiscard]] bool FirstDefIsRowId();

    QString FTableName;
    bool FFieldsIndex = false;
    QString FIndexName;
    bool FDefaultIndex = true;
    TMasterDataLink FMasterLink;
    QStringList FMasterFieldsList;
    QStringList FDetailFieldsList;
    bool FStoreDefs = false;
    QString FPrimaryIndexFields;
    int FOffset = 0;
    int FLimit = -1;
    QString FDescFields;
    bool FShowRowID = false;
    bool FIsWithoutRowID = false;
    bool FIsStrict = false;
    QString FFilterCondition;    // the filter as SQL in the last statement built; empty: local
    bool FFilterDecided = false; // FFilterCondition belongs to the current filter
};
