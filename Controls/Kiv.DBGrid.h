// The grid the views place on their forms: the data grid with the record commands of a
// database editor on top — copy of the selected rows or cells in every clipboard form at
// once, delete of the selected rows after a question, and paste of clipboard rows into the
// grid's dataset inside a savepoint. Main thread only.
#pragma once

#include "Kiv.DBGrid.Clipboard.h"
#include "Kiv.DBGrid.DX.h"
#include "Kiv.DataSearch.h"

#include "Kiv.ClipTools.h"
#include "Kiv.Data.DbTypes.h"

#include <QString>
#include <QStringList>

// One bookmark per selected record of the grid, in selection order; empty without a
// dataset. The cursor stays where it was.
[[nodiscard]] TBookmarkArray GetSelectedBookmarks(TKivDBGridDX* grid);

// The record search of the find commands focuses a hit's column through IDataSearchGrid.
class TKivDBGrid : public TKivDBGridDX, public IDataSearchGrid
{
    Q_OBJECT
    // Read by name by the main window's commands and action states.
    Q_PROPERTY(bool HandlesClipboardKeys READ HandlesClipboardKeys WRITE SetHandlesClipboardKeys)
    Q_PROPERTY(TMapFieldsEvent OnMapFields READ GetOnMapFields WRITE SetOnMapFields)

public:
    using TKivDBGridDX::TKivDBGridDX;

    void SetSelectedField(TField* value) override { TKivDBGridDX::SetSelectedField(value); }

    // Places the selected rows (every row when all are selected or none is) and the
    // selected columns' fields (every field when none is) on the clipboard; extras not
    // listed yet follow, after every field when no column is selected. A non-empty
    // clipboardFormat is placed too, as a marker a later paste can ask for.
    void CopySelection(const QString& clipboardFormat, const QStringList* extraFieldNames = nullptr,
                       IClipboard& clipboard = SystemClipboard());
    // The same with no marker and no extras, on the system clipboard.
    Q_INVOKABLE void CopySelection() { CopySelection(QString()); }
    // Deletes the selected records (the current one when none is) of a dataset that can be
    // modified; several rows go in one savepoint, so a refused row leaves them all.
    void DeleteSelectedRows();
    // Asks "Delete the <n> selected records?" or "Delete record?" and deletes on Yes.
    Q_INVOKABLE void PromptDeleteSelectedRows();
    // PasteClipboardIntoDataSet into the grid's dataset, OnMapFields reviewing the mapping.
    void PasteData(const QString& clipboardFormat, bool mapFields, IClipboard& clipboard);
    // The same from the system clipboard.
    Q_INVOKABLE void PasteData(const QString& clipboardFormat, bool mapFields)
    {
        PasteData(clipboardFormat, mapFields, SystemClipboard());
    }

    TMapFieldsEvent OnMapFields;
    [[nodiscard]] TMapFieldsEvent GetOnMapFields() const { return OnMapFields; }
    void SetOnMapFields(const TMapFieldsEvent& value) { OnMapFields = value; }
    // Set by a host whose own key handling serves this grid's clipboard keys; the grid
    // itself does not act on it.
    [[nodiscard]] bool HandlesClipboardKeys() const { return FHandlesClipboardKeys; }
    void SetHandlesClipboardKeys(bool value) { FHandlesClipboardKeys = value; }

    // Every record of the dataset is selected.
    [[nodiscard]] bool AllRowsSelected() const;
    // The fields of the selected columns, in column order.
    [[nodiscard]] QStringList GetSelectedFieldNames() const;

private:
    bool FHandlesClipboardKeys = false;
};
