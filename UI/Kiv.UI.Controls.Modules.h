// The start-up list of the UI framework's editors that stand on the grid and editor
// controls, in dependency order.
#pragma once

#include "Kiv.System.ModuleInit.h"

#include <span>

[[nodiscard]] std::span<const TModuleInit> KivUIControlsModules();
