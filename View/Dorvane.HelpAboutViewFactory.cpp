/*
 * Hosts the about view in a form and connects it to its model. BindViewModelToView checks both
 * casts, creates the view as a child of the form, carries the texts over and then sets one event
 * in each direction. The model's event reaches the form through a small adapter object, since the
 * form's own Execute takes no sender.
 */
#include "Dorvane.HelpAboutViewFactory.h"

#include "Dorvane.HelpAboutView.h"
#include "Dorvane.HelpAboutViewModel.h"

#include "Kiv.Binding.Properties.h"
#include "Kiv.UI.ViewForm.Vcl.h"

namespace {

// The model's OnExecute runs the host form: shown modally, then freed.
class THelpAboutFormRunner : public QObject, public TObject
{
public:
    // The form is the QObject parent, so the runner lives exactly as long as the form it points to
    // and needs no delete of its own.
    explicit THelpAboutFormRunner(TViewForm* form) : QObject(form), FForm(form) {}
    void Execute(TObject*) { FForm->Execute(); }

private:
    TViewForm* FForm;
};

} // namespace

const QMetaObject* TDorvaneHelpAboutViewFactory::ViewModelClass() const
{
    return &TDorvaneHelpAboutViewModel::staticMetaObject;
}

void TDorvaneHelpAboutViewFactory::BindViewModelToView(TViewModel* viewModel, TViewModel*,
                                                       QObject* view) const
{
    auto* model = qobject_cast<TDorvaneHelpAboutViewModel*>(viewModel);
    auto* form = qobject_cast<TViewForm*>(view);
    if (!model || !form)
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    auto* about = new TDorvaneHelpAboutView(form);
    if (TPropertyBinding* binding = PropertyBinding()) {
        binding->Add(about, QStringLiteral("Selected"), model, QStringLiteral("Selected"),
                     QStringLiteral("OnSelectedChange"));
        binding->Add(model, QStringLiteral("Selected"), about, QStringLiteral("Selected"));
        binding->Add(model, QStringLiteral("Title"), about, QStringLiteral("Title"));
        binding->Add(model, QStringLiteral("Version"), about, QStringLiteral("Version"));
    } else {
        // Without a binding the texts are copied once, so later changes in the model do not reach
        // the view.
        about->SetTitle(model->Title());
        about->SetVersion(model->Version());
    }
    model->SetOnExecute(TNotifyEvent(new THelpAboutFormRunner(form), &THelpAboutFormRunner::Execute));
    about->SetOnClose(TNotifyEvent(model, &TDorvaneHelpAboutViewModel::ViewClose));
}

void InitializeHelpAboutViewFactory()
{
    TViewFactory::RegisterViewFactoryClass(MakeOwned<TDorvaneHelpAboutViewFactory>());
}
