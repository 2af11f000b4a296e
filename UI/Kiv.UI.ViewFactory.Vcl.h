// The base of the factories of the program's widget views: it makes the host form, and
// keeps the hosts the application owns until the widget library finalizes.
#pragma once

#include "Kiv.UI.ViewFactory.h"

class TViewForm;

// Makes a TViewForm named after the view model's class, with its placement persisted
// under that name. The splash screen's host belongs to nobody; every other host belongs
// to the application, and the first of them becomes the application's main form. Hosts
// other than the main view model's have no minimize button. The application's factories
// derive from this and implement ViewModelClass and BindViewModelToView.
class TViewFactoryVcl : public TViewFactory
{
public:
    [[nodiscard]] QObject* CreateViewContainer(TViewModel* viewModel) const override;
};

// The forms the application owns and has not freed yet, in creation order.
[[nodiscard]] QList<QWidget*> ApplicationForms();

// Module step: frees the forms the application still owns (before the application object
// goes). Main thread.
void FinalizeViewFactoryVcl();
