#include "Kiv.UI.Modules.h"

#include "Kiv.Localization.h"
#include "Kiv.UI.Actions.h"
#include "Kiv.UI.ImageTools.h"
#include "Kiv.UI.Progress.h"
#include "Kiv.UI.Tools.Vcl.h"
#include "Kiv.UI.ViewFactory.h"

#include <array>

namespace {

// Add each module's entry where its dependencies are already initialized; the binding
// library's list runs before this one.
constexpr std::array<TModuleInit, 6> Modules{{
    {"Kiv.UI.Actions", &InitializeActions, &FinalizeActions},
    {"Kiv.UI.Tools.Vcl", nullptr, &FinalizeBusyCursor},
    {"Kiv.UI.Progress", &InitializeProgress, &FinalizeProgress},
    {"Kiv.UI.ImageTools", &InitializeImageTools, &FinalizeImageTools},
    {"Kiv.Localization", &InitializeLocalization, &FinalizeLocalization},
    {"Kiv.UI.ViewFactory", &InitializeViewFactory, &FinalizeViewFactory},
}};

} // namespace

std::span<const TModuleInit> KivUIModules()
{
    return Modules;
}
