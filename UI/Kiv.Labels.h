// The text label of views built in code: transparent, with the flat alignment names.
#pragma once

#include "Kiv.UI.DockLayout.h"

#include "Kiv.System.Method.h"
#include "Kiv.System.SysUtils.h"

#include <QFont>
#include <QLabel>

// QLabel has to stay the first base: the constructor passes the widget to TDockControl, so the
// widget part must be built before it. Caption, Transparent, Alignment and Layout store nothing
// here but read QLabel's own state, so a direct call to setText() or setAlignment() shows up in
// them too.
class TKivLabel : public QLabel, public TObject, public TDockControl
{
    Q_OBJECT
    Q_PROPERTY(Vcl::TAlign Align READ Align WRITE SetAlign)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(Vcl::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(Vcl::TTextLayout Layout READ Layout WRITE SetLayout)
    Q_PROPERTY(QFont Font READ font WRITE setFont)
    Q_PROPERTY(TNotifyEvent OnResize READ OnResize WRITE SetOnResize)

public:
    explicit TKivLabel(QWidget* parent = nullptr);
    ~TKivLabel() override;

    [[nodiscard]] QString Caption() const { return text(); }
    void SetCaption(const QString& value) { setText(value); }
    // The inverse of Qt's background filling flag, which the constructor turns off, so a new label
    // is transparent.
    [[nodiscard]] bool Transparent() const { return !autoFillBackground(); }
    void SetTransparent(bool value) { setAutoFillBackground(!value); }
    [[nodiscard]] TAlignment Alignment() const;
    void SetAlignment(TAlignment value);
    [[nodiscard]] TTextLayout Layout() const;
    void SetLayout(TTextLayout value);
    [[nodiscard]] TNotifyEvent OnResize() const { return FOnResize; }
    void SetOnResize(const TNotifyEvent& value) { FOnResize = value; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // May be unassigned; resizeEvent() checks before calling it.
    TNotifyEvent FOnResize;
};
