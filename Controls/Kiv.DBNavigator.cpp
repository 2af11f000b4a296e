#include "Kiv.DBNavigator.h"

#include "Kiv.Button.h"

#include "Kiv.Data.DataSet.h"

#include <QHBoxLayout>

namespace {

constexpr std::array<const char*, NavigatorButtonCount> ButtonCaptions{
    "|<", "<<", "<", ">", ">>", ">|", "+", "++", "-", "Edit", "Post", "Cancel", "Refresh"};
constexpr std::array<const char*, NavigatorButtonCount> ButtonHints{
    "First record", "Prior page",    "Prior record",  "Next record",   "Next page",
    "Last record",  "Insert record", "Append record", "Delete record", "Edit record",
    "Post edit",    "Cancel edit",   "Refresh data"};

} // namespace

TKivDBNavigatorButtons::TKivDBNavigatorButtons(TKivDBNavigator* navigator) : QObject(navigator)
{
    auto* layout = new QHBoxLayout(navigator);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < NavigatorButtonCount; ++i) {
        auto* button = new TKivButton(navigator);
        button->SetAutoWidth(false);
        button->SetCaption(QString::fromLatin1(ButtonCaptions[std::size_t(i)]));
        button->setToolTip(QString::fromLatin1(ButtonHints[std::size_t(i)]));
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QPushButton::clicked, this, [this, i] { Click(i); });
        layout->addWidget(button);
        FButtons[std::size_t(i)] = button;
    }
    layout->addStretch();
    UpdateButtons();
}

void TKivDBNavigatorButtons::Click(int index)
{
    if (index < 0 || index >= NavigatorButtonCount)
        return;
    bool proceed = true;
    if (OnButtonClick)
        OnButtonClick(this, index, proceed);
    if (proceed)
        RunDefault(TKivNavigatorButton(index));
}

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
