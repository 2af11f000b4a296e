/*
 * Lets the user edit a working copy of the format rules, held in FRules. Row n of the list always
 * stands for FRules[n], so code that adds, removes or swaps rules changes both. Selecting a row
 * makes ShowSelected load its rule into the editors, and an edit goes back through EditSelected,
 * which changes the rule and refills its row. Edits reach FRules at once and Cancel does not undo
 * them there, so Rules() is worth reading only after the dialog was accepted.
 */
#include "Kiv.DBGrid.CustomFormatDialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <utility>

namespace {

// The list's columns from left to right; lcCount, being last, gives the table its column count.
enum TListColumn
{
    lcColumn,
    lcCondition,
    lcValue,
    lcSample,
    lcCount,
};

// One picker for the whole process, shared by the dialogs. It is handed out by reference so that
// SetColorPicker can replace it; while it is empty, PickColor uses PickWithDialog.
TKivCustomFormatDialog::TColorPicker& ColorPicker()
{
    static TKivCustomFormatDialog::TColorPicker picker;
    return picker;
}

QColor PickWithDialog(const QColor& initial, QWidget* parent)
{
    // An invalid initial colour means that the rule has none yet; the dialog then opens on white.
    return QColorDialog::getColor(initial.isValid() ? initial : QColor(Qt::white), parent);
}

} // namespace

TKivCustomFormatDialog::TColorPicker TKivCustomFormatDialog::SetColorPicker(TColorPicker picker)
{
    // The former picker goes back to the caller, who can pass it in again to restore it. An empty
    // one brings back the default.
    return std::exchange(ColorPicker(), std::move(picker));
}

TKivCustomFormatDialog::TKivCustomFormatDialog(QStringList fieldNames, QStringList captions,
                                               std::vector<TKivCellFormatRule> rules, QWidget* parent)
    : TKivForm(parent), FFieldNames(std::move(fieldNames)), FCaptions(std::move(captions)),
      FRules(std::move(rules))
{
    setObjectName(QStringLiteral("CustomFormatDialog"));
    SetCaption(QStringLiteral("Custom Format Cells"));
    PersistPlacementAs(QStringLiteral("CustomFormatDialog"));

    FList = new QTableWidget(0, lcCount, this);
    FList->setObjectName(QStringLiteral("rules"));
    FList->setHorizontalHeaderLabels({QStringLiteral("Column"), QStringLiteral("Condition"),
                                      QStringLiteral("Value"), QStringLiteral("Sample")});
    FList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FList->setSelectionMode(QAbstractItemView::SingleSelection);
    FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FList->verticalHeader()->setVisible(false);
    FList->horizontalHeader()->setStretchLastSection(true);

    FColumn = new QComboBox(this);
    FColumn->setObjectName(QStringLiteral("column"));
    // Captions are for the eye: each entry carries its field name as data, and the first an empty
    // one for all columns. Where FCaptions is shorter than FFieldNames, the name serves as
    // caption.
    FColumn->addItem(QStringLiteral("(All columns)"), QString());
    for (qsizetype i = 0; i < FFieldNames.size(); ++i)
        FColumn->addItem(i < FCaptions.size() ? FCaptions[i] : FFieldNames[i], FFieldNames[i]);
    FCondition = new QComboBox(this);
    FCondition->setObjectName(QStringLiteral("condition"));
    // Added in enum order, so an entry's index equals its condition; ShowSelected relies on that.
    for (int c = 0; c < KivFormatConditionCount; ++c)
        FCondition->addItem(FormatConditionText(TKivFormatCondition(c)), c);
    FValue = new QLineEdit(this);
    FValue->setObjectName(QStringLiteral("value"));
    FBold = new QCheckBox(QStringLiteral("&Bold"), this);
    FTextColor = new QPushButton(QStringLiteral("&Text Colour..."), this);
    FBackColor = new QPushButton(QStringLiteral("Bac&kground..."), this);
    FClearColors = new QPushButton(QStringLiteral("C&lear Colours"), this);
    FAdd = new QPushButton(QStringLiteral("&Add"), this);
    FDelete = new QPushButton(QStringLiteral("&Delete"), this);
    FUp = new QPushButton(QStringLiteral("Move &Up"), this);
    FDown = new QPushButton(QStringLiteral("Move Do&wn"), this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    FOk = buttons->button(QDialogButtonBox::Ok);

    auto* editors = new QGridLayout;
    editors->addWidget(new QLabel(QStringLiteral("Column:"), this), 0, 0);
    editors->addWidget(FColumn, 0, 1);
    editors->addWidget(new QLabel(QStringLiteral("Condition:"), this), 1, 0);
    editors->addWidget(FCondition, 1, 1);
    editors->addWidget(new QLabel(QStringLiteral("Value:"), this), 2, 0);
    editors->addWidget(FValue, 2, 1);
    auto* colours = new QHBoxLayout;
    colours->addWidget(FTextColor);
    colours->addWidget(FBackColor);
    colours->addWidget(FClearColors);
    colours->addWidget(FBold);
    colours->addStretch();
    editors->addLayout(colours, 3, 1);
    auto* listButtons = new QVBoxLayout;
    for (QPushButton* button : {FAdd, FDelete, FUp, FDown})
        listButtons->addWidget(button);
    listButtons->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(FList, 1);
    top->addLayout(listButtons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(editors);
    layout->addWidget(buttons);
    SetMinimumClientSize(QSize(520, 360));

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(FList, &QTableWidget::itemSelectionChanged, this, [this] { ShowSelected(); });
    connect(FColumn, &QComboBox::currentIndexChanged, this, [this] {
        const QString name = FColumn->currentData().toString();
        EditSelected([&](TKivCellFormatRule& rule) { rule.FieldName = name; });
    });
    connect(FCondition, &QComboBox::currentIndexChanged, this, [this] {
        const auto condition = TKivFormatCondition(FCondition->currentData().toInt());
        EditSelected([&](TKivCellFormatRule& rule) { rule.Condition = condition; });
    });
    connect(FValue, &QLineEdit::textChanged, this, [this](const QString& text) {
        EditSelected([&](TKivCellFormatRule& rule) { rule.Value = text; });
    });
    connect(FBold, &QCheckBox::toggled, this,
            [this](bool on) { EditSelected([&](TKivCellFormatRule& rule) { rule.Bold = on; }); });
    connect(FTextColor, &QPushButton::clicked, this, [this] { PickColor(false); });
    connect(FBackColor, &QPushButton::clicked, this, [this] { PickColor(true); });
    connect(FClearColors, &QPushButton::clicked, this, [this] {
        EditSelected([](TKivCellFormatRule& rule) {
            rule.TextColor = QColor();
            rule.BackgroundColor = QColor();
        });
    });
    connect(FAdd, &QPushButton::clicked, this, [this] { AddRule(); });
    connect(FDelete, &QPushButton::clicked, this, [this] { DeleteRule(); });
    connect(FUp, &QPushButton::clicked, this, [this] { MoveRule(-1); });
    connect(FDown, &QPushButton::clicked, this, [this] { MoveRule(1); });

    FList->setRowCount(int(FRules.size()));
    for (int row = 0; row < int(FRules.size()); ++row)
        FillRow(row);
    Select(FRules.empty() ? -1 : 0);
    // With no rules, Select(-1) changes nothing and raises no signal; this call still sets the
    // state of editors and buttons.
    ShowSelected();
}

QString TKivCustomFormatDialog::ColumnCaption(const QString& fieldName) const
{
    if (fieldName.isEmpty())
        return FColumn->itemText(0);
    const qsizetype i = FFieldNames.indexOf(fieldName);
    return i >= 0 && i < FCaptions.size() ? FCaptions[i] : fieldName;
}

int TKivCustomFormatDialog::SelectedRow() const
{
    // selectedItems() lists existing items only, so a row must have been through FillRow before it
    // can count as selected.
    const QList<QTableWidgetItem*> items = FList->selectedItems();
    return items.isEmpty() ? -1 : items.first()->row();
}

void TKivCustomFormatDialog::Select(int row)
{
    if (row < 0)
        FList->clearSelection();
    else
        FList->selectRow(row);
}

// Rewrites one list row from its rule. Items are made on the first call and reused later, so
// refilling a row keeps it selected. A NULL test shows a blank value, but rule.Value is kept and
// appears again when another condition is chosen.
void TKivCustomFormatDialog::FillRow(int row)
{
    const TKivCellFormatRule& rule = FRules[std::size_t(row)];
    const auto set = [&](int column, const QString& text) {
        auto* item = FList->item(row, column);
        if (!item) {
            item = new QTableWidgetItem;
            FList->setItem(row, column, item);
        }
        item->setText(text);
        return item;
    };
    set(lcColumn, ColumnCaption(rule.FieldName));
    set(lcCondition, FormatConditionText(rule.Condition));
    set(lcValue, FormatConditionTakesValue(rule.Condition) ? rule.Value : QString());
    QTableWidgetItem* sample = set(lcSample, QStringLiteral("AaBbCc 123"));
    // A null QVariant in these roles leaves the view's own colours in place, so the sample looks
    // like a cell the rule does not colour.
    sample->setData(Qt::ForegroundRole, rule.TextColor.isValid() ? QVariant(rule.TextColor) : QVariant());
    sample->setData(Qt::BackgroundRole,
                    rule.BackgroundColor.isValid() ? QVariant(rule.BackgroundColor) : QVariant());
    QFont font = FList->font();
    font.setBold(rule.Bold);
    sample->setFont(font);
}

// Loads the selected rule into the editors. The setters raise the same signals as the user's
// edits; FShowing makes EditSelected drop them, so showing a rule does not write to it.
void TKivCustomFormatDialog::ShowSelected()
{
    const int row = SelectedRow();
    FShowing = true;
    if (row >= 0) {
        const TKivCellFormatRule& rule = FRules[std::size_t(row)];
        int column = FColumn->findData(rule.FieldName);
        if (column < 0) {
            // A rule for a field this grid does not show now: listed under its own name.
            FColumn->addItem(rule.FieldName, rule.FieldName);
            column = FColumn->count() - 1;
        }
        FColumn->setCurrentIndex(column);
        FCondition->setCurrentIndex(int(rule.Condition));
        FValue->setText(rule.Value);
        FBold->setChecked(rule.Bold);
    } else {
        FValue->clear();
        FBold->setChecked(false);
    }
    FShowing = false;
    UpdateButtons();
}

// The way in for changes to the selected rule: change alters it in place, then its row is
// refilled. The buttons follow because a new condition may switch the value editor on or off.
// Without a selection nothing happens.
void TKivCustomFormatDialog::EditSelected(const std::function<void(TKivCellFormatRule&)>& change)
{
    const int row = SelectedRow();
    if (FShowing || row < 0)
        return;
    change(FRules[std::size_t(row)]);
    FillRow(row);
    UpdateButtons();
}

void TKivCustomFormatDialog::UpdateButtons()
{
    const int row = SelectedRow();
    const bool selected = row >= 0;
    for (QWidget* editor : std::initializer_list<QWidget*>{FColumn, FCondition, FBold, FTextColor, FBackColor,
                                                           FClearColors, FDelete})
        editor->setEnabled(selected);
    // selected is tested first, since a row of -1 must not index FRules.
    FValue->setEnabled(selected && FormatConditionTakesValue(FRules[std::size_t(row)].Condition));
    FUp->setEnabled(selected && row > 0);
    // With three rules, row 2 gives 2 + 1 < 3, which is false: the last rule cannot move down.
    FDown->setEnabled(selected && row + 1 < int(FRules.size()));
}

void TKivCustomFormatDialog::AddRule()
{
    TKivCellFormatRule rule;
    // A new rule starts on the column picked for the last one, so a series is quick to make.
    const int row = SelectedRow();
    if (row >= 0)
        rule.FieldName = FRules[std::size_t(row)].FieldName;
    // The preset background gives the rule a visible effect before the user picks a colour.
    rule.BackgroundColor = QColor(255, 235, 156);
    FRules.push_back(rule);
    FList->setRowCount(int(FRules.size()));
    FillRow(int(FRules.size()) - 1);
    // Selecting the new row runs ShowSelected, which enables FValue. The focus comes after that,
    // since a disabled widget does not take it.
    Select(int(FRules.size()) - 1);
    FValue->setFocus();
}

void TKivCustomFormatDialog::DeleteRule()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    FRules.erase(FRules.begin() + row);
    FList->removeRow(row);
    // The rule that moved into the gap is selected, or the new last one: deleting row 2 of three
    // gives min(2, 1) = 1. Deleting the sole rule gives -1, no selection.
    Select(std::min(row, int(FRules.size()) - 1));
    ShowSelected();
}

// Swaps the selected rule with its neighbour; moving it up gives it precedence, as the first match
// wins. A move past either end does nothing. Selecting target at the end keeps the moved rule
// selected, so repeated clicks carry it on.
void TKivCustomFormatDialog::MoveRule(int delta)
{
    const int row = SelectedRow();
    const int target = row + delta;
    if (row < 0 || target < 0 || target >= int(FRules.size()))
        return;
    std::swap(FRules[std::size_t(row)], FRules[std::size_t(target)]);
    FillRow(row);
    FillRow(target);
    Select(target);
}

void TKivCustomFormatDialog::SetSelectedTextColor(const QColor& color)
{
    EditSelected([&](TKivCellFormatRule& rule) { rule.TextColor = color; });
}

void TKivCustomFormatDialog::SetSelectedBackgroundColor(const QColor& color)
{
    EditSelected([&](TKivCellFormatRule& rule) { rule.BackgroundColor = color; });
}

void TKivCustomFormatDialog::PickColor(bool background)
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    const TKivCellFormatRule& rule = FRules[std::size_t(row)];
    // A copy, and the setters find the rule again through the selection, so no reference into
    // FRules is needed once the picker has run.
    const QColor initial = background ? rule.BackgroundColor : rule.TextColor;
    const TColorPicker picker = ColorPicker() ? ColorPicker() : TColorPicker(PickWithDialog);
    const QColor chosen = picker(initial, this);
    if (!chosen.isValid())
        return; // cancelled: the colour stays
    if (background)
        SetSelectedBackgroundColor(chosen);
    else
        SetSelectedTextColor(chosen);
}
