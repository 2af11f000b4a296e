// The modules the widget-library tests run: the foundation's object core and service
// locator, the binding and UI libraries' lists, then the widget library's own list (the
// layout-metrics service among it).
#pragma once

#include "Kiv.Binding.Modules.h"
#include "Kiv.System.Modules.h"
#include "Kiv.UI.Modules.h"
#include "Kiv.UI.Views.Modules.h"

#include "ModuleScope.h"

class TWrapperTestModules
{
public:
    explicit TWrapperTestModules(bool withViews = true)
    {
        FBinding.Initialize(KivBindingModules());
        FUI.Initialize(KivUIModules());
        if (withViews)
            FViews.Initialize(KivUIViewsModules());
    }

private:
    TModuleScope FSystem{
        KivSystemModules(),
        {"Kiv.System.SmartReferences", "Kiv.System.Services", "Kiv.System.Rtti", "Kiv.System.ValidObject"}};
    TModuleRunner FBinding;
    TModuleRunner FUI;
    TModuleRunner FViews;
};
