// Small routines around the grids that the shell and the views call: one value into every
// selected cell inside a savepoint, finding and focusing the grids of a view, and whether
// a grid's cell editor has the keyboard. Main thread only.
#pragma once

#include "Kiv.DBGrid.h"

#include "Kiv.System.Variants.h"

#include <QStringList>
#include <QWidget>

class QGroupBox;
class TDLSQLiteDatabase;

// Sets value into the target fields (GetTargetFieldNames) of every selected record inside
// the savepoint "dorvane_set_cells". A refused record cancels its edit, undoes the records
// before it, refreshes the dataset and raises the error. Nothing without grid, database
// or dataset, and nothing (no savepoint) when there is no target field.
void SetSelectedCellsValue(TKivDBGridDX* grid, TDLSQLiteDatabase* database, const TVariant& value);
// The fields of the selected columns in column order, else the grid's selected field.
void GetTargetFieldNames(TKivDBGridDX* grid, QStringList& names);

// The first TKivDBGrid among the container's children, depth first in child order; a grid
// is not searched inside. Null when there is none.
[[nodiscard]] TKivDBGrid* FindFirstGrid(QWidget* container);
// Focuses the first grid's view when it can take the focus.
void FocusFirstGrid(QWidget* container);
// The nearest view panel from control up (the control itself included), else the topmost
// parent; null for null. A view panel is a TViewPanel.
[[nodiscard]] QWidget* FindEnclosingViewPanel(QWidget* control);
// The first group box from control up that comes before a view panel; null otherwise.
[[nodiscard]] QGroupBox* FindGridGroupBox(QWidget* control);
// The TKivDBGrid controls inside container (not inside grids), counted up to limit.
[[nodiscard]] int CountGrids(QWidget* container, int limit);
// Whether the grid's view panel holds two or more grids.
[[nodiscard]] bool GridGroupBoxHasSeveralGrids(QWidget* grid);
// Whether the focused widget is a text editor a grid opened in one of its cells.
[[nodiscard]] bool IsGridEditorFocused();
