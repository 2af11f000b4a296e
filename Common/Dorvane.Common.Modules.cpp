#include "Dorvane.Common.Modules.h"

#include <array>

namespace {

// Add each module's entry where its dependencies are already initialized; the lists of the
// libraries below this one run before it.
constexpr std::array<TModuleInit, 0> Modules{};

} // namespace

std::span<const TModuleInit> DorvaneCommonModules()
{
    return Modules;
}
