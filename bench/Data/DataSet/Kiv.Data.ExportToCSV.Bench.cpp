// Exporting 1,000,000 rows of 5 columns to UTF-8 CSV and TSV files from a memory dataset
// filled by the program's own import, next to the sqlite3 shell writing the same rows
// from a database file (.mode csv / .mode tabs, .once); a file of 2,001 columns and 500
// rows imported and exported; peak memory beside each.
#include "Kiv.Data.ExportToCSV.h"
#include "Kiv.Data.ExportToTSV.h"
#include "Kiv.Data.TextImport.h"

#include "DelimitedBench.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

using namespace DelimitedBench;

QTemporaryDir& OutDir()
{
    static QTemporaryDir dir;
    return dir;
}

// The rows as the program holds them after importing the file.
void LoadRows(TDLMemDataSet& rows)
{
    QFile file(CsvFile());
    file.open(QIODevice::ReadOnly);
    TextToMemDataSet(rows, file, TEncoding::UTF8(), u',', u'.');
}

template <class TExporter>
void ExportRows(benchmark::State& state, TDLMemDataSet& rows, int expectedLines)
{
    const QString path = OutDir().filePath(QStringLiteral("out.txt"));
    for (auto _ : state) {
        state.PauseTiming();
        ResetPeakResident();
        const double before = PeakResidentKiB();
        state.ResumeTiming();
        TExporter exporter;
        exporter.DataSet = &rows;
        exporter.Delimiter = u',';
        exporter.Encoding = TEncoding::UTF8();
        exporter.Export(path);
        ReportPeak(state, before);
    }
    QFile out(path);
    state.SetBytesProcessed(state.iterations() * out.size());
    out.open(QIODevice::ReadOnly);
    if (out.readAll().count("\r\n") != expectedLines)
        state.SkipWithError("the export lost rows");
}

void ExportCsv(benchmark::State& state)
{
    TDLMemDataSet rows;
    LoadRows(rows);
    // The notes' line breaks are written as they are, inside quotes.
    ExportRows<TCSVExporter>(state, rows, int(RowCount() + 1 + DelimitedFiles::MultiLineCount(RowCount())));
}
BENCHMARK(ExportCsv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(2);

void ExportTsv(benchmark::State& state)
{
    TDLMemDataSet rows;
    LoadRows(rows);
    ExportRows<TTSVExporter>(state, rows, RowCount() + 1);
}
BENCHMARK(ExportTsv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(2);

// The same rows in a database file, imported once by the shell itself.
const QString& ShellDatabase()
{
    static const QString path = [] {
        const QString db = OutDir().filePath(QStringLiteral("rows.db"));
        RunShell({db}, ".import --csv \"" + CsvFile().toUtf8() + "\" t\n", OutDir().filePath("import.out"));
        return db;
    }();
    return path;
}

void ShellExport(benchmark::State& state, const char* mode)
{
    if (!HaveShell()) {
        state.SkipWithError("the sqlite3 shell is not installed");
        return;
    }
    const QString& db = ShellDatabase();
    const QString path = OutDir().filePath(QStringLiteral("shell.txt"));
    const QByteArray script =
        QByteArray(".headers on\n.mode ") + mode + "\n.once \"" + path.toUtf8() + "\"\nSELECT * FROM t;\n";
    for (auto _ : state) {
        const TShellRun run = RunShell({db}, script, OutDir().filePath(QStringLiteral("shell.out")));
        state.counters["peak_MiB"] = double(run.PeakKiB) / 1024.0;
        // The shell's own processor time: its real time is open to the same load as ours.
        state.counters["shell_cpu_ms"] = run.CpuMs;
        if (!run.Ok)
            state.SkipWithError("the shell failed");
    }
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
}

void ShellCsv(benchmark::State& state)
{
    ShellExport(state, "csv");
}
BENCHMARK(ShellCsv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(2);

void ShellTsv(benchmark::State& state)
{
    ShellExport(state, "tabs");
}
BENCHMARK(ShellTsv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(2);

// 2,001 columns, 500 rows (50 at smoke size): lookups per column must not grow with
// the width.
const QString& WideFile()
{
    static const QString path = [] {
        const QString name = OutDir().filePath(QStringLiteral("wide.csv"));
        QFile file(name);
        file.open(QIODevice::WriteOnly);
        constexpr int Columns = 2001;
        QByteArray line;
        for (int c = 0; c < Columns; ++c)
            line += (c ? "," : "") + QByteArray("c") + QByteArray::number(c);
        file.write(line + "\r\n");
        for (int r = 0; r < (BenchSmoke() ? 50 : 500); ++r) {
            line.clear();
            for (int c = 0; c < Columns; ++c)
                line += (c ? "," : "") + QByteArray::number(r * c);
            file.write(line + "\r\n");
        }
        return name;
    }();
    return path;
}

void WideImport(benchmark::State& state)
{
    for (auto _ : state) {
        TDLMemDataSet data;
        QFile file(WideFile());
        file.open(QIODevice::ReadOnly);
        TextToMemDataSet(data, file, TEncoding::UTF8(), u',', u'.');
    }
}
BENCHMARK(WideImport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(2);

void WideExport(benchmark::State& state)
{
    TDLMemDataSet data;
    QFile file(WideFile());
    file.open(QIODevice::ReadOnly);
    TextToMemDataSet(data, file, TEncoding::UTF8(), u',', u'.');
    ExportRows<TCSVExporter>(state, data, BenchSmoke() ? 51 : 501);
}
BENCHMARK(WideExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(2);

} // namespace
