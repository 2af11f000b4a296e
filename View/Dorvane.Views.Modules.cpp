/*
 * Holds a constant table of start-up steps and hands it out; none of them is run here. An entry
 * pairs a module's name with its initialize and finalize functions, the latter nullptr where a
 * module has no such step. The order carries the dependencies: the help view and the main view
 * stand before their factories, so moving an entry can start a module ahead of what it needs.
 */
#include "Dorvane.Views.Modules.h"

#include "Dorvane.DDLViewFactory.h"
#include "Dorvane.DataViewFactory.h"
#include "Dorvane.EditTarget.Vcl.h"
#include "Dorvane.FindTarget.Vcl.h"
#include "Dorvane.HelpAboutView.h"
#include "Dorvane.HelpAboutViewFactory.h"
#include "Dorvane.HintPolicy.h"
#include "Dorvane.LogViewFactory.h"
#include "Dorvane.MainView.h"
#include "Dorvane.MainViewFactory.h"
#include "Dorvane.Settings.ThemeProp.h"
#include "Dorvane.Skins.h"
#include "Dorvane.SplashScreen.h"
#include "Dorvane.UIState.Vcl.h"
#include "Kiv.WebUpdate.h"

#include <array>

namespace {

// Add each module's entry where its dependencies are already initialized; the lists of the
// libraries below this one run before it.
constexpr auto Modules = std::to_array<TModuleInit>({
    {"Dorvane.Skins", InitializeSkins, FinalizeSkins},
    {"Dorvane.Settings.ThemeProp", InitializeThemePropEditor, FinalizeThemePropEditor},
    {"Dorvane.HintPolicy", InitializeHintPolicy, FinalizeHintPolicy},
    {"Dorvane.EditTarget.Vcl", InitializeEditTargetVcl, nullptr},
    {"Dorvane.FindTarget.Vcl", InitializeFindTargetVcl, FinalizeFindTargetVcl},
    {"Dorvane.UIState.Vcl", InitializeUIStateVcl, FinalizeUIStateVcl},
    {"Kiv.WebUpdate", InitializeWebUpdate, FinalizeWebUpdate},
    {"Dorvane.HelpAboutView", InitializeHelpAboutView, FinalizeHelpAboutView},
    {"Dorvane.HelpAboutViewFactory", InitializeHelpAboutViewFactory, nullptr},
    {"Dorvane.LogViewFactory", InitializeLogViewFactory, nullptr},
    {"Dorvane.SplashScreen", InitializeSplashScreen, FinalizeSplashScreen},
    {"Dorvane.DDLViewFactory", InitializeDDLViewFactory, nullptr},
    {"Dorvane.MainView", InitializeMainView, FinalizeMainView},
    {"Dorvane.MainViewFactory", InitializeMainViewFactory, FinalizeMainViewFactory},
    {"Dorvane.DataViewFactory", InitializeDataViewFactory, FinalizeDataViewFactory},
});

} // namespace

// The span only refers to the table, which has static storage, so it stays valid for the whole run
// and callers need no copy.
std::span<const TModuleInit> DorvaneViewsModules()
{
    return Modules;
}
