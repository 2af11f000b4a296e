/*
 * Lists the start and stop functions of the binding library's modules in one constant table for
 * the program's start-up code. The base converter registry leads, because registering a converter
 * asserts that the registry exists and a search must reach the base last. The special converters
 * follow, ahead of the property binding, which looks a converter up whenever it copies a value.
 */
#include "Kiv.Binding.Modules.h"

#include "Kiv.Binding.Action.h"
#include "Kiv.Binding.ActionHandlers.Data.h"
#include "Kiv.Binding.ActionHandlers.Vcl.h"
#include "Kiv.Binding.Converters.EnumToOrdinal.h"
#include "Kiv.Binding.Converters.Interfaces.h"
#include "Kiv.Binding.Converters.Objects.h"
#include "Kiv.Binding.Converters.SetToInteger.h"
#include "Kiv.Binding.Converters.Strings.h"
#include "Kiv.Binding.Converters.h"
#include "Kiv.Binding.Properties.h"

#include <array>

namespace {

// Add each module's entry where its dependencies are already initialized. The converters
// register in this order, and a later one serves the pairs it accepts.
constexpr auto Modules = std::to_array<TModuleInit>({
    {"Kiv.Binding.Converters", &InitializeConverters, &FinalizeConverters},
    {"Kiv.Binding.Converters.EnumToOrdinal", &InitializeEnumToOrdinalConverters,
     &FinalizeEnumToOrdinalConverters},
    {"Kiv.Binding.Converters.SetToInteger", &InitializeSetToIntegerConverters,
     &FinalizeSetToIntegerConverters},
    {"Kiv.Binding.Converters.Objects", &InitializeObjectConverters, &FinalizeObjectConverters},
    {"Kiv.Binding.Converters.Strings", &InitializeStringsConverters, &FinalizeStringsConverters},
    {"Kiv.Binding.Converters.Interfaces", &InitializeInterfaceConverters, &FinalizeInterfaceConverters},
    {"Kiv.Binding.Properties", &InitializePropertyBinding, &FinalizePropertyBinding},
    {"Kiv.Binding.Action", &InitializeActionBinding, &FinalizeActionBinding},
    {"Kiv.Binding.ActionHandlers.Vcl", &InitializeVclActionHandlers, &FinalizeVclActionHandlers},
    {"Kiv.Binding.ActionHandlers.Data", &InitializeDataActionHandlers, &FinalizeDataActionHandlers},
});

} // namespace

std::span<const TModuleInit> KivBindingModules()
{
    // The span refers to a constant array that lives as long as the program, so callers may keep
    // it without copying.
    return Modules;
}
