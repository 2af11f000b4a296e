// The registry that maps each view-model class to the factory that builds its view, and
// the creation of a view model with its view.
#pragma once

#include "Kiv.UI.ViewModel.h"

#include "Kiv.System.SysUtils.h"

#include <QMetaObject>
#include <QObject>

// A view factory serves exactly one view-model class: it makes the host and builds and
// binds the view inside it. Factories are registered once, at module initialization, and
// are found by the view model's exact class (a subclass needs a factory of its own).
// Main thread.
class TViewFactory : public TObject
{
public:
    ~TViewFactory() override;

    [[nodiscard]] virtual const QMetaObject* ViewModelClass() const = 0;
    // Makes and returns the host of the view; whoever owns hosts (see the factory) keeps it.
    [[nodiscard]] virtual QObject* CreateViewContainer(TViewModel* viewModel) const = 0;
    // Builds the view inside view and binds it to viewModel; mainViewModel is the main
    // window's view model, null for a view made before it.
    virtual void BindViewModelToView(TViewModel* viewModel, TViewModel* mainViewModel,
                                     QObject* view) const = 0;

    // Appends the factory; Exception "View factory already registered for " + class name
    // when one serves its class already (the new one is freed).
    static void RegisterViewFactoryClass(TOwned<TViewFactory> factory);
    // The factory registered for exactly that class, or null.
    [[nodiscard]] static const TViewFactory* GetViewFactoryClass(const QMetaObject* viewModelClass);
    // Makes the host of viewModel and builds its view; answers the host. Exception "View
    // factory class not found for " + class name without a factory. An error while
    // binding propagates, leaving the host with its owner and in ViewContainer.
    static QObject* CreateView(TViewModel* viewModel);
    // Connects an existing host to viewModel: ViewContainer first, then the factory binds.
    static void InitializeView(TViewModel* viewModel, QObject* view);
};

// The main window's view model: the first one InitializeView met whose IsMainViewModel
// holds; null before. Not owned.
[[nodiscard]] TViewModel* MainViewModel();

// A view model of exactly viewModelClass, made through its parameterless constructor
// (EReflectionError "Constructor not found for class " + name without one; EInvalidCast
// "Invalid class typecast" for a class that is no view model), then its view. The caller
// owns the view model.
void CreateViewModelAndView(const QMetaObject* viewModelClass, TOwned<TViewModel>& viewModel, QObject*& view);

// Module steps: the registry lives from initialization to finalization, which also
// forgets the main view model. Main thread.
void InitializeViewFactory();
void FinalizeViewFactory();
