// Entry point of every benchmark program: the program's module start-up, then the
// benchmarks asked for. Widget benchmarks get a QApplication, on the offscreen platform
// unless another one is asked for.
#include "BenchSupport.h"

#include "Kiv.System.ModuleInit.h"

#if defined(DORVANE_BENCH_WIDGETS)
#include <QApplication>
using TBenchApplication = QApplication;
#else
#include <QCoreApplication>
using TBenchApplication = QCoreApplication;
#endif

#include <benchmark/benchmark.h>

int main(int argc, char* argv[])
{
#if defined(DORVANE_BENCH_WIDGETS)
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    TBenchApplication app(argc, argv);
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
