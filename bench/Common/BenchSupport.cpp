// What every benchmark program shares: the smoke switch, the peak memory, and the same
// module start-up as the program, in layer order, so a benchmark times what the program
// registers (field classes, settings, engines).
#include "BenchSupport.h"

#include <QFile>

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
