#include "Kiv.DataSearchDialog.h"

#include "Kiv.Data.Identifier.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>

TfrmDataSearchDialog::TfrmDataSearchDialog(QWidget* parent)
    : TfrmTextSearchDialog(parent), FFieldsComboBox(AddRow(tr("Search in fields:"), FSearchInFieldsLabel))
{
    FSearchSelectedOnlyCheckBox->hide();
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
    QMessageBox::warning(QApplication::activeWindow(), QApplication::applicationName(),
                         QObject::tr("Text not found"), QMessageBox::Ok);
}
