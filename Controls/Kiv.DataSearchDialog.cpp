/*
 * Extends the text search dialog with an editable fields row and a button that opens a field
 * picker, and runs it modally on a TSearchOptions. The options are copied into the dialog, and the
 * results are copied back only after it is accepted, so cancelling leaves the caller's options and
 * fromCursor as they were. The fields text is what comes back; SelectedFields only feeds the
 * picker.
 */
#include "Kiv.DataSearchDialog.h"

#include "Kiv.Data.Identifier.h"
#include "Kiv.UI.Dialogs.Intf.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QToolButton>

// FSearchInFieldsLabel is declared ahead of FFieldsComboBox, so its nullptr default is applied
// before AddRow is handed it; in the opposite order that default would be written after the call.
TfrmDataSearchDialog::TfrmDataSearchDialog(QWidget* parent)
    : TfrmTextSearchDialog(parent), FFieldsComboBox(AddRow(tr("Search in fields:"), FSearchInFieldsLabel)),
      FSelectFieldsButton(new QToolButton(this))
{
    FSearchSelectedOnlyCheckBox->hide();
    FSelectFieldsButton->setObjectName(QStringLiteral("FSelectFieldsButton"));
    FSelectFieldsButton->setText(QStringLiteral("..."));
    // The combo box's preferred height gives both sides, so the button is square and matches the
    // row.
    const int side = FFieldsComboBox->sizeHint().height();
    FSelectFieldsButton->setFixedSize(side, side);
    AddToLastRow(FSelectFieldsButton);
    connect(FSelectFieldsButton, &QToolButton::clicked, this, &TfrmDataSearchDialog::SelectFields);
}

void TfrmDataSearchDialog::SelectFields()
{
    // The picker edits a copy, so cancelling it leaves both SelectedFields and the fields text
    // alone.
    QStringList selected = SelectedFields;
    if (!ShowSelectFields(AvailableFields, DisplayNames, selected, tr("Select fields")))
        return;
    SelectedFields = selected;
    SetFieldsText(JoinIdentifierList(selected, true, u','));
}

QString TfrmDataSearchDialog::FieldsText() const
{
    return FFieldsComboBox->currentText();
}

void TfrmDataSearchDialog::SetFieldsText(const QString& value)
{
    FFieldsComboBox->setEditText(value);
}

QString TfrmDataSearchDialog::FieldsTextHistory() const
{
    return ComboHistory(*FFieldsComboBox);
}

void TfrmDataSearchDialog::SetFieldsTextHistory(const QString& value)
{
    SetComboHistory(*FFieldsComboBox, value);
}

void TfrmDataSearchDialog::AcceptTexts()
{
    TfrmTextSearchDialog::AcceptTexts();
    MoveToTop(*FFieldsComboBox, false);
}

bool TDataSearchDialogs::ShowDataSearchDialog(TSearchOptions& options, bool& fromCursor,
                                              const QStringList& availableFields,
                                              const QStringList& displayNames)
{
    TfrmDataSearchDialog dialog;
    dialog.SetSearchBackwards(options.gbSearchBackwards);
    dialog.SetSearchCaseSensitive(options.gbSearchCaseSensitive);
    dialog.SetSearchWholeWords(options.gbSearchWholeWords);
    dialog.SetSearchRegularExpression(options.gbSearchRegex);
    dialog.SetSearchFromCursor(fromCursor);
    dialog.SetSearchTextHistory(options.gsSearchTextHistory);
    dialog.SetSearchText(options.gsSearchText);
    SplitIdentifierList(options.gsFieldsText, dialog.SelectedFields, u',');
    dialog.AvailableFields = availableFields;
    dialog.DisplayNames = displayNames;
    // The history goes in before the text: Qt selects the first item when an empty combo box is
    // filled, which could replace a text set earlier.
    dialog.SetFieldsTextHistory(options.gsFieldsTextHistory);
    dialog.SetFieldsText(options.gsFieldsText);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    options.gbSearchBackwards = dialog.SearchBackwards();
    options.gbSearchCaseSensitive = dialog.SearchCaseSensitive();
    options.gbSearchWholeWords = dialog.SearchWholeWords();
    options.gbSearchRegex = dialog.SearchRegularExpression();
    fromCursor = dialog.SearchFromCursor();
    options.gsSearchText = dialog.SearchText();
    options.gsSearchTextHistory = dialog.SearchTextHistory();
    options.gsFieldsText = dialog.FieldsText();
    options.gsFieldsTextHistory = dialog.FieldsTextHistory();
    return true;
}

void TDataSearchDialogs::TextNotFound()
{
    ShowMessageDialog(QObject::tr("Text not found"), mtWarning, {mbOK}, 0);
}
