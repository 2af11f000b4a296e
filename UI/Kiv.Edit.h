// The one-line text box of views built in code.
#pragma once

#include "Kiv.UI.ColorTools.h"
#include "Kiv.UI.DockLayout.h"

#include "Kiv.System.Method.h"
#include "Kiv.System.SysUtils.h"

#include <QLineEdit>

// What the text box and the spin edit share: a stored border style, the background colour
// (a TColor, through the palette) and the change event.
class TTextBoxProperties
{
public:
    [[nodiscard]] TBorderStyle BorderStyle() const noexcept { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle value) noexcept { FBorderStyle = value; }
    [[nodiscard]] TColor Color() const;
    void SetColor(TColor value);
    [[nodiscard]] TNotifyEvent OnChange() const { return FOnChange; }
    void SetOnChange(const TNotifyEvent& value) { FOnChange = value; }

protected:
    explicit TTextBoxProperties(QWidget& self) : FSelf(self) {}
    // Announces a change of the control's value.
    void Changed(TObject* sender) const;

private:
    QWidget& FSelf;
    TBorderStyle FBorderStyle = bsSingle;
    TNotifyEvent FOnChange;
};

// OnChange follows every change of the text, typed or set, and never an equal one.
class TKivEdit : public QLineEdit, public TObject, public TDockControl, public TTextBoxProperties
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
};
