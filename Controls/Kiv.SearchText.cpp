/*
 * Builds the search dialog and keeps the history of its search field. The combo box is the only
 * store of that history: callers load it as text, the user edits the field, and closing with OK
 * moves the entered text to the top. The check boxes and radio buttons hold the options
 * themselves, so the getters and setters work straight on the widgets. The dialog carries out no
 * search; the caller reads the choices from it.
 */
#include "Kiv.SearchText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr int MaxHistory = 10;

} // namespace

// The group boxes are created before the boxes and buttons that name them as parent, which relies
// on the declaration order in the class.
TfrmTextSearchDialog::TfrmTextSearchDialog(QWidget* parent)
    : QDialog(parent), FSearchOptionsGroupBox(new QGroupBox(tr("Options"), this)),
      FSearchCaseSensitiveCheckBox(new QCheckBox(tr("Case sensitive"), FSearchOptionsGroupBox)),
      FSearchWholeWordsCheckBox(new QCheckBox(tr("Whole words only"), FSearchOptionsGroupBox)),
      FSearchFromCursorCheckBox(new QCheckBox(tr("Search from cursor"), FSearchOptionsGroupBox)),
      FSearchSelectedOnlyCheckBox(new QCheckBox(tr("Selected text only"), FSearchOptionsGroupBox)),
      FRegularExpressionCheckBox(new QCheckBox(tr("Regular expression"), FSearchOptionsGroupBox)),
      FSearchForLabel(nullptr), FSearchTextComboBox(nullptr),
      FSearchDirectionRadioGroup(new QGroupBox(tr("Direction"), this)),
      FForwardRadio(new QRadioButton(tr("Forward"), FSearchDirectionRadioGroup)),
      FBackwardRadio(new QRadioButton(tr("Backward"), FSearchDirectionRadioGroup)), FRows(new QVBoxLayout)
{
    setWindowTitle(tr("Search Text"));
    auto* layout = new QVBoxLayout(this);
    // The rows get their own layout at the top, so a row added later by a derived class still
    // lands above the options.
    layout->addLayout(FRows);
    FSearchTextComboBox = AddRow(tr("Search for:"), FSearchForLabel);

    auto* options = new QVBoxLayout(FSearchOptionsGroupBox);
    for (QCheckBox* box : {FSearchCaseSensitiveCheckBox, FSearchWholeWordsCheckBox, FSearchFromCursorCheckBox,
                           FSearchSelectedOnlyCheckBox, FRegularExpressionCheckBox})
        options->addWidget(box);
    auto* direction = new QVBoxLayout(FSearchDirectionRadioGroup);
    direction->addWidget(FForwardRadio);
    direction->addWidget(FBackwardRadio);
    // Radio buttons with the same parent exclude each other, so checking one here means one
    // direction is set from the start.
    FForwardRadio->setChecked(true);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    // accept() and reject() both end in the virtual done(), where the history is updated.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* right = new QVBoxLayout;
    right->addWidget(FSearchDirectionRadioGroup);
    right->addStretch();
    right->addWidget(buttons);
    auto* middle = new QHBoxLayout;
    middle->addWidget(FSearchOptionsGroupBox);
    middle->addLayout(right);
    layout->addLayout(middle);
}

QComboBox* TfrmTextSearchDialog::AddRow(const QString& caption, QLabel*& label)
{
    auto* row = new QHBoxLayout;
    label = new QLabel(caption, this);
    auto* combo = new QComboBox(this);
    combo->setEditable(true);
    // Without NoInsert, pressing Enter would add the text to the list by itself, bypassing the
    // order and limit that MoveToTop keeps.
    combo->setInsertPolicy(QComboBox::NoInsert);
    label->setBuddy(combo);
    row->addWidget(label);
    row->addWidget(combo, 1);
    FRows->addLayout(row);
    FRowLabels.append(label);
    // The new caption may be the widest yet, so the earlier rows are aligned again too.
    AlignRowLabels();
    return combo;
}

void TfrmTextSearchDialog::AddToLastRow(QWidget* widget)
{
    // The cast holds because AddRow puts only QHBoxLayout items into FRows, and the constructor
    // has already added the first one.
    static_cast<QHBoxLayout*>(FRows->itemAt(FRows->count() - 1)->layout())->addWidget(widget);
}

// The row labels take the width of the widest of them.
void TfrmTextSearchDialog::AlignRowLabels()
{
    int width = 0;
    for (const QLabel* label : std::as_const(FRowLabels))
        width = std::max(width, label->sizeHint().width());
    for (QLabel* label : std::as_const(FRowLabels))
        label->setMinimumWidth(width);
}

// Twelve items give the first ten, without a trailing line break; an empty combo box gives an
// empty string.
QString TfrmTextSearchDialog::ComboHistory(const QComboBox& combo)
{
    QStringList items;
    for (int i = 0; i < combo.count() && i < MaxHistory; ++i)
        items << combo.itemText(i);
    return items.join(QStringLiteral("\r\n"));
}

void TfrmTextSearchDialog::SetComboHistory(QComboBox& combo, const QString& value)
{
    // Clearing and refilling an editable combo box changes its edit text, so what the user typed
    // is saved here and put back at the end.
    const QString text = combo.currentText();
    combo.clear();
    // Skipping empty parts makes an empty value an empty list rather than one blank entry. The
    // limit of ten is not applied here but when the history is read or MoveToTop runs.
    combo.addItems(value.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts));
    combo.setEditText(text);
}

// With the items a, b, c and the text b, the list becomes b, a, c. When case is ignored, typing
// foo replaces an existing Foo and the new spelling stays. Empty text is never stored.
void TfrmTextSearchDialog::MoveToTop(QComboBox& combo, bool caseSensitive)
{
    // Held as a copy because removing the current item changes the edit text.
    const QString text = combo.currentText();
    if (text.isEmpty())
        return;
    const int existing = combo.findText(text, caseSensitive ? Qt::MatchFixedString | Qt::MatchCaseSensitive
                                                            : Qt::MatchFixedString);
    if (existing >= 0)
        combo.removeItem(existing);
    combo.insertItem(0, text);
    // Trimming from the end drops the oldest entry: an eleventh item pushes out the last one.
    while (combo.count() > MaxHistory)
        combo.removeItem(combo.count() - 1);
    combo.setEditText(text);
}

void TfrmTextSearchDialog::AcceptTexts()
{
    // Case counts here, so Foo and foo remain separate entries.
    MoveToTop(*FSearchTextComboBox, true);
}

void TfrmTextSearchDialog::done(int result)
{
    // This runs before the base call, which hides the dialog and emits its signals, so their
    // handlers already see the new history. Cancel leaves the history as it was.
    if (result == QDialog::Accepted)
        AcceptTexts();
    QDialog::done(result);
}

QString TfrmTextSearchDialog::SearchText() const
{
    return FSearchTextComboBox->currentText();
}

void TfrmTextSearchDialog::SetSearchText(const QString& value)
{
    // Changes the edit field only; the text enters the history when the dialog is accepted.
    FSearchTextComboBox->setEditText(value);
}

QString TfrmTextSearchDialog::SearchTextHistory() const
{
    return ComboHistory(*FSearchTextComboBox);
}

void TfrmTextSearchDialog::SetSearchTextHistory(const QString& value)
{
    SetComboHistory(*FSearchTextComboBox, value);
}

bool TfrmTextSearchDialog::SearchBackwards() const
{
    return FBackwardRadio->isChecked();
}

// Checks the wanted button instead of unchecking the other, since an exclusive group ignores
// unchecking its checked button.
void TfrmTextSearchDialog::SetSearchBackwards(bool value)
{
    (value ? FBackwardRadio : FForwardRadio)->setChecked(true);
}

bool TfrmTextSearchDialog::SearchCaseSensitive() const
{
    return FSearchCaseSensitiveCheckBox->isChecked();
}

void TfrmTextSearchDialog::SetSearchCaseSensitive(bool value)
{
    FSearchCaseSensitiveCheckBox->setChecked(value);
}

bool TfrmTextSearchDialog::SearchFromCursor() const
{
    return FSearchFromCursorCheckBox->isChecked();
}

void TfrmTextSearchDialog::SetSearchFromCursor(bool value)
{
    FSearchFromCursorCheckBox->setChecked(value);
}

// Independent of the search from the cursor: neither option switches the other off, so a caller
// can get both.
bool TfrmTextSearchDialog::SearchInSelectionOnly() const
{
    return FSearchSelectedOnlyCheckBox->isChecked();
}

void TfrmTextSearchDialog::SetSearchInSelectionOnly(bool value)
{
    FSearchSelectedOnlyCheckBox->setChecked(value);
}

bool TfrmTextSearchDialog::SearchWholeWords() const
{
    return FSearchWholeWordsCheckBox->isChecked();
}

void TfrmTextSearchDialog::SetSearchWholeWords(bool value)
{
    FSearchWholeWordsCheckBox->setChecked(value);
}

// Only says how SearchText is to be read; the pattern is not compiled or checked when the dialog
// closes.
bool TfrmTextSearchDialog::SearchRegularExpression() const
{
    return FRegularExpressionCheckBox->isChecked();
}

void TfrmTextSearchDialog::SetSearchRegularExpression(bool value)
{
    FRegularExpressionCheckBox->setChecked(value);
}
