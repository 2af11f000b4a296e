// Fuzzes the SQL grammar: any text parses to the end without a crash, every statement
// built (complete or not) renders, and the rendering of a successful parse parses again.
#include "Kiv.Parser.Keywords.h"
#include "Kiv.SQLite3.BaseParser.h"

#include <QString>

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
    bool again = false;
    (void)ParseAndRender(texts.join(QStringLiteral(";\r\n")), again);
    if (!again && !texts.isEmpty())
        std::abort();
    return 0;
}
