// The push button of views built in code: published flat names for binding, and an
// automatic width fitted to the caption once the button exists on screen.
#pragma once

#include "Kiv.UI.DockLayout.h"

#include "Kiv.System.Method.h"
#include "Kiv.System.SysUtils.h"

#include <QPushButton>

// The caption without accelerator marks: each "&" is dropped and the character after it
// stays ("&&" gives "&"), a final "&" becomes "_", and an empty result one blank.
[[nodiscard]] QString StripAccelerators(const QString& caption);

class TKivButton : public QPushButton, public TObject, public TDockControl
{
    Q_OBJECT
    Q_PROPERTY(Vcl::TAlign Align READ Align WRITE SetAlign)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool AutoWidth READ AutoWidth WRITE SetAutoWidth)
    Q_PROPERTY(bool CommandButton READ CommandButton WRITE SetCommandButton)
    Q_PROPERTY(TNotifyEvent OnClick READ OnClick WRITE SetOnClick)
    Q_PROPERTY(bool Default READ isDefault WRITE SetDefault)
    Q_PROPERTY(bool Cancel READ Cancel WRITE SetCancel)
    Q_PROPERTY(int ModalResult READ ModalResult WRITE SetModalResult)

public:
    explicit TKivButton(QWidget* parent = nullptr);
    ~TKivButton() override;

    [[nodiscard]] QString Caption() const { return text(); }
    void SetCaption(const QString& value);
    [[nodiscard]] bool AutoWidth() const noexcept { return FAutoWidth; }
    void SetAutoWidth(bool value);
    [[nodiscard]] bool CommandButton() const noexcept { return FCommandButton; }
    void SetCommandButton(bool value);
    [[nodiscard]] TNotifyEvent OnClick() const { return FOnClick; }
    void SetOnClick(const TNotifyEvent& value) { FOnClick = value; }
    // The button Enter clicks in its dialog.
    void SetDefault(bool value);
    // The button Esc clicks in its form.
    [[nodiscard]] bool Cancel() const noexcept { return FCancel; }
    void SetCancel(bool value) { FCancel = value; }
    // A click with a non-zero result ends the run of the button's dialog with it.
    [[nodiscard]] int ModalResult() const noexcept { return FModalResult; }
    void SetModalResult(int value) { FModalResult = value; }

    // Caption width + 3 × "R" + 14 in the button's font, 2 × "R" more with a menu; for a
    // command button at least the layout service's command-button width.
    [[nodiscard]] int GetOptimalWidth() const;
    // Width := GetOptimalWidth(), keeping position and height.
    void AdjustWidth();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The automatic width applies only once the button's window exists.
    void AutoAdjust();

    bool FAutoWidth = false;
    bool FCommandButton = true;
    bool FCancel = false;
    int FModalResult = 0;
    TNotifyEvent FOnClick;
};
