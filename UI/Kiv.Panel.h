// The plain container of views built in code: it draws nothing of its own, so its parent
// shows through, and it docks its children.
#pragma once

#include "Kiv.System.SysUtils.h"
#include "Kiv.UI.DockLayout.h"

#include <QFrame>

class TKivPanel : public QFrame, public TObject, public TDockControl
{
    Q_OBJECT
    Q_PROPERTY(Vcl::TAlign Align READ Align WRITE SetAlign)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)

public:
    explicit TKivPanel(QWidget* parent = nullptr);
    ~TKivPanel() override;
};
