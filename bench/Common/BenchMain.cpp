// Entry point of every benchmark program: the program's module start-up, then the
// benchmarks asked for.
#include "BenchSupport.h"

#include "Kiv.System.ModuleInit.h"

#include <QCoreApplication>
#ifdef DORVANE_BENCH_WIDGETS
#include <QApplication>
#endif

#include <benchmark/benchmark.h>

int main(int argc, char* argv[])
{
#ifdef DORVANE_BENCH_WIDGETS
    // Widget benchmarks paint offscreen unless a platform is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    TModuleRunner modules;
    if (!StartProgramModules(modules))
        return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    modules.FinalizeAll();
    return 0;
}
