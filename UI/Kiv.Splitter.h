// The splitter of docked layouts: a thin bar docked beside a control that resizes that
// control (the one docked with the same align just before it) when dragged.
#pragma once

#include "Kiv.UI.DockLayout.h"

#include "Kiv.System.Method.h"
#include "Kiv.System.SysUtils.h"

#include <QFrame>
#include <QPoint>
#include <QPointer>

// With ResizeStyle rsUpdate the neighbour follows the mouse; otherwise it takes its new
// size when the button is released.
class TKivSplitter : public QFrame, public TObject, public TDockControl
{
    Q_OBJECT
    Q_PROPERTY(Vcl::TAlign Align READ Align WRITE SetAlign)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(TResizeStyle ResizeStyle READ ResizeStyle WRITE SetResizeStyle)

public:
    enum TResizeStyle
    {
        rsNone,
        rsLine,
        rsUpdate,
        rsPattern
    };
    Q_ENUM(TResizeStyle)

    explicit TKivSplitter(QWidget* parent = nullptr);
    ~TKivSplitter() override;

    // Docks to an edge: alTop, alBottom, alLeft or alRight; other values are ignored.
    void SetAlign(TAlign value);
    // rsUpdate when the neighbour follows the mouse, else rsNone.
    [[nodiscard]] TResizeStyle ResizeStyle() const noexcept { return FResizeUpdate ? rsUpdate : rsNone; }
    void SetResizeStyle(TResizeStyle value) noexcept { FResizeUpdate = value == rsUpdate; }
    // Fired once a drag has resized the neighbour, with the splitter as sender.
    [[nodiscard]] const TNotifyEvent& OnMoved() const noexcept { return FOnMoved; }
    void SetOnMoved(const TNotifyEvent& value) { FOnMoved = value; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The neighbour's size for the mouse at globalPos.
    [[nodiscard]] int SizeAt(const QPoint& globalPos) const;
    void Resize(int size);

    bool FResizeUpdate = true;
    QPointer<QWidget> FNeighbour; // during a drag only
    QPoint FDragStart;
    int FStartSize = 0;
    TNotifyEvent FOnMoved;
};
