#include "Kiv.DBGrid.DX.h"

#include "Kiv.DBGrid.CustomFormatDialog.h"

#include "Kiv.DBGrid.Filter.h"
#include "Kiv.DBGrid.Limits.h"

#include "Kiv.Data.Identifier.h"
#include "Kiv.DataSet.h"
#include "Kiv.System.Logging.h"
#include "Kiv.System.ScopeExit.h"
#include "Kiv.System.SysUtils.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QToolTip>
#include <QUrl>

#include <algorithm>
#include <numeric>

// --- The data link ---------------------------------------------------------------------

void TKivtDataLink::ActiveChanged()
{
    if (!FGrid->FFiltering)
        FGrid->DataLayoutChanged();
}

void TKivtDataLink::DataEvent(TDataEvent event, std::intptr_t info)
{
    // An open lays the columns out at its state change and ends with a change event that
    // reads the rows: reading them at the state change too would read them twice.
    if (event == deUpdateState && DataSet() && DataSet()->Opening()) {
        FGrid->FAwaitingOpen = true;
        const TScopeExit done([this]() noexcept { FGrid->FAwaitingOpen = false; });
        TDataLink::DataEvent(event, info);
        return;
    }
    const std::uint64_t rowLoads = FGrid->FRowLoads;
    TDataLink::DataEvent(event, info);
    if (FGrid->FFiltering)
        return;
    // Opening lays the columns out, which reads the rows at the cursor: following the
    // cursor again in the same event would only read them once more.
    if (event == deUpdateState && FGrid->FRowLoads != rowLoads && FGrid->DataSet() &&
        FGrid->DataSet()->RecNo() == FGrid->FFocusedRecNo)
        return;
    switch (event) {
    case deLayoutChange:
        FGrid->DataLayoutChanged();
        break;
    case deDisabledStateChange:
        FDisabledStateChanged = true;
        break;
    case deDataSetChange:
        if (FDisabledStateChanged) {
            FDisabledStateChanged = false;
            FGrid->DataLayoutChanged();
        }
        FGrid->FollowCursor();
        break;
    case deDataSetScroll:
    case deRecordChange:
    case deUpdateState:
        FGrid->FollowCursor();
        break;
    default:
        break;
    }
}

// --- The grid --------------------------------------------------------------------------

TKivDBGridDX::TKivDBGridDX(QWidget* parent)
    : QWidget(parent), FDataLink(this), FController(this, true), FLayout(*this), FAsync(CreateAsync())
{
    FFilterCriteria.OnChanged = [this] { FilterCriteriaChanged(); };
    FHintTimer.setSingleShot(true);
    connect(&FHintTimer, &QTimer::timeout, this, [this] { HintTimerFired(); });
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FFilterRow = new QWidget(this);
    FFilterRow->setObjectName(QStringLiteral("filterRow"));
    FFilterRow->setVisible(false);
    FView = new TKivGridDBTableView(this);
    FModel = new TKivGridModel(this);
    FDelegate = new TKivGridDelegate(this);
    FView->setModel(FModel);
    FView->setItemDelegate(FDelegate);
    FVBar = new QScrollBar(Qt::Vertical, this);
    FVBar->setObjectName(QStringLiteral("recordBar"));
    layout->addWidget(FFilterRow, 0, 0);
    layout->addWidget(FView, 1, 0);
    layout->addWidget(FVBar, 0, 1, 2, 1);
    connect(FVBar, &QScrollBar::valueChanged, this, [this](int value) {
        if (value != FTopRecNo - 1)
            SetTopRecNo(value + 1);
    });
    connect(FView->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (FSorting)
            ToggleSort(column, QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier));
    });
    connect(FView->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { LayoutFilterRow(); });
    connect(FView->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { LayoutFilterRow(); });
    FDataLink.SetBufferCount(1);
    ConfigureView();
}

TKivDBGridDX::~TKivDBGridDX()
{
    FAsync.reset();
    FDataLink.SetDataSource(nullptr);
}

TField* TKivDBGridDX::SelectedField() const
{
    return ColumnField(FView->currentIndex().column());
}

void TKivDBGridDX::SetSelectedField(TField* value)
{
    if (value == FSelectedField)
        return;
    FSelectedField = value;
    const auto column = std::find(FColumns.begin(), FColumns.end(), value);
    if (column != FColumns.end() && FModel->rowCount() > 0) {
        const int row = std::max(0, FView->currentIndex().row());
        FView->setCurrentIndex(FModel->index(row, int(column - FColumns.begin())));
    }
    if (OnSelectedFieldChange)
        OnSelectedFieldChange(this);
}

void TKivDBGridDX::SyncSelectedField()
{
    SetSelectedField(SelectedField());
}

void TKivDBGridDX::CellHintRequested(const QPoint& pos, const QPoint& globalPos)
{
    const QModelIndex index = FView->indexAt(pos);
    const auto* record = index.isValid() ? FController.Find(index.data(Qt::UserRole).toInt()) : nullptr;
    if (!FShowCellHints || !record) {
        QToolTip::hideText();
        return;
    }
    FHintPos = pos;
    const TKivGridCell& cell = record->Cells[std::size_t(index.column())];
    const QString text = cell.IsBlob || cell.IsNull ? cell.Display : cell.Edit.toString();
    const auto answer = FHintState.Request({record->RecNo, index.column()}, text, HintPause, HintHidePause);
    if (answer.TimerInterval > 0)
        FHintTimer.start(answer.TimerInterval);
    if (answer.Text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(globalPos, answer.Text, FView->viewport(), FView->visualRect(index));
}

void TKivDBGridDX::HintTimerFired()
{
    FHintTimer.stop();
    FHintState.TimerFired();
    // The view asks again, as it would for a pointer resting there.
    QCoreApplication::postEvent(FView->viewport(), new QHelpEvent(QEvent::ToolTip, FHintPos,
                                                                  FView->viewport()->mapToGlobal(FHintPos)));
}

void TKivDBGridDX::DoDblClick()
{
    if (OnDblClick)
        OnDblClick(this);
}

void TKivDBGridDX::ConfigureView()
{
    FView->setEditTriggers(FReadOnly ? QAbstractItemView::NoEditTriggers
                                     : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                           QAbstractItemView::AnyKeyPressed);
    FView->horizontalHeader()->setSectionsClickable(FSorting);
}

void TKivDBGridDX::SetDataSource(TDataSource* value)
{
    if (value == FDataLink.DataSource())
        return;
    FDataLink.SetDataSource(value);
    ConfigureView();
    DataLayoutChanged();
}

void TKivDBGridDX::DataLayoutChanged()
{
    if (!DataSet()) {
        ResolveColumns();
        return;
    }
    if (FColumns.empty() && !FLayout.Adjusting()) {
        AdjustColumnLayout();
        return;
    }
    FAsync->DoLater(TThreadMethod(this, &TKivDBGridDX::AdjustColumnLayout), toIfNotQueued);
}

void TKivDBGridDX::AdjustEditProperties(int Column, TKivColumnEditProperties* Properties)
{
    (void)Column;
    (void)Properties;
}

bool TKivDBGridDX::UseNumericButtonEdit(int Column)
{
    (void)Column;
    return false;
}

void TKivDBGridDX::SetupColumn(int Column)
{
    if (Column < 0 || Column >= int(FEditProperties.size()))
        return;
    TKivColumnEditProperties properties;
    properties.Currency = FColumns[std::size_t(Column)]->DataType() == ftCurrency;
    properties.NumericButtons = UseNumericButtonEdit(Column);
    AdjustEditProperties(Column, &properties);
    FEditProperties[std::size_t(Column)] = std::move(properties);
    SetupColumn(Column, FColumns[std::size_t(Column)], FColumnProperties[std::size_t(Column)]);
}

const TKivColumnEditProperties* TKivDBGridDX::EditProperties(int column) const
{
    return column >= 0 && column < int(FEditProperties.size()) ? &FEditProperties[std::size_t(column)]
                                                               : nullptr;
}

void TKivDBGridDX::SetEditButtonsVisibility(TKivEditButtonsVisibility value)
{
    if (value == FEditButtonsVisibility)
        return;
    FEditButtonsVisibility = value;
    FView->viewport()->update();
}

bool TKivDBGridDX::CellShowsEditButton(int recNo, int column) const
{
    const TKivColumnEditProperties* properties = EditProperties(column);
    return properties && properties->HasButton &&
           FEditButtonsVisibility == TKivEditButtonsVisibility::FocusedRecord && recNo == FFocusedRecNo &&
           column == FView->currentIndex().column();
}

QRect TKivDBGridDX::EditButtonRect(const QRect& cell)
{
    const int width = std::min(cell.width(), std::max(16, cell.height()));
    return QRect(cell.right() - width + 1, cell.top(), width, cell.height());
}

void TKivDBGridDX::ClickEditButton(int recNo, int column)
{
    const TKivColumnEditProperties* properties = EditProperties(column);
    if (!properties || !properties->HasButton || !properties->OnButtonClick)
        return;
    if (FFocusedRecNo != recNo)
        FocusRecord(recNo);
    // The handler may set the columns up again, which replaces the properties.
    const std::function<void()> click = properties->OnButtonClick;
    click();
}

void TKivDBGridDX::SetupColumn(int, TField*, TKivColumnProperties&) {}

const TKivColumnProperties& TKivDBGridDX::ColumnProperties(int column) const
{
    static const TKivColumnProperties Defaults;
    return column >= 0 && column < int(FColumnProperties.size()) ? FColumnProperties[std::size_t(column)]
                                                                 : Defaults;
}

void TKivDBGridDX::SetupColumns()
{
    FEditProperties.assign(FColumns.size(), TKivColumnEditProperties());
    FColumnProperties.assign(FColumns.size(), TKivColumnProperties{});
    for (int column = 0; column < int(FColumns.size()); ++column)
        SetupColumn(column);
    // Only data fields filter: a calculated or lookup value has no column in the SQL.
    for (std::size_t i = 0; i < FFilterEdits.size() && i < FColumns.size(); ++i)
        FFilterEdits[i]->setEnabled(FShowFilter && FieldKindCanFilter(FColumns[i]->FieldKind()));
}

void TKivDBGridDX::ApplyFilterRowSafely()
{
    try {
        ApplyFilterRow();
    } catch (const std::exception& e) {
        TLogging::Log(QStringLiteral("Grid could not apply the filter"), QString::fromUtf8(e.what()));
        if (OnFilterError)
            OnFilterError(this, QString::fromUtf8(e.what()));
    }
}

void TKivDBGridDX::ResolveColumns()
{
    std::vector<TField*> columns;
    if (TDataSet* ds = DataSet())
        for (int i = 0; i < ds->FieldCount(); ++i)
            if (ds->Fields(i)->Visible())
                columns.push_back(ds->Fields(i));
    // A reopened dataset has new field objects: the same names and types keep the columns.
    QString signature;
    for (const TField* field : columns)
        signature += QChar(0) + field->FieldName() + QChar(0) + QString::number(int(field->DataType()));
    const bool sameFields = signature == FColumnSignature && !columns.empty() == !FColumns.empty();
    FColumnSignature = signature;
    if (sameFields) {
        FColumns = std::move(columns);
    } else {
        FModel->Reset([&] {
            FController.Forget();
            FColumns = std::move(columns);
        });
        FSortColumns.clear();
        MatchFilterEditsToColumns();
    }
    SetupColumns();
    if (std::find(FColumns.begin(), FColumns.end(), FSelectedField) == FColumns.end())
        FSelectedField = nullptr;
    if (TDataSet* ds = DataSet())
        FFocusedRecNo = ds->RecNo();
    else
        FFocusedRecNo = 0;
    FTopRecNo = std::clamp(FTopRecNo, 1, std::max(1, FFocusedRecNo));
    FMaxTopCount = -1;
    RefreshRows();
    LayoutFilterRow();
}

// The editors outlive a change of fields, and a close: building and polishing a line edit
// for every column of every table opened costs more than emptying the ones there are.
// Editors beyond the columns wait hidden for the next field set, a few dozen at most.
// Each starts empty, with no undo history, named after its new column.
void TKivDBGridDX::MatchFilterEditsToColumns()
{
    constexpr std::size_t MaxSpareFilterEdits = 64;
    while (FFilterEdits.size() > FColumns.size()) {
        QLineEdit* spare = FFilterEdits.back();
        FFilterEdits.pop_back();
        if (FSpareFilterEdits.size() < MaxSpareFilterEdits) {
            spare->hide();
            FSpareFilterEdits.push_back(spare);
        } else {
            delete spare;
        }
    }
    for (std::size_t i = 0; i < FColumns.size(); ++i) {
        if (i == FFilterEdits.size()) {
            QLineEdit* edit = nullptr;
            if (FSpareFilterEdits.empty()) {
                edit = new QLineEdit(FFilterRow);
                connect(edit, &QLineEdit::editingFinished, this, [this] { ApplyFilterRowSafely(); });
                // Typing applies after a pause, except in date and time cells, which apply on
                // leaving: a half-typed date is no date. The column is looked up when typed,
                // as the editor may serve another column by then.
                connect(edit, &QLineEdit::textEdited, this, [this, edit] {
                    const auto found = std::find(FFilterEdits.begin(), FFilterEdits.end(), edit);
                    const auto column = std::size_t(found - FFilterEdits.begin());
                    if (column < FColumns.size() && !FilterAppliesOnLeave(FColumns[column]->DataType()))
                        FAsync->DoAfter(TThreadMethod(this, &TKivDBGridDX::ApplyFilterRowSafely), 500,
                                        toIfNotQueued);
                });
            } else {
                edit = FSpareFilterEdits.back();
                FSpareFilterEdits.pop_back();
            }
            // A child made under a row already on screen stays hidden unless shown.
            edit->show();
            FFilterEdits.push_back(edit);
        }
        FFilterEdits[i]->setText(QString());
        FFilterEdits[i]->setObjectName(QStringLiteral("filter_%1").arg(FColumns[i]->FieldName()));
    }
}

int TKivDBGridDX::RecordCount() const
{
    TDataSet* ds = DataSet();
    return ds ? ds->RecordCount() : 0;
}

int TKivDBGridDX::EffectiveTextLength() const
{
    return FMaxDisplayTextLength == -1 ? GridMaxTextLength() : FMaxDisplayTextLength;
}

int TKivDBGridDX::EffectiveCellLines() const
{
    return FMaxCellLines == -1 ? GridMaxCellLines() : FMaxCellLines;
}

void TKivDBGridDX::SetReadOnly(bool value)
{
    FReadOnly = value;
    ConfigureView();
}

void TKivDBGridDX::SetShowNullValues(bool value)
{
    if (value == FShowNullValues)
        return;
    FShowNullValues = value;
    DataLayoutChanged();
    RefreshRows();
}

void TKivDBGridDX::SetHighlightSuspiciousValues(bool value)
{
    FHighlightSuspiciousValues = value;
    FView->viewport()->update();
}

void TKivDBGridDX::SetShowImages(bool value)
{
    if (value == FShowImages)
        return;
    FShowImages = value;
    RefreshRows();
}

void TKivDBGridDX::SetShowHyperlinks(bool value)
{
    if (value == FShowHyperlinks)
        return;
    FShowHyperlinks = value;
    RefreshRows();
}

void TKivDBGridDX::SetCellAutoHeight(bool value)
{
    if (value == FCellAutoHeight)
        return;
    FCellAutoHeight = value;
    FMaxTopCount = -1;
    RefreshRows();
}

void TKivDBGridDX::SetMaxDisplayTextLength(int value)
{
    if (value == FMaxDisplayTextLength)
        return;
    FMaxDisplayTextLength = value;
    RelayoutForDisplayLimits();
}

void TKivDBGridDX::SetMaxCellLines(int value)
{
    if (value == FMaxCellLines)
        return;
    FMaxCellLines = value;
    RelayoutForDisplayLimits();
}

void TKivDBGridDX::SetShowFilter(bool value)
{
    if (value == FShowFilter)
        return;
    FShowFilter = value;
    FFilterRow->setVisible(value);
    SetupColumns();
    LayoutFilterRow();
}

void TKivDBGridDX::SetSorting(bool value)
{
    FSorting = value;
    ConfigureView();
}

void TKivDBGridDX::ToggleSort(int column, bool add)
{
    if (column < 0 || column >= int(FColumns.size()))
        return;
    auto it = std::find_if(FSortColumns.begin(), FSortColumns.end(),
                           [column](const TSortColumn& s) { return s.Column == column; });
    if (it != FSortColumns.end()) {
        it->Descending = !it->Descending;
        if (!add)
            FSortColumns = {*it};
    } else {
        if (!add)
            FSortColumns.clear();
        FSortColumns.push_back({column, false});
    }
    emit FModel->headerDataChanged(Qt::Horizontal, 0, int(FColumns.size()) - 1);
    if (OnSortChanged)
        OnSortChanged(this);
}

void TKivDBGridDX::ClearSorting()
{
    if (FSortColumns.empty())
        return;
    FSortColumns.clear();
    emit FModel->headerDataChanged(Qt::Horizontal, 0, int(FColumns.size()) - 1);
}

QString TKivDBGridDX::OrderClause() const
{
    std::vector<TGridSortColumn> sorted;
    for (const TSortColumn& s : FSortColumns)
        sorted.push_back({FColumns[std::size_t(s.Column)]->FieldName(), s.Descending});
    return ::OrderClause(sorted);
}

// --- Positions and the bar -------------------------------------------------------------

int TKivDBGridDX::VisibleRowCount() const
{
    const int height = FView->viewport()->height();
    int used = 0;
    int rows = 0;
    for (int row = 0; row < FModel->rowCount(); ++row) {
        used += FView->rowHeight(row);
        if (used > height)
            break;
        ++rows;
    }
    return rows;
}

int TKivDBGridDX::DefaultRowHeight() const
{
    return std::max(1, FView->verticalHeader()->defaultSectionSize());
}

int TKivDBGridDX::RowHeightFor(const TKivGridRecord& record) const
{
    const int base = DefaultRowHeight();
    if (!FCellAutoHeight)
        return base;
    const QFontMetrics metrics(FView->font());
    const int line = metrics.height();
    int lines = 1;
    for (const TKivGridCell& cell : record.Cells)
        lines = std::max(lines, int(cell.Display.count(u'\n')) + 1);
    return LimitedRowHeight(base + (lines - 1) * line, EffectiveCellLines(), line, base);
}

int TKivDBGridDX::TopForBottom(int recNo)
{
    const int height = std::max(1, FView->viewport()->height());
    if (recNo <= 1)
        return 1;
    if (!FCellAutoHeight)
        return std::max(1, recNo - std::max(1, height / DefaultRowHeight()) + 1);
    // No row is lower than the default height, so no more rows than these share the view.
    const int fitting = std::min(TKivGridDBDataController::BufferLimit, height / DefaultRowHeight() + 2);
    const int first = std::max(1, recNo - fitting + 1);
    TKivGridDBDataController tail(this, false); // measures without touching the shown rows
    tail.Load(first, recNo - first + 1);
    const auto& records = tail.Records();
    int used = 0;
    int top = recNo;
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        used += RowHeightFor(*it);
        if (used > height && it != records.rbegin())
            break;
        top = it->RecNo;
    }
    return top;
}

bool TKivDBGridDX::CountKnown() const
{
    const auto* ds = dynamic_cast<const TDLDataSet*>(DataSet());
    return !ds || ds->ValidRecordCount();
}

int TKivDBGridDX::MaxTopRecNo()
{
    const int count = RecordCount();
    // Measuring the rows known last would read further rows and learn more of them, so an
    // unknown count is not measured: the top may go as far as the last known record.
    if (!CountKnown())
        return std::max(1, count - std::max(1, VisibleRowCount()) + 1);
    if (count != FMaxTopCount || FView->viewport()->height() != FMaxTopHeight) {
        FMaxTop = TopForBottom(count);
        FMaxTopCount = count;
        FMaxTopHeight = FView->viewport()->height();
    }
    return FMaxTop;
}

void TKivDBGridDX::SetTopRecNo(int recNo)
{
    const int top = std::clamp(recNo, 1, std::max(1, MaxTopRecNo()));
    if (top == FTopRecNo && !FController.Records().empty()) {
        UpdateBar();
        return;
    }
    FTopRecNo = top;
    RefreshRows();
}

void TKivDBGridDX::UpdateBar()
{
    const QSignalBlocker block(FVBar);
    const int count = RecordCount();
    const int visible = std::max(1, VisibleRowCount());
    // The last top record is measured on the last rows, which may be higher than these.
    const int last = FCellAutoHeight && CountKnown() ? MaxTopRecNo() - 1 : count - visible;
    FVBar->setRange(0, std::max({0, last, FTopRecNo - 1}));
    FVBar->setPageStep(visible);
    FVBar->setSingleStep(1);
    FVBar->setValue(FTopRecNo - 1);
}

void TKivDBGridDX::RefreshRows()
{
    if (FLoading || FAwaitingOpen)
        return;
    const int count = RecordCount();
    if (FColumns.empty() || count == 0) {
        FController.Clear();
        UpdateBar();
        return;
    }
    FTopRecNo = std::clamp(FTopRecNo, 1, count);
    const int wanted = FView->viewport()->height() / DefaultRowHeight() + 2;
    FController.Load(FTopRecNo,
                     std::min({wanted, TKivGridDBDataController::BufferLimit, count - FTopRecNo + 1}));
    ++FRowLoads;
    const auto& records = FController.Records();
    for (int row = 0; row < int(records.size()); ++row)
        FView->setRowHeight(row, RowHeightFor(records[std::size_t(row)]));
    const int row = FFocusedRecNo - FTopRecNo;
    if (row >= 0 && row < int(records.size())) {
        const int column = std::max(0, FView->currentIndex().column());
        FSyncingCurrent = true;
        FView->selectionModel()->setCurrentIndex(FModel->index(row, column), QItemSelectionModel::NoUpdate);
        FSyncingCurrent = false;
    }
    UpdateBar();
    FView->viewport()->update();
}

void TKivDBGridDX::FollowCursor()
{
    TDataSet* ds = DataSet();
    // While a record is edited the rows stay as they are; the post or cancel refreshes.
    if (FFollowing || FLoading || !ds || ds->State() == dsEdit || ds->State() == dsInsert)
        return;
    const int recNo = ds->RecNo();
    if (recNo != FFocusedRecNo) {
        FFocusedRecNo = recNo;
        FSelection = {{recNo, recNo}};
        FAnchorRecNo = recNo;
        BringIntoView();
    }
    FMaxTopCount = -1;
    RefreshRows();
}

void TKivDBGridDX::BringIntoView()
{
    if (FFocusedRecNo < FTopRecNo)
        FTopRecNo = std::max(1, FFocusedRecNo);
    else if (FFocusedRecNo >= FTopRecNo + std::max(1, VisibleRowCount()))
        FTopRecNo = TopForBottom(FFocusedRecNo);
}

void TKivDBGridDX::FocusRecord(int recNo, bool select, bool refresh)
{
    TDataSet* ds = DataSet();
    if (!ds || recNo < 1)
        return;
    const int previous = FFocusedRecNo;
    {
        FFollowing = true;
        const TScopeExit done([this]() noexcept { FFollowing = false; });
        if (ds->RecNo() != recNo)
            ds->SetRecNo(recNo);
    }
    FFocusedRecNo = ds->RecNo();
    if (select) {
        const bool shift = QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
        // A first Shift move extends from the record focused before it, even when nothing
        // was selected by hand yet.
        if (shift && FAnchorRecNo <= 0)
            FAnchorRecNo = previous;
        const bool extend = shift && FAnchorRecNo > 0;
        if (!extend)
            FAnchorRecNo = FFocusedRecNo;
        FSelection = {{std::min(FAnchorRecNo, FFocusedRecNo), std::max(FAnchorRecNo, FFocusedRecNo)}};
        if (FCellSelect)
            SelectColumnsFromAnchor(extend);
    }
    if (!refresh) {
        FView->viewport()->update();
        return;
    }
    BringIntoView();
    RefreshRows();
}

bool TKivDBGridDX::HandleNavigationKey(QKeyEvent* event)
{
    TDataSet* ds = DataSet();
    if (!ds)
        return false;
    const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    const int visible = std::max(1, VisibleRowCount());
    const int focus = std::max(1, FFocusedRecNo);
    switch (event->key()) {
    case Qt::Key_Down:
        FocusRecord(focus + 1);
        return true;
    case Qt::Key_Up:
        FocusRecord(std::max(1, focus - 1));
        return true;
    case Qt::Key_PageDown: {
        const int offset = focus - FTopRecNo;
        FocusRecord(focus + visible);
        // The rows move by a page with the focus where it was on the screen.
        const int top = std::max(1, FFocusedRecNo - offset);
        if (top > FTopRecNo)
            SetTopRecNo(top);
        return true;
    }
    case Qt::Key_PageUp: {
        const int offset = focus - FTopRecNo;
        FocusRecord(std::max(1, focus - visible));
        SetTopRecNo(std::max(1, FFocusedRecNo - std::max(0, offset)));
        return true;
    }
    case Qt::Key_Home:
        if (!ctrl)
            return false;
        FocusRecord(1);
        return true;
    case Qt::Key_End:
        if (!ctrl)
            return false;
        {
            FFollowing = true;
            const TScopeExit done([this]() noexcept { FFollowing = false; });
            ds->Last();
        }
        FMaxTopCount = -1;
        FocusRecord(ds->RecNo());
        return true;
    case Qt::Key_A:
        if (!ctrl)
            return false;
        SelectAll();
        return true;
    default:
        return false;
    }
}

// --- Selection -------------------------------------------------------------------------

void TKivDBGridDX::ClearSelection()
{
    FSelection.clear();
    FSelectedColumns.clear();
    FView->viewport()->update();
}

void TKivDBGridDX::SelectAll()
{
    const int count = RecordCount();
    FSelection.clear();
    if (count > 0)
        FSelection.push_back({1, count});
    if (FCellSelect) {
        FSelectedColumns.resize(FColumns.size());
        std::iota(FSelectedColumns.begin(), FSelectedColumns.end(), 0);
    }
    FView->viewport()->update();
}

void TKivDBGridDX::SetCellSelect(bool value)
{
    if (value == FCellSelect)
        return;
    FCellSelect = value;
    // A row selection means every column; a cell selection starts at the focused cell.
    FSelectedColumns.clear();
    FAnchorColumn = -1;
    if (FCellSelect && FView->currentIndex().isValid()) {
        FAnchorColumn = FView->currentIndex().column();
        FSelectedColumns = {FAnchorColumn};
    }
    FView->viewport()->update();
}

void TKivDBGridDX::SelectColumnsFromAnchor(bool extend)
{
    const int column = FView->currentIndex().column();
    if (column < 0)
        return;
    if (!extend || FAnchorColumn < 0)
        FAnchorColumn = column;
    FSelectedColumns.clear();
    for (int c = std::min(FAnchorColumn, column); c <= std::max(FAnchorColumn, column); ++c)
        FSelectedColumns.push_back(c);
}

void TKivDBGridDX::FocusedColumnChanged()
{
    if (!FCellSelect)
        return;
    const bool extend = QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier) && FAnchorRecNo > 0;
    if (!extend && FFocusedRecNo > 0) {
        FAnchorRecNo = FFocusedRecNo;
        FSelection = {{FFocusedRecNo, FFocusedRecNo}};
    }
    SelectColumnsFromAnchor(extend);
    FView->viewport()->update();
}

bool TKivDBGridDX::IsCellSelected(int recNo, int column) const
{
    if (!IsRecordSelected(recNo))
        return false;
    return !FCellSelect || std::binary_search(FSelectedColumns.begin(), FSelectedColumns.end(), column);
}

void TKivDBGridDX::SetAlternateRowColor(bool value)
{
    if (value == FAlternateRowColor)
        return;
    FAlternateRowColor = value;
    FView->viewport()->update();
}

QColor TKivDBGridDX::OddRowColor() const
{
    return FOddRowColor.isValid() ? FOddRowColor : palette().color(QPalette::Button);
}

void TKivDBGridDX::SetOddRowColor(const QColor& value)
{
    FOddRowColor = value;
    FView->viewport()->update();
}

QColor TKivDBGridDX::EvenRowColor() const
{
    return FEvenRowColor.isValid() ? FEvenRowColor : palette().color(QPalette::Base);
}

void TKivDBGridDX::SetEvenRowColor(const QColor& value)
{
    FEvenRowColor = value;
    FView->viewport()->update();
}

QColor TKivDBGridDX::AlternateRowBackground(int recNo) const
{
    if (!FAlternateRowColor || recNo < 1)
        return {};
    // The first record is row 0 of the data, an even one.
    return (recNo - 1) % 2 == 0 ? EvenRowColor() : OddRowColor();
}

void TKivDBGridDX::SetCellFormatRules(std::vector<TKivCellFormatRule> rules)
{
    FCellFormats.SetRules(std::move(rules));
    FView->viewport()->update();
}

const TKivCellFormatRule* TKivDBGridDX::CellFormatAt(int column, const TKivGridCell& cell) const
{
    if (FCellFormats.IsEmpty() || column < 0 || column >= int(FColumns.size()))
        return nullptr;
    return FCellFormats.Match(FColumns[std::size_t(column)]->FieldName(),
                              cell.IsNull ? QVariant() : cell.Edit, cell.IsBlob);
}

namespace {

TCustomFormatDialogRunner& CustomFormatRunner()
{
    static TCustomFormatDialogRunner runner;
    return runner;
}

} // namespace

TCustomFormatDialogRunner SetCustomFormatDialogRunner(TCustomFormatDialogRunner runner)
{
    return std::exchange(CustomFormatRunner(), std::move(runner));
}

void TKivDBGridDX::ShowCustomFormatDialog()
{
    std::vector<TKivCellFormatRule> rules = FCellFormats.Rules();
    const TCustomFormatDialogRunner runner = CustomFormatRunner();
    bool accepted;
    if (runner) {
        accepted = runner(*this, rules);
    } else {
        QStringList names, captions;
        for (const TField* field : FColumns) {
            names.append(field->FieldName());
            captions.append(field->DisplayName());
        }
        TKivCustomFormatDialog dialog(names, captions, rules, this);
        accepted = dialog.exec() == QDialog::Accepted;
        if (accepted)
            rules = dialog.Rules();
    }
    if (accepted)
        SetCellFormatRules(std::move(rules));
}

void TKivDBGridDX::SetColumnAutoWidth(bool value)
{
    if (value == FColumnAutoWidth)
        return;
    FColumnAutoWidth = value;
    FView->horizontalHeader()->setSectionResizeMode(value ? QHeaderView::Stretch : QHeaderView::Interactive);
    if (!value)
        DataLayoutChanged();
}

void TKivDBGridDX::SetSelection(std::vector<TKivRecNoRange> ranges)
{
    FSelection = std::move(ranges);
    FView->viewport()->update();
}

void TKivDBGridDX::SetSelectedColumns(std::vector<int> columns)
{
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    FSelectedColumns = std::move(columns);
    FView->viewport()->update();
}

int TKivDBGridDX::GetSelectedCount() const
{
    int count = 0;
    for (const TKivRecNoRange& r : FSelection)
        count += r.Last - r.First + 1;
    return count;
}

bool TKivDBGridDX::IsRecordSelected(int recNo) const
{
    return std::any_of(FSelection.begin(), FSelection.end(),
                       [recNo](const TKivRecNoRange& r) { return recNo >= r.First && recNo <= r.Last; });
}

int TKivDBGridDX::SaveScrollPosition() const
{
    if (!DataSet() || FFocusedRecNo < 1 || FFocusedRecNo < FTopRecNo)
        return -1;
    return FFocusedRecNo - FTopRecNo;
}

void TKivDBGridDX::RestoreScrollPosition(int saved)
{
    if (saved < 0 || FFocusedRecNo < 1)
        return;
    SetTopRecNo(std::max(1, FFocusedRecNo - saved));
}

// --- Limits, filter row, links ---------------------------------------------------------

void TKivDBGridDX::RelayoutForDisplayLimits()
{
    FMaxTopCount = -1;
    RefreshRows();
}

bool TKivDBGridDX::IsFilterRowFocused() const
{
    if (!FShowFilter)
        return false;
    const QWidget* focus = QApplication::focusWidget();
    return focus && FFilterRow->isAncestorOf(focus);
}

void TKivDBGridDX::LayoutFilterRow()
{
    if (!FFilterRow->isVisible())
        return;
    const int height = FFilterEdits.empty() ? 0 : FFilterEdits.front()->sizeHint().height();
    FFilterRow->setFixedHeight(height);
    const int offset = FView->verticalHeader()->isVisible() ? FView->verticalHeader()->width() : 0;
    auto* header = FView->horizontalHeader();
    for (std::size_t i = 0; i < FFilterEdits.size(); ++i) {
        const int column = int(i);
        FFilterEdits[i]->setGeometry(offset + FView->frameWidth() + header->sectionViewportPosition(column),
                                     0, header->sectionSize(column), height);
    }
}

void TKivDBGridDX::ApplyFilterRow()
{
    for (std::size_t i = 0; i < FFilterEdits.size() && i < FColumns.size(); ++i)
        if (FFilterEdits[i]->isEnabled())
            FFilterCriteria.SetValue(FColumns[i]->FieldName(), FColumns[i]->DataType(),
                                     FFilterEdits[i]->text());
}

void TKivDBGridDX::FilterCriteriaChanged()
{
    TDataSet* ds = DataSet();
    if (!ds)
        return;
    // The dataset reopens under the new filter; its layout events must not rebuild the
    // columns meanwhile.
    {
        FFiltering = true;
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        const TScopeExit done([this]() noexcept {
            FFiltering = false;
            QGuiApplication::restoreOverrideCursor();
        });
        ds->SetFilterText(FFilterCriteria.FilterText());
        ds->SetFiltered(FFilterCriteria.Filtering());
    }
    FTopRecNo = 1;
    ResolveColumns();
    if (OnFilterChanged)
        OnFilterChanged(this);
}

void TKivDBGridDX::OpenLink(const QString& text) const
{
    // Cell text is database content: only web and mail links leave the program.
    const QUrl url = OpenableLinkUrl(text);
    if (url.isValid())
        QDesktopServices::openUrl(url);
}

void TKivDBGridDX::FireKey(const TKeyEventHandler& handler, QKeyEvent* event)
{
    if (handler && !IsFilterRowFocused())
        handler(this, event);
}

// --- Column widths ---------------------------------------------------------------------

void TKivDBGridDX::ProcessMessageLoop()
{
    QCoreApplication::sendPostedEvents(this, ApplyWidthsEvent);
}

bool TKivDBGridDX::event(QEvent* event)
{
    if (event->type() == ApplyWidthsEvent) {
        FLayout.ApplyWidthsLater();
        LayoutFilterRow();
        return true;
    }
    return QWidget::event(event);
}

void TKivDBGridDX::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FLayout.Resized();
    LayoutFilterRow();
}

void TKivDBGridDX::ApplyColumnWidths()
{
    FLayout.ApplyColumnWidths();
    LayoutFilterRow();
}

void TKivDBGridDX::AdjustColumnLayout()
{
    TDataSet* ds = DataSet();
    if (!ds) {
        ResolveColumns();
        return;
    }
    // The layout rebuilds the columns itself, after keeping the widths of the ones shown
    // now; resolving them first as well would reset the model and read the rows twice.
    bool rebuilt = false;
    try {
        rebuilt = FLayout.AdjustColumnLayout(ds);
    } catch (const std::exception& e) {
        TLogging::Log(QStringLiteral("Grid could not size its columns"), QString::fromUtf8(e.what()));
    }
    if (!rebuilt)
        ResolveColumns();
    LayoutFilterRow();
}

void TKivDBGridDX::MeasureColumnText(int column, const QString& text, bool forced)
{
    FLayout.MeasureColumnText(column, text, forced);
}

void TKivDBGridDX::LearnCellMargin(const QRect& cell, const QRect& textArea)
{
    if (FLayout.LearnCellMargins(cell, textArea, QRect()))
        FAsync->DoLater(TThreadMethod(this, &TKivDBGridDX::AdjustColumnLayout), toIfNotQueued);
}

void TKivDBGridDX::PostApplyWidths()
{
    QCoreApplication::postEvent(this, new QEvent(ApplyWidthsEvent));
}

// --- What the column layout asks of the grid -------------------------------------------

int TKivDBGridDX::ColumnCount() const
{
    return int(FColumns.size());
}

TField* TKivDBGridDX::ColumnField(int column) const
{
    return column >= 0 && column < int(FColumns.size()) ? FColumns[std::size_t(column)] : nullptr;
}

int TKivDBGridDX::ColumnWidth(int column) const
{
    return FView->columnWidth(column);
}

void TKivDBGridDX::SetColumnWidth(int column, int width)
{
    FView->setColumnWidth(column, width);
}

void TKivDBGridDX::RebuildColumns(bool fieldSetChanged)
{
    if (fieldSetChanged)
        FColumnSignature.clear();
    ResolveColumns();
}

// A layout and every paint measure the same short texts (numbers, labels, headers) again,
// each shaped anew: their widths are kept while the view's font stays the same. The layout
// measures a long text by its first 64 and then 256 characters, so texts of up to 256 are
// kept; the characters kept are bounded too, as a few thousand short texts would need.
int TKivDBGridDX::TextWidth(const QString& text) const
{
    constexpr qsizetype MaxKeptLength = 256;
    constexpr qsizetype MaxKeptTexts = 4096;
    constexpr qsizetype MaxKeptChars = MaxKeptTexts * 128;
    const QFont& font = FView->font();
    if (text.size() > MaxKeptLength)
        return QFontMetrics(font).horizontalAdvance(text);
    if (font != FTextWidthFont) {
        FTextWidths.clear();
        FTextWidthChars = 0;
        FTextWidthFont = font;
    }
    if (const auto known = FTextWidths.constFind(text); known != FTextWidths.constEnd())
        return *known;
    if (FTextWidths.size() >= MaxKeptTexts || FTextWidthChars + text.size() > MaxKeptChars) {
        FTextWidths.clear();
        FTextWidthChars = 0;
    }
    const int width = QFontMetrics(font).horizontalAdvance(text);
    FTextWidths.insert(text, width);
    FTextWidthChars += text.size();
    return width;
}

int TKivDBGridDX::ScrollArrowWidth() const
{
    return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

int TKivDBGridDX::ClientWidth() const
{
    return FView->viewport()->width();
}

int TKivDBGridDX::IndicatorWidth() const
{
    return FView->verticalHeader()->isVisible() ? FView->verticalHeader()->width() : 0;
}

QString TKivDBGridDX::NullLabelText() const
{
    return FShowNullValues ? NullCellLabel : QString();
}

bool TKivDBGridDX::OwnerBlobText(TField* field, const TVariant& value, QString& text)
{
    bool handled = false;
    if (OnGetBlobDisplayText)
        OnGetBlobDisplayText(this, field, value, true, text, handled);
    return handled;
}

void TKivDBGridDX::ScheduleWidthApply()
{
    FAsync->DoAfter(TThreadMethod(this, &TKivDBGridDX::PostApplyWidths), 500, toIfNotQueued);
}

// --- The controller --------------------------------------------------------------------

void TKivGridDBDataController::Load(int top, int count)
{
    std::vector<TKivGridRecord> records;
    TDataSet* ds = FGrid->DataSet();
    if (ds && count > 0) {
        count = std::min(count, BufferLimit);
        records.reserve(std::size_t(count));
        const auto& columns = FGrid->Columns();
        const TCellTextContext context = FGrid->TextContext();
        std::vector<TKivDBGridDX::TCellSource> sources;
        sources.reserve(columns.size());
        for (std::size_t column = 0; column < columns.size(); ++column)
            sources.push_back(
                FGrid->CellSource(columns[column], int(column), sources.empty() ? nullptr : &sources.back()));
        FGrid->ReadRecords(top, count, [&](int recNo) {
            TKivGridRecord record;
            record.RecNo = recNo;
            record.Cells.reserve(columns.size());
            for (std::size_t column = 0; column < columns.size(); ++column)
                record.Cells.push_back(FGrid->ReadCell(columns[column], sources[column], context));
            records.push_back(std::move(record));
        });
    }
    Replace(std::move(records));
}

void TKivGridDBDataController::Clear()
{
    Replace({});
}

void TKivGridDBDataController::Replace(std::vector<TKivGridRecord>&& records)
{
    if (FShown)
        FGrid->Model()->Replace(FRecords, std::move(records));
    else
        FRecords = std::move(records);
}

const TKivGridRecord* TKivGridDBDataController::Find(int recNo) const
{
    if (FRecords.empty())
        return nullptr;
    const int index = recNo - FRecords.front().RecNo;
    return index >= 0 && index < int(FRecords.size()) ? &FRecords[std::size_t(index)] : nullptr;
}

// --- Start-up --------------------------------------------------------------------------

static void RelayoutGridsOfAllWindows()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        for (TKivDBGridDX* grid : window->findChildren<TKivDBGridDX*>())
            grid->RelayoutForDisplayLimits();
}

void InitializeKivDBGridDX()
{
    SetRelayoutAllGridsHandler(&RelayoutGridsOfAllWindows);
}

void FinalizeKivDBGridDX()
{
    SetRelayoutAllGridsHandler({});
}
