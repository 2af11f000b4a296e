/*
 * Keeps a push button's width in step with its caption and lets a click end the dialog around it.
 * Caption, option and font changes and each showing all lead to AutoAdjust, which acts only with
 * the automatic width on and the native widget created. It then has GetOptimalWidth measure the
 * text and AdjustWidth apply the result.
 */
#include "Kiv.Button.h"

#include "Kiv.UI.UxGuide.Intf.h"

#include <QDialog>
#include <QEvent>
#include <QFontMetrics>

#include <algorithm>

QString StripAccelerators(const QString& caption)
{
    QString text;
    text.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] != u'&') {
            text.append(caption[i]);
        } else if (i + 1 < caption.size()) {
            // Advancing i here consumes the marked character, so the second "&" of a pair is
            // copied and not taken for a new mark: "A&&&B" gives "A&B".
            text.append(caption[++i]);
        } else {
            text.append(u'_');
        }
    }
    return text.isEmpty() ? QStringLiteral(" ") : text;
}

TKivButton::TKivButton(QWidget* parent) : QPushButton(parent), TDockControl(static_cast<QWidget&>(*this))
{
    connect(this, &QPushButton::clicked, this, [this] {
        // The handler runs before FModalResult is read, so it can still set or clear the result
        // that this same click closes the dialog with.
        if (FOnClick.Assigned())
            FOnClick(this);
        if (FModalResult != 0)
            if (auto* dialog = qobject_cast<QDialog*>(window()))
                dialog->done(FModalResult);
    });
}

void TKivButton::SetDefault(bool value)
{
    setAutoDefault(value);
    setDefault(value);
}

TKivButton::~TKivButton() = default;

void TKivButton::SetCaption(const QString& value)
{
    if (value == text())
        return;
    setText(value);
    AutoAdjust();
}

void TKivButton::SetAutoWidth(bool value)
{
    if (value == FAutoWidth)
        return;
    FAutoWidth = value;
    AutoAdjust();
}

void TKivButton::SetCommandButton(bool value)
{
    if (value == FCommandButton)
        return;
    FCommandButton = value;
    AutoAdjust();
}

int TKivButton::GetOptimalWidth() const
{
    const QFontMetrics metrics(font());
    const int r = metrics.horizontalAdvance(u'R');
    // With an "R" 8 wide and a caption 40 wide this is 40 + 24 + 14 = 78, and 94 with a menu.
    int width = metrics.horizontalAdvance(StripAccelerators(text())) + 3 * r + 14;
    if (menu())
        width += 2 * r;
    if (FCommandButton)
        if (const auto guide = FindService<IUxGuide>())
            width = std::max(width, guide->GetCommandButtonWidth());
    return width;
}

void TKivButton::AdjustWidth()
{
    SetWidth(GetOptimalWidth());
}

void TKivButton::AutoAdjust()
{
    // Changes made before creation are only stored; showEvent calls here again and catches up.
    if (FAutoWidth && testAttribute(Qt::WA_WState_Created))
        AdjustWidth();
}

void TKivButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        AutoAdjust();
}

void TKivButton::showEvent(QShowEvent* event)
{
    QPushButton::showEvent(event);
    AutoAdjust();
}
