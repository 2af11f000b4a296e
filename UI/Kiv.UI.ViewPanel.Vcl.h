// The host panel of the views embedded in the main window's tabs: keyboard focus entering
// or leaving it becomes the view model's Selected, and selecting the view brings it to the
// front and focuses its first input control.
#pragma once

#include "Kiv.Panel.h"

#include "Kiv.System.Method.h"

class TViewPanel : public TKivPanel
{
    Q_OBJECT
    Q_PROPERTY(bool Selected READ Selected WRITE SetSelected)
    Q_PROPERTY(TNotifyEvent OnSelectedChange READ OnSelectedChange WRITE SetOnSelectedChange)
    Q_PROPERTY(TNotifyEvent OnShow READ OnShow WRITE SetOnShow)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)

public:
    explicit TViewPanel(QWidget* parent = nullptr);
    // Marks the panel and its children destroying and drops their bindings first.
    ~TViewPanel() override;

    [[nodiscard]] bool Selected() const noexcept { return FSelected; }
    // Selecting a view whose focus is already in one of its input controls leaves the
    // focus there; otherwise it activates the tabs around the view and focuses
    // GetDefaultControl(). OnSelectedChange follows every change.
    virtual void SetSelected(bool value);
    [[nodiscard]] TNotifyEvent OnSelectedChange() const { return FOnSelectedChange; }
    void SetOnSelectedChange(const TNotifyEvent& value) { FOnSelectedChange = value; }
    [[nodiscard]] TNotifyEvent OnShow() const { return FOnShow; }
    void SetOnShow(const TNotifyEvent& value) { FOnShow = value; }
    [[nodiscard]] bool Visible() const { return !isHidden(); }
    // Showing the panel fires OnShow.
    void SetVisible(bool value);

    // The top-left-most input control that can take the focus (controls on inactive pages
    // skipped), by position in the window; null when there is none.
    [[nodiscard]] virtual QWidget* GetDefaultControl() const;
    // Views lay out their controls from the layout metrics here; also after a screen change.
    virtual void UpdateLayout() {}

protected:
    virtual void DoOnShow();

private:
    void FocusChanged(QWidget* old, QWidget* now);

    bool FSelected = false;
    TNotifyEvent FOnSelectedChange;
    TNotifyEvent FOnShow;
};

// Whether widget is an input control a view may focus first: the program's edits, combo
// boxes, check boxes, switches, memos, spin edits, buttons, a checked radio button, the
// data grid and the SQL editor (the last two by class name).
[[nodiscard]] bool IsInputControl(const QWidget* widget);
// The input control widget is or lies inside (an editor's inner window counts as the
// editor), looking no further out than stop; null when none.
[[nodiscard]] QWidget* OwningInputControl(QWidget* widget, const QWidget* stop);
