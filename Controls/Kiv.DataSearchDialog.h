// The data search dialog: the search dialog with a row for the fields to search, as a
// comma-separated list of names with its own history.
#pragma once

#include "Kiv.DataSearch.h"
#include "Kiv.SearchText.h"

#include <QStringList>

class QToolButton;

class TfrmDataSearchDialog : public TfrmTextSearchDialog
{
    Q_OBJECT
    Q_PROPERTY(QString FieldsText READ FieldsText WRITE SetFieldsText)
    Q_PROPERTY(QString FieldsTextHistory READ FieldsTextHistory WRITE SetFieldsTextHistory)

public:
    explicit TfrmDataSearchDialog(QWidget* parent = nullptr);

    [[nodiscard]] QString FieldsText() const;
    void SetFieldsText(const QString& value);
    [[nodiscard]] QString FieldsTextHistory() const;
    void SetFieldsTextHistory(const QString& value);

    QStringList DisplayNames;
    QStringList SelectedFields;
    QStringList AvailableFields;

    // The field picker: on OK the chosen names, bracketed, become the fields text.
    void SelectFields();

protected:
    // The fields text joins its history found without regard to case.
    void AcceptTexts() override;

private:
    QLabel* FSearchInFieldsLabel = nullptr;
    QComboBox* FFieldsComboBox;
    QToolButton* FSelectFieldsButton;
};

// The program's data search dialog and the not-found warning.
class TDataSearchDialogs final : public IDataSearchDialogs
{
public:
    bool ShowDataSearchDialog(TSearchOptions& options, bool& fromCursor, const QStringList& availableFields,
                              const QStringList& displayNames) override;
    void TextNotFound() override;
};
