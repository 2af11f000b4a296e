// The modules every binding test runs: the foundation's object core and service locator,
// then the whole start-up lists of the binding library and of the UI library over it.
#pragma once

#include "Kiv.Binding.Modules.h"
#include "Kiv.System.Modules.h"
#include "Kiv.UI.Modules.h"

#include "ModuleScope.h"

class TBindingModules
{
public:
    TBindingModules()
    {
        FBinding.Initialize(KivBindingModules());
        FUI.Initialize(KivUIModules());
    }

private:
    TModuleScope FSystem{
        KivSystemModules(),
        {"Kiv.System.SmartReferences", "Kiv.System.Services", "Kiv.System.Rtti", "Kiv.System.ValidObject"}};
    TModuleRunner FBinding;
    TModuleRunner FUI;
};
