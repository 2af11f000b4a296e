/*
 * Runs the modal dialog that pairs a destination's writable fields with source columns and returns
 * the pairs as two parallel lists. The rows live in an in-memory dataset shown by the grid, and an
 * empty source name means unmapped. DataMapFields builds the controls, hands over both datasets
 * and then executes the form; the first show event fills the rows and maps equal names. Auto and
 * Clear All rewrite every row, while OK gathers the rows again so that picks made by hand count.
 * The form's lists must be read before the form is destroyed.
 */
#include "Kiv.UI.MapFields.Vcl.h"

#include "Kiv.UI.DockLayout.h"
#include "Kiv.UI.FormPlacement.h"
#include "Kiv.UI.UxGuide.Intf.h"

#include "Kiv.Data.Identifier.h"
#include "Kiv.System.ScopeExit.h"

#include <QShowEvent>

#include <algorithm>

namespace {

const QString SourceFieldName = QStringLiteral("SourceField");
const QString DestinationFieldName = QStringLiteral("DestinationField");

void Check(bool condition)
{
    Assert(condition, QStringLiteral("Assertion failure"), "Kiv.UI.MapFields.Vcl");
}

} // namespace

// The base sets its defaults first, so the choices made here win. Column 0 is the source field
// because that field is defined first in InitializeComponents; swapping the definitions would put
// the drop-down on the destination names.
void TKivMappingsGrid::SetupColumn(int column, TField* field, TKivColumnProperties& properties)
{
    TKivDBGrid::SetupColumn(column, field, properties);
    if (column == 0) {
        properties.Kind = TKivColumnProperties::TKind::ComboBox;
        properties.FixedList = true;
        properties.DropDownRows = 20;
        // The text starts with an empty line, which split keeps as an empty entry: "\nId\nName"
        // gives "", "Id" and "Name". Picking the empty entry unmaps the row.
        properties.Items = FPickListText.split(QLatin1Char('\n'));
    } else {
        properties.Kind = TKivColumnProperties::TKind::TextEdit;
        properties.ReadOnly = true;
    }
}

TfrmFieldMapping::TfrmFieldMapping(QWidget* parent) : TViewForm(parent) {}

// Members are destroyed before the QWidget base deletes its children, so a grid left to its parent
// would outlive the dataset and data source it is bound to.
TfrmFieldMapping::~TfrmFieldMapping()
{
    // The grid lets go of the data source before the dataset and the source go.
    delete FGrid.data();
}

// Must run once before the form is shown, since FormShow uses these controls and the field
// definitions without checking for them.
void TfrmFieldMapping::InitializeComponents()
{
    FMainPanel = new TKivPanel(this);
    FMainPanel->setAutoFillBackground(true);
    FMainPanel->SetAlign(alClient);
    FDescriptionLabel = new TKivLabel(FMainPanel);
    FDescriptionLabel->SetAlign(alTop);
    FDescriptionLabel->SetTransparent(true);
    FDescriptionLabel->SetCaption(QStringLiteral("Please select the field mapping for the Paste operation:"));
    FBottomPanel = new TKivPanel(FMainPanel);
    FBottomPanel->setAutoFillBackground(true);
    FBottomPanel->SetAlign(alBottom);
    FGrid = new TKivMappingsGrid(FMainPanel);
    TDockLayout::Of(FMainPanel)->SetAlign(FGrid, alClient);
    FGrid->SetColumnAutoWidth(true);
    FGrid->SetShowFilter(false);

    // Each button docks in the order it is created, so the order of the calls below decides the
    // layout from left to right.
    const auto makeButton = [this](const QString& caption, TAlign align) {
        auto* button = new TKivButton(FBottomPanel);
        button->SetCaption(caption);
        button->SetAutoWidth(true);
        button->SetAlign(align);
        return button;
    };
    FAutoButton = makeButton(QStringLiteral("Auto"), alLeft);
    FAutoButton->SetOnClick(TNotifyEvent(this, &TfrmFieldMapping::AutoClick));
    FClearButton = makeButton(QStringLiteral("Clear All"), alLeft);
    FClearButton->SetOnClick(TNotifyEvent(this, &TfrmFieldMapping::ClearClick));
    // Right-docked controls stack from the edge inwards: Cancel first keeps it rightmost.
    FCancelButton = makeButton(QStringLiteral("Cancel"), alRight);
    FCancelButton->SetCancel(true);
    FCancelButton->SetModalResult(mrCancel);
    FOKButton = makeButton(QStringLiteral("OK"), alRight);
    FOKButton->SetDefault(true);
    FOKButton->SetModalResult(mrOk);
    FOKButton->SetOnClick(TNotifyEvent(this, &TfrmFieldMapping::OkClick));
    // OK is created after Cancel for docking, so the tab order is set explicitly to follow what
    // the user sees: Auto, Clear All, OK, Cancel.
    setTabOrder(FAutoButton, FClearButton);
    setTabOrder(FClearButton, FOKButton);
    setTabOrder(FOKButton, FCancelButton);

    FFieldMappings.FieldDefs().Add(SourceFieldName, ftWideString, 200);
    FFieldMappings.FieldDefs().Add(DestinationFieldName, ftWideString, 200);
    FFieldMappings.SetFilterDateFormat(QStringLiteral("yyyy-mm-dd"));
    FDataSource.SetDataSet(&FFieldMappings);
    FGrid->SetDataSource(&FDataSource);
    setFont(UxGuide()->GetMainFont());
}

void TfrmFieldMapping::SetDescription(const QString& value)
{
    // The label exists only after InitializeComponents; a description set earlier is dropped.
    if (FDescriptionLabel)
        FDescriptionLabel->SetCaption(value);
}

void TfrmFieldMapping::showEvent(QShowEvent* event)
{
    // The set-up runs before the base handles the event, and once only: showing the form again
    // keeps the mapping instead of appending a second set of rows.
    if (!FShown)
        FormShow();
    TViewForm::showEvent(event);
}

void TfrmFieldMapping::FormShow()
{
    FShown = true;
    SetCaption(QStringLiteral("Field Mapping"));
    Check(FSourceDataSet != nullptr && FDestDataSet != nullptr);

    const auto g = UxGuide();
    const int marginH = g->GetSpacingDialogBoxMarginHorz();
    const int marginV = g->GetSpacingDialogBoxMarginVert();
    const int labelV = g->GetSpacingTextLabelVert();
    const int unrelatedV = g->GetSpacingUnrelatedControlsVert();
    const int betweenH = g->GetSpacingBetweenButtonsHorz();
    const int buttonHeight = g->GetCommandButtonHeight();
    setFont(g->GetMainFont());
    FDescriptionLabel->SetMargins({marginH, marginV, marginH, 0});
    TDockLayout::Of(FMainPanel)->SetAlign(FGrid, alClient, {marginH, labelV, marginH, 0});
    // The buttons' top and bottom margins use up unrelatedV and marginV, leaving them exactly
    // buttonHeight. With 11, 23 and 11 the panel is 45 high.
    FBottomPanel->SetHeight(marginV + buttonHeight + unrelatedV);
    FAutoButton->SetMargins({marginH, unrelatedV, 0, marginV});
    FClearButton->SetMargins({betweenH, unrelatedV, 0, marginV});
    FOKButton->SetMargins({0, unrelatedV, 0, marginV});
    FCancelButton->SetMargins({betweenH, unrelatedV, marginH, marginV});
    // A Qt top-level's client area is the whole widget: the frame adds nothing here.
    const int minWidth = FAutoButton->Width() + FClearButton->Width() + FOKButton->Width() +
                         FCancelButton->Width() + 3 * betweenH + 2 * marginH;
    // The last term reserves the height of eight buttons for the grid, so some rows stay visible
    // at the smallest size.
    const int minHeight =
        FBottomPanel->Height() + labelV + marginV + 0 + FDescriptionLabel->Height() + 8 * buttonHeight;
    SetMinimumClientSize(QSize(minWidth, minHeight));

    QStringList names;
    for (int i = 0; i < FSourceDataSet->FieldCount(); ++i)
        names.append(FSourceDataSet->Fields(i)->FieldName());
    // Sorting comes before the empty entry is prepended, which keeps that entry at the top. Names
    // that compare equal stay in dataset order.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return CompareUnquotedNames(a, b) < 0; });
    names.prepend(QString());
    FGrid->SetPickListText(names.join(QLatin1Char('\n')));

    FFieldMappings.Open();
    FFieldMappings.FieldByName(SourceFieldName)->SetDisplayLabel(QStringLiteral("Source Field"));
    FFieldMappings.FieldByName(DestinationFieldName)->SetDisplayLabel(QStringLiteral("Destination Field"));
    for (int i = 0; i < FDestDataSet->FieldCount(); ++i) {
        const TField* field = FDestDataSet->Fields(i);
        // Only visible, stored and writable fields can receive pasted data, so others get no row.
        // Rows keep the destination's field order, and so do the resulting lists.
        if (!field->Visible() || field->FieldKind() != fkData || field->ReadOnly())
            continue;
        FFieldMappings.Append();
        FFieldMappings.FieldByName(DestinationFieldName)->SetAsString(field->FieldName());
        FFieldMappings.FieldByName(SourceFieldName)->SetAsString(QString());
        FFieldMappings.Post();
    }
    // This also fills the result lists. It returns to the row that was current, here the last one
    // appended, hence the move to the first row afterwards.
    ApplyMapping(true);
    FFieldMappings.First();
}

void TfrmFieldMapping::ApplyMapping(bool autoMap)
{
    if (!FFieldMappings.Active())
        return;
    // Both field objects follow the dataset's cursor, so they are fetched once and read or write
    // whichever row the loop has reached.
    TField* source = FFieldMappings.FieldByName(SourceFieldName);
    TField* dest = FFieldMappings.FieldByName(DestinationFieldName);
    // The row is remembered by its destination name, which this method never changes, unlike the
    // source name.
    const QString current = FFieldMappings.IsEmpty() ? QString() : dest->AsString();
    FFieldMappings.DisableControls();
    {
        // The guard re-enables the controls even if a row fails to post, and the block ends it
        // before CollectMapping starts its own disabled stretch.
        const TScopeExit enable([this]() noexcept { FFieldMappings.EnableControls(); });
        FFieldMappings.First();
        while (!FFieldMappings.Eof()) {
            FFieldMappings.Edit();
            const QString name = dest->AsString();
            const bool found = autoMap && FSourceDataSet && FSourceDataSet->FindField(name) != nullptr;
            // The source column receives the destination's spelling: a field "Name" matched by a
            // source column "NAME" is stored as "Name". Without a match, any earlier pick is
            // cleared.
            source->SetAsString(found ? name : QString());
            FFieldMappings.Post();
            FFieldMappings.Next();
        }
        if (!current.isEmpty())
            FFieldMappings.Locate(DestinationFieldName, TVariant(current), 0);
    }
    CollectMapping();
}

// Rebuilds both lists from scratch, so repeated calls never add duplicates. Names are appended in
// pairs, which keeps index i of one list matched to index i of the other.
void TfrmFieldMapping::CollectMapping()
{
    FSourceFields.clear();
    FDestFields.clear();
    if (!FFieldMappings.Active())
        return;
    TField* source = FFieldMappings.FieldByName(SourceFieldName);
    TField* dest = FFieldMappings.FieldByName(DestinationFieldName);
    const int current = FFieldMappings.RecNo();
    FFieldMappings.DisableControls();
    const TScopeExit enable([this]() noexcept { FFieldMappings.EnableControls(); });
    FFieldMappings.First();
    while (!FFieldMappings.Eof()) {
        if (!source->AsString().isEmpty()) {
            FSourceFields.append(source->AsString());
            FDestFields.append(dest->AsString());
        }
        FFieldMappings.Next();
    }
    // An empty dataset has no current record to go back to, so only a positive number is restored.
    if (current > 0)
        FFieldMappings.SetRecNo(current);
}

void TfrmFieldMapping::OkClick(TObject*)
{
    // A pick still being edited must be settled before the rows are walked, or the collected
    // mapping could miss it.
    FFieldMappings.CheckBrowseMode();
    CollectMapping();
}

void TfrmFieldMapping::AutoClick(TObject*)
{
    ApplyMapping(true);
}

void TfrmFieldMapping::ClearClick(TObject*)
{
    ApplyMapping(false);
}

bool TMapFieldsVcl::DataMapFields(TDataSet* sourceDataSet, TDataSet* destDataSet, QStringList& sourceFields,
                                  QStringList& destFields, const QString& prompt)
{
    TfrmFieldMapping form;
    form.InitializeComponents();
    form.SetSourceDataSet(sourceDataSet);
    form.SetDestDataSet(destDataSet);
    form.SetDescription(prompt);
    // The modal loop triggers the first show, so both datasets must be set by now. Any result but
    // OK, including closing the window, takes the clearing path below.
    if (form.exec() == mrOk) {
        sourceFields = form.SourceFields();
        destFields = form.DestFields();
        return true;
    }
    sourceFields.clear();
    destFields.clear();
    return false;
}

// Must run before the first MapFields() call that is to find this dialog.
void InitializeMapFieldsVcl()
{
    RegisterServiceFactory(
        std::unique_ptr<TServiceFactory, TObjectDeleter>(new TServiceFactoryOf<TMapFieldsVcl, IMapFields>));
}
