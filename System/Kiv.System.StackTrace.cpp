#include "Kiv.System.StackTrace.h"

#include <QFileInfo>
#include <QStringList>

#include <array>
#include <cstdlib>
#include <memory>

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

namespace {

constexpr int kMaxFrames = 128;
constexpr int kStrippedHeadLines = 6;
constexpr int kCompactLines = 11;

// Lines as a string list holds them: a final line break ends the last line, it does not
// start an empty one.
QStringList SplitLines(const QString& text)
{
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(u'\n');
    if (lines.last().isEmpty())
        lines.removeLast();
    for (QString& line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    return lines;
}

// A demangled name as one word: the parameter list (and a trailing "const") cut off and
// blanks removed, so the compact form keeps it whole.
QString RoutineWord(const char* symbol)
{
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(symbol, nullptr, nullptr, &status), &std::free);
    QString name = QString::fromUtf8(status == 0 && demangled ? demangled.get() : symbol);
    if (name.endsWith(QStringLiteral(" const")))
        name.chop(6);
    if (name.endsWith(u')')) {
        int depth = 0;
        for (qsizetype i = name.size() - 1; i >= 0; --i) {
            if (name[i] == u')')
                ++depth;
            else if (name[i] == u'(' && --depth == 0) {
                name.truncate(i);
                break;
            }
        }
    }
    name.replace(QStringLiteral("(anonymous namespace)"), QStringLiteral("{anonymous}"));
    name.remove(u' ');
    return name.isEmpty() ? QStringLiteral("?") : name;
}

QString FrameLine(void* address)
{
    Dl_info info{};
    const bool found = dladdr(address, &info) != 0;
    const QString module = found && info.dli_fname
                               ? QFileInfo(QString::fromLocal8Bit(info.dli_fname)).fileName()
                               : QStringLiteral("?");
    const QString routine = found && info.dli_sname ? RoutineWord(info.dli_sname) : QStringLiteral("?");
    return QStringLiteral("0x%1 %2 %3")
        .arg(quintptr(address), 16, 16, QLatin1Char('0'))
        .arg(module.isEmpty() ? QStringLiteral("?") : module, routine);
}

// The last blank-separated word of text (all of it when there is no blank).
QString LastWord(const QString& text)
{
    return text.mid(text.lastIndexOf(u' ') + 1);
}

} // namespace

QString GetStackTrace() noexcept
{
    try {
        std::array<void*, kMaxFrames> frames{};
        const int count = backtrace(frames.data(), kMaxFrames);
        // Skip up to our own frame; an instrumented backtrace() (AddressSanitizer) adds its own.
        int first = 1;
        for (int i = 0; i < count; ++i) {
            Dl_info info{};
            if (dladdr(frames[std::size_t(i)], &info) &&
                info.dli_saddr == reinterpret_cast<void*>(&GetStackTrace)) {
                first = i + 1;
                break;
            }
        }
        QStringList lines;
        for (int i = first; i < count; ++i)
            lines.append(FrameLine(frames[std::size_t(i)]));
        return lines.join(u'\n');
    } catch (...) {
        // Out of memory while tracing: a missing trace must not become a second failure.
        return QString();
    }
}

QString StripStackTraceHead(const QString& text)
{
    QStringList lines = SplitLines(text);
    lines.remove(0, std::min<qsizetype>(kStrippedHeadLines, lines.size()));
    return lines.join(u'\n');
}

QString GetCompactStackTrace(const QString& text)
{
    const QStringList lines = SplitLines(text);
    QString result;
    for (qsizetype i = 0; i < std::min<qsizetype>(kCompactLines, lines.size()); ++i) {
        const QString line = lines[i].trimmed();
        const QString last = LastWord(line);
        const QString before = LastWord(line.left(line.size() - last.size()).trimmed());
        if (!result.isEmpty())
            result += u'|';
        result += before + u' ' + last;
    }
    return result;
}
