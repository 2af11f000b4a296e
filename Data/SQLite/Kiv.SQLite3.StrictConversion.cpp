/*
 * Plans and scripts the rebuild of an SQLite table as a STRICT one. PlanStrictConversion reads the
 * table's columns, counts the storage classes of their values in one query and proposes a type for
 * each column from those counts. The resulting plan then tells what stands in the way and how many
 * values would be converted or damaged. GetStrictConversionSQL applies the plan to a copy of the
 * table's definition and has the schema model write the statements that lead from one to the
 * other; nothing here runs them.
 */
#include "Kiv.SQLite3.StrictConversion.h"

#include "Kiv.SQLite3.Database.h"
#include "Kiv.SQLite3.RecordSet.h"

#include "Kiv.Data.Identifier.h"
#include "Kiv.Data.SQLLiterals.h"

#include <array>

namespace {

// Indexed directly by the enum value, so the order here must follow TSQLiteStrictType.
constexpr std::array<const char*, 6> StrictTypeNames{"", "ANY", "INTEGER", "REAL", "TEXT", "BLOB"};

// Integers beyond this are not exact as doubles.
constexpr const char* ExactDoubleLimit = "9007199254740992";

// A text counts as numeric when it converts to a real other than 0.0 or holds any digit:
// so "abc1" counts as numeric, and a rebuild that then refuses it fails inside its
// savepoint.
constexpr std::array<const char*, 9> CountExpressions{
    ", coalesce(sum(typeof(%1) = 'null'), 0)",
    ", coalesce(sum(typeof(%1) = 'integer'), 0)",
    ", coalesce(sum(typeof(%1) = 'integer' and (%1 > %2 or %1 < -%2)), 0)",
    ", coalesce(sum(typeof(%1) = 'real'), 0)",
    ", coalesce(sum(typeof(%1) = 'real' and %1 = cast(%1 as integer)), 0)",
    ", coalesce(sum(typeof(%1) = 'text'), 0)",
    ", coalesce(sum(typeof(%1) = 'text' and (cast(%1 as real) <> 0.0 or %1 glob '*[0-9]*')), 0)",
    ", coalesce(sum(typeof(%1) = 'text' and (cast(%1 as real) <> 0.0 or %1 glob '*[0-9]*') and "
    "cast(%1 as real) = round(cast(%1 as real))), 0)",
    ", coalesce(sum(typeof(%1) = 'blob'), 0)",
};

// Blanks around the text are ignored; anything that does not read as a 64-bit integer
// counts as 0.
std::int64_t FieldTextAsInt64(const QString& text)
{
    bool ok = false;
    const std::int64_t value = text.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

bool SameSchema(const QString& a, const QString& b)
{
    // Both sides go through DefaultSchemaName first, so a schema left out can match one that is
    // spelled out.
    return DefaultSchemaName(a).compare(DefaultSchemaName(b), Qt::CaseInsensitive) == 0;
}

} // namespace

QString StrictTypeName(TSQLiteStrictType Type)
{
    // The cast to an unsigned type turns a negative value into a huge one, so this single test
    // catches both ends of the range.
    return std::size_t(Type) < StrictTypeNames.size() ? QString::fromLatin1(StrictTypeNames[Type])
                                                      : QString();
}

QString StrictCountExpressions(const QString& QuotedColumn)
{
    // Each piece starts with a comma because the text is appended to "select count(*)". The limit
    // goes in before the column name: done the other way round, a column whose own name contains
    // %2 would have that part replaced too.
    QString text;
    for (const char* expression : CountExpressions)
        text += QString::fromLatin1(expression)
                    .replace(QLatin1String("%2"), QLatin1String(ExactDoubleLimit))
                    .replace(QLatin1String("%1"), QuotedColumn);
    return text;
}

// --- Column plans ----------------------------------------------------------------------

TStrictColumnPlan::TStrictColumnPlan(QString ColumnName, QString DeclaredType, bool IsPrimaryKey)
    : FColumnName(std::move(ColumnName)), FDeclaredType(std::move(DeclaredType)),
      FAffinity(AffinityOfDeclaredType(FDeclaredType)), FIsPrimaryKey(IsPrimaryKey)
{}

TStrictOutcome TStrictColumnPlan::OutcomeFor(TSQLiteStrictType Type) const noexcept
{
    // The results are refused, converted and damaged values, in that order. Nulls appear in none
    // of them; Reason() looks at nulls in primary keys separately.
    const TStrictColumnCounts& c = FCounts;
    switch (Type) {
    case stAny:
        return {};
    case stInt:
        // With 5 reals of which 3 are whole, 4 texts of which 1 is integral and no blobs, 2 + 3 =
        // 5 values are refused and 3 + 1 = 4 converted.
        return {(c.Reals - c.WholeReals) + (c.Texts - c.IntegralTexts) + c.Blobs,
                c.WholeReals + c.IntegralTexts, 0};
    case stReal:
        // Integers too large to be exact as doubles are stored but lose digits, so they count as
        // damaged: of 10 integers with 2 big ones, 8 are converted and 2 damaged.
        return {(c.Texts - c.NumericTexts) + c.Blobs, (c.Integers - c.BigIntegers) + c.NumericTexts,
                c.BigIntegers};
    case stText:
        return {c.Blobs, c.Integers + c.Reals, 0};
    case stBlob:
        return {c.Rows - c.Nulls - c.Blobs, 0, 0};
    case stNone:
        break;
    }
    return {c.Rows - c.Nulls, 0, 0};
}

TSQLiteStrictType TStrictColumnPlan::SuggestedType() const
{
    // A declared type that is itself a strict type wins; otherwise the affinity chooses. Blob and
    // numeric affinity leave stNone, which ends as ANY below.
    TSQLiteStrictType type = StrictTypeOf(FDeclaredType);
    if (type == stNone) {
        switch (FAffinity) {
        case afText:
            type = stText;
            break;
        case afInteger:
            type = stInt;
            break;
        case afReal:
            type = stReal;
            break;
        case afBlob:
        case afNumeric:
            break;
        }
    }
    // The candidate stands only if the counted values fit it cleanly; ANY is the fallback because
    // it accepts every value as it is.
    return type != stNone && OutcomeFor(type).Clean() ? type : stAny;
}

// --- Table plans -----------------------------------------------------------------------

TStrictTablePlan::TStrictTablePlan(QString DatabaseName, QString TableName)
    : FDatabaseName(std::move(DatabaseName)), FTableName(std::move(TableName))
{}

TStrictTablePlan::~TStrictTablePlan() = default;

TStrictColumnPlan& TStrictTablePlan::AddColumn(std::unique_ptr<TStrictColumnPlan> Column)
{
    // The list holds pointers, so the returned reference stays valid when later columns are added.
    FColumns.push_back(std::move(Column));
    return *FColumns.back();
}

QString TStrictTablePlan::Reason() const
{
    // The order matters: a stopper means the columns were never counted, so their outcomes would
    // say nothing. After that the first column with a problem supplies the message, and an empty
    // result means no obstacle was found.
    if (!FStopper.isEmpty())
        return FStopper;
    if (FAlreadyStrict)
        return QStringLiteral("This table is already STRICT.");
    for (const auto& column : FColumns) {
        const TStrictOutcome outcome = column->Outcome();
        if (outcome.Refused > 0)
            return QStringLiteral("%1 holds %2 value(s) that %3 would refuse.")
                .arg(column->ColumnName())
                .arg(outcome.Refused)
                .arg(StrictTypeName(column->Proposed()));
        if (column->IsPrimaryKey() && column->Counts().Nulls > 0)
            return QStringLiteral("%1 is part of the primary key and holds %2 null(s); a primary key cannot "
                                  "be null in a "
                                  "STRICT table.")
                .arg(column->ColumnName())
                .arg(column->Counts().Nulls);
    }
    return QString();
}

std::int64_t TStrictTablePlan::ConvertedRows() const noexcept
{
    // Adds up values column by column, so a row with converted values in two columns counts twice.
    std::int64_t sum = 0;
    for (const auto& column : FColumns)
        sum += column->Outcome().Converted;
    return sum;
}

std::int64_t TStrictTablePlan::DamagedRows() const noexcept
{
    std::int64_t sum = 0;
    for (const auto& column : FColumns)
        sum += column->Outcome().Damaged;
    return sum;
}

// --- The survey --------------------------------------------------------------------------

TOwned<TStrictTablePlan> PlanStrictConversion(TDLSQLiteDatabase& Connection, const QString& Schema,
                                              const QString& TableName)
{
    TOwned<TStrictTablePlan> plan(new TStrictTablePlan(Schema, TableName));
    const QString table = TextToSQLLiteral(TableName);
    const QString schema = TextToSQLLiteral(Schema);

    const QString strict =
        Schema.isEmpty()
            ? QStringLiteral("select strict from pragma_table_list where name = %1").arg(table)
            : QStringLiteral("select strict from pragma_table_list where name = %1 and schema = %2")
                  .arg(table, schema);
    plan->SetAlreadyStrict(Connection.GetStringValue(strict).trimmed() == QLatin1String("1"));

    const QString columnsSQL =
        Schema.isEmpty()
            ? QStringLiteral("select name, type, pk, hidden from pragma_table_xinfo(%1)").arg(table)
            : QStringLiteral("select name, type, pk, hidden from pragma_table_xinfo(%1, %2)")
                  .arg(table, schema);
    const auto columns = Connection.GetRecordSet(columnsSQL);
    bool hidden = false;
    for (int row = 0; row < columns->RecordCount(); ++row) {
        // SQLite reports 0 for ordinary columns and other numbers for hidden or generated ones; a
        // single such column stops the whole plan.
        if (columns->GetValue(row, 3).trimmed() != QLatin1String("0")) {
            hidden = true;
            continue;
        }
        // The pk field is the column's 1-based position in the primary key and 0 outside it, so
        // every member of a composite key passes this test.
        plan->AddColumn(std::make_unique<TStrictColumnPlan>(columns->GetValue(row, 0),
                                                            columns->GetValue(row, 1).trimmed(),
                                                            columns->GetValue(row, 2).toInt() > 0));
    }
    if (hidden) {
        plan->SetStopper(QStringLiteral(
            "This table has generated or hidden columns, which a conversion cannot carry across."));
        return plan;
    }
    // SQLite's table_xinfo gives no rows for an unknown table, so that case also ends here, before
    // the survey would query it.
    if (plan->Columns().empty()) {
        plan->SetStopper(QStringLiteral("This table has no columns to convert."));
        return plan;
    }

    // One pass over the table, whatever the number of columns.
    QString survey = QStringLiteral("select count(*)");
    for (const auto& column : plan->Columns())
        survey += StrictCountExpressions(QuoteIdentifier(column->ColumnName()));
    survey += QStringLiteral(" from ") + JoinSchemaAndName(Schema, TableName);
    const auto counts = Connection.GetRecordSet(survey);
    const auto value = [&counts](int column) {
        return counts->RecordCount() > 0 ? FieldTextAsInt64(counts->GetValue(0, column)) : 0;
    };
    plan->SetRows(value(0));
    // Field 0 is the row count, and each column then takes nine fields in the order of
    // CountExpressions: the first column has 1 to 9, the second 10 to 18. A change to that array
    // must change the offsets and the step here as well.
    int first = 1;
    for (const auto& column : plan->Columns()) {
        TStrictColumnCounts c;
        c.Rows = plan->Rows();
        c.Nulls = value(first);
        c.Integers = value(first + 1);
        c.BigIntegers = value(first + 2);
        c.Reals = value(first + 3);
        c.WholeReals = value(first + 4);
        c.Texts = value(first + 5);
        c.NumericTexts = value(first + 6);
        c.IntegralTexts = value(first + 7);
        c.Blobs = value(first + 8);
        column->SetCounts(c);
        // SuggestedType() judges its candidate by the counts, so they have to be set first.
        column->SetProposed(column->SuggestedType());
        first += 9;
    }
    return plan;
}

// --- The rebuild script ---------------------------------------------------------------------

IStrictTableInfo* FindSQLiteTableInfo(const IStrictSchemaModel& Model, const QString& Schema,
                                      const QString& Name)
{
    for (IStrictTableInfo* table : Model.Tables())
        if (table->TableName().compare(Name, Qt::CaseInsensitive) == 0 &&
            SameSchema(table->SchemaName(), Schema))
            return table;
    return nullptr;
}

void ApplyStrictPlan(IStrictTableInfo& Table, const TStrictTablePlan& Plan)
{
    // Columns are matched by name, and those the plan doesn't list keep their type.
    Table.SetStrict(true);
    for (const auto& column : Plan.Columns())
        Table.SetColumnType(column->ColumnName(), StrictTypeName(column->Proposed()));
}

bool GetStrictConversionSQL(IStrictSchemaModel& Model, const TStrictTablePlan& Plan, QStringList& Lines)
{
    // The schema counts as well as the name: aux.t is rebuilt from aux's definition of t.
    IStrictTableInfo* source = FindSQLiteTableInfo(Model, Plan.DatabaseName(), Plan.TableName());
    // Lines is left untouched when the model has no such table.
    if (!source)
        return false;
    // The changes go to a clone, since GetChangeSQL needs the unchanged definition to compare
    // with. Plan.Reason() isn't consulted here, so a caller has to check it beforehand.
    std::unique_ptr<IStrictTableInfo> dest = source->Clone();
    ApplyStrictPlan(*dest, Plan);
    Model.GetChangeSQL(*source, *dest, Lines);
    return true;
}
