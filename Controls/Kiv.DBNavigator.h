// The record navigator bar of the record editors: a row of buttons over a data source,
// each doing the usual dataset move or edit, with one event that hears every click first
// and may stop the button's own action. Main thread only.
#pragma once

#include "Kiv.Data.DataLink.h"

#include <QIcon>
#include <QPalette>
#include <QWidget>

#include <array>
#include <functional>

class TKivButton;
class TKivDBNavigator;

// A click on button defaultIndex; a handler that clears proceed stops the button's action.
using TNavigatorButtonClickEvent = std::function<void(QObject* sender, int defaultIndex, bool& proceed)>;

// The buttons in their order; Append is shown like the others.
enum class TKivNavigatorButton
{
    First,
    PriorPage,
    Prior,
    Next,
    NextPage,
    Last,
    Insert,
    Append,
    Delete,
    Edit,
    Post,
    Cancel,
    Refresh
};
inline constexpr int NavigatorButtonCount = int(TKivNavigatorButton::Refresh) + 1;

// The drawn glyph of a button in the palette's button text colour, with a greyed form for a
// disabled button.
[[nodiscard]] QIcon NavigatorButtonIcon(TKivNavigatorButton button, const QPalette& palette);

// The button collection: the buttons, the click event and the link that enables them.
class TKivDBNavigatorButtons : public QObject, public TDataLink
{
    Q_OBJECT

public:
    explicit TKivDBNavigatorButtons(TKivDBNavigator* navigator);

    [[nodiscard]] TKivButton* Button(TKivNavigatorButton button) const
    {
        return FButtons[std::size_t(button)];
    }
    // Fires OnButtonClick, then runs the button's action unless the handler said no.
    void Click(int index);
    TNavigatorButtonClickEvent OnButtonClick;
    void UpdateIcons(const QPalette& palette);

protected:
    void ActiveChanged() override { UpdateButtons(); }
    void DataSetChanged() override { UpdateButtons(); }
    void EditingChanged() override { UpdateButtons(); }
    void DataSetScrolled(int) override { UpdateButtons(); }

private:
    void RunDefault(TKivNavigatorButton button);
    void UpdateButtons();

    std::array<TKivButton*, NavigatorButtonCount> FButtons{}; // children of the navigator
};

class TKivDBNavigator : public QWidget
{
    Q_OBJECT

public:
    // The buttons the views make room for when they size the bar.
    static constexpr int ButtonCount = 14;
    // Records a page button moves by.
    static constexpr int PageSize = 10;

    explicit TKivDBNavigator(QWidget* parent = nullptr);

    [[nodiscard]] TDataSource* DataSource() const { return FButtons->DataSource(); }
    void SetDataSource(TDataSource* source) { FButtons->SetDataSource(source); }
    [[nodiscard]] TKivDBNavigatorButtons* Buttons() const { return FButtons; }
    [[nodiscard]] TNavigatorButtonClickEvent OnButtonClick() const { return FButtons->OnButtonClick; }
    void SetOnButtonClick(const TNavigatorButtonClickEvent& value) { FButtons->OnButtonClick = value; }

protected:
    // A new skin's palette redraws the glyphs.
    void changeEvent(QEvent* event) override;

private:
    TKivDBNavigatorButtons* FButtons; // child
};
