// A command-line driver of the delimited-text paths, so each can be timed as a whole
// process (start-up, detection, teardown included) beside the sqlite3 shell doing the
// same work. Not part of the program.
//
//   dl_delimited_driver files                 writes the cached files, prints their paths
//   dl_delimited_driver import FILE           TextToMemDataSet of FILE
//   dl_delimited_driver read FILE             every row read and kept as variants
//   dl_delimited_driver rows FILE             every row read and kept as compact row blocks
//   dl_delimited_driver csv FILE OUT          import, then CSV export into OUT
//   dl_delimited_driver tsv FILE OUT          import, then TSV export into OUT
//   dl_delimited_driver startup               the start-up lists alone, each module timed (wall, CPU)
//
// DORVANE_BENCH_SMOKE=1 makes the files small.
#include "BenchSupport.h"
#include "DelimitedFiles.h"

#include "Kiv.Data.CSVParser.h"
#include "Kiv.Data.ExportToCSV.h"
#include "Kiv.Data.ExportToTSV.h"
#include "Kiv.Data.TextImport.h"
#include "Kiv.System.ModuleInit.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

struct TModuleTime
{
    std::string Name;
    double Ms;
    double CpuMs;
};

// The process's CPU time in milliseconds: on a loaded machine the wall clock mostly
// measures the other processes.
double CpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The program's start-up lists in its order, one module at a time so each one's cost
// shows; the wall and CPU milliseconds of them all.
std::pair<double, double> StartModules(TModuleRunner& runner, std::vector<TModuleTime>* times)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const double startCpu = CpuMs();
    for (const std::span<const TModuleInit>& list : ProgramModuleLists()) {
        for (const TModuleInit& module : list) {
            const auto before = Clock::now();
            const double beforeCpu = CpuMs();
            runner.Initialize(std::span<const TModuleInit>(&module, 1));
            if (times)
                times->push_back({module.Name,
                                  std::chrono::duration<double, std::milli>(Clock::now() - before).count(),
                                  CpuMs() - beforeCpu});
        }
    }
    return {std::chrono::duration<double, std::milli>(Clock::now() - start).count(), CpuMs() - startCpu};
}

int Import(const QString& path, TDLMemDataSet& data)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        return 2;
    }
    TTextImportResult result;
    TextToMemDataSet(data, file, TEncoding::UTF8(), u',', u'.', &result);
    std::printf("%lld rows imported, %lld skipped, %lld messages\n", static_cast<long long>(result.Imported),
                static_cast<long long>(result.Skipped), static_cast<long long>(result.Messages.size()));
    return 0;
}

// Every row read and kept, as variants or as compact row blocks.
template <class TRowForm, void (TTextParser::*ReadRow)(TRowForm&)>
int Read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    TCSVParser parser(file, TEncoding::UTF8());
    std::vector<TRowForm> rows;
    TRowForm row;
    for ((parser.*ReadRow)(row); !row.empty(); (parser.*ReadRow)(row))
        rows.push_back(std::move(row));
    std::printf("%zu rows read\n", rows.size());
    return 0;
}

template <class TExporter>
int ImportAndExport(const QString& path, const QString& out)
{
    TDLMemDataSet data;
    if (const int rc = Import(path, data))
        return rc;
    TExporter exporter;
    exporter.DataSet = &data;
    exporter.Delimiter = u',';
    exporter.Encoding = TEncoding::UTF8();
    exporter.Export(out);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString command = args.value(1);
    if (command == QLatin1String("files")) {
        const std::int64_t rows = BenchSize(1'000'000, 10'000);
        std::printf("%s\n%s\n%s\n%s\n%s\n%s\n", qPrintable(DelimitedFiles::MixedCsv(rows, true)),
                    qPrintable(DelimitedFiles::MixedCsv(rows, false)),
                    qPrintable(DelimitedFiles::MixedCsv(rows, true, true)),
                    qPrintable(DelimitedFiles::BigFieldCsv(BenchSize(50, 1))),
                    qPrintable(DelimitedFiles::WideCsv(2001, int(BenchSize(500, 20)))),
                    qPrintable(DelimitedFiles::TinyCsv()));
        return 0;
    }
    TModuleRunner modules;
    std::vector<TModuleTime> times;
    std::pair<double, double> startMs;
    try {
        startMs = StartModules(modules, command == QLatin1String("startup") ? &times : nullptr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Start-up failed: %s\n", e.what());
        return 1;
    }
    int rc = 0;
    try {
        if (command == QLatin1String("startup")) {
            std::sort(times.begin(), times.end(),
                      [](const auto& a, const auto& b) { return a.CpuMs > b.CpuMs; });
            std::printf("start-up of all modules: %.2f ms, CPU %.2f ms\n", startMs.first, startMs.second);
            for (std::size_t i = 0; i < std::min<std::size_t>(times.size(), 12); ++i)
                std::printf("  %8.2f ms  CPU %8.2f ms  %s\n", times[i].Ms, times[i].CpuMs,
                            times[i].Name.c_str());
        } else if (command == QLatin1String("import")) {
            TDLMemDataSet data;
            rc = Import(args.value(2), data);
        } else if (command == QLatin1String("read")) {
            rc = Read<TVariantArray, &TTextParser::ReadValues>(args.value(2));
        } else if (command == QLatin1String("rows")) {
            rc = Read<TTextRow, &TTextParser::ReadRow>(args.value(2));
        } else if (command == QLatin1String("csv")) {
            rc = ImportAndExport<TCSVExporter>(args.value(2), args.value(3));
        } else if (command == QLatin1String("tsv")) {
            rc = ImportAndExport<TTSVExporter>(args.value(2), args.value(3));
        } else {
            std::fprintf(
                stderr, "usage: %s files|import FILE|read FILE|rows FILE|csv FILE OUT|tsv FILE OUT|startup\n",
                argv[0]);
            rc = 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        rc = 1;
    }
    modules.FinalizeAll();
    return rc;
}
