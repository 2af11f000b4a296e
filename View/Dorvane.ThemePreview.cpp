/*
 * Paints a small sample of a look-and-feel, with an editor strip, a two-column grid and a scroll
 * bar, without activating it. The widget keeps just the theme name; its paint event measures the
 * font and the scroll bar width and passes them to Paint, which derives the whole geometry from
 * them. Backgrounds are filled before the text and parts that lie on them, so the drawing order
 * matters. Headers and thumb come from our own painter when the name has one, else from flat
 * fills.
 */
#include "Dorvane.ThemePreview.h"

#include "Dorvane.Skins.h"

#include "Kiv.Localization.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace {

void DrawCellText(QPainter& p, const QRect& cell, const QString& text, TColor color)
{
    p.setPen(TColorToQColor(color));
    p.drawText(cell.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

// Our painters draw the scroll parts; other look-and-feels a plain thumb in their palette.
void DrawThumb(QPainter& p, const QRect& thumb, const QString& name, const TSkinColors& colors)
{
    if (const TOurSkinPainter* ours = FindOurSkinPainter(name)) {
        ours->DrawScaledScrollBarPart(p, thumb, TOurSkinPainter::spThumb, sbsNormal, Qt::Vertical);
        return;
    }
    p.fillRect(thumb.adjusted(2, 1, -2, -1), TColorToQColor(colors.DefaultGridLineColor));
}

void DrawHeader(QPainter& p, const QRect& r, const QString& name, const TSkinColors& colors)
{
    if (const TOurSkinPainter* ours = FindOurSkinPainter(name)) {
        ours->DrawScaledHeader(p, r);
        return;
    }
    p.fillRect(r, TColorToQColor(colors.DefaultHeaderColor));
    p.setPen(TColorToQColor(colors.DefaultGridLineColor));
    // The right and bottom of a QRect are its last pixels, so both lines lie inside the cell and
    // are not covered by the next one.
    p.drawLine(r.topRight(), r.bottomRight());
    p.drawLine(r.bottomLeft(), r.bottomRight());
}

} // namespace

TThemePreview::TThemePreview(QWidget* parent) : QWidget(parent), TDockControl(static_cast<QWidget&>(*this))
{
    // Qt does not erase the background with this attribute, so Paint has to fill the whole bounds
    // before it returns, also for an unknown theme.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(240, 160);
}

void TThemePreview::SetThemeName(const QString& value)
{
    if (value == FThemeName)
        return;
    FThemeName = value;
    update();
}

void TThemePreview::Paint(QPainter& p, const QRect& bounds, const QString& themeName, int textHeight,
                          int scrollBarWidth)
{
    if (themeName.isEmpty() || !GetSkinPainter(themeName)) {
        p.fillRect(bounds, QApplication::palette().color(QPalette::Button));
        return;
    }
    const TSkinColors colors = SkinColorsOf(themeName);
    const auto color = [](TColor c) { return TColorToQColor(c); };
    const int h = textHeight + 4;
    p.fillRect(bounds, color(colors.DefaultSizeGripAreaColor));
    const QRect inner = bounds.adjusted(6, 6, -6, -6);
    if (inner.isEmpty())
        return;
    // The editor strip, its first line holding a statement.
    const QRect strip(inner.left(), inner.top(), inner.width(), std::min(2 * h, inner.height()));
    p.fillRect(strip, color(colors.DefaultContentColor));
    DrawCellText(p, QRect(strip.left(), strip.top(), strip.width(), h),
                 LocalizedLoadResString(QStringLiteral("select * from Customers")),
                 colors.DefaultContentTextColor);
    // The grid below it.
    const QRect grid(inner.left(), strip.bottom() + 1 + 6, inner.width(),
                     inner.bottom() - strip.bottom() - 6);
    // The strip may have used up the height; the grid's height is then negative, for example -6,
    // and drawing stops here.
    if (grid.height() < h)
        return;
    const QRect bar(grid.right() - scrollBarWidth + 1, grid.top(), scrollBarWidth, grid.height());
    // With bounds of 240 by 160, text height 16 and bar width 16, the grid starts at y 52 and is
    // 102 high. The header takes 22, which leaves a body of 80.
    const QRect headerRow(grid.left(), grid.top(), grid.width() - scrollBarWidth, h + 2);
    const QRect body(grid.left(), headerRow.bottom() + 1, headerRow.width(),
                     grid.bottom() - headerRow.bottom());
    p.fillRect(body, color(colors.GridLikeControlContentColor));
    // The second column takes the odd pixel: a width of 213 splits into 106 and 107.
    const int half = headerRow.width() / 2;
    const QRect columns[2] = {
        QRect(headerRow.left(), headerRow.top(), half, headerRow.height()),
        QRect(headerRow.left() + half, headerRow.top(), headerRow.width() - half, headerRow.height())};
    for (int i = 0; i < 2; ++i) {
        DrawHeader(p, columns[i], themeName, colors);
        DrawCellText(p, columns[i], LocalizedFmtLoadStr(QStringLiteral("Column %d"), {i + 1}),
                     colors.DefaultHeaderTextColor);
    }
    // Only whole rows are drawn: a body of 80 with h 20 holds four, and any rest keeps the body's
    // fill. The index starts at 0, so "Row 1" gets the even colour.
    for (int i = 0; body.top() + (i + 1) * h - 1 <= body.bottom(); ++i) {
        const QRect row(body.left(), body.top() + i * h, body.width(), h);
        p.fillRect(row, color(i % 2 == 0 ? colors.GridLikeControlContentEvenColor
                                         : colors.GridLikeControlContentOddColor));
        DrawCellText(p, QRect(row.left(), row.top(), half, h),
                     LocalizedFmtLoadStr(QStringLiteral("Row %d"), {i + 1}),
                     colors.GridLikeControlContentTextColor);
        DrawCellText(p, QRect(row.left() + half, row.top(), row.width() - half, h),
                     LocalizedLoadResString(QStringLiteral("value")), colors.GridLikeControlContentTextColor);
    }
    p.fillRect(bar, color(colors.ScrollContentColor));
    // Whole-number division rounds down: a bar 102 high gets a thumb 40 high, 20 below its top.
    const QRect thumb(bar.left(), bar.top() + bar.height() * 20 / 100, bar.width(), bar.height() * 40 / 100);
    DrawThumb(p, thumb, themeName, colors);
}

void TThemePreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(font());
    // The sample has a tall letter and one that reaches below the baseline, so the measured height
    // covers both.
    Paint(p, rect(), FThemeName, fontMetrics().boundingRect(QStringLiteral("Wg")).height(),
          style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
}
