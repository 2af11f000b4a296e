// The start-up list of the application's view models, settings and services, in dependency order.
#pragma once

#include "Kiv.System.ModuleInit.h"

#include <span>

[[nodiscard]] std::span<const TModuleInit> DorvaneCommonModules();
