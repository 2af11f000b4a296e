// A whole process as a user meets it: the program's start-up, one script file read and
// parsed into the statement model, then the parse freed. "write SCRIPT SCHEMA" writes the
// generated benchmark script and the tables it names, for this program and the engine's
// counterpart (PrepareScriptProcess.c) to read the same text. "parse SCRIPT TIMES" parses
// it again and again and prints each parse's processor time, the first against the rest.
#include "BenchSupport.h"
#include "GrammarScript.h"

#include "Kiv.SQLite3.BaseParser.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

bool WriteFile(const char* path, const QByteArray& bytes)
{
    QFile file(QString::fromLocal8Bit(path));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The file decoded straight from its mapping into the text the parser scans: no copy of
// its bytes is made on the way.
bool ReadScript(const char* path, QString& text)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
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

double ProcessSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Parses the text; prints the counts, and the processor time when timed.
bool ParseOnce(const QString& text, bool timed)
{
    const double start = ProcessSeconds();
    TSQLiteBaseParser parser;
    parser.SetSourceText(text);
    parser.Execute();
    std::printf("%lld statements, %zu errors", static_cast<long long>(parser.SQLList().Count()),
                parser.ErrorList().size());
    const bool successful = parser.Successful();
    if (timed)
        std::printf(", %.3f s", ProcessSeconds() - start);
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
        const int times = argc == 4 ? std::atoi(argv[3]) : 1;
        if (!ReadScript(argv[2], text) || times < 1) {
            std::fprintf(stderr, "cannot read %s\n", argv[2]);
            result = 1;
        } else {
            for (int i = 0; i < times && result == 0; ++i)
                result = ParseOnce(text, argc == 4) ? 0 : 2;
        }
    } else {
        std::fprintf(stderr, "usage: %s write SCRIPT SCHEMA | parse SCRIPT [TIMES]\n", argv[0]);
        result = 1;
    }
    modules.FinalizeAll();
    return result;
}
