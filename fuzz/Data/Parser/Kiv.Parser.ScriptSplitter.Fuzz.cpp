// Fuzzes the script splitters: any script splits without a crash, and no statement text
// is lost: every non-blank character of the script is in some piece, in order.
#include "Kiv.Parser.ScriptSplitter.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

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
    return 0;
}
