/*
 * Carries out copy, delete and paste on the grid's dataset for the rows and columns selected in
 * the grid. Selected record numbers are first turned into bookmarks, which copy hands to the
 * clipboard writer and delete visits one by one. An empty list has its own meaning in each: every
 * row for copy, the current record for delete. Deleting several rows of an SQL dataset runs in a
 * savepoint, so it is all or nothing.
 */
#include "Kiv.DBGrid.h"

#include "Kiv.DBGrid.Savepoint.h"

#include "Kiv.ClipData.h"
#include "Kiv.Data.DataSet.h"
#include "Kiv.Data.Fields.h"
#include "Kiv.DataSet.h"
#include "Kiv.SQLite3.SQLDataSet.h"
#include "Kiv.System.SysUtils.h"

#include "Kiv.UI.Dialogs.Intf.h"

TBookmarkArray GetSelectedBookmarks(TKivDBGridDX* grid)
{
    TBookmarkArray bookmarks;
    TDataSet* ds = grid ? grid->DataSet() : nullptr;
    if (!ds)
        return bookmarks;
    auto* store = dynamic_cast<TDLDataSet*>(ds);
    const int saved = ds->RecNo();
    bool moved = false;
    {
        const TControlsDisabled disabled(ds);
        for (const TKivRecNoRange& range : grid->Selection()) {
            // Both ends belong to the range: 3 to 5 gives three bookmarks.
            for (int recNo = range.First; recNo <= range.Last; ++recNo) {
                // A record the store holds gives its bookmark in place; others are visited.
                TBookmark bookmark = store ? store->GetBookmarkForRecNo(recNo) : TBookmark();
                if (bookmark.isEmpty()) {
                    ds->SetRecNo(recNo);
                    moved = true;
                    // The dataset did not land on the wanted record, so its bookmark would belong
                    // to another one.
                    if (ds->RecNo() != recNo)
                        continue;
                    bookmark = ds->GetBookmark();
                }
                bookmarks.push_back(std::move(bookmark));
            }
        }
        if (moved && saved > 0)
            ds->SetRecNo(saved);
    }
    return bookmarks;
}

bool TKivDBGrid::AllRowsSelected() const
{
    TDataSet* ds = DataSet();
    // The count above zero keeps an empty dataset, where 0 equals 0, from passing as fully
    // selected.
    return ds && ds->RecordCount() > 0 && GetSelectedCount() == ds->RecordCount();
}

QStringList TKivDBGrid::GetSelectedFieldNames() const
{
    QStringList names;
    for (const int column : SelectedColumns())
        if (column >= 0 && column < int(Columns().size()) && Columns()[std::size_t(column)])
            names.append(Columns()[std::size_t(column)]->FieldName());
    return names;
}

void TKivDBGrid::CopySelection(const QString& clipboardFormat, const QStringList* extraFieldNames,
                               IClipboard& clipboard)
{
    TDataSet* ds = DataSet();
    if (!ds)
        return;
    // All rows go without bookmarks: the writer then walks the dataset instead of jumping.
    const TBookmarkArray bookmarks = AllRowsSelected() ? TBookmarkArray() : GetSelectedBookmarks(this);
    QStringList names = GetSelectedFieldNames();
    if (extraFieldNames && !extraFieldNames->isEmpty()) {
        // Every field the grid could show: the dataset's hidden key fields are its own.
        if (names.isEmpty())
            for (int i = 0; i < ds->FieldCount(); ++i)
                if (ds->Fields(i)->Visible())
                    names.append(ds->Fields(i)->FieldName());
        // Compared without case: columns Id and Name with extras ID and Code give Id, Name and
        // Code.
        for (const QString& extra : *extraFieldNames)
            if (!names.contains(extra, Qt::CaseInsensitive))
                names.append(extra);
    }
    // An empty list is passed as null, which stands for every field.
    CopyGridSelection(ds, bookmarks, names.isEmpty() ? nullptr : &names, clipboardFormat, clipboard);
}

void TKivDBGrid::DeleteSelectedRows()
{
    TDataSet* ds = DataSet();
    if (!ds || !ds->CanModify())
        return;
    // Bookmarks are taken before the first deletion, since record numbers shift as rows go.
    const TBookmarkArray bookmarks = GetSelectedBookmarks(this);
    const TControlsDisabled disabled(ds);
    if (bookmarks.empty()) {
        if (!ds->IsEmpty())
            ds->Delete();
        return;
    }
    const auto deleteAll = [&] {
        for (const TBookmark& bookmark : bookmarks) {
            if (!ds->BookmarkValid(bookmark))
                continue;
            ds->GotoBookmark(bookmark);
            ds->Delete();
        }
    };
    auto* sql = dynamic_cast<TDLSQLDataSet*>(ds);
    // A single deletion needs no grouping, and without an SQL dataset and its connection there is
    // nothing to open a savepoint on.
    if (bookmarks.size() == 1 || !sql || !sql->Database()) {
        deleteAll();
        return;
    }
    // Several rows are one change: a row the database refuses keeps every row.
    try {
        RunInSavepoint(sql->Database(), QStringLiteral("dorvane_delete_rows"), deleteAll);
    } catch (...) {
        try {
            // The dataset may already have dropped rows that the rollback restored, so it is read
            // again before the error goes on.
            ds->Refresh();
        } catch (const std::exception&) {
            // The refusal is the error to report.
        }
        throw;
    }
}

void TKivDBGrid::PromptDeleteSelectedRows()
{
    TDataSet* ds = DataSet();
    if (!ds || !ds->CanModify() || ds->IsEmpty())
        return;
    const int count = GetSelectedCount();
    // With 0 or 1 selected the singular question fits, as the deletion then takes one record.
    const QString question = count > 1 ? Format(QStringLiteral("Delete the %d selected records?"), {count})
                                       : QStringLiteral("Delete record?");
    if (ShowMessageDialog(question, mtConfirmation, {mbYes, mbNo}, 0) == 6)
        DeleteSelectedRows();
}

void TKivDBGrid::PasteData(const QString& clipboardFormat, bool mapFields, IClipboard& clipboard)
{
    PasteClipboardIntoDataSet(DataSet(), clipboardFormat, mapFields, OnMapFields, this, clipboard);
}
