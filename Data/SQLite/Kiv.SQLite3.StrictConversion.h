// Planning the rebuild of a table as a STRICT table: one pass over the table counts, per
// column, the values of each storage class and how many a STRICT column type would refuse,
// convert or damage; from that a type is proposed per column, the one reason that forbids
// the conversion is found, and the rebuild script is asked of the schema model's table
// editor through a small interface, as the schema model sits above this library.
#pragma once

#include "Kiv.SQLite3.ValueInfo.h"

#include "Kiv.System.SysUtils.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class TDLSQLiteDatabase;

// Counts over all rows of a table, for one column.
struct TStrictColumnCounts
{
    std::int64_t Rows = 0;
    std::int64_t Nulls = 0;
    std::int64_t Integers = 0;
    std::int64_t BigIntegers = 0; // beyond plus or minus 2^53
    std::int64_t Reals = 0;
    std::int64_t WholeReals = 0; // equal to their integer cast
    std::int64_t Texts = 0;
    std::int64_t NumericTexts = 0;
    std::int64_t IntegralTexts = 0;
    std::int64_t Blobs = 0;
};

// How many values a STRICT type would refuse, convert to another storage class, or convert
// with loss.
struct TStrictOutcome
{
    std::int64_t Refused = 0;
    std::int64_t Converted = 0;
    std::int64_t Damaged = 0;

    [[nodiscard]] bool Clean() const noexcept { return Refused == 0 && Converted == 0 && Damaged == 0; }
};

// "ANY", "INTEGER", "REAL", "TEXT", "BLOB"; empty for stNone.
[[nodiscard]] QString StrictTypeName(TSQLiteStrictType Type);

// The nine sums of one column's survey, each beginning with ", ", for the quoted column.
[[nodiscard]] QString StrictCountExpressions(const QString& QuotedColumn);

class TStrictColumnPlan : public TObject
{
public:
    TStrictColumnPlan(QString ColumnName, QString DeclaredType, bool IsPrimaryKey);

    [[nodiscard]] const QString& ColumnName() const noexcept { return FColumnName; }
    [[nodiscard]] const QString& DeclaredType() const noexcept { return FDeclaredType; }
    [[nodiscard]] TSQLiteAffinity Affinity() const noexcept { return FAffinity; }
    [[nodiscard]] bool IsPrimaryKey() const noexcept { return FIsPrimaryKey; }
    [[nodiscard]] const TStrictColumnCounts& Counts() const noexcept { return FCounts; }
    void SetCounts(const TStrictColumnCounts& Value) noexcept { FCounts = Value; }
    [[nodiscard]] TSQLiteStrictType Proposed() const noexcept { return FProposed; }
    void SetProposed(TSQLiteStrictType Value) noexcept { FProposed = Value; }

    [[nodiscard]] TStrictOutcome OutcomeFor(TSQLiteStrictType Type) const noexcept;
    [[nodiscard]] TStrictOutcome Outcome() const noexcept { return OutcomeFor(FProposed); }
    // The declared type's STRICT type, else its affinity's, when that one is clean;
    // otherwise ANY.
    [[nodiscard]] TSQLiteStrictType SuggestedType() const;

private:
    QString FColumnName;
    QString FDeclaredType;
    TSQLiteAffinity FAffinity;
    bool FIsPrimaryKey;
    TStrictColumnCounts FCounts;
    TSQLiteStrictType FProposed = stNone;
};

// A snapshot of one survey; the wizard may change each column's Proposed type after it.
class TStrictTablePlan : public TObject
{
public:
    TStrictTablePlan(QString DatabaseName, QString TableName);
    ~TStrictTablePlan() override;

    [[nodiscard]] const QString& DatabaseName() const noexcept { return FDatabaseName; } // empty: main
    [[nodiscard]] const QString& TableName() const noexcept { return FTableName; }
    [[nodiscard]] const std::vector<std::unique_ptr<TStrictColumnPlan>>& Columns() const noexcept
    {
        return FColumns;
    }
    TStrictColumnPlan& AddColumn(std::unique_ptr<TStrictColumnPlan> Column);
    [[nodiscard]] std::int64_t Rows() const noexcept { return FRows; }
    void SetRows(std::int64_t Value) noexcept { FRows = Value; }
    [[nodiscard]] bool AlreadyStrict() const noexcept { return FAlreadyStrict; }
    void SetAlreadyStrict(bool Value) noexcept { FAlreadyStrict = Value; }
    [[nodiscard]] const QString& Stopper() const noexcept { return FStopper; }
    void SetStopper(const QString& Value) { FStopper = Value; }

    // Empty when the conversion can run, else the one sentence that forbids it.
    [[nodiscard]] QString Reason() const;
    [[nodiscard]] bool CanConvert() const { return Reason().isEmpty(); }
    // Values (not rows) converted, and converted with loss, under the proposed types.
    [[nodiscard]] std::int64_t ConvertedRows() const noexcept;
    [[nodiscard]] std::int64_t DamagedRows() const noexcept;

private:
    QString FDatabaseName;
    QString FTableName;
    std::vector<std::unique_ptr<TStrictColumnPlan>> FColumns; // owned, in column order
    std::int64_t FRows = 0;
    bool FAlreadyStrict = false;
    QString FStopper;
};

// Surveys the table of the schema (empty: main) with one aggregate statement over all its
// columns. Throws the connection's engine error, for example on engines without
// pragma_table_list (below 3.37), where STRICT tables do not exist.
[[nodiscard]] TOwned<TStrictTablePlan> PlanStrictConversion(TDLSQLiteDatabase& Connection,
                                                            const QString& Schema, const QString& TableName);

// --- What the conversion needs of the schema model ---------------------------------------

// A table definition of the schema model, as the rebuild edits it.
class IStrictTableInfo
{
public:
    virtual ~IStrictTableInfo() = default;
    // The schema as the model names it (empty or "main" for the main database).
    [[nodiscard]] virtual QString SchemaName() const = 0;
    [[nodiscard]] virtual QString TableName() const = 0;
    // A copy the caller owns and edits.
    [[nodiscard]] virtual std::unique_ptr<IStrictTableInfo> Clone() const = 0;
    virtual void SetStrict(bool Value) = 0;
    // False when the table has no such column; else the column takes the type, with its
    // size, precision and scale emptied.
    virtual bool SetColumnType(const QString& ColumnName, const QString& SQLType) = 0;
};

// The schema model with its table editor.
class IStrictSchemaModel
{
public:
    virtual ~IStrictSchemaModel() = default;
    // The model's tables in list order; the model owns them.
    [[nodiscard]] virtual std::vector<IStrictTableInfo*> Tables() const = 0;
    // The table editor's change script from Source to Dest (a full rebuild, as the editor
    // decides), line by line.
    virtual void GetChangeSQL(const IStrictTableInfo& Source, const IStrictTableInfo& Dest,
                              QStringList& Lines) = 0;
};

// The first table of the model named Name without regard to case, in the schema (empty and
// "main" are the same schema); null when absent.
[[nodiscard]] IStrictTableInfo* FindSQLiteTableInfo(const IStrictSchemaModel& Model, const QString& Schema,
                                                    const QString& Name);

// Strict on, and every planned column the copy has takes its proposed type.
void ApplyStrictPlan(IStrictTableInfo& Table, const TStrictTablePlan& Plan);

// The rebuild script of the plan's table into Lines; false when the model has no table of
// that schema and name.
bool GetStrictConversionSQL(IStrictSchemaModel& Model, const TStrictTablePlan& Plan, QStringList& Lines);
