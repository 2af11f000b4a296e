// The replace dialog: the search dialog with a row for the replacement text.
#pragma once

#include "Kiv.SearchText.h"

class TfrmTextReplaceDialog : public TfrmTextSearchDialog
{
    Q_OBJECT
    Q_PROPERTY(QString ReplaceText READ ReplaceText WRITE SetReplaceText)
    Q_PROPERTY(QString ReplaceTextHistory READ ReplaceTextHistory WRITE SetReplaceTextHistory)

public:
    explicit TfrmTextReplaceDialog(QWidget* parent = nullptr);

    [[nodiscard]] QString ReplaceText() const;
    void SetReplaceText(const QString& value);
    [[nodiscard]] QString ReplaceTextHistory() const;
    void SetReplaceTextHistory(const QString& value);

protected:
    // The replacement joins its history found without regard to case.
    void AcceptTexts() override;

private:
    QLabel* FReplaceWithLabel = nullptr;
    QComboBox* FReplaceTextComboBox;
};
