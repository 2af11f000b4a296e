/*
 * Builds a read-only grid above a bottom strip with one button, and keeps the data source that
 * feeds the grid. The constructor creates the controls, configures the grid and ends with
 * UpdateLayout, which needs all of them to exist. Rows arrive when a dataset is set on the data
 * source; a click on the button is passed on through FOnClear.
 */
#include "Dorvane.LogView.h"

#include "Dorvane.DBGrid.h"
#include "Dorvane.DataPopup.Intf.h"
#include "Dorvane.ViewTools.h"

#include "Kiv.Button.h"
#include "Kiv.Localization.h"
#include "Kiv.UI.UxGuide.Intf.h"

TDorvaneLogView::TDorvaneLogView(QWidget* parent) : TViewPanel(parent)
{
    SetAlign(alClient);
    FPanel = new TKivPanel(this);
    FPanel->SetAlign(alClient);
    FBottomPanel = new TKivPanel(FPanel);
    FBottomPanel->SetAlign(alBottom);
    FGrid = new TSQLiteDBGrid(FPanel);
    FClearButton = new TKivButton(FBottomPanel);
    FClearButton->SetCaption(LocalizedLoadResString(QStringLiteral("Clear")));
    FClearButton->SetAlign(alLeft);
    FClearButton->SetOnClick(TNotifyEvent(this, &TDorvaneLogView::ClearButtonClick));

    FGrid->SetReadOnly(true);
    FGrid->SetDataSource(&FDataSource);
    FGrid->SetShowFilter(false);
    FGrid->SetSorting(true);
    // A sort chosen in the grid is applied to the dataset behind it.
    FGrid->OnSortChanged = [](TKivDBGridDX* grid) { ApplyGridSortToDataSet(grid); };
    FGrid->SetCellSelect(false);
    FGrid->SetShowHyperlinks(false);
    FGrid->SetShowNullValues(false);
    FGrid->SetShowImages(false);
    FGrid->SetHighlightSuspiciousValues(false);
    FGrid->SetShowEditButtons(true);
    FGrid->SetCellAutoHeight(true);
    // The main window's data menu, by mouse or keyboard; without a main window there is none.
    FGrid->View()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FGrid->View(), &QWidget::customContextMenuRequested, this, [] {
        if (const std::shared_ptr<IDorvaneDataPopup> popup = FindService<IDorvaneDataPopup>())
            popup->Popup();
    });
    UpdateLayout();
}

TDorvaneLogView::~TDorvaneLogView()
{
    // FDataSource is a member and dies before the base class deletes the child widgets, so the
    // grid must let go of it here or it would hold a dangling pointer.
    FGrid->SetDataSource(nullptr);
}

void TDorvaneLogView::ClearButtonClick(TObject* Sender)
{
    // Handlers receive the view as sender, not the button.
    Q_UNUSED(Sender)
    if (FOnClear.Assigned())
        FOnClear(this);
}

bool TDorvaneLogView::ShowCellHints() const
{
    return FGrid->ShowCellHints();
}

void TDorvaneLogView::SetShowCellHints(bool value)
{
    FGrid->SetShowCellHints(value);
}

void TDorvaneLogView::UpdateLayout()
{
    const auto guide = UxGuide();
    const int h = guide->GetSpacingRelatedControlsHorz();
    const int v = guide->GetSpacingRelatedControlsVert();
    // The strip is the button plus one gap above and below: height 23 with a gap of 4 gives 31.
    FBottomPanel->SetHeight(guide->GetCommandButtonHeight() + 2 * v);
    FClearButton->SetMargins({h, v, h, v});
    // The width follows the caption, so the caption has to be set before this runs.
    FClearButton->SetWidth(FClearButton->GetOptimalWidth());
    TDockLayout::Of(FPanel)->SetAlign(FGrid, alClient, {h, 0, h, v});
}
