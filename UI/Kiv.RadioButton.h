// The radio button of views built in code.
#pragma once

#include "Kiv.CheckBox.h"
#include "Kiv.UI.DockLayout.h"

#include "Kiv.System.Method.h"
#include "Kiv.System.SysUtils.h"

#include <QRadioButton>

// A Qt radio button that can be docked and has OnChange and OnClick events. Caption and Checked
// keep no copy: they read and write Qt's own text and checked state.
class TKivRadioButton : public QRadioButton, public TObject, public TDockControl, public TCheckEvents
{
    Q_OBJECT
    Q_PROPERTY(Vcl::TAlign Align READ Align WRITE SetAlign)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(QString Caption READ text WRITE setText)
    Q_PROPERTY(bool Checked READ isChecked WRITE setChecked)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(TNotifyEvent OnChange READ OnChange WRITE SetOnChange)
    Q_PROPERTY(TNotifyEvent OnClick READ OnClick WRITE SetOnClick)

public:
    explicit TKivRadioButton(QWidget* parent = nullptr);
    ~TKivRadioButton() override;

    // Derived from Qt's auto-fill flag, which the constructor turns off, so a new button starts
    // out transparent.
    [[nodiscard]] bool Transparent() const { return !autoFillBackground(); }
    void SetTransparent(bool value) { setAutoFillBackground(!value); }
};
