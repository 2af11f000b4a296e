// Builds the Data tab's view in the tab's container and binds it by name to its model,
// the main view model, the open-database list and the settings.
#pragma once

#include "Kiv.UI.ViewFactory.Vcl.h"

class TDorvaneDataViewFactory : public TViewFactoryVcl
{
public:
    [[nodiscard]] const QMetaObject* ViewModelClass() const override;
    // view is the tab's container; mainViewModel gives the open-database list ("MetadataList"),
    // the type-mapping change event and the grid's double-click handler, each bound only when
    // it publishes them.
    void BindViewModelToView(TViewModel* viewModel, TViewModel* mainViewModel, QObject* view) const override;
};

// Module steps: the factory and the Data tab kind come and go together, so the main window
// never makes a Data tab without its view.
void InitializeDataViewFactory();
void FinalizeDataViewFactory();
