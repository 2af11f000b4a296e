/*
 * Creates a DDL view inside the container it is given and wires it by property name to the model,
 * the settings and the metadata list. Both arguments are checked first, so a wrong one throws
 * before a widget exists. The model bindings are made in each case, while those to the settings,
 * the list and the editor themes are made just when their source is found.
 */
#include "Dorvane.DDLViewFactory.h"

#include "Dorvane.DDLView.h"
#include "Dorvane.DDLViewModel.h"
#include "Dorvane.ViewTools.h"
#include "Kiv.Binding.Action.h"
#include "Kiv.Binding.Properties.h"
#include "Kiv.SynHighlighter.h"

#include <QWidget>

const QMetaObject* TDorvaneDDLViewFactory::ViewModelClass() const
{
    return &TDorvaneDDLViewModel::staticMetaObject;
}

void TDorvaneDDLViewFactory::BindViewModelToView(TViewModel* viewModel, TViewModel* mainViewModel,
                                                 QObject* view) const
{
    auto* model = qobject_cast<TDorvaneDDLViewModel*>(viewModel);
    auto* container = qobject_cast<QWidget*>(view);
    // A null argument fails here too, because qobject_cast gives null for it as it does for a
    // wrong type.
    if (!model || !container)
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    auto* ddl = new TDorvaneDDLView(container);
    BindTabBasics(model, container, ddl);
    TPropertyBinding* binding = PropertyBinding();
    TActionBinding* actions = ActionBinding();
    // The switch is the master: its remembered position reaches the model, never back.
    binding->Add(ddl, QStringLiteral("ShowFormatted"), model, QStringLiteral("ShowFormatted"),
                 QStringLiteral("OnFormatSQLChange"));
    binding->Add(model, QStringLiteral("DDL"), ddl, QStringLiteral("Text"));
    if (QObject* settings = UISettingsObject())
        for (const QString& name : {QStringLiteral("EditorFont"), QStringLiteral("WordWrap"),
                                    QStringLiteral("TabWidth"), QStringLiteral("SmartTabs")})
            binding->Add(settings, name, ddl, name);
    if (QObject* list = MainMetadataList(mainViewModel)) {
        binding->Add(list, QStringLiteral("CurrentObject"), model, QStringLiteral("CurrentObject"));
        binding->Add(list, QStringLiteral("CurrentMetadata"), model, QStringLiteral("CurrentMetadata"));
        actions->Add(list, QStringLiteral("AfterRefresh"), model, QStringLiteral("MetadataAfterRefresh"));
    }
    // Qt drops this connection when either the list or the view is destroyed, so nothing has to
    // disconnect it.
    if (TKivSyntaxHighlighterList* schemes = ApplicationHighlighters())
        QObject::connect(schemes, &TKivSyntaxHighlighterList::OnChange, ddl,
                         &TDorvaneDDLView::HighlightersChange);
}

void InitializeDDLViewFactory()
{
    TViewFactory::RegisterViewFactoryClass(MakeOwned<TDorvaneDDLViewFactory>());
}
