// Builds the SQL log's view in the tab container and binds it to the log: title, selection,
// rows, the cell-hints setting and the Clear button. Nothing opens the log; a host that
// offers it adds the model.
#pragma once

#include "Kiv.UI.ViewFactory.Vcl.h"

class TDorvaneLogViewFactory : public TViewFactoryVcl
{
public:
    [[nodiscard]] const QMetaObject* ViewModelClass() const override;
    void BindViewModelToView(TViewModel* viewModel, TViewModel* mainViewModel, QObject* view) const override;
};

// Module step: registers the factory with the view-factory registry.
void InitializeLogViewFactory();
