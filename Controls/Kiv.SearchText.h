// The search dialog of the text editors: the search text with its history, the options
// and the direction. The replace and data search dialogs build on it.
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QVBoxLayout;

class TfrmTextSearchDialog : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(QString SearchText READ SearchText WRITE SetSearchText)
    Q_PROPERTY(QString SearchTextHistory READ SearchTextHistory WRITE SetSearchTextHistory)
    Q_PROPERTY(bool SearchBackwards READ SearchBackwards WRITE SetSearchBackwards)
    Q_PROPERTY(bool SearchCaseSensitive READ SearchCaseSensitive WRITE SetSearchCaseSensitive)
    Q_PROPERTY(bool SearchFromCursor READ SearchFromCursor WRITE SetSearchFromCursor)
    Q_PROPERTY(bool SearchInSelectionOnly READ SearchInSelectionOnly WRITE SetSearchInSelectionOnly)
    Q_PROPERTY(bool SearchWholeWords READ SearchWholeWords WRITE SetSearchWholeWords)
    Q_PROPERTY(bool SearchRegularExpression READ SearchRegularExpression WRITE SetSearchRegularExpression)

public:
    explicit TfrmTextSearchDialog(QWidget* parent = nullptr);

    [[nodiscard]] QString SearchText() const;
    void SetSearchText(const QString& value);
    // The first ten items joined by CR LF; writing replaces the items by the lines.
    [[nodiscard]] QString SearchTextHistory() const;
    void SetSearchTextHistory(const QString& value);
    [[nodiscard]] bool SearchBackwards() const;
    void SetSearchBackwards(bool value);
    [[nodiscard]] bool SearchCaseSensitive() const;
    void SetSearchCaseSensitive(bool value);
    [[nodiscard]] bool SearchFromCursor() const;
    void SetSearchFromCursor(bool value);
    [[nodiscard]] bool SearchInSelectionOnly() const;
    void SetSearchInSelectionOnly(bool value);
    [[nodiscard]] bool SearchWholeWords() const;
    void SetSearchWholeWords(bool value);
    [[nodiscard]] bool SearchRegularExpression() const;
    void SetSearchRegularExpression(bool value);

    // OK moves the entered texts to the top of their histories first.
    void done(int result) override;

    // Histories in combo boxes: ten items, CR LF lines; an entry moves to the top.
    [[nodiscard]] static QString ComboHistory(const QComboBox& combo);
    static void SetComboHistory(QComboBox& combo, const QString& value);
    static void MoveToTop(QComboBox& combo, bool caseSensitive);

protected:
    // A row of a label and an editable combo box, placed below the search row.
    QComboBox* AddRow(const QString& caption, QLabel*& label);
    // Puts widget at the right end of the row added last.
    void AddToLastRow(QWidget* widget);
    virtual void AcceptTexts();

    QGroupBox* FSearchOptionsGroupBox;
    QCheckBox* FSearchCaseSensitiveCheckBox;
    QCheckBox* FSearchWholeWordsCheckBox;
    QCheckBox* FSearchFromCursorCheckBox;
    QCheckBox* FSearchSelectedOnlyCheckBox;
    QCheckBox* FRegularExpressionCheckBox;
    QLabel* FSearchForLabel;
    QComboBox* FSearchTextComboBox;
    QGroupBox* FSearchDirectionRadioGroup;
    QRadioButton* FForwardRadio;
    QRadioButton* FBackwardRadio;

private:
    void AlignRowLabels();

    QVBoxLayout* FRows;
    QList<QLabel*> FRowLabels;
};
