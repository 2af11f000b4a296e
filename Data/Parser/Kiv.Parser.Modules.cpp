#include "Kiv.Parser.Modules.h"

#include <array>

namespace {

// Add each module's entry where its dependencies are already initialized.
constexpr std::array<TModuleInit, 0> Modules{};

} // namespace

std::span<const TModuleInit> DlParserModules()
{
    return Modules;
}
