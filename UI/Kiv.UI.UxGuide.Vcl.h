// The layout-metrics service on the widget toolkit: measures the base units on the main
// form's font, polls for changes every 100 ms, and its module registers it with the
// service locator.
#pragma once

#include "Kiv.UI.UxGuide.Intf.h"

#include "Kiv.System.NotifyProperty.Intf.h"
#include "Kiv.System.SysUtils.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

class TNotifyPropertyChanged;

// The service. Its change announcements ("BaseUnits", sender: the service) reach the
// observers added through its INotifyPropertyChanged. The sizes are computed from
// GetHorzBaseUnits() and GetVertBaseUnits() on every call. Main thread.
class TUxGuide : public TObject, public IUxGuide, public INotifyPropertyChanged
{
public:
    // Starts polling; measures nothing until a main form is set.
    TUxGuide();
    ~TUxGuide() override;

    [[nodiscard]] int GetCommandButtonWidth() override;
    [[nodiscard]] int GetCommandButtonHeight() override;
    [[nodiscard]] int GetCheckBoxHeight() override;
    [[nodiscard]] int GetToggleSwitchHeight() override;
    [[nodiscard]] int GetToggleSwitchWidth() override;
    [[nodiscard]] int GetComboBoxHeight() override;
    [[nodiscard]] int GetOptionButtonHeight() override;
    [[nodiscard]] int GetTextBoxHeight() override;
    [[nodiscard]] int GetTextLabelHeight() override;
    [[nodiscard]] int GetScreenTextHeight() override;
    [[nodiscard]] int GetProgressBarHeight() override;
    [[nodiscard]] int GetRadioButtonHeight() override;
    [[nodiscard]] int GetSliderHeight() override;
    [[nodiscard]] int GetSpacingDialogBoxMarginVert() override;
    [[nodiscard]] int GetSpacingDialogBoxMarginHorz() override;
    [[nodiscard]] int GetSpacingTextParagraphVert() override;
    [[nodiscard]] int GetSpacingTextLabelVert() override;
    [[nodiscard]] int GetSpacingTextLabelHorz() override;
    [[nodiscard]] int GetSpacingRelatedControlsHorz() override;
    [[nodiscard]] int GetSpacingRelatedControlsVert() override;
    [[nodiscard]] int GetSpacingUnrelatedControlsHorz() override;
    [[nodiscard]] int GetSpacingUnrelatedControlsVert() override;
    [[nodiscard]] int GetSpacingFirstControlInGroupBoxVert() override;
    [[nodiscard]] int GetSpacingBetweenControlsInGroupBoxVert() override;
    [[nodiscard]] int GetSpacingLastControlInGroupBoxVert() override;
    [[nodiscard]] int GetSpacingBetweenButtonsVert() override;
    [[nodiscard]] int GetSpacingBetweenButtonsHorz() override;
    [[nodiscard]] int GetSpacingFromLeftEdgeOfGroupBoxHorz() override;
    [[nodiscard]] int GetSpacingSmallestSpaceBetweenControlsHorz() override;
    [[nodiscard]] int GetSpacingSmallestSpaceBetweenControlsVert() override;
    [[nodiscard]] int GetSpacingTextLabelBesideControlVert() override;
    [[nodiscard]] int GetSpacingCheckBoxBesideButtonVert() override;
    [[nodiscard]] int GetDefaultMemoHeight() override;
    [[nodiscard]] int GetDefaultGridHeight() override;
    [[nodiscard]] int GetDefaultSplitterWidth() override;
    [[nodiscard]] int GetDefaultSplitterHeight() override;
    [[nodiscard]] int GetHorzBaseUnits() override;
    [[nodiscard]] int GetVertBaseUnits() override;
    // Not part of the interface: MulDiv(4, H, 4).
    [[nodiscard]] int GetSpacingFirstControlInGroupBoxHorz();
    [[nodiscard]] QFont GetMainFont() override;
    [[nodiscard]] QWidget* GetMainForm() override;
    void SetMainForm(QWidget* value) override;
    void CheckModified() override;

    void NotifyPropertyChanged(TObject* sender, const QString& propertyName) override;
    void AddObserver(const TPropertyChangedEvent& event) override;
    void RemoveObserver(const TPropertyChangedEvent& event) override;

private:
    std::unique_ptr<TNotifyPropertyChanged, TObjectDeleter> FNotifier;
    int FVertBaseUnits = 0;
    int FHorzBaseUnits = 0;
    QTimer FTimer;
    bool FMainFormCreated = false;
    QPointer<QWidget> FMainForm; // not owned; a destroyed form counts as none
};

// H for the advance of the 52 letters: (width / 26 + 1) / 2, rounded half to even.
[[nodiscard]] int HorzBaseUnitsOfWidth(int alphabetWidth);
// H for a font.
[[nodiscard]] int MeasureHorzBaseUnits(const QFont& font);
// V for a font: its text height.
[[nodiscard]] int MeasureVertBaseUnits(const QFont& font);

// Module steps: create the one service and register its factory; release it.
void InitializeUxGuide();
void FinalizeUxGuide();
