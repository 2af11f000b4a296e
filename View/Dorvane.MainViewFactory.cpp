/*
 * Puts the main window's panel into a host form and connects it to a view model, finding members
 * by name through Qt's meta-object system. Control enters at BindViewModelToView and passes to
 * BindMainView, which builds menus and tabs, then has BindMainViewModel walk a constant table of
 * bindings, and last refreshes the tree. The single TViewModelEvents instance is shared by these
 * steps: it holds the panel and turns list changes into tabs made or freed.
 * InitializeMainViewFactory has to run before a window is bound, because it creates that instance
 * and registers the converter and event type; FinalizeMainViewFactory takes these back.
 */
#include "Dorvane.MainViewFactory.h"

#include "Dorvane.MainView.h"
#include "Dorvane.MainViewModel.h"
#include "Dorvane.UISettings.Intf.h"
#include "Dorvane.Workspace.Intf.h"

#include "Kiv.UI.Actions.h"
#include "Kiv.UI.DX.h"
#include "Kiv.UI.Menus.h"
#include "Kiv.UI.ShortcutDispatcher.h"
#include "Kiv.UI.UxGuide.Intf.h"

#include "Dorvane.BaseSettings.Intf.h"

#include "Kiv.Binding.Action.h"
#include "Kiv.Binding.Converters.h"
#include "Kiv.Binding.Exceptions.h"
#include "Kiv.Binding.Properties.h"
#include "Kiv.System.Rtti.h"
#include "Kiv.System.Services.h"

#include <array>

namespace {

// Exists between InitializeMainViewFactory and FinalizeMainViewFactory. The code below reaches it
// through ViewModelEvents() and tests for null, so outside that span tabs and list observing are
// skipped.
TOwned<TViewModelEvents> GViewModelEvents;

// The current data set and field are no QObjects: this converter hands such references
// from a TObject* property to another one.
class TObjectReferenceConverter final : public TPropertyConverter
{
public:
    [[nodiscard]] QString ClassName() const override { return QStringLiteral("TObjectReferenceConverter"); }
    // Metatypes are compared for equality, not by inheritance: a source declared TObject* is
    // accepted for the three target types, while a source declared TDataSet* is refused even for a
    // TDataSet* target.
    [[nodiscard]] bool Handles(const QMetaProperty& sourceProperty,
                               const QMetaProperty& targetProperty) const override
    {
        const QMetaType target = targetProperty.metaType();
        return sourceProperty.metaType() == QMetaType::fromType<TObject*>() &&
               (target == QMetaType::fromType<TObject*>() || target == QMetaType::fromType<TDataSet*>() ||
                target == QMetaType::fromType<TField*>());
    }
    void UpdateProperty(QObject* source, const QMetaProperty& sourceProperty, QObject* target,
                        const QMetaProperty& targetProperty) const override
    {
        CheckTypes(sourceProperty, targetProperty);
        auto* value = sourceProperty.read(source).value<TObject*>();
        // A typed target gets the object only when it is of that type.
        if (targetProperty.metaType() == QMetaType::fromType<TDataSet*>()) {
            // The cast gives null both for a null value and for an object of another class. Either
            // way the target is cleared and does not keep its previous data set.
            auto* dataSet = dynamic_cast<TDataSet*>(value);
            // Writing only on a difference keeps an unchanged reference from setting the target
            // again, which also ends the echo when two members are bound to each other in both
            // directions.
            if (targetProperty.read(target).value<TDataSet*>() != dataSet)
                WriteQtValue(target, targetProperty, QVariant::fromValue(dataSet));
        } else if (targetProperty.metaType() == QMetaType::fromType<TField*>()) {
            auto* field = dynamic_cast<TField*>(value);
            if (targetProperty.read(target).value<TField*>() != field)
                WriteQtValue(target, targetProperty, QVariant::fromValue(field));
        } else if (targetProperty.read(target).value<TObject*>() != value)
            WriteQtValue(target, targetProperty, QVariant::fromValue(value));
    }
};

// Registration and unregistration both pass this object's address, so it must stay one object that
// lives as long as it is registered.
const TObjectReferenceConverter ObjectReferenceConverter;

// Who a row of the binding table names.
enum class TParty
{
    VM,
    MW,
    Form,
    // Resolved through the view model's MetadataList member, as VML is through its ViewModels
    // member; both raise when the member holds no object.
    MDL,
    VML,
    UISettings,
    BaseSettings,
    MainMenuBar,
    TreePopup,
    CompletionPopup, // the shared completion popup, once the workspace offers one
    Events
};

enum class TKind
{
    Property, // copies source member into target member, again on each change
    Event,    // the source's event calls the target's method
    Menu,     // the target popup is filled from the source menu model
    // The member names in such a row are not read: the handler is fixed in BindMainViewModel, so
    // editing those strings changes nothing.
    Observer  // the target follows the source list
};

// Member names are plain strings resolved when the row is bound, so a misspelled one still
// compiles. The array's size is written out as well: with 65 given, a 66th row fails to compile,
// while a removed row leaves a zeroed one at the end, which reads as a Property row from VM with
// null names. Change the number together with the rows.
struct TBindingRow
{
    TKind Kind;
    TParty Source;
    const char* SourceMember;
    TParty Target;
    const char* TargetMember;
    // Handed to the property binding as its last argument, where null becomes an empty string.
    const char* Trigger = nullptr;
};

using enum TParty;
using enum TKind;

// In the order they are made. The completion popup's row is skipped while the workspace
// offers no such popup.
const std::array<TBindingRow, 65> Rows{{
    {Event, VM, "OnExecute", MW, "Execute"},
    {Event, MW, "OnCloseQuery", VM, "ViewCloseQuery"},
    {Event, MW, "OnViewClose", VM, "ViewClose"},
    {Event, VM, "OnClose", MW, "ViewModelClose"},
    {Event, VM, "OnViewTreePanel", MW, "ViewTreePanel"},
    {Property, VML, "Selected", VM, "SelectedViewModel"},
    {Property, VM, "TreeViewAdapter", MW, "TreeViewAdapter"},
    {Event, MDL, "AfterExecute", VM, "AfterExecuteSQL"},
    {Event, MDL, "OnBeginUIUpdate", MW, "BeginUIUpdate"},
    {Event, MDL, "OnEndUIUpdate", MW, "EndUIUpdate"},
    {Event, MW, "AfterInitialization", VM, "MainViewAfterInitialization"},
    {Event, MW, "AfterLoadSettings", VM, "MainViewAfterLoadSettings"},
    {Event, MW, "OnDropFile", VM, "DropFile"},
    {Event, TreePopup, "OnPopup", VM, "TreePopupMenuPopup"},
    {Event, TreePopup, "OnCloseUp", VM, "TreePopupMenuCloseUp"},
    {Event, MW, "OnOpenRecentDatabase", VM, "OpenRecentDatabase"},
    {Event, MW, "OnOpenRecentSQLScript", VM, "OpenRecentSQLScript"},
    {Property, MW, "CurrentDataSet", VM, "CurrentDataSet"},
    {Property, VM, "Title", Form, "Caption"},
    {Property, VM, "QueryStatus", MW, "QueryStatus"},
    {Property, VM, "RecordNumberStatus", MW, "RecordNumberStatus"},
    {Property, VM, "RowsAffectedStatus", MW, "RowsAffectedStatus"},
    {Property, VM, "DatabaseDescription", MW, "DatabaseLabelCaption"},
    {Property, VM, "ItemDescription", MW, "ItemLabelCaption"},
    {Property, VM, "DriverDescription", MW, "DriverLabelCaption"},
    {Property, VM, "FileDescription", MW, "FileDescription"},
    {Property, VM, "DesignModified", MW, "DisableUI"},
    {Property, UISettings, "LookAndFeel", MW, "LookAndFeel"},
    {Property, BaseSettings, "QuoteChars", VM, "QuoteChars"},
    {Property, BaseSettings, "RestoreQuotingStyle", VM, "RestoreQuotingStyle"},
    {Property, BaseSettings, "TableRestructureMode", VM, "TableRestructureMode"},
    {Property, BaseSettings, "Capitalization", VM, "Capitalization"},
    {Property, MDL, "CurrentItem", MW, "CurrentItem"},
    {Property, MW, "CurrentItem", MDL, "CurrentItem"},
    {Property, MW, "CurrentField", VM, "CurrentField"},
    {Property, MW, "CurrentGrid", VM, "CurrentGrid"},
    {Property, MW, "IsGridEditing", VM, "IsGridEditing"},
    {Property, MW, "Selection", VM, "Selection"},
    {Property, MW, "ActiveControl", VM, "ActiveControl"},
    {Property, MW, "LastPopupTab", VM, "LastPopupTab"},
    {Property, UISettings, "MenuFont", MainMenuBar, "Font"},
    {Property, UISettings, "CellSelect", VM, "CellSelect"},
    {Property, VM, "CellSelect", UISettings, "CellSelect"},
    {Property, UISettings, "SQLiteLibrary", VM, "SQLiteLibrary"},
    {Property, UISettings, "EditorFont", CompletionPopup, "Font"},
    {Property, UISettings, "DblClickOpensRecordEditor", VM, "DblClickOpensRecordEditor"},
    {Property, UISettings, "ShowImages", VM, "ShowImages"},
    {Property, UISettings, "TabWidth", VM, "TabWidth"},
    {Property, UISettings, "MaxBlobSize", VM, "MaxBlobSize"},
    {Property, UISettings, "HorzAlignment", VM, "HorzAlignment"},
    {Property, UISettings, "VertAlignment", VM, "VertAlignment"},
    {Property, BaseSettings, "TimeType", VM, "TimeType"},
    {Property, BaseSettings, "NumTimeType", VM, "NumTimeType"},
    {Property, BaseSettings, "GuidType", VM, "GuidType"},
    {Property, BaseSettings, "BooleanTrueValues", VM, "BooleanTrueValues"},
    {Property, BaseSettings, "BooleanFalseValues", VM, "BooleanFalseValues"},
    {Property, BaseSettings, "TypeMappings", VM, "TypeMappings"},
    {Property, BaseSettings, "SortDatabases", VM, "SortDatabases"},
    {Observer, VML, "ViewModels", Events, "ViewModelsNotify"},
    {Menu, VM, "TextPopupMenu", MW, "TextPopupMenu"},
    {Menu, VM, "MainDataPopupMenu", MW, "MainDataPopupMenu"},
    {Menu, VM, "DataPopupMenu", MW, "DataPopupMenu"},
    {Menu, VM, "SQLTabPopupMenu", MW, "SQLTabPopupMenu"},
    {Menu, VM, "LogTabPopupMenu", MW, "LogTabPopupMenu"},
    {Property, VM, "CanCloseTabFromTab", MW, "CanCloseTabFromTab"},
}};

// The object a published member of object holds; "Property %s does not exist in class %s"
// when there is no such member, EBindingException when it holds nothing of class T.
template <class T>
T* MemberObject(QObject* object, const char* name)
{
    const QMetaProperty property = ResolveBoundProperty(object, QLatin1String(name));
    // A value that is no QObject pointer and an object of the wrong class both end as null here
    // and raise below. For example, a TDorvaneMainViewModel whose MainMenu is empty gives
    // "TDorvaneMainViewModel.MainMenu holds no TKivMenu". Callers can therefore dereference the
    // result untested; the object still belongs to its holder.
    auto* value = dynamic_cast<T*>(qvariant_cast<QObject*>(property.read(object)));
    if (!value)
        throw EBindingException(QStringLiteral("%1.%2 holds no %3")
                                    .arg(QLatin1String(object->metaObject()->className()),
                                         QLatin1String(name),
                                         QLatin1String(T::staticMetaObject.className())));
    return value;
}

QObject* SettingsObject(const QUuid& iid)
{
    // This casts across from the service interface to the QObject side of the implementing object,
    // which property binding needs. A missing service and an implementation that is no QObject
    // both give null and raise.
    auto* settings = dynamic_cast<QObject*>(GetService(iid).get());
    if (!settings)
        throw EBindingException(QStringLiteral("The settings object cannot be bound"));
    return settings;
}

// Turns the table's party names into objects for one walk. It borrows both pointers and caches
// nothing, so each call looks the object up again.
struct TParties
{
    TDorvaneMainViewPanel* MainView;
    QObject* ViewModel;

    // Most absent parties raise here, but CompletionPopup can come back null, so the caller checks
    // for that popup first. Events has no object to return: the Observer branch uses
    // ViewModelEvents() directly and never asks for it.
    [[nodiscard]] QObject* Of(TParty party) const
    {
        switch (party) {
        case VM:
            return ViewModel;
        case MW:
            return MainView;
        case Form:
            return MainView->HostForm();
        case MDL:
            return MemberObject<QObject>(ViewModel, "MetadataList");
        case VML:
            return MemberObject<QObject>(ViewModel, "ViewModels");
        case UISettings:
            return SettingsObject(IDorvaneUISettings::IID);
        case BaseSettings:
            return SettingsObject(IDorvaneBaseSettings::IID);
        case MainMenuBar:
            // The search by object name goes through the form's whole child tree, so the menu bar
            // must exist under exactly this name before the table is walked.
            if (QObject* bar = MainView->HostForm()->findChild<QObject*>(QStringLiteral("bar_MainMenu")))
                return bar;
            throw EBindingException(QStringLiteral("Component bar_MainMenu not found"));
        case TreePopup:
            return MainView->GetTreePopupMenu();
        case CompletionPopup:
            return WorkspaceCompletionProposal();
        case Events:
            return nullptr;
        }
        return nullptr;
    }
};

bool IsSQLTabViewModel(const QObject* viewModel)
{
    // Climbing the superclass chain makes classes derived from TDorvaneSQLViewModel count too. The
    // match is on the name's text, so renaming that class without this string would send its views
    // to main tabs with no error.
    for (const QMetaObject* meta = viewModel->metaObject(); meta; meta = meta->superClass())
        if (qstrcmp(meta->className(), "TDorvaneSQLViewModel") == 0)
            return true;
    return false;
}

} // namespace

// The pointer is stored, not copied from, so the meta-object must outlive the factory; a class's
// staticMetaObject does.
TDorvaneMainViewFactory::TDorvaneMainViewFactory(const QMetaObject* viewModelClass)
    : FViewModelClass(viewModelClass)
{}

void TDorvaneMainViewFactory::BindViewModelToView(TViewModel* viewModel, TViewModel*, QObject* view) const
{
    // The cast gives null for a null view as well as for one that is no widget, so the single test
    // below covers both. The panel is made only after it, so a refused call adds nothing to the
    // form.
    auto* form = qobject_cast<QWidget*>(view);
    if (!viewModel || !form)
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    BindMainView(new TDorvaneMainViewPanel(form), viewModel);
}

void TViewModelEvents::CreateViewForViewModel(TViewModel* viewModel)
{
    // The panel is held by a QPointer, which turns null when the window is destroyed. List changes
    // that arrive later then do nothing.
    if (!FMainViewPanel || !viewModel)
        return;
    TKivTabSheet* container = IsSQLTabViewModel(viewModel)
                                  ? FMainViewPanel->CreateViewSubContainer(QStringLiteral("SQL"))
                                  : FMainViewPanel->CreateViewContainer();
    TViewFactory::InitializeView(viewModel, container);
}

void TViewModelEvents::ViewModelsNotify(TObject*, TObject* Item, TKivCollectionNotification Action)
{
    auto* viewModel = dynamic_cast<TViewModel*>(Item);
    if (!viewModel)
        return;
    // Additions create a tab, removals and extractions free one, and other actions are ignored.
    if (Action == vnAdded) {
        CreateViewForViewModel(viewModel);
    } else if (Action == vnRemoved || Action == vnExtracted) {
        // The tab goes, and the view with it.
        delete viewModel->ViewContainer();
        // Cleared because the container has just been deleted and the model may live on, as after
        // an extraction. A model that never got a container passes through too, since deleting
        // null does nothing.
        viewModel->SetViewContainer(nullptr);
    }
}

TViewModelEvents* ViewModelEvents()
{
    return GViewModelEvents.get();
}

void BindMainViewModel(TDorvaneMainViewPanel* mainView, QObject* viewModel)
{
    const TParties parties{mainView, viewModel};
    // Fetched before the loop, so a view model without an action list raises before any row is
    // bound.
    auto* actions = MemberObject<TKivActionList>(viewModel, "Actions");
    // Row order matters for pairs bound both ways. CellSelect goes from the settings to the view
    // model first: with true in the settings and false in the view model, both end up true,
    // whereas swapped rows would overwrite the setting. An exception ends the walk and leaves the
    // earlier rows bound.
    for (const TBindingRow& row : Rows) {
        // Tested before the row is resolved, since the binding would otherwise be given a null
        // target.
        if (row.Target == CompletionPopup && !WorkspaceCompletionProposal())
            continue;
        QObject* source = parties.Of(row.Source);
        const QString sourceMember = QLatin1String(row.SourceMember);
        const QString targetMember = QLatin1String(row.TargetMember);
        switch (row.Kind) {
        case Property:
            PropertyBinding()->Add(source, sourceMember, parties.Of(row.Target), targetMember,
                                   row.Trigger ? QLatin1String(row.Trigger) : QString());
            break;
        case Event:
            ActionBinding()->Add(source, sourceMember, parties.Of(row.Target), targetMember);
            break;
        case Menu:
            BuildPopupMenu(*actions, *MemberObject<TKivMenu>(source, row.SourceMember),
                           MemberObject<TKivBarPopupMenu>(parties.Of(row.Target), row.TargetMember),
                           mainView->HostForm());
            break;
        case Observer:
            // Unlike the other kinds, this one is passed over quietly when the source is no list
            // or the events instance is absent. The observer refers to that instance, so the list
            // must not notify after FinalizeMainViewFactory has freed it.
            if (auto* list = dynamic_cast<TKivObjectListBase*>(source); list && ViewModelEvents())
                list->AddObserver(
                    TKivCollectionNotifyEvent(ViewModelEvents(), &TViewModelEvents::ViewModelsNotify));
            break;
        }
    }
}

void BindMainView(TDorvaneMainViewPanel* mainView, QObject* viewModel)
{
    // Must come before the tab loop below: CreateViewForViewModel returns without making anything
    // while no panel is set.
    if (ViewModelEvents())
        ViewModelEvents()->FMainViewPanel = mainView;
    QWidget* form = mainView->HostForm();
    auto* actions = MemberObject<TKivActionList>(viewModel, "Actions");
    SetupBarManager(*actions, *MemberObject<TKivMenu>(viewModel, "MainMenu"),
                    *MemberObject<TKivMenu>(viewModel, "ToolbarMenu"), form);
    // Filled here and not by a Menu row, because the panel hands this popup out through a method
    // and not a named member. The table later binds only its events.
    BuildPopupMenu(*actions, *MemberObject<TKivMenu>(viewModel, "TreePopupMenu"),
                   qobject_cast<TKivBarPopupMenu*>(mainView->GetTreePopupMenu()), form);
    mainView->PlaceBars();
    // Actions only display their keys; the dispatcher runs them. It goes with the actions,
    // which the view model frees before the window.
    (new TShortcutDispatcher(form, *actions))->setParent(actions);
    // Covers the models already in the list; the observer, attached afterwards by the table,
    // handles later additions. An entry that is no TViewModel casts to null and is skipped by the
    // callee.
    auto* viewModels = MemberObject<TKivObjectListBase>(viewModel, "ViewModels");
    if (ViewModelEvents())
        for (int i = 0; i < viewModels->Count(); ++i)
            ViewModelEvents()->CreateViewForViewModel(dynamic_cast<TViewModel*>(viewModels->GetItem(i)));
    BindMainViewModel(mainView, viewModel);
    // Comes last because the table's TreeViewAdapter row is what gives the panel its adapter.
    mainView->RefreshTree();
}

// The class is registered by its meta-object, and Qt can construct an object from one only through
// a Q_INVOKABLE constructor, so keep that mark in the header.
TStatementEventSourceInfo::TStatementEventSourceInfo(QObject* source, const QString& sourceEventName)
    : TActionSourceInfo(source, sourceEventName)
{}

void TStatementEventSourceInfo::EventHandler(TObject* Sender, const QString& SQL)
{
    // Q_ARG records each argument's type by name, so these types and their order must agree with
    // what the bound method accepts.
    Dispatch(TDispatch::Snapshot, {Q_ARG(TObject*, Sender), Q_ARG(QString, SQL)});
}

QVariant TStatementEventSourceInfo::OwnHandler()
{
    // The variant must carry exactly TStatementEvent, the type registered in
    // InitializeMainViewFactory.
    return QVariant::fromValue(TStatementEvent(this, &TStatementEventSourceInfo::EventHandler));
}

static const TEventTypeInfo& StatementEventTypeInfo()
{
    // Built on the first call and then reused, so registering and unregistering refer to the same
    // description.
    static const TEventTypeInfo info =
        MakeEventTypeInfo<TStatementEventSourceInfo::TStatementEvent>(QStringLiteral("TStatementEvent"));
    return info;
}

void InitializeMainViewFactory()
{
    GViewModelEvents.reset(new TViewModelEvents);
    RegisterMainViewFactory(&TDorvaneMainViewModel::staticMetaObject);
    RegisterPropertyKind(QMetaType::fromType<TStatementEventSourceInfo::TStatementEvent>(), tkMethod);
    RegisterPropertyConverter(&ObjectReferenceConverter);
    ActionBinding()->RegisterEventHandler(StatementEventTypeInfo(),
                                          &TStatementEventSourceInfo::staticMetaObject);
}

void RegisterMainViewFactory(const QMetaObject* viewModelClass)
{
    // Ownership of the new factory moves to the registry.
    TViewFactory::RegisterViewFactoryClass(MakeOwned<TDorvaneMainViewFactory>(viewModelClass));
}

void FinalizeMainViewFactory()
{
    // The binding service may already be gone at shutdown, hence the null test. The events
    // instance is freed last, after which ViewModelEvents() returns null.
    if (TActionBinding* binding = ActionBinding())
        binding->UnregisterEventHandler(StatementEventTypeInfo(),
                                        &TStatementEventSourceInfo::staticMetaObject);
    UnregisterPropertyKind(QMetaType::fromType<TStatementEventSourceInfo::TStatementEvent>());
    UnregisterPropertyConverter(&ObjectReferenceConverter);
    GViewModelEvents.reset();
}
