// The object editor's engine: the registries of descriptor and editor classes, the
// toolkit-free builder that lays a sheet out through its hooks, the modal EditObject, and
// the controller of one sheet, which owns the edited copy (the buffer) and carries the OK,
// Apply, Cancel and Reset commands. Containers are plain QObjects here; the window builder
// gives them widgets.
#pragma once

#include "Kiv.ObjectEditor.ViewModel.h"

#include "Kiv.System.Method.h"
#include "Kiv.System.Rtti.h"
#include "Kiv.System.SysUtils.h"

#include <QMetaObject>
#include <QMetaProperty>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

class IUxGuideNotify;
class TObjectEditorHelper;

// The caller's hooks of one sheet: its model, defaults and validation.
class IObjectEditorContext
{
public:
    virtual ~IObjectEditorContext();

    [[nodiscard]] virtual bool GetAcceptSameValue() const = 0;
    virtual void SetAcceptSameValue(bool value) = 0;
    [[nodiscard]] virtual bool GetReadOnly() const = 0;
    virtual void SetReadOnly(bool value) = 0;
    // A sheet model for sourceClass, or null for the registry's choice.
    [[nodiscard]] virtual TOwned<TObjectViewModel> CreateViewModel(const QMetaObject* sourceClass) = 0;
    // Replaces errors with the messages about source.
    virtual void Validate(QObject* source, QStringList& errors) = 0;
    // Gives a new object its default values.
    virtual void SetDefault(QObject* source) = 0;
    // How many text lines the sheet keeps for validation messages; 0 for none.
    [[nodiscard]] virtual int GetValidatorRows() = 0;
    [[nodiscard]] virtual bool IsValid(QObject* source) = 0;
};

using TObjectEditorContextRef = std::shared_ptr<IObjectEditorContext>;

// The neutral context: no model of its own, no defaults, no messages, everything valid.
class TObjectEditorContext : public IObjectEditorContext
{
public:
    [[nodiscard]] bool GetAcceptSameValue() const override { return FAcceptSameValue; }
    void SetAcceptSameValue(bool value) override { FAcceptSameValue = value; }
    [[nodiscard]] bool GetReadOnly() const override { return FReadOnly; }
    void SetReadOnly(bool value) override { FReadOnly = value; }
    [[nodiscard]] TOwned<TObjectViewModel> CreateViewModel(const QMetaObject* sourceClass) override;
    void Validate(QObject* source, QStringList& errors) override;
    void SetDefault(QObject* source) override;
    [[nodiscard]] int GetValidatorRows() override { return 0; }
    [[nodiscard]] bool IsValid(QObject* source) override;

private:
    bool FAcceptSameValue = false;
    bool FReadOnly = false;
};

// An editor class: the controls of one kind of property. Used through one instance per
// class (its class operations); a class reference is its meta-object, made with its
// Q_INVOKABLE constructor.
class TPropertyEditor : public QObject
{
    Q_OBJECT

public:
    TPropertyEditor();
    ~TPropertyEditor() override;

    // Whether this editor edits the published property propInfo described by prop.
    [[nodiscard]] virtual bool HandlesProperty(const QMetaProperty& propInfo,
                                               const TProperty* prop) const = 0;
    // Makes the controls for the property in container and a controller owned by helper
    // that binds them to the buffer.
    virtual void AddPropertyEditor(const QMetaObject* sourceClass, const QString& propertyName,
                                   TProperty* prop, QObject* container,
                                   TObjectEditorHelper* helper) const = 0;
    // Whether a separator goes between this editor and its neighbours in a group.
    [[nodiscard]] virtual bool RequiresSeparators() const { return false; }
};

// The instance behind an editor class, made at its first use and kept while the editor
// registry lives. Main thread.
[[nodiscard]] const TPropertyEditor& PropertyEditorOf(const QMetaObject* editorClass);

// The base of every per-property controller: it works on Source (the sheet's buffer),
// binding its controls in HookSource and dropping the bindings in UnhookSource.
class TEditorHelper : public QObject, public TObject
{
    Q_OBJECT

public:
    explicit TEditorHelper(QObject* owner = nullptr);
    ~TEditorHelper() override;

    [[nodiscard]] QObject* Source() const noexcept { return FSource; }
    // Nothing when unchanged; else UnhookSource, store, HookSource.
    virtual void SetSource(QObject* value);

protected:
    virtual void HookSource() {}
    virtual void UnhookSource() {}
    // Drops the source while the derived controller is still whole: final controllers
    // call it from their destructors.
    void ReleaseSource() { SetSource(nullptr); }

private:
    QPointer<QObject> FSource;
};

// A controller of one published property of the source.
class TPropertyEditorHelper : public TEditorHelper
{
    Q_OBJECT

public:
    using TEditorHelper::TEditorHelper;

    [[nodiscard]] const QString& PropertyName() const noexcept { return FPropertyName; }
    void SetPropertyName(const QString& value) { FPropertyName = value; }
    // Asserts a property name before taking a source.
    void SetSource(QObject* value) override;

private:
    QString FPropertyName;
};

// Sender (the sheet controller), Source (the edited object), Target (the buffer).
class TApplyChangesEvent : public TMethod<TObject*, QObject*, QObject*>
{
public:
    using TMethod::TMethod;
};

// One page of a sheet: its name and the container its groups go into.
struct TSheetPage
{
    QString Name;
    QPointer<QObject> Container;
};

// The controller of one sheet, owned by the sheet's container. It owns the sheet model and,
// when Buffered, the buffer: the copy of Source that the editors are bound to, which only
// Apply (OK, Apply) writes back. Main thread.
class TObjectEditorHelper : public QObject, public TObject
{
    Q_OBJECT
    Q_PROPERTY(TApplyChangesEvent OnApplyChanges READ OnApplyChanges WRITE SetOnApplyChanges)
    Q_PROPERTY(TApplyChangesEvent BeforeApplyChanges READ BeforeApplyChanges WRITE SetBeforeApplyChanges)
    Q_PROPERTY(TApplyChangesEvent AfterApplyChanges READ AfterApplyChanges WRITE SetAfterApplyChanges)
    Q_PROPERTY(TNotifyEvent OnCancelChanges READ OnCancelChanges WRITE SetOnCancelChanges)
    Q_PROPERTY(TNotifyEvent OnBufferChange READ OnBufferChange WRITE SetOnBufferChange)

public:
    explicit TObjectEditorHelper(QObject* owner = nullptr);
    ~TObjectEditorHelper() override;

    [[nodiscard]] std::vector<TSheetPage>& Pages() noexcept { return FPages; }
    // The container stored with the page name (case ignored), else null.
    [[nodiscard]] QObject* GetContainer(const QString& page) const;

    [[nodiscard]] QObject* Source() const noexcept { return FSource; }
    // Asserts a source class and that value (when given) is one of it; nothing when
    // unchanged; else a new buffer for the new source.
    void SetSource(QObject* value);
    [[nodiscard]] QObject* Buffer() const noexcept { return FBuffer; }
    // Rebinds every editor to value and announces OnBufferChange (not while destroying).
    void SetBuffer(QObject* value);
    [[nodiscard]] bool Buffered() const noexcept { return FBuffered; }
    void SetBuffered(bool value);
    [[nodiscard]] const QMetaObject* SourceClass() const noexcept { return FSourceClass; }
    void SetSourceClass(const QMetaObject* value) { FSourceClass = value; }
    [[nodiscard]] TObjectViewModel* ViewModel() const noexcept { return FViewModel.get(); }
    // Takes the model over.
    void SetViewModel(TOwned<TObjectViewModel> value) { FViewModel = std::move(value); }
    [[nodiscard]] const TObjectEditorContextRef& Context() const noexcept { return FContext; }
    void SetContext(TObjectEditorContextRef value) { FContext = std::move(value); }
    // The notifier on which the builder and the controllers register layout procedures;
    // null when the program has no layout-metrics service.
    [[nodiscard]] IUxGuideNotify* UxGuideNotify() const noexcept { return FUxGuideNotify.get(); }
    // The label lists, one per page, for aligning labels.
    [[nodiscard]] std::vector<std::vector<QPointer<QObject>>>& LabelLists() noexcept { return FLabelLists; }

    [[nodiscard]] bool CustomApplyChanges() const noexcept { return FCustomApplyChanges; }
    void SetCustomApplyChanges(bool value) { FCustomApplyChanges = value; }
    [[nodiscard]] TApplyChangesEvent OnApplyChanges() const { return FOnApplyChanges; }
    void SetOnApplyChanges(const TApplyChangesEvent& value) { FOnApplyChanges = value; }
    [[nodiscard]] TApplyChangesEvent BeforeApplyChanges() const { return FBeforeApplyChanges; }
    void SetBeforeApplyChanges(const TApplyChangesEvent& value) { FBeforeApplyChanges = value; }
    [[nodiscard]] TApplyChangesEvent AfterApplyChanges() const { return FAfterApplyChanges; }
    void SetAfterApplyChanges(const TApplyChangesEvent& value) { FAfterApplyChanges = value; }
    [[nodiscard]] TNotifyEvent OnCancelChanges() const { return FOnCancelChanges; }
    void SetOnCancelChanges(const TNotifyEvent& value) { FOnCancelChanges = value; }
    [[nodiscard]] TNotifyEvent OnBufferChange() const { return FOnBufferChange; }
    void SetOnBufferChange(const TNotifyEvent& value) { FOnBufferChange = value; }

    // The commands; sender is the pressed button or null. Apply writes the buffer into the
    // source (or lets the apply handlers do it) and starts a fresh buffer; an exception of
    // a handler or the copy leaves the buffer as it was and reaches the caller.
    void Apply(TObject* sender);
    void Ok(TObject* sender) { Apply(sender); }
    // Puts the source's values back into the buffer, then fires OnCancelChanges.
    void Cancel(TObject* sender);
    // Asks "Reset to default values?" when the buffer is IResetable and resets it on Yes.
    void Reset(TObject* sender);

    // AlignLabelList of the installed object editor for each page's labels.
    void AlignLabels();
    // Source := value on every controller this one owns.
    void SetEditorsSource(QObject* value);

    // The buffer made at build time or for a new source: a clone of the source when
    // Buffered, else the source itself; without a source a new default object.
    void CreateBuffer();
    void FreeBuffer();

    virtual void BeginVisualUpdate() {}
    virtual void EndVisualUpdate() {}
    // The buffer's property-change observer: enables the buttons.
    virtual void UpdateButtons(TObject* sender, const QString& propertyName) = 0;
    // A burst of buffer changes (a move of many rows, say) checks the buttons once: while
    // held, a change only notes that a check is due, which the last release then makes.
    void HoldButtonUpdates() noexcept { ++FButtonHolds; }
    void ReleaseButtonUpdates();
    virtual void StopAsync() {}
    virtual void MapListBoxToPageControl() = 0;

protected:
    // Whether the destructor has begun.
    [[nodiscard]] bool Destroying() const noexcept { return FDestroying; }
    // Derived destructors call it first, so the editors unbind while everything is whole.
    void ReleaseSheet();
    // Called before the buffer is replaced or freed, while the old one is still whole.
    virtual void BufferReplacing() {}
    // Called once a new buffer cloned from the source is in place, before the context's
    // defaults are applied to it: until it changes it equals the source.
    virtual void BufferCloned() {}

    // UpdateButtons now, or at the release of the last hold.
    void RequestButtonUpdate(TObject* sender, const QString& propertyName);

private:
    void LayoutMetricsChanged(TObject* sender, const QString& propertyName);
    void ObserveBuffer(bool observe);

    std::vector<TSheetPage> FPages;
    QPointer<QObject> FSource;
    QObject* FBuffer = nullptr; // owned when Buffered (then FOwnedBuffer holds it)
    TInstance FOwnedBuffer;
    TOwned<TObjectViewModel> FViewModel;
    bool FBuffered = false;
    TNotifyEvent FOnBufferChange;
    const QMetaObject* FSourceClass = nullptr;
    std::shared_ptr<IUxGuideNotify> FUxGuideNotify;
    std::vector<std::vector<QPointer<QObject>>> FLabelLists;
    TApplyChangesEvent FOnApplyChanges;
    bool FCustomApplyChanges = false;
    TApplyChangesEvent FBeforeApplyChanges;
    TApplyChangesEvent FAfterApplyChanges;
    TNotifyEvent FOnCancelChanges;
    TObjectEditorContextRef FContext;
    bool FObservingMetrics = false;
    bool FDestroying = false;
    bool FReleased = false;
    int FButtonHolds = 0;
    bool FButtonUpdateDue = false;
};

// A descriptor class with the test it answers for published properties.
struct TAttributeClass
{
    const QMetaObject* Class;
    bool (*HandlesProperty)(const QMetaProperty& propInfo);
};

// The sheet builder: sixteen layout hooks that a toolkit implements, and the operations
// that build sheets through them. One instance per builder class; the program's is
// ObjectEditorClass(). Main thread.
class TObjectEditor
{
public:
    virtual ~TObjectEditor();

    // The registries; each is searched from the last registered class to the first.
    static void RegisterPropertyEditor(const QMetaObject* propertyEditorClass);
    static void UnregisterPropertyEditor(const QMetaObject* propertyEditorClass);
    template <class TAttribute>
    static void RegisterAttribute()
    {
        RegisterAttribute({&TAttribute::staticMetaObject, &TAttribute::HandlesProperty});
    }
    static void RegisterAttribute(const TAttributeClass& attributeClass);
    static void UnregisterAttribute(const QMetaObject* attributeClass);

    // The descriptor class for a published property: the newest registered class whose
    // test answers true, else TProperty.
    [[nodiscard]] static const QMetaObject* FindPropertyClass(const QMetaProperty& propInfo);
    // The descriptor's own editor class, else the newest registered editor that handles
    // the property, else null (the property is left off the sheet).
    [[nodiscard]] static const QMetaObject* FindPropertyEditor(const QMetaProperty& propInfo,
                                                               const TProperty* prop);
    // The context's model, else the first model registered for exactly sourceClass, else a
    // plain TObjectViewModel; a read-only context marks every descriptor "ReadOnly=True".
    [[nodiscard]] static TOwned<TObjectViewModel> CreateViewModel(const QMetaObject* sourceClass,
                                                                  const TObjectEditorContextRef& context);
    // Fills an empty model with a descriptor per published property of the model's own
    // SourceClassType, skipping names it has.
    static void AddPublishedProperties(TObjectViewModel& model);

    // Builds a sheet for sourceClass into container and answers its controller (owned by
    // the container). Raises what building raises; assertion failures for a missing class
    // or container and a model with neither tabs nor list.
    TObjectEditorHelper* MakeObjectView(const QMetaObject* sourceClass, QObject* container,
                                        const TObjectEditorContextRef& context);
    // Edits source in a modal window; true when closed with OK. The window is freed in
    // every case; only Apply and OK write into source.
    bool EditObject(QObject* source, const TObjectEditorContextRef& context);

    virtual void AddPageList(QObject* container, TObjectEditorHelper* controller) = 0;
    virtual void PrepareContainer(QObject* container) = 0;
    virtual QObject* CreatePropertyContainer(QObject* groupContainer, TProperty* prop,
                                             const QMetaObject* editorClass,
                                             TObjectEditorHelper* controller) = 0;
    virtual void AddPageControl(QObject* container, TObjectEditorHelper* controller, bool showTabs,
                                const TObjectEditorContextRef& context) = 0;
    virtual QObject* CreateLabel(TProperty* prop, QObject* propertyContainer,
                                 TObjectEditorHelper* controller) = 0;
    virtual void ApplyHint(TProperty* prop, QObject* propertyContainer);
    virtual void AlignLabelList(const std::vector<QPointer<QObject>>& labels) = 0;
    virtual void SetContainerCaption(QObject* container, TObjectViewModel* model) = 0;
    virtual void FitContainer(QObject* container, TObjectViewModel* model) = 0;
    virtual void AddButtons(QObject* container, TObjectEditorHelper* controller, bool showOk, bool showCancel,
                            bool showApply, bool showReset) = 0;
    virtual QObject* CreateGroup(QObject* pageContainer, const QString& groupName, bool alignToClient,
                                 TObjectEditorHelper* controller) = 0;
    virtual TObjectEditorHelper* CreateHelper(QObject* container) = 0;
    virtual void FinishGroup(QObject* groupContainer, const std::vector<QObject*>& propertyContainers);
    virtual void AddSeparator(QObject* groupContainer, TObjectEditorHelper* controller) = 0;
    virtual QObject* CreateFormContainer(const QString& name) = 0;
    virtual bool ShowFormContainer(QObject* container) = 0;

private:
    void BuildPage(TObjectEditorHelper* controller, const QString& page);
    void BuildGroup(TObjectEditorHelper* controller, const QString& page, const QString& group,
                    std::vector<QPointer<QObject>>& labels);
};

// The program's sheet builder; null until the window library installs one. Main thread.
[[nodiscard]] TObjectEditor* ObjectEditorClass();
void SetObjectEditorClass(TObjectEditor* value);

// Module steps: the registries (TProperty registered first) and their end. Main thread.
void InitializeObjectEditor();
void FinalizeObjectEditor();
