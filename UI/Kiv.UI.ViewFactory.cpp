/*
 * Finds a factory by the view model's meta-object and drives the making of a view: CreateView asks
 * the factory for a host, then InitializeView records the host and lets the factory bind.
 * InitializeViewFactory has to run before registration, which throws without a registry, while a
 * lookup without one just finds nothing.
 */
#include "Kiv.UI.ViewFactory.h"

#include "Kiv.System.Collections.h"
#include "Kiv.System.Rtti.h"

#include <QPointer>

#include <memory>
#include <vector>

namespace {

std::unique_ptr<std::vector<TOwned<TViewFactory>>> GFactories; // in registration order
QPointer<TViewModel> GMainViewModel;                           // not owned; a freed one counts as none

const TViewFactory& FactoryFor(const TViewModel* viewModel)
{
    const TViewFactory* factory = TViewFactory::GetViewFactoryClass(viewModel->metaObject());
    if (!factory)
        throw Exception(QStringLiteral("View factory class not found for ") +
                        QLatin1String(viewModel->metaObject()->className()));
    return *factory;
}

} // namespace

TViewFactory::~TViewFactory() = default;

void TViewFactory::RegisterViewFactoryClass(TOwned<TViewFactory> factory)
{
    if (!GFactories)
        throw Exception(QStringLiteral("View factory registry not initialized"));
    const QMetaObject* viewModelClass = factory->ViewModelClass();
    if (GetViewFactoryClass(viewModelClass))
        throw Exception(QStringLiteral("View factory already registered for ") +
                        QLatin1String(viewModelClass->className()));
    GFactories->push_back(std::move(factory));
}

const TViewFactory* TViewFactory::GetViewFactoryClass(const QMetaObject* viewModelClass)
{
    if (!GFactories)
        return nullptr;
    // Compares meta-object addresses; registration refuses a second factory for a class, so the
    // first match is the only one.
    for (const TOwned<TViewFactory>& factory : *GFactories)
        if (factory->ViewModelClass() == viewModelClass)
            return factory.get();
    return nullptr;
}

QObject* TViewFactory::CreateView(TViewModel* viewModel)
{
    QObject* view = FactoryFor(viewModel).CreateViewContainer(viewModel);
    InitializeView(viewModel, view);
    return view;
}

void TViewFactory::InitializeView(TViewModel* viewModel, QObject* view)
{
    viewModel->SetViewContainer(view);
    const TViewFactory& factory = FactoryFor(viewModel);
    // Recorded before the bind, so the main view model's own factory receives it as mainViewModel
    // too.
    if (!GMainViewModel && viewModel->IsMainViewModel())
        GMainViewModel = viewModel;
    factory.BindViewModelToView(viewModel, GMainViewModel, view);
}

TViewModel* MainViewModel()
{
    return GMainViewModel;
}

void CreateViewModelAndView(const QMetaObject* viewModelClass, TOwned<TViewModel>& viewModel, QObject*& view)
{
    TInstance instance = CreateInstanceOfClass(viewModelClass);
    auto* model = qobject_cast<TViewModel*>(instance.get());
    if (!model)
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    // The instance gives the object up only after the cast has succeeded; until then it still
    // holds it when the exception leaves.
    instance.release();
    // The caller owns the view model before its view is made: if CreateView throws, viewModel is
    // set and view keeps its old value.
    viewModel.reset(model);
    view = TViewFactory::CreateView(model);
}

void InitializeViewFactory()
{
    // A second call starts an empty registry and drops the factories registered so far.
    GFactories = std::make_unique<std::vector<TOwned<TViewFactory>>>();
}

void FinalizeViewFactory()
{
    GFactories.reset();
    GMainViewModel = nullptr;
}
