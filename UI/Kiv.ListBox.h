// The list box of views built in code: a plain list with the flat names bindings use.
#pragma once

#include "Kiv.UI.DockLayout.h"

#include "Kiv.System.Method.h"
#include "Kiv.System.SysUtils.h"

#include <QListWidget>

// ItemIndex is the current row, -1 for none. Main thread.
class TKivListBox : public QListWidget, public TObject, public TDockControl
{
    Q_OBJECT
    Q_PROPERTY(Vcl::TAlign Align READ Align WRITE SetAlign)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
    Q_PROPERTY(TNotifyEvent OnResize READ OnResize WRITE SetOnResize)

public:
    explicit TKivListBox(QWidget* parent = nullptr);
    ~TKivListBox() override;

    [[nodiscard]] int ItemIndex() const { return currentRow(); }
    // Makes row current and the only selected one; a row out of range selects nothing.
    void SetItemIndex(int value);
    [[nodiscard]] TNotifyEvent OnResize() const { return FOnResize; }
    void SetOnResize(const TNotifyEvent& value) { FOnResize = value; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    TNotifyEvent FOnResize;
};
