/*
 * Keeps a row of labels in FPanels and colours their text to suit the bar's background. Adding a
 * panel and the bar's palette or font changes all lead to ApplyStatusBarTextColor. Simple mode is
 * not stored: it holds while there is exactly one panel, and the simple text is then the text of
 * panel 0.
 */
#include "Kiv.StatusBar.h"

#include "Kiv.UI.ColorTools.h"

#include <QEvent>
#include <QLabel>

TKivStatusBar::TKivStatusBar(QWidget* parent) : QStatusBar(parent), TDockControl(static_cast<QWidget&>(*this))
{
    setSizeGripEnabled(false);
}

TKivStatusBar::~TKivStatusBar() = default;

int TKivStatusBar::AddPanel(int width)
{
    auto* panel = new QLabel(this);
    if (width > 0)
        panel->setFixedWidth(width);
    // Panels without a fixed width get stretch 1 and share the space left over by the fixed ones.
    addPermanentWidget(panel, width > 0 ? 0 : 1);
    FPanels.push_back(panel);
    ApplyStatusBarTextColor();
    return PanelCount() - 1;
}

QString TKivStatusBar::PanelText(int index) const
{
    return index >= 0 && index < PanelCount() ? FPanels[std::size_t(index)]->text() : QString();
}

void TKivStatusBar::SetPanelText(int index, const QString& value)
{
    if (index >= 0 && index < PanelCount())
        FPanels[std::size_t(index)]->setText(value);
}

void TKivStatusBar::SetSimplePanel(bool value)
{
    if (!value)
        return;
    if (FPanels.empty())
        AddPanel();
    // Removed from the back, so panel 0 keeps its text and its index.
    while (FPanels.size() > 1) {
        delete FPanels.back();
        FPanels.pop_back();
    }
}

QString TKivStatusBar::SimpleText() const
{
    return SimplePanel() ? PanelText(0) : QString();
}

void TKivStatusBar::SetSimpleText(const QString& value)
{
    if (SimplePanel())
        SetPanelText(0, value);
}

void TKivStatusBar::SetParentFont(bool value)
{
    if (value) {
        // A default QFont sets no attributes of its own, so the bar goes back to the inherited
        // font. Writing false does nothing.
        setFont(QFont());
        setAttribute(Qt::WA_SetFont, false);
    }
}

QColor TKivStatusBar::StatusBarTextColor() const
{
    return IsDarkColor(QColorToTColor(palette().color(QPalette::Window))) ? QColor(Qt::white)
                                                                          : QColor(Qt::black);
}

void TKivStatusBar::changeEvent(QEvent* event)
{
    QStatusBar::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        ApplyStatusBarTextColor();
}

void TKivStatusBar::ApplyStatusBarTextColor()
{
    // Setting the panels' palettes sends the bar change events of its own.
    if (FApplyingTextColor)
        return;
    FApplyingTextColor = true;
    const QColor color = StatusBarTextColor();
    for (QLabel* panel : FPanels) {
        // Works on a copy of the label's palette, so only the text colour is replaced.
        QPalette colors = panel->palette();
        colors.setColor(QPalette::WindowText, color);
        panel->setPalette(colors);
    }
    FApplyingTextColor = false;
}
