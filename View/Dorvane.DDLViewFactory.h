// Builds the DDL tab's view in the tab's container and binds it by name to its model, the
// open-database list, the settings and the editor themes.
#pragma once

#include "Kiv.UI.ViewFactory.Vcl.h"

class TDorvaneDDLViewFactory : public TViewFactoryVcl
{
public:
    [[nodiscard]] const QMetaObject* ViewModelClass() const override;
    // view is the tab's container; mainViewModel gives the open-database list through its
    // "MetadataList" property (without one the process's list is not reachable and the
    // tab follows no selection).
    void BindViewModelToView(TViewModel* viewModel, TViewModel* mainViewModel, QObject* view) const override;
};

// Module step: registers the factory with the view-factory registry.
void InitializeDDLViewFactory();
