// What every benchmark program shares: the smoke switch, the peak memory, and the same
// module start-up as the program, in layer order, so a benchmark times what the program
// registers (field classes, settings, engines).
#include "BenchSupport.h"

#include <QFile>

#include <algorithm>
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

namespace {

// A "Name:   123 kB" line of /proc/self/status, in KiB; 0 where it cannot be read.
double StatusKiB(const char* name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const qsizetype length = qsizetype(std::strlen(name));
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(name) && line.size() > length && line[length] == ':')
            return line.mid(length + 1).trimmed().split(' ').value(0).toDouble();
    return 0;
}

} // namespace

double PeakResidentKiB()
{
    return StatusKiB("VmHWM");
}

double ResidentKiB()
{
    return StatusKiB("VmRSS");
}

bool ResetPeakResident()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return static_cast<bool>(clear.flush());
}

double MedianOf(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}
