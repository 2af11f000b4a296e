/*
 * Works out pixel widths for a grid's columns by measuring header texts and cell values through a
 * host interface, and keeps them in a list keyed by field name. A layout pass first saves the
 * widths the columns have now, then lets the host rebuild the columns, measures, and finally
 * writes the widths back. Texts measured outside a pass raise the same list and ask the host for
 * one delayed write. The list's Updated flag links the two halves: storing a width by name sets
 * it, and applying the widths does nothing until it is set. Margins learned from painted
 * rectangles feed the sizes used by later measurements.
 */
#include "Kiv.DBGrid.ColumnWidths.h"

#include "Kiv.DBGrid.CellText.h"

#include "Kiv.Data.Fields.h"
#include "Kiv.Data.Tools.h"
#include "Kiv.DataSet.ReadScope.h"
#include "Kiv.SQLite3.SQLDataSet.h"

#include "Kiv.System.ScopeExit.h"

#include <algorithm>

namespace {

constexpr int MaxLearnedMargin = 64;
// Applied to widths found from cell texts; header measuring has no such floor.
constexpr int MinColumnWidth = 24;
constexpr int MaxColumnChars = 50;
constexpr int BlobMinChars = 5;

// Margins only grow here, and the result tells the caller whether anything changed, so a repeated
// paint with the same rectangles reports false.
bool RaiseMargin(int& margin, int value)
{
    if (margin >= value)
        return false;
    margin = value;
    return true;
}

bool IsMemoType(TFieldType type)
{
    return type == ftMemo || type == ftWideMemo;
}

} // namespace

int TColumnWidths::IndexOf(const QString& fieldName) const
{
    const auto found = std::find_if(FItems.begin(), FItems.end(), [&fieldName](const auto& item) {
        // The comparison folds unit against unit, so names of other lengths never match:
        // testing the sizes first spares most of a layout's folding comparisons.
        return item.first.size() == fieldName.size() &&
               item.first.compare(fieldName, Qt::CaseInsensitive) == 0;
    });
    return found == FItems.end() ? -1 : int(found - FItems.begin());
}

void TColumnWidths::Clear()
{
    FItems.clear();
    Updated = true;
}

int TColumnWidths::GetWidthsByName(const QString& fieldName) const
{
    const int index = IndexOf(fieldName);
    return index < 0 ? 0 : GetWidths(index);
}

void TColumnWidths::SetWidthsByName(const QString& fieldName, int value)
{
    const int index = IndexOf(fieldName);
    if (index < 0)
        FItems.emplace_back(fieldName, value);
    else
        SetWidths(index, value);
    Updated = true;
}

// An unknown name reads as 0, so the first positive width is stored and a width of 0 or less never
// creates an entry.
void TColumnWidths::UpdateWidth(const QString& fieldName, int value)
{
    if (value > GetWidthsByName(fieldName))
        SetWidthsByName(fieldName, value);
}

int LearnedMargin(int outerWidth, int innerWidth)
{
    // Widths 100 and 94 give 6; 100 and 20 give 80, which is over the limit and counts as 0, so it
    // raises nothing.
    const int margin = outerWidth - innerWidth;
    return margin < 0 || margin > MaxLearnedMargin ? 0 : margin;
}

// With nothing learned and a "W" of 10 pixels, the cell text margin is 12, the cell margin 20, the
// header margin 28, the column limit 500 and the blob minimum 50. A learned edit overhead of 30
// lifts the cell margin to 38.
TColumnSizes DeriveColumnSizes(const TColumnMargins& margins, int widestChar, bool showsEditButtons,
                               int scrollArrowWidth)
{
    TColumnSizes sizes;
    sizes.CellTextMargin = std::max(margins.CellTextOverhead, 8) + 4;
    sizes.CellMargin = std::max(sizes.CellTextMargin, margins.CellEditOverhead) + 8;
    // The arrow width stands in for the edit button only until an edit overhead is learned; adding
    // both would count the button twice.
    if (showsEditButtons && margins.CellEditOverhead == 0)
        sizes.CellMargin += scrollArrowWidth;
    sizes.HeaderMargin = margins.HeaderTextOverhead > 0
                             ? std::max(sizes.CellTextMargin, margins.HeaderTextOverhead)
                             : sizes.CellTextMargin + 16;
    sizes.WidestChar = widestChar;
    sizes.MaxColumnWidth = widestChar > 0 ? MaxColumnChars * widestChar : 0;
    sizes.BlobMinWidth = BlobMinChars * std::max(widestChar, 0);
    return sizes;
}

QString FieldsSignature(const TDataSet* dataSet)
{
    QString signature;
    if (!dataSet)
        return signature;
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        const TField* field = dataSet->Fields(i);
        // Hidden fields are left out, so showing or hiding a field changes the signature just as
        // adding or removing one does.
        if (!field->Visible())
            continue;
        signature += u'\0' + field->FieldName() + u'\0' + field->DisplayName() + u'\0' +
                     QString::number(int(field->DataType())) + u'\0' + QString::number(field->Size());
    }
    return signature;
}

TColumnSizes TColumnLayout::Sizes() const
{
    const int widest = FWidestCharWidth > 0 ? FWidestCharWidth : FHost.TextWidth(QStringLiteral("W"));
    TColumnSizes sizes =
        DeriveColumnSizes(FMargins, widest, FHost.ShowsEditButtons(), FHost.ScrollArrowWidth());
    // Uses the stored "W" width rather than the fallback measured above, so the blob minimum stays
    // 0 after a font change until the next layout has measured "W".
    sizes.BlobMinWidth = BlobMinChars * std::max(FWidestCharWidth, 0);
    return sizes;
}

bool TColumnLayout::AdjustColumnLayout(TDataSet* dataSet)
{
    // Host calls made during a layout may lead back here; the inner call must not rebuild columns
    // the outer one is walking through.
    if (FAdjusting)
        return false;
    if (dataSet && (dataSet->State() == dsEdit || dataSet->State() == dsInsert))
        return false;
    FAdjusting = true;
    // Runs on every exit, exceptions included, so a failing dataset cannot leave layouts blocked.
    // The text widths go too, since they hold only for the font of this pass.
    const TScopeExit done([this]() noexcept {
        FAdjusting = false;
        FLayoutTextWidths.clear();
    });
    FWidestCharWidth = FHost.TextWidth(QStringLiteral("W"));

    // The host may have gained or lost columns since the last rebuild, so only positions present
    // in both lists are saved.
    const int known = std::min(FHost.ColumnCount(), int(FColumnNames.size()));
    // Must come before the rebuild, which may remove the columns. The stretch column is saved as 0
    // because its present width is the filled one; keeping that would hide its natural width from
    // the grow-only measuring below.
    for (int column = 0; column < known; ++column)
        FWidths.SetWidthsByName(FColumnNames[std::size_t(column)],
                                column == FStretchColumn ? 0 : FHost.ColumnWidth(column));
    // With no known columns the loop stores nothing, yet the rebuilt columns still need their
    // widths applied.
    FWidths.Updated = true;

    const QString signature = FieldsSignature(dataSet);
    int visibleFields = 0;
    if (dataSet)
        for (int i = 0; i < dataSet->FieldCount(); ++i)
            visibleFields += dataSet->Fields(i)->Visible() ? 1 : 0;
    const bool changed = FHost.ColumnCount() != visibleFields || signature != FFieldsSignature;
    FFieldsSignature = signature;
    FHost.RebuildColumns(changed);
    FColumnNames.clear();
    for (int column = 0; column < FHost.ColumnCount(); ++column) {
        const TField* field = FHost.ColumnField(column);
        FColumnNames.push_back(field && field->Visible() ? field->FieldName() : QString());
    }

    if (!dataSet || !dataSet->Active() || !FHost.HasView())
        return true;
    // Widths only grow, so those of the former field set would otherwise keep same-named columns
    // too wide.
    if (changed)
        FWidths.Clear();
    if (!FHost.ColumnAutoWidth()) {
        MeasureHeaders(Sizes());
        SampleRecords(dataSet);
    }
    // Taken after measuring and before applying, because applying overwrites the stretch column's
    // entry with its filled width.
    if (FStretchColumn >= 0 && FStretchColumn < FHost.ColumnCount())
        if (const TField* field = FHost.ColumnField(FStretchColumn))
            FStretchNaturalWidth = FWidths.GetWidthsByName(field->FieldName());
    ApplyColumnWidths();
    return true;
}

// Gives the value of the field as it reads now, not its name, so header measuring also covers that
// value. The owner's blob text comes first, then the SQL dataset's own display value.
QString TColumnLayout::HeaderFieldText(TField* field)
{
    if (!field)
        return {};
    QString text;
    if (IsBlobLikeField(field) && FHost.OwnerBlobText(field, field->AsVariant(), text))
        return text;
    if (const auto* sql = dynamic_cast<const TDLSQLDataSet*>(field->DataSet()))
        return sql->GetActualDisplayValue(field);
    const TFieldType type = field->DataType();
    if (type == ftDate || type == ftTime || type == ftDateTime || IsMemoType(type))
        return field->AsString();
    return field->DisplayText();
}

QString TColumnLayout::SampleRecordText(TField* field, bool& forced)
{
    forced = false;
    QString text;
    // The forced flag makes MeasureColumnText measure this text even for a blob type, whose text
    // it would otherwise drop.
    if (IsBlobLikeField(field) && FHost.OwnerBlobText(field, field->AsVariant(), text)) {
        forced = true;
        return text;
    }
    // Only non-blob fields take the NULL label; when the label is empty, the ordinary text is used
    // instead.
    if (!BlobFieldTypes.Contains(field->DataType()) && field->IsNull()) {
        const QString nullText = FHost.NullLabelText();
        if (!nullText.isEmpty())
            return nullText;
    }
    if (const TDLSQLDataSet* sql = AsSQLDataSet(field->DataSet()))
        return sql->GetActualDisplayValue(field);
    return field->AsString();
}

void TColumnLayout::MeasureHeaders(const TColumnSizes& sizes)
{
    for (int column = 0; column < FHost.ColumnCount(); ++column) {
        TField* field = FHost.ColumnField(column);
        if (!field)
            continue;
        // A value text of 30 with cell margin 20 gives 50, a name of 60 with header margin 28
        // gives 88, so the column asks for 88. The limit is applied after the blob minimum and
        // wins over it.
        int w = std::max(TextWidth(LongestLine(HeaderFieldText(field))) + sizes.CellMargin,
                         TextWidth(field->DisplayName()) + sizes.HeaderMargin);
        if (field->DataType() == ftBlob || field->DataType() == ftGraphic)
            w = std::max(w, sizes.BlobMinWidth);
        if (sizes.MaxColumnWidth > 0)
            w = std::min(w, sizes.MaxColumnWidth);
        FWidths.UpdateWidth(field->FieldName(), w);
    }
}

void TColumnLayout::SampleRecords(TDataSet* dataSet)
{
    auto* dl = dynamic_cast<TDLDataSet*>(dataSet);
    if (!dl)
        return;
    const TColumnSizes sizes = Sizes();
    for (int recNo = 1; recNo <= ColumnSampleRecords; ++recNo) {
        // Record numbers start at 1, and the first scope that is not active ends the sampling, so
        // a short dataset is read only as far as it goes.
        const TDLReadScope scope(dl, recNo);
        if (!scope.Active())
            break;
        for (int column = 0; column < FHost.ColumnCount(); ++column) {
            TField* field = FHost.ColumnField(column);
            // Checked before the value is fetched, so a column that cannot grow further costs no
            // text conversion or measuring.
            if (!field || AtWidest(field, sizes, column == FStretchColumn, FHost.ColumnWidth(column)))
                continue;
            bool forced = false;
            const QString text = SampleRecordText(field, forced);
            MeasureColumnText(column, text, forced);
        }
    }
}

// The column is never wider than its limit, so a long text's first characters tell: a 64 KiB
// value is measured by a few hundred of them instead of being shaped whole.
int TColumnLayout::TextWidthUpTo(const QString& text, int limit) const
{
    if (limit > 0) {
        // Tries prefixes of 64, 256, 1024 and so on. With a limit of 480 and characters 10 pixels
        // wide, the first prefix measures 640 and ends the search.
        for (qsizetype length = 64; length < text.size(); length *= 4) {
            // A cut between the halves of a surrogate pair would measure a broken character, so
            // the prefix takes in the second half; the loop condition guarantees there is one more
            // unit.
            if (text.at(length - 1).isHighSurrogate())
                ++length;
            const int width = TextWidth(text.left(length));
            if (width >= limit)
                return width;
        }
    }
    return TextWidth(text);
}

int TColumnLayout::TextWidth(const QString& text) const
{
    // Outside a layout the font may change between calls, so nothing is remembered then.
    if (!FAdjusting)
        return FHost.TextWidth(text);
    if (const auto known = FLayoutTextWidths.constFind(text); known != FLayoutTextWidths.constEnd())
        return *known;
    const int width = FHost.TextWidth(text);
    FLayoutTextWidths.insert(text, width);
    return width;
}

bool TColumnLayout::AtWidest(const TField* field, const TColumnSizes& sizes, bool stretch, int current) const
{
    if (sizes.MaxColumnWidth <= 0)
        return false;
    // An ordinary column already wider than the limit keeps its width, so at a limit of 500 and a
    // current 620 the remembered width must reach 620. The stretch column's current width is only
    // its fill and is ignored.
    const int widest = stretch ? sizes.MaxColumnWidth : std::max(sizes.MaxColumnWidth, current);
    return FWidths.GetWidthsByName(field->FieldName()) >= widest;
}

void TColumnLayout::MeasureColumnText(int column, const QString& text, bool forced)
{
    if (FHost.ColumnAutoWidth() || column < 0 || column >= FHost.ColumnCount())
        return;
    const TField* field = FHost.ColumnField(column);
    if (!field)
        return;
    const TColumnSizes sizes = Sizes();
    const bool stretch = column == FStretchColumn;
    const int current = FHost.ColumnWidth(column);
    if (AtWidest(field, sizes, stretch, current))
        return;
    QString measured = text;
    if (!forced) {
        const TFieldType type = field->DataType();
        // Booleans and non-memo blobs are sized by their header alone unless the owner supplied
        // the text.
        if ((BlobFieldTypes.Contains(type) && !IsMemoType(type)) || type == ftBoolean)
            measured.clear();
        else if (type == ftCurrency)
            measured = u'$' + text;
    }
    measured = LongestLine(measured);
    const QString header = field->DisplayName();
    if (FWidestCharWidth > 0) {
        // Counts each character as a "W" to avoid measuring: 12 characters of 10 pixels plus a
        // margin of 28 make 148, so a column at 150 is taken as wide enough. Its width is still
        // remembered, so a later apply does not narrow it.
        const int estimate = int(std::max(measured.size(), header.size())) * FWidestCharWidth;
        if (current >= estimate + std::max(sizes.CellMargin, sizes.HeaderMargin)) {
            if (!stretch)
                FWidths.UpdateWidth(field->FieldName(), current);
            return;
        }
    }
    // The text may take the limit less the cell margin, 480 for 500 and 20. It is kept at 1 or
    // more because 0 would mean no limit to TextWidthUpTo.
    const int widest = sizes.MaxColumnWidth > 0 ? std::max(1, sizes.MaxColumnWidth - sizes.CellMargin) : 0;
    int w =
        std::max(TextWidthUpTo(measured, widest) + sizes.CellMargin, TextWidth(header) + sizes.HeaderMargin);
    if (sizes.MaxColumnWidth > 0)
        w = std::min(w, sizes.MaxColumnWidth);
    w = std::max(w, MinColumnWidth);
    // Comes after the cap, so a column already widened past the limit is not pulled back.
    if (w < current && !stretch)
        w = current;
    FWidths.UpdateWidth(field->FieldName(), w);
    // The pending flag keeps a run of measured cells down to one request until ApplyWidthsLater
    // clears it.
    if (FWidths.Updated && !FWidthApplyPending) {
        FWidthApplyPending = true;
        FHost.ScheduleWidthApply();
    }
}

void TColumnLayout::ApplyWidthsLater()
{
    FWidthApplyPending = false;
    ApplyColumnWidths();
}

// Returns -1 when another column has no width yet or nothing usable results, and the caller then
// leaves the entry alone. With a client width of 900 and 520 used, a natural width of 400 is cut
// to 300 and the free 380 is returned. With 720 used only 180 is free, so 300 is returned and the
// columns run past the client area.
int TColumnLayout::StretchWidth(int clientWidth) const
{
    int used = FHost.IndicatorWidth();
    for (int column = 0; column < FHost.ColumnCount(); ++column) {
        if (column == FStretchColumn)
            continue;
        const TField* field = FHost.ColumnField(column);
        const int width = FWidths.GetWidthsByName(field ? field->FieldName() : QString());
        if (width <= 0)
            return -1;
        used += width;
    }
    const int natural = std::min(FStretchNaturalWidth, clientWidth / 3);
    if (natural < clientWidth - used)
        return clientWidth - used;
    return natural > 0 ? natural : -1;
}

void TColumnLayout::ApplyColumnWidths()
{
    // Without a view the flag stays set, so the widths are still applied by a later call.
    if (!FWidths.Updated || !FHost.HasView())
        return;
    const int clientWidth = FHost.ClientWidth();
    if (FStretchColumn >= 0 && FStretchColumn < FHost.ColumnCount() && clientWidth > 0) {
        const TField* field = FHost.ColumnField(FStretchColumn);
        if (const int width = StretchWidth(clientWidth); width >= 0)
            FWidths.SetWidthsByName(field ? field->FieldName() : QString(), width);
    }
    for (int column = 0; column < FHost.ColumnCount(); ++column) {
        const TField* field = FHost.ColumnField(column);
        FHost.SetColumnWidth(column, FWidths.GetWidthsByName(field ? field->FieldName() : QString()));
    }
    // Cleared last, because storing the stretch width above sets it again.
    FWidths.Updated = false;
}

void TColumnLayout::Resized()
{
    if (FStretchColumn < 0 || !FHost.HasView())
        return;
    // No stored width changed, so without this the apply would return at once.
    FWidths.Updated = true;
    ApplyColumnWidths();
}

bool TColumnLayout::LearnCellMargins(const QRect& cell, const QRect& textArea, const QRect& editArea)
{
    bool grew = RaiseMargin(FMargins.CellTextOverhead, LearnedMargin(cell.width(), textArea.width()));
    if (!editArea.isEmpty() && editArea.left() >= cell.left() && editArea.right() <= cell.right())
        grew = RaiseMargin(FMargins.CellEditOverhead, LearnedMargin(cell.width(), editArea.width())) || grew;
    return grew;
}

// The first learned value also ends the default of 16 extra pixels in DeriveColumnSizes, so the
// header margin can become smaller than it was before learning.
bool TColumnLayout::LearnHeaderMargin(const QRect& header, const QRect& textArea)
{
    return RaiseMargin(FMargins.HeaderTextOverhead, LearnedMargin(header.width(), textArea.width()));
}
