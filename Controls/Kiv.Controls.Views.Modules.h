// The start-up list of the grid and editor controls' widget library, in dependency order.
#pragma once

#include "Kiv.System.ModuleInit.h"

#include <span>

[[nodiscard]] std::span<const TModuleInit> KivControlsViewsModules();
