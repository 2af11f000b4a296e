// Reading a generated CSV file of 1,000,000 rows (about 45 MB) with the rows kept, and
// importing it whole into a memory dataset, next to the sqlite3 shell's import of the
// same file into an in-memory database; peak memory beside each.
#include "Kiv.Data.CSVParser.h"
#include "Kiv.Data.TextImport.h"

#include "DelimitedBench.h"

#include <QFile>

#include <vector>

namespace {

using namespace DelimitedBench;

void ReadRowsKept(benchmark::State& state)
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
        std::vector<TVariantArray> rows;
        TVariantArray values;
        for (parser.ReadValues(values); !values.empty(); parser.ReadValues(values))
            rows.push_back(std::move(values));
        if (rows.size() != std::size_t(RowCount()) + 1)
            state.SkipWithError("the reader lost rows");
        ReportPeak(state, before);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetBytesProcessed(state.iterations() * QFile(name).size());
}
BENCHMARK(ReadRowsKept)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(2);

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
