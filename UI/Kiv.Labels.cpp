/*
 * Maps the label's separate horizontal and vertical settings onto the single set of alignment
 * flags QLabel keeps, through two small tables shared by the getters and setters, so neither
 * setting has a copy that could go stale.
 */
#include "Kiv.Labels.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<TAlignment, Qt::Alignment>, 3> Horizontal{
    {{Vcl::taLeftJustify, Qt::AlignLeft},
     {Vcl::taRightJustify, Qt::AlignRight},
     {Vcl::taCenter, Qt::AlignHCenter}}};
constexpr std::array<std::pair<TTextLayout, Qt::Alignment>, 3> Vertical{
    {{tlTop, Qt::AlignTop}, {tlCenter, Qt::AlignVCenter}, {tlBottom, Qt::AlignBottom}}};

} // namespace

TKivLabel::TKivLabel(QWidget* parent) : QLabel(parent), TDockControl(static_cast<QWidget&>(*this))
{
    setAutoFillBackground(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

TKivLabel::~TKivLabel() = default;

TAlignment TKivLabel::Alignment() const
{
    for (const auto& [value, flag] : Horizontal)
        if (alignment() & flag)
            return value;
    // Justified text matches no row of the table and reads as left.
    return Vcl::taLeftJustify;
}

void TKivLabel::SetAlignment(TAlignment value)
{
    // The mask keeps the vertical half: setting right on a left and top label gives right and top.
    for (const auto& [item, flag] : Horizontal)
        if (item == value)
            setAlignment((alignment() & Qt::AlignVertical_Mask) | flag);
}

TTextLayout TKivLabel::Layout() const
{
    for (const auto& [value, flag] : Vertical)
        if (alignment() & flag)
            return value;
    return tlTop;
}

void TKivLabel::SetLayout(TTextLayout value)
{
    for (const auto& [item, flag] : Vertical)
        if (item == value)
            setAlignment((alignment() & Qt::AlignHorizontal_Mask) | flag);
}

void TKivLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    // Called after QLabel has handled the event, so the handler sees a label already resized.
    if (FOnResize.Assigned())
        FOnResize(this);
}
