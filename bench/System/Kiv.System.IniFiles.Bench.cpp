// 1,000 reads from an ini file of about 15 MB (150 KB at smoke size), loaded
// once, next to reading the file's bytes alone.
#include "Kiv.System.IniFiles.h"

#include "BenchSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Compares loading a large generated ini file and looking up 1,000 keys with reading the same file
// as raw bytes. Both benchmarks get the file through IniPath(), and Sections() sets its size and
// the spacing of the lookups.
int Sections()
{
    return int(BenchSize(500000, 5000));
}

const QString& IniPath()
{
    // Declared before the path, so the folder exists when the file is written; it is removed at
    // program exit.
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString name = dir.filePath(QStringLiteral("large.ini"));
        QFile file(name);
        if (file.open(QIODevice::WriteOnly))
            for (int i = 0; i < Sections(); ++i)
                file.write("[Section" + QByteArray::number(i) + "]\r\nKey=" + QByteArray::number(i) +
                           "\r\n\r\n");
        return name;
    }();
    return path;
}

void BM_ReadFileBytes(benchmark::State& state)
{
    for (auto _ : state) {
        QFile file(IniPath());
        benchmark::DoNotOptimize(file.open(QIODevice::ReadOnly) ? file.readAll().size() : 0);
    }
}
BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMillisecond);

void BM_LoadAndRead1000(benchmark::State& state)
{
    for (auto _ : state) {
        const TIniFile ini(IniPath());
        int sum = 0;
        // At full size the step is 500, so the reads run from Section0 to Section499500 across the
        // file. Each key holds its section number; the sum, 249,750,000, fits an int.
        for (int i = 0; i < 1000; ++i)
            sum += ini.ReadInteger(QStringLiteral("Section%1").arg(i * (Sections() / 1000)),
                                   QStringLiteral("Key"), 0);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_LoadAndRead1000)->Unit(benchmark::kMillisecond);

} // namespace
