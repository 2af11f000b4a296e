// Entry point of every benchmark program: the same module start-up as the program, in layer
// order, so a benchmark times what the program registers (field classes, settings, engines).
#include "BenchSupport.h"

#include "Kiv.Binding.Modules.h"
#include "Kiv.Data.Modules.h"
#include "Kiv.Parser.Modules.h"
#include "Kiv.SQLite.Modules.h"
#include "Kiv.Schema.Modules.h"
#include "Kiv.System.ModuleInit.h"
#include "Kiv.System.Modules.h"
#include "Kiv.UI.Modules.h"

#include <QCoreApplication>
#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

bool BenchSmoke()
{
    const char* value = std::getenv("DORVANE_BENCH_SMOKE");
    return value && *value && std::strcmp(value, "0") != 0;
}

std::int64_t BenchSize(std::int64_t full, std::int64_t smoke)
{
    return BenchSmoke() ? smoke : full;
}

double PeakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble();
    return 0;
}

bool ResetPeakResident()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return static_cast<bool>(clear.flush());
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    TModuleRunner modules;
    try {
        modules.Initialize(KivSystemModules());
        modules.Initialize(DlDataSetModules());
        modules.Initialize(DlParserModules());
        modules.Initialize(DlSQLiteModules());
        modules.Initialize(KivBindingModules());
        modules.Initialize(DlSchemaModules());
        modules.Initialize(KivUIModules());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Start-up failed: %s\n", e.what());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    modules.FinalizeAll();
    return 0;
}
