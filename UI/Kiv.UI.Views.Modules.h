// The start-up list of the UI framework's widget library, in dependency order.
#pragma once

#include "Kiv.System.ModuleInit.h"

#include <span>

[[nodiscard]] std::span<const TModuleInit> KivUIViewsModules();
