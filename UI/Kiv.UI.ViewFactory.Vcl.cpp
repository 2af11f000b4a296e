/*
 * Makes the host windows and tracks them through guarded pointers, so a form freed elsewhere reads
 * as null instead of dangling. CreateViewContainer appends to the list, ApplicationForms reports
 * the survivors, and FinalizeViewFactoryVcl deletes what is left, newest first.
 */
#include "Kiv.UI.ViewFactory.Vcl.h"

#include "Kiv.UI.FormPlacement.h"
#include "Kiv.UI.ViewForm.Vcl.h"

#include <QPointer>

#include <vector>

static std::vector<QPointer<QWidget>> GApplicationForms; // owned unless already freed

QObject* TViewFactoryVcl::CreateViewContainer(TViewModel* viewModel) const
{
    auto* form = new TViewForm;
    if (!viewModel->IsSplashScreen()) {
        GApplicationForms.emplace_back(form);
        if (!ApplicationMainForm())
            SetApplicationMainForm(form);
    }
    Qt::WindowFlags flags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;
    if (viewModel->IsMainViewModel())
        flags |= Qt::WindowMinimizeButtonHint;
    form->setWindowFlags(flags);
    form->SetPersistPlacement(true);
    form->SetName(QLatin1String(viewModel->metaObject()->className()));
    return form;
}

QList<QWidget*> ApplicationForms()
{
    QList<QWidget*> forms;
    for (const QPointer<QWidget>& form : GApplicationForms)
        if (form)
            forms.append(form);
    return forms;
}

void FinalizeViewFactoryVcl()
{
    // Later forms may depend on earlier ones (the main form last to go).
    std::vector<QPointer<QWidget>> forms;
    // Emptying the global list first means that code run by the destructors gets no half-destroyed
    // form from ApplicationForms.
    forms.swap(GApplicationForms);
    // A form that went together with a later one reads as null by now, and deleting null does
    // nothing.
    for (auto it = forms.rbegin(); it != forms.rend(); ++it)
        delete it->data();
}
