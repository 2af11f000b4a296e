// Entry point of every benchmark program: the program's module start-up, then the
// benchmarks asked for.
#include "BenchSupport.h"

#include "Kiv.System.ModuleInit.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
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
