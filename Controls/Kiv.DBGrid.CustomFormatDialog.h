// The dialog that edits a grid's custom cell formats: a list of rules in the order they
// are tried, and the column, condition, value, colours and weight of the selected one.
#pragma once

#include "Kiv.DBGrid.CustomFormat.h"
#include "Kiv.UI.FormPlacement.h"

#include <QStringList>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

class TKivCustomFormatDialog : public TKivForm
{
    Q_OBJECT

public:
    // fieldNames and captions: the grid's columns, in order (captions as the headers show
    // them). Rules naming a field that is not among them are kept as they are.
    TKivCustomFormatDialog(QStringList fieldNames, QStringList captions,
                           std::vector<TKivCellFormatRule> rules, QWidget* parent = nullptr);

    [[nodiscard]] const std::vector<TKivCellFormatRule>& Rules() const { return FRules; }

    // The parts a user works with, for the tests that play the user.
    [[nodiscard]] QTableWidget* RuleList() const { return FList; }
    [[nodiscard]] QComboBox* ColumnBox() const { return FColumn; }
    [[nodiscard]] QComboBox* ConditionBox() const { return FCondition; }
    [[nodiscard]] QLineEdit* ValueEdit() const { return FValue; }
    [[nodiscard]] QCheckBox* BoldBox() const { return FBold; }
    [[nodiscard]] QPushButton* AddButton() const { return FAdd; }
    [[nodiscard]] QPushButton* DeleteButton() const { return FDelete; }
    [[nodiscard]] QPushButton* UpButton() const { return FUp; }
    [[nodiscard]] QPushButton* DownButton() const { return FDown; }
    [[nodiscard]] QPushButton* OkButton() const { return FOk; }

    // The colours of the selected rule (an invalid colour: the cell's own); the colour
    // buttons ask the user through the picker.
    void SetSelectedTextColor(const QColor& color);
    void SetSelectedBackgroundColor(const QColor& color);
    // What the colour buttons ask; the default is the desktop's colour dialog. Answers an
    // invalid colour when the user cancels.
    using TColorPicker = std::function<QColor(const QColor& initial, QWidget* parent)>;
    static TColorPicker SetColorPicker(TColorPicker picker);

private:
    [[nodiscard]] int SelectedRow() const;
    void Select(int row);
    void ShowSelected();
    void EditSelected(const std::function<void(TKivCellFormatRule&)>& change);
    void FillRow(int row);
    void UpdateButtons();
    void AddRule();
    void DeleteRule();
    void MoveRule(int delta);
    void PickColor(bool background);
    [[nodiscard]] QString ColumnCaption(const QString& fieldName) const;

    QStringList FFieldNames;
    QStringList FCaptions;
    std::vector<TKivCellFormatRule> FRules;
    bool FShowing = false; // the editors are being filled, not edited
    QTableWidget* FList;
    QComboBox* FColumn;
    QComboBox* FCondition;
    QLineEdit* FValue;
    QCheckBox* FBold;
    QPushButton* FTextColor;
    QPushButton* FBackColor;
    QPushButton* FClearColors;
    QPushButton* FAdd;
    QPushButton* FDelete;
    QPushButton* FUp;
    QPushButton* FDown;
    QPushButton* FOk;
};
