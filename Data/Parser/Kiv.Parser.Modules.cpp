#include "Kiv.Parser.Modules.h"

#include "Kiv.Parser.Keywords.h"
#include "Kiv.Parser.ScriptSplitter.h"

#include <array>

namespace {

// Add each module's entry where its dependencies are already initialized.
constexpr std::array<TModuleInit, 2> Modules{{
    {"Kiv.Parser.Keywords", InitializeKeywordLists, FinalizeKeywordLists},
    {"Kiv.Parser.ScriptSplitter", InitializeSplitCache, FinalizeSplitCache},
}};

} // namespace

std::span<const TModuleInit> DlParserModules()
{
    return Modules;
}
