/*
 * Creates the log view inside a container widget and links it to its model. Both casts are checked
 * before anything is built, so a wrong pair throws and leaves the container untouched. Property
 * and action bindings are each optional, but the rows are handed over in every case.
 */
#include "Dorvane.LogViewFactory.h"

#include "Dorvane.LogView.h"
#include "Dorvane.LogViewModel.h"
#include "Dorvane.ViewTools.h"

#include "Kiv.Binding.Action.h"
#include "Kiv.Binding.Properties.h"

const QMetaObject* TDorvaneLogViewFactory::ViewModelClass() const
{
    return &TDorvaneLogViewModel::staticMetaObject;
}

void TDorvaneLogViewFactory::BindViewModelToView(TViewModel* viewModel, TViewModel*, QObject* view) const
{
    auto* model = qobject_cast<TDorvaneLogViewModel*>(viewModel);
    auto* container = qobject_cast<QWidget*>(view);
    if (!model || !container)
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    TPropertyBinding* binding = PropertyBinding();
    if (binding)
        binding->Add(model, QStringLiteral("Title"), container, QStringLiteral("Caption"));
    auto* log = new TDorvaneLogView(container);
    if (binding) {
        // Selection runs both ways: this entry carries the view's change to the model on
        // OnSelectedChange, the next one carries the model's value back.
        binding->Add(log, QStringLiteral("Selected"), model, QStringLiteral("Selected"),
                     QStringLiteral("OnSelectedChange"));
        binding->Add(model, QStringLiteral("Selected"), log, QStringLiteral("Selected"));
    }
    // The rows are a dataset, which the property binding does not carry: handed over once,
    // for the model's whole life.
    log->DataSource()->SetDataSet(model->DataSet());
    // The cell-hints link needs both a settings object and a binding; otherwise the view keeps its
    // own value.
    if (QObject* settings = UISettingsObject(); settings && binding)
        binding->Add(settings, QStringLiteral("ShowCellHints"), log, QStringLiteral("ShowCellHints"));
    if (TActionBinding* actions = ActionBinding())
        actions->Add(log, QStringLiteral("OnClear"), model, QStringLiteral("Clear"));
}

void InitializeLogViewFactory()
{
    TViewFactory::RegisterViewFactoryClass(MakeOwned<TDorvaneLogViewFactory>());
}
