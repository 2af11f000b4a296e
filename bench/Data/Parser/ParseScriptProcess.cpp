// A whole process as a user meets it: the program's start-up, one script file read and
// parsed into the statement model, then the parse freed. "write SCRIPT SCHEMA" writes the
// generated benchmark script and the tables it names, for this program and the engine's
// counterpart (PrepareScriptProcess.c) to read the same text. "parse SCRIPT TIMES" parses
// it again and again and prints for each parse its processor time (the first against the
// rest), the peak resident memory it added over the script's size, and the resident size
// once the parse is freed against the size before it.
#include "BenchSupport.h"
#include "GrammarScript.h"

#include "Kiv.SQLite3.BaseParser.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <sys/resource.h>

namespace {

bool WriteFile(const char* path, const QByteArray& bytes)
{
    QFile file(QString::fromLocal8Bit(path));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The file decoded straight from its mapping into the text the parser scans: no copy of
// its bytes is made on the way. size is the file's size in bytes.
bool ReadScript(const char* path, QString& text, qint64& size)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    size = file.size();
    if (file.size() == 0) {
        text.clear();
        return true;
    }
    const uchar* bytes = file.map(0, file.size());
    if (!bytes)
        return false;
    text = QString::fromUtf8(reinterpret_cast<const char*>(bytes), qsizetype(file.size()));
    return true;
}

long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// System processor time so far, in seconds.
double SystemSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) * 1e-6;
}

double ProcessSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Parses the text of scriptBytes UTF-8 bytes; prints the counts, and when timed the
// processor time and the memory figures.
bool ParseOnce(const QString& text, qint64 scriptBytes, bool timed)
{
    const double residentBefore = timed ? ResidentKiB() : 0;
    const bool peakReset = timed && ResetPeakResident();
    long faults = MinorFaults();
    const double start = ProcessSeconds();
    const double systemStart = SystemSeconds();
    bool successful = false;
    double seconds = 0;
    double systemSeconds = 0;
    double peakAdded = 0;
    {
        TSQLiteBaseParser parser;
        parser.SetSourceText(text);
        parser.Execute();
        seconds = ProcessSeconds() - start;
        systemSeconds = SystemSeconds() - systemStart;
        faults = MinorFaults() - faults;
        if (peakReset)
            peakAdded = PeakResidentKiB() - residentBefore;
        std::printf("%lld statements, %zu errors", static_cast<long long>(parser.SQLList().Count()),
                    parser.ErrorList().size());
        successful = parser.Successful();
    }
    if (timed) {
        const double residentAfter = ResidentKiB();
        std::printf(", %.3f s (%.3f s system), %ld page faults, peak added %.1f MiB = %.2f x the script, "
                    "resident %.1f MiB before, %.1f MiB freed (%+.1f %%)",
                    seconds, systemSeconds, faults, peakAdded / 1024,
                    peakAdded * 1024 / double(std::max<qint64>(scriptBytes, 1)), residentBefore / 1024,
                    residentAfter / 1024,
                    residentBefore > 0 ? (residentAfter - residentBefore) * 100 / residentBefore : 0.0);
    }
    std::printf("\n");
    return successful;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    TModuleRunner modules;
    if (!StartProgramModules(modules))
        return 1;
    int result = 0;
    if (argc == 4 && std::strcmp(argv[1], "write") == 0) {
        if (!WriteFile(argv[2], GrammarScript().Text.toUtf8()) ||
            !WriteFile(argv[3], QByteArray(GrammarSchema))) {
            std::fprintf(stderr, "cannot write %s or %s\n", argv[2], argv[3]);
            result = 1;
        }
    } else if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "parse") == 0) {
        QString text;
        qint64 bytes = 0;
        const int times = argc == 4 ? std::atoi(argv[3]) : 1;
        if (!ReadScript(argv[2], text, bytes) || times < 1) {
            std::fprintf(stderr, "cannot read %s\n", argv[2]);
            result = 1;
        } else {
            for (int i = 0; i < times && result == 0; ++i)
                result = ParseOnce(text, bytes, argc == 4) ? 0 : 2;
        }
    } else {
        std::fprintf(stderr, "usage: %s write SCRIPT SCHEMA | parse SCRIPT [TIMES]\n", argv[0]);
        result = 1;
    }
    modules.FinalizeAll();
    return result;
}
