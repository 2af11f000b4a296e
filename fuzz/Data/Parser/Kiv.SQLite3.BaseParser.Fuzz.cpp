// Fuzzes the SQL grammar: any text parses to the end without a crash, every statement
// built (complete or not) renders, the rendering of a successful parse parses again, and,
// where the engine library loads, the engine finds no syntax error in a rendering of a
// text in which it found none.
#include "Kiv.Parser.Keywords.h"
#include "Kiv.SQLite3.BaseParser.h"

#include <QString>

#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QStringList ParseAndRender(const QString& text, bool& successful)
{
    TSQLiteBaseParser parser;
    parser.SetSourceText(text);
    parser.Execute();
    successful = parser.Successful();
    QStringList texts;
    for (const auto& stmt : parser.SQLList())
        texts.append(stmt->Text());
    return texts;
}

// The engine on an empty in-memory database, or nothing when it does not load.
class TFuzzEngine
{
public:
    TFuzzEngine()
    {
        void* library = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return;
        using TOpen = int (*)(const char*, void**);
        FPrepare = reinterpret_cast<TPrepare>(dlsym(library, "sqlite3_prepare_v2"));
        FFinalize = reinterpret_cast<TFinalize>(dlsym(library, "sqlite3_finalize"));
        FErrMsg = reinterpret_cast<TErrMsg>(dlsym(library, "sqlite3_errmsg"));
        const auto open = reinterpret_cast<TOpen>(dlsym(library, "sqlite3_open"));
        if (!FPrepare || !FFinalize || !FErrMsg || !open || open(":memory:", &FDb) != 0)
            FDb = nullptr;
    }

    // Whether the engine reports a syntax error in any statement of text. A token its
    // tokenizer refuses counts only where asked: the grammar takes more characters in bare
    // names, and a rendering may reach such a token where the original stopped earlier.
    [[nodiscard]] bool SyntaxError(const QString& text, bool refusedToken) const
    {
        if (!FDb)
            return false;
        const QByteArray sql = text.toUtf8();
        const char* tail = sql.constData();
        const char* end = tail + sql.size();
        while (tail < end) {
            void* stmt = nullptr;
            const char* next = nullptr;
            if (FPrepare(FDb, tail, int(end - tail), &stmt, &next) != 0) {
                const QByteArray message = FErrMsg(FDb);
                return message.endsWith("syntax error") || message == "incomplete input" ||
                       (refusedToken && message.startsWith("unrecognized token"));
            }
            FFinalize(stmt);
            if (!next || next == tail)
                break;
            tail = next;
        }
        return false;
    }

private:
    using TPrepare = int (*)(void*, const char*, int, void**, const char**);
    using TFinalize = int (*)(void*);
    using TErrMsg = const char* (*)(void*);
    void* FDb = nullptr;
    TPrepare FPrepare = nullptr;
    TFinalize FFinalize = nullptr;
    TErrMsg FErrMsg = nullptr;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool initialized = [] {
        InitializeKeywordLists();
        InitializeSQLClasses();
        return true;
    }();
    (void)initialized;

    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    bool successful = false;
    const QStringList texts = ParseAndRender(text, successful);
    if (!successful)
        return 0;
    const QString rendered = texts.join(QStringLiteral(";\r\n"));
    bool again = false;
    (void)ParseAndRender(rendered, again);
    if (!again && !texts.isEmpty())
        std::abort();
    static const TFuzzEngine engine;
    if (!texts.isEmpty() && !engine.SyntaxError(text, true) && engine.SyntaxError(rendered, false))
        std::abort();
    return 0;
}
