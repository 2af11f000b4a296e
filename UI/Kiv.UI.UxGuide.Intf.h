// The layout-metrics service: the spacing and control sizes that views built in code use,
// in pixels, derived from two base units measured on the main window's font.
#pragma once

#include "Kiv.System.Services.h"

#include <QFont>
#include <QUuid>

#include <memory>

class QWidget;

// Every size is in pixels. A horizontal dialog unit is a quarter of the horizontal base
// unit H (an average character width), a vertical one an eighth of the vertical base unit
// V (the character height). Until a main form has been measured H and V are 0, and each
// size takes its floor (0 for most). Main thread only.
class IUxGuide : public IInterface
{
public:
    static inline const QUuid IID{"{C066A258-30C6-4D25-93F7-FDF19DA35D73}"};

    [[nodiscard]] virtual int GetCommandButtonWidth() = 0;
    [[nodiscard]] virtual int GetCommandButtonHeight() = 0;
    [[nodiscard]] virtual int GetCheckBoxHeight() = 0;
    [[nodiscard]] virtual int GetToggleSwitchHeight() = 0;
    [[nodiscard]] virtual int GetToggleSwitchWidth() = 0;
    [[nodiscard]] virtual int GetComboBoxHeight() = 0;
    [[nodiscard]] virtual int GetOptionButtonHeight() = 0;
    [[nodiscard]] virtual int GetTextBoxHeight() = 0;
    [[nodiscard]] virtual int GetTextLabelHeight() = 0;
    [[nodiscard]] virtual int GetScreenTextHeight() = 0;
    [[nodiscard]] virtual int GetProgressBarHeight() = 0;
    [[nodiscard]] virtual int GetRadioButtonHeight() = 0;
    [[nodiscard]] virtual int GetSliderHeight() = 0;
    [[nodiscard]] virtual int GetSpacingDialogBoxMarginVert() = 0;
    [[nodiscard]] virtual int GetSpacingDialogBoxMarginHorz() = 0;
    [[nodiscard]] virtual int GetSpacingTextParagraphVert() = 0;
    [[nodiscard]] virtual int GetSpacingTextLabelVert() = 0;
    [[nodiscard]] virtual int GetSpacingTextLabelHorz() = 0;
    [[nodiscard]] virtual int GetSpacingRelatedControlsHorz() = 0;
    [[nodiscard]] virtual int GetSpacingRelatedControlsVert() = 0;
    [[nodiscard]] virtual int GetSpacingUnrelatedControlsHorz() = 0;
    [[nodiscard]] virtual int GetSpacingUnrelatedControlsVert() = 0;
    [[nodiscard]] virtual int GetSpacingFirstControlInGroupBoxVert() = 0;
    [[nodiscard]] virtual int GetSpacingBetweenControlsInGroupBoxVert() = 0;
    [[nodiscard]] virtual int GetSpacingLastControlInGroupBoxVert() = 0;
    [[nodiscard]] virtual int GetSpacingBetweenButtonsVert() = 0;
    [[nodiscard]] virtual int GetSpacingBetweenButtonsHorz() = 0;
    [[nodiscard]] virtual int GetSpacingFromLeftEdgeOfGroupBoxHorz() = 0;
    [[nodiscard]] virtual int GetSpacingSmallestSpaceBetweenControlsHorz() = 0;
    [[nodiscard]] virtual int GetSpacingSmallestSpaceBetweenControlsVert() = 0;
    [[nodiscard]] virtual int GetSpacingTextLabelBesideControlVert() = 0;
    [[nodiscard]] virtual int GetSpacingCheckBoxBesideButtonVert() = 0;
    [[nodiscard]] virtual int GetDefaultMemoHeight() = 0;
    [[nodiscard]] virtual int GetDefaultGridHeight() = 0;
    [[nodiscard]] virtual int GetDefaultSplitterWidth() = 0;
    [[nodiscard]] virtual int GetDefaultSplitterHeight() = 0;
    [[nodiscard]] virtual int GetHorzBaseUnits() = 0;
    [[nodiscard]] virtual int GetVertBaseUnits() = 0;
    // The main form's font, else the application's font; the caller does not own it.
    [[nodiscard]] virtual QFont GetMainFont() = 0;
    [[nodiscard]] virtual QWidget* GetMainForm() = 0;
    // The form whose font defines the base units; not owned.
    virtual void SetMainForm(QWidget* value) = 0;
    // Measures the base units again and announces "BaseUnits" when they changed; does
    // nothing without a main form.
    virtual void CheckModified() = 0;
};

// The registered service; raises "Service factory not found for " followed by the
// identifier when the program has no layout-metrics module.
[[nodiscard]] std::shared_ptr<IUxGuide> UxGuide();
