// The grid's cells: reading records into the buffer, the item model over it, the delegate
// that paints and edits cells, and the table view that turns input into record moves.
#include "Kiv.DBGrid.DX.h"

#include "Kiv.Data.Blobs.h"
#include "Kiv.Data.ExceptionDisplay.h"
#include "Kiv.Data.Fields.h"
#include "Kiv.Data.FloatField.h"
#include "Kiv.DataSet.ReadScope.h"
#include "Kiv.DataSet.h"
#include "Kiv.SQLite3.Database.h"
#include "Kiv.SQLite3.SQLDataSet.h"
#include "Kiv.System.Logging.h"
#include "Kiv.System.ScopeExit.h"
#include "Kiv.System.SysUtils.h"
#include "Kiv.System.Variants.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyleOptionButton>

#include <algorithm>
#include <optional>
#include <typeinfo>
#include <utility>

namespace {

// A drop-down cell editor that lets the column renew its entries as it opens.
class TKivGridComboEditor : public QComboBox
{
public:
    using QComboBox::QComboBox;

    // createEditor sets both fields after construction; Column is handed back to OnInitPopup, so
    // one callback can serve several columns. Without a callback the list opens as it was filled.
    int Column = 0;
    std::function<void(int column, QStringList& items)> OnInitPopup;

    void showPopup() override
    {
        if (OnInitPopup) {
            QStringList items;
            for (int i = 0; i < count(); ++i)
                items.append(itemText(i));
            // clear() would lose the chosen text, so it is kept here and looked up among the new
            // entries, where its position may differ.
            const QString current = currentText();
            OnInitPopup(Column, items);
            clear();
            addItems(items);
            setCurrentIndex(findText(current));
        }
        QComboBox::showPopup();
    }
};

// The types whose cells are chosen by their text: texts and numbers shown as text.
constexpr TFieldTypes TextLikeTypes{ftString,     ftFloat,    ftCurrency, ftMemo,
                                    ftWideString, ftLargeint, ftWideMemo};

// ReadCell decodes a picture for these kinds and IsReadOnlyEditor bars them from editing: a
// picture kind left out here would be drawn without its image and could open a text editor.
bool IsPictureEditor(TCellEditorKind kind)
{
    switch (kind) {
    case TCellEditorKind::JpegImage:
    case TCellEditorKind::PngImage:
    case TCellEditorKind::GifImage:
    case TCellEditorKind::TiffImage:
    case TCellEditorKind::BmpImage:
    case TCellEditorKind::IcoImage:
        return true;
    default:
        return false;
    }
}

// Cells whose editor shows a fixed or read-only text: nothing to type into.
bool IsReadOnlyEditor(TCellEditorKind kind)
{
    return kind == TCellEditorKind::BlobLabel || kind == TCellEditorKind::EmptyLabel ||
           kind == TCellEditorKind::BlobText || IsPictureEditor(kind);
}

// The text a currency cell is edited with: its amount ("12.5") with at least the column's
// decimal places ("12.50"). Digits beyond them stay, so opening the editor changes nothing.
QString CurrencyEditText(const QString& amount, int decimals)
{
    if (decimals <= 0 || amount.isEmpty())
        return amount;
    // For "12.5" and 2 decimals, point is 2 and present 4 - 2 - 1 = 1, so one zero is added. "7"
    // has no point and becomes "7.00"; "12.345" has three digits and stays.
    const qsizetype point = amount.indexOf(u'.');
    const qsizetype present = point < 0 ? 0 : amount.size() - point - 1;
    if (present >= decimals)
        return amount;
    return (point < 0 ? amount + u'.' : amount) + QString(decimals - present, u'0');
}

// Whether the field's text is the text of its value: the number classes that write
// their value as it is. Their cells take it from the value read once instead of reading
// the record again for the text.
bool TextIsValueText(const TField& field)
{
    // typeid asks for the exact class, so a class derived from one of these does not count: it may
    // write its text in its own way and is read through AsString.
    const std::type_info& type = typeid(field);
    return type == typeid(TLargeintField) || type == typeid(TIntegerField) || type == typeid(TDLFloatField) ||
           type == typeid(TFloatField) || type == typeid(TDLCurrencyField) || type == typeid(TCurrencyField);
}

// Whether the field shows its value's text too: the integer classes, which have no
// display form of their own, unless the program gives one.
bool DisplayIsValueText(const TField& field)
{
    const std::type_info& type = typeid(field);
    return !field.OnGetText && (type == typeid(TLargeintField) || type == typeid(TIntegerField));
}

// Whether the field is a memo of any class; the data layer's own classes, which make
// nearly every memo, are known by their exact type without the general cast.
bool IsMemoClass(const TField& field)
{
    const std::type_info& type = typeid(field);
    return type == typeid(TDLWideMemoField) || type == typeid(TDLMemoField) ||
           dynamic_cast<const TMemoField*>(&field);
}

// The record number a model row shows; 0 for a row the buffer does not hold.
int RecNoOfRow(TKivDBGridDX* grid, int row)
{
    const auto& records = grid->Controller().Records();
    return row >= 0 && row < int(records.size()) ? records[std::size_t(row)].RecNo : 0;
}

} // namespace

// --- Reading records -------------------------------------------------------------------

void TKivDBGridDX::ReadRecords(int top, int count, const std::function<void(int recNo)>& body)
{
    // Runs body for one record after another from top on, each inside its own TDLReadScope. The
    // first scope that is not active ends the loop, so fewer than count records may be read. An
    // std::exception, from body too, is logged and ends the loop without reaching the caller.
    auto* ds = dynamic_cast<TDLDataSet*>(DataSet());
    if (!ds || count <= 0)
        return;
    FLoading = true;
    try {
        for (int recNo = top; recNo < top + count; ++recNo) {
            const TDLReadScope scope(ds, recNo);
            if (!scope.Active())
                break;
            body(recNo);
        }
    } catch (const std::exception& e) {
        TLogging::Log(QStringLiteral("Grid could not read a record"), QString::fromUtf8(e.what()));
    }
    FLoading = false;
}

TCellTextContext TKivDBGridDX::TextContext() const
{
    // These settings are the same for a whole pass, so a caller can make the context once and give
    // it to ReadCell for many cells.
    TCellTextContext context;
    context.Sender = const_cast<TKivDBGridDX*>(this);
    context.NullText = FShowNullValues ? NullCellLabel : QString();
    context.MaxTextLength = EffectiveTextLength();
    context.OnGetBlobDisplayText = OnGetBlobDisplayText;
    return context;
}

// Gathers what ReadCell needs to know about a column and what does not change from record to
// record, so a loop asks it once. before is the source of another column: if both share a dataset,
// its SQL pointer is reused. A negative column is searched for in FColumns; a field not found
// there gets the index just past the last column.
TKivDBGridDX::TCellSource TKivDBGridDX::CellSource(TField* field, int column, const TCellSource* before) const
{
    TCellSource source;
    source.Column =
        column >= 0 ? column : int(std::find(FColumns.begin(), FColumns.end(), field) - FColumns.begin());
    source.DataSet = field->DataSet();
    source.SQL = before && before->DataSet == source.DataSet ? before->SQL : AsSQLDataSet(source.DataSet);
    source.MemoClass =
        (field->DataType() == ftMemo || field->DataType() == ftWideMemo) && IsMemoClass(*field);
    source.NumberClass = TextIsValueText(*field);
    // The Boolean class shows the text it is edited with: both come from the value read.
    source.BooleanClass = typeid(*field) == typeid(TBooleanField);
    return source;
}

// For a single cell, as after a post: the column facts and text settings are worked out anew on
// each call, which a loop over many cells should avoid.
TKivGridCell TKivDBGridDX::ReadCell(TField* field) const
{
    return ReadCell(field, CellSource(field, -1), TextContext());
}

// Builds one buffered cell from the record the field stands on. It reads the value, checks whether
// it is suspicious or binary, picks the editor kind, makes the display text, then the edit value
// and last the picture; later steps use the earlier results. An std::exception is logged and the
// cell comes back with what was set until then, so one unreadable value does not stop the others.
TKivGridCell TKivDBGridDX::ReadCell(TField* field, const TCellSource& source,
                                    const TCellTextContext& context) const
{
    TKivGridCell cell;
    try {
        TDLSQLDataSet* sql = source.SQL;
        const TVariant value = field->AsVariant();
        // A memo's text and display text are its value: copied out of the record once, not
        // once for each of them.
        const bool memoValue = source.MemoClass && !field->OnGetText && !value.IsNull();
        const bool numberValue = source.NumberClass;
        const bool booleanValue = source.BooleanClass;
        std::optional<QString> valueText; // made once for both the display and the edit text
        // Takes the text of a memo, number or Boolean from value and asks the field for the
        // others. A NULL number gives an empty text. The link test, the display and the edit text
        // may all call this, which is why valueText is kept.
        const auto fieldText = [&] {
            if (memoValue)
                return value.AsString();
            if (!numberValue && !booleanValue)
                return field->AsString();
            if (!valueText)
                valueText = booleanValue     ? TBooleanField::TextOf(value)
                            : value.IsNull() ? QString()
                                             : value.AsString();
            return *valueText;
        };
        const bool blobLike = IsBlobLikeField(field);
        QByteArray stored;
        // A blob-like field is never completed by key here: only its fit is asked.
        bool holdsBinary = false;
        // For fields that are not blob-like one call answers both questions: it sets
        // cell.Suspicious and tells whether the bytes in stored are to be the cell's value.
        if (sql && !blobLike)
            holdsBinary = sql->SuspiciousValueAsBytes(field, stored, cell.Suspicious);
        else
            cell.Suspicious = sql && sql->IsSuspiciousValue(field);
        // The field type decides how the editor kind is found. A type in none of the three
        // branches keeps the kind a new TKivGridCell starts with.
        if (blobLike || field->DataType() == ftGraphic) {
            TBlobCellFacts facts;
            facts.Field = field;
            facts.Value = value;
            facts.SQLDataSet = sql != nullptr;
            TDLRecData* record = nullptr;
            if (sql)
                sql->FindActiveRecData(record);
            facts.RecordHoldsNoData = !record || !record->GetHasData(field);
            facts.ShowImages = FShowImages;
            facts.MaxBlobSize = GlobalMaxBlobSize;
            cell.Editor = GetBlobCellProperties(context, facts);
        } else if (field->DataType() == ftBoolean) {
            cell.Editor = GetBooleanCellProperties(TGridRowKind::Record, field, cell.Suspicious);
        } else if (TextLikeTypes.Contains(field->DataType())) {
            TTextCellFacts facts;
            facts.Field = field;
            facts.HoldsBinary = holdsBinary;
            // Only a shown link changes the cell, and the scan reads the whole text.
            facts.HoldsLink = FShowHyperlinks && !holdsBinary && IsLinkText(fieldText());
            facts.ShowHyperlinks = FShowHyperlinks;
            const TKivColumnEditProperties* properties = EditProperties(source.Column);
            facts.UseNumericButtonEdit = properties && properties->NumericButtons;
            cell.Editor = GetTextCellProperties(facts);
        }
        // A BlobLabel cell is not marked NULL even if the value read is null, so data() treats it
        // as a cell with content.
        cell.IsNull = value.IsNull() && cell.Editor != TCellEditorKind::BlobLabel;
        cell.IsBlob = blobLike || holdsBinary;
        // A suspicious value gets its text from the SQL dataset, even for a number or memo.
        // Otherwise the text already read is used where it is also the display text, and
        // DisplayText is left for fields with a form of their own. An integer 42 without OnGetText
        // thus shows and edits the one text "42".
        const QString text =
            cell.Suspicious && sql ? sql->GetActualDisplayValue(field)
            : memoValue || (numberValue && DisplayIsValueText(*field)) || (booleanValue && !field->OnGetText)
                ? fieldText()
                : field->DisplayText();
        cell.Display = LabelCellText(cell.Editor, context, GetCellDisplayText(context, field, value, text));
        // Edit holds what an editor or the picture needs: bytes for binary, the variant for blobs,
        // the shown text for a suspicious value, else the field's text. For other NULL values it
        // is left as it was created.
        if (holdsBinary)
            cell.Edit = stored;
        else if (blobLike)
            cell.Edit = VariantToQVariant(value);
        else if (!value.IsNull() && cell.Suspicious)
            cell.Edit = text;
        else if (!value.IsNull()) {
            QString edit = fieldText();
            // Padded here and not in the delegate, so that setData compares with the same padded
            // form: a cell opened at "12.50" and left alone is not posted.
            if (field->DataType() == ftCurrency) {
                if (const TKivColumnEditProperties* properties = EditProperties(source.Column);
                    properties && properties->Currency)
                    edit = CurrencyEditText(edit, properties->DecimalPlaces);
            }
            cell.Edit = edit;
        }
        // Last, because it decodes the bytes just placed in Edit.
        if (IsPictureEditor(cell.Editor))
            ReadCellPicture(cell.Edit.toByteArray(), cell.Picture);
    } catch (const std::exception& e) {
        TLogging::Log(QStringLiteral("Grid could not read a cell"), QString::fromUtf8(e.what()));
    }
    return cell;
}

// --- The model -------------------------------------------------------------------------

TKivGridModel::TKivGridModel(TKivDBGridDX* grid) : QAbstractTableModel(grid), FGrid(grid) {}

// Rows are the buffered records, not the dataset's, so a row number is no record number; UserRole
// gives that one.
int TKivGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(FGrid->Controller().Records().size());
}

int TKivGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(FGrid->Columns().size());
}

QVariant TKivGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const auto& record = FGrid->Controller().Records()[std::size_t(index.row())];
    // A buffered record may have fewer cells than the grid has columns.
    if (index.column() >= int(record.Cells.size()))
        return {};
    const TKivGridCell& cell = record.Cells[std::size_t(index.column())];
    switch (role) {
    case Qt::DisplayRole:
        return IsCheckColumn(index.column()) ? QVariant() : QVariant(cell.Display);
    case Qt::CheckStateRole:
        if (!IsCheckColumn(index.column()))
            return {};
        if (cell.IsNull)
            return int(Qt::PartiallyChecked);
        return int(cell.Edit.toBool() ? Qt::Checked : Qt::Unchecked);
    case Qt::EditRole:
        return cell.IsNull ? QVariant() : cell.Edit;
    case Qt::UserRole:
        // The delegate and the view use this number to get from an index to its record through
        // Controller().Find.
        return record.RecNo;
    case Qt::TextAlignmentRole: {
        const TKivColumnEditProperties* properties = FGrid->EditProperties(index.column());
        // With no column settings a NULL or blob cell is centred and others answer nothing, which
        // leaves the default. If just the vertical part is set, the horizontal one becomes left,
        // since one value must carry both.
        Qt::Alignment horizontal = properties ? properties->Horizontal : Qt::Alignment();
        const Qt::Alignment vertical =
            properties && properties->Vertical ? properties->Vertical : Qt::Alignment(Qt::AlignVCenter);
        if (!horizontal && (cell.IsNull || cell.IsBlob))
            horizontal = Qt::AlignHCenter;
        if (!horizontal && !(properties && properties->Vertical))
            return {};
        return QVariant::fromValue(Qt::Alignment(horizontal ? horizontal : Qt::AlignLeft) | vertical);
    }
    case Qt::BackgroundRole: {
        // The suspicious highlight outranks a rule, and a rule the alternate row colour. A rule
        // with no background of its own lets the row colour through.
        if (cell.Suspicious && FGrid->HighlightSuspiciousValues())
            return SuspiciousCellBackground;
        if (const TKivCellFormatRule* rule = FGrid->CellFormatAt(index.column(), cell);
            rule && rule->BackgroundColor.isValid())
            return rule->BackgroundColor;
        const QColor alternate = FGrid->AlternateRowBackground(record.RecNo);
        return alternate.isValid() ? QVariant(alternate) : QVariant();
    }
    case Qt::ForegroundRole:
        if (cell.Suspicious && FGrid->HighlightSuspiciousValues())
            return SuspiciousCellText;
        if (const TKivCellFormatRule* rule = FGrid->CellFormatAt(index.column(), cell);
            rule && rule->TextColor.isValid())
            return rule->TextColor;
        if (cell.Editor == TCellEditorKind::RichText)
            return FGrid->palette().color(QPalette::Link);
        return {};
    case Qt::FontRole:
        if (const TKivCellFormatRule* rule = FGrid->CellFormatAt(index.column(), cell); rule && rule->Bold) {
            QFont bold = FGrid->View()->font();
            bold.setBold(true);
            return bold;
        }
        return {};
    default:
        return {};
    }
}

QVariant TKivGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return QString();
    const auto& columns = FGrid->Columns();
    if (section < 0 || section >= int(columns.size()))
        return {};
    QString text = columns[std::size_t(section)]->DisplayName();
    const auto& sorted = FGrid->SortColumns();
    // With several sort columns the arrow is followed by the column's place in the order, so the
    // second of two ends in 2. A single sort column gets the arrow alone.
    for (std::size_t i = 0; i < sorted.size(); ++i)
        if (sorted[i].Column == section) {
            text += sorted[i].Descending ? QStringLiteral(" \u25BC") : QStringLiteral(" \u25B2");
            if (sorted.size() > 1)
                text += QString::number(i + 1);
        }
    return text;
}

Qt::ItemFlags TKivGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const TField* field = FGrid->Columns()[std::size_t(index.column())];
    const auto& cell =
        FGrid->Controller().Records()[std::size_t(index.row())].Cells[std::size_t(index.column())];
    if (!FGrid->ReadOnly() && !field->ReadOnly() && !IsReadOnlyEditor(cell.Editor) &&
        !FGrid->ColumnProperties(index.column()).ReadOnly)
        // A check box is toggled in place; no text editor opens over it.
        result |= IsCheckColumn(index.column()) ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return result;
}

bool TKivGridModel::IsCheckColumn(int column) const
{
    return FGrid->ColumnProperties(column).Kind == TKivColumnProperties::TKind::CheckBox;
}

// A check mark is written as true or false, an editor's value as text, or as NULL when it is null.
// False means that the value was not posted.
bool TKivGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return false;
    if (role == Qt::CheckStateRole) {
        if (!IsCheckColumn(index.column()))
            return false;
        const bool checked = value.toInt() == int(Qt::Checked);
        return PostCell(index, [checked](TField& field) { field.SetAsBoolean(checked); });
    }
    if (role != Qt::EditRole)
        return false;
    {
        // This reference must not outlive the block: PostCell may reload the buffer and leave it
        // dangling.
        const TKivGridCell& cell = FGrid->Controller().CellAt(index.row(), index.column());
        if (value.toString() == cell.Edit.toString() && value.isNull() == cell.IsNull)
            return false; // nothing typed: nothing to post
    }
    return PostCell(index, [&value](TField& field) {
        if (value.isNull())
            field.SetAsVariant(TVariant::Null());
        else
            field.SetAsString(value.toString());
    });
}

// Moves the dataset to the row's record, edits it, lets write set the field and posts. If a step
// throws an std::exception, it is logged, an open edit is cancelled and the answer is false.
bool TKivGridModel::PostCell(const QModelIndex& index, const std::function<void(TField& field)>& write)
{
    TDataSet* ds = FGrid->DataSet();
    if (!ds)
        return false;
    const int recNo = RecNoOfRow(FGrid, index.row());
    TField* field = FGrid->Columns()[std::size_t(index.column())];
    const QString fieldName = field->FieldName();
    try {
        // Without the move the edit would land in whichever record the dataset stands on.
        if (ds->RecNo() != recNo)
            FGrid->FocusRecord(recNo, false, false);
        ds->Edit();
        write(*field);
        ds->Post();
    } catch (const std::exception& e) {
        TLogging::Log(QStringLiteral("Grid could not post the cell"), QString::fromUtf8(e.what()));
        if (ds->State() == dsEdit || ds->State() == dsInsert)
            ds->Cancel();
        return false;
    }
    // The post may have reloaded the buffer, or reopened the dataset with new fields (an
    // object dataset whose item announced the written value): the cell and its field are
    // looked up again, not kept.
    field = ds->FindField(fieldName);
    // ReadCell reads the current record, so the cell is refreshed only if the dataset still stands
    // on recNo; otherwise another record's value would go into this row.
    if (field && ds->RecNo() == recNo && index.row() < rowCount() && index.column() < columnCount())
        FGrid->Controller().CellAt(index.row(), index.column()) = FGrid->ReadCell(field);
    emit dataChanged(index, index);
    return true;
}

// Changes that need a full reset belong in change, between the two announcements. FResetting is
// set throughout, so that the view's resizeEvent can put off loading rows.
void TKivGridModel::Reset(const std::function<void()>& change)
{
    FResetting = true;
    const TScopeExit done([this]() noexcept { FResetting = false; });
    beginResetModel();
    change();
    endResetModel();
}

// Takes over new records without a reset, so indexes of kept rows stay valid. buffer must be the
// vector rowCount() counts, because its size has to change between the begin and end calls. From 5
// rows to 3, rows 3 and 4 are removed and 0 to 2 overwritten; from 3 to 5, 0 to 2 are overwritten
// and 3 and 4 inserted.
void TKivGridModel::Replace(std::vector<TKivGridRecord>& buffer, std::vector<TKivGridRecord>&& records)
{
    // Rows that go are removed while they still hold what they held, rows that come are
    // appended after the kept ones took their new records: each step is what it says.
    const int before = int(buffer.size());
    const int after = int(records.size());
    if (after < before) {
        beginRemoveRows({}, after, before - 1);
        buffer.resize(std::size_t(after));
        endRemoveRows();
    }
    const int kept = std::min(before, after);
    for (int row = 0; row < kept; ++row)
        buffer[std::size_t(row)] = std::move(records[std::size_t(row)]);
    // With no kept row or no column there is no valid corner index to announce.
    if (kept > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(kept - 1, columnCount() - 1));
    if (after > before) {
        beginInsertRows({}, before, after - 1);
        for (int row = before; row < after; ++row)
            buffer.push_back(std::move(records[std::size_t(row)]));
        endInsertRows();
    }
}

// --- The delegate ----------------------------------------------------------------------

TKivGridDelegate::TKivGridDelegate(TKivDBGridDX* grid) : QStyledItemDelegate(grid), FGrid(grid) {}

// Draws in layers: the cell through the style, a picture over it, then the edit button, and the
// focus frame on top. On the way it measures the text, so a column learns its width from the cells
// that were painted.
void TKivGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The view's own focus and selection states are replaced: its selection mode is NoSelection,
    // and IsCellSelected knows the grid's selected cells.
    opt.state &= ~QStyle::State_HasFocus;
    const int recNo = index.data(Qt::UserRole).toInt();
    if (FGrid->IsCellSelected(recNo, index.column()))
        opt.state |= QStyle::State_Selected;
    else
        opt.state &= ~QStyle::State_Selected;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : FGrid->style();
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    FGrid->LearnCellMargin(opt.rect, text);
    const auto* record = FGrid->Controller().Find(recNo);
    const TKivGridCell* cell = record && index.column() < int(record->Cells.size())
                                   ? &record->Cells[std::size_t(index.column())]
                                   : nullptr;
    if (cell && FGrid->AdjustColumnByText()) {
        // The painted text counts as shown; an empty one falls back to the value itself,
        // which only the read-only blob text forces wider.
        if (!opt.text.isEmpty())
            FGrid->MeasureColumnText(index.column(), opt.text, true);
        else
            FGrid->MeasureColumnText(index.column(), cell->IsNull ? QString() : cell->Edit.toString(),
                                     cell->Editor == TCellEditorKind::BlobText);
    }
    if (cell && !cell->Picture.isNull()) {
        // Without the text the style paints just the cell's ground. The picture is fitted inside a
        // one pixel margin, keeping its ratio: 200 x 100 in a cell of 52 x 22 has 50 x 20 to fill
        // and becomes 40 x 20, at the top left.
        opt.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        const QRect area = opt.rect.adjusted(1, 1, -1, -1);
        const QImage scaled =
            cell->Picture.scaled(area.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        painter->drawImage(area.topLeft(), scaled);
    } else {
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    }
    if (FGrid->CellShowsEditButton(recNo, index.column())) {
        QStyleOptionButton button;
        button.rect = TKivDBGridDX::EditButtonRect(opt.rect);
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        button.text = QStringLiteral("\u2026");
        button.palette = opt.palette;
        style->drawControl(QStyle::CE_PushButton, &button, painter, widget);
    }
    if (recNo == FGrid->FocusedRecNo() && index.column() == FGrid->View()->currentIndex().column()) {
        painter->save();
        painter->setPen(QPen(Qt::black, 1));
        painter->setBrush(Qt::NoBrush);
        // drawRect with a one pixel pen reaches a pixel past the right and bottom of its
        // rectangle, so both are drawn in by one to keep the frame inside the cell.
        painter->drawRect(opt.rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }
}

// A ComboBox column gets its list. Otherwise a value with a line break opens a multi-line editor,
// as a QLineEdit holds one line, and the rest a line editor. The text itself comes later, in
// setEditorData.
QWidget* TKivGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const
{
    (void)option;
    QWidget* editor;
    const TKivColumnProperties& properties = FGrid->ColumnProperties(index.column());
    if (properties.Kind == TKivColumnProperties::TKind::ComboBox) {
        auto* combo = new TKivGridComboEditor(parent);
        combo->setEditable(!properties.FixedList);
        combo->setMaxVisibleItems(properties.DropDownRows);
        combo->addItems(properties.Items);
        combo->Column = index.column();
        combo->OnInitPopup = properties.OnInitPopup;
        editor = combo;
    } else if (index.data(Qt::EditRole).toString().contains(u'\n'))
        editor = new QPlainTextEdit(parent);
    else
        editor = new QLineEdit(parent);
    editor->installEventFilter(const_cast<TKivGridDelegate*>(this));
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        // Column and grid are copied, as the index reference is gone when the slot runs.
        // textEdited reports typing but not setText, so filling the editor widens nothing.
        const int column = index.column();
        TKivDBGridDX* grid = FGrid;
        // What is typed widens the column, with room for one more character.
        connect(line, &QLineEdit::textEdited, line, [grid, column](const QString& text) {
            if (grid->AdjustColumnByText())
                grid->MeasureColumnText(column, text + QStringLiteral("1H"), false);
        });
    }
    return editor;
}

void TKivGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // The whole value, never the painted text: a cut text or the NULL label must not be
    // written back.
    const QString value = index.data(Qt::EditRole).toString();
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // Whole text and case must match. A value missing from a fixed list leaves nothing
        // selected (index -1), while an editable combo shows it as typed text.
        const int found = combo->findText(value, Qt::MatchFixedString | Qt::MatchCaseSensitive);
        if (found >= 0 || !combo->isEditable())
            combo->setCurrentIndex(found);
        else
            combo->setEditText(value);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(editor))
        plain->setPlainText(value);
    else if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setText(value);
}

bool TKivGridDelegate::eventFilter(QObject* object, QEvent* event)
{
    auto* editor = qobject_cast<QWidget*>(object);
    if (editor && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Page keys leave any editor, Up and Down just a QLineEdit: a multi-line editor needs them
        // to move between lines and a combo box to change its entry.
        const bool vertical =
            key->key() == Qt::Key_PageDown || key->key() == Qt::Key_PageUp ||
            (qobject_cast<QLineEdit*>(editor) && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down));
        if (vertical) {
            // The editor never sees the key: its value is posted and the rows move.
            emit commitData(editor);
            // The order is needed: setData finds the record by row, so the value has to be posted
            // before HandleNavigationKey moves the rows under it.
            emit closeEditor(editor, NoHint);
            try {
                FGrid->HandleNavigationKey(key);
            } catch (const std::exception& e) {
                TLogging::Log(QStringLiteral("Grid could not move"), QString::fromUtf8(e.what()));
            }
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

// --- The view --------------------------------------------------------------------------

TKivGridDBTableView::TKivGridDBTableView(TKivDBGridDX* grid) : QTableView(grid), FGrid(grid)
{
    // The grid scrolls by record number and keeps its own selection, so the view's vertical bar
    // and selection are switched off.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollMode(ScrollPerPixel);
    setSelectionMode(NoSelection);
    setWordWrap(true);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setFixedWidth(12);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    FEditTimer.setSingleShot(true);
    connect(&FEditTimer, &QTimer::timeout, this, [this] {
        // Time has passed since the click: the editor opens only if the pressed cell still exists
        // and is current, and nothing is being edited.
        if (FPressed.isValid() && FPressed == currentIndex() && state() != EditingState)
            edit(FPressed);
    });
}

bool TKivGridDBTableView::IsFilterRowFocused() const
{
    return FGrid->IsFilterRowFocused();
}

void TKivGridDBTableView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    // Rows are scrolled by the grid in record numbers; the view only scrolls sideways.
    QTableView::scrollTo(index, hint);
    // The base call may have shifted the rows too; the first buffered row must stay at the top of
    // the view.
    verticalScrollBar()->setValue(0);
}

void TKivGridDBTableView::keyPressEvent(QKeyEvent* event)
{
    FGrid->FireKey(FGrid->OnKeyDown, event);
    if (!event->text().isEmpty())
        FGrid->FireKey(FGrid->OnKeyPress, event);
    try {
        if (FGrid->HandleNavigationKey(event)) {
            event->accept();
            return;
        }
    } catch (const std::exception& e) {
        TLogging::Log(QStringLiteral("Grid could not move"), QString::fromUtf8(e.what()));
        // A failed move ends the key here, so the table view does not move its own current cell
        // for it.
        return;
    }
    QTableView::keyPressEvent(event);
}

void TKivGridDBTableView::keyReleaseEvent(QKeyEvent* event)
{
    FGrid->FireKey(FGrid->OnKeyUp, event);
    QTableView::keyReleaseEvent(event);
}

void TKivGridDBTableView::wheelEvent(QWheelEvent* event)
{
    // A usual notch is 120, and 120 / 40 = 3. Turning the wheel away from the user gives a
    // positive delta and so a smaller top record number.
    const int steps = event->angleDelta().y() / 40; // three rows a notch
    if (steps != 0)
        FGrid->SetTopRecNo(FGrid->TopRecNo() - steps);
    event->accept();
}

// A press is tried in turn as a click on the edit button, as one on empty space, and as a normal
// press on a cell, which may then follow a link. FPressed remembers the cell for
// mouseReleaseEvent.
void TKivGridDBTableView::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && event->button() == Qt::LeftButton) {
        const int recNo = index.data(Qt::UserRole).toInt();
        if (FGrid->CellShowsEditButton(recNo, index.column()) &&
            TKivDBGridDX::EditButtonRect(visualRect(index)).contains(event->position().toPoint())) {
            // Cleared so that the release after a button click does not start the in-place editor.
            FPressed = QPersistentModelIndex();
            event->accept();
            // The editors' errors are the user's to read, as from any command.
            try {
                FGrid->ClickEditButton(recNo, index.column());
            } catch (...) {
                HandleCurrentException();
            }
            return;
        }
    }
    FPressed = event->button() == Qt::LeftButton ? QPersistentModelIndex(index) : QPersistentModelIndex();
    if (event->button() == Qt::RightButton)
        setFocus(Qt::MouseFocusReason);
    if (!index.isValid() && event->button() == Qt::LeftButton && model()->rowCount() > 0) {
        // Below or beside the rows: the nearest row at or above the click.
        const int y = event->position().toPoint().y();
        int row = rowAt(y);
        // Steps up by 4 pixels until a row is hit: with rows ending at 90, a click at 100 tries
        // 100, 96, 92 and 88. If nothing is found, the last row is taken.
        for (int probe = y; row < 0 && probe >= 0; probe -= 4)
            row = rowAt(probe);
        if (row < 0)
            row = model()->rowCount() - 1;
        setFocus(Qt::MouseFocusReason);
        try {
            FGrid->FocusRecord(RecNoOfRow(FGrid, row));
        } catch (const std::exception& e) {
            TLogging::Log(QStringLiteral("Grid could not move"), QString::fromUtf8(e.what()));
        }
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
    if (index.isValid() && event->button() == Qt::LeftButton && FGrid->ShowHyperlinks()) {
        // The link is taken from Edit, not Display: the shown text may be cut, and the link is
        // needed whole.
        const auto* record = FGrid->Controller().Find(index.data(Qt::UserRole).toInt());
        if (record && record->Cells[std::size_t(index.column())].Editor == TCellEditorKind::RichText)
            FGrid->OpenLink(record->Cells[std::size_t(index.column())].Edit.toString());
    }
}

void TKivGridDBTableView::mouseReleaseEvent(QMouseEvent* event)
{
    QTableView::mouseReleaseEvent(event);
    if (std::exchange(FAfterDoubleClick, false))
        return; // the release that ends a double click is no click of its own
    const QModelIndex index = indexAt(event->position().toPoint());
    const bool plainClick = event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier;
    // The in-place editor opens just for a plain left click that was pressed and released on the
    // same editable cell.
    if (!plainClick || !FGrid->ImmediateEditor() || !index.isValid() || index != FPressed ||
        !(index.flags() & Qt::ItemIsEditable))
        return;
    const auto* record = FGrid->Controller().Find(index.data(Qt::UserRole).toInt());
    if (FGrid->ShowHyperlinks() && record &&
        record->Cells[std::size_t(index.column())].Editor == TCellEditorKind::RichText)
        return; // the click followed the link
    // Waits out the double click time: mouseDoubleClickEvent stops the timer, so a double click
    // does not open the editor first.
    FEditTimer.start(QApplication::doubleClickInterval());
}

// Qt sends press, release, double click, release. The first release may have started the timer, so
// it is stopped; the flag makes mouseReleaseEvent ignore the second. With the filter row focused
// neither command runs.
void TKivGridDBTableView::mouseDoubleClickEvent(QMouseEvent* event)
{
    FEditTimer.stop();
    FAfterDoubleClick = true;
    event->accept();
    if (FGrid->IsFilterRowFocused())
        return;
    if (FGrid->RecordEditorOnDblClick())
        FGrid->EditRecord();
    else
        FGrid->DoDblClick();
}

// A new size can change how many rows fit, so they are refreshed once the base class has handled
// the resize. During a model reset this waits for the event loop; with FGrid as the timer's
// context, nothing runs if the grid is destroyed before.
void TKivGridDBTableView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    FGrid->FMaxTopCount = -1;
    if (FGrid->Model()->Resetting()) {
        // The header's reset resizes the view while the model's own reset is being
        // announced: loading rows now would nest a change inside it.
        QTimer::singleShot(0, FGrid, [grid = FGrid] { grid->RefreshRows(); });
        return;
    }
    FGrid->RefreshRows();
}

bool TKivGridDBTableView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        FGrid->CellHintRequested(help->pos(), help->globalPos());
        // Returning true keeps the item view from showing a tool tip of its own.
        return true;
    }
    return QTableView::viewportEvent(event);
}

// Passes a move of the view's current cell on to the grid: first the field, then the record. A
// column change that comes with another record does not call FocusedColumnChanged here. While
// FSyncingCurrent is set, neither that notice nor a record move is made.
void TKivGridDBTableView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (current.column() != previous.column())
        FGrid->SyncSelectedField();
    if (current.isValid() && current.column() != previous.column() && !FGrid->FSyncingCurrent &&
        RecNoOfRow(FGrid, current.row()) == FGrid->FocusedRecNo())
        FGrid->FocusedColumnChanged();
    if (FGrid->FSyncingCurrent || !current.isValid())
        return;
    const int recNo = RecNoOfRow(FGrid, current.row());
    if (recNo > 0 && recNo != FGrid->FocusedRecNo()) {
        try {
            FGrid->FocusRecord(recNo, true, false);
        } catch (const std::exception& e) {
            TLogging::Log(QStringLiteral("Grid could not move"), QString::fromUtf8(e.what()));
        }
    }
    // Focus frame and selection are painted from the grid's state, so more cells than the two
    // current ones may need painting again.
    viewport()->update();
}
