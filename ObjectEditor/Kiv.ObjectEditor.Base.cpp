/*
 * Builds a property sheet for a QObject class from its meta-object and keeps the editors, the
 * edited buffer and the source object in step. MakeObjectView takes a view model, turns its pages,
 * groups and properties into controls, and hands the model to a helper. The helper's CreateBuffer
 * then binds the editors to a clone of the source, to the source itself or to a default object.
 * Apply copies a buffer back and starts a new one, while Cancel refreshes it from the source.
 * Editor and attribute classes sit in process-wide lists searched from the newest entry, so they
 * have to be registered before a sheet is built.
 */
#include "Kiv.ObjectEditor.Base.h"

#include "Kiv.ObjectEditor.Resetable.h"

#include "Kiv.UI.Dialogs.Intf.h"
#include "Kiv.UI.UxGuide.Intf.h"
#include "Kiv.UI.UxGuideNotify.h"

#include "Kiv.System.NotifyProperty.h"
#include "Kiv.System.ScopeExit.h"
#include "Kiv.System.Services.h"

#include <algorithm>
#include <map>
#include <utility>

namespace {

constexpr const char* ModuleName = "Kiv.ObjectEditor.Base";

void Check(bool condition)
{
    Assert(condition, QStringLiteral("Assertion failure"), ModuleName);
}

// Kept in registration order; lookups walk it backwards, so a later registration overrides an
// earlier one that handles the same property.
std::vector<const QMetaObject*>& PropertyEditorClasses()
{
    static std::vector<const QMetaObject*> classes;
    return classes;
}

std::vector<TAttributeClass>& AttributeClasses()
{
    static std::vector<TAttributeClass> classes;
    return classes;
}

// One instance per editor class, made at its first use.
std::map<const QMetaObject*, std::unique_ptr<TPropertyEditor>>& EditorInstances()
{
    static std::map<const QMetaObject*, std::unique_ptr<TPropertyEditor>> instances;
    return instances;
}

// Returns a reference to the pointer so that SetObjectEditorClass can assign through it. The
// pointer does not own the editor.
TObjectEditor*& InstalledObjectEditor()
{
    static TObjectEditor* editor = nullptr;
    return editor;
}

} // namespace

IObjectEditorContext::~IObjectEditorContext() = default;

// Null means the context has no model of its own, and TObjectEditor::CreateViewModel goes on to
// look for a registered class.
TOwned<TObjectViewModel> TObjectEditorContext::CreateViewModel(const QMetaObject*)
{
    return nullptr;
}

void TObjectEditorContext::Validate(QObject*, QStringList&) {}

void TObjectEditorContext::SetDefault(QObject*) {}

bool TObjectEditorContext::IsValid(QObject* source)
{
    // A context that only says what is wrong still keeps OK back while anything is.
    QStringList errors;
    Validate(source, errors);
    return errors.isEmpty();
}

TPropertyEditor::TPropertyEditor() = default;

TPropertyEditor::~TPropertyEditor() = default;

// Finds the cached instance or creates it. The inherits check is what makes the static_cast below
// valid. The returned reference lasts until UnregisterPropertyEditor or FinalizeObjectEditor drops
// the instance, so don't store it.
const TPropertyEditor& PropertyEditorOf(const QMetaObject* editorClass)
{
    Check(editorClass && editorClass->inherits(&TPropertyEditor::staticMetaObject));
    auto& instances = EditorInstances();
    auto it = instances.find(editorClass);
    if (it == instances.end()) {
        TInstance instance = CreateInstanceOfClass(editorClass);
        it = instances.emplace(editorClass, static_cast<TPropertyEditor*>(instance.release())).first;
    }
    return *it->second;
}

TEditorHelper::TEditorHelper(QObject* owner) : QObject(owner) {}

TEditorHelper::~TEditorHelper() = default;

// UnhookSource must run while FSource still names the old object, and HookSource after it names
// the new one. Setting the same object again does nothing, so rebinding needs a null in between,
// as Reset does.
void TEditorHelper::SetSource(QObject* value)
{
    if (value == FSource)
        return;
    UnhookSource();
    FSource = value;
    HookSource();
}

// A property name has to be set before a real source is bound; null is accepted without one so
// that unbinding works at any time.
void TPropertyEditorHelper::SetSource(QObject* value)
{
    if (value)
        Check(!FPropertyName.isEmpty());
    TEditorHelper::SetSource(value);
}

TObjectEditorHelper::TObjectEditorHelper(QObject* owner) : QObject(owner)
{
    if (const auto guide = FindService<IUxGuide>()) {
        FUxGuideNotify = TUxGuideNotify::New();
        if (auto* notifier = dynamic_cast<INotifyPropertyChanged*>(guide.get())) {
            // FObservingMetrics records that the observer was really added, so ReleaseSheet
            // removes it only in that case.
            notifier->AddObserver(TPropertyChangedEvent(this, &TObjectEditorHelper::LayoutMetricsChanged));
            FObservingMetrics = true;
        }
    }
}

TObjectEditorHelper::~TObjectEditorHelper()
{
    ReleaseSheet();
}

// Takes the sheet apart once; FReleased turns a second call, such as the one from the destructor,
// into a no-op. FDestroying is set first because FreeBuffer goes through SetBuffer, which would
// otherwise raise FOnBufferChange on a sheet being torn down. The view model goes last, after the
// editors have let go of the buffer.
void TObjectEditorHelper::ReleaseSheet()
{
    if (FReleased)
        return;
    FReleased = true;
    FDestroying = true;
    StopAsync();
    if (FObservingMetrics)
        if (const auto guide = std::dynamic_pointer_cast<INotifyPropertyChanged>(FindService<IUxGuide>()))
            guide->RemoveObserver(TPropertyChangedEvent(this, &TObjectEditorHelper::LayoutMetricsChanged));
    FObservingMetrics = false;
    FLabelLists.clear();
    FPages.clear();
    FreeBuffer();
    FViewModel.reset();
}

void TObjectEditorHelper::LayoutMetricsChanged(TObject*, const QString&)
{
    AlignLabels();
}

QObject* TObjectEditorHelper::GetContainer(const QString& page) const
{
    for (const TSheetPage& item : FPages)
        if (item.Name.compare(page, Qt::CaseInsensitive) == 0)
            return item.Container;
    return nullptr;
}

// The source class must be set first, and a source has to be of that class or derive from it. The
// old buffer is freed before FSource changes, since CreateBuffer insists on starting without one.
// A null source is valid: CreateBuffer then supplies a default object.
void TObjectEditorHelper::SetSource(QObject* value)
{
    Check(FSourceClass != nullptr);
    if (value)
        Check(value->metaObject()->inherits(FSourceClass));
    if (value == FSource)
        return;
    FreeBuffer();
    FSource = value;
    CreateBuffer();
    UpdateButtons(FBuffer ? dynamic_cast<TObject*>(FBuffer) : nullptr, QString());
}

// Works on the current FBuffer, so SetBuffer calls it once before and once after the change.
// Removal builds an equal handler rather than keeping the one that was added. A buffer that is no
// TNotifyPropertyChanged is skipped, and its changes do not reach the buttons this way.
void TObjectEditorHelper::ObserveBuffer(bool observe)
{
    auto* notifier = qobject_cast<TNotifyPropertyChanged*>(FBuffer);
    if (!notifier)
        return;
    const TPropertyChangedEvent handler(this, &TObjectEditorHelper::RequestButtonUpdate);
    if (observe)
        notifier->AddObserver(handler);
    else
        notifier->RemoveObserver(handler);
}

// While a hold is active, changes are only noted, and ReleaseButtonUpdates makes up for them with
// one update.
void TObjectEditorHelper::RequestButtonUpdate(TObject* sender, const QString& propertyName)
{
    if (FButtonHolds > 0)
        FButtonUpdateDue = true;
    else
        UpdateButtons(sender, propertyName);
}

// Ends one hold. With two holds and three changes in between, the first release lowers the count
// to 1 and returns with the due flag kept; the second reaches 0, clears the flag and updates the
// buttons once. A release without a hold does nothing, so the count can't go below zero.
void TObjectEditorHelper::ReleaseButtonUpdates()
{
    if (FButtonHolds == 0 || --FButtonHolds > 0 || !std::exchange(FButtonUpdateDue, false))
        return;
    UpdateButtons(FBuffer ? dynamic_cast<TObject*>(FBuffer) : nullptr, QString());
}

// The editors and the observer are detached from the old buffer before the pointer changes, so the
// old object must still be alive here; FreeBuffer sees to that. The new buffer is observed before
// the editors bind, so a change raised during binding also reaches the buttons.
void TObjectEditorHelper::SetBuffer(QObject* value)
{
    if (value == FBuffer)
        return;
    BufferReplacing();
    SetEditorsSource(nullptr);
    ObserveBuffer(false);
    FBuffer = value;
    ObserveBuffer(true);
    SetEditorsSource(FBuffer);
    if (!FDestroying && FOnBufferChange.Assigned())
        FOnBufferChange(this);
}

void TObjectEditorHelper::SetBuffered(bool value)
{
    if (value == FBuffered)
        return;
    FreeBuffer();
    FBuffered = value;
    CreateBuffer();
}

// Needs FBuffer to be null, so callers free the old buffer first. Before a view model is set it
// does nothing, which lets MakeObjectView call SetBuffered early. With a source, a buffered sheet
// edits a clone and an unbuffered one edits the source directly; without one, a new object of the
// source class is edited.
void TObjectEditorHelper::CreateBuffer()
{
    Check(FBuffer == nullptr);
    if (!FViewModel)
        return;
    if (FSource) {
        if (FBuffered) {
            FOwnedBuffer = CloneObject(FSource);
            SetBuffer(FOwnedBuffer.get());
            BufferCloned();
        } else {
            SetBuffer(FSource);
        }
    } else if (FSourceClass) {
        // A default object made here is ours to free, buffered or not.
        FOwnedBuffer = CreateInstanceOfClass(FSourceClass);
        SetBuffer(FOwnedBuffer.get());
    }
    // The defaults go into whichever object was chosen above, which for an unbuffered sheet is the
    // source itself.
    if (FContext && FBuffer)
        FContext->SetDefault(FBuffer);
}

// Moving the owner into a local keeps the object alive while SetBuffer detaches the editors and
// observer from it; it is destroyed on return. For an unbuffered source the local is empty and the
// source is left alone.
void TObjectEditorHelper::FreeBuffer()
{
    TInstance old = std::move(FOwnedBuffer);
    SetBuffer(nullptr);
}

// Reaches the editor helpers that are direct children of this helper, so an editor helper with
// another parent is not bound.
void TObjectEditorHelper::SetEditorsSource(QObject* value)
{
    for (TEditorHelper* editor : findChildren<TEditorHelper*>(Qt::FindDirectChildrenOnly))
        editor->SetSource(value);
}

void TObjectEditorHelper::AlignLabels()
{
    TObjectEditor* editor = ObjectEditorClass();
    if (!editor)
        return;
    for (const auto& labels : FLabelLists)
        editor->AlignLabelList(labels);
}

// Does nothing for an unbuffered sheet, whose edits are already in the source. With
// FCustomApplyChanges the handlers do the storing; otherwise the published properties are copied
// from buffer to source. Either way the buffer is then replaced, so editing goes on from the state
// just stored.
void TObjectEditorHelper::Apply(TObject*)
{
    if (!FBuffer || !FBuffered)
        return;
    BeginVisualUpdate();
    const TScopeExit endUpdate([this] { EndVisualUpdate(); });
    if (FCustomApplyChanges) {
        if (FBeforeApplyChanges.Assigned())
            FBeforeApplyChanges(this, FSource, FBuffer);
        {
            // The scope guard raises the after event even when the apply handler throws, and on
            // the normal path before the source is copied back below.
            const TScopeExit after([this] {
                if (FAfterApplyChanges.Assigned())
                    FAfterApplyChanges(this, FSource, FBuffer);
            });
            if (FOnApplyChanges.Assigned())
                FOnApplyChanges(this, FSource, FBuffer);
        }
        if (FSource)
            CopyPublishedProperties(FSource, FBuffer);
    } else if (FSource) {
        CopyPublishedProperties(FBuffer, FSource);
    }
    FreeBuffer();
    CreateBuffer();
    UpdateButtons(dynamic_cast<TObject*>(FBuffer), QString());
}

// Keeps the same buffer and overwrites its properties from the source, and only when they differ.
// FOnCancelChanges is raised in either case, also for an unbuffered sheet.
void TObjectEditorHelper::Cancel(TObject*)
{
    if (FSource && FBuffer && FBuffered && !ComparePublishedProperties(FSource, FBuffer)) {
        CopyPublishedProperties(FSource, FBuffer);
        UpdateButtons(dynamic_cast<TObject*>(FBuffer), QString());
    }
    if (FOnCancelChanges.Assigned())
        FOnCancelChanges(this);
}

void TObjectEditorHelper::Reset(TObject*)
{
    if (!FSource || !FBuffer || !FBuffered)
        return;
    auto* resetable = dynamic_cast<IResetable*>(FBuffer);
    if (!resetable)
        return;
    if (ShowMessageDialog(QStringLiteral("Reset to default values?"), mtWarning, {mbYes, mbNo}, 0) != 6)
        return;
    // The reset touches the buffer, a clone at this point, so the source keeps its values until
    // Apply.
    resetable->Reset();
    // Some defaults are stored without a notice; binding the editors again shows them all.
    SetEditorsSource(nullptr);
    SetEditorsSource(FBuffer);
    UpdateButtons(dynamic_cast<TObject*>(FBuffer), QString());
}

TObjectEditor::~TObjectEditor() = default;

void TObjectEditor::RegisterPropertyEditor(const QMetaObject* propertyEditorClass)
{
    Check(propertyEditorClass && propertyEditorClass->inherits(&TPropertyEditor::staticMetaObject));
    PropertyEditorClasses().push_back(propertyEditorClass);
}

// Removes the newest registration of the class; an older duplicate stays. The cached instance goes
// too and is made again at the next use.
void TObjectEditor::UnregisterPropertyEditor(const QMetaObject* propertyEditorClass)
{
    auto& classes = PropertyEditorClasses();
    // For a reverse iterator, base() points one element past the match, so std::next(it).base() is
    // the match itself: with the match at index 2 of 3, rbegin().base() is index 3 and the
    // expression gives index 2.
    if (const auto it = std::find(classes.rbegin(), classes.rend(), propertyEditorClass);
        it != classes.rend())
        classes.erase(std::next(it).base());
    EditorInstances().erase(propertyEditorClass);
}

void TObjectEditor::RegisterAttribute(const TAttributeClass& attributeClass)
{
    Check(attributeClass.Class && attributeClass.Class->inherits(&TProperty::staticMetaObject) &&
          attributeClass.HandlesProperty);
    AttributeClasses().push_back(attributeClass);
}

void TObjectEditor::UnregisterAttribute(const QMetaObject* attributeClass)
{
    auto& classes = AttributeClasses();
    const auto it = std::find_if(classes.rbegin(), classes.rend(),
                                 [&](const TAttributeClass& entry) { return entry.Class == attributeClass; });
    if (it != classes.rend())
        classes.erase(std::next(it).base());
}

// The newest entry that accepts the property wins. The plain TProperty at the end covers a
// property that no entry accepts and an empty list.
const QMetaObject* TObjectEditor::FindPropertyClass(const QMetaProperty& propInfo)
{
    const auto& classes = AttributeClasses();
    for (auto it = classes.rbegin(); it != classes.rend(); ++it)
        if (it->HandlesProperty(propInfo))
            return it->Class;
    return &TProperty::staticMetaObject;
}

// An editor class named by the descriptor itself beats the registered ones, which are then asked
// from the newest back. Null means no editor fits, and BuildGroup leaves the property out of the
// sheet.
const QMetaObject* TObjectEditor::FindPropertyEditor(const QMetaProperty& propInfo, const TProperty* prop)
{
    if (prop && prop->EditorClass())
        return prop->EditorClass();
    const auto& classes = PropertyEditorClasses();
    for (auto it = classes.rbegin(); it != classes.rend(); ++it)
        if (PropertyEditorOf(*it).HandlesProperty(propInfo, prop))
            return *it;
    return nullptr;
}

// Tries the context's model, then the class found for the source class, then a plain
// TObjectViewModel, so the result is not null. Read-only marks only the properties present now;
// MakeObjectView repeats it for those it adds later.
TOwned<TObjectViewModel> TObjectEditor::CreateViewModel(const QMetaObject* sourceClass,
                                                        const TObjectEditorContextRef& context)
{
    TOwned<TObjectViewModel> model;
    if (context)
        model = context->CreateViewModel(sourceClass);
    if (!model) {
        const QMetaObject* modelClass = FindObjectViewModelClass(sourceClass);
        TInstance instance =
            CreateInstanceOfClass(modelClass ? modelClass : &TObjectViewModel::staticMetaObject);
        model.reset(static_cast<TObjectViewModel*>(instance.release()));
    }
    if (context && context->GetReadOnly())
        for (const TOwned<TProperty>& property : model->Properties())
            property->SetValue(QStringLiteral("ReadOnly"), QStringLiteral("True"));
    return model;
}

void TObjectEditor::AddPublishedProperties(TObjectViewModel& model)
{
    const QMetaObject* sourceClass = model.SourceClassType();
    // Starting at QObject's property count skips its own properties, such as objectName. Indexes
    // run from base class to derived class, so inherited properties come first.
    for (int i = QObject::staticMetaObject.propertyCount(); i < sourceClass->propertyCount(); ++i) {
        const QMetaProperty propInfo = sourceClass->property(i);
        if (model.GetPropertyByName(QString::fromLatin1(propInfo.name())))
            continue;
        TInstance instance = CreateInstanceOfClass(FindPropertyClass(propInfo));
        TOwned<TProperty> property(static_cast<TProperty*>(instance.release()));
        property->Initialize(propInfo);
        model.AddProperty(std::move(property));
    }
}

// Builds the whole sheet on the container. The order matters: the model and source class are set
// on the controller before its buffer is created, the pages are listed before their containers are
// looked up, and the buffer comes after the editors, so that binding reaches them all.
TObjectEditorHelper* TObjectEditor::MakeObjectView(const QMetaObject* sourceClass, QObject* container,
                                                   const TObjectEditorContextRef& context)
{
    Check(sourceClass && container);
    PrepareContainer(container);
    TOwned<TObjectViewModel> model = CreateViewModel(sourceClass, context);
    if (model->Properties().empty()) {
        AddPublishedProperties(*model);
        // A read-only sheet stays read-only when its descriptors come from the class.
        if (context && context->GetReadOnly())
            for (const TOwned<TProperty>& property : model->Properties())
                property->SetValue(QStringLiteral("ReadOnly"), QStringLiteral("True"));
    }
    Check(model->ShowList || model->ShowTabs);
    SetContainerCaption(container, model.get());

    TObjectEditorHelper* controller = CreateHelper(container);
    // The raw pointer stays usable after the model moves into the controller, which owns it from
    // then on.
    TObjectViewModel* m = model.get();
    // One of these three buttons is enough to make the sheet buffered; without them edits go
    // straight to the source. A reset button alone doesn't count, and AddButtons is then not
    // called.
    const bool buttons = m->ShowOkButton || m->ShowCancelButton || m->ShowApplyButton;
    controller->SetContext(context);
    controller->SetBuffered(buttons);
    controller->SetSourceClass(sourceClass);
    controller->SetViewModel(std::move(model));

    if (buttons)
        AddButtons(container, controller, m->ShowOkButton, m->ShowCancelButton, m->ShowApplyButton,
                   m->ShowResetButton);
    const QStringList pages = m->GetPages();
    controller->Pages().clear();
    for (const QString& page : pages)
        controller->Pages().push_back({page, nullptr});
    if (m->ShowList && pages.size() > 1)
        AddPageList(container, controller);
    AddPageControl(container, controller, m->ShowTabs, context);
    for (const QString& page : pages)
        BuildPage(controller, page);
    controller->AlignLabels();
    controller->MapListBoxToPageControl();
    controller->CreateBuffer();
    FitContainer(container, m);
    return controller;
}

// Labels from all groups of a page go into one list, so AlignLabels lines them up across the page
// rather than group by group.
void TObjectEditor::BuildPage(TObjectEditorHelper* controller, const QString& page)
{
    std::vector<QPointer<QObject>> labels;
    for (const QString& group : controller->ViewModel()->GetGroups(page))
        BuildGroup(controller, page, group, labels);
    controller->LabelLists().push_back(std::move(labels));
}

void TObjectEditor::BuildGroup(TObjectEditorHelper* controller, const QString& page, const QString& group,
                               std::vector<QPointer<QObject>>& labels)
{
    TObjectViewModel* model = controller->ViewModel();
    const auto inGroup = [&](const TProperty& property) {
        return property.GetValue(QStringLiteral("Page")).compare(page, Qt::CaseInsensitive) == 0 &&
               property.GetValue(QStringLiteral("Group")).compare(group, Qt::CaseInsensitive) == 0;
    };
    QObject* pageContainer = controller->GetContainer(page);
    // One property asking for it is enough to align the group, even one that the loop below leaves
    // out.
    const bool alignToClient =
        std::any_of(model->Properties().begin(), model->Properties().end(), [&](const TOwned<TProperty>& p) {
            return inGroup(*p) && p->IsTrue(QStringLiteral("AlignToClient"));
        });
    QObject* groupContainer = CreateGroup(pageContainer, group, alignToClient, controller);
    std::vector<QObject*> propertyContainers;
    const QMetaObject* previousEditor = nullptr;
    const QMetaObject* sourceClass = controller->SourceClass();
    for (const TOwned<TProperty>& owned : model->Properties()) {
        TProperty* property = owned.get();
        if (!inGroup(*property) || property->IsFalse(QStringLiteral("ShowInEditor")))
            continue;
        const QMetaProperty propInfo = FindPublishedProperty(sourceClass, property->Name());
        if (!propInfo.isValid())
            continue;
        const QMetaObject* editorClass = FindPropertyEditor(propInfo, property);
        if (!editorClass)
            continue;
        const TPropertyEditor& editor = PropertyEditorOf(editorClass);
        // A separator goes between two neighbours when either asks for it. If only B of A, B and C
        // does, there is one between A and B and one between B and C. Skipped properties don't
        // update previousEditor, so no separator comes first or doubles up.
        if (previousEditor &&
            (PropertyEditorOf(previousEditor).RequiresSeparators() || editor.RequiresSeparators()))
            AddSeparator(groupContainer, controller);
        QObject* propertyContainer =
            CreatePropertyContainer(groupContainer, property, editorClass, controller);
        if (!property->GetValue(QStringLiteral("Label")).isEmpty())
            labels.emplace_back(CreateLabel(property, propertyContainer, controller));
        editor.AddPropertyEditor(sourceClass, property->Name(), property, propertyContainer, controller);
        ApplyHint(property, propertyContainer);
        propertyContainers.push_back(propertyContainer);
        previousEditor = editorClass;
    }
    FinishGroup(groupContainer, propertyContainers);
}

// MakeObjectView first binds a default object, which SetSource then replaces with the real source.
// The form is owned here and is freed on return or when an exception passes through.
bool TObjectEditor::EditObject(QObject* source, const TObjectEditorContextRef& context)
{
    Check(source != nullptr);
    const std::unique_ptr<QObject> container(CreateFormContainer(
        QString::fromLatin1(source->metaObject()->className()) + QStringLiteral("_Editor")));
    TObjectEditorHelper* controller = MakeObjectView(source->metaObject(), container.get(), context);
    controller->SetSource(source);
    return ShowFormContainer(container.get());
}

void TObjectEditor::ApplyHint(TProperty*, QObject*) {}

void TObjectEditor::FinishGroup(QObject*, const std::vector<QObject*>&) {}

// Null until SetObjectEditorClass is called, so callers have to check, as AlignLabels does.
TObjectEditor* ObjectEditorClass()
{
    return InstalledObjectEditor();
}

void SetObjectEditorClass(TObjectEditor* value)
{
    InstalledObjectEditor() = value;
}

void InitializeObjectEditor()
{
    // The test keeps a repeated call from adding TProperty twice. Registered first, it is asked
    // last, after the more specific classes.
    if (AttributeClasses().empty())
        TObjectEditor::RegisterAttribute<TProperty>();
}

void FinalizeObjectEditor()
{
    EditorInstances().clear();
    PropertyEditorClasses().clear();
    AttributeClasses().clear();
}
