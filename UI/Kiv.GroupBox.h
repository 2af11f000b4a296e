// The group box of views built in code.
#pragma once

#include "Kiv.UI.DockLayout.h"

#include "Kiv.System.Method.h"
#include "Kiv.System.SysUtils.h"

#include <QGroupBox>

// A QGroupBox with docking from TDockControl, whose settings are also reachable by name through
// Qt's property system. Caption maps to Qt's own title, while AutoSize and OnResize are kept here.
class TKivGroupBox : public QGroupBox, public TObject, public TDockControl
{
    Q_OBJECT
    Q_PROPERTY(Vcl::TAlign Align READ Align WRITE SetAlign)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(QString Caption READ title WRITE setTitle)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(TNotifyEvent OnResize READ OnResize WRITE SetOnResize)

public:
    explicit TKivGroupBox(QWidget* parent = nullptr);
    ~TKivGroupBox() override;

    [[nodiscard]] bool AutoSize() const noexcept { return FAutoSize; }
    // On: the box takes the size its contents ask for now.
    void SetAutoSize(bool value);
    [[nodiscard]] TNotifyEvent OnResize() const { return FOnResize; }
    void SetOnResize(const TNotifyEvent& value) { FOnResize = value; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // SetAutoSize adjusts the size on each call with true, even when already on, so calling it
    // again refits the box after its contents change.
    bool FAutoSize = false;
    TNotifyEvent FOnResize;
};
