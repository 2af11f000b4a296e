// The generated script of a wide table (500 columns, 50 indexes, 20 foreign keys): generating
// it, and the regeneration that one column rename sets off, next to building the same text
// by plain string concatenation.
#include "Kiv.SQLite3.SQLGen.h"

#include "BenchSupport.h"

#include <QString>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Times the script generator on one wide table and compares it with plain concatenation of the
// same text. Shape() gives the dimensions, from which BuildWideTable makes the object model and
// ConcatenatedScript the expected text, so the two must follow the same rules for columns, keys
// and indexes. CheckSameText holds them together: it ends the program when they differ.
struct TWideTableShape
{
    int Columns;
    int Indexes;
    int ForeignKeys;
};

TWideTableShape Shape()
{
    // The values follow the order of the struct's fields: columns, indexes, foreign keys.
    return {int(BenchSize(500, 50)), int(BenchSize(50, 5)), int(BenchSize(20, 2))};
}

QString ColumnName(int i)
{
    return QStringLiteral("c%1").arg(i);
}

// Column i references p(id) for the first ForeignKeys columns; index i covers column i * 7.
TOwned<TSQLiteTableInfo> BuildWideTable(const TWideTableShape& shape)
{
    TOwned<TSQLiteTableInfo> table(new TSQLiteTableInfo);
    // The whole build is bracketed as one update, since single changes to a table can set off a
    // regeneration.
    table->BeginUpdate();
    table->SetTableName(QStringLiteral("t"));
    for (int i = 0; i < shape.Columns; ++i) {
        auto* field = new TSQLiteFieldInfo;
        field->SetFieldName(ColumnName(i));
        field->SetSQLType(QStringLiteral("INTEGER"));
        // Columns 0, 3, 6 and so on are NOT NULL; ConcatenatedScript repeats this test.
        field->SetNotNull(i % 3 == 0);
        table->GetFields()->Add(field);
    }
    for (int i = 0; i < shape.ForeignKeys; ++i) {
        auto* key = new TSQLiteForeignKeyInfo;
        key->SetParentTableName(QStringLiteral("p"));
        key->SetChildKey({ColumnName(i)});
        key->SetParentKey({QStringLiteral("id")});
        table->GetForeignKeys()->Add(key);
    }
    for (int i = 0; i < shape.Indexes; ++i) {
        auto* index = new TSQLiteIndexInfo;
        index->SetIndexName(QStringLiteral("i%1").arg(i));
        auto* column = new TSQLiteIndexFieldInfo;
        // Index 2 covers c14. The largest product is 49 * 7 = 343 of 500 columns, or 28 of 50 at
        // smoke size, so the modulo does not wrap and no column is indexed twice.
        column->SetFieldName(ColumnName((i * 7) % shape.Columns));
        index->GetIndexFields()->Add(column);
        table->GetIndexes()->Add(index);
    }
    table->EndUpdate();
    return table;
}

// The same script written out by hand: the floor of any generator.
QString ConcatenatedScript(const TWideTableShape& shape, const QString& firstColumn)
{
    const QString crlf = QStringLiteral("\r\n");
    QString text = QStringLiteral("CREATE TABLE [main].[t](");
    // A foreign key of one column is written on the column itself, after NOT NULL: c0 gets both
    // clauses, c1 only the reference, c30 only NOT NULL at full size.
    for (int i = 0; i < shape.Columns; ++i) {
        if (i > 0)
            text += QStringLiteral(", ");
        text += crlf + QStringLiteral("  [") + (i == 0 ? firstColumn : ColumnName(i)) +
                QStringLiteral("] INTEGER");
        if (i % 3 == 0)
            text += QStringLiteral(" NOT NULL");
        if (i < shape.ForeignKeys)
            text += QStringLiteral(" REFERENCES [p]([id])");
    }
    text += QStringLiteral(");");
    for (int i = 0; i < shape.Indexes; ++i) {
        const int column = (i * 7) % shape.Columns;
        // Column 0 is also the column of index 0, so a changed first name has to appear here as
        // well as in the table.
        text += crlf + crlf + QStringLiteral("CREATE INDEX [main].[i") + QString::number(i) +
                QStringLiteral("] ON [t]([") + (column == 0 ? firstColumn : ColumnName(column)) +
                QStringLiteral("]);");
    }
    return text;
}

// Aborts instead of skipping, so no timing is reported against a baseline that builds another
// text.
void CheckSameText(const QString& generated, const QString& concatenated)
{
    if (generated != concatenated) {
        std::fprintf(stderr, "the baseline does not build the generated text\n");
        std::abort();
    }
}

void BM_WideTableConcatenated(benchmark::State& state)
{
    const TWideTableShape shape = Shape();
    for (auto _ : state)
        benchmark::DoNotOptimize(ConcatenatedScript(shape, ColumnName(0)));
    // QString holds UTF-16, two bytes per unit.
    state.counters["bytes"] = double(ConcatenatedScript(shape, ColumnName(0)).size() * 2);
}
BENCHMARK(BM_WideTableConcatenated)->Unit(benchmark::kMicrosecond);

void BM_WideTableGenerated(benchmark::State& state)
{
    const TWideTableShape shape = Shape();
    TOwned<TSQLiteTableInfo> table = BuildWideTable(shape);
    // Checked once before the loop, so the comparison is not timed.
    CheckSameText(GenerateTableScript(table.get()), ConcatenatedScript(shape, ColumnName(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(GenerateTableScript(table.get()));
}
BENCHMARK(BM_WideTableGenerated)->Unit(benchmark::kMicrosecond);

// One rename of an indexed, referencing column, and every regeneration it sets off.
void BM_WideTableRename(benchmark::State& state)
{
    const TWideTableShape shape = Shape();
    TOwned<TSQLiteTableInfo> table = BuildWideTable(shape);
    TBaseFieldInfo* first = table->GetFields()->Items(0);
    bool renamed = false;
    for (auto _ : state) {
        // Alternating between c0x and c0 makes each iteration a real change; setting the same name
        // again might cost nothing.
        renamed = !renamed;
        first->SetFieldName(renamed ? QStringLiteral("c0x") : ColumnName(0));
    }
    // After an odd number of iterations the name is c0x, after an even one c0, so the expected
    // text takes the name from the field.
    CheckSameText(table->GetGeneratedSQL(), ConcatenatedScript(shape, first->GetFieldName()));
}
BENCHMARK(BM_WideTableRename)->Unit(benchmark::kMicrosecond);

} // namespace
