// Reading a generated CSV file of 1,000,000 rows (about 45 MB) with the rows kept (as
// compact row blocks and as variants), and
// importing it whole into a memory dataset, next to the sqlite3 shell's import of the
// same file into an in-memory database; peak memory beside each.
#include "Kiv.Data.CSVParser.h"
#include "Kiv.Data.TextImport.h"

#include "DelimitedBench.h"

#include <QFile>

#include <vector>

namespace {

using namespace DelimitedBench;

// Every row read and kept, in the given row form.
template <class TRowForm, void (TTextParser::*Read)(TRowForm&)>
void KeepRows(benchmark::State& state)
{
    const QString& name = CsvFile();
    for (auto _ : state) {
        state.PauseTiming();
        ResetPeakResident();
        const double before = PeakResidentKiB();
        state.ResumeTiming();
        QFile file(name);
        file.open(QIODevice::ReadOnly);
        TCSVParser parser(file, TEncoding::UTF8());
        std::vector<TRowForm> rows;
        TRowForm row;
        for ((parser.*Read)(row); !row.empty(); (parser.*Read)(row))
            rows.push_back(std::move(row));
        if (rows.size() != std::size_t(RowCount()) + 1)
            state.SkipWithError("the reader lost rows");
        ReportPeak(state, before);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetBytesProcessed(state.iterations() * QFile(name).size());
}

// Rows kept in the readers' compact row blocks.
void ReadRowsKept(benchmark::State& state)
{
    KeepRows<TTextRow, &TTextParser::ReadRow>(state);
}
BENCHMARK(ReadRowsKept)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(2);

// The same rows kept as variant rows: the form the grid's paste and the detectors read.
void ReadVariantRowsKept(benchmark::State& state)
{
    KeepRows<TVariantArray, &TTextParser::ReadValues>(state);
}
BENCHMARK(ReadVariantRowsKept)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(2);

void ImportToMemDataSet(benchmark::State& state)
{
    const QString& name = CsvFile();
    for (auto _ : state) {
        state.PauseTiming();
        ResetPeakResident();
        const double before = PeakResidentKiB();
        state.ResumeTiming();
        {
            TDLMemDataSet data;
            QFile file(name);
            file.open(QIODevice::ReadOnly);
            TTextImportResult result;
            TextToMemDataSet(data, file, TEncoding::UTF8(), u',', u'.', &result);
            if (result.Imported != RowCount())
                state.SkipWithError("the import lost rows");
            ReportPeak(state, before);
        }
    }
    state.SetBytesProcessed(state.iterations() * QFile(name).size());
}
BENCHMARK(ImportToMemDataSet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(2);

void ShellImport(benchmark::State& state)
{
    if (!HaveShell()) {
        state.SkipWithError("the sqlite3 shell is not installed");
        return;
    }
    const QString& name = CsvFile();
    const QByteArray script = ".import --csv \"" + name.toUtf8() + "\" t\nSELECT count(*) FROM t;\n";
    const QString out = name + QStringLiteral(".count");
    for (auto _ : state) {
        const TShellRun run = RunShell({QStringLiteral(":memory:")}, script, out);
        state.counters["peak_MiB"] = double(run.PeakKiB) / 1024.0;
        // The shell's own processor time: its real time is open to the same load as ours.
        state.counters["shell_cpu_ms"] = run.CpuMs;
        state.PauseTiming();
        QFile count(out);
        count.open(QIODevice::ReadOnly);
        // The first line names the columns.
        if (!run.Ok || count.readAll().trimmed() != QByteArray::number(RowCount()))
            state.SkipWithError("the shell did not import every row");
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * QFile(name).size());
}
BENCHMARK(ShellImport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(2);

} // namespace
