// Reading a generated 1,000,000-row CSV file (about 45 MB) into rows of strings, next to
// the sqlite3 shell's whole import of the same file into an in-memory database.
#include "Kiv.Data.CSVParser.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int RowCount = 1'000'000;

// The file, made once per run: numbers, quoted texts with delimiters and doubled
// quotes, empty values and dates, as spreadsheets write them.
const QString& CsvFile()
{
    static QTemporaryDir dir;
    static const QString name = [] {
        const QString path = dir.filePath(QStringLiteral("rows.csv"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write the benchmark file");
        QByteArray chunk;
        for (int i = 0; i < RowCount; ++i) {
            chunk += QByteArray::number(i) + ",\"name " + QByteArray::number(i % 977) +
                     (i % 5 == 0 ? ", \"\"quoted\"\"\"" : "\"") + "," + QByteArray::number(i * 0.25, 'f', 2) +
                     ",2024-0" + QByteArray::number(i % 9 + 1) + "-1" + QByteArray::number(i % 10) + "," +
                     (i % 3 == 0 ? "" : "text") + "\r\n";
            if (chunk.size() > (1 << 20)) {
                file.write(chunk);
                chunk.clear();
            }
        }
        file.write(chunk);
        return path;
    }();
    return name;
}

void ReadRows(benchmark::State& state)
{
    const QString& name = CsvFile();
    for (auto _ : state) {
        QFile file(name);
        file.open(QIODevice::ReadOnly);
        TCSVParser parser(file, TEncoding::UTF8());
        TVariantArray values;
        std::vector<QString> row;
        std::int64_t rows = 0;
        for (parser.ReadValues(values); !values.empty(); parser.ReadValues(values)) {
            row.clear();
            for (const TVariant& value : values)
                row.push_back(VarToStr(value));
            benchmark::DoNotOptimize(row.data());
            ++rows;
        }
        if (rows != RowCount)
            state.SkipWithError("the reader lost rows");
    }
    state.SetBytesProcessed(state.iterations() * QFile(name).size());
}
BENCHMARK(ReadRows)->Unit(benchmark::kMillisecond)->UseRealTime();

void ShellImport(benchmark::State& state)
{
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty()) {
        state.SkipWithError("the sqlite3 shell is not installed");
        return;
    }
    const QString& name = CsvFile();
    const QByteArray script = ".import --csv \"" + name.toUtf8() + "\" t\nSELECT count(*) FROM t;\n";
    for (auto _ : state) {
        QProcess process;
        process.start(shell, {QStringLiteral(":memory:")});
        process.write(script);
        process.closeWriteChannel();
        process.waitForFinished(-1);
        // The first line names the columns, so one row fewer.
        if (process.readAllStandardOutput().trimmed() != QByteArray::number(RowCount - 1))
            state.SkipWithError("the shell did not import every row");
    }
    state.SetBytesProcessed(state.iterations() * QFile(name).size());
}
BENCHMARK(ShellImport)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
