#include "Kiv.Data.Modules.h"

#include <array>

namespace {

// Add each module's entry where its dependencies are already initialized.
constexpr std::array<TModuleInit, 0> Modules{};

} // namespace

std::span<const TModuleInit> DlDataSetModules()
{
    return Modules;
}
