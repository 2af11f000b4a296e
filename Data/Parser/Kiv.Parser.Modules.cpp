#include "Kiv.Parser.Modules.h"

#include "Kiv.Parser.Keywords.h"

#include <array>

namespace {

// Add each module's entry where its dependencies are already initialized.
constexpr std::array<TModuleInit, 1> Modules{{
    {"Kiv.Parser.Keywords", InitializeKeywordLists, FinalizeKeywordLists},
}};

} // namespace

std::span<const TModuleInit> DlParserModules()
{
    return Modules;
}
