/*
 * Adds an editable replacement row with its own history to the text search dialog; when texts are
 * accepted, the base class handles its own first and then the replacement moves to the top of its
 * history.
 */
#include "Kiv.ReplaceText.h"

#include <QComboBox>

TfrmTextReplaceDialog::TfrmTextReplaceDialog(QWidget* parent)
    : TfrmTextSearchDialog(parent), FReplaceTextComboBox(AddRow(tr("Replace with:"), FReplaceWithLabel))
{}

QString TfrmTextReplaceDialog::ReplaceText() const
{
    return FReplaceTextComboBox->currentText();
}

void TfrmTextReplaceDialog::SetReplaceText(const QString& value)
{
    FReplaceTextComboBox->setEditText(value);
}

QString TfrmTextReplaceDialog::ReplaceTextHistory() const
{
    return ComboHistory(*FReplaceTextComboBox);
}

void TfrmTextReplaceDialog::SetReplaceTextHistory(const QString& value)
{
    SetComboHistory(*FReplaceTextComboBox, value);
}

void TfrmTextReplaceDialog::AcceptTexts()
{
    TfrmTextSearchDialog::AcceptTexts();
    MoveToTop(*FReplaceTextComboBox, false);
}
