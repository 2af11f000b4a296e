/*
 * Builds a row of buttons that move through and edit a dataset, and sets their enabled states from
 * the dataset's state. One index ties the parts together: the place in the row, the hint, the
 * glyph, the enabled flag and the number given to the click handler share it, cast to
 * TKivNavigatorButton where a button is meant. A click goes through Click, where a handler may
 * stop it, to RunDefault, which calls the dataset. Icons are drawn as paths, turned into pixmaps
 * and redrawn when the palette changes.
 */
#include "Kiv.DBNavigator.h"

#include "Kiv.Button.h"

#include "Kiv.Data.DataSet.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

namespace {

// Indexed by the button's number, so the order must stay that of TKivNavigatorButton and of the
// enabled flags in UpdateButtons.
constexpr std::array<const char*, NavigatorButtonCount> ButtonHints{
    "First record", "Prior page",    "Prior record",  "Next record",   "Next page",
    "Last record",  "Insert record", "Append record", "Delete record", "Edit record",
    "Post edit",    "Cancel edit",   "Refresh data"};

// The glyphs are drawn rather than written: word captions ("Cancel", "Refresh") do not fit a
// square button, and drawing follows the palette of a dark skin as well as a light one.
// Coordinates are in a 16 x 16 box.
QPainterPath Polygon(std::initializer_list<QPointF> points)
{
    QPolygonF polygon(points);
    // Repeating the first point closes the outline; points must therefore hold at least one.
    polygon.append(polygon.first());
    QPainterPath path;
    path.addPolygon(polygon);
    return path;
}

// Points left when tipX is below baseX and right when it is above; the base runs from y 3 to 13
// and the tip sits at y 8, the middle of the box.
QPainterPath Triangle(qreal tipX, qreal baseX)
{
    return Polygon({{tipX, 8}, {baseX, 3}, {baseX, 13}});
}

QPainterPath Bar(qreal x)
{
    QPainterPath path;
    path.addRect(x, 3, 2, 10);
    return path;
}

QPainterPath Glyph(TKivNavigatorButton button)
{
    QPainterPath path;
    switch (button) {
    case TKivNavigatorButton::First:
        path = Bar(3).united(Triangle(5, 12));
        break;
    case TKivNavigatorButton::PriorPage:
        path = Triangle(2, 8).united(Triangle(8, 14));
        break;
    case TKivNavigatorButton::Prior:
        path = Triangle(4, 11);
        break;
    case TKivNavigatorButton::Next:
        path = Triangle(12, 5);
        break;
    case TKivNavigatorButton::NextPage:
        path = Triangle(14, 8).united(Triangle(8, 2));
        break;
    case TKivNavigatorButton::Last:
        path = Bar(11).united(Triangle(11, 4));
        break;
    case TKivNavigatorButton::Insert:
        path.addRect(7, 3, 2, 10);
        path.addRect(3, 7, 10, 2);
        // A path fills by the odd-even rule by default, so the square from 7 to 9 where both bars
        // cross would stay empty without merging them.
        path = path.simplified();
        break;
    case TKivNavigatorButton::Append:
        path.addRect(7, 2, 2, 8);
        path.addRect(3, 5, 10, 2);
        path.addRect(3, 12, 10, 2);
        path = path.simplified();
        break;
    case TKivNavigatorButton::Delete:
        path.addRect(3, 7, 10, 2);
        break;
    case TKivNavigatorButton::Edit:
        // A pencil leaning to the right.
        path = Polygon({{3, 13}, {4, 10}, {11, 3}, {13, 5}, {6, 12}});
        break;
    case TKivNavigatorButton::Post:
        path = Polygon({{2, 8}, {4, 6}, {7, 9}, {12, 3}, {14, 5}, {7, 13}});
        break;
    case TKivNavigatorButton::Cancel:
        path = Polygon({{3, 5}, {5, 3}, {13, 11}, {11, 13}})
                   .united(Polygon({{11, 3}, {13, 5}, {5, 13}, {3, 11}}));
        break;
    case TKivNavigatorButton::Refresh: {
        // Most of a ring with an arrow head at its open end.
        QPainterPath ring;
        // Radii 5.5 and 3.5 leave a ring 2 units wide; the gap then removes its part right of x 8
        // and above y 7, and the arrow head's base stands on x 8, where the ring ends.
        ring.addEllipse(QPointF(8, 8), 5.5, 5.5);
        QPainterPath hole;
        hole.addEllipse(QPointF(8, 8), 3.5, 3.5);
        QPainterPath gap;
        gap.addRect(8, 0, 8, 7);
        path = ring.subtracted(hole).subtracted(gap);
        path.moveTo(8, 0.5);
        path.lineTo(12, 4);
        path.lineTo(8, 7.5);
        path.closeSubpath();
        path = path.simplified();
        break;
    }
    }
    return path;
}

QPixmap GlyphPixmap(TKivNavigatorButton button, const QColor& color, qreal ratio)
{
    const int side = 16;
    // At ratio 2 the pixmap has 32 x 32 pixels, yet the device pixel ratio set before painting
    // keeps the glyph's 16 x 16 coordinates valid.
    QPixmap pixmap(qRound(side * ratio), qRound(side * ratio));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(Glyph(button));
    return pixmap;
}

} // namespace

QIcon NavigatorButtonIcon(TKivNavigatorButton button, const QPalette& palette)
{
    QIcon icon;
    for (qreal ratio : {1.0, 2.0}) {
        icon.addPixmap(GlyphPixmap(button, palette.color(QPalette::Active, QPalette::ButtonText), ratio),
                       QIcon::Normal);
        // With its own disabled pixmap the icon shows the palette's colour rather than a greyed
        // copy made by the style.
        icon.addPixmap(GlyphPixmap(button, palette.color(QPalette::Disabled, QPalette::ButtonText), ratio),
                       QIcon::Disabled);
    }
    return icon;
}

TKivDBNavigatorButtons::TKivDBNavigatorButtons(TKivDBNavigator* navigator) : QObject(navigator)
{
    auto* layout = new QHBoxLayout(navigator);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < NavigatorButtonCount; ++i) {
        auto* button = new TKivButton(navigator);
        button->SetAutoWidth(false);
        button->setIconSize(QSize(16, 16));
        button->setToolTip(QString::fromLatin1(ButtonHints[std::size_t(i)]));
        // Keeps a click from taking the keyboard focus away from the control that has it.
        button->setFocusPolicy(Qt::NoFocus);
        // i is captured by value, as each button must keep its own index after the loop.
        connect(button, &QPushButton::clicked, this, [this, i] { Click(i); });
        layout->addWidget(button);
        FButtons[std::size_t(i)] = button;
    }
    layout->addStretch();
    // Needs every slot of FButtons filled, since UpdateIcons does not test for null.
    UpdateIcons(navigator->palette());
    UpdateButtons();
}

void TKivDBNavigatorButtons::UpdateIcons(const QPalette& palette)
{
    for (int i = 0; i < NavigatorButtonCount; ++i)
        FButtons[std::size_t(i)]->setIcon(NavigatorButtonIcon(TKivNavigatorButton(i), palette));
}

void TKivDBNavigatorButtons::Click(int index)
{
    if (index < 0 || index >= NavigatorButtonCount)
        return;
    bool proceed = true;
    // proceed starts as true, so the default action runs unless a handler clears it.
    if (OnButtonClick)
        OnButtonClick(this, index, proceed);
    if (proceed)
        RunDefault(TKivNavigatorButton(index));
}

// Does not test whether the action fits the dataset's state; UpdateButtons disables the buttons
// that do not.
void TKivDBNavigatorButtons::RunDefault(TKivNavigatorButton button)
{
    TDataSet* ds = Active() ? DataSet() : nullptr;
    if (!ds)
        return;
    switch (button) {
    case TKivNavigatorButton::First:
        ds->First();
        break;
    case TKivNavigatorButton::PriorPage:
        ds->MoveBy(-TKivDBNavigator::PageSize);
        break;
    case TKivNavigatorButton::Prior:
        ds->Prior();
        break;
    case TKivNavigatorButton::Next:
        ds->Next();
        break;
    case TKivNavigatorButton::NextPage:
        ds->MoveBy(TKivDBNavigator::PageSize);
        break;
    case TKivNavigatorButton::Last:
        ds->Last();
        break;
    case TKivNavigatorButton::Insert:
        ds->Insert();
        break;
    case TKivNavigatorButton::Append:
        ds->Append();
        break;
    case TKivNavigatorButton::Delete:
        ds->Delete();
        break;
    case TKivNavigatorButton::Edit:
        ds->Edit();
        break;
    case TKivNavigatorButton::Post:
        ds->Post();
        break;
    case TKivNavigatorButton::Cancel:
        ds->Cancel();
        break;
    case TKivNavigatorButton::Refresh:
        ds->Refresh();
        break;
    }
}

void TKivDBNavigatorButtons::UpdateButtons()
{
    TDataSet* ds = Active() ? DataSet() : nullptr;
    const bool browsing = ds && ds->State() == dsBrowse;
    const bool editing = ds && (ds->State() == dsEdit || ds->State() == dsInsert);
    const bool canModify = ds && ds->CanModify();
    const bool hasRecords = ds && !ds->IsEmpty();
    const bool notFirst = browsing && !ds->Bof();
    const bool notLast = browsing && !ds->Eof();
    // Follows the order of the button numbers. While a modifiable dataset with records is browsed,
    // with Bof true and Eof false, the first three, Post and Cancel are off and the other eight
    // are on; during an edit or insert only Post and Cancel are on.
    const std::array<bool, NavigatorButtonCount> enabled{notFirst,
                                                         notFirst,
                                                         notFirst,
                                                         notLast,
                                                         notLast,
                                                         notLast,
                                                         browsing && canModify,
                                                         browsing && canModify,
                                                         browsing && canModify && hasRecords,
                                                         browsing && canModify && hasRecords,
                                                         editing,
                                                         editing,
                                                         browsing};
    for (int i = 0; i < NavigatorButtonCount; ++i)
        if (FButtons[std::size_t(i)])
            FButtons[std::size_t(i)]->setEnabled(enabled[std::size_t(i)]);
}

TKivDBNavigator::TKivDBNavigator(QWidget* parent)
    : QWidget(parent), FButtons(new TKivDBNavigatorButtons(this))
{}

void TKivDBNavigator::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The colours are baked into the pixmaps, so a new palette needs new icons; palette() already
    // returns it here.
    if (event->type() == QEvent::PaletteChange)
        FButtons->UpdateIcons(palette());
}
