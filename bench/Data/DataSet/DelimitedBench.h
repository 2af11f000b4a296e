// What the delimited-text benchmarks share: the row count (smoke size through the shared
// main), the cached file of users' shape, the peak memory of this process's run and of a
// sqlite3 shell run.
#pragma once

#include "BenchSupport.h"
#include "DelimitedFiles.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace DelimitedBench {

// 1,000,000 rows, 10,000 at smoke size.
inline int RowCount()
{
    return int(BenchSize(1'000'000, 10'000));
}

inline void ReportPeak(benchmark::State& state, double beforeKiB)
{
    state.counters["peak_MiB"] = PeakResidentKiB() / 1024.0;
    state.counters["peak_growth_MiB"] = (PeakResidentKiB() - beforeKiB) / 1024.0;
}

// The users' shape of file (see DelimitedFiles.h), written once into the cache folder.
inline const QString& CsvFile()
{
    static const QString name = DelimitedFiles::MixedCsv(RowCount(), true);
    return name;
}

struct TShellRun
{
    bool Ok = false;
    long PeakKiB = 0;
    double CpuMs = 0; // user and system time of the shell (and /usr/bin/time)
};

// Runs /usr/bin/sqlite3 with arguments, the script on its standard input and its output
// into outFile. The peak memory is the shell's own, as /usr/bin/time reports it: a child
// spawned straight from this process would inherit this process's peak at its exec.
inline TShellRun RunShell(const QStringList& arguments, const QByteArray& script, const QString& outFile)
{
    static QTemporaryDir dir;
    const QString scriptPath = dir.filePath(QStringLiteral("script.sql"));
    {
        QFile file(scriptPath);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(script);
    }
    const QString peakPath = dir.filePath(QStringLiteral("peak.txt"));
    std::vector<std::string> args{"/usr/bin/time",   "-f", "%M", "-o", peakPath.toStdString(),
                                  "/usr/bin/sqlite3"};
    for (const QString& a : arguments)
        args.push_back(a.toStdString());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string in = scriptPath.toStdString();
    const std::string out = outFile.toStdString();
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return {};
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return {};
    QFile peak(peakPath);
    peak.open(QIODevice::ReadOnly);
    const double cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    return {WIFEXITED(status) && WEXITSTATUS(status) == 0, peak.readAll().trimmed().toLong(), cpuMs};
}

inline bool HaveShell()
{
    return QFile::exists(QStringLiteral("/usr/bin/sqlite3")) &&
           QFile::exists(QStringLiteral("/usr/bin/time"));
}

} // namespace DelimitedBench
