/*
 * Runs a modal dialog over all rows of one table and hands the chosen key back through the
 * caller's variable. SelectTableValue creates the form, opens its query, moves to the row of the
 * present value and, after OK, reads the key from the query's current row. That current row is
 * what the steps share, so the sort handler has to bring it back after reordering. The layout is
 * computed at construction and again on each resize.
 */
#include "Dorvane.TableValueSelector.h"

#include "Dorvane.DBGrid.h"
#include "Dorvane.ViewTools.h"

#include "Kiv.Button.h"
#include "Kiv.DBGrid.h"
#include "Kiv.Localization.h"
#include "Kiv.Panel.h"
#include "Kiv.UI.Scaling.h"
#include "Kiv.UI.Tools.Vcl.h"
#include "Kiv.UI.UxGuide.Intf.h"

#include "Kiv.SQLite3.Query.h"

#include "Kiv.Data.ExceptionDisplay.h"
#include "Kiv.Data.Fields.h"
#include "Kiv.Data.Identifier.h"

#include "Kiv.System.ScopeExit.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace {

QString Text(const char* english)
{
    return LocalizedLoadResString(QString::fromLatin1(english));
}

constexpr int DefaultWidth = 760;
constexpr int DefaultHeight = 560;

} // namespace

QSize TfrmTableValueSelector::DefaultSize(const QSize& screen)
{
    // Each side is limited on its own, in whole pixels: an 800 by 600 screen allows 720 by 540, so
    // an unscaled 760 by 560 shrinks on both sides.
    return {std::min(ScaleValue(DefaultWidth), screen.width() * 9 / 10),
            std::min(ScaleValue(DefaultHeight), screen.height() * 9 / 10)};
}

TfrmTableValueSelector::TfrmTableValueSelector(QWidget* parent)
    : TViewForm(parent), FQuery(new TDLQuery)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    const QScreen* screen = QGuiApplication::primaryScreen();
    resize(DefaultSize(screen ? screen->availableGeometry().size() : QSize(1024, 768)));
    SetName(QStringLiteral("TableValueSelector"));
    SetPersistPlacement(true);
    setBackgroundRole(QPalette::Button);

    FPanelMain = new TKivPanel(this);
    FPanelMain->SetAlign(alClient);
    FPanelRight = new TKivPanel(FPanelMain);
    FPanelRight->SetAlign(alRight);
    FOKButton = new TKivButton(FPanelRight);
    FOKButton->SetCaption(Text("OK"));
    FOKButton->SetDefault(true);
    FOKButton->SetModalResult(mrOk);
    FOKButton->SetAlign(alTop);
    FCancelButton = new TKivButton(FPanelRight);
    FCancelButton->SetCaption(Text("Cancel"));
    FCancelButton->SetCancel(true);
    FCancelButton->SetModalResult(mrCancel);
    FCancelButton->SetAlign(alTop);
    FDataGrid = new TKivDBGrid(FPanelMain);
    TDockLayout::Of(FPanelMain)->SetAlign(FDataGrid, alClient);
    // The query has no database or SQL yet; SelectTableValue sets both and opens it, and the grid
    // fills through this link.
    FDataSource.SetDataSet(FQuery.get());
    FDataGrid->SetDataSource(&FDataSource);
    FDataGrid->SetReadOnly(true);
    FDataGrid->SetSorting(true);
    QWidget::setTabOrder(FDataGrid, FOKButton);
    QWidget::setTabOrder(FOKButton, FCancelButton);
    ApplyUISettingsToGrid(FDataGrid);
    FDataGrid->OnSortChanged = [this](TKivDBGridDX*) { SortingChanged(); };
    LayoutControls();
}

TfrmTableValueSelector::~TfrmTableValueSelector()
{
    // The members die before the base class deletes the child widgets, and the query dies before
    // the data source. Both links are cut first so that neither the grid nor the data source is
    // left pointing at a destroyed object.
    FDataGrid->SetDataSource(nullptr);
    FDataSource.SetDataSet(nullptr);
}

void TfrmTableValueSelector::LayoutControls()
{
    const auto guide = UxGuide();
    const int h = guide->GetSpacingDialogBoxMarginHorz();
    const int v = guide->GetSpacingDialogBoxMarginVert();
    const int b = guide->GetCommandButtonHeight();
    const int s = guide->GetSpacingBetweenButtonsVert();
    const int c = guide->GetComboBoxHeight();
    FPanelRight->SetWidth(std::max({FOKButton->GetOptimalWidth(), FCancelButton->GetOptimalWidth(), 0}) + 2 * h);
    FOKButton->SetHeight(b);
    FOKButton->SetMargins({h, v, h, 0});
    FCancelButton->SetHeight(b);
    FCancelButton->SetMargins({h, s, h, 0});
    TDockLayout::Of(FPanelMain)->SetAlign(FDataGrid, alClient, {h, v, 0, v});
    const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    const int frame = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
    // Caption and frame are added so that the 4:3 shape applies to the outer window, then taken
    // off for the client size. With b 25, s 5, v 10, c 21, caption 24 and frame 4 the height is
    // 218 and the width 290, which leaves a client area of 282 by 186.
    const int minHeight = 5 * b + 4 * s + 2 * v + c + caption + 2 * frame;
    SetMinimumClientSize({minHeight * 4 / 3 - 2 * frame, minHeight - caption - 2 * frame});
}

void TfrmTableValueSelector::resizeEvent(QResizeEvent* event)
{
    TViewForm::resizeEvent(event);
    LayoutControls();
}

void TfrmTableValueSelector::showEvent(QShowEvent* event)
{
    TViewForm::showEvent(event);
    FDataGrid->View()->setFocus();
}

void TfrmTableValueSelector::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    TViewForm::keyPressEvent(event);
}

void TfrmTableValueSelector::SortingChanged()
{
    try {
        TField* field = FQuery->FieldByName(FFieldName);
        // Read before the sort is applied, since reordering may move the query to another row. A
        // missing field counts as null, and then no row is looked up.
        const TVariant value = field ? field->AsVariant() : TVariant::Null();
        ApplyGridSortToDataSet(FDataGrid);
        if (!value.IsNull())
            FQuery->Locate(FFieldName, value, 0);
    } catch (...) {
        // Errors are reported here and do not travel on into the grid that called the handler.
        HandleCurrentException();
    }
}

bool TfrmTableValueSelector::SelectTableValue(TDLSQLiteDatabase* Connection, const QString& TableName,
                                              const QString& FieldName, TVariant& Value)
{
    // The form owns the query, so the chosen row can still be read after the dialog has closed.
    const std::unique_ptr<TfrmTableValueSelector> form(new TfrmTableValueSelector);
    form->SetCaption(Text("Select foreign key ") + u' ' + QuoteQualifiedNameIfNeeded(TableName) + u'.' +
                     QuoteIdentifierIfNeeded(FieldName));
    form->setFont(UxGuide()->GetMainFont());
    form->FFieldName = FieldName;
    {
        BeginBusyCursor();
        // Ends the busy cursor when this block is left, by an exception too, and before the dialog
        // opens.
        const TScopeExit restore([]() noexcept { EndBusyCursor(); });
        form->FQuery->SetDatabase(Connection);
        // A table name cannot be passed as an SQL parameter, so it is quoted into the text.
        form->FQuery->SetSQL(QStringLiteral("select * from ") + QuoteQualifiedNameIfNeeded(TableName));
        form->FQuery->SetReadOnly(true);
        form->FQuery->Open();
        // A NULL key matches no row: the grid stays on the first one.
        if (!Value.IsNull())
            form->FQuery->Locate(FieldName, Value, 0);
    }
    if (form->ShowModal() != mrOk)
        return false;
    TField* field = form->FQuery->FieldByName(FieldName);
    if (!field)
        return false;
    const TVariant chosen = field->AsVariant();
    bool same = false;
    try {
        // Value still holds the caller's key here. Picking key 5 for a cell that holds 5 answers
        // false, just like a cancel; picking 7 stores 7 and answers true.
        same = VarSameValue(chosen, Value);
    } catch (const std::exception&) {
        same = false; // values of kinds that do not compare are different values
    }
    if (same)
        return false;
    Value = chosen;
    return true;
}
