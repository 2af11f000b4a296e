// The main window's progress sink and the layout it remembers between runs.
#include "Dorvane.MainView.h"

#include "Dorvane.UISettings.Intf.h"

#include "Kiv.ComboBox.h"
#include "Kiv.Splitter.h"
#include "Kiv.StatusBar.h"
#include "Kiv.UI.FormPlacement.h"
#include "Kiv.UI.Scaling.h"
#include "Kiv.UI.UxGuide.Intf.h"

#include "Kiv.KeyValueSettings.Intf.h"
#include "Kiv.System.Services.h"

#include <QAction>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

namespace {

const QString MainMenuBarName = QStringLiteral("bar_MainMenu");
const QString HeaderPanelName = QStringLiteral("HeaderPanel");

// Reads a decimal value; fallback for a missing or non-numeric text.
int StrToIntDef(const QString& text, int fallback)
{
    // Surrounding blanks are accepted: " 12 " gives 12, while "12px", an empty text or a number
    // too large for int gives the fallback.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

// LoadLayout never hides these bars, even when their names are in the stored list.
bool IsFixedBar(const QWidget* bar)
{
    return bar->objectName().compare(MainMenuBarName, Qt::CaseInsensitive) == 0 ||
           bar->objectName().compare(HeaderPanelName, Qt::CaseInsensitive) == 0;
}

} // namespace

QString ProgressStatusText(const QString& text, int position, int total)
{
    // "Rows" with 1 of 3 gives "Rows 1 of 3, 33.33%"; with position 5 and total 0 it gives "Rows
    // 5". The arguments are filled in before the text is put in front, so a percent sign in the
    // text stays as it is.
    if (total != 0)
        return text + QStringLiteral(" %1 of %2, %3%")
                          .arg(position)
                          .arg(total)
                          .arg(double(position) * 100.0 / double(total), 0, 'f', 2);
    if (position != 0)
        return text + QStringLiteral(" %1").arg(position);
    return text;
}

void TDorvaneMainViewPanel::ShowStatusText(const QString& text)
{
    FProgressText = text;
    // The three panels stay; the text goes to the bar's message line, painted at once so
    // that it shows while the main thread is busy.
    FStatusBar->showMessage(text);
    if (FStatusBar->isVisible())
        FStatusBar->repaint();
}

void TDorvaneMainViewPanel::DoProgress(const QString& text, int position, int total)
{
    const qint64 now = FClock.elapsed();
    // Reports with a known total are thinned out: one is shown if it is the first or if more than
    // ProgressInterval has passed since the last one shown. Reports without a total are always
    // shown. A skipped report leaves the text and the time stamp alone.
    if (total == 0 || FLastProgressUpdate < 0 || now - FLastProgressUpdate > ProgressInterval) {
        ShowStatusText(ProgressStatusText(text, position, total));
        FLastProgressUpdate = now;
    }
    // Each report restarts the countdown, skipped ones included, so "Ready!" does not appear while
    // reports keep coming quickly.
    FStatusTimer->start();
}

void TDorvaneMainViewPanel::StatusTimerTimer()
{
    // The last shown text is still recent, so it stays and the timer is not stopped.
    if (FLastProgressUpdate >= 0 && FClock.elapsed() - FLastProgressUpdate <= ReadyDelay)
        return;
    ShowStatusText(QStringLiteral("Ready!"));
    FStatusTimer->stop();
}

QList<QWidget*> TDorvaneMainViewPanel::Bars() const
{
    QList<QWidget*> bars;
    for (QObject* child : FHostForm->findChildren<QObject*>())
        if (auto* widget = qobject_cast<QWidget*>(child);
            widget && (qobject_cast<QToolBar*>(widget) || widget->objectName() == MainMenuBarName) &&
            widget->parentWidget() && widget->window() == FHostForm)
            bars.append(widget);
    return bars;
}

void TDorvaneMainViewPanel::SaveLayout()
{
    std::shared_ptr<IDorvaneUISettings> ui = FindService<IDorvaneUISettings>();
    std::shared_ptr<IKeyValueSettings> values = FindService<IKeyValueSettings>();
    // Both services are needed; with either missing nothing is written, so no half-saved layout
    // results.
    if (!ui || !values)
        return;
    ui->SetExpandedNodes(CollectExpandedNodePaths());
    values->SetValues(QStringLiteral("SelectedNode"),
                      FTreeView->currentItem() ? NodePath(FTreeView->currentItem()) : QString());
    values->SetValues(QStringLiteral("TreeWidth"), QString::number(FTreeView->width()));
    // Without tabs the current index is -1 and is stored as 0.
    values->SetValues(QStringLiteral("SelectedTab"),
                      QString::number(std::max(FPageControl->currentIndex(), 0)));
    QStringList hidden;
    for (const QWidget* bar : Bars())
        if (bar->isHidden())
            hidden.append(bar->objectName());
    ui->SetHiddenToolbars(hidden);
}

void TDorvaneMainViewPanel::LoadLayout()
{
    std::shared_ptr<IDorvaneUISettings> ui = FindService<IDorvaneUISettings>();
    std::shared_ptr<IKeyValueSettings> values = FindService<IKeyValueSettings>();
    if (!ui || !values)
        return;
    if (FTreeView->topLevelItemCount() > 0)
        FTreeView->scrollToItem(FTreeView->topLevelItem(0), QAbstractItemView::PositionAtTop);
    RestoreNodeState(nullptr, ui->GetExpandedNodes());
    // A missing or unreadable width keeps the present one.
    FTreeView->SetWidth(StrToIntDef(values->GetValues(QStringLiteral("TreeWidth")), FTreeView->width()));
    if (FPageControl->count() > 0) {
        const int stored = StrToIntDef(values->GetValues(QStringLiteral("SelectedTab")), 0);
        // The number of tabs may differ from the last run: a stored 7 with three tabs selects
        // index 2, and -1 selects 0. The count check above keeps the upper bound from falling
        // below the lower.
        const int index = std::clamp(stored, 0, FPageControl->count() - 1);
        // The remembered tab is the program's choice, not the user's: no veto applies.
        FPageControl->setCurrentIndex(index);
    }
    const QStringList hidden = ui->GetHiddenToolbars();
    for (QWidget* bar : Bars()) {
        const bool hide = !IsFixedBar(bar) && hidden.contains(bar->objectName());
        bar->setVisible(!hide);
    }
    // Comes last, because hiding or showing bars changes the height the rows need.
    FitBarsArea();
}

void TDorvaneMainViewPanel::ApplyLayoutMetrics()
{
    const std::shared_ptr<IUxGuide> guide = FindService<IUxGuide>();
    if (!guide)
        return;
    FStatusBar->SetHeight(guide->GetTextLabelHeight() +
                          2 * guide->GetSpacingSmallestSpaceBetweenControlsVert());
    FLeftSplitter->SetWidth(guide->GetDefaultSplitterWidth());
    if (FStylesCombo)
        FStylesCombo->setMinimumWidth(StylesComboWidth());
    // The splitter width set above is part of the minimum, so the minimum is computed after it.
    UpdateMinimumClientSize();
}

void TDorvaneMainViewPanel::LayoutMetricsChanged(TObject*, const QString&)
{
    ApplyLayoutMetrics();
}

void TDorvaneMainViewPanel::LeftSplitterMoved(TObject*)
{
    // Dragging the splitter changes the tree's width, which counts towards the minimum window
    // width.
    UpdateMinimumClientSize();
}

void TDorvaneMainViewPanel::UpdateMinimumClientSize()
{
    auto* form = qobject_cast<TKivForm*>(FHostForm.data());
    const std::shared_ptr<IUxGuide> guide = FindService<IUxGuide>();
    if (!form || !FTreeView || !guide)
        return;
    // Leaves 68 base units beside the tree. With a tree of 250, a splitter of 4 and a base unit of
    // 6 this is 250 + 4 + 408 = 662; toolbar items needing 500 then have no effect. The height of
    // 0 sets no lower limit.
    const int treeRoom = FTreeView->width() + FLeftSplitter->width() + 68 * guide->GetHorzBaseUnits();
    form->SetMinimumClientSize(QSize(std::max(ToolbarItemsWidth(), treeRoom), 0));
}

// Estimates the width from the captions, not from the laid-out buttons. Each visible action adds
// its text without markers plus two letters M: a text of 30 and a room of 20 add 50. Actions
// without text add the room alone. The items of a hidden toolbar count too, since only the
// action's own visibility is tested.
int TDorvaneMainViewPanel::ToolbarItemsWidth() const
{
    const QFontMetrics metrics(FHostForm->font());
    const int room = metrics.horizontalAdvance(QStringLiteral("MM"));
    int width = 0;
    for (QWidget* bar : Bars()) {
        if (bar->objectName() == u"bar_MainMenu")
            continue;
        for (const QAction* item : bar->actions())
            if (item->isVisible())
                width += metrics.horizontalAdvance(QString(item->text()).remove(u'&')) + room;
    }
    return width;
}
