/*
 * Puts a data view into the tab's container and ties it to its own model, the main view model and
 * the settings object, mostly by property and method names. Values travel through the property
 * binding, clicks and change events through the action binding, while the model's refresh events
 * are assigned straight to the view. A setting may feed the model, the view or both. The start-up
 * function registers the factory and the Data tab's kind; the closing one registers null for that
 * kind.
 */
#include "Dorvane.DataViewFactory.h"

#include "Dorvane.DataView.h"
#include "Dorvane.DataViewModel.h"
#include "Dorvane.MetadataList.h"
#include "Dorvane.ViewTools.h"
#include "Dorvane.Workspace.Intf.h"
#include "Kiv.Binding.Action.h"
#include "Kiv.Binding.Properties.h"
#include "Kiv.Button.h"
#include "Kiv.Data.DataLink.h"
#include "Kiv.SQLite3.Table.h"

#include <QPointer>
#include <QWidget>

namespace {

// indexOfProperty finds inherited properties too and gives -1 for an unknown name, so 0 is a valid
// hit. A null object publishes nothing, which lets callers pass mainViewModel unchecked.
bool Publishes(const QObject* object, const char* property)
{
    return object && object->metaObject()->indexOfProperty(property) >= 0;
}

// Compares bare names, because QMetaObject::indexOfMethod would need the full signature with its
// parameter types. methodCount takes in inherited methods, so a match in a base class counts as
// well.
bool HasMethod(const QObject* object, const char* name)
{
    if (!object)
        return false;
    const QMetaObject* meta = object->metaObject();
    for (int i = 0; i < meta->methodCount(); ++i)
        if (meta->method(i).name() == name)
            return true;
    return false;
}

} // namespace

const QMetaObject* TDorvaneDataViewFactory::ViewModelClass() const
{
    return &TDorvaneDataViewModel::staticMetaObject;
}

void TDorvaneDataViewFactory::BindViewModelToView(TViewModel* viewModel, TViewModel* mainViewModel,
                                                  QObject* view) const
{
    auto* model = qobject_cast<TDorvaneDataViewModel*>(viewModel);
    auto* container = qobject_cast<QWidget*>(view);
    // qobject_cast gives null for a null pointer as well as for a wrong class; either ends here,
    // before a view is made or a binding added.
    if (!model || !container)
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    auto* data = new TDorvaneDataView(container);
    BindTabBasics(model, container, data);
    TPropertyBinding* binding = PropertyBinding();
    TActionBinding* actions = ActionBinding();
    // The rows are the model's for its whole life and no object a binding can reach, so
    // the source takes them once.
    data->DataSource()->SetDataSet(model->DataSet());
    // May be null; then both bindings that need the list are left out, the current object here and
    // the change event further down.
    QObject* list = MainMetadataList(mainViewModel);
    if (list)
        binding->Add(list, QStringLiteral("CurrentObject"), model, QStringLiteral("CurrentObject"));
    if (Publishes(mainViewModel, "MetadataList"))
        binding->Add(mainViewModel, QStringLiteral("MetadataList"), data, QStringLiteral("MetadataList"));
    if (QObject* settings = UISettingsObject()) {
        // Both helpers capture by reference, so they must not outlive this block. toModel takes
        // two names because some differ: ShowRowid feeds ShowRowID, ShowRecordCounts feeds
        // ShowRecordCount. toView uses one name for both sides, so the view's property must be
        // spelt like the setting.
        const auto toModel = [&](const QString& from, const QString& to) {
            binding->Add(settings, from, model, to);
        };
        const auto toView = [&](const QString& name) { binding->Add(settings, name, data, name); };
        toModel(QStringLiteral("ShowRowid"), QStringLiteral("ShowRowID"));
        for (const QString& name :
             {QStringLiteral("ShowFilter"), QStringLiteral("CellSelect"), QStringLiteral("CellAutoHeight"),
              QStringLiteral("ImmediateEditor"), QStringLiteral("ShowCellHints")})
            toView(name);
        toModel(QStringLiteral("ShowImages"), QStringLiteral("ShowImages"));
        toView(QStringLiteral("ShowImages"));
        toView(QStringLiteral("ShowJsonbAsText"));
        toView(QStringLiteral("FormatJsonbText"));
        toModel(QStringLiteral("NumTimeType"), QStringLiteral("NumTimeType"));
        // Either text changing refreshes the rows; the model holds the one changed last.
        toModel(QStringLiteral("BooleanTrueValues"), QStringLiteral("BooleanValues"));
        toModel(QStringLiteral("BooleanFalseValues"), QStringLiteral("BooleanValues"));
        toModel(QStringLiteral("MaxBlobSize"), QStringLiteral("MaxBlobSize"));
        toView(QStringLiteral("ShowEditButtons"));
        toModel(QStringLiteral("ShowRecordNumbers"), QStringLiteral("ShowRecordNumbers"));
        toModel(QStringLiteral("ShowRecordCounts"), QStringLiteral("ShowRecordCount"));
        for (const QString& name : {QStringLiteral("ShowNullValues"), QStringLiteral("ShowHyperlinks"),
                                    QStringLiteral("ShowResults"), QStringLiteral("MaxTextSize"),
                                    QStringLiteral("EditorFont"), QStringLiteral("HighlightSuspiciousValues"),
                                    QStringLiteral("HorzAlignment"), QStringLiteral("VertAlignment")})
            toView(name);
    }

    if (list)
        actions->Add(list, QStringLiteral("OnChange"), model, QStringLiteral("MetadataChange"));
    if (Publishes(mainViewModel, "OnTypeMappingsChanged"))
        actions->Add(mainViewModel, QStringLiteral("OnTypeMappingsChanged"), model,
                     QStringLiteral("TypeMappingsChanged"));
    // Here the main view model receives the event instead of sending it, so the test is for a
    // method, not a property.
    if (HasMethod(mainViewModel, "GridDblClick"))
        actions->Add(data, QStringLiteral("OnGridDblClick"), mainViewModel, QStringLiteral("GridDblClick"));
    actions->Add(data->RefreshButton(), QStringLiteral("OnClick"), model, QStringLiteral("Refresh"));

    data->ShowProgressFor(model->DataSet());
    model->OnBeforeRefresh = TNotifyEvent(data, &TDorvaneDataView::RefreshBegins);
    model->OnAfterRefresh = TNotifyEvent(data, &TDorvaneDataView::RefreshEnds);
    // The container may go before the model: its refreshes must then reach no freed view.
    const QPointer<TDorvaneDataViewModel> guarded(model);
    // Converted to the base pointer now, because destroyed is emitted from QObject's destructor,
    // when the view's own part is already gone. The lambda compares this address and does not
    // dereference it.
    const TObject* key = data;
    QObject::connect(data, &QObject::destroyed, [guarded, key] {
        if (!guarded)
            return;
        // Cleared only while the handler still belongs to this view; a model bound to another view
        // since then keeps that view's handlers.
        if (guarded->OnBeforeRefresh.Object() == key)
            guarded->OnBeforeRefresh = TNotifyEvent();
        if (guarded->OnAfterRefresh.Object() == key)
            guarded->OnAfterRefresh = TNotifyEvent();
    });
}

void InitializeDataViewFactory()
{
    TViewFactory::RegisterViewFactoryClass(MakeOwned<TDorvaneDataViewFactory>());
    RegisterDataWorkspaceTab();
}

void FinalizeDataViewFactory()
{
    RegisterWorkspaceTab(TWorkspaceTabKind::Data, nullptr);
}
