// The generic host form of dialogs and tool windows: the view factories make one and
// build the view inside it in code.
#pragma once

#include "Kiv.UI.FormPlacement.h"

#include "Kiv.System.Method.h"

class TViewForm : public TKivForm
{
    Q_OBJECT
    Q_PROPERTY(bool HideBorder READ HideBorder WRITE SetHideBorder)
    Q_PROPERTY(TNotifyEvent OnSelectedChanged READ OnSelectedChanged WRITE SetOnSelectedChanged)
    Q_PROPERTY(bool Selected READ Selected WRITE SetSelected)

public:
    // Named "ViewForm" (so it stores no placement until renamed); 50 × 5 base units of the
    // main form's font, else 4/5 of the screen; centred on its owner.
    Q_INVOKABLE explicit TViewForm(QWidget* parent = nullptr);
    ~TViewForm() override;

    [[nodiscard]] bool HideBorder() const noexcept { return FHideBorder; }
    // A window without caption and frame that still sizes from its resize band.
    void SetHideBorder(bool value);
    [[nodiscard]] TNotifyEvent OnSelectedChanged() const { return FOnSelectedChanged; }
    void SetOnSelectedChanged(const TNotifyEvent& value) { FOnSelectedChanged = value; }
    [[nodiscard]] bool Selected() const noexcept { return FSelected; }
    // Fires OnSelectedChanged when the value changes.
    void SetSelected(bool value);

    // Runs the form modally over the active window and frees it; answers the modal result.
    // The form must not be used afterwards.
    int Execute();
    // Runs the form modally over the active window and answers the modal result; the form
    // stays, for callers that read its controls afterwards.
    int ShowModal();

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool FHideBorder = false;
    TNotifyEvent FOnSelectedChanged;
    bool FSelected = false;
};

// The size of a new host form: 50 horizontal and 5 vertical base units when the layout
// metrics have a main form (h, v > 0), else 4/5 of screen.
[[nodiscard]] QSize ViewFormDefaultSize(int horzBaseUnits, int vertBaseUnits, const QSize& screen);
