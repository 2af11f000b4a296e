/*
 * Draws and manages two built-in skins, one dark and one light, on top of Qt's Fusion style. Each
 * painter holds a set of colours and a state palette; TOurSkinStyle turns Qt's drawing calls into
 * calls on its painter and leaves the rest to Fusion. The shared state in GSkins owns both
 * painters, the active name and the list of skins already recoloured. InitializeSkins has to run
 * first, since it creates that state, registers the skins and installs the hooks; ActivateSkin
 * then puts a style and palette on the application. FinalizeSkins takes the hooks away before it
 * frees the state.
 */
#include "Dorvane.Skins.h"

#include "Dorvane.Settings.h"

#include "Kiv.PageControl.h"
#include "Kiv.TreeList.h"
#include "Kiv.UI.Scaling.h"
#include "Kiv.UI.SystemTheme.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

namespace {

// A base: the colours of its own, and those that repeat one of them.
struct TBaseColors
{
    // DarkBase and LightBase fill this by position, so a field moved or inserted here shifts each
    // value after it in both lists.
    TColor Content, ContentText, Header, HeaderText, GridLine, Control, SizeGrip, Selection, SelectionText,
        EvenRow, OddRow, Scroll, Form, ProgressChunk;
};

// Spreads the fourteen base colours over the larger TSkinColors. ContentText, for example, becomes
// the text of content, controls, editors, grids, buttons and bars, so one changed base value moves
// them all together.
TSkinColors MakeBase(const TBaseColors& b)
{
    TSkinColors c;
    c.DefaultContentColor = b.Content;
    c.DefaultContentTextColor = b.ContentText;
    c.DefaultHeaderColor = b.Header;
    c.DefaultHeaderTextColor = b.HeaderText;
    c.DefaultGridLineColor = b.GridLine;
    c.DefaultControlColor = b.Control;
    c.DefaultControlTextColor = b.ContentText;
    c.DefaultSizeGripAreaColor = b.SizeGrip;
    c.DefaultSelectionColor = b.Selection;
    c.DefaultSelectionTextColor = b.SelectionText;
    c.GridLikeControlContentColor = b.Content;
    c.GridLikeControlContentEvenColor = b.EvenRow;
    c.GridLikeControlContentOddColor = b.OddRow;
    c.GridLikeControlContentTextColor = b.ContentText;
    c.ContentOddColor = b.OddRow;
    c.ContentEvenColor = b.EvenRow;
    c.ContentTextColor = b.ContentText;
    c.HeaderBackgroundTextColor = b.HeaderText;
    c.EditorsBackgroundColor = b.Content;
    c.EditorsTextColor = b.ContentText;
    c.ScrollContentColor = b.Scroll;
    c.FormContentColor = b.Form;
    c.GroupPanelNoBorderColor = b.Form;
    c.TabHeaderTextColor = b.HeaderText;
    c.ButtonTextColor = b.ContentText;
    c.BarTextColor = b.ContentText;
    c.ProgressChunkColor = b.ProgressChunk;
    return c;
}

// Our dark base: neutral greys, light text.
TSkinColors DarkBase()
{
    // The values follow the field order of TBaseColors. Greys read the same in either byte order,
    // but the blue goes through RGB because a TColor keeps red in the low byte: RGB(0x3A, 0x5F,
    // 0x8A) is 0x8A5F3A.
    return MakeBase({0x1E1E1E, 0xF1F1F1, 0x2D2D2D, 0xDDDDDD, 0x3F3F3F, 0x262626, 0x1F1F1F,
                     RGB(0x3A, 0x5F, 0x8A), 0xFFFFFF, 0x262626, 0x1E1E1E, 0x2A2A2A, 0x202020,
                     RGB(0x3A, 0x5F, 0x8A)});
}

// Our light base: white content, soft grey chrome, dark text.
TSkinColors LightBase()
{
    // Selection and ProgressChunk differ here, unlike in the dark base: a pale selection goes with
    // black text, while the chunk has to carry white text.
    return MakeBase({0xFFFFFF, 0x262626, 0xF3F3F3, 0x262626, 0xD4D4D4, 0xF3F3F3, 0xF0F0F0,
                     RGB(0xCC, 0xE4, 0xF7), 0x000000, 0xF7F7F7, 0xFFFFFF, 0xF0F0F0, 0xF3F3F3,
                     RGB(0x2B, 0x6C, 0xB0)});
}

// The palettes, as colour values (hexadecimal 00BBGGRR, red in the low byte).
constexpr TSkinPalette DeepBlackPalette{
    0x4A4A4A, 0x4A4A4A, 0x606060, 0x787878, 0x2A2A2A, // thumb
    0x444444, 0x444444, 0x5A5A5A, 0x727272, 0x2A2A2A, // arrow button
    0xB5B5B5, 0xB5B5B5, 0xD8D8D8, 0xF1F1F1, 0x5A5A5A, // arrow glyph
    0x323232, 0x323232, 0x444444, 0x505050, 0x262626, // button fill
    0x666666, clNone,   0x666666, 0x666666, clNone,   // button border
};

// Five groups of five, read as group start plus button state: thumb from 0, arrow button from 5,
// glyph from 10, button fill from 15, border from 20. A state must therefore stay within 0 to 4.
// In this palette every state has a border colour; the black one has clNone at 21 and 24, which
// the drawing code has to replace.
constexpr TSkinPalette DeepWhitePalette{
    0xBDBDBD, 0xBDBDBD, 0xA6A6A6, 0x8F8F8F, 0xDCDCDC, // thumb
    0xC4C4C4, 0xC4C4C4, 0xB0B0B0, 0x9A9A9A, 0xE0E0E0, // arrow button
    0x4A4A4A, 0x4A4A4A, 0x2E2E2E, 0x141414, 0xA8A8A8, // arrow glyph
    0xFFFFFF, 0xFFFFFF, 0xE6F2FA, 0xCDE6F7, 0xF4F4F4, // button fill
    0x408BCB, 0xABABAB, 0x408BCB, 0x408BCB, 0xDCDCDC, // button border
};

// The painters are held by value, so the pointers given out by FindOurSkinPainter last exactly as
// long as this object.
struct TSkinsState
{
    TDeepBlackPainter DeepBlack;
    TDeepWhitePainter DeepWhite;
    // ApplySkinColors searches this with lower_bound, so an insertion must keep the order.
    QStringList Patched; // sorted, each once
    QString Active;
};

// Null before InitializeSkins and after FinalizeSkins. The lookup, activation and active-name
// functions test for that, so they can be called at either time.
std::unique_ptr<TSkinsState> GSkins;

QColor Q(TColor color)
{
    return TColorToQColor(color);
}

// The entry takes the palette and content colour as they are at this moment. After a painter's
// colours change it has to be built and registered again, as ApplySkinColors does.
TSkinPainter RegistryEntry(const TOurSkinPainter& painter)
{
    TSkinPainter entry;
    entry.Name = painter.LookAndFeelName();
    entry.Style = lfsSkin;
    entry.Palette = painter.Palette();
    entry.ContentColor = painter.DefaultContentColor();
    return entry;
}

// The order of the tests is the precedence: disabled, then pressed, then hot, then default. A
// checked button under the mouse carries both State_On and State_MouseOver and comes out as
// sbsPressed, so a toggle that is on looks held down.
TSkinButtonState ButtonState(const QStyleOption& option, bool isDefault)
{
    if (!(option.state & QStyle::State_Enabled))
        return sbsDisabled;
    if (option.state & (QStyle::State_Sunken | QStyle::State_On))
        return sbsPressed;
    if (option.state & QStyle::State_MouseOver)
        return sbsHot;
    return isDefault ? sbsDefault : sbsNormal;
}

// Antialiased frames cost more to draw than to copy, and every line edit and button of a
// size looks the same in the same state: the first drawing is kept as a picture and copied
// after. Only where the painter lands on whole pixels, as widgets paint, does the copy
// show what drawing would; elsewhere (scaled or printed) it is drawn.
bool PaintsAtWholePixels(const QPainter& p, const QRect& r)
{
    constexpr int MaxKeptSide = 2048;
    // The device transform is the full way to the target's pixels. A plain shift by 12.0 passes
    // and one by 12.5 does not, because a copied picture would then fall between pixels. Opacity
    // and composition mode are tested too, since the picture is made without either.
    const QTransform t = p.deviceTransform();
    return r.width() > 0 && r.height() > 0 && r.width() <= MaxKeptSide && r.height() <= MaxKeptSide &&
           t.type() <= QTransform::TxTranslate && t.dx() == std::floor(t.dx()) &&
           t.dy() == std::floor(t.dy()) && p.opacity() == 1.0 &&
           p.compositionMode() == QPainter::CompositionMode_SourceOver;
}

// Copies the picture kept under the key to r; without one, draws with `draw` and keeps what
// it drew. `draw` paints the rectangle it is given; `opaque` says it covers all of it.
template <class TDraw>
void DrawKept(QPainter& p, const QRect& r, const QString& key, bool opaque, const TDraw& draw)
{
    // The cache may drop a picture at any time to make room, so a miss is normal and only costs
    // another drawing. The key must name everything that changes the result, or one widget would
    // get another's picture.
    QPixmap kept;
    if (QPixmapCache::find(key, &kept)) {
        p.drawPixmap(r.topLeft(), kept);
        return;
    }
    // The first time on screen is drawn as ever; the picture is made beside it.
    draw(p, r);
    QPixmap picture(r.size());
    // A transparent start keeps the pixels that the drawing leaves alone see-through, such as
    // those outside rounded corners. Black is enough when the drawing covers the whole rectangle.
    picture.fill(opaque ? QColor(Qt::black) : QColor(Qt::transparent));
    {
        // It starts as the widget's painter stood, so that what the drawing leaves unset
        // comes out the same.
        QPainter pp(&picture);
        pp.setPen(p.pen());
        pp.setBrush(p.brush());
        // The picture's origin is r's top left, so the brush origin moves by the same amount: with
        // r at (10, 4), an origin of (0, 0) becomes (-10, -4) and a patterned brush keeps its
        // phase.
        pp.setBrushOrigin(p.brushOrigin() - r.topLeft());
        pp.setFont(p.font());
        pp.setBackground(p.background());
        pp.setBackgroundMode(p.backgroundMode());
        pp.setRenderHints(p.renderHints());
        draw(pp, QRect(QPoint(0, 0), r.size()));
    }
    // The inner block has ended the painter by now; a pixmap should not be copied into the cache
    // while it is still being painted on. If the cache refuses it, the next call draws again.
    QPixmapCache::insert(key, picture);
}

} // namespace

// Gives a rounded rectangle to clip with, where the sides named in pushOut stay square. The path
// is empty when there is no radius, when the bounds are empty or when all four sides are pushed
// out.
QPainterPath RoundedClipPath(const QRect& bounds, int radius, int pushOut)
{
    QPainterPath path;
    if (radius <= 0 || bounds.isEmpty() || (pushOut & rsAll) == rsAll)
        return path;
    QRectF r(bounds);
    // A pushed side moves out by twice the radius, which carries its curves past the bounds. With
    // radius 4 and rsBottom, the bottom edge lies 8 lower and its curves begin 4 below the old
    // edge, so the clip is square there.
    const qreal out = 2.0 * radius;
    if (pushOut & rsLeft)
        r.setLeft(r.left() - out);
    if (pushOut & rsTop)
        r.setTop(r.top() - out);
    if (pushOut & rsRight)
        r.setRight(r.right() + out);
    if (pushOut & rsBottom)
        r.setBottom(r.bottom() + out);
    path.addRoundedRect(r, radius, radius);
    return path;
}

QPalette TOurSkinPainter::Palette() const
{
    const TSkinColors& c = FColors;
    QPalette p;
    // Without a group, setColor writes the role for the active, inactive and disabled groups
    // alike.
    const auto set = [&p](QPalette::ColorRole role, TColor color) { p.setColor(role, Q(color)); };
    set(QPalette::Window, c.FormContentColor);
    set(QPalette::WindowText, c.ContentTextColor);
    set(QPalette::Base, c.EditorsBackgroundColor);
    set(QPalette::AlternateBase, c.GridLikeControlContentEvenColor);
    set(QPalette::Text, c.EditorsTextColor);
    set(QPalette::Button, c.DefaultControlColor);
    set(QPalette::ButtonText, c.ButtonTextColor);
    set(QPalette::Highlight, c.DefaultSelectionColor);
    set(QPalette::HighlightedText, c.DefaultSelectionTextColor);
    set(QPalette::ToolTipBase, c.DefaultControlColor);
    set(QPalette::ToolTipText, c.DefaultControlTextColor);
    set(QPalette::PlaceholderText, BlendColors(c.EditorsTextColor, c.EditorsBackgroundColor, 128));
    set(QPalette::Light, BlendColors(c.DefaultControlColor, clWhite, 200));
    set(QPalette::Midlight, BlendColors(c.DefaultControlColor, c.DefaultGridLineColor, 128));
    set(QPalette::Mid, c.DefaultGridLineColor);
    set(QPalette::Dark, BlendColors(c.DefaultGridLineColor, clBlack, 200));
    set(QPalette::Shadow, clBlack);
    // This has to come after the calls above, which would otherwise overwrite the disabled group
    // with the normal text colours.
    const TColor disabledText = BlendColors(c.ContentTextColor, c.FormContentColor, 110);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, Q(disabledText));
    return p;
}

int TOurSkinPainter::CornerRadius()
{
    // Used by the buttons and the highlighted menu entries, so both keep the same rounding.
    return ScaleValue(4);
}

void TOurSkinPainter::DrawScaledButton(QPainter& p, const QRect& r, TSkinButtonState state, bool toolButton,
                                       TColor color, bool border) const
{
    const TSkinPalette& palette = SkinPalette();
    // A colour passed in replaces the palette's fill for every state; clDefault asks for the
    // palette's own.
    const TColor fill = color == clDefault ? palette[15 + state] : color;
    TColor edge = palette[20 + state];
    // A button without a border still gets its outline, in the fill colour. The pen is always
    // drawn, so the shape keeps the same size with or without a border.
    if (!border || edge == clNone)
        edge = fill;
    const int radius = CornerRadius();
    const TColor ground = FColors.DefaultControlColor;
    const auto draw = [&](QPainter& q, const QRect& box) {
        q.save();
        q.setClipRect(box);
        // The ground fills the corners outside the rounding, and so makes the drawing opaque. A
        // tool button leaves them as they are, to let what is behind show through.
        if (!toolButton)
            q.fillRect(box, Q(ground));
        q.setRenderHint(QPainter::Antialiasing, true);
        q.setPen(QPen(Q(edge), 1));
        q.setBrush(Q(fill));
        // A pen one pixel wide is centred on its path, so the path is moved in by half a pixel. In
        // a box 10 wide it runs from 0.5 to 9.5, and the line covers whole pixels instead of
        // smearing over two.
        q.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        q.restore();
    };
    // A tool button's panel lies over what is behind it: drawn each time.
    if (toolButton || !PaintsAtWholePixels(p, r)) {
        draw(p, r);
        return;
    }
    // The key holds the size and the resolved colours and not the state or the skin's name: states
    // that come out in the same colours share one picture, and a recoloured skin gets new ones
    // without clearing the cache. Anything new that the drawing depends on must be added here.
    const QString key = QStringLiteral("dorvane-button:%1x%2:%3:%4:%5:%6")
                            .arg(r.width())
                            .arg(r.height())
                            .arg(fill)
                            .arg(edge)
                            .arg(ground)
                            .arg(radius);
    p.save();
    p.setClipRect(r);
    DrawKept(p, r, key, true, draw);
    p.restore();
}

void TOurSkinPainter::DrawScaledHeader(QPainter& p, const QRect& r) const
{
    p.fillRect(r, Q(FColors.DefaultHeaderColor));
    p.setPen(Q(FColors.DefaultGridLineColor));
    // Only the right and bottom edges are drawn, so sections side by side show one line between
    // them and not two. QRect's right and bottom are its last pixels, so both lines stay inside r.
    p.drawLine(r.topRight(), r.bottomRight());
    p.drawLine(r.bottomLeft(), r.bottomRight());
}

void TOurSkinPainter::DrawScaledScrollBarPart(QPainter& p, const QRect& r, TScrollPart part,
                                              TSkinButtonState state, Qt::Orientation orientation) const
{
    // The part is drawn smaller than its rectangle, by more across the bar than along it. At a
    // scale of one, a vertical thumb of 17 by 40 becomes 13 by 38.
    const int across = ScaleValue(2);
    const int along = ScaleValue(1);
    const QRect part_ = orientation == Qt::Vertical ? r.adjusted(across, along, -across, -along)
                                                    : r.adjusted(along, across, -along, -across);
    // A very small part can have nothing left after the margins, and is then not drawn.
    if (part_.isEmpty())
        return;
    // Whole-number division, before the result becomes a qreal: a part 13 wide gets a radius of 4.
    const qreal radius = std::min(part_.width(), part_.height()) / 3;
    const TSkinPalette& palette = SkinPalette();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(Q(palette[(part == spThumb ? 0 : 5) + state]));
    p.drawRoundedRect(QRectF(part_), radius, radius);
    if (part != spThumb) {
        // A triangle pointing along the bar, away from the thumb's track.
        const QPointF c = QRectF(part_).center();
        // Half the triangle's base, and also its height. A part 13 wide gives 3.25; the lower
        // limit of 2 keeps the arrow visible on narrow bars.
        const qreal s = std::max<qreal>(2.0, std::min(part_.width(), part_.height()) / 4.0);
        QPolygonF tri;
        // The back arrow points up or left and the forward arrow down or right. In each case the
        // first two points are the base and the third is the tip.
        const bool back = part == spArrowBack;
        if (orientation == Qt::Vertical)
            tri << QPointF(c.x() - s, back ? c.y() + s / 2 : c.y() - s / 2)
                << QPointF(c.x() + s, back ? c.y() + s / 2 : c.y() - s / 2)
                << QPointF(c.x(), back ? c.y() - s / 2 : c.y() + s / 2);
        else
            tri << QPointF(back ? c.x() + s / 2 : c.x() - s / 2, c.y() - s)
                << QPointF(back ? c.x() + s / 2 : c.x() - s / 2, c.y() + s)
                << QPointF(back ? c.x() - s / 2 : c.x() + s / 2, c.y());
        p.setBrush(Q(palette[10 + state]));
        p.drawPolygon(tri);
    }
    p.restore();
}

int TOurSkinPainter::ScaledScrollBarMinimalThumbSize(int inherited)
{
    // Raises the inherited minimum and never lowers it: where the scaled value is 28, an inherited
    // 10 becomes 28 and 40 stays 40.
    return std::max(inherited, ScaleValue(28));
}

bool TOurSkinPainter::RoundsCheckBox(const QRect& box) const
{
    // The same radius that drawPrimitive clips with. A smaller box has no room for two corners on
    // a side: with a radius of 3 it must be at least 6 by 6.
    const int r = ScaleValue(3);
    return RoundedCheckBoxes() && box.width() >= 2 * r && box.height() >= 2 * r;
}

TDeepBlackPainter::TDeepBlackPainter()
{
    FColors = DarkBase();
}

const TSkinPalette& TDeepBlackPainter::SkinPalette() const
{
    return DeepBlackPalette;
}

TDeepWhitePainter::TDeepWhitePainter()
{
    FColors = LightBase();
}

const TSkinPalette& TDeepWhitePainter::SkinPalette() const
{
    return DeepWhitePalette;
}

// The proxy takes ownership of the Fusion style, but the painter is only borrowed and has to
// outlive this object.
TOurSkinStyle::TOurSkinStyle(const TOurSkinPainter* painter)
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), FPainter(painter)
{
    setObjectName(painter->LookAndFeelName());
}

void TOurSkinStyle::polish(QPalette& palette)
{
    // Replaces the whole palette, so nothing of the one passed in remains.
    palette = FPainter->Palette();
}

QPalette TOurSkinStyle::standardPalette() const
{
    return FPainter->Palette();
}

// A case that returns has drawn everything itself; one that breaks goes on to Fusion at the end.
void TOurSkinStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const
{
    switch (element) {
    case PE_PanelButtonCommand:
    case PE_PanelButtonBevel: {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        // An option of another type gives a null pointer here and counts as not default.
        const bool isDefault = button && (button->features & QStyleOptionButton::DefaultButton);
        FPainter->DrawScaledButton(*painter, option->rect, ButtonState(*option, isDefault), false);
        return;
    }
    case PE_PanelButtonTool: {
        // A tool button shows its panel only while hot or pressed.
        if (option->state & (State_MouseOver | State_Sunken | State_On))
            FPainter->DrawScaledButton(*painter, option->rect, ButtonState(*option, false), true);
        return;
    }
    case PE_IndicatorCheckBox: {
        // Our own box, so it shows on either base; rounded on the skins that want it.
        const QRect& r = option->rect;
        const TSkinPalette& palette = FPainter->SkinPalette();
        // State_On is left out on purpose of the state, unlike in ButtonState: a checked box keeps
        // its normal colours and shows the mark instead.
        TSkinButtonState state = sbsNormal;
        if (!(option->state & State_Enabled))
            state = sbsDisabled;
        else if (option->state & State_Sunken)
            state = sbsPressed;
        else if (option->state & State_MouseOver)
            state = sbsHot;
        // A box needs an edge to be seen, so a state with no border colour, such as index 21 of
        // the black palette, falls back to the grid line colour.
        const TColor border =
            palette[20 + state] == clNone ? FPainter->Colors().DefaultGridLineColor : palette[20 + state];
        painter->save();
        if (FPainter->RoundsCheckBox(r))
            painter->setClipPath(RoundedClipPath(r, ScaleValue(3), 0), Qt::IntersectClip);
        // Two fills make the frame: the border colour over the whole box, then the button fill one
        // pixel further in.
        painter->fillRect(r, Q(border));
        painter->fillRect(r.adjusted(1, 1, -1, -1), Q(palette[15 + state]));
        const QColor mark = option->palette.color(
            state == sbsDisabled ? QPalette::Disabled : QPalette::Active, QPalette::WindowText);
        painter->setRenderHint(QPainter::Antialiasing, true);
        // Checked is tested before partly checked, so the tick wins if both flags are set. In a 16
        // by 16 box at the origin the tick runs from (3.2, 8) to (6.4, 12) to (12.8, 4), with a
        // pen 2 wide.
        if (option->state & State_On) {
            const QRectF b =
                QRectF(r).adjusted(r.width() * 0.2, r.height() * 0.25, -r.width() * 0.2, -r.height() * 0.25);
            painter->setPen(
                QPen(mark, std::max(1.5, r.height() / 8.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter->drawPolyline(QPolygonF{QPointF(b.left(), b.center().y()),
                                            QPointF(b.left() + b.width() / 3, b.bottom()),
                                            QPointF(b.right(), b.top())});
        } else if (option->state & State_NoChange) {
            // The partly checked mark is a filled square inset by 30 percent on each side: from
            // 4.8 to 11.2 in a box of 16.
            painter->fillRect(
                QRectF(r).adjusted(r.width() * 0.3, r.height() * 0.3, -r.width() * 0.3, -r.height() * 0.3),
                mark);
        }
        painter->restore();
        return;
    }
    case PE_PanelLineEdit: {
        // A line edit's frame and base, the same for every editor of a size in one state:
        // the filter row alone shows one per column.
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
        const QRect& r = option->rect;
        // Only a plain line edit with a solid base is kept as a picture; the editor inside a spin
        // box and a textured or gradient base go straight to Fusion. The order of the tests
        // matters, as widget is known not to be null only after the cast to QLineEdit succeeds.
        if (!frame || !qobject_cast<const QLineEdit*>(widget) ||
            qobject_cast<const QAbstractSpinBox*>(widget->parentWidget()) ||
            option->palette.base().style() != Qt::SolidPattern || !PaintsAtWholePixels(*painter, r))
            break;
        // The key covers what the frame is drawn from: this style object, size, state flags,
        // palette and its colour group, line width and features. Focus and hover are part of the
        // state, so each look gets its own picture.
        const QString key = QStringLiteral("dorvane-line-edit:%1:%2x%3:%4:%5:%6:%7:%8")
                                .arg(quintptr(this))
                                .arg(r.width())
                                .arg(r.height())
                                .arg(int(option->state))
                                .arg(option->palette.cacheKey())
                                .arg(int(option->palette.currentColorGroup()))
                                .arg(frame->lineWidth)
                                .arg(int(frame->features));
        // Not opaque, so corners that Fusion leaves unpainted stay transparent in the picture.
        DrawKept(*painter, r, key, false, [&](QPainter& q, const QRect& box) {
            // The option carries its own rectangle, and Fusion draws there. A copy with the
            // rectangle replaced lets the same code paint both on the widget and at the picture's
            // origin.
            QStyleOptionFrame moved = *frame;
            moved.rect = box;
            // The qualified call goes to the base style. An unqualified one would come back into
            // this case.
            QProxyStyle::drawPrimitive(element, &moved, &q, widget);
        });
        return;
    }
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void TOurSkinStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const
{
    const TSkinColors& colors = FPainter->Colors();
    switch (element) {
    case CE_HeaderSection:
        FPainter->DrawScaledHeader(*painter, option->rect);
        return;
    case CE_HeaderLabel: {
        QStyleOptionHeader header;
        // The caller's option is const, so the text colour is changed in a copy.
        if (const auto* source = qstyleoption_cast<const QStyleOptionHeader*>(option))
            header = *source;
        header.palette.setColor(QPalette::ButtonText, Q(colors.DefaultHeaderTextColor));
        QProxyStyle::drawControl(element, &header, painter, widget);
        return;
    }
    case CE_ProgressBarGroove:
    case CE_ProgressBarContents: {
        const QRect& r = option->rect;
        painter->save();
        // Only the groove lays down a ground. The contents are drawn over it, and a fill there
        // would wipe the groove out.
        if (element == CE_ProgressBarGroove)
            painter->fillRect(r, Q(colors.DefaultControlColor));
        // Rounded by a third of the shorter side: a bar of 200 by 18 gets a radius of 6.
        painter->setClipPath(RoundedClipPath(r, std::min(r.width(), r.height()) / 3, 0), Qt::IntersectClip);
        // The chunk dark enough for the white text over it.
        QStyleOptionProgressBar bar;
        if (const auto* source = qstyleoption_cast<const QStyleOptionProgressBar*>(option))
            bar = *source;
        else
            bar.QStyleOption::operator=(*option);
        // Fusion is made to use the skin's chunk colour by putting it in the Highlight role, in
        // the copy only, so the selection colour elsewhere is untouched.
        bar.palette.setColor(QPalette::Highlight, Q(colors.ProgressChunkColor));
        QProxyStyle::drawControl(element, &bar, painter, widget);
        painter->restore();
        return;
    }
    case CE_MenuItem:
    case CE_MenuBarItem: {
        // A highlighted entry: the menu's background first, then the entry with rounded
        // corners over it.
        if (!(option->state & State_Selected) || !(option->state & State_Enabled))
            break;
        // The fill comes before the clip so that it reaches the corners the clip then cuts off;
        // otherwise whatever was painted there before would show. Entries that are not selected,
        // or are disabled, have left for Fusion above.
        painter->save();
        painter->fillRect(option->rect, option->palette.window());
        painter->setClipPath(RoundedClipPath(option->rect, TOurSkinPainter::CornerRadius(), 0),
                             Qt::IntersectClip);
        QProxyStyle::drawControl(element, option, painter, widget);
        painter->restore();
        return;
    }
    case CE_ProgressBarLabel: {
        QStyleOptionProgressBar bar;
        if (const auto* source = qstyleoption_cast<const QStyleOptionProgressBar*>(option))
            bar = *source;
        // The text over the chunk is always white and the text beside it takes the content colour,
        // so the label stays readable as the chunk passes under it.
        bar.palette.setColor(QPalette::HighlightedText, Qt::white);
        bar.palette.setColor(QPalette::Text, Q(colors.DefaultContentTextColor));
        bar.palette.setColor(QPalette::WindowText, Q(colors.DefaultContentTextColor));
        QProxyStyle::drawControl(element, &bar, painter, widget);
        return;
    }
    default:
        break;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void TOurSkinStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                       QPainter* painter, const QWidget* widget) const
{
    if (control == CC_ScrollBar) {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (!bar) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        // The whole bar gets its ground first. The page areas between arrows and thumb have no
        // drawing of their own, so this fill is all they show.
        painter->fillRect(bar->rect, Q(FPainter->Colors().ScrollContentColor));
        // Hot and pressed apply only to the part named in activeSubControls, so pointing at the
        // thumb does not light the arrows. Disabled applies to all three parts.
        const auto stateOf = [&](SubControl sub) {
            if (!(bar->state & State_Enabled))
                return sbsDisabled;
            if ((bar->activeSubControls & sub) && (bar->state & State_Sunken))
                return sbsPressed;
            if ((bar->activeSubControls & sub) && (bar->state & State_MouseOver))
                return sbsHot;
            return sbsNormal;
        };
        const std::pair<SubControl, TOurSkinPainter::TScrollPart> parts[] = {
            {SC_ScrollBarSubLine, TOurSkinPainter::spArrowBack},
            {SC_ScrollBarAddLine, TOurSkinPainter::spArrowForward},
            {SC_ScrollBarSlider, TOurSkinPainter::spThumb},
        };
        for (const auto& [sub, part] : parts) {
            if (!(bar->subControls & sub))
                continue;
            // The geometry still comes from the base style; only the look is replaced, so clicks
            // and drawing agree on where each part is.
            const QRect r = subControlRect(control, bar, sub, widget);
            // With an empty range there is nothing to scroll, so the arrows are drawn without a
            // thumb.
            if (sub == SC_ScrollBarSlider && bar->minimum == bar->maximum)
                continue;
            FPainter->DrawScaledScrollBarPart(*painter, r, part, stateOf(sub), bar->orientation);
        }
        return;
    }
    if (control == CC_GroupBox) {
        // Rounded on the outside; the title row and the frame below it meet square.
        painter->save();
        painter->setClipPath(RoundedClipPath(option->rect, ScaleValue(4), 0), Qt::IntersectClip);
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        painter->restore();
        return;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

// Only the shortest thumb length is changed; all other metrics are Fusion's.
int TOurSkinStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    const int inherited = QProxyStyle::pixelMetric(metric, option, widget);
    if (metric == PM_ScrollBarSliderMin)
        return TOurSkinPainter::ScaledScrollBarMinimalThumbSize(inherited);
    return inherited;
}

// Matches without regard to case. Null means the name is not one of the two skins here, or that
// GSkins does not exist; callers use that to tell these skins from other look-and-feels. The
// pointer still belongs to GSkins.
TOurSkinPainter* FindOurSkinPainter(const QString& name)
{
    if (!GSkins)
        return nullptr;
    for (TOurSkinPainter* painter : {static_cast<TOurSkinPainter*>(&GSkins->DeepBlack),
                                     static_cast<TOurSkinPainter*>(&GSkins->DeepWhite)})
        if (painter->LookAndFeelName().compare(name, Qt::CaseInsensitive) == 0)
            return painter;
    return nullptr;
}

TSkinColors SkinColorsOf(const QString& name)
{
    if (const TOurSkinPainter* ours = FindOurSkinPainter(name))
        return ours->Colors();
    // Another look-and-feel: its palette (the application's when it brings none).
    const TSkinPainter* entry = GetSkinPainter(name);
    // An entry whose palette equals a default-built QPalette counts as bringing none.
    const QPalette p = entry && entry->Palette != QPalette() ? entry->Palette : QApplication::palette();
    const auto c = [&p](QPalette::ColorRole role) { return QColorToTColor(p.color(role)); };
    // A palette has fewer roles than there are colours, so several share one: headers and controls
    // both take Button. Fields not set below keep the defaults of TSkinColors.
    TSkinColors colors;
    colors.DefaultContentColor = c(QPalette::Base);
    colors.DefaultContentTextColor = c(QPalette::Text);
    colors.DefaultHeaderColor = c(QPalette::Button);
    colors.DefaultHeaderTextColor = c(QPalette::ButtonText);
    colors.DefaultGridLineColor = c(QPalette::Mid);
    colors.DefaultControlColor = c(QPalette::Button);
    colors.DefaultControlTextColor = c(QPalette::ButtonText);
    colors.DefaultSizeGripAreaColor = c(QPalette::Window);
    colors.DefaultSelectionColor = c(QPalette::Highlight);
    colors.DefaultSelectionTextColor = c(QPalette::HighlightedText);
    colors.GridLikeControlContentColor = c(QPalette::Base);
    colors.GridLikeControlContentEvenColor = c(QPalette::AlternateBase);
    colors.GridLikeControlContentOddColor = c(QPalette::Base);
    colors.GridLikeControlContentTextColor = c(QPalette::Text);
    colors.ScrollContentColor = c(QPalette::Window);
    colors.FormContentColor = c(QPalette::Window);
    return colors;
}

// Weighted brightness from 0 to 255; the weights 30, 59 and 11 add up to 100. RGB(43, 108, 176)
// gives (1290 + 6372 + 1936) / 100, which is 95 after the remainder is dropped.
int ColorBrightness(TColor color)
{
    const TColor rgb = ColorToRGB(color);
    return (30 * GetRValue(rgb) + 59 * GetGValue(rgb) + 11 * GetBValue(rgb)) / 100;
}

bool IsDarkSkin(const QString& name)
{
    // An unregistered name or an entry of another style is reported as not dark, whatever its
    // colours.
    const TSkinPainter* entry = FindRegisteredSkinPainter(name);
    if (!entry || entry->Style != lfsSkin)
        return false;
    const TOurSkinPainter* ours = FindOurSkinPainter(name);
    // One of our skins is asked for its present colour, so an override can change the answer.
    // Content of 0x1E1E1E has brightness 30 and is dark; white has 255 and is not.
    return ColorBrightness(ours ? ours->DefaultContentColor() : entry->ContentColor) < 128;
}

// Recolours one of our skins, at most once in the life of GSkins. It returns false for any other
// name, for a skin that is not registered and for a second call on the same skin; a call with no
// overrides set still uses up the one chance.
bool ApplySkinColors(const QString& name, const TSkinColorOverrides& overrides)
{
    TOurSkinPainter* painter = FindOurSkinPainter(name);
    if (!painter || !FindRegisteredSkinPainter(name))
        return false;
    // The painter's own spelling is stored, so names that differ only in case meet the same entry.
    const QString skin = painter->LookAndFeelName();
    const auto at = std::lower_bound(GSkins->Patched.begin(), GSkins->Patched.end(), skin);
    if (at != GSkins->Patched.end() && *at == skin)
        return false;
    TSkinColors& c = painter->Colors();
    // An override that is not set leaves its colours as they are. Each one that is set goes to all
    // the fields that should look alike, such as content and editor background.
    if (overrides.Content) {
        c.DefaultContentColor = *overrides.Content;
        c.EditorsBackgroundColor = *overrides.Content;
    }
    if (overrides.OddRows) {
        c.GridLikeControlContentOddColor = *overrides.OddRows;
        c.ContentOddColor = *overrides.OddRows;
    }
    if (overrides.EvenRows) {
        c.GridLikeControlContentEvenColor = *overrides.EvenRows;
        c.ContentEvenColor = *overrides.EvenRows;
    }
    if (overrides.ScrollBars)
        c.ScrollContentColor = *overrides.ScrollBars;
    if (overrides.Form) {
        c.FormContentColor = *overrides.Form;
        c.GroupPanelNoBorderColor = *overrides.Form;
    }
    if (overrides.Text) {
        // Header, control and selection text are not in this list, so they stay as the base has
        // them.
        for (TColor* text : {&c.DefaultContentTextColor, &c.ContentTextColor,
                             &c.GridLikeControlContentTextColor, &c.HeaderBackgroundTextColor,
                             &c.EditorsTextColor, &c.TabHeaderTextColor, &c.ButtonTextColor, &c.BarTextColor})
            *text = *overrides.Text;
    }
    // The place found by lower_bound is still valid, as the list has not changed since, and
    // inserting there keeps it sorted.
    GSkins->Patched.insert(at, skin);
    // Registered again because the registry entry was built from the old colours. This comes
    // before ActivateSkin, so the skin is complete when it is put on.
    RegisterSkinPainter(RegistryEntry(*painter));
    // The application's palette and style drawing reflect the old colours until the skin is
    // activated anew.
    if (GSkins->Active.compare(skin, Qt::CaseInsensitive) == 0)
        ActivateSkin(GSkins->Active);
    return true;
}

bool IsOurSkinActive()
{
    return GSkins && FindOurSkinPainter(GSkins->Active) != nullptr;
}

// Makes a new style for the name, which the caller owns. Our skins come first, then the base style
// named by a registered entry, then the first style Qt offers on this system, with Fusion if it
// lists none.
QStyle* CreateSkinStyle(const QString& name)
{
    if (const TOurSkinPainter* ours = FindOurSkinPainter(name))
        return new TOurSkinStyle(ours);
    const TSkinPainter* entry = GetSkinPainter(name);
    const QString base = entry && !entry->BaseStyle.isEmpty() ? entry->BaseStyle : QString();
    if (!base.isEmpty())
        return QStyleFactory::create(base);
    const QStringList keys = QStyleFactory::keys();
    return QStyleFactory::create(keys.isEmpty() ? QStringLiteral("Fusion") : keys.first());
}

void ActivateSkin(const QString& name)
{
    if (!GSkins)
        return;
    // The skin must be loaded before the lookups below, which would otherwise not find its entry.
    EnsureSkinLoaded(name);
    // Kept as the caller spelled it, which is why later comparisons ignore case.
    GSkins->Active = name;
    TOurSkinPainter* ours = FindOurSkinPainter(name);
    // Styles and palettes need a QApplication; under a plain QCoreApplication only the name and
    // the painter are set.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QStyle* style = CreateSkinStyle(name);
        QApplication::setStyle(style); // the application owns it
        // Set after the style, so the skin's palette is the one that stays.
        QApplication::setPalette(style->standardPalette());
    }
    if (SkinPainterRegistry())
        SkinPainterRegistry()->SetPainter(ours);
}

QString ActiveSkinName()
{
    return GSkins ? GSkins->Active : QString();
}

void InitializeSkins()
{
    // Comes first: the entries below are built from the painters in here, and the hooks look them
    // up.
    GSkins = std::make_unique<TSkinsState>();
    RegisterSkinPainter(RegistryEntry(GSkins->DeepBlack));
    RegisterSkinPainter(RegistryEntry(GSkins->DeepWhite));
    // Wrapped in lambdas to fit the hooks' signatures. The second drops the result, so a refused
    // recolouring passes silently.
    SetSkinHooks({[](const QString& name) { return IsDarkSkin(name); },
                  [](const QString& name, const TSkinColorAdjustments& overrides) {
                      (void)ApplySkinColors(name, overrides);
                  }});
    SetTabCornerRadius(4);
    // The choice depends on the style handed in and not on the active name, so a widget drawn with
    // another style keeps its own tabs.
    SetTabPainterClassHook([](const QStyle* style) -> const TKivTabPainter* {
        return qobject_cast<const TOurSkinStyle*>(style) ? TKivRoundedTabPainter::Instance() : nullptr;
    });
    // Asked anew at each call, so the rounding follows a change of skin without a new
    // registration.
    SetTreeListCornerRadiusHook([](const TKivTreeList*) { return IsOurSkinActive() ? 4 : 0; });
    // A changed skin setting prepares our skins before the main view applies them.
    SettingsHooks().EnsureSkinLoaded = [](const QString& name) { EnsureSkinLoaded(name); };
}

void FinalizeSkins()
{
    // Takes the painter out of the registry only if it is the one put there by ActivateSkin;
    // another's painter stays. This has to run while GSkins still exists, because the comparison
    // looks the painter up in it.
    if (SkinPainterRegistry() && GSkins &&
        SkinPainterRegistry()->Painter() == FindOurSkinPainter(GSkins->Active))
        SkinPainterRegistry()->SetPainter(nullptr);
    SettingsHooks().EnsureSkinLoaded = nullptr;
    SetTreeListCornerRadiusHook({});
    SetTabPainterClassHook({});
    SetTabCornerRadius(0);
    SetSkinHooks({});
    // Last, as it destroys the painters that the registry and the hooks could still reach until
    // now.
    GSkins.reset();
}
