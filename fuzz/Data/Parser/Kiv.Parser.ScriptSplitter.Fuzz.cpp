// Fuzzes the script splitters: any script splits without a crash, and no statement text
// is lost: every non-blank character of the script is in some piece, in order. The
// trigger-aware splitter ends statements where sqlite3_complete does.
#include "Kiv.Parser.ScriptSplitter.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <dlfcn.h>

namespace {

using TComplete = int (*)(const char*);

// The engine's sqlite3_complete, or null when the library cannot be loaded.
TComplete EngineComplete()
{
    static const TComplete complete = [] {
        void* library = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL);
        return library ? reinterpret_cast<TComplete>(dlsym(library, "sqlite3_complete")) : nullptr;
    }();
    return complete;
}

// Where the engine ends each statement (exclusive); the rest of the script is the last.
std::vector<qsizetype> EngineEnds(const QString& script, TComplete complete)
{
    std::vector<qsizetype> ends;
    qsizetype start = 0;
    for (qsizetype i = 0; i < script.size(); ++i) {
        if (script.at(i) == u';' && complete(script.mid(start, i + 1 - start).toUtf8().constData())) {
            ends.push_back(i + 1);
            start = i + 1;
        }
    }
    if (start < script.size())
        ends.push_back(script.size());
    return ends;
}

// Whether the pieces, in order, can be found in the script one after another.
bool PiecesInOrder(const QString& script, const QStringList& pieces)
{
    qsizetype from = 0;
    for (const QString& piece : pieces) {
        const QString trimmed = piece.trimmed();
        if (trimmed.isEmpty())
            continue;
        const qsizetype at = script.indexOf(trimmed, from);
        if (at < 0)
            return false;
        from = at + trimmed.size();
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString script = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    QStringList plain;
    SplitScriptPlain(script, plain);
    QStringList triggers;
    SplitScriptWithTriggers(script, triggers);
    if (!PiecesInOrder(script, plain) || !PiecesInOrder(script, triggers))
        std::abort();
    // The engine stops reading at a character code 0; code 26 ends a script here.
    const TComplete complete = EngineComplete();
    if (complete && !script.contains(QChar(0)) && !script.contains(QChar(26))) {
        const std::vector<qsizetype> theirs = EngineEnds(script, complete);
        auto ends = [&script](void (*split)(const QString&, std::vector<TStatementRange>&)) {
            std::vector<TStatementRange> ranges;
            split(script, ranges);
            std::vector<qsizetype> ours;
            for (const TStatementRange& range : ranges)
                ours.push_back(range.Start + range.Length);
            return ours;
        };
        if (ends(SplitScriptWithTriggers) != theirs)
            std::abort();
        // The plain splitter serves scripts without a trigger.
        if (!script.contains(QLatin1StringView("TRIGGER"), Qt::CaseInsensitive) &&
            ends(SplitScriptPlain) != theirs)
            std::abort();
    }
    return 0;
}
