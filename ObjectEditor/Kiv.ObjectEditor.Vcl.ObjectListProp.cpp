/*
 * Edits a list of objects in a grid with a column of command buttons and a matching popup menu. A
 * TListPropertyHelper owns the dataset and data source between list and grid; HookSource attaches
 * the list, describes the columns and opens the dataset. Buttons, menu and keys share the same
 * click handlers, and RefreshButtons enables the buttons from the selection and the clipboard.
 * Grid and helper can die in either order, so each detaches from the other first.
 */
#include "Kiv.ObjectEditor.Vcl.ObjectListProp.h"

#include "Kiv.ObjectEditor.PickListProp.h"

#include "Kiv.Panel.h"
#include "Kiv.UI.DockLayout.h"
#include "Kiv.UI.ImageTools.Intf.h"
#include "Kiv.UI.Settings.Intf.Vcl.h"
#include "Kiv.UI.UxGuide.Intf.h"
#include "Kiv.UI.UxGuideNotify.Intf.h"

#include "Kiv.Binding.Properties.h"
#include "Kiv.ClipTools.h"
#include "Kiv.System.Collections.h"
#include "Kiv.System.Logging.h"
#include "Kiv.System.Rtti.h"
#include "Kiv.System.ScopeExit.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHash>
#include <QKeyEvent>
#include <QMimeData>
#include <QScopedValueRollback>

#include <algorithm>

namespace {

void Check(bool condition)
{
    Assert(condition, QStringLiteral("Assertion failure"), "Kiv.ObjectEditor.Vcl.ObjectListProp");
}

void ListButtonLayout(QObject* target)
{
    const auto g = UxGuide();
    auto* button = static_cast<TKivButton*>(target);
    button->SetHeight(g->GetCommandButtonHeight());
    button->SetMargins({g->GetSpacingUnrelatedControlsHorz(), 0, 0, g->GetSpacingBetweenButtonsVert()});
}

// Makes the panel wide enough for its longest caption. With a guide width of 75, a spacing of 7
// and a caption of 70 pixels, the button needs 70 + 14 = 84 and the panel becomes 7 + 84 = 91.
// Hidden buttons are measured too, so the width does not depend on which ones are shown.
void ButtonPanelLayout(QObject* target)
{
    const auto g = UxGuide();
    auto* panel = static_cast<TKivPanel*>(target);
    const QFontMetrics metrics(panel->font());
    int widest = g->GetCommandButtonWidth();
    for (const TKivButton* button : panel->findChildren<TKivButton*>(Qt::FindDirectChildrenOnly))
        widest = std::max(widest, metrics.horizontalAdvance(button->Caption()) +
                                      2 * g->GetSpacingUnrelatedControlsHorz());
    panel->SetWidth(g->GetSpacingUnrelatedControlsHorz() + widest);
    panel->setContentsMargins(0, 0, 0, 0);
}

// The base list's exchange, which its typed lists publish; the edited list's item type is
// only known at run time.
struct TExchangeAccess : TKivObjectListBase
{
    using TKivObjectListBase::ExchangeItems;
};

// Naming the member through TExchangeAccess gets past its protected access, yet the pointer's type
// is that of the base class. It thus works on a list of whatever type, and no TExchangeAccess
// object is ever created.
void Exchange(TKivObjectListBase& list, int index1, int index2)
{
    constexpr void (TKivObjectListBase::*exchange)(int, int) = &TExchangeAccess::ExchangeItems;
    (list.*exchange)(index1, index2);
}

// Accepts a pointer to the base list or to a class derived from it. The meta-object is null for
// types Qt knows no object class for, hence the test before inherits.
bool IsObjectListType(QMetaType type)
{
    const QMetaObject* meta = type.metaObject();
    return (type.flags() & QMetaType::PointerToQObject) && meta &&
           meta->inherits(&TKivObjectListBase::staticMetaObject);
}

// The item property behind a column is writable and holds an object.
bool IsObjectValued(const QMetaObject* itemClass, const QString& name)
{
    const QMetaProperty property = FindPublishedProperty(itemClass, name);
    return property.isValid() && property.isWritable() &&
           (property.metaType().flags() & QMetaType::PointerToQObject);
}

// The object dataset's column attributes from the object editor's sheet model.
class TViewModelAttributes : public IObjectViewModel
{
public:
    explicit TViewModelAttributes(TOwned<TObjectViewModel> model) : FModel(std::move(model))
    {
        // The wrappers point into properties owned by FModel. FModel is declared first and so
        // destroyed last, and the vector does not change after this loop, which keeps the
        // addresses given out by GetPropertyByName valid.
        FProperties.reserve(FModel->Properties().size());
        for (const auto& property : FModel->Properties())
            FProperties.emplace_back(property.get());
    }

    const IObjectViewModelProperty* GetPropertyByName(const QString& name) const override
    {
        // Letter case is ignored, so a field name need not match the property's spelling. An
        // unknown name gives null.
        for (const TPropertyAttributes& property : FProperties)
            if (property.Property->Name().compare(name, Qt::CaseInsensitive) == 0)
                return &property;
        return nullptr;
    }

private:
    class TPropertyAttributes : public IObjectViewModelProperty
    {
    public:
        explicit TPropertyAttributes(TProperty* property) : Property(property) {}
        QString GetValue(const QString& name) const override { return Property->GetValue(name); }
        TProperty* Property;
    };

    TOwned<TObjectViewModel> FModel;
    std::vector<TPropertyAttributes> FProperties;
};

// The settings object when it publishes that setting; null without settings, or when they
// are no published object.
QObject* SettingsPublishing(const QString& setting)
{
    // The interface itself is no QObject type, so the cast finds out whether the object behind it
    // has properties to bind.
    auto* settings = dynamic_cast<QObject*>(FindService<IUISettings>().get());
    return settings && FindPublishedProperty(settings->metaObject(), setting).isValid() ? settings : nullptr;
}

// The target's property follows the setting from now on.
void BindToSetting(const QString& setting, QObject* target, const QString& property)
{
    // With no binding service, or no such setting, the target simply keeps the value it has.
    TPropertyBinding* binding = PropertyBinding();
    if (QObject* settings = SettingsPublishing(setting); binding && settings)
        binding->Add(settings, setting, target, property);
}

void UnbindFromSettings(QObject* target)
{
    if (TPropertyBinding* binding = PropertyBinding(); binding && target)
        binding->RemoveBindingsForObject(target);
}

// A menu item's picture as the bars load theirs: the 16-pixel icon and its disabled look;
// none when the resources lack it.
// Decoding an icon's two looks costs more than building the rest of a sheet's menu, and
// every sheet shows the same few: each is made once per image service. The cache lives
// with the application, so its pixmaps go before the GUI does.
class TMenuIcons : public QObject
{
public:
    using QObject::QObject;
    // Remembers which service the icons came from; MenuIcon compares it to notice that the service
    // was replaced.
    IImageTools* Tools = nullptr;
    QHash<QString, QIcon> Icons;
};

QIcon MakeMenuIcon(IImageTools* tools, const QString& imageName)
{
    // One list per look, so the picture just added is the front one in each. If either look cannot
    // be loaded the result is a null icon, never half of one.
    TKivImageList normal, disabled;
    try {
        tools->AddImageToImageList(normal, imageName, itNormal);
        tools->AddImageToImageList(disabled, imageName, itDisabled);
    } catch (const Exception&) {
        return {};
    }
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(normal.Images.front()), QIcon::Normal);
    icon.addPixmap(QPixmap::fromImage(disabled.Images.front()), QIcon::Disabled);
    return icon;
}

QIcon MenuIcon(const QString& imageName)
{
    IImageTools* tools = ImageTools();
    if (!tools)
        return {};
    // The QPointer turns null when the application deletes the cache, so a later application
    // object gets a new one instead of a dangling pointer.
    static QPointer<TMenuIcons> cache;
    if (!cache && QCoreApplication::instance())
        cache = new TMenuIcons(QCoreApplication::instance());
    // With no application object there is nothing to own a cache, and the icon is made for this
    // call alone.
    if (!cache)
        return MakeMenuIcon(tools, imageName);
    // Icons from another service are dropped before the lookup, or they would be served under the
    // same names.
    if (cache->Tools != tools) {
        cache->Icons.clear();
        cache->Tools = tools;
    }
    if (const auto known = cache->Icons.constFind(imageName); known != cache->Icons.constEnd())
        return *known;
    const QIcon icon = MakeMenuIcon(tools, imageName);
    // An image the service lacks is asked for again next time.
    if (!icon.isNull())
        cache->Icons.insert(imageName, icon);
    return icon;
}

std::unique_ptr<IObjectViewModel> CreateAttributes(const QMetaObject* itemClass, QObject* context)
{
    // When the context is a list helper, its editor context goes into the column model; another
    // object, or null, gives an empty context.
    const auto* helper = qobject_cast<TListPropertyHelper*>(context);
    TOwned<TObjectViewModel> model =
        TObjectEditor::CreateViewModel(itemClass, helper ? helper->Context() : TObjectEditorContextRef());
    // A model that describes nothing would hide every column.
    if (!model || model->Properties().empty())
        return nullptr;
    return std::make_unique<TViewModelAttributes>(std::move(model));
}

} // namespace

QString ListClipboardFormat(const QMetaObject* itemClass)
{
    // The item class is part of the name, so rows of a TMacro list, as "KIV_LIST_TMacro", are not
    // offered to a list of another class.
    return ClipFormatMimeType(QStringLiteral("KIV_LIST_") + QString::fromLatin1(itemClass->className()));
}

bool TVclObjectListPropertyEditor::HandlesProperty(const QMetaProperty& propInfo, const TProperty*) const
{
    return IsObjectListType(propInfo.metaType());
}

// Builds the grid, the buttons and the menu, and sets the property name last. The menu copies
// captions and visibility from the buttons, so it is built after they are complete.
void TVclObjectListPropertyEditor::AddPropertyEditor(const QMetaObject*, const QString& propertyName,
                                                     TProperty* prop, QObject* container,
                                                     TObjectEditorHelper* helper) const
{
    Check(!propertyName.isEmpty());
    auto* parent = qobject_cast<QWidget*>(container);
    Check(parent != nullptr);
    auto* controller = new TListPropertyHelper(helper);
    controller->FContext = helper->Context();

    auto* grid = new TKivListGrid(parent);
    TDockLayout::Of(parent)->SetAlign(grid, alClient);
    // The data source is a member of the controller, so the grid must be gone or detached before
    // the controller's members are; the helper's destructor sees to that.
    grid->SetDataSource(&controller->FDataSource);
    grid->SetShowFilter(false);
    grid->SetShowNullValues(false);
    grid->OnDblClick = [controller](TKivDBGridDX*) { controller->ModifyClick(nullptr); };
    // Filtering the view lets KeyDown act on a key before the grid does.
    grid->View()->installEventFilter(controller);
    controller->FGrid = grid;
    // Covers the grid dying first, for instance with its container. The timer stops because
    // RefreshButtons has nothing to read without a grid, and clearing FGrid turns later clicks
    // into no-ops. If the controller dies first it removes this callback.
    grid->OnDestroying = [controller, grid] {
        controller->FButtonsTimer.stop();
        controller->FGrid = nullptr;
        grid->View()->removeEventFilter(controller);
        UnbindFromSettings(grid);
    };
    BindToSetting(QStringLiteral("ImmediateEditor"), grid, QStringLiteral("ImmediateEditor"));

    const bool readOnly = prop->IsTrue(QStringLiteral("ReadOnly"));
    const bool sortable = prop->IsTrue(QStringLiteral("Sortable"));
    const bool copyPaste = prop->IsTrue(QStringLiteral("AllowCopyPaste"));

    auto* panel = new TKivPanel(parent);
    panel->SetAlign(alRight);
    IUxGuideNotify* notify = helper->UxGuideNotify();
    // Buttons are created in the order they are to stand, from top to bottom, and their clicks go
    // straight to the controller's methods.
    const auto makeButton = [&](const QString& caption, const QString& hint,
                                void (TListPropertyHelper::*handler)(TObject*)) {
        auto* button = new TKivButton(panel);
        button->SetCaption(caption);
        button->setToolTip(hint);
        button->SetAlign(alTop);
        button->SetOnClick(TNotifyEvent(controller, handler));
        if (notify)
            notify->Add(button, &ListButtonLayout);
        return button;
    };
    controller->FAddButton = makeButton(QStringLiteral("Add"), QStringLiteral("Add a row at the end."),
                                        &TListPropertyHelper::AddClick);
    controller->FInsertButton =
        makeButton(QStringLiteral("Insert"), QStringLiteral("Add a row above the current one."),
                   &TListPropertyHelper::InsertClick);
    controller->FDeleteButton =
        makeButton(QStringLiteral("Delete"), QString(), &TListPropertyHelper::DeleteClick);
    controller->FModifyButton =
        makeButton(QStringLiteral("Modify"), QString(), &TListPropertyHelper::ModifyClick);
    controller->FMoveUpButton =
        makeButton(QStringLiteral("Move Up"), QString(), &TListPropertyHelper::MoveUpClick);
    controller->FMoveDownButton =
        makeButton(QStringLiteral("Move Down"), QString(), &TListPropertyHelper::MoveDownClick);
    controller->FCopyButton = makeButton(QStringLiteral("Copy"), QString(), &TListPropertyHelper::CopyClick);
    controller->FPasteButton =
        makeButton(QStringLiteral("Paste"), QString(), &TListPropertyHelper::PasteClick);
    if (notify)
        notify->Add(panel, &ButtonPanelLayout);
    // Buttons that do not apply are hidden, not left out, so RefreshButtons and the menu can rely
    // on the full set.
    controller->FMoveUpButton->setVisible(sortable);
    controller->FMoveDownButton->setVisible(sortable);
    controller->FCopyButton->setVisible(copyPaste);
    controller->FPasteButton->setVisible(copyPaste);
    grid->SetHandlesClipboardKeys(copyPaste);
    // The format needs the list's item class, known once the source is set.
    controller->setProperty("KivAllowCopyPaste", copyPaste);

    // A Boolean item property has no third state: a cell emptied by an edit or a paste
    // means True (new records start from the item class's defaults, never empty).
    controller->FObjectDataSet.BeforePost = [](TDataSet* dataSet) {
        for (int i = 0; i < dataSet->FieldCount(); ++i) {
            TField* field = dataSet->Fields(i);
            if (field->DataType() == ftBoolean && !field->ReadOnly() && field->IsNull())
                field->SetAsBoolean(true);
        }
    };
    // The refresh is queued so that it runs after the dataset has finished scrolling. With the
    // controller as context, Qt drops the call if the controller is destroyed before then.
    controller->FObjectDataSet.AfterScroll = [controller](TDataSet*) {
        QMetaObject::invokeMethod(
            controller, [controller] { controller->RefreshButtons(); }, Qt::QueuedConnection);
    };
    controller->RefreshButtons();

    // A read-only list shows neither the buttons nor the popup menu.
    panel->setVisible(!readOnly);
    if (!readOnly)
        controller->BuildPopupMenu();
    controller->FReadOnly = readOnly;
    grid->SetReadOnly(readOnly);
    controller->SetPropertyName(propertyName);
}

TKivListGrid::~TKivListGrid()
{
    // Runs in this destructor's body, while the base part and its view still exist for the
    // callback to use.
    if (OnDestroying)
        OnDestroying();
}

void TKivListGrid::SetViewModel(TOwned<TObjectViewModel> value)
{
    FViewModel = std::move(value);
}

// Returns zero-based rows in ascending order without repeats, from one-based record numbers.
// Ranges 5-6 and 2-3 first yield 4, 5, 1, 2; the second range starts below 6, so the rows are
// sorted to 1, 2, 4, 5.
TIndexArray TKivListGrid::GetSelectedRowIndexes() const
{
    TIndexArray rows;
    rows.reserve(std::size_t(std::max(0, GetSelectedCount())));
    // Ranges set by a move or a drag come apart and in order already: then so do their rows.
    bool ordered = true;
    int last = 0;
    for (const TKivRecNoRange& range : Selection()) {
        ordered = ordered && range.First > last;
        last = std::max(last, range.Last);
        for (int recNo = range.First; recNo <= range.Last; ++recNo)
            rows.push_back(recNo - 1);
    }
    if (!ordered) {
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    }
    // With nothing selected the current record counts as the selection. An empty or absent dataset
    // gives no rows.
    if (rows.empty())
        if (TDataSet* ds = DataSet(); ds && !ds->IsEmpty())
            rows.push_back(ds->RecNo() - 1);
    return rows;
}

namespace {

// Needs ascending rows. A range's one-based Last equals the zero-based index of the row after it,
// so equality means adjacent: rows 1, 2, 4 become the ranges 2-3 and 5-5.
std::vector<TKivRecNoRange> RangesOfRows(const TIndexArray& rows)
{
    std::vector<TKivRecNoRange> ranges;
    ranges.reserve(rows.size());
    for (int row : rows) {
        if (!ranges.empty() && ranges.back().Last == row)
            ranges.back().Last = row + 1;
        else
            ranges.push_back({row + 1, row + 1});
    }
    return ranges;
}

} // namespace

std::vector<TKivRecNoRange> TKivListGrid::GetSelectedRanges() const
{
    // Ranges set by a move or a drag are taken as they are.
    const std::vector<TKivRecNoRange>& selection = Selection();
    int last = 0;
    for (const TKivRecNoRange& range : selection) {
        // Ranges that overlap, run backwards or are out of order are rebuilt from the rows: 2-3
        // and 3-5 become 2-5. Ranges that merely touch are kept apart.
        if (range.First <= last || range.Last < range.First)
            return RangesOfRows(GetSelectedRowIndexes());
        last = range.Last;
    }
    return selection.empty() ? RangesOfRows(GetSelectedRowIndexes()) : selection;
}

void TKivListGrid::SelectRows(const TIndexArray& rows)
{
    SetSelection(RangesOfRows(rows));
}

// The base class fills in the defaults first, then the field type and the view model override
// them. A Boolean becomes a check box even without a view model.
void TKivListGrid::SetupColumn(int column, TField* field, TKivColumnProperties& properties)
{
    TKivDBGrid::SetupColumn(column, field, properties);
    if (field && field->DataType() == ftBoolean)
        properties.Kind = TKivColumnProperties::TKind::CheckBox;
    if (!FViewModel || !field)
        return;
    TProperty* property = FViewModel->GetPropertyByName(field->FieldName());
    if (!property)
        return;
    if (auto* pickList = qobject_cast<TPickListProperty*>(property)) {
        // A radio-group pick list keeps the column kind it has so far but still receives the
        // items.
        if (pickList->EditorType() != TPickListProperty::plRadioGroup) {
            properties.Kind = TKivColumnProperties::TKind::ComboBox;
            properties.FixedList = pickList->EditorType() == TPickListProperty::plDropDownList;
        }
        properties.DropDownRows = 20;
        properties.Items = pickList->Items();
        if (pickList->OnGetItems().Assigned()) {
            // The closure holds its own copy of the handler, so it does not reach back into the
            // property when the list drops down.
            const TGetItemsEvent handler = pickList->OnGetItems();
            properties.OnInitPopup = [this, handler](int, QStringList& items) {
                auto* ds = dynamic_cast<TBaseObjectDataSet*>(DataSet());
                if (!ds)
                    return;
                // While a record is edited the item is not written yet: the handler sees a
                // copy of what the record holds.
                if (IsWriteState(ds->State())) {
                    // The copy lives just for this block, so the handler must not keep the
                    // pointer.
                    TInstance edited = ds->ActiveRecordToObject();
                    handler(nullptr, edited.get(), items);
                } else {
                    handler(nullptr, dynamic_cast<QObject*>(ds->Current()), items);
                }
            };
        }
    }
    // Set for each column the view model describes, pick list or not; a column it does not know
    // returned earlier and keeps the base class's value.
    properties.ReadOnly = property->IsTrue(QStringLiteral("ReadOnly"));
}

TListPropertyHelper::TListPropertyHelper(QObject* owner) : TPropertyEditorHelper(owner)
{
    FDataSource.SetDataSet(&FObjectDataSet);
    // Changes of the clipboard are not signalled to this class, so the buttons are also refreshed
    // ten times a second.
    FButtonsTimer.setInterval(100);
    connect(&FButtonsTimer, &QTimer::timeout, this, [this] { RefreshButtons(); });
    FButtonsTimer.start();
}

// The order matters: first whatever could call back into this object, then the grid, which reads
// the data source, and the list last.
TListPropertyHelper::~TListPropertyHelper()
{
    FButtonsTimer.stop();
    // The menu is a child of the grid. Deleting it through the QPointer here clears that pointer,
    // and the grid has no menu left to delete.
    delete FPopupMenu.data();
    FPopupItems.clear();
    // This callback captures the helper, so it is removed before the teardown below can move or
    // close the dataset.
    FObjectDataSet.AfterScroll = nullptr;
    FObjectDataSet.BeforePost = nullptr;
    // The grid lets go of the data source before the dataset goes.
    if (TKivListGrid* grid = FGrid) {
        FGrid = nullptr;
        // The callback would repeat this cleanup from inside the delete below, on a helper already
        // being destroyed.
        grid->OnDestroying = nullptr;
        grid->View()->removeEventFilter(this);
        UnbindFromSettings(grid);
        delete grid;
    }
    ReleaseSource();
}

void TListPropertyHelper::HookSource()
{
    if (!Source())
        return;
    const QMetaProperty property = FindPublishedProperty(Source()->metaObject(), PropertyName());
    auto* list = property.read(Source()).value<TKivObjectListBase*>();
    if (!list)
        return;
    // The qualified name selects this very class's SetItems, without virtual dispatch or a hiding
    // overload.
    FObjectDataSet.TDLObjectListDataSet::SetItems(list);
    const QMetaObject* itemClass = list->GetItemClass();
    // The format stays empty when copy and paste are not allowed, and an empty format is what
    // turns off CopyClick, PasteClick and the Paste button.
    if (itemClass && property.isValid() && this->property("KivAllowCopyPaste").toBool())
        FClipboardFormat = ListClipboardFormat(itemClass);
    // The view model is set before the dataset opens, so columns set up from then on find their
    // pick lists and read-only flags.
    if (FGrid && itemClass)
        FGrid->SetViewModel(TObjectEditor::CreateViewModel(itemClass, FContext));
    FObjectDataSet.ApplyPropertyAttributes(this);
    FObjectDataSet.Open();
    RefreshButtons();
}

void TListPropertyHelper::UnhookSource()
{
    // Closed before the list is taken away, so an open dataset is not left without its items.
    FObjectDataSet.Close();
    FObjectDataSet.TDLObjectListDataSet::SetItems(nullptr);
}

// Adds a record and opens the object editor on it. The record is posted first because the editor
// works on a real item of the list, and a cancelled dialog deletes that item again. The same
// happens when no object editor class is set.
void TListPropertyHelper::NewItem(bool insert)
{
    if (FReadOnly || !FObjectDataSet.Active())
        return;
    if (insert)
        FObjectDataSet.Insert();
    else
        FObjectDataSet.Append();
    FObjectDataSet.Post();
    auto* item = dynamic_cast<QObject*>(FObjectDataSet.GetCurrent());
    if (item && ObjectEditorClass() && ObjectEditorClass()->EditObject(item, FContext))
        FObjectDataSet.ReloadItems();
    else
        FObjectDataSet.Delete();
}

void TListPropertyHelper::AddClick(TObject*)
{
    NewItem(false);
}

void TListPropertyHelper::InsertClick(TObject*)
{
    NewItem(true);
}

void TListPropertyHelper::DeleteClick(TObject*)
{
    if (!FReadOnly && FGrid)
        FGrid->PromptDeleteSelectedRows();
}

void TListPropertyHelper::ModifyClick(TObject*)
{
    if (!FObjectDataSet.Active() || FObjectDataSet.IsEmpty())
        return;
    // Ends a pending cell edit first, so the dialog opens on what the user has typed and the edit
    // cannot overwrite the dialog's result later.
    FObjectDataSet.CheckBrowseMode();
    auto* item = dynamic_cast<QObject*>(FObjectDataSet.GetCurrent());
    if (item && ObjectEditorClass() && ObjectEditorClass()->EditObject(item, FContext))
        FObjectDataSet.ReloadItems();
}

// Shifts the selected records by one place, with step -1 for up and 1 for down, and keeps them
// selected.
void TListPropertyHelper::Move(int step)
{
    TKivObjectListBase* list = FObjectDataSet.GetItems();
    if (!FGrid || !list || !FObjectDataSet.Active())
        return;
    // What the grid's cell editor holds reaches its item before the items move.
    FObjectDataSet.CheckBrowseMode();
    std::vector<TKivRecNoRange> ranges = FGrid->GetSelectedRanges();
    const int count = FObjectDataSet.RecordCount();
    // The ranges ascend, so the outermost one decides for the whole selection. With records 1 and
    // 4 selected, a move up does nothing at all: record 4 does not close up on record 1.
    const bool canMove =
        !ranges.empty() && (step < 0 ? ranges.front().First > 1 : ranges.back().Last < count);
    if (canMove) {
        // The sheet hears the list's change and then its owner's, the script's: it checks
        // its buttons once, when the move is done.
        auto* sheet = qobject_cast<TObjectEditorHelper*>(parent());
        if (sheet)
            sheet->HoldButtonUpdates();
        // Scope guards run in reverse order: the list ends its update, the controls are enabled,
        // and last the sheet may check its buttons. This also holds when an exchange throws.
        const TScopeExit release([sheet] {
            if (sheet)
                sheet->ReleaseButtonUpdates();
        });
        FObjectDataSet.DisableControls();
        const TScopeExit enable([this]() noexcept { FObjectDataSet.EnableControls(); });
        {
            // One bracket: the list's observers hear one change at its end, not one per
            // exchange. The dataset's exchange moves its records along with the objects.
            list->BeginUpdate();
            const TScopeExit endUpdate([list]() noexcept { list->EndUpdate(); });
            std::vector<std::pair<int, int>> pairs;
            std::size_t moving = 0;
            for (const TKivRecNoRange& range : ranges)
                moving += std::size_t(range.Last - range.First + 1);
            pairs.reserve(moving);
            // Each record trades places with its neighbour, the one nearest the move first.
            if (step < 0) {
                // Moving 2-3 up gives the pairs (2,1) and (3,2), which turn A B C into B C A. The
                // opposite order would carry A along with the block.
                for (const TKivRecNoRange& range : ranges)
                    for (int recNo = range.First; recNo <= range.Last; ++recNo)
                        pairs.emplace_back(recNo, recNo - 1);
            } else {
                // Going down, the mirror image: 2-3 gives (3,4) and (2,3), and A B C D becomes A D
                // B C.
                for (auto range = ranges.rbegin(); range != ranges.rend(); ++range)
                    for (int recNo = range->Last; recNo >= range->First; --recNo)
                        pairs.emplace_back(recNo, recNo + 1);
            }
            FObjectDataSet.ExchangePairs(pairs);
        }
        for (TKivRecNoRange& range : ranges) {
            range.First += step;
            range.Last += step;
        }
        // The cursor follows the last moved row while the controls are still held, so the
        // grid reads its rows once, when they are enabled again.
        FObjectDataSet.SetRecNo(ranges.back().Last);
    } else if (!ranges.empty()) {
        FGrid->SetSelection(ranges);
        FObjectDataSet.SetRecNo(ranges.back().Last);
    }
    // Placed after the block above, so the controls are enabled and the records have their new
    // numbers when the selection is set.
    if (!ranges.empty())
        FGrid->SetSelection(std::move(ranges));
}

void TListPropertyHelper::MoveUpClick(TObject*)
{
    Move(-1);
}

void TListPropertyHelper::MoveDownClick(TObject*)
{
    Move(1);
}

void TListPropertyHelper::CopyClick(TObject*)
{
    if (FClipboardFormat.isEmpty() || !FGrid || !FObjectDataSet.Active())
        return;
    QStringList extra;
    const QMetaObject* itemClass = FObjectDataSet.GetItemClass();
    // Collects the fields whose item property is writable and holds an object, and names them to
    // the grid as extra columns for the copy.
    for (int i = 0; i < FObjectDataSet.FieldCount(); ++i) {
        const QString name = FObjectDataSet.Fields(i)->FieldName();
        if (itemClass && IsObjectValued(itemClass, name))
            extra.append(name);
    }
    FGrid->CopySelection(FClipboardFormat, &extra);
}

void TListPropertyHelper::PasteClick(TObject*)
{
    if (FReadOnly || !FGrid || FClipboardFormat.isEmpty())
        return;
    // Restored on each way out. It was declared before the reordering guard, so the flag is still
    // set while the pasted rows are put in order.
    const QScopedValueRollback<bool> pasting(FPasting, true);
    const QMimeData* content = SystemClipboard().MimeData();
    if (!content || !content->hasFormat(FClipboardFormat))
        return;
    TKivObjectListBase* list = FObjectDataSet.GetItems();
    const int before = list ? list->Count() : 0;
    // The zero-based row where pasted rows go in; an empty list starts at 0.
    const int at = FObjectDataSet.IsEmpty() ? 0 : FObjectDataSet.RecNo() - 1;
    // Declared before the paste so that it runs after it, also when the paste throws. Fewer than
    // two new rows need no reordering.
    const TScopeExit restoreOrder([&]() noexcept {
        // Each pasted row goes in above the one pasted before it; put them back in the
        // clipboard's order, also when a later row failed.
        if (!list || list->Count() - before < 2)
            return;
        try {
            list->BeginUpdate();
            const TScopeExit endUpdate([list]() noexcept { list->EndUpdate(); });
            // Swaps from both ends inwards. Three rows pasted at 2 lie there as C, B, A; low is 2
            // and high is 2 + 3 - 1 = 4, so one exchange gives A, B, C.
            for (int low = at, high = at + list->Count() - before - 1; low < high; ++low, --high)
                Exchange(*list, low, high);
        } catch (const std::exception& e) {
            TLogging::Log(QStringLiteral("List editor could not order the pasted rows"),
                          QString::fromUtf8(e.what()));
        }
    });
    FGrid->PasteData(FClipboardFormat, false);
}

void TListPropertyHelper::RefreshButtons()
{
    // The timer starts in the constructor, before AddPropertyEditor has made the grid and the
    // buttons.
    if (!FGrid || !FAddButton)
        return;
    const bool active = FObjectDataSet.Active();
    const bool records = active && !FObjectDataSet.IsEmpty();
    const TIndexArray rows = records ? FGrid->GetSelectedRowIndexes() : TIndexArray();
    FAddButton->setEnabled(true);
    FInsertButton->setEnabled(true);
    FDeleteButton->setEnabled(records);
    FModifyButton->setEnabled(records);
    FCopyButton->setEnabled(records);
    // The rows are sorted, so the first and last tell whether there is room. This is the same rule
    // as in Move, counted from 0 instead of 1.
    FMoveUpButton->setEnabled(records && !rows.empty() && rows.front() > 0);
    FMoveDownButton->setEnabled(records && !rows.empty() && rows.back() < FObjectDataSet.RecordCount() - 1);
    // Without a format nothing could be pasted, and the clipboard is not read on each tick.
    const QMimeData* content = FClipboardFormat.isEmpty() ? nullptr : SystemClipboard().MimeData();
    FPasteButton->setEnabled(content && content->hasFormat(FClipboardFormat));
}

void TListPropertyHelper::BuildPopupMenu()
{
    if (!FGrid)
        return;
    FPopupMenu = new QMenu(FGrid);
    ApplyMenuFont();
    // The order here is the order in the menu. The pointers are read at once, so the buttons must
    // already exist.
    const struct
    {
        TKivButton* Button;
        bool Separator;
        const char* Icon;
        QKeySequence Shortcut;
    } items[] = {
        {FAddButton, false, nullptr, {}},
        {FInsertButton, false, nullptr, {}},
        {FDeleteButton, false, "pngDeleteItem", {}},
        {FModifyButton, false, nullptr, {}},
        {FMoveUpButton, true, nullptr, {}},
        {FMoveDownButton, false, nullptr, {}},
        {FCopyButton, true, "pngCopy", QKeySequence(Qt::CTRL | Qt::Key_C)},
        {FPasteButton, false, "pngPaste", QKeySequence(Qt::CTRL | Qt::Key_V)},
    };
    for (const auto& item : items) {
        if (item.Separator)
            FPopupMenu->addSeparator();
        QAction* action = FPopupMenu->addAction(item.Button->Caption());
        if (item.Icon)
            action->setIcon(MenuIcon(QString::fromLatin1(item.Icon)));
        // Shown beside the caption only: the grid's own key handling copies and pastes
        // while it has the focus, and no other control loses the keys.
        if (!item.Shortcut.isEmpty() && item.Button->isVisibleTo(item.Button->parentWidget())) {
            action->setShortcut(item.Shortcut);
            action->setShortcutContext(Qt::WidgetShortcut);
        }
        // The action clicks the button, so menu and button share one path. The QPointer covers a
        // button destroyed before the menu.
        QPointer<TKivButton> button = item.Button;
        connect(action, &QAction::triggered, this, [button] {
            if (button)
                button->click();
        });
        FPopupItems.emplace_back(action, button);
    }
    connect(FPopupMenu, &QMenu::aboutToShow, this, [this] { PopupMenuShowing(); });
    FGrid->View()->setContextMenuPolicy(Qt::CustomContextMenu);
    // The view reports the position, and the viewport's coordinates are used to place the menu on
    // the screen.
    connect(FGrid->View(), &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (FGrid && FPopupMenu)
            FPopupMenu->popup(FGrid->View()->viewport()->mapToGlobal(at));
    });
}

void TListPropertyHelper::ApplyMenuFont()
{
    // Read as the menu opens, so it shows in the font last set.
    if (const std::shared_ptr<IUISettings> settings = FindService<IUISettings>(); settings && FPopupMenu)
        FPopupMenu->setFont(settings->GetMenuFont());
}

void TListPropertyHelper::PopupMenuShowing()
{
    ApplyMenuFont();
    // Brings the buttons up to date before their state is copied to the actions below.
    RefreshButtons();
    for (auto& [action, button] : FPopupItems) {
        if (!button)
            continue;
        action->setText(button->Caption());
        action->setEnabled(button->isEnabled());
        // Asks whether the button would show in its own panel, so a sheet that is not on screen
        // itself does not hide the entry.
        action->setVisible(button->isVisibleTo(button->parentWidget()));
    }
}

bool TListPropertyHelper::eventFilter(QObject* watched, QEvent* event)
{
    // A key that KeyDown has used stops here; returning true keeps it from the grid.
    if (FGrid && watched == FGrid->View() && event->type() == QEvent::KeyPress &&
        KeyDown(static_cast<QKeyEvent*>(event)))
        return true;
    return TPropertyEditorHelper::eventFilter(watched, event);
}

bool TListPropertyHelper::KeyDown(QKeyEvent* event)
{
    if (!FObjectDataSet.Active())
        return false;
    // The keypad flag is masked out, so an arrow key that carries it still counts as unmodified.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool browsing = FObjectDataSet.State() == dsBrowse;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        ModifyClick(nullptr);
        return true;
    case Qt::Key_Escape:
        // Escape is taken while a record is being edited. Otherwise it passes on, so that a
        // surrounding dialog can use it.
        if (IsWriteState(FObjectDataSet.State())) {
            FObjectDataSet.Cancel();
            return true;
        }
        return false;
    case Qt::Key_Down:
        // Down on the last record, say 3 of 3, or in an empty list adds a row; elsewhere the grid
        // moves its cursor as usual.
        if (modifiers == Qt::NoModifier &&
            (FObjectDataSet.IsEmpty() || FObjectDataSet.RecNo() == FObjectDataSet.RecordCount())) {
            AddClick(nullptr);
            return true;
        }
        return false;
    case Qt::Key_Insert:
        InsertClick(nullptr);
        return true;
    case Qt::Key_Delete:
        // While a record is being edited, Delete belongs to the text in the cell and must not
        // remove the row.
        if (browsing) {
            DeleteClick(nullptr);
            return true;
        }
        return false;
    case Qt::Key_C:
    case Qt::Key_V:
        if (modifiers != Qt::ControlModifier)
            return false;
        {
            TKivButton* button = event->key() == Qt::Key_C ? FCopyButton : FPasteButton;
            // In these cases the key is passed on unhandled, for instance to a cell editor that
            // copies its own text.
            if (FReadOnly || !button || !button->isVisibleTo(button->parentWidget()) || !browsing)
                return false;
            // The enabled state may be up to one timer interval old, so it is renewed before it
            // decides.
            RefreshButtons();
            if (button->isEnabled())
                button->click();
            // The key is used up even when the button is disabled, so the grid does not handle it
            // as well.
            return true;
        }
    default:
        return false;
    }
}

void InitializeObjectListPropEditor()
{
    TObjectEditor::RegisterPropertyEditor(&TVclObjectListPropertyEditor::staticMetaObject);
    // Lets object datasets get their column attributes from the same sheet model that the object
    // editor uses.
    SetObjectViewModelFactory(&CreateAttributes);
}

void FinalizeObjectListPropEditor()
{
    // Undone in the reverse order of the registration.
    SetObjectViewModelFactory(nullptr);
    TObjectEditor::UnregisterPropertyEditor(&TVclObjectListPropertyEditor::staticMetaObject);
}
