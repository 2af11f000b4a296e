// The start-up list of the schema model library, in dependency order.
#pragma once

#include "Kiv.System.ModuleInit.h"

#include <span>

[[nodiscard]] std::span<const TModuleInit> DlSchemaModules();
