// The check box of views built in code.
#pragma once

#include "Kiv.UI.DockLayout.h"

#include "Kiv.System.Method.h"
#include "Kiv.System.SysUtils.h"

#include <QCheckBox>

// The events of a checkable button: OnChange follows every change of Checked, clicked or
// set, never an equal one; OnClick the clicks. The radio button shares them.
class TCheckEvents
{
public:
    [[nodiscard]] TNotifyEvent OnChange() const { return FOnChange; }
    void SetOnChange(const TNotifyEvent& value) { FOnChange = value; }
    [[nodiscard]] TNotifyEvent OnClick() const { return FOnClick; }
    void SetOnClick(const TNotifyEvent& value) { FOnClick = value; }

protected:
    // Feeds both events from button's signals, with sender as their sender.
    void ConnectEvents(QAbstractButton& button, TObject* sender);

private:
    TNotifyEvent FOnChange;
    TNotifyEvent FOnClick;
};

class TKivCheckBox : public QCheckBox, public TObject, public TDockControl, public TCheckEvents
{
    Q_OBJECT
    Q_PROPERTY(Vcl::TAlign Align READ Align WRITE SetAlign)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(QString Caption READ text WRITE setText)
    Q_PROPERTY(bool Checked READ isChecked WRITE setChecked)
    Q_PROPERTY(TNotifyEvent OnChange READ OnChange WRITE SetOnChange)
    Q_PROPERTY(TNotifyEvent OnClick READ OnClick WRITE SetOnClick)

public:
    explicit TKivCheckBox(QWidget* parent = nullptr);
    ~TKivCheckBox() override;
};
