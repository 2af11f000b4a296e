// The result grid of the SQL, Data and log views: the data grid plus an ellipsis button
// in the cells that have an editor (text, blob, picture and number columns, and columns
// that are the one child column of a foreign key), the alignment of cell contents and
// the decimals of currency columns. Main thread only.
#pragma once

#include "Dorvane.DatabaseTools.Intf.h"
#include "Dorvane.MetadataList.h"

#include "Kiv.DBGrid.h"

#include "Kiv.System.Variants.h"

#include <QPointer>
#include <QStringList>

#include <memory>
#include <vector>

#include <cstdint>

class TDLSQLiteDatabase;
// The settings' cell alignments; their members are not declared here, as the dock
// layout's text alignment uses the same member names.
enum TKivHorzAlignment : std::uint8_t;
enum TKivVertAlignment : std::uint8_t;

// One foreign key of the table behind the grid's dataset.
struct TForeignKeyData
{
    QStringList ChildColumns;  // the referencing columns, in key order
    QString ParentTable;       // the referenced table, qualified with the child's schema when it had none
    QStringList ParentColumns; // the referenced columns; empty when the key names none
};

// Opens the picker of a parent key value: true when the user chose a different value,
// which is then in Value. The default is the picker dialog; tests install their own.
using TForeignKeyPicker = std::function<bool(TDLSQLiteDatabase* Connection, const QString& TableName,
                                             const QString& FieldName, TVariant& Value)>;
// Installs picker (empty: the dialog again) and answers the one it replaces.
TForeignKeyPicker SetForeignKeyPicker(TForeignKeyPicker picker);

// Gives grid the display settings of the application's settings object, when there is one.
void ApplyUISettingsToGrid(TKivDBGridDX* grid);

class TSQLiteDBGrid : public TKivDBGrid
{
    Q_OBJECT
    Q_PROPERTY(bool ShowEditButtons READ ShowEditButtons WRITE SetShowEditButtons)
    Q_PROPERTY(TKivHorzAlignment HorzAlignment READ HorzAlignment WRITE SetHorzAlignment)
    Q_PROPERTY(TKivVertAlignment VertAlignment READ VertAlignment WRITE SetVertAlignment)
    Q_PROPERTY(TMetadataList* MetadataList READ MetadataList WRITE SetMetadataList)

public:
    explicit TSQLiteDBGrid(QWidget* parent = nullptr);
    ~TSQLiteDBGrid() override;

    [[nodiscard]] bool ShowEditButtons() const { return FShowEditButtons; }
    void SetShowEditButtons(bool value);
    [[nodiscard]] TKivHorzAlignment HorzAlignment() const { return FHorzAlignment; }
    void SetHorzAlignment(TKivHorzAlignment value);
    [[nodiscard]] TKivVertAlignment VertAlignment() const { return FVertAlignment; }
    void SetVertAlignment(TKivVertAlignment value);
    [[nodiscard]] TMetadataList* MetadataList() const { return FMetadataList; }
    void SetMetadataList(TMetadataList* value) { FMetadataList = value; }

    void AdjustEditProperties(int Column, TKivColumnEditProperties* Properties) override;
    void DataLayoutChanged() override;
    bool UseNumericButtonEdit(int Column) override;
    void ConfigureView() override;

    // Reads the foreign keys of Field's source table from the open databases' models.
    void LoadForeignKeys(TField* Field);
    // Field is the one child column of a foreign key of a single-table result.
    [[nodiscard]] bool IsForeignKeyField(TField* Field);
    [[nodiscard]] bool HasEditButton(int Column);
    // The button of the focused cell was clicked.
    void EditButtonClick();
    // Opens the editor that suits the cell; editors' errors reach the caller.
    void EditFieldValue(TField* Field);
    void PickForeignKeyValue(TField* Field);

    [[nodiscard]] const std::vector<TForeignKeyData>& ForeignKeys() const { return FForeignKeys; }
    [[nodiscard]] bool ForeignKeysInitialized() const { return FForeignKeysInitialized; }

private:
    // The source column of Field in its SQL dataset's statement; empty when unknown.
    [[nodiscard]] static QString SourceColumnName(TField* Field);
    [[nodiscard]] static bool CellHoldsJson(TField* Field, TJsonFieldStorage& Storage);
    [[nodiscard]] static bool HasJsonEditor();

    bool FShowEditButtons = false;
    std::vector<TForeignKeyData> FForeignKeys;
    bool FForeignKeysInitialized = false;
    QPointer<TMetadataList> FMetadataList; // not owned; forgotten when destroyed
    TKivVertAlignment FVertAlignment; // taVDefault after construction
    TKivHorzAlignment FHorzAlignment; // taDefault after construction
};
