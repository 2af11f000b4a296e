/*
 * Decides which cells of the result grid get an edit button and which editor opens behind it.
 * AdjustEditProperties asks HasEditButton about a column and wires the button to EditButtonClick,
 * which hands the selected field to EditFieldValue. Foreign key columns go to a picker of parent
 * values, other columns to an editor chosen by field type. The foreign keys are a cache:
 * DataLayoutChanged marks it stale, and the next IsForeignKeyField call reloads it from the
 * metadata model of the dataset's own database. The property setters run through
 * DataLayoutChanged, so a changed alignment drops the cache too.
 */
#include "Dorvane.DBGrid.h"

#include "Dorvane.TableValueSelector.h"

#include "Kiv.UI.ImageTools.Intf.h"
#include "Kiv.UI.Settings.Intf.Vcl.h"

#include "Kiv.SQLite3.Metadata.h"
#include "Kiv.SQLite3.SQLDataSet.h"

#include "Kiv.Data.FloatField.h"
#include "Kiv.Data.Identifier.h"

#include <algorithm>
#include <array>

namespace {

// Numbers, the auto-increment key among them, stand right-aligned by default.
bool IsRightAlignedByDefault(TFieldType type)
{
    return type == ftAutoInc || IsNumericFieldType(type);
}

constexpr std::array TextTypes{ftString, ftMemo, ftWideString, ftWideMemo};

template <class Array>
bool Holds(const Array& types, TFieldType type)
{
    return std::find(types.begin(), types.end(), type) != types.end();
}

TForeignKeyPicker& Picker()
{
    // Constructed at the first call, so it does not depend on the order of static initialization.
    // While it is empty, PickForeignKeyValue opens the dialog.
    static TForeignKeyPicker picker;
    return picker;
}

// A name as the statement wrote it, unquoted.
QString Unquoted(const QString& name)
{
    qsizetype pos = 0;
    return ExtractNamePart(name, pos);
}

Qt::Alignment HorizontalOf(TKivHorzAlignment alignment, const TField* field)
{
    switch (alignment) {
    case taLeftJustify:
        return Qt::AlignLeft;
    case taRightJustify:
        return Qt::AlignRight;
    case taCenter:
        return Qt::AlignHCenter;
    default:
        // Reached for taDefault: an ftAutoInc field answers AlignRight. A null field, which an
        // out-of-range column gives, answers AlignLeft.
        return field && IsRightAlignedByDefault(field->DataType()) ? Qt::AlignRight : Qt::AlignLeft;
    }
}

Qt::Alignment VerticalOf(TKivVertAlignment alignment)
{
    switch (alignment) {
    case taTopJustify:
        return Qt::AlignTop;
    case taBottomJustify:
        return Qt::AlignBottom;
    default:
        return Qt::AlignVCenter;
    }
}

// The parent's one primary-key column, for a key that names no parent column; empty when
// the parent is not found or its key has several columns.
QString ImplicitParentColumn(TDLSQLiteMetadata* model, const QString& parentTable)
{
    TMetadataBaseItem* item = nullptr;
    // item is read only after FindObject succeeded, and the cast turns anything that is not a
    // TSQLiteTableInfo into null.
    auto* parent = model->FindObject(parentTable, item) ? dynamic_cast<TSQLiteTableInfo*>(item) : nullptr;
    if (!parent || !parent->GetPrimaryKeyColumns() || parent->GetPrimaryKeyColumns()->Count() != 1)
        return {};
    return parent->GetPrimaryKeyColumns()->Items(0)->GetFieldName();
}

} // namespace

TForeignKeyPicker SetForeignKeyPicker(TForeignKeyPicker picker)
{
    // After the swap the parameter holds the previous picker. Installing the first one thus
    // answers an empty function, and passing that back restores the dialog.
    std::swap(Picker(), picker);
    return picker;
}

void ApplyUISettingsToGrid(TKivDBGridDX* grid)
{
    std::shared_ptr<IUISettings> settings;
    try {
        settings = UISettings();
    } catch (const std::exception&) {
        return; // no settings object: the grid keeps its own defaults
    }
    grid->SetShowFilter(settings->GetShowFilter());
    grid->SetShowCellHints(settings->GetShowCellHints());
    grid->SetCellAutoHeight(settings->GetCellAutoHeight());
    grid->SetShowImages(settings->GetShowImages());
    grid->SetShowNullValues(settings->GetShowNullValues());
    grid->SetShowHyperlinks(settings->GetShowHyperlinks());
    grid->SetHighlightSuspiciousValues(settings->GetHighlightSuspiciousValues());
}

TSQLiteDBGrid::TSQLiteDBGrid(QWidget* parent)
    : TKivDBGrid(parent), FVertAlignment(taVDefault), FHorzAlignment(taDefault)
{}

TSQLiteDBGrid::~TSQLiteDBGrid() = default;

void TSQLiteDBGrid::SetShowEditButtons(bool value)
{
    // An unchanged value must not cost a new layout, which would also discard the loaded foreign
    // keys.
    if (value == FShowEditButtons)
        return;
    FShowEditButtons = value;
    DataLayoutChanged();
}

void TSQLiteDBGrid::SetHorzAlignment(TKivHorzAlignment value)
{
    if (value == FHorzAlignment)
        return;
    FHorzAlignment = value;
    DataLayoutChanged();
}

void TSQLiteDBGrid::SetVertAlignment(TKivVertAlignment value)
{
    if (value == FVertAlignment)
        return;
    FVertAlignment = value;
    DataLayoutChanged();
}

// The old FForeignKeys entries stay in place until LoadForeignKeys clears them, so code that reads
// them must go through IsForeignKeyField first. ConfigureView comes last to apply the button
// visibility to the renewed layout.
void TSQLiteDBGrid::DataLayoutChanged()
{
    TKivDBGrid::DataLayoutChanged();
    FForeignKeysInitialized = false;
    ConfigureView();
}

void TSQLiteDBGrid::ConfigureView()
{
    TKivDBGrid::ConfigureView();
    SetEditButtonsVisibility(FShowEditButtons ? TKivEditButtonsVisibility::FocusedRecord
                                              : TKivEditButtonsVisibility::Never);
}

bool TSQLiteDBGrid::UseNumericButtonEdit(int Column)
{
    // With three columns the indexes 0 to 2 give a field; -1 or 3 gives null, which answers false
    // below.
    TField* field = Column >= 0 && Column < int(Columns().size()) ? Columns()[std::size_t(Column)] : nullptr;
    return field && (IsForeignKeyField(field) || TfrmCalcView::IsNumericField(field));
}

void TSQLiteDBGrid::AdjustEditProperties(int Column, TKivColumnEditProperties* Properties)
{
    TKivDBGrid::AdjustEditProperties(Column, Properties);
    if (!Properties)
        return;
    // A null field is allowed from here on: HorizontalOf falls back to its default, the cast below
    // gives null and HasEditButton answers false.
    TField* field = Column >= 0 && Column < int(Columns().size()) ? Columns()[std::size_t(Column)] : nullptr;
    Properties->Horizontal = HorizontalOf(FHorzAlignment, field);
    Properties->Vertical = VerticalOf(FVertAlignment);
    // A negative scale leaves the decimals as the base class set them; a scale of 2 shows two
    // decimals.
    if (auto* currency = dynamic_cast<TDLCurrencyField*>(field); Properties->Currency && currency)
        if (currency->Scale() >= 0)
            Properties->DecimalPlaces = currency->Scale();
    // A button the base class has already provided keeps its own click handler. The handler set
    // here carries no column: it acts on the selected field, which suits buttons shown in the
    // focused record only.
    if (FShowEditButtons && !Properties->HasButton && HasEditButton(Column)) {
        Properties->HasButton = true;
        Properties->OnButtonClick = [this] { EditButtonClick(); };
    }
}

void TSQLiteDBGrid::LoadForeignKeys(TField* Field)
{
    // The initialized flag stays false here, so the next IsForeignKeyField call tries again once a
    // metadata list has been set.
    if (!FMetadataList)
        return;
    auto* dataSet = Field ? dynamic_cast<TDLSQLDataSet*>(Field->DataSet()) : nullptr;
    if (!dataSet) {
        FForeignKeysInitialized = true;
        return;
    }
    FForeignKeys.clear();
    // Set before the lookups, so a result without usable keys is remembered as well and the models
    // are not searched again for each column.
    FForeignKeysInitialized = true;
    const TTableInfoRecs& tables = dataSet->TableInfoRecs();
    // Only a statement over exactly one table is looked up; a join over two tables leaves the list
    // empty.
    if (tables.size() != 1)
        return;
    const QString schema = Unquoted(tables.front().DatabaseName);
    const QString name = JoinQualifiedNameIfNeeded(schema, Unquoted(tables.front().TableName));
    for (int i = 0; i < FMetadataList->Count(); ++i) {
        TDLSQLiteMetadata* model = FMetadataList->Items(i);
        // Models of other open databases are skipped by comparing database pointers, since a table
        // of the same name may exist in several of them.
        if (!model || static_cast<TDLSQLiteDatabase*>(model->GetDatabase()) != dataSet->Database())
            continue;
        TMetadataBaseItem* item = nullptr;
        auto* table = model->FindObject(name, item) ? dynamic_cast<TSQLiteTableInfo*>(item) : nullptr;
        if (!table || !table->GetForeignKeys())
            continue;
        for (int k = 0; k < table->GetForeignKeys()->Count(); ++k) {
            const TSQLiteForeignKeyInfo* key = table->GetForeignKeys()->Items(k);
            TForeignKeyData data;
            data.ChildColumns = key->GetChildKey();
            // The model keeps a parent unqualified, as it lives in its child's database: a
            // bare name would find a same-named table of temp or main first.
            data.ParentTable = JoinQualifiedNameIfNeeded(schema, key->GetParentTableName());
            data.ParentColumns = key->GetParentKey();
            // In SQLite a key may name just the parent table and then means its primary key. With
            // a parent whose only key column is id, ParentColumns becomes {id}; if no single
            // column is found it stays empty and IsForeignKeyField ignores the key.
            if (data.ParentColumns.isEmpty())
                if (const QString column = ImplicitParentColumn(model, data.ParentTable); !column.isEmpty())
                    data.ParentColumns = QStringList{column};
            FForeignKeys.push_back(std::move(data));
        }
    }
}

// Maps a result column back to the table column it comes from: OriginalFieldName is compared with
// the field's name, and FieldName of the first match is the answer. Field must not be null.
QString TSQLiteDBGrid::SourceColumnName(TField* Field)
{
    auto* dataSet = dynamic_cast<TDLSQLDataSet*>(Field->DataSet());
    if (!dataSet)
        return {};
    for (const TFieldInfoRec& info : dataSet->FieldInfoRecs())
        if (SameIdentifier(info.OriginalFieldName, Field->FieldName()))
            return info.FieldName;
    return {};
}

bool TSQLiteDBGrid::IsForeignKeyField(TField* Field)
{
    if (!Field)
        return false;
    // Loading is lazy: the first question after a layout change pays for the model lookup, later
    // ones use the list.
    if (!FForeignKeysInitialized)
        LoadForeignKeys(Field);
    if (FForeignKeys.empty() || !dynamic_cast<TDLSQLDataSet*>(Field->DataSet()))
        return false;
    const QString column = SourceColumnName(Field);
    if (column.isEmpty())
        return false;
    // A key over several columns picks no single value, and one whose parent column is
    // unknown has nothing to show.
    return std::any_of(FForeignKeys.begin(), FForeignKeys.end(), [&](const TForeignKeyData& key) {
        return key.ChildColumns.size() == 1 && SameIdentifier(key.ChildColumns.front(), column) &&
               !key.ParentColumns.isEmpty();
    });
}

bool TSQLiteDBGrid::HasJsonEditor()
{
    return TfrmJsonView::CanEditJson();
}

bool TSQLiteDBGrid::HasEditButton(int Column)
{
    TField* field = Column >= 0 && Column < int(Columns().size()) ? Columns()[std::size_t(Column)] : nullptr;
    // No button where a value could not be stored: the dataset must be modifiable and the grid not
    // read-only.
    if (!field || !field->DataSet() || !field->DataSet()->CanModify() || ReadOnly())
        return false;
    // A kind whose editor is missing gets no button: one that does nothing would mislead.
    const TFieldType type = field->DataType();
    if (Holds(TextTypes, type) && TfrmMemoView::CanEditText())
        return true;
    if (type == ftBlob && TfrmBlobView::CanEditBlob())
        return true;
    if (type == ftGraphic && TfrmImageView::CanEditImage())
        return true;
    if (TfrmCalcView::IsNumericField(field) && TfrmCalcView::CanEditNumber())
        return true;
    // Asked last, as it may have to load the keys. A text or number column whose own editor is
    // missing still gets a button when it is a foreign key.
    return IsForeignKeyField(field);
}

void TSQLiteDBGrid::EditButtonClick()
{
    // In the filter row the focus is on a filter condition and not on a record's value, so nothing
    // is opened.
    if (View() && !IsFilterRowFocused())
        if (TField* field = SelectedField())
            EditFieldValue(field);
}

bool TSQLiteDBGrid::CellHoldsJson(TField* Field, TJsonFieldStorage& Storage)
{
    auto* dataSet = dynamic_cast<TDLSQLDataSet*>(Field->DataSet());
    if (Field->IsNull() || !dataSet)
        return false;
    // The full value is requested before the detection looks at the content, except for a row
    // still being inserted. Storage counts only when the answer is true.
    if (dataSet->State() != dsInsert)
        dataSet->RequestFullData(Field);
    return dataSet->Database() && TfrmJsonView::DetectStorage(Field, dataSet->Database(), Storage);
}

void TSQLiteDBGrid::EditFieldValue(TField* Field)
{
    if (!Field)
        return;
    // Tested before the field type, so an integer column that references another table opens the
    // picker and not the calculator.
    if (IsForeignKeyField(Field)) {
        PickForeignKeyValue(Field);
        return;
    }
    auto* dataSet = dynamic_cast<TDLSQLDataSet*>(Field->DataSet());
    TDLSQLiteDatabase* connection = dataSet ? dataSet->Database() : nullptr;
    TJsonFieldStorage storage = jfText;
    const TFieldType type = Field->DataType();
    if (Holds(TextTypes, type)) {
        // JSON text goes to the JSON editor first; the plain text editor is the fallback, also
        // when no JSON editor is available.
        if (HasJsonEditor() && CellHoldsJson(Field, storage))
            TfrmJsonView::EditJson(Field, connection, storage);
        else if (TfrmMemoView::CanEditText())
            TfrmMemoView::EditText(Field);
    } else if (IsNumericFieldType(type)) {
        if (TfrmCalcView::IsNumericField(Field) && TfrmCalcView::CanEditNumber())
            TfrmCalcView::EditNumber(Field);
    } else if (type == ftBlob) {
        // The image test below inspects the field's content, so the full value has to be requested
        // before it.
        if (auto* dl = dynamic_cast<TDLDataSet*>(Field->DataSet()); dl && dl->State() != dsInsert)
            dl->RequestFullData(Field);
        IImageTools* images = ImageTools();
        // The most specific editor wins: a supported image, then JSON, then the general blob
        // editor. Each step also needs its editor to be available, so an image without an image
        // editor falls through to the next ones.
        if (images && images->IsSupportedImage(Field) && TfrmImageView::CanEditImage())
            TfrmImageView::EditImage(Field);
        else if (HasJsonEditor() && CellHoldsJson(Field, storage))
            TfrmJsonView::EditJson(Field, connection, storage);
        else if (TfrmBlobView::CanEditBlob())
            TfrmBlobView::EditBlob(Field);
    } else if (type == ftGraphic) {
        if (TfrmImageView::CanEditImage())
            TfrmImageView::EditImage(Field);
    }
}

// Uses FForeignKeys as they stand and does not load them; EditFieldValue gets here after
// IsForeignKeyField has done so.
void TSQLiteDBGrid::PickForeignKeyValue(TField* Field)
{
    auto* dataSet = Field ? dynamic_cast<TDLSQLDataSet*>(Field->DataSet()) : nullptr;
    if (!dataSet)
        return;
    const QString column = SourceColumnName(Field);
    for (const TForeignKeyData& key : FForeignKeys) {
        // The same conditions as in IsForeignKeyField; the two must stay in step, or a button
        // would open nothing.
        if (key.ChildColumns.size() != 1 || !SameIdentifier(key.ChildColumns.front(), column) ||
            key.ParentColumns.isEmpty())
            continue;
        // The picker starts from the current value and overwrites this copy, so the field is
        // untouched until a choice is made.
        TVariant value = Field->AsVariant();
        const bool chosen =
            Picker() ? Picker()(dataSet->Database(), key.ParentTable, key.ParentColumns.front(), value)
                     : TfrmTableValueSelector::SelectTableValue(dataSet->Database(), key.ParentTable,
                                                                key.ParentColumns.front(), value);
        if (chosen) {
            // The dataset must be in an edit state before the field is assigned. Without a choice
            // it is not switched to editing, and nothing here posts the change.
            dataSet->Edit();
            Field->SetAsVariant(value);
        }
    }
}
