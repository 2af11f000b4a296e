// The scroll bar the completion list draws with: a styled scroll bar that follows the
// application skin, reached through the few properties the list sets.
#pragma once

#include <QPointer>
#include <QScrollBar>

#include <functional>

class TKivProposalScrollBar
{
public:
    // The bar is created as a child of parent, without tab stop.
    explicit TKivProposalScrollBar(QWidget* parent);

    [[nodiscard]] bool Enabled() const;
    void SetEnabled(bool value);
    [[nodiscard]] int Max() const;
    void SetMax(int value);
    [[nodiscard]] int Position() const;
    void SetPosition(int value);
    [[nodiscard]] int Width() const;
    void SetHeight(int value);
    void SetKind(Qt::Orientation value);
    // 1 to 32767; ERangeError "Range check error" otherwise.
    void SetLargeChange(int value);
    void SetLeft(int value);
    void SetPageSize(int value);
    void SetTop(int value);
    void SetVisible(bool value);
    void SetOnChange(std::function<void()> handler);
    void SetOnEnter(std::function<void()> handler);
    void SetOnScroll(std::function<void(int)> handler);

    [[nodiscard]] QScrollBar* Bar() const noexcept { return FBar; }

private:
    QPointer<QScrollBar> FBar; // owned by the parent
};
