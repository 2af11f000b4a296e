// The start-up list of the binding library, in dependency order.
#pragma once

#include "Kiv.System.ModuleInit.h"

#include <span>

[[nodiscard]] std::span<const TModuleInit> KivBindingModules();
