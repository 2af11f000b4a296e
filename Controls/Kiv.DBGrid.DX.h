// The data grid every view shows a dataset's rows in. It never copies the dataset: a
// controller keeps at most 256 records around the visible ones, the grid owns its vertical
// bar in record numbers, and only focusing a row moves the dataset's cursor, so tables of
// millions of rows scroll with constant memory. Main thread only.
#pragma once

#include "Kiv.DBGrid.CellText.h"
#include "Kiv.DBGrid.ColumnWidths.h"
#include "Kiv.DBGrid.CustomFormat.h"
#include "Kiv.DBGrid.Filter.h"
#include "Kiv.DBGrid.Hints.h"

#include "Kiv.Data.DataLink.h"
#include "Kiv.System.Async.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QEvent>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QLineEdit;
class QScrollBar;
class TDLSQLDataSet;
class TKivDBGridDX;

// One cell as the controller copied it from its record: what is painted and what an
// editor starts from. Nothing points into the dataset's records.
struct TKivGridCell
{
    QString Display; // the text painted (NULL label, "(blob)", or a cut text)
    QVariant Edit;   // the whole value, as an editor starts from it
    QImage Picture;  // a blob that reads as a picture, when pictures are shown
    bool IsNull = false;
    bool IsBlob = false;
    bool Suspicious = false; // its storage class does not fit the column
    TCellEditorKind Editor = TCellEditorKind::ColumnDefault;
};

// The colours of values whose storage class does not fit their column: the desktop's
// inactive title colours where a desktop has them; Qt's palette has no such role, so
// the usual light grey-blue and black.
inline const QColor SuspiciousCellBackground{191, 205, 219};
inline const QColor SuspiciousCellText{0, 0, 0};

// How the cells of one column are laid out and whether their focused cell carries an
// ellipsis button. Rebuilt for every column each time the columns are set up; a
// descendant changes it in AdjustEditProperties.
struct TKivColumnEditProperties
{
    Qt::Alignment Horizontal;    // none: the cell's own (NULL and blob labels centred, else left)
    Qt::Alignment Vertical;      // none: centred
    int DecimalPlaces = -1;      // decimals a currency value is edited with; -1 the field's own
    bool Currency = false;       // the column holds a currency field
    bool NumericButtons = false; // number cells get the numeric editor with buttons
    bool HasButton = false;
    std::function<void()> OnButtonClick; // the button's click
};

// Where the columns' edit buttons show.
enum class TKivEditButtonsVisibility
{
    Never,
    FocusedRecord, // on the focused cell, in columns whose properties have a button
};

// A record of the buffer: its record number (1-based) and a cell per column.
struct TKivGridRecord
{
    int RecNo = 0;
    std::vector<TKivGridCell> Cells;
};

// Record-number ranges, inclusive; Ctrl+A is one range over every record.
struct TKivRecNoRange
{
    int First = 0;
    int Last = 0;
};

// The grid-mode buffer: the records from the top record down, at most BufferLimit, read
// without moving the dataset's cursor. The dataset's record numbers are the only index.
class TKivGridDBDataController
{
public:
    static constexpr int BufferLimit = 256;

    // shown: the buffer is the one the grid's model shows, so changes are reported to it.
    TKivGridDBDataController(TKivDBGridDX* grid, bool shown) : FGrid(grid), FShown(shown) {}

    // Reads count records from top (1-based) into the buffer, replacing what was held.
    void Load(int top, int count);
    void Clear();
    // Drops the records without telling the model (inside its reset).
    void Forget() { FRecords.clear(); }
    [[nodiscard]] const std::vector<TKivGridRecord>& Records() const { return FRecords; }
    [[nodiscard]] TKivGridCell& CellAt(int row, int column)
    {
        return FRecords.at(std::size_t(row)).Cells.at(std::size_t(column));
    }
    // The buffered record with that number; nullptr when it is not held.
    [[nodiscard]] const TKivGridRecord* Find(int recNo) const;

private:
    void Replace(std::vector<TKivGridRecord>&& records);

    TKivDBGridDX* FGrid; // the owner
    bool FShown;
    std::vector<TKivGridRecord> FRecords;
};

// The link from the grid to its data source: layout changes lay the columns out again,
// cursor moves and data changes refresh the visible rows.
class TKivtDataLink : public TDataLink
{
public:
    explicit TKivtDataLink(TKivDBGridDX* grid) : FGrid(grid) {}

protected:
    void ActiveChanged() override;
    void DataEvent(TDataEvent event, std::intptr_t info) override;

private:
    TKivDBGridDX* FGrid; // the owner
    bool FDisabledStateChanged = false;
};

// The item model over the buffer: one model row per buffered record, so the view never
// holds more rows than the buffer.
class TKivGridModel : public QAbstractTableModel
{
public:
    explicit TKivGridModel(TKivDBGridDX* grid);

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // The columns change inside change: everything is reported again.
    void Reset(const std::function<void()>& change);
    // The buffer's records are replaced by records: rows that came or went are reported
    // as such and the others as changed, so an open editor survives a refresh.
    void Replace(std::vector<TKivGridRecord>& buffer, std::vector<TKivGridRecord>&& records);
    // Inside Reset, also while the views hear of its end: rows must not change then.
    [[nodiscard]] bool Resetting() const { return FResetting; }

private:
    [[nodiscard]] bool IsCheckColumn(int column) const;
    // Edits the cell's record, writes the field, posts, and reads the cell again; an error
    // is logged and the edit cancelled (false).
    bool PostCell(const QModelIndex& index, const std::function<void(TField& field)>& write);

    TKivDBGridDX* FGrid; // the owner
    bool FResetting = false;
};

// Paints cells with the focused one outlined in solid black, learns the text margins
// from the style, and starts editors from the whole value.
class TKivGridDelegate : public QStyledItemDelegate
{
public:
    explicit TKivGridDelegate(TKivDBGridDX* grid);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    [[nodiscard]] QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    TKivDBGridDX* FGrid; // the owner
};

// The table view: rows of the buffer only, keys and wheel turned into record moves.
class TKivGridDBTableView : public QTableView
{
public:
    explicit TKivGridDBTableView(TKivDBGridDX* grid);

    // False while there is no filter row or it has no focus.
    [[nodiscard]] bool IsFilterRowFocused() const;

    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    bool viewportEvent(QEvent* event) override;

private:
    TKivDBGridDX* FGrid;            // the owner
    QPersistentModelIndex FPressed; // the cell a left press landed on, for the immediate editor
    QTimer FEditTimer;              // opens that cell's editor unless a double click comes first
    bool FAfterDoubleClick = false;
};

// How a column edits its cells, as the per-column set-up chose.
struct TKivColumnProperties
{
    enum class TKind
    {
        TextEdit,
        ComboBox,
        // A Boolean column: a check box (NULL grayed) whose toggle is posted at once.
        CheckBox
    };
    TKind Kind = TKind::TextEdit;
    QStringList Items;      // the drop-down's entries
    bool FixedList = false; // only an entry can be chosen, no free text
    int DropDownRows = 8;
    bool ReadOnly = false;
    // Called with the entries as the drop-down opens; they may be replaced.
    std::function<void(int column, QStringList& items)> OnInitPopup;
};

class TKivDBGridDX : public QWidget, private IColumnLayoutHost
{
    Q_OBJECT
    // Read by name by code that must not know the grid's class.
    Q_PROPERTY(bool IsFilterRowFocused READ IsFilterRowFocused)

public:
    using TNotifyEvent = std::function<void(TKivDBGridDX* sender)>;
    using TKeyEventHandler = std::function<void(TKivDBGridDX* sender, QKeyEvent* event)>;

    // The event the grid posts to itself to apply remembered column widths.
    static constexpr QEvent::Type ApplyWidthsEvent = QEvent::Type(QEvent::User + 1124);

    explicit TKivDBGridDX(QWidget* parent = nullptr);
    ~TKivDBGridDX() override;

    // --- Virtual operations descendants override --------------------------------------
    virtual void DoDblClick();
    // An empty hook, called with each column's properties as the columns are set up.
    virtual void AdjustEditProperties(int Column, TKivColumnEditProperties* Properties);
    virtual void DataLayoutChanged();
    virtual void SetupColumns();
    // Builds the column's properties and hands them to AdjustEditProperties.
    virtual void SetupColumn(int Column);
    // False here: number columns get the plain numeric editor.
    virtual bool UseNumericButtonEdit(int Column);
    // Chooses one column's cell editor (kind, list, read-only); called by SetupColumn(int)
    // for every column when the columns are laid out. The base keeps the defaults.
    virtual void SetupColumn(int column, TField* field, TKivColumnProperties& properties);
    virtual void ConfigureView();

    // --- Properties ---------------------------------------------------------------------
    [[nodiscard]] TDataSource* DataSource() const { return FDataLink.DataSource(); }
    void SetDataSource(TDataSource* value);
    [[nodiscard]] TDataSet* DataSet() const { return FDataLink.Active() ? FDataLink.DataSet() : nullptr; }
    [[nodiscard]] bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value);
    [[nodiscard]] bool ShowNullValues() const { return FShowNullValues; }
    void SetShowNullValues(bool value);
    [[nodiscard]] bool HighlightSuspiciousValues() const { return FHighlightSuspiciousValues; }
    void SetHighlightSuspiciousValues(bool value);
    [[nodiscard]] bool ShowImages() const { return FShowImages; }
    void SetShowImages(bool value);
    [[nodiscard]] bool ShowHyperlinks() const { return FShowHyperlinks; }
    void SetShowHyperlinks(bool value);
    [[nodiscard]] bool CellAutoHeight() const { return FCellAutoHeight; }
    void SetCellAutoHeight(bool value);
    [[nodiscard]] int MaxDisplayTextLength() const { return FMaxDisplayTextLength; }
    void SetMaxDisplayTextLength(int value);
    [[nodiscard]] int MaxCellLines() const { return FMaxCellLines; }
    void SetMaxCellLines(int value);
    // The limits in force: the grid's own, or the process-wide one for -1.
    [[nodiscard]] int EffectiveTextLength() const;
    [[nodiscard]] int EffectiveCellLines() const;
    [[nodiscard]] bool ShowCellHints() const { return FShowCellHints; }
    void SetShowCellHints(bool value) { FShowCellHints = value; }
    // The pause before a hint and its shortest display time, milliseconds.
    static constexpr int HintPause = 500;
    static constexpr int HintHidePause = 2500;
    [[nodiscard]] bool ShowFilter() const { return FShowFilter; }
    void SetShowFilter(bool value);
    [[nodiscard]] bool Sorting() const { return FSorting; }
    void SetSorting(bool value);
    [[nodiscard]] bool RecordEditorOnDblClick() const { return FRecordEditorOnDblClick; }
    void SetRecordEditorOnDblClick(bool value) { FRecordEditorOnDblClick = value; }
    // Cell mode selects rectangles of cells (records by columns); row mode whole records.
    [[nodiscard]] bool CellSelect() const { return FCellSelect; }
    void SetCellSelect(bool value);
    // Records in alternating colours, by record number, so scrolling keeps each record's.
    [[nodiscard]] bool AlternateRowColor() const { return FAlternateRowColor; }
    void SetAlternateRowColor(bool value);
    // An unset colour follows the palette: button face for odd, window for even rows.
    [[nodiscard]] QColor OddRowColor() const;
    void SetOddRowColor(const QColor& value);
    [[nodiscard]] QColor EvenRowColor() const;
    void SetEvenRowColor(const QColor& value);
    // The background a record's cells get from the alternating colours; invalid when off.
    [[nodiscard]] QColor AlternateRowBackground(int recNo) const;
    // A click into an editable cell opens its editor (after the double-click interval, so a
    // double click still reaches OnDblClick); without it only keys open one.
    [[nodiscard]] bool ImmediateEditor() const { return FImmediateEditor; }
    void SetImmediateEditor(bool value) { FImmediateEditor = value; }
    // Columns widen later to texts painted in them or typed into their editors.
    [[nodiscard]] bool AdjustColumnByText() const { return FAdjustColumnByText; }
    void SetAdjustColumnByText(bool value) { FAdjustColumnByText = value; }
    // Columns share the view's width between them: nothing is measured and no column
    // scrolls out of sight.
    [[nodiscard]] bool ColumnAutoWidth() const override { return FColumnAutoWidth; }
    void SetColumnAutoWidth(bool value);
    // The fixed-pitch font owners use for texts shown beside the grid; the grid's own
    // painting does not use it.
    [[nodiscard]] const QFont& ProportionalFont() const { return FProportionalFont; }
    void SetProportionalFont(const QFont& value) { FProportionalFont = value; }
    // Kept for descendants, which decide what blob editing means for them.
    [[nodiscard]] bool EditBlobs() const { return FEditBlobs; }
    void SetEditBlobs(bool value) { FEditBlobs = value; }
    [[nodiscard]] bool DynamicColumns() const { return FDynamicColumns; }
    void SetDynamicColumns(bool value) { FDynamicColumns = value; }
    // Custom cell formats, kept by field name across refreshes with the same fields.
    [[nodiscard]] const TKivCellFormatRules& CellFormats() const { return FCellFormats; }
    void SetCellFormatRules(std::vector<TKivCellFormatRule> rules);
    // The rule that formats a cell of column, or null.
    [[nodiscard]] const TKivCellFormatRule* CellFormatAt(int column, const TKivGridCell& cell) const;
    // "order by [A], [B] DESC" from the sorted columns; empty when none is sorted.
    [[nodiscard]] QString OrderClause() const;
    struct TSortColumn
    {
        int Column = 0;
        bool Descending = false;
    };
    [[nodiscard]] const std::vector<TSortColumn>& SortColumns() const { return FSortColumns; }
    // A header click: the column sorts ascending, then descending; with add, the column
    // joins the sorted ones instead of replacing them.
    void ToggleSort(int column, bool add);
    // Drops every sort mark without telling OnSortChanged (the owner is undoing a sort).
    void ClearSorting();

    // The field of the focused column (null when none); writing it focuses the first
    // column showing the field, and every change fires OnSelectedFieldChange.
    [[nodiscard]] TField* SelectedField() const;
    void SetSelectedField(TField* value);
    TNotifyEvent OnSelectedFieldChange;

    TNotifyEvent OnDblClick;
    TNotifyEvent OnSortChanged; // the owner hands OrderClause to the dataset
    TNotifyEvent OnFilterChanged;
    // The owner's text for a blob value (the Data view shows JSONB blobs as JSON).
    TKivGetBlobDisplayTextEvent OnGetBlobDisplayText;
    // The dataset refused the filter row's criteria; the message says why.
    std::function<void(TKivDBGridDX* sender, const QString& message)> OnFilterError;
    TKeyEventHandler OnKeyDown, OnKeyPress, OnKeyUp;

    // The column's properties, or null for a column that is not set up.
    [[nodiscard]] const TKivColumnEditProperties* EditProperties(int column) const;
    [[nodiscard]] TKivEditButtonsVisibility EditButtonsVisibility() const { return FEditButtonsVisibility; }
    void SetEditButtonsVisibility(TKivEditButtonsVisibility value);
    // The cell shows its edit button now (focused, in a column with a button).
    [[nodiscard]] bool CellShowsEditButton(int recNo, int column) const;
    // Where a cell's button is drawn inside the cell's rectangle.
    [[nodiscard]] static QRect EditButtonRect(const QRect& cell);

    // --- Public operations ---------------------------------------------------------------
    void ClearSelection();
    void SelectAll();
    // Lets the user edit the custom cell formats; OK applies them.
    void ShowCustomFormatDialog();
    void EnableEditing(bool value) { SetReadOnly(!value); }
    void EditRecord() {}
    [[nodiscard]] bool IsFilterRowFocused() const;
    // Records wholly visible in the view.
    [[nodiscard]] int VisibleRowCount() const;
    [[nodiscard]] int GetSelectedCount() const;
    [[nodiscard]] const std::vector<TKivRecNoRange>& Selection() const { return FSelection; }
    // Replaces the selected record ranges.
    void SetSelection(std::vector<TKivRecNoRange> ranges);
    // Cell selection: the columns marked selected, in column order.
    [[nodiscard]] const std::vector<int>& SelectedColumns() const { return FSelectedColumns; }
    void SetSelectedColumns(std::vector<int> columns);
    // Focused record minus top record; -1 without a focused record or when it lies above the top.
    [[nodiscard]] int SaveScrollPosition() const;
    void RestoreScrollPosition(int saved);
    // Row heights and cell texts are computed again (the display limits changed).
    virtual void RelayoutForDisplayLimits();
    // Delivers the grid's pending posted events (the width application among them).
    void ProcessMessageLoop();
    void ApplyColumnWidths();
    void AdjustColumnLayout();
    // Widens the column to fit text (measured by its longest line), applied later.
    void MeasureColumnText(int column, const QString& text, bool forced);

    // --- What the parts of the grid share -----------------------------------------------
    [[nodiscard]] TKivGridDBTableView* View() const { return FView; }
    [[nodiscard]] TKivGridModel* Model() const { return FModel; }
    [[nodiscard]] TKivGridDBDataController& Controller() { return FController; }
    [[nodiscard]] QScrollBar* VerticalBar() const { return FVBar; }
    [[nodiscard]] const std::vector<TField*>& Columns() const { return FColumns; }
    // The column's edit properties; the defaults past the last column.
    [[nodiscard]] const TKivColumnProperties& ColumnProperties(int column) const;
    [[nodiscard]] int TopRecNo() const { return FTopRecNo; }
    [[nodiscard]] int FocusedRecNo() const { return FFocusedRecNo; }
    [[nodiscard]] int RecordCount() const;
    [[nodiscard]] bool IsRecordSelected(int recNo) const;
    // In row mode a selected record's every cell; in cell mode only its selected columns.
    [[nodiscard]] bool IsCellSelected(int recNo, int column) const;
    // The focused column changed on the focused record: a cell selection follows it.
    void FocusedColumnChanged();
    // Focuses the record (moving the dataset's cursor there) and brings it into view.
    void FocusRecord(int recNo, bool select = true, bool refresh = true);
    // Scrolls so the record is the top one; the cursor stays.
    void SetTopRecNo(int recNo);
    // Record moves of the keys, shared by the view and the in-place editors.
    bool HandleNavigationKey(QKeyEvent* event);
    // The cell of field in the record the fields read now (the current one, or the one a
    // read scope points them at). Never raises.
    [[nodiscard]] TKivGridCell ReadCell(TField* field) const;
    // What a read of many records learns once per column rather than once per cell: the
    // column's place (-1: looked up), the field's dataset as an SQL dataset, and whether the
    // field is a memo, a number or a Boolean whose text is its value's. The facts of the
    // column before, when given, lend their dataset's answer to a field of the same dataset.
    struct TCellSource
    {
        int Column = -1;
        TDataSet* DataSet = nullptr;
        TDLSQLDataSet* SQL = nullptr;
        bool MemoClass = false;
        bool NumberClass = false;
        bool BooleanClass = false;
    };
    [[nodiscard]] TCellSource CellSource(TField* field, int column,
                                         const TCellSource* before = nullptr) const;
    // The same with those facts and the grid's text context made once for a run of cells.
    [[nodiscard]] TKivGridCell ReadCell(TField* field, const TCellSource& source,
                                        const TCellTextContext& context) const;
    // A click on a cell's edit button: focuses the record, then runs the column's click.
    void ClickEditButton(int recNo, int column);
    [[nodiscard]] TCellTextContext TextContext() const;
    // The blob text a field's current value shows (the owner's or "(blob)").
    [[nodiscard]] QString BlobCellText(TField* field) const { return ::BlobCellText(TextContext(), field); }
    void FireKey(const TKeyEventHandler& handler, QKeyEvent* event);
    // Opens a cell's link: http, https and mailto only ("www." as http); others are shown,
    // never opened.
    void OpenLink(const QString& text) const;
    // The filter row's texts become the criteria and so the dataset's filter; raises what
    // the dataset raises for them.
    void ApplyFilterRow();
    [[nodiscard]] const TKivFilterCriteria& FilterCriteria() const { return FFilterCriteria; }
    [[nodiscard]] QWidget* FilterRow() const { return FFilterRow; }
    [[nodiscard]] QLineEdit* FilterEdit(int column) const
    {
        return column >= 0 && column < int(FFilterEdits.size()) ? FFilterEdits[std::size_t(column)] : nullptr;
    }
    // Runs body once per record from top, count records at most, each read in place
    // without moving the cursor; stops at the end of the data.
    void ReadRecords(int top, int count, const std::function<void(int recNo)>& body);
    // The margins of a painted cell: a wider one sizes the columns again.
    void LearnCellMargin(const QRect& cell, const QRect& textArea);
    [[nodiscard]] int StretchColumn() const { return FLayout.StretchColumn(); }
    void SetStretchColumn(int value) { FLayout.SetStretchColumn(value); }
    [[nodiscard]] const TColumnWidths& ColumnWidths() const { return FLayout.Widths(); }
    [[nodiscard]] int DefaultRowHeight() const;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TKivtDataLink;
    friend class TKivGridDBTableView;

    // Points the columns at the dataset's visible fields; a new field set rebuilds them.
    void ResolveColumns();
    // One filter editor per column, in column order.
    void MatchFilterEditsToColumns();
    void PostApplyWidths();
    // The focused column changed: the selected field follows it.
    void SyncSelectedField();
    // Cell mode: the selected columns run from the anchor column to the focused one.
    void SelectColumnsFromAnchor(bool extend);
    // The view asks for the hint of the cell at pos (viewport coordinates).
    void CellHintRequested(const QPoint& pos, const QPoint& globalPos);
    void HintTimerFired();

    // The column layout's host.
    [[nodiscard]] bool HasView() const override { return true; }
    [[nodiscard]] int ColumnCount() const override;
    [[nodiscard]] TField* ColumnField(int column) const override;
    [[nodiscard]] int ColumnWidth(int column) const override;
    void SetColumnWidth(int column, int width) override;
    void RebuildColumns(bool fieldSetChanged) override;
    [[nodiscard]] int TextWidth(const QString& text) const override;
    [[nodiscard]] bool ShowsEditButtons() const override
    {
        return FEditButtonsVisibility != TKivEditButtonsVisibility::Never;
    }
    [[nodiscard]] int ScrollArrowWidth() const override;
    [[nodiscard]] int ClientWidth() const override;
    [[nodiscard]] int IndicatorWidth() const override;
    [[nodiscard]] QString NullLabelText() const override;
    bool OwnerBlobText(TField* field, const TVariant& value, QString& text) override;
    void ScheduleWidthApply() override;
    void ApplyFilterRowSafely();
    void FilterCriteriaChanged();
    void RefreshRows();
    void UpdateBar();
    void FollowCursor();
    void BringIntoView();
    void LayoutFilterRow();
    // The top record that shows recNo as the last wholly visible row.
    [[nodiscard]] int TopForBottom(int recNo);
    [[nodiscard]] int MaxTopRecNo();
    [[nodiscard]] bool CountKnown() const;
    [[nodiscard]] int RowHeightFor(const TKivGridRecord& record) const;

    TKivtDataLink FDataLink;
    TKivGridDBDataController FController;
    TColumnLayout FLayout;
    TField* FSelectedField = nullptr; // one of FColumns, or null
    TCellHintState FHintState;
    QTimer FHintTimer;
    QPoint FHintPos; // where the pointer rested, viewport coordinates
    bool FShowCellHints = false;
    TKivGridDBTableView* FView;                // child
    TKivGridModel* FModel;                     // child
    TKivGridDelegate* FDelegate;               // child
    QScrollBar* FVBar;                         // child
    QWidget* FFilterRow;                       // child
    std::vector<QLineEdit*> FFilterEdits;      // children of FFilterRow
    std::vector<QLineEdit*> FSpareFilterEdits; // hidden children of FFilterRow
    // Widths of short texts in FTextWidthFont, kept across layouts and paints.
    mutable QHash<QString, int> FTextWidths;
    mutable QFont FTextWidthFont;
    mutable qsizetype FTextWidthChars = 0;                 // the characters of the texts in FTextWidths
    std::vector<TField*> FColumns;                         // the dataset's visible fields, not owned
    std::vector<TKivColumnEditProperties> FEditProperties; // one per column once set up
    TKivEditButtonsVisibility FEditButtonsVisibility = TKivEditButtonsVisibility::Never;
    QString FColumnSignature;                            // their names and types, to tell a new field set
    std::vector<TKivColumnProperties> FColumnProperties; // one per column
    std::vector<TKivRecNoRange> FSelection;
    std::vector<int> FSelectedColumns; // ascending
    std::vector<TSortColumn> FSortColumns;
    TKivFilterCriteria FFilterCriteria;
    std::shared_ptr<IAsync> FAsync;
    int FTopRecNo = 1;
    int FFocusedRecNo = 0;
    int FAnchorRecNo = 0;
    bool FReadOnly = false;
    bool FShowNullValues = true;
    bool FShowHyperlinks = false;
    bool FShowImages = true;
    bool FHighlightSuspiciousValues = true;
    bool FCellAutoHeight = false;
    int FMaxDisplayTextLength = -1;
    int FMaxCellLines = -1;
    bool FShowFilter = false;
    bool FSorting = false;
    bool FRecordEditorOnDblClick = false;
    bool FCellSelect = false;
    int FAnchorColumn = -1; // where a cell selection started
    bool FAlternateRowColor = false;
    QColor FOddRowColor;  // invalid: the palette's
    QColor FEvenRowColor; // invalid: the palette's
    bool FImmediateEditor = true;
    bool FAdjustColumnByText = false;
    bool FColumnAutoWidth = false;
    QFont FProportionalFont{QStringLiteral("Courier New"), 11};
    bool FEditBlobs = false;
    bool FDynamicColumns = true;
    TKivCellFormatRules FCellFormats;
    bool FFiltering = false;
    bool FFollowing = false;      // the grid itself is moving the cursor
    bool FLoading = false;        // records are being read into the buffer
    bool FAwaitingOpen = false;   // the dataset's open announces its rows in a moment
    std::uint64_t FRowLoads = 0;  // how often the shown rows were read from the dataset
    bool FSyncingCurrent = false; // the grid is setting the view's current index
    // The last top record for the count and viewport height it was computed for.
    int FMaxTop = 1;
    int FMaxTopCount = -1;
    int FMaxTopHeight = -1;
};

// What ShowCustomFormatDialog runs: true when the user accepted rules (edited in place). The
// default shows the rules dialog; tests install their own.
using TCustomFormatDialogRunner =
    std::function<bool(TKivDBGridDX& grid, std::vector<TKivCellFormatRule>& rules)>;
// Installs runner (empty: the dialog again) and answers the one it replaces.
TCustomFormatDialogRunner SetCustomFormatDialogRunner(TCustomFormatDialogRunner runner);

// Start-up: installs the walk over every window's grids as the display limits' reaction.
void InitializeKivDBGridDX();
void FinalizeKivDBGridDX();
