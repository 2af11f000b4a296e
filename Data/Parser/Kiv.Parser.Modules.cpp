/*
 * Ties the name of a parser module to its initializer and finalizer in one compile-time table and
 * gives callers a read-only view of it.
 */
#include "Kiv.Parser.Modules.h"

#include "Kiv.Parser.Keywords.h"
#include "Kiv.Parser.ScriptSplitter.h"
#include "Kiv.SQLite3.BaseParser.h"
#include "Kiv.SQLite3.Parser.h"
#include "Kiv.SQLite3.SQLClasses.h"

#include <array>

namespace {

// Add each module's entry where its dependencies are already initialized.
constexpr auto Modules = std::to_array<TModuleInit>({
    {"Kiv.Parser.Keywords", InitializeKeywordLists, FinalizeKeywordLists},
    {"Kiv.Parser.ScriptSplitter", InitializeSplitCache, FinalizeSplitCache},
    {"Kiv.SQLite3.SQLClasses", InitializeSQLClasses, FinalizeSQLClasses},
    {"Kiv.SQLite3.BaseParser", InitializeBaseParser, FinalizeBaseParser},
    {"Kiv.SQLite3.Parser", InitializeSQLiteParser, FinalizeSQLiteParser},
});

} // namespace

// The span refers to a constant with static storage, so it stays valid without a copy.
std::span<const TModuleInit> DlParserModules()
{
    return Modules;
}
