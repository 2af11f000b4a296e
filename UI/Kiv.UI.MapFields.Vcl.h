// The field-mapping dialog behind IMapFields: one row per writable field of the
// destination, each with a drop-down of the source's columns; "Auto" maps equal names,
// "Clear All" unmaps every row.
#pragma once

#include "Kiv.UI.MapFields.Intf.h"
#include "Kiv.UI.ViewForm.Vcl.h"

#include "Kiv.Button.h"
#include "Kiv.DBGrid.h"
#include "Kiv.Labels.h"
#include "Kiv.MemDataSet.h"
#include "Kiv.Panel.h"

#include "Kiv.Data.DataLink.h"

#include <QPointer>

// The mapping grid: the first column a fixed drop-down of the source's names, the others
// read-only.
class TKivMappingsGrid : public TKivDBGrid
{
    Q_OBJECT

public:
    using TKivDBGrid::TKivDBGrid;

    // The pick list, one name per line.
    [[nodiscard]] const QString& PickListText() const noexcept { return FPickListText; }
    void SetPickListText(const QString& value) { FPickListText = value; }

    void SetupColumn(int column, TField* field, TKivColumnProperties& properties) override;

private:
    QString FPickListText;
};

class TfrmFieldMapping : public TViewForm
{
    Q_OBJECT

public:
    explicit TfrmFieldMapping(QWidget* parent = nullptr);
    ~TfrmFieldMapping() override;

    // Builds the controls and the mapping dataset's fields.
    void InitializeComponents();

    void SetSourceDataSet(TDataSet* value) { FSourceDataSet = value; }
    void SetDestDataSet(TDataSet* value) { FDestDataSet = value; }
    void SetDescription(const QString& value);

    // Lays the dialog out, fills the pick list and the rows and maps equal names. Both
    // datasets must be set (an assertion failure otherwise).
    void FormShow();
    // Every row gets the source column named like its field (case ignored) with auto, or
    // none; then the current row is restored and the mapping collected.
    void ApplyMapping(bool autoMap);
    // The mapped rows' names into the two lists, in row order.
    void CollectMapping();

    [[nodiscard]] TDLMemDataSet& FieldMappings() noexcept { return FFieldMappings; }
    [[nodiscard]] TKivMappingsGrid* Grid() const noexcept { return FGrid; }
    [[nodiscard]] TKivLabel* DescriptionLabel() const noexcept { return FDescriptionLabel; }
    [[nodiscard]] TKivButton* AutoButton() const noexcept { return FAutoButton; }
    [[nodiscard]] TKivButton* ClearButton() const noexcept { return FClearButton; }
    [[nodiscard]] TKivButton* OkButton() const noexcept { return FOKButton; }
    [[nodiscard]] TKivButton* CancelButton() const noexcept { return FCancelButton; }
    [[nodiscard]] TKivPanel* BottomPanel() const noexcept { return FBottomPanel; }
    [[nodiscard]] const QStringList& SourceFields() const noexcept { return FSourceFields; }
    [[nodiscard]] const QStringList& DestFields() const noexcept { return FDestFields; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OkClick(TObject* sender);
    void AutoClick(TObject* sender);
    void ClearClick(TObject* sender);

    TDLMemDataSet FFieldMappings;
    TDataSource FDataSource;
    QPointer<TKivMappingsGrid> FGrid;
    QPointer<TKivPanel> FMainPanel;
    QPointer<TKivPanel> FBottomPanel;
    QPointer<TKivButton> FCancelButton;
    QPointer<TKivButton> FOKButton;
    QPointer<TKivButton> FAutoButton;
    QPointer<TKivButton> FClearButton;
    QPointer<TKivLabel> FDescriptionLabel;
    QStringList FSourceFields;
    QStringList FDestFields;
    TDataSet* FSourceDataSet = nullptr; // not owned
    TDataSet* FDestDataSet = nullptr;   // not owned
    bool FShown = false;
};

class TMapFieldsVcl : public IMapFields
{
public:
    [[nodiscard]] bool DataMapFields(TDataSet* sourceDataSet, TDataSet* destDataSet,
                                     QStringList& sourceFields, QStringList& destFields,
                                     const QString& prompt) override;
};

// Module step: register the service.
void InitializeMapFieldsVcl();
