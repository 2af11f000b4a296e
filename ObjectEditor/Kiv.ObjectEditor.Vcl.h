// The object editor in windows: the builder that lays a sheet out with the program's
// control wrappers (pages, framed groups, one panel per property with its label, the
// button row, the validation lines) and fits its window to the content, the sheet
// controller that enables the buttons and handles the page list and Esc, and the window
// base of the property editors. Every size comes from the layout metrics and is set by a
// layout procedure that runs again whenever the metrics change.
#pragma once

#include "Kiv.ObjectEditor.Base.h"

#include "Kiv.Button.h"
#include "Kiv.Memo.h"
#include "Kiv.PageControl.h"
#include "Kiv.Panel.h"
#include "Kiv.TreeList.h"

#include "Kiv.System.Async.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QAction;

// The window base of property editors: how many text-box heights a property's panel needs.
class TVclPropertyEditor : public TPropertyEditor
{
    Q_OBJECT

public:
    [[nodiscard]] virtual int GetHeightUnits(const TProperty*) const { return 1; }
};

// Layout procedures the editors share. AlignTextBox makes a client-docked control one text
// box high, centred in its panel; AlignSquareButton also makes it as wide as high.
void AlignTextBox(QObject* control);
void AlignSquareButton(QObject* control);

// The horizontal and vertical distance of the control's client area from its edge.
[[nodiscard]] QPoint GetClientInset(const QWidget* control);
// The width the control's content needs (with the tab row when withTabs), and the height.
[[nodiscard]] int RequiredWidth(const QWidget* control, bool withTabs);
[[nodiscard]] int RequiredHeight(const QWidget* control);

// The panel that holds the page list: its width is what the user drags and what is kept
// in the settings.
class TPageListPanel : public TKivPanel
{
    Q_OBJECT
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(TNotifyEvent OnResize READ OnResize WRITE SetOnResize)

public:
    using TKivPanel::TKivPanel;

    [[nodiscard]] TNotifyEvent OnResize() const { return FOnResize; }
    void SetOnResize(const TNotifyEvent& value) { FOnResize = value; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    TNotifyEvent FOnResize;
};

class TSourceMatches;

// The sheet controller of windowed sheets.
class TVclHelper : public TObjectEditorHelper
{
    Q_OBJECT
    Q_PROPERTY(int TabIndex READ TabIndex WRITE SetTabIndex)
    Q_PROPERTY(TNotifyEvent OnChange READ OnChange WRITE SetOnChange)

public:
    explicit TVclHelper(QObject* owner = nullptr);
    ~TVclHelper() override;

    TKivTreeList* TreeList() const noexcept { return FTreeList; }
    TKivPageControl* PageControl() const noexcept { return FPageControl; }
    QWidget* Form() const noexcept { return FForm; }
    TKivButton* OkButton() const noexcept { return FOkButton; }
    TKivButton* ApplyButton() const noexcept { return FApplyButton; }
    TKivButton* CancelButton() const noexcept { return FCancelButton; }
    TKivButton* ResetButton() const noexcept { return FResetButton; }
    QAction* CancelAction() const noexcept { return FCancelAction; }

    [[nodiscard]] int TabIndex() const noexcept { return FTabIndex; }
    // Stores a new index, queues focusing the page's first control and fires OnChange;
    // focuses at once while the form is visible.
    void SetTabIndex(int value);
    [[nodiscard]] TNotifyEvent OnChange() const { return FOnChange; }
    void SetOnChange(const TNotifyEvent& value) { FOnChange = value; }

    // OK: valid and changed (or no context, or the context accepts the same value); Apply:
    // valid and changed; Cancel: changed, or the sheet is a modal form.
    void UpdateButtons(TObject* sender, const QString& propertyName) override;
    void BeginVisualUpdate() override;
    void EndVisualUpdate() override;
    void StopAsync() override;
    void MapListBoxToPageControl() override;

    // The Esc command: closes an open drop-down list first, else cancels (and closes a
    // modal form).
    void CancelClick(TObject* sender);
    // Focuses the topmost, then leftmost, editable control of the active page.
    void FocusFirstControl();

protected:
    // A modal sheet focuses its first control when its form shows.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void BufferReplacing() override;
    void BufferCloned() override;

private:
    friend class TVclObjectEditor;

    QPointer<TKivTreeList> FTreeList;
    QPointer<TKivPageControl> FPageControl;
    QPointer<QWidget> FForm;
    QPointer<TKivButton> FOkButton;
    QPointer<TKivButton> FApplyButton;
    QPointer<TKivButton> FCancelButton;
    QPointer<TKivButton> FResetButton;
    int FTabIndex = 0;
    TNotifyEvent FOnChange;
    QPointer<QAction> FCancelAction;
    std::shared_ptr<IAsync> FAsync;
    int FVisualLock = 0;
    bool FVisualLocked = false;
    // The working copy's list items known to equal the original's, so the check after a
    // change compares again only what changed.
    TOwned<TSourceMatches> FMatches;
};

// Shows the context's validation messages in the sheet's memo, hidden while there are none.
class TValidator : public TEditorHelper
{
    Q_OBJECT

public:
    explicit TValidator(QObject* owner = nullptr);
    ~TValidator() override;

    TObjectEditorContextRef Context;
    QPointer<TKivMemo> Memo;

    void SetSource(QObject* value) override;

private:
    void Revalidate(TObject* sender, const QString& propertyName);
};

// The builder for windows; the widget library installs one as ObjectEditorClass().
class TVclObjectEditor : public TObjectEditor
{
public:
    void AddPageList(QObject* container, TObjectEditorHelper* controller) override;
    void PrepareContainer(QObject* container) override;
    QObject* CreatePropertyContainer(QObject* groupContainer, TProperty* prop, const QMetaObject* editorClass,
                                     TObjectEditorHelper* controller) override;
    void AddPageControl(QObject* container, TObjectEditorHelper* controller, bool showTabs,
                        const TObjectEditorContextRef& context) override;
    QObject* CreateLabel(TProperty* prop, QObject* propertyContainer,
                         TObjectEditorHelper* controller) override;
    void ApplyHint(TProperty* prop, QObject* propertyContainer) override;
    void AlignLabelList(const std::vector<QPointer<QObject>>& labels) override;
    void SetContainerCaption(QObject* container, TObjectViewModel* model) override;
    void FitContainer(QObject* container, TObjectViewModel* model) override;
    void AddButtons(QObject* container, TObjectEditorHelper* controller, bool showOk, bool showCancel,
                    bool showApply, bool showReset) override;
    QObject* CreateGroup(QObject* pageContainer, const QString& groupName, bool alignToClient,
                         TObjectEditorHelper* controller) override;
    TObjectEditorHelper* CreateHelper(QObject* container) override;
    void FinishGroup(QObject* groupContainer, const std::vector<QObject*>& propertyContainers) override;
    void AddSeparator(QObject* groupContainer, TObjectEditorHelper* controller) override;
    QObject* CreateFormContainer(const QString& name) override;
    bool ShowFormContainer(QObject* container) override;
};

// Module steps: install the window builder as ObjectEditorClass() and take it back.
void InitializeObjectEditorVcl();
void FinalizeObjectEditorVcl();
