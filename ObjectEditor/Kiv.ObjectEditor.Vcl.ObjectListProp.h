// The editor of object-list properties: the list's items as rows of a data grid with a
// column per published property, cells written straight into the items, a modal sheet per
// item, commands to add, insert, delete, reorder, copy and paste rows, and a context menu.
// Rows travel between lists of the same item class under a private clipboard format.
#pragma once

#include "Kiv.ObjectEditor.Vcl.h"

#include "Kiv.Button.h"
#include "Kiv.DBGrid.h"
#include "Kiv.ObjectDataSet.Generic.h"

#include "Kiv.Data.DataLink.h"

#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <vector>

// Zero-based row indexes, ascending.
using TIndexArray = std::vector<int>;

class TVclObjectListPropertyEditor : public TVclPropertyEditor
{
    Q_OBJECT

public:
    Q_INVOKABLE TVclObjectListPropertyEditor() = default;
    // Properties that hold an owning object list.
    [[nodiscard]] bool HandlesProperty(const QMetaProperty& propInfo, const TProperty* prop) const override;
    [[nodiscard]] bool RequiresSeparators() const override { return true; }
    [[nodiscard]] int GetHeightUnits(const TProperty*) const override { return 11; }
    void AddPropertyEditor(const QMetaObject* sourceClass, const QString& propertyName, TProperty* prop,
                           QObject* container, TObjectEditorHelper* helper) const override;
};

// The grid of the list editor, with the item class's sheet model for its columns.
class TKivListGrid : public TKivDBGrid
{
    Q_OBJECT
    // Bound to the setting of the same name.
    Q_PROPERTY(bool ImmediateEditor READ ImmediateEditor WRITE SetImmediateEditor)

public:
    using TKivDBGrid::TKivDBGrid;
    ~TKivListGrid() override;

    [[nodiscard]] TObjectViewModel* ViewModel() const noexcept { return FViewModel.get(); }
    // Takes the model over, freeing the previous one.
    void SetViewModel(TOwned<TObjectViewModel> value);

    // The selected rows, else the current one alone; empty without records.
    [[nodiscard]] TIndexArray GetSelectedRowIndexes() const;
    // The same rows as ranges of record numbers, apart and in order.
    [[nodiscard]] std::vector<TKivRecNoRange> GetSelectedRanges() const;
    void SelectRows(const TIndexArray& rows);

    // Pick lists become drop-downs, read-only item properties read-only columns.
    void SetupColumn(int column, TField* field, TKivColumnProperties& properties) override;

    // Called first in the destructor, while the grid is still whole.
    std::function<void()> OnDestroying;

private:
    TOwned<TObjectViewModel> FViewModel;
};

class TListPropertyHelper : public TPropertyEditorHelper
{
    Q_OBJECT

public:
    explicit TListPropertyHelper(QObject* owner = nullptr);
    ~TListPropertyHelper() override;

    [[nodiscard]] TKivListGrid* Grid() const noexcept { return FGrid; }
    [[nodiscard]] TDLObjectListDataSet& DataSet() noexcept { return FObjectDataSet; }
    [[nodiscard]] const TObjectEditorContextRef& Context() const noexcept { return FContext; }
    // The private format's MIME type; empty when copy and paste are off.
    [[nodiscard]] const QString& ClipboardFormat() const noexcept { return FClipboardFormat; }
    [[nodiscard]] QMenu* PopupMenu() const noexcept { return FPopupMenu; }
    [[nodiscard]] bool ReadOnly() const noexcept { return FReadOnly; }
    [[nodiscard]] TKivButton* AddButton() const noexcept { return FAddButton; }
    [[nodiscard]] TKivButton* InsertButton() const noexcept { return FInsertButton; }
    [[nodiscard]] TKivButton* DeleteButton() const noexcept { return FDeleteButton; }
    [[nodiscard]] TKivButton* ModifyButton() const noexcept { return FModifyButton; }
    [[nodiscard]] TKivButton* MoveUpButton() const noexcept { return FMoveUpButton; }
    [[nodiscard]] TKivButton* MoveDownButton() const noexcept { return FMoveDownButton; }
    [[nodiscard]] TKivButton* CopyButton() const noexcept { return FCopyButton; }
    [[nodiscard]] TKivButton* PasteButton() const noexcept { return FPasteButton; }

    void AddClick(TObject* sender);
    void InsertClick(TObject* sender);
    void DeleteClick(TObject* sender);
    void ModifyClick(TObject* sender);
    void MoveUpClick(TObject* sender);
    void MoveDownClick(TObject* sender);
    void CopyClick(TObject* sender);
    void PasteClick(TObject* sender);
    // Enables the commands from the records, the selection and the clipboard; nothing once
    // the grid is gone.
    void RefreshButtons();

protected:
    void HookSource() override;
    void UnhookSource() override;
    // The grid's keys (Enter, Esc, Down, Insert, Delete, Ctrl+C, Ctrl+V).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TVclObjectListPropertyEditor;

    // Appends or inserts a record and edits its new item; a cancelled sheet removes it.
    void NewItem(bool insert);
    void Move(int step);
    void BuildPopupMenu();
    void ApplyMenuFont();
    void PopupMenuShowing();
    // True when the key was taken.
    bool KeyDown(QKeyEvent* event);

    QPointer<TKivListGrid> FGrid;
    TDataSource FDataSource;
    TDLObjectDataSet<TObject> FObjectDataSet;
    TObjectEditorContextRef FContext;
    QPointer<TKivButton> FInsertButton;
    QPointer<TKivButton> FAddButton;
    QPointer<TKivButton> FDeleteButton;
    QPointer<TKivButton> FModifyButton;
    QPointer<TKivButton> FMoveUpButton;
    QPointer<TKivButton> FMoveDownButton;
    QPointer<TKivButton> FCopyButton;
    QPointer<TKivButton> FPasteButton;
    QString FClipboardFormat;
    QPointer<QMenu> FPopupMenu;
    std::vector<std::pair<QAction*, QPointer<TKivButton>>> FPopupItems; // actions of FPopupMenu
    bool FPasting = false;
    bool FReadOnly = false;
    QTimer FButtonsTimer;
};

// The private format of lists of that item class.
[[nodiscard]] QString ListClipboardFormat(const QMetaObject* itemClass);

// Module steps: register the editor class and the sheet models of list items for the
// object dataset's column attributes.
void InitializeObjectListPropEditor();
void FinalizeObjectListPropEditor();
