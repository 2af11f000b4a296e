// The modules every binding test runs: the foundation's object core and service locator,
// then the whole start-up list of the UI library.
#pragma once

#include "Kiv.System.Modules.h"
#include "Kiv.UI.Modules.h"

#include "ModuleScope.h"

class TBindingModules
{
public:
    TBindingModules() { FUI.Initialize(KivUIModules()); }

private:
    TModuleScope FSystem{
        KivSystemModules(),
        {"Kiv.System.SmartReferences", "Kiv.System.Services", "Kiv.System.Rtti", "Kiv.System.ValidObject"}};
    TModuleRunner FUI;
};
