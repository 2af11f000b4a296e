// Builds the about box's view in its host form and binds it to the model: the texts flow
// to the view, the model's Execute shows the form modally, closing the view frees the model.
#pragma once

#include "Kiv.UI.ViewFactory.Vcl.h"

class TDorvaneHelpAboutViewFactory : public TViewFactoryVcl
{
public:
    [[nodiscard]] const QMetaObject* ViewModelClass() const override;
    void BindViewModelToView(TViewModel* viewModel, TViewModel* mainViewModel, QObject* view) const override;
};

// Module step: registers the factory with the view-factory registry.
void InitializeHelpAboutViewFactory();
