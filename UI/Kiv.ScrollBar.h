// The scroll bar of views built in code.
#pragma once

#include "Kiv.UI.DockLayout.h"

#include "Kiv.System.SysUtils.h"

#include <QScrollBar>

// A Qt scroll bar that can be docked: it adds Align, Width and Height, while range, value and
// painting stay Qt's.
class TKivScrollBar : public QScrollBar, public TObject, public TDockControl
{
    Q_OBJECT
    Q_PROPERTY(Vcl::TAlign Align READ Align WRITE SetAlign)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)

public:
    explicit TKivScrollBar(QWidget* parent = nullptr);
    ~TKivScrollBar() override;
};
