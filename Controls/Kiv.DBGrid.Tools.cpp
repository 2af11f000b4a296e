/*
 * Writes one value into the selected cells of a grid and walks the widget tree around grids. The
 * searches downwards go through children depth first and do not enter a grid, while those upwards
 * follow parents and treat a view panel as the border. Both meet in the test for several grids,
 * which climbs to the panel and then counts inside it. The cell writing collects bookmarks and
 * field names first, then edits record by record in a savepoint.
 */
#include "Kiv.DBGrid.Tools.h"

#include "Kiv.DBGrid.Savepoint.h"

#include "Kiv.Data.DataSet.h"
#include "Kiv.Data.Fields.h"
#include "Kiv.UI.ViewPanel.Vcl.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

bool IsViewPanel(const QWidget* widget)
{
    return qobject_cast<const TViewPanel*>(widget) != nullptr;
}

// Counts into count and answers whether the limit was reached.
bool CountInto(QWidget* container, int limit, int& count)
{
    for (QObject* child : container->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget)
            continue;
        if (qobject_cast<TKivDBGrid*>(widget)) {
            // count is shared by the whole recursion, so reaching the limit in a deep branch
            // unwinds every level at once.
            if (++count >= limit)
                return true;
        } else if (CountInto(widget, limit, count)) {
            return true;
        }
    }
    return false;
}

} // namespace

void GetTargetFieldNames(TKivDBGridDX* grid, QStringList& names)
{
    const qsizetype before = names.size();
    for (const int column : grid->SelectedColumns())
        if (column >= 0 && column < int(grid->Columns().size()) && grid->Columns()[std::size_t(column)])
            names.append(grid->Columns()[std::size_t(column)]->FieldName());
    // Compared with the size on entry, since names may arrive filled: two names in and none added
    // still fall back to the selected field.
    if (names.size() == before && grid->SelectedField())
        names.append(grid->SelectedField()->FieldName());
}

void SetSelectedCellsValue(TKivDBGridDX* grid, TDLSQLiteDatabase* database, const TVariant& value)
{
    TDataSet* ds = grid ? grid->DataSet() : nullptr;
    if (!ds || !grid->View() || !database)
        return;
    const TBookmarkArray bookmarks = GetSelectedBookmarks(grid);
    QStringList names;
    GetTargetFieldNames(grid, names);
    if (names.isEmpty())
        return;
    const TControlsDisabled disabled(ds);
    try {
        RunInSavepoint(
            database, QStringLiteral("dorvane_set_cells"),
            [&] {
                for (const TBookmark& bookmark : bookmarks) {
                    ds->GotoBookmark(bookmark);
                    ds->Edit();
                    for (const QString& name : names)
                        ds->FieldByName(name)->SetAsVariant(value);
                    ds->Post();
                }
            },
            [&] {
                // Runs before the rollback, so the refused record's edit is dropped first; an
                // error outside an edit has nothing to cancel.
                if (ds->State() == dsEdit)
                    ds->Cancel();
            });
    } catch (...) {
        // The rows written before the refusal are back as they were: show them so.
        try {
            ds->Refresh();
        } catch (const std::exception&) {
            // The refusal is the error to report.
        }
        throw;
    }
}

TKivDBGrid* FindFirstGrid(QWidget* container)
{
    if (!container)
        return nullptr;
    for (QObject* child : container->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget)
            continue;
        if (auto* grid = qobject_cast<TKivDBGrid*>(widget))
            return grid;
        if (TKivDBGrid* grid = FindFirstGrid(widget))
            return grid;
    }
    return nullptr;
}

void FocusFirstGrid(QWidget* container)
{
    TKivDBGrid* grid = FindFirstGrid(container);
    // Only the first grid is tried: when it cannot take the focus, the focus stays where it is.
    if (grid && grid->View() && grid->View()->isEnabled() && grid->View()->isVisible() &&
        grid->View()->focusPolicy() != Qt::NoFocus)
        grid->View()->setFocus();
}

QWidget* FindEnclosingViewPanel(QWidget* control)
{
    QWidget* top = control;
    for (QWidget* widget = control; widget; widget = widget->parentWidget()) {
        if (IsViewPanel(widget))
            return widget;
        top = widget;
    }
    // Without a panel on the way, top is the last widget visited, which has no parent.
    return top;
}

QGroupBox* FindGridGroupBox(QWidget* control)
{
    for (QWidget* widget = control; widget; widget = widget->parentWidget()) {
        if (IsViewPanel(widget))
            return nullptr;
        if (auto* box = qobject_cast<QGroupBox*>(widget))
            return box;
    }
    return nullptr;
}

int CountGrids(QWidget* container, int limit)
{
    int count = 0;
    if (container && limit > 0)
        CountInto(container, limit, count);
    return count;
}

bool GridGroupBoxHasSeveralGrids(QWidget* grid)
{
    // The limit of 2 ends the count at the second grid, as more would not change the answer.
    return grid && CountGrids(FindEnclosingViewPanel(grid), 2) >= 2;
}

bool IsGridEditorFocused()
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !(qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
                    qobject_cast<QPlainTextEdit*>(focus)))
        return false;
    QWidget* viewport = focus->parentWidget();
    auto* view = viewport ? dynamic_cast<TKivGridDBTableView*>(viewport->parentWidget()) : nullptr;
    // Qt's item views parent a cell editor to their viewport, so the chain is editor, viewport,
    // view; the comparison rules out other children of the view.
    return view && view->viewport() == viewport;
}
