// Docking of child controls to the edges of their parent, as views built in code expect:
// each docked control takes a strip off the top, bottom, left or right of what is left, in
// creation order, and a client control fills the rest. Also the layout enumerations the
// control wrappers share.
#pragma once

#include <QFont>
#include <QLayout>
#include <QObject>
#include <QPointer>

#include <vector>

namespace Vcl {
Q_NAMESPACE

// Where a control docks in its parent; alNone leaves it where it was put.
enum TAlign
{
    alNone,
    alTop,
    alBottom,
    alLeft,
    alRight,
    alClient
};
Q_ENUM_NS(TAlign)

// Horizontal text alignment.
enum TAlignment
{
    taLeftJustify,
    taRightJustify,
    taCenter
};
Q_ENUM_NS(TAlignment)

// Vertical text placement.
enum TTextLayout
{
    tlTop,
    tlCenter,
    tlBottom
};
Q_ENUM_NS(TTextLayout)

// Border of a text control; stored only, it draws nothing.
enum TBorderStyle
{
    bsNone,
    bsSingle
};
Q_ENUM_NS(TBorderStyle)

} // namespace Vcl

using Vcl::TAlign;
using enum Vcl::TAlign;
// Its values stay qualified (Vcl::taCenter): the settings' grid-cell alignments use the
// same names.
using Vcl::TAlignment;
using Vcl::TTextLayout;
using enum Vcl::TTextLayout;
using Vcl::TBorderStyle;
using enum Vcl::TBorderStyle;

// Space kept free around a docked control, in pixels.
struct TMargins
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    friend bool operator==(const TMargins&, const TMargins&) = default;
};

// Lays out its parent widget's docked children: alTop, alBottom, alLeft, alRight, then
// alClient, each kind in the order the children were created. A strip control keeps its
// own height (top, bottom) or width (left, right); margins are added around it. The
// layout's contents margins are the parent's padding. Main thread.
class TDockLayout : public QLayout
{
    Q_OBJECT

public:
    explicit TDockLayout(QWidget* parent = nullptr);
    ~TDockLayout() override;

    // The dock layout of parent, made when parent has no layout yet; null when parent is
    // null or has another kind of layout.
    [[nodiscard]] static TDockLayout* Of(QWidget* parent);

    // Docks widget (a child of the parent) with align; alNone takes it out of the layout.
    // Lays out again at once.
    void SetAlign(QWidget* widget, TAlign align, const TMargins& margins = {});
    [[nodiscard]] TAlign AlignOf(const QWidget* widget) const;
    // The widget docked with the same align just before widget, or null.
    [[nodiscard]] QWidget* NeighbourBefore(const QWidget* widget) const;
    // Lays out now rather than at the next turn of the event loop.
    void Realign();

    // QLayout: widgets added through addWidget() fill the client area.
    void addItem(QLayoutItem* item) override;
    [[nodiscard]] int count() const override;
    [[nodiscard]] QLayoutItem* itemAt(int index) const override;
    [[nodiscard]] QLayoutItem* takeAt(int index) override;
    void setGeometry(const QRect& rect) override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSize() const override;
    [[nodiscard]] Qt::Orientations expandingDirections() const override;

private:
    struct TDockItem
    {
        QLayoutItem* Item; // owned
        TAlign Align;
        TMargins Margins;
    };

    [[nodiscard]] int IndexOfWidget(const QWidget* widget) const;
    void Insert(TDockItem item);

    std::vector<TDockItem> FItems; // in the parent's creation order
};

// The dock side of a control wrapper. A wrapper derives from its Qt widget and from this,
// and publishes the three properties with exactly these lines, so that bindings and
// persisted settings find them by the names views use:
//   Q_PROPERTY(Vcl::TAlign Align READ Align WRITE SetAlign)
//   Q_PROPERTY(int Width READ Width WRITE SetWidth)
//   Q_PROPERTY(int Height READ Height WRITE SetHeight)
// Qt's own "width" and "height" are read-only and lower case; these write. A wrapper that
// maps Align differently declares its own SetAlign, which hides this one.
class TDockControl
{
public:
    TDockControl(const TDockControl&) = delete;
    TDockControl& operator=(const TDockControl&) = delete;

    [[nodiscard]] TAlign Align() const noexcept { return FAlign; }
    // Docks the control in its parent's dock layout (made when the parent has no layout),
    // also after a later change of parent.
    void SetAlign(TAlign value);
    [[nodiscard]] int Width() const;
    void SetWidth(int value);
    [[nodiscard]] int Height() const;
    void SetHeight(int value);
    [[nodiscard]] const TMargins& Margins() const noexcept { return FMargins; }
    void SetMargins(const TMargins& value);

    // Left margin + Width + right margin.
    [[nodiscard]] int OuterWidth() const;

protected:
    explicit TDockControl(QWidget& self);
    ~TDockControl();

    [[nodiscard]] QWidget& Self() const noexcept { return FSelf; }

private:
    void Attach();
    void Realign();

    QWidget& FSelf;
    TAlign FAlign = alNone;
    TMargins FMargins;
    QPointer<QObject> FWatcher; // child of FSelf, re-docks after a change of parent
};

// Layout arithmetic for dialogs built in code. Margins are those of a dock control, 0 for
// any other widget.
// The width a check or radio control needs for its caption: left margin + indent (the
// glyph's size) + the text's width in font + the width of "R" + extra + right margin.
[[nodiscard]] int TextControlWidth(const QWidget& control, const QFont& font, const QString& text, int indent,
                                   int extra);
// a's height − b's height.
[[nodiscard]] int HeightDifference(const QWidget& a, const QWidget& b);
// Left margin + width + right margin.
[[nodiscard]] int OuterWidth(const QWidget& control);
// Top margin + height + bottom margin: the room the control takes in a column.
[[nodiscard]] int OuterHeight(const QWidget& control);
// Sets the margins of a dock control (nothing for another widget); Exception "Range check
// error" for a negative margin, changing nothing.
void SetControlMargins(QWidget* control, int left, int top, int right, int bottom);
