/*
 * Shows one data source as either a grid or plain text and keeps the bar above the grid in step
 * with it. Grid, navigator and text all read through the same TDataSource, whose state changes
 * refill the text and refresh the status label, while callbacks hung on the data set drive the
 * progress panel. Grid options are forwarded to the grid; the result mode, text limit and JSONB
 * options are kept here, and changing one refills the text or relays the grid. A refresh has to be
 * bracketed by RefreshBegins and RefreshEnds for the scroll position to survive it.
 */
#include "Dorvane.DataView.h"

#include "Dorvane.DBGrid.h"
#include "Dorvane.DataTools.Vcl.h"
#include "Dorvane.MainDataPopup.Intf.h"
#include "Dorvane.ViewTools.h"
#include "Kiv.Button.h"
#include "Kiv.DBNavigator.h"
#include "Kiv.Data.DataLink.h"
#include "Kiv.Data.DataSet.h"
#include "Kiv.Data.Fields.h"
#include "Kiv.Labels.h"
#include "Kiv.OperationProgress.h"
#include "Kiv.Panel.h"
#include "Kiv.SQLite3.Json.h"
#include "Kiv.SQLite3.SQLDataSet.h"
#include "Kiv.System.NotifyProperty.Intf.h"
#include "Kiv.UI.TextPopup.Intf.h"
#include "Kiv.UI.UxGuide.Intf.h"

#include <QLocale>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTimer>

#include <cstdint>
#include <numeric>
#include <vector>

namespace {

// The settings' members of these enumerations share names with the dock layout's text
// alignment, so the one value needed here is spelled by number.
constexpr auto ShowGrid = TShowResults(0);
// Picks the record layout in FillTextResults; any other value that is not ShowGrid gives the table
// layout.
constexpr auto ShowTextRecords = TShowResults(2);

// Can be null, so callers either skip their work or fall back to zero spacing.
std::shared_ptr<IUxGuide> FoundGuide()
{
    return FindService<IUxGuide>();
}

// Qt's width() leaves these margins out, so they are added by hand.
int ControlOuterWidth(const QWidget* widget, const TMargins& margins)
{
    return widget->width() + margins.Left + margins.Right;
}

} // namespace

// An exact fit counts as fitting: in a bar of 500 with controls of 200 and 90, a label of 210 is
// shown and one of 211 is not.
bool StatusLabelFits(int barClientWidth, std::span<const int> leftOuterWidths, int labelOuterWidth)
{
    const int used = std::accumulate(leftOuterWidths.begin(), leftOuterWidths.end(), 0);
    return barClientWidth - used >= labelOuterWidth;
}

QString LoadProgressText(std::int64_t rowsRead)
{
    if (rowsRead < 0)
        return QStringLiteral("Scanning...");
    // The locale groups the digits, so 1234567 reads "1,234,567" in US English.
    return QStringLiteral("Reading rows... ") + QLocale().toString(double(rowsRead), 'f', 0);
}

// The first byte holds the type in its low four bits and the size code in its high four. The hex
// bytes 17 31 give type 7 and payload 1 with one byte following, so they pass; 17 31 32 fails
// because a byte is left over.
bool MayBeJsonb(const QByteArray& bytes)
{
    // The element types run from null (0) to object (12); null, true and false carry nothing.
    constexpr int LastType = 12;
    constexpr int LastEmptyType = 2;
    if (bytes.isEmpty())
        return false;
    // Going through uint8_t keeps bytes above 7F from being sign-extended, which would flood the
    // upper bits of the payload.
    const auto byteAt = [&](qsizetype i) { return std::uint64_t(std::uint8_t(bytes.at(i))); };
    const int type = int(byteAt(0) & 0x0f);
    const int sizeCode = int(byteAt(0) >> 4);
    if (type > LastType)
        return false;
    // Codes up to 11 are the payload size itself; 12 to 15 take it from the next 1, 2, 4
    // or 8 bytes, most significant first.
    qsizetype header = 1;
    std::uint64_t payload = std::uint64_t(sizeCode);
    if (sizeCode > 11) {
        // The shift yields the count of length bytes. For the hex bytes C7 03 61 62 63 the code is
        // 12, so one byte follows: payload 3, header 2, and the total of 5 matches.
        const qsizetype extra = qsizetype(1) << (sizeCode - 12);
        // The length bytes must all be present, or the loop below would read past the end.
        if (bytes.size() <= extra)
            return false;
        payload = 0;
        for (qsizetype i = 1; i <= extra; ++i)
            payload = (payload << 8) | byteAt(i);
        header += extra;
    }
    if (type <= LastEmptyType && payload != 0)
        return false;
    // The header is known to lie within the bytes by now, so the subtraction cannot go negative
    // before the cast to unsigned.
    return payload == std::uint64_t(bytes.size() - header);
}

// The child widgets belong to their Qt parents; the data source and the verdict cache are held by
// smart pointers. UpdateLayout and UpdateVisiblePart at the end touch nearly all the controls, so
// a new control has to be created before them.
TDorvaneDataView::TDorvaneDataView(QWidget* owner)
    : TViewPanel(owner), FJsonbVerdicts(std::make_unique<TJsonbVerdictCache>()),
      FDataSource(std::make_unique<TDataSource>()), FShowResults(ShowGrid)
{
    setFrameShape(QFrame::NoFrame);
    SetAlign(alClient);
    // The flag records that the registration took place, so the destructor removes an observer
    // just in that case.
    if (const auto guide = std::dynamic_pointer_cast<INotifyPropertyChanged>(FoundGuide())) {
        guide->AddObserver(TPropertyChangedEvent(this, &TDorvaneDataView::LayoutMetricsChanged));
        FObservingMetrics = true;
    }

    FDataSource->OnStateChange = [this](TDataSource*) { DataSourceStateChange(); };

    FGridResultsPanel = new TKivPanel(this);
    FGridResultsPanel->setFrameShape(QFrame::NoFrame);
    FGridResultsPanel->SetAlign(alClient);
    FTopPanel = new TKivPanel(FGridResultsPanel);
    FTopPanel->setFrameShape(QFrame::NoFrame);
    FTopPanel->SetAlign(alTop);
    FTopPanel->installEventFilter(this); // its resizes decide the label's visibility

    FGrid = new TSQLiteDBGrid(FGridResultsPanel);
    FGrid->setObjectName(QStringLiteral("Grid"));
    FGrid->SetDataSource(FDataSource.get());
    FGrid->SetShowFilter(true);
    FGrid->SetSorting(true);
    FGrid->OnSortChanged = [](TKivDBGridDX* grid) { ApplyGridSortToDataSet(grid); };
    // Listeners receive the view as sender, not the grid. The event is read at each double click,
    // so it may be assigned or changed later.
    FGrid->OnDblClick = [this](TKivDBGridDX*) {
        if (FOnGridDblClick.Assigned())
            FOnGridDblClick(this);
    };
    FGrid->SetAdjustColumnByText(true);
    FGrid->OnGetBlobDisplayText = [this](QObject*, TField* field, const TVariant& value, bool needText,
                                         QString& text, bool& handled) {
        GetBlobDisplayText(field, value, needText, text, handled);
    };
    // The main window's menu of record and cell commands, by mouse or keyboard; without a
    // main window there is none.
    FGrid->View()->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is looked up at each request, so it may come and go during the view's life.
    connect(FGrid->View(), &QWidget::customContextMenuRequested, this, [] {
        if (const std::shared_ptr<IDorvaneMainDataPopup> popup = FindService<IDorvaneMainDataPopup>())
            popup->Popup();
    });

    FNavigator = new TKivDBNavigator(FTopPanel);
    FNavigator->SetDataSource(FDataSource.get());
    // The navigator has no filter button to hide: filtering is the grid's filter row.
    FNavigator->Buttons()
        ->Button(TKivNavigatorButton::Delete)
        ->setToolTip(QStringLiteral("Delete selected records"));
    FNavigator->SetOnButtonClick(
        [this](QObject*, int index, bool& proceed) { NavigatorButtonClick(index, proceed); });

    FRefreshButton = new TKivButton(FTopPanel);
    FRefreshButton->SetCaption(QStringLiteral("Refresh"));
    FRefreshButton->SetAutoWidth(true);
    FRefreshButton->SetAlign(alLeft);
    FProgress = new TKivOperationProgress(FTopPanel);
    FProgress->SetAlign(alLeft);
    FStateLabel = new TKivLabel(FTopPanel);
    FStateLabel->setObjectName(QStringLiteral("StateLabel"));
    FStateLabel->SetAlign(alRight);
    FStateLabel->SetAlignment(Vcl::taRightJustify);
    FStateLabel->SetTransparent(true);

    FTextResults = new QPlainTextEdit(this);
    FTextResults->setObjectName(QStringLiteral("TextResults"));
    FTextResults->setReadOnly(true);
    FTextResults->setLineWrapMode(QPlainTextEdit::NoWrap);
    FTextResults->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FTextResults->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The program's text menu replaces the box's own.
    FTextResults->setContextMenuPolicy(Qt::PreventContextMenu);
    FTextResults->viewport()->setContextMenuPolicy(Qt::PreventContextMenu);
    // A QPlainTextEdit receives its mouse events through the viewport, so the filter that opens
    // the text menu has to sit there.
    FTextResults->viewport()->installEventFilter(this);
    // A plain Qt widget has no SetAlign of its own, so the dock layout is told directly.
    TDockLayout::Of(this)->SetAlign(FTextResults, alClient);

    UpdateLayout();
    UpdateVisiblePart();
}

// C++ destroys the members before the base class deletes the child widgets, so the grid and
// navigator outlive the data source and must be detached from it here.
TDorvaneDataView::~TDorvaneDataView()
{
    if (FObservingMetrics)
        if (const auto guide = std::dynamic_pointer_cast<INotifyPropertyChanged>(FoundGuide()))
            guide->RemoveObserver(TPropertyChangedEvent(this, &TDorvaneDataView::LayoutMetricsChanged));
    // The grid and navigator let go of the source before it goes.
    FGrid->SetDataSource(nullptr);
    FNavigator->SetDataSource(nullptr);
    // This handler captures the view and writes to its controls, so it must not fire during
    // teardown.
    FDataSource->OnStateChange = nullptr;
    // Just the data set still attached is cleared. Another one once given to ShowProgressFor keeps
    // its callbacks, which do nothing after the view is gone.
    if (auto* sql = dynamic_cast<TDLSQLDataSet*>(FDataSource->DataSet())) {
        sql->OnLoadBegin = nullptr;
        sql->OnLoadProgress = nullptr;
        sql->OnLoadEnd = nullptr;
    }
}

// From here to SetMetadataList the view stores nothing: the grid holds each value, so a change
// made on the grid itself shows in these getters too.
bool TDorvaneDataView::CellAutoHeight() const
{
    return FGrid->CellAutoHeight();
}
void TDorvaneDataView::SetCellAutoHeight(bool value)
{
    FGrid->SetCellAutoHeight(value);
}
bool TDorvaneDataView::CellSelect() const
{
    return FGrid->CellSelect();
}
void TDorvaneDataView::SetCellSelect(bool value)
{
    FGrid->SetCellSelect(value);
}
bool TDorvaneDataView::HighlightSuspiciousValues() const
{
    return FGrid->HighlightSuspiciousValues();
}
void TDorvaneDataView::SetHighlightSuspiciousValues(bool value)
{
    FGrid->SetHighlightSuspiciousValues(value);
}
bool TDorvaneDataView::ImmediateEditor() const
{
    return FGrid->ImmediateEditor();
}
void TDorvaneDataView::SetImmediateEditor(bool value)
{
    FGrid->SetImmediateEditor(value);
}
bool TDorvaneDataView::ShowCellHints() const
{
    return FGrid->ShowCellHints();
}
void TDorvaneDataView::SetShowCellHints(bool value)
{
    FGrid->SetShowCellHints(value);
}
bool TDorvaneDataView::ShowFilter() const
{
    return FGrid->ShowFilter();
}
void TDorvaneDataView::SetShowFilter(bool value)
{
    FGrid->SetShowFilter(value);
}
bool TDorvaneDataView::ShowHyperlinks() const
{
    return FGrid->ShowHyperlinks();
}
void TDorvaneDataView::SetShowHyperlinks(bool value)
{
    FGrid->SetShowHyperlinks(value);
}
bool TDorvaneDataView::ShowImages() const
{
    return FGrid->ShowImages();
}
void TDorvaneDataView::SetShowImages(bool value)
{
    FGrid->SetShowImages(value);
}
bool TDorvaneDataView::ShowNullValues() const
{
    return FGrid->ShowNullValues();
}
void TDorvaneDataView::SetShowNullValues(bool value)
{
    FGrid->SetShowNullValues(value);
}
bool TDorvaneDataView::ShowEditButtons() const
{
    return FGrid->ShowEditButtons();
}
void TDorvaneDataView::SetShowEditButtons(bool value)
{
    FGrid->SetShowEditButtons(value);
}
TKivHorzAlignment TDorvaneDataView::HorzAlignment() const
{
    return FGrid->HorzAlignment();
}
void TDorvaneDataView::SetHorzAlignment(TKivHorzAlignment value)
{
    FGrid->SetHorzAlignment(value);
}
TKivVertAlignment TDorvaneDataView::VertAlignment() const
{
    return FGrid->VertAlignment();
}
void TDorvaneDataView::SetVertAlignment(TKivVertAlignment value)
{
    FGrid->SetVertAlignment(value);
}
TMetadataList* TDorvaneDataView::MetadataList() const
{
    return FGrid->MetadataList();
}
void TDorvaneDataView::SetMetadataList(TMetadataList* value)
{
    FGrid->SetMetadataList(value);
}

// Null is remembered as no font, but the text box keeps the one it had. The font is converted at
// the time of the call, so later edits to it show after another call.
void TDorvaneDataView::SetEditorFont(TFont* value)
{
    FEditorFont = value;
    if (value)
        FTextResults->setFont(value->ToQFont());
}

void TDorvaneDataView::SetShowJsonbAsText(bool value)
{
    if (value == FShowJsonbAsText)
        return;
    FShowJsonbAsText = value;
    FGrid->DataLayoutChanged();
}

// While ShowJsonbAsText is off this has no visible effect, since GetBlobDisplayText returns before
// reading it.
void TDorvaneDataView::SetFormatJsonbText(bool value)
{
    if (value == FFormatJsonbText)
        return;
    FFormatJsonbText = value;
    FGrid->DataLayoutChanged();
}

// Going back to the grid leaves the last text in the hidden box, because FillTextResults does
// nothing in grid mode; switching to a text mode writes it afresh.
void TDorvaneDataView::SetShowResults(TShowResults value)
{
    if (value == FShowResults)
        return;
    FShowResults = value;
    UpdateVisiblePart();
    FillTextResults();
}

// In grid mode the new limit is merely stored and applies at the next fill; in a text mode the
// text is rewritten at once.
void TDorvaneDataView::SetMaxTextSize(int value)
{
    if (value == FMaxTextSize)
        return;
    FMaxTextSize = value;
    UpdateVisiblePart();
    FillTextResults();
}

void TDorvaneDataView::RefreshBegins(TObject*)
{
    FSavedScrollPosition = FGrid->SaveScrollPosition();
}

void TDorvaneDataView::RefreshEnds(TObject*)
{
    // A negative position means nothing is waiting, so an end without a matching begin is ignored.
    if (FSavedScrollPosition < 0)
        return;
    if (!FScrollRestoreTimer) {
        FScrollRestoreTimer = new QTimer(this);
        FScrollRestoreTimer->setSingleShot(true);
        FScrollRestoreTimer->setInterval(1);
        connect(FScrollRestoreTimer, &QTimer::timeout, this, &TDorvaneDataView::RestoreScrollLater);
    }
    // The timer puts the restore off until control is back in the event loop. Restarting it merges
    // refreshes that end in quick succession into one restore.
    FScrollRestoreTimer->stop();
    FScrollRestoreTimer->start();
}

// Can also be called directly: stopping the timer keeps a pending timeout from restoring again
// with the position already cleared.
void TDorvaneDataView::RestoreScrollLater()
{
    if (FScrollRestoreTimer)
        FScrollRestoreTimer->stop();
    FGrid->RestoreScrollPosition(FSavedScrollPosition);
    FSavedScrollPosition = -1;
}

// Replaces whatever load callbacks the data set had. Null and data sets of other types are
// ignored, so their loads show no progress.
void TDorvaneDataView::ShowProgressFor(TDataSet* dataSet)
{
    auto* sql = dynamic_cast<TDLSQLDataSet*>(dataSet);
    if (!sql)
        return;
    // The data set may outlive the view, so the callbacks hold a QPointer, which turns null when
    // the view is destroyed, instead of a bare this.
    const QPointer<TDorvaneDataView> self(this);
    sql->OnLoadBegin = [self](TDataSet*) {
        if (self)
            self->FProgress->BeginOperation();
    };
    sql->OnLoadProgress = [self](TDataSet*, std::int64_t rowsRead, bool& cancel) {
        if (!self)
            return;
        self->FProgress->Report(LoadProgressText(rowsRead));
        // A press of Stop reaches the load here, at its next progress report, not at the moment of
        // the click.
        cancel = self->FProgress->Cancelled();
    };
    sql->OnLoadEnd = [self](TDataSet* sender) {
        if (!self)
            return;
        self->FProgress->EndOperation();
        // The text is set before the visibility is decided, because the label's width follows from
        // its text.
        DataSetStatusHint(self->FStateLabel, sender);
        self->UpdateStateLabelVisibility();
    };
}

QWidget* TDorvaneDataView::GetDefaultControl() const
{
    return FGrid;
}

// Without a guide the present sizes and margins stay as they are.
void TDorvaneDataView::UpdateLayout()
{
    const std::shared_ptr<IUxGuide> guide = FoundGuide();
    if (!guide)
        return;
    const int hs = guide->GetSpacingSmallestSpaceBetweenControlsHorz();
    const int vs = guide->GetSpacingSmallestSpaceBetweenControlsVert();
    const int buttonHeight = guide->GetCommandButtonHeight();
    // With a button height of 25 and a vertical spacing of 6 the bar becomes 37 high.
    FTopPanel->SetHeight(buttonHeight + 2 * vs);
    FNavigator->resize(TKivDBNavigator::ButtonCount * buttonHeight, buttonHeight);
    TDockLayout::Of(FTopPanel)->SetAlign(FNavigator, alLeft, {hs, vs, hs, vs});
    FRefreshButton->SetMargins({hs, vs, hs, vs});
    FProgress->SetMargins({hs, vs, 0, vs});
    FStateLabel->SetMargins({hs, vs, hs, vs});
    // alNone means UpdateVisiblePart has taken the grid out of the layout for a text mode;
    // aligning it here would stretch the hidden grid to full size again.
    if (TDockLayout::Of(FGridResultsPanel)->AlignOf(FGrid) != alNone)
        TDockLayout::Of(FGridResultsPanel)->SetAlign(FGrid, alClient, {hs, 0, hs, vs});
    UpdateStateLabelVisibility();
}

void TDorvaneDataView::UpdateStateLabelVisibility()
{
    const std::shared_ptr<IUxGuide> guide = FoundGuide();
    const int hs = guide ? guide->GetSpacingSmallestSpaceBetweenControlsHorz() : 0;
    // Sizing to the hint first makes the test below measure the current text and not the width
    // left from an earlier one.
    FStateLabel->SetWidth(FStateLabel->sizeHint().width());
    std::vector<int> used;
    // isHidden is asked instead of isVisible because the latter is also false while a parent is
    // hidden, and the controls would then seem to take no room.
    if (!FNavigator->isHidden())
        used.push_back(ControlOuterWidth(FNavigator, {hs, 0, hs, 0}));
    if (!FRefreshButton->isHidden())
        used.push_back(ControlOuterWidth(FRefreshButton, FRefreshButton->Margins()));
    if (!FProgress->isHidden())
        used.push_back(ControlOuterWidth(FProgress, FProgress->Margins()));
    const bool fits = StatusLabelFits(FTopPanel->contentsRect().width(), used,
                                      ControlOuterWidth(FStateLabel, FStateLabel->Margins()));
    FStateLabel->setVisible(fits);
}

void TDorvaneDataView::UpdateVisiblePart()
{
    const bool grid = FShowResults == ShowGrid;
    FTextResults->setVisible(!grid);
    FGridResultsPanel->setVisible(grid);
    // The navigator is hidden in its own right as well as with its panel, so
    // UpdateStateLabelVisibility leaves it out of the sum in a text mode.
    FNavigator->setVisible(grid);
    TDockLayout* layout = TDockLayout::Of(FGridResultsPanel);
    if (grid) {
        const std::shared_ptr<IUxGuide> guide = FoundGuide();
        const int hs = guide ? guide->GetSpacingSmallestSpaceBetweenControlsHorz() : 0;
        const int vs = guide ? guide->GetSpacingSmallestSpaceBetweenControlsVert() : 0;
        // Also undoes the zero size that a text mode gave the grid.
        layout->SetAlign(FGrid, alClient, {hs, 0, hs, vs});
    } else {
        // A hidden grid still lays out and paints at its size; none costs nothing.
        layout->SetAlign(FGrid, alNone);
        FGrid->resize(0, 0);
    }
}

// Returns at once in grid mode, so the setters and the state handler can call it without checking
// the mode.
void TDorvaneDataView::FillTextResults()
{
    if (FShowResults == ShowGrid)
        return;
    // The limit is widened to 64 bits before the multiplication; as an int, 2048 mebibytes would
    // already overflow.
    ShowResultsAsText(FDataSource->DataSet(), FTextResults, std::int64_t(FMaxTextSize) * 1048576,
                      TDataToolsProgress(), FShowResults == ShowTextRecords);
}

void TDorvaneDataView::DataSourceStateChange()
{
    // Writing the text walks the rows, which would end a record being edited; the text
    // follows when the edit is posted or cancelled.
    const TDataSetState state = FDataSource->State();
    if (state != dsEdit && state != dsInsert)
        FillTextResults();
    // The status is refreshed during an edit or insert too, when the text is left alone.
    DataSetStatusHint(FStateLabel, FDataSource->DataSet());
    UpdateStateLabelVisibility();
}

// Sets handled just when the cache lookup succeeds; each other way out leaves it as it came. The
// tests run from cheap to costly, since this is asked for cell after cell.
void TDorvaneDataView::GetBlobDisplayText(TField* field, const TVariant& value, bool needText, QString& text,
                                          bool& handled)
{
    if (!FShowJsonbAsText || !field)
        return;
    TDLSQLDataSet* sql = AsSQLDataSet(field->DataSet());
    if (!sql || !sql->Database() || !value.IsArray())
        return;
    const QByteArray bytes = value.AsBytes();
    // Most blobs (pictures, packed numbers) fail the header test: they are neither hashed
    // for the verdict cache nor shown to the engine.
    if (!MayBeJsonb(bytes))
        return;
    if (FJsonbVerdicts->Lookup(sql->Database(), bytes, needText, FFormatJsonbText, text))
        handled = true;
}

// Takes over Delete alone: the grid prompts for its selected rows, and clearing proceed keeps the
// navigator from carrying out its own delete as well. Other buttons go ahead unchanged.
void TDorvaneDataView::NavigatorButtonClick(int index, bool& proceed)
{
    if (index != int(TKivNavigatorButton::Delete))
        return;
    FGrid->PromptDeleteSelectedRows();
    proceed = false;
}

// Watches without consuming, as each event still goes to the base class. FTextResults is tested
// for null because the filter on the top panel is installed before the text box is created.
bool TDorvaneDataView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FTopPanel && event->type() == QEvent::Resize)
        UpdateStateLabelVisibility();
    else if (FTextResults && watched == FTextResults->viewport() &&
             event->type() == QEvent::MouseButtonPress &&
             static_cast<QMouseEvent*>(event)->buttons().testFlag(Qt::RightButton)) {
        if (const std::shared_ptr<IKivTextPopup> popup = TextPopup())
            popup->Popup();
    }
    return TViewPanel::eventFilter(watched, event);
}

// Whichever metric changed, the whole layout is computed again, so the property name is not
// needed.
void TDorvaneDataView::LayoutMetricsChanged(TObject*, const QString&)
{
    UpdateLayout();
}
