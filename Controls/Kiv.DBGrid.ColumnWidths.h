// The data grid's column widths without widgets: widths remembered by field name (they
// only grow within one set of fields), the margins learned from what the view paints,
// the layout that measures headers and the first 49 records, and the stretch column that
// takes the free width. The grid answers a small host interface; tests answer it with
// fixed measures. Main thread only.
#pragma once

#include "Kiv.Data.DataSet.h"

#include <QHash>
#include <QRect>
#include <QString>

#include <utility>
#include <vector>

// Widths in pixels remembered by field name (names compared without letter case).
class TColumnWidths
{
public:
    // True when a width was stored or the list cleared since the widths were last applied.
    bool Updated = true;

    [[nodiscard]] int Count() const { return int(FItems.size()); }
    // -1 for a name that is not in the list.
    [[nodiscard]] int IndexOf(const QString& fieldName) const;
    [[nodiscard]] const QString& Names(int index) const { return FItems.at(std::size_t(index)).first; }
    void Clear();
    [[nodiscard]] int GetWidths(int index) const { return FItems.at(std::size_t(index)).second; }
    void SetWidths(int index, int value) { FItems.at(std::size_t(index)).second = value; }
    // 0 for a name that is not in the list.
    [[nodiscard]] int GetWidthsByName(const QString& fieldName) const;
    // Replaces the width of a known name or appends the name; sets Updated.
    void SetWidthsByName(const QString& fieldName, int value);
    // Stores value only when it is wider than what is remembered.
    void UpdateWidth(const QString& fieldName, int value);

private:
    std::vector<std::pair<QString, int>> FItems;
};

// The margin between an outer and an inner rectangle's widths; 0 when below 0 or above
// 64, so an odd toolkit layout cannot blow the widths up.
[[nodiscard]] int LearnedMargin(int outerWidth, int innerWidth);

// Margins learned from painting (pixels, 0 until learned; they never shrink).
struct TColumnMargins
{
    int CellTextOverhead = 0;
    int CellEditOverhead = 0;
    int HeaderTextOverhead = 0;
};

// The sizes the layout works with, derived from the margins and the font.
struct TColumnSizes
{
    int CellTextMargin = 0;
    int CellMargin = 0;
    int HeaderMargin = 0;
    int WidestChar = 0;     // the width of "W"
    int MaxColumnWidth = 0; // 50 widths of "W"; 0 for no limit
    int BlobMinWidth = 0;   // 5 widths of "W", for Blob and Graphic columns
};

// widestChar is the width of "W" in the grid's font; showsEditButtons whether the view
// shows edit buttons (on the focused record or always); scrollArrowWidth the style's
// scroll-arrow width, added while no edit margin has been learned.
[[nodiscard]] TColumnSizes DeriveColumnSizes(const TColumnMargins& margins, int widestChar,
                                             bool showsEditButtons, int scrollArrowWidth);

// The visible fields' names, display names, types and sizes, NUL separated: a different
// signature is a different field set, whose remembered widths are forgotten.
[[nodiscard]] QString FieldsSignature(const TDataSet* dataSet);

// What the layout asks of the grid. Columns are the view's visible columns in order.
class IColumnLayoutHost
{
public:
    virtual ~IColumnLayoutHost() = default;
    [[nodiscard]] virtual bool HasView() const = 0;
    [[nodiscard]] virtual int ColumnCount() const = 0;
    // The column's field; null for a column without one.
    [[nodiscard]] virtual TField* ColumnField(int column) const = 0;
    [[nodiscard]] virtual int ColumnWidth(int column) const = 0;
    virtual void SetColumnWidth(int column, int width) = 0;
    // Removes every column when the field set changed; then, with dynamic columns and no
    // columns left, creates one per field of an active dataset (width 8).
    virtual void RebuildColumns(bool fieldSetChanged) = 0;
    [[nodiscard]] virtual bool ColumnAutoWidth() const = 0;
    // Text width in the grid's current font, pixels.
    [[nodiscard]] virtual int TextWidth(const QString& text) const = 0;
    [[nodiscard]] virtual bool ShowsEditButtons() const = 0;
    [[nodiscard]] virtual int ScrollArrowWidth() const = 0;
    [[nodiscard]] virtual int ClientWidth() const = 0;
    // 0 when the indicator column is not shown.
    [[nodiscard]] virtual int IndicatorWidth() const = 0;
    // The NULL label's text ("(null)", or empty while NULL values are not shown).
    [[nodiscard]] virtual QString NullLabelText() const = 0;
    // The owner's text for a blob-like field's value (the blob-text event with needText
    // true); false when the owner does not handle it.
    virtual bool OwnerBlobText(TField* field, const TVariant& value, QString& text) = 0;
    // ApplyWidthsLater once, 500 ms from now, however often asked meanwhile.
    virtual void ScheduleWidthApply() = 0;
};

// Records a layout reads to size the columns.
inline constexpr int ColumnSampleRecords = 49;

// One grid's widths and measuring state.
class TColumnLayout
{
public:
    explicit TColumnLayout(IColumnLayoutHost& host) : FHost(host) {}

    [[nodiscard]] TColumnWidths& Widths() { return FWidths; }
    [[nodiscard]] const TColumnWidths& Widths() const { return FWidths; }
    [[nodiscard]] const TColumnMargins& Margins() const { return FMargins; }
    [[nodiscard]] int WidestCharWidth() const { return FWidestCharWidth; }
    // The font changed: measure "W" again at the next layout.
    void FontChanged() { FWidestCharWidth = 0; }
    [[nodiscard]] int StretchColumn() const { return FStretchColumn; }
    void SetStretchColumn(int value) { FStretchColumn = value; }
    [[nodiscard]] int StretchNaturalWidth() const { return FStretchNaturalWidth; }
    [[nodiscard]] bool Adjusting() const { return FAdjusting; }
    [[nodiscard]] bool WidthApplyPending() const { return FWidthApplyPending; }
    [[nodiscard]] TColumnSizes Sizes() const;

    // The column layout: remembers the columns' widths, rebuilds the columns when the
    // field set changed, measures header texts and the first 49 records (read through a
    // read scope: the cursor stays, no event fires) unless columns size themselves, and
    // applies the widths. Does nothing while a layout runs or the dataset is editing or
    // inserting (false then). Raises what the dataset raises; the state is sound after.
    bool AdjustColumnLayout(TDataSet* dataSet);
    // Raises the remembered width of the column to fit text (forced: an owner's blob
    // text, measured as it is) and asks for a delayed apply.
    void MeasureColumnText(int column, const QString& text, bool forced);
    // Writes the remembered widths into the columns (the stretch column filling the free
    // width) when something changed.
    void ApplyColumnWidths();
    // The delayed apply's turn.
    void ApplyWidthsLater();
    // The grid was resized: the stretch column follows the client width.
    void Resized();

    // Raise the learned margins from what was painted; true when one grew, and the grid
    // queues a layout. The edit rectangle counts only when it is not empty and lies
    // horizontally within the cell.
    bool LearnCellMargins(const QRect& cell, const QRect& textArea, const QRect& editArea);
    bool LearnHeaderMargin(const QRect& header, const QRect& textArea);

private:
    [[nodiscard]] QString HeaderFieldText(TField* field);
    [[nodiscard]] QString SampleRecordText(TField* field, bool& forced);
    void MeasureHeaders(const TColumnSizes& sizes);
    void SampleRecords(TDataSet* dataSet);
    // The text's width, or a width of at least limit when it is wider than that (limit 0:
    // always the whole width).
    [[nodiscard]] int TextWidthUpTo(const QString& text, int limit) const;
    // True when the column's remembered width is the widest a text may make it: measuring
    // more of its texts changes nothing.
    [[nodiscard]] bool AtWidest(const TField* field, const TColumnSizes& sizes, bool stretch,
                                int current) const;
    // The host's width of text; during a layout each text is measured once.
    [[nodiscard]] int TextWidth(const QString& text) const;
    [[nodiscard]] int StretchWidth(int clientWidth) const;

    IColumnLayoutHost& FHost; // the grid, which owns this layout
    TColumnWidths FWidths;
    TColumnMargins FMargins;
    QString FFieldsSignature;
    // The columns' field names as of the last rebuild: the host's field pointers may belong to a
    // dataset that was closed since, so the widths are remembered by these.
    std::vector<QString> FColumnNames;
    int FWidestCharWidth = 0;
    int FStretchColumn = -1;
    int FStretchNaturalWidth = 0;
    bool FAdjusting = false;
    bool FWidthApplyPending = false;
    // Widths measured during the running layout: headers and repeated values (types,
    // defaults, flags) would otherwise be shaped once per sampled record.
    mutable QHash<QString, int> FLayoutTextWidths;
};
