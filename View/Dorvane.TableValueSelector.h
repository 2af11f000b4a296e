// The picker of a foreign-key value: every row of the parent table in a read-only grid,
// the row holding the cell's value focused, and the key of the row the user confirms.
// Main thread only.
#pragma once

#include "Kiv.UI.ViewForm.Vcl.h"

#include "Kiv.Data.DataLink.h"

#include "Kiv.System.Variants.h"

#include <memory>

class TDLQuery;
class TDLSQLiteDatabase;
class TKivButton;
class TKivDBGrid;
class TKivPanel;

class TfrmTableValueSelector : public TViewForm
{
    Q_OBJECT

public:
    explicit TfrmTableValueSelector(QWidget* parent = nullptr);
    ~TfrmTableValueSelector() override;

    // Shows TableName's rows (a name as the schema model gives it, possibly qualified) and
    // answers true only when the user confirmed a row whose FieldName value differs from
    // Value, which then holds it. Raises the connection's error when the rows cannot be
    // read (table dropped, connection closed), with the cursor restored.
    static bool SelectTableValue(TDLSQLiteDatabase* Connection, const QString& TableName,
                                 const QString& FieldName, TVariant& Value);

    [[nodiscard]] TKivDBGrid* DataGrid() const { return FDataGrid; }
    [[nodiscard]] TKivButton* OKButton() const { return FOKButton; }
    [[nodiscard]] TKivButton* CancelButton() const { return FCancelButton; }
    [[nodiscard]] TDLQuery* Query() const { return FQuery.get(); }

    // The dialog's size on a screen of that size: the scaled default, at most 90 %.
    [[nodiscard]] static QSize DefaultSize(const QSize& screen);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void LayoutControls();
    // The grid's sort becomes the query's; the focused key row stays focused.
    void SortingChanged();

    TKivPanel* FPanelMain;
    TKivPanel* FPanelRight;
    TKivButton* FOKButton;
    TKivButton* FCancelButton;
    TKivDBGrid* FDataGrid;
    TDataSource FDataSource;
    std::unique_ptr<TDLQuery, TObjectDeleter> FQuery;
    QString FFieldName;
};
