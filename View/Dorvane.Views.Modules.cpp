#include "Dorvane.Views.Modules.h"

#include "Dorvane.DDLViewFactory.h"
#include "Dorvane.DataViewFactory.h"
#include "Dorvane.EditTarget.Vcl.h"
#include "Dorvane.FindTarget.Vcl.h"
#include "Dorvane.HelpAboutView.h"
#include "Dorvane.HelpAboutViewFactory.h"
#include "Dorvane.HintPolicy.h"
#include "Dorvane.Skins.h"
#include "Dorvane.SplashScreen.h"
#include "Dorvane.UIState.Vcl.h"
#include "Kiv.WebUpdate.h"

#include <array>

namespace {

// Add each module's entry where its dependencies are already initialized; the lists of the
// libraries below this one run before it.
constexpr std::array<TModuleInit, 11> Modules{{
    {"Dorvane.Skins", InitializeSkins, FinalizeSkins},
    {"Dorvane.HintPolicy", InitializeHintPolicy, FinalizeHintPolicy},
    {"Dorvane.EditTarget.Vcl", InitializeEditTargetVcl, nullptr},
    {"Dorvane.FindTarget.Vcl", InitializeFindTargetVcl, FinalizeFindTargetVcl},
    {"Dorvane.UIState.Vcl", InitializeUIStateVcl, FinalizeUIStateVcl},
    {"Kiv.WebUpdate", InitializeWebUpdate, FinalizeWebUpdate},
    {"Dorvane.HelpAboutView", InitializeHelpAboutView, FinalizeHelpAboutView},
    {"Dorvane.HelpAboutViewFactory", InitializeHelpAboutViewFactory, nullptr},
    {"Dorvane.SplashScreen", InitializeSplashScreen, FinalizeSplashScreen},
    {"Dorvane.DDLViewFactory", InitializeDDLViewFactory, nullptr},
    {"Dorvane.DataViewFactory", InitializeDataViewFactory, FinalizeDataViewFactory},
}};

} // namespace

std::span<const TModuleInit> DorvaneViewsModules()
{
    return Modules;
}
