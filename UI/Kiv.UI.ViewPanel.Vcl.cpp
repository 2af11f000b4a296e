/*
 * Turns keyboard focus entering or leaving a panel into its Selected state, and Selected into
 * visible tabs and a focused control. FocusChanged compares both ends of a focus move and calls
 * SetSelected, which works outwards through the enclosing tabs and then focuses what
 * GetDefaultControl finds. That search collects candidates down the widget tree and orders them by
 * position.
 */
#include "Kiv.UI.ViewPanel.Vcl.h"

#include "Kiv.PageControl.h"
#include "Kiv.UI.Tools.Vcl.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <array>

TViewPanel::TViewPanel(QWidget* parent) : TKivPanel(parent)
{
    connect(qApp, &QApplication::focusChanged, this, &TViewPanel::FocusChanged);
    // The lambdas call the virtual UpdateLayout when the signal arrives, so a derived view's
    // override runs.
    connect(qApp, &QGuiApplication::screenAdded, this, [this] { UpdateLayout(); });
    connect(qApp, &QGuiApplication::screenRemoved, this, [this] { UpdateLayout(); });
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, [this] { UpdateLayout(); });
}

TViewPanel::~TViewPanel()
{
    MarkDestroying(this);
    // The children go after this destructor; a focused one hands the focus on as it goes,
    // and the panel must not hear of it half destroyed.
    if (qApp)
        disconnect(qApp, nullptr, this, nullptr);
}

static bool Contains(const QWidget* panel, const QWidget* widget)
{
    // A widget is not its own ancestor, hence the first test; isAncestorOf also stops at window
    // borders, so a dialog parented to the panel counts as outside.
    return widget && (widget == panel || panel->isAncestorOf(widget));
}

// Focus moves inside one window only count: a window losing the focus keeps its view
// selected, as its focused control stays.
void TViewPanel::FocusChanged(QWidget* old, QWidget* now)
{
    if (!now || now->window() != window())
        return;
    const bool wasInside = Contains(this, old);
    const bool isInside = Contains(this, now);
    if (wasInside != isInside)
        SetSelected(isInside);
}

void TViewPanel::SetSelected(bool value)
{
    if (FSelected == value)
        return;
    // Stored before the focus moves below: setFocus can lead through FocusChanged back here, where
    // the early return ends the round.
    FSelected = value;
    const auto notify = [this] {
        if (FOnSelectedChange.Assigned())
            FOnSelectedChange(this);
    };
    if (!value) {
        notify();
        return;
    }
    QWidget* active = window()->focusWidget();
    // Focus on the panel itself, or on a child that belongs to no input control, does not count
    // and moves on to the default control.
    if (active && isAncestorOf(active) && OwningInputControl(active, this)) {
        notify();
        return;
    }
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        auto* sheet = qobject_cast<TKivTabSheet*>(w);
        if (!sheet)
            continue;
        QWidget* up = sheet->parentWidget();
        // QTabWidget keeps its pages in an inner stack, so the sheet's direct parent is not the
        // tab widget and the search goes up by type.
        while (up && !qobject_cast<QTabWidget*>(up))
            up = up->parentWidget();
        if (auto* pages = qobject_cast<QTabWidget*>(up)) {
            pages->setCurrentWidget(sheet);
            // Going on from the tab widget lets nested tabs be activated too, innermost first.
            w = pages;
        }
    }
    // GetDefaultControl is virtual, so an override's answer is checked again before it gets the
    // focus.
    if (QWidget* control = GetDefaultControl();
        control && control->isEnabled() && control->focusPolicy() != Qt::NoFocus)
        control->setFocus(Qt::OtherFocusReason);
    notify();
}

void TViewPanel::SetVisible(bool value)
{
    // Visible() reads the panel's own hidden flag: a panel shown inside a hidden parent already
    // counts as visible, and showing it again fires nothing.
    if (value == Visible())
        return;
    setVisible(value);
    if (value)
        DoOnShow();
}

void TViewPanel::DoOnShow()
{
    if (FOnShow.Assigned())
        FOnShow(this);
}

static bool CanTakeFocus(const QWidget* widget, const QWidget* within)
{
    // Visibility is judged relative to within, so a control qualifies even while the whole view
    // sits on a tab in the back.
    return widget->isEnabled() && widget->focusPolicy() != Qt::NoFocus && widget->isVisibleTo(within);
}

static void CollectInputControls(QWidget* widget, const QWidget* within, QList<QWidget*>& found)
{
    if (IsInputControl(widget) && CanTakeFocus(widget, within))
        found.append(widget);
    if (const auto* pages = qobject_cast<const TKivPageControl*>(widget)) {
        if (QWidget* page = pages->currentWidget())
            CollectInputControls(page, within, found);
        return;
    }
    for (QWidget* child : widget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!child->isWindow())
            CollectInputControls(child, within, found);
}

QWidget* TViewPanel::GetDefaultControl() const
{
    QList<QWidget*> found;
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!child->isWindow())
            CollectInputControls(child, this, found);
    if (found.isEmpty())
        return nullptr;
    const QWidget* form = window();
    const auto position = [form](const QWidget* w) { return w->mapTo(form, QPoint(0, 0)); };
    // Orders by top edge, then left: (200, 10), (20, 10) and (5, 40) become (20, 10), (200, 10),
    // (5, 40). Tops are compared exactly, so a control one pixel higher comes before one further
    // left.
    std::stable_sort(found.begin(), found.end(), [&](const QWidget* a, const QWidget* b) {
        const QPoint pa = position(a);
        const QPoint pb = position(b);
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return found.first();
}

bool IsInputControl(const QWidget* widget)
{
    static constexpr std::array<const char*, 10> Classes{
        "TKivEdit",     "TKivComboBox", "TKivCheckBox", "TKivToggleSwitch", "TKivMemo",
        "TKivSpinEdit", "TKivButton",   "TKivDBGrid",   "QsciScintilla",    "TKivRadioButton"};
    if (!widget)
        return false;
    const auto match = std::find_if(Classes.begin(), Classes.end(),
                                    [widget](const char* name) { return widget->inherits(name); });
    if (match == Classes.end())
        return false;
    // The cast result is used unchecked, so TKivRadioButton has to stay derived from
    // QAbstractButton.
    if (widget->inherits("TKivRadioButton"))
        return qobject_cast<const QAbstractButton*>(widget)->isChecked();
    return true;
}

QWidget* OwningInputControl(QWidget* widget, const QWidget* stop)
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        // Tested before the stop check, so stop itself can be the answer.
        if (IsInputControl(w))
            return w;
        if (w == stop)
            break;
    }
    return nullptr;
}
