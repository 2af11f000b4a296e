#include "Dorvane.DDLViewFactory.h"

#include "Dorvane.DDLView.h"
#include "Dorvane.DDLViewModel.h"
#include "Dorvane.UISettings.Intf.h"
#include "Kiv.Binding.Action.h"
#include "Kiv.Binding.Properties.h"
#include "Kiv.SynHighlighter.h"

#include <QWidget>

namespace {

// The container's caption property: "Caption" when it publishes one, else the window title
// a tab widget shows.
QString CaptionProperty(const QObject* container)
{
    const QMetaObject* meta = container->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i)
        if (QString::fromLatin1(meta->property(i).name())
                .compare(QLatin1String("Caption"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("Caption");
    return QStringLiteral("windowTitle");
}

// The application's settings object, whose published properties the editor takes.
QObject* SettingsObject()
{
    const std::shared_ptr<IDorvaneUISettings> settings = FindService<IDorvaneUISettings>();
    return dynamic_cast<QObject*>(settings.get());
}

// The main view model's open-database list, or null.
QObject* MetadataListOf(const TViewModel* mainViewModel)
{
    if (!mainViewModel)
        return nullptr;
    const QMetaObject* meta = mainViewModel->metaObject();
    const int index = meta->indexOfProperty("MetadataList");
    return index < 0 ? nullptr : meta->property(index).read(mainViewModel).value<QObject*>();
}

} // namespace

const QMetaObject* TDorvaneDDLViewFactory::ViewModelClass() const
{
    return &TDorvaneDDLViewModel::staticMetaObject;
}

void TDorvaneDDLViewFactory::BindViewModelToView(TViewModel* viewModel, TViewModel* mainViewModel,
                                                 QObject* view) const
{
    auto* model = qobject_cast<TDorvaneDDLViewModel*>(viewModel);
    auto* container = qobject_cast<QWidget*>(view);
    if (!model || !container)
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    TPropertyBinding* binding = PropertyBinding();
    TActionBinding* actions = ActionBinding();
    if (!binding || !actions)
        throw Exception(QStringLiteral("The binding modules are not started"));

    binding->Add(model, QStringLiteral("Title"), container, CaptionProperty(container));
    auto* ddl = new TDorvaneDDLView(container);
    binding->Add(ddl, QStringLiteral("Selected"), model, QStringLiteral("Selected"),
                 QStringLiteral("OnSelectedChange"));
    binding->Add(model, QStringLiteral("Selected"), ddl, QStringLiteral("Selected"));
    // The switch is the master: its remembered position reaches the model, never back.
    binding->Add(ddl, QStringLiteral("ShowFormatted"), model, QStringLiteral("ShowFormatted"),
                 QStringLiteral("OnFormatSQLChange"));
    binding->Add(model, QStringLiteral("DDL"), ddl, QStringLiteral("Text"));
    if (QObject* settings = SettingsObject())
        for (const QString& name : {QStringLiteral("EditorFont"), QStringLiteral("WordWrap"),
                                    QStringLiteral("TabWidth"), QStringLiteral("SmartTabs")})
            binding->Add(settings, name, ddl, name);
    if (QObject* list = MetadataListOf(mainViewModel)) {
        binding->Add(list, QStringLiteral("CurrentObject"), model, QStringLiteral("CurrentObject"));
        binding->Add(list, QStringLiteral("CurrentMetadata"), model, QStringLiteral("CurrentMetadata"));
        actions->Add(list, QStringLiteral("AfterRefresh"), model, QStringLiteral("MetadataAfterRefresh"));
    }
    if (TKivSyntaxHighlighterList* schemes = ApplicationHighlighters())
        QObject::connect(schemes, &TKivSyntaxHighlighterList::OnChange, ddl,
                         &TDorvaneDDLView::HighlightersChange);
}

void InitializeDDLViewFactory()
{
    TViewFactory::RegisterViewFactoryClass(MakeOwned<TDorvaneDDLViewFactory>());
}
