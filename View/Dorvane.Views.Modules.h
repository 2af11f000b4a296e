// The start-up list of the application's views, view factories and dialogs, in dependency order.
#pragma once

#include "Kiv.System.ModuleInit.h"

#include <span>

[[nodiscard]] std::span<const TModuleInit> DorvaneViewsModules();
