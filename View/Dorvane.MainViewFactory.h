// Builds the main window inside the main view model's host form and wires the two
// together by member names only: menus, workspace tabs, and the table of property, event
// and menu bindings between the view model, the window, the host form, the open-database
// list and the settings. Neither side keeps a reference to the other.
#pragma once

#include "Kiv.UI.ViewFactory.Vcl.h"

#include "Kiv.Binding.Action.h"
#include "Kiv.System.Collections.Common.h"

#include <QPointer>

class TDorvaneMainViewPanel;

// The view factory of the main view model's class, given at registration.
class TDorvaneMainViewFactory : public TViewFactoryVcl
{
public:
    explicit TDorvaneMainViewFactory(const QMetaObject* viewModelClass);
    [[nodiscard]] const QMetaObject* ViewModelClass() const override { return FViewModelClass; }
    // Makes the main window in view (the host form) and binds it; raises what the binding
    // raises ("Property %s does not exist in class %s" for a missing member).
    void BindViewModelToView(TViewModel* viewModel, TViewModel* mainViewModel, QObject* view) const override;

private:
    const QMetaObject* FViewModelClass;
};

// Keeps the workspace tabs in step with the view model's list of workspace view models.
class TViewModelEvents : public TObject
{
public:
    // A tab for the view model: a sub-tab under "SQL" for an SQL tab's model, else a main
    // tab; its own factory builds the view inside.
    void CreateViewForViewModel(TViewModel* viewModel);
    // The list's observer: a new model gets its tab, a removed one's tab is freed.
    void ViewModelsNotify(TObject* Sender, TObject* Item, TKivCollectionNotification Action);

    QPointer<TDorvaneMainViewPanel> FMainViewPanel;
};

// Serves the connections' statement events (sender, SQL text), which the open-database
// list passes on, when they are bound by name.
class TStatementEventSourceInfo : public TActionSourceInfo
{
    Q_OBJECT

public:
    using TStatementEvent = TMethod<TObject*, const QString&>;

    Q_INVOKABLE TStatementEventSourceInfo(QObject* source, const QString& sourceEventName);
    Q_INVOKABLE void EventHandler(TObject* Sender, const QString& SQL);

protected:
    [[nodiscard]] QVariant OwnHandler() override;
};

// The one instance, from the module's start to its end; null outside.
[[nodiscard]] TViewModelEvents* ViewModelEvents();

// The whole wiring of a new main window to its view model, in order: menus and toolbars,
// a tab per workspace view model, the binding table, then the tree. Main thread.
void BindMainView(TDorvaneMainViewPanel* mainView, QObject* viewModel);
// The binding table alone.
void BindMainViewModel(TDorvaneMainViewPanel* mainView, QObject* viewModel);

// Module steps: makes the view-model events, and registers the factory for the main view
// model's class once that class is known; frees the events.
void InitializeMainViewFactory();
void RegisterMainViewFactory(const QMetaObject* viewModelClass);
void FinalizeMainViewFactory();
