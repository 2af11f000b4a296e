// The one-line text box of views built in code.
#pragma once

#include "Kiv.UI.ColorTools.h"
#include "Kiv.UI.DockLayout.h"

#include "Kiv.System.Method.h"
#include "Kiv.System.SysUtils.h"

#include <QLineEdit>

// The background colour of a text control, through its palette; the spin edit shares it.
[[nodiscard]] TColor TextBackground(const QWidget& control);
void SetTextBackground(QWidget& control, TColor value);

// OnChange follows every change of the text, typed or set, and never an equal one.
class TKivEdit : public QLineEdit, public TObject, public TDockControl
{
    Q_OBJECT
    Q_PROPERTY(Vcl::TAlign Align READ Align WRITE SetAlign)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(QString Text READ text WRITE SetText)
    Q_PROPERTY(Vcl::TBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
    Q_PROPERTY(int Color READ Color WRITE SetColor)
    Q_PROPERTY(bool ReadOnly READ isReadOnly WRITE setReadOnly)
    Q_PROPERTY(TNotifyEvent OnChange READ OnChange WRITE SetOnChange)

public:
    explicit TKivEdit(QWidget* parent = nullptr);
    ~TKivEdit() override;

    void SetText(const QString& value);
    [[nodiscard]] TBorderStyle BorderStyle() const noexcept { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle value) noexcept { FBorderStyle = value; }
    // The background of the text, a TColor.
    [[nodiscard]] TColor Color() const;
    void SetColor(TColor value);
    [[nodiscard]] TNotifyEvent OnChange() const { return FOnChange; }
    void SetOnChange(const TNotifyEvent& value) { FOnChange = value; }

private:
    TBorderStyle FBorderStyle = bsSingle;
    TNotifyEvent FOnChange;
};
