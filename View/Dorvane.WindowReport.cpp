/*
 * Describes the main window as JSON, with a picture beside it, once the window has come to rest.
 * WriteWindowReport gathers tree, tabs, menus, current tab and status in one pass, with rectangles
 * in the host window's coordinates. Both schedulers poll with a 50 ms timer and wait for four
 * quiet ticks in a row: one then reports once and closes the window, the other keeps running and
 * numbers its reports. Their counters and messages live behind shared pointers because several
 * callbacks use them. Widgets are read directly, so this belongs on the GUI thread.
 */
#include "Dorvane.WindowReport.h"

#include "Dorvane.DataView.h"
#include "Dorvane.MainView.h"

#include "Kiv.DBGrid.DX.h"
#include "Kiv.Data.DataLink.h"
#include "Kiv.Data.DataSet.h"
#include "Kiv.Labels.h"
#include "Kiv.SQLite3.SQLDataSet.h"
#include "Kiv.StatusBar.h"

#include "Kiv.System.Download.h"
#include "Kiv.System.Logging.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPointer>
#include <QSaveFile>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidgetItem>

#include <Qsci/qsciscintilla.h>

#include <memory>

namespace {

// A rectangle of widget (in its own coordinates) in the host window's coordinates, as
// [left, top, width, height]; popups are windows of their own, so this goes through the screen.
QJsonArray WindowRect(const QWidget* widget, const QRect& rect, const QWidget* host)
{
    // With the host's corner at (100, 80) on the screen and the rectangle's at (340, 200), the
    // result starts with 240, 120.
    const QPoint topLeft = widget->mapToGlobal(rect.topLeft()) - host->mapToGlobal(QPoint(0, 0));
    return QJsonArray{topLeft.x(), topLeft.y(), rect.width(), rect.height()};
}

// Appends a node before its children, so the flat list with its levels is enough to rebuild the
// tree. Children of a collapsed node are listed too, with an empty rectangle.
void AddNodes(const QTreeWidget* tree, const QTreeWidgetItem* node, int level, const QWidget* host,
              QJsonArray& nodes)
{
    nodes.append(QJsonObject{
        {QStringLiteral("level"), level},
        {QStringLiteral("text"), node->text(0)},
        {QStringLiteral("expanded"), node->isExpanded()},
        {QStringLiteral("rect"), WindowRect(tree->viewport(), tree->visualItemRect(node), host)}});
    for (int i = 0; i < node->childCount(); ++i)
        AddNodes(tree, node->child(i), level + 1, host, nodes);
}

// Fills both arrays in step, a tab before the tabs nested in its page: a page "Orders" holding a
// tab "Data" gives "Orders", then "Orders/Data". Each tab widget has its own current page, so
// several entries can be marked current.
void AddTabs(const QTabWidget* pages, const QString& prefix, const QWidget* host, QJsonArray& tabs,
             QJsonArray& tabRects)
{
    for (int i = 0; i < pages->count(); ++i) {
        tabs.append(prefix + pages->tabText(i));
        tabRects.append(QJsonObject{
            {QStringLiteral("text"), prefix + pages->tabText(i)},
            {QStringLiteral("current"), pages->currentIndex() == i},
            {QStringLiteral("rect"), WindowRect(pages->tabBar(), pages->tabBar()->tabRect(i), host)}});
        // Only a tab widget placed directly on the page counts, which keeps one buried deeper in
        // some control out of the list.
        if (const auto* nested =
                pages->widget(i)->findChild<const QTabWidget*>(QString(), Qt::FindDirectChildrenOnly))
            AddTabs(nested, pages->tabText(i) + u'/', host, tabs, tabRects);
    }
}

// The entries of the menu bar and of an open popup menu, with their rectangles.
QJsonObject Menus(const QWidget* host)
{
    QJsonArray bar;
    if (const auto* menuBar = host->findChild<const QMenuBar*>())
        for (QAction* action : menuBar->actions())
            if (action->isVisible())
                bar.append(QJsonObject{
                    {QStringLiteral("text"), action->text()},
                    {QStringLiteral("rect"), WindowRect(menuBar, menuBar->actionGeometry(action), host)}});
    // Stays an empty array when no popup is open or the open one is not a menu, such as a combo
    // box's list.
    QJsonArray popup;
    if (const auto* menu = qobject_cast<const QMenu*>(QApplication::activePopupWidget()))
        for (QAction* action : menu->actions())
            if (action->isVisible() && !action->isSeparator())
                popup.append(QJsonObject{
                    {QStringLiteral("text"), action->text()},
                    {QStringLiteral("enabled"), action->isEnabled()},
                    {QStringLiteral("rect"), WindowRect(menu, menu->actionGeometry(action), host)}});
    return QJsonObject{{QStringLiteral("bar"), bar}, {QStringLiteral("popup"), popup}};
}

// The search covers all depths below parent but not parent itself. isVisible also requires every
// ancestor to be shown, so a control on a nested tab that is not in front is passed over.
template <typename T>
T* FirstVisibleChild(QWidget* parent)
{
    if (!parent)
        return nullptr;
    for (T* child : parent->findChildren<T*>())
        if (child->isVisible())
            return child;
    return nullptr;
}

// What the current tab shows: its grid's visible rows (cell texts, record numbers and
// rectangles), or its editor's text, and a Data tab's state label.
QJsonObject CurrentTab(const TDorvaneMainViewPanel& window)
{
    // Null when there are no tabs; the searches below then find nothing and the object stays
    // empty. A key is left out, not written empty, when its control is missing.
    QWidget* page = window.PageControl()->currentWidget();
    QJsonObject tab;
    if (const auto* grid = FirstVisibleChild<TKivDBGridDX>(page)) {
        const QAbstractItemModel* model = grid->Model();
        QJsonArray columns;
        const QTableView* view = grid->View();
        // Hidden columns are skipped here and again for the cells, so a row's cells line up with
        // these captions.
        for (int column = 0; column < model->columnCount(); ++column)
            if (!view->isColumnHidden(column))
                columns.append(model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
        QJsonArray rows;
        const QRect visible = view->viewport()->rect();
        for (int row = 0; row < model->rowCount(); ++row) {
            // A row cut off by the viewport's edge still intersects it and is listed; rows
            // scrolled out of sight are not.
            const QRect first = view->visualRect(model->index(row, 0));
            if (!first.isValid() || !visible.intersects(first))
                continue;
            QJsonArray cells;
            for (int column = 0; column < model->columnCount(); ++column)
                if (!view->isColumnHidden(column))
                    cells.append(model->index(row, column).data(Qt::DisplayRole).toString());
            // Height comes from the first cell and width from the viewport, so the rectangle
            // covers the visible line and not just one cell.
            const QRect line(visible.left(), first.top(), visible.width(), first.height());
            rows.append(
                QJsonObject{{QStringLiteral("recNo"), model->index(row, 0).data(Qt::UserRole).toInt()},
                            {QStringLiteral("cells"), cells},
                            {QStringLiteral("rect"), WindowRect(view->viewport(), line, window.HostForm())}});
        }
        tab.insert(QStringLiteral("grid"),
                   QJsonObject{{QStringLiteral("columns"), columns},
                               {QStringLiteral("rows"), rows},
                               {QStringLiteral("top"), grid->TopRecNo()},
                               {QStringLiteral("focused"), grid->FocusedRecNo()},
                               {QStringLiteral("rect"), WindowRect(grid, grid->rect(), window.HostForm())}});
    }
    if (const auto* editor = FirstVisibleChild<QsciScintilla>(page))
        tab.insert(QStringLiteral("text"), editor->text());
    if (const auto* data = FirstVisibleChild<TDorvaneDataView>(page)) {
        // The label's text is kept while the bar is too narrow to show it.
        tab.insert(QStringLiteral("state"), data->StateLabel()->text());
        tab.insert(QStringLiteral("stateShown"), data->StateLabel()->isVisible());
    }
    return tab;
}

// The process's peak resident memory in KiB (VmHWM); 0 where the system does not say.
qint64 PeakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

} // namespace

// Raises EInOutError when the picture or the JSON cannot be written. The window is only read,
// never changed.
void WriteWindowReport(const TDorvaneMainViewPanel& window, const QString& fileName,
                       const QStringList& messages)
{
    const QWidget* host = window.HostForm();
    QJsonArray nodes;
    const QTreeWidget* tree = window.TreeView();
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        AddNodes(tree, tree->topLevelItem(i), 0, host, nodes);
    QJsonArray tabs;
    QJsonArray tabRects;
    AddTabs(window.PageControl(), QString(), host, tabs, tabRects);
    // The host's place on the screen; adding it to a rectangle of the report gives screen
    // coordinates again.
    const QPoint origin = host->mapToGlobal(QPoint(0, 0));
    const QJsonObject report{
        {QStringLiteral("window"), QJsonArray{origin.x(), origin.y(), host->width(), host->height()}},
        {QStringLiteral("tabRects"), tabRects},
        {QStringLiteral("menus"), Menus(host)},
        {QStringLiteral("current"), CurrentTab(window)},
        {QStringLiteral("peakResidentKiB"), PeakResidentKiB()},
        {QStringLiteral("title"), window.HostForm()->windowTitle()},
        {QStringLiteral("tree"), nodes},
        {QStringLiteral("header"), QJsonObject{{QStringLiteral("database"), window.GetDatabaseLabelCaption()},
                                               {QStringLiteral("item"), window.GetItemLabelCaption()},
                                               {QStringLiteral("file"), window.FileLabel()->text()},
                                               {QStringLiteral("fileHint"), window.FileLabel()->toolTip()},
                                               {QStringLiteral("driver"), window.GetDriverLabelCaption()}}},
        {QStringLiteral("status"), QJsonArray{window.GetQueryStatus(), window.GetRecordNumberStatus(),
                                              window.GetRowsAffectedStatus(), window.ProgressText()}},
        {QStringLiteral("tabs"), tabs},
        {QStringLiteral("messages"), QJsonArray::fromStringList(messages)},
    };
    // The picture first: once the JSON file exists, both are complete.
    const QString picture = fileName + QStringLiteral(".png");
    // grab() renders the host and its child widgets only, so an open popup menu is in the JSON but
    // not in the picture. For "report.json" the picture is "report.json.png".
    if (!window.HostForm()->grab().save(picture, "PNG"))
        throw EInOutError(QStringLiteral("Cannot write ") + picture);
    QSaveFile json(fileName);
    // QSaveFile writes to a temporary file and puts it in place on commit, so a reader never meets
    // a half-written report under fileName; without a commit the temporary file is discarded.
    if (!json.open(QIODevice::WriteOnly) || json.write(QJsonDocument(report).toJson()) < 0 || !json.commit())
        throw EInOutError(QStringLiteral("Cannot write ") + fileName);
}

bool WindowTabsBusy(const TDorvaneMainViewPanel& window)
{
    // Looks at the data views of all tabs, not just the current one, so reading in a tab behind
    // also holds the report back.
    for (const TDorvaneDataView* view : window.PageControl()->findChildren<TDorvaneDataView*>()) {
        const auto* rows = dynamic_cast<const TDLSQLDataSet*>(view->DataSource()->DataSet());
        // A missing record count is waited for only while some counting thread runs; without that
        // condition a count nobody is working on would hold the report back for good.
        if (rows && rows->Active() &&
            (rows->Reading() || (!rows->ValidRecordCount() && RecordCountThreadCount() > 0)))
            return true;
    }
    return false;
}

namespace {

// Reads a modal dialog's texts into messages and dismisses it, as a user would; false when
// none is open.
bool DismissDialog(QStringList& messages)
{
    // A modal dialog runs its own event loop, in which the timers still fire; that is how a tick
    // gets to see it.
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog)
        return false;
    QStringList texts;
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts.append(label->text());
    // The labels become one message, one text per line, taken before reject() closes the dialog. A
    // dialog without label texts still adds an empty message.
    messages.append(texts.join(u'\n'));
    dialog->reject();
    return true;
}

// Notes each press or release of a mouse button or key anywhere in the program.
class TInputWatcher : public QObject
{
public:
    // The owner deletes the watcher as its child, and with that Qt drops the filter. Installed on
    // the application object, it sees events before their receivers do.
    TInputWatcher(QObject* owner, std::function<void()> seen) : QObject(owner), FSeen(std::move(seen))
    {
        QApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            FSeen();
            break;
        default:
            break;
        }
        // False lets the event go on to its receiver; the watcher must not swallow input.
        return false;
    }

private:
    // May run several times for one key or click, as Qt passes the event from window to widget and
    // on to parents, so it has to bear repetition.
    std::function<void()> FSeen;
};

// One tick of the settling watch: a dialog shown meanwhile is read and dismissed, and any
// work still running starts the count again. True on the fourth quiet tick in a row: texts
// that follow a change by a short delay (the status line's 100 ms) have settled by then.
bool SettledOnThisTick(const QPointer<TDorvaneMainViewPanel>& window, int& quietTicks, QStringList& messages,
                       const std::function<bool()>& busy)
{
    // The order matters: the dialog goes first because reading and dismissing it is a side effect
    // wanted on every tick, and the window is tested for null before it is used. An empty busy
    // function counts as not busy.
    if (DismissDialog(messages) || !window || !window->HostForm()->isVisible() || (busy && busy()) ||
        WindowTabsBusy(*window)) {
        quietTicks = 0;
        return false;
    }
    // If a change ends just before the first quiet tick, the fourth comes 150 ms after that one,
    // beyond the 100 ms delay.
    return ++quietTicks >= 4;
}

// A report that cannot be written is logged; the run goes on.
void WriteWindowReportLogged(const TDorvaneMainViewPanel& window, const QString& fileName,
                             const QStringList& messages)
{
    // Caught here because the callers are timer callbacks, and Qt does not support exceptions
    // passing through its event loop.
    try {
        WriteWindowReport(window, fileName, messages);
    } catch (const std::exception& e) {
        TLogging::Log(QStringLiteral("window report failed: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace

// Writes a single report and then closes the host window, even if writing failed. The busy
// function is optional and is asked on the ticks until the window settles.
void ScheduleWindowReport(TDorvaneMainViewPanel* window, const QString& fileName, std::function<bool()> busy)
{
    // As the window's child the timer dies with it, and the window as the connection's context
    // ends the callback too.
    auto* timer = new QTimer(window);
    timer->setInterval(50);
    QPointer<TDorvaneMainViewPanel> guarded(window);
    // The callback is a const lambda, so what it changes from tick to tick sits behind pointers.
    auto quietTicks = std::make_shared<int>(0);
    // Messages shown meanwhile are read into the report and dismissed, as a user would.
    auto messages = std::make_shared<QStringList>();
    QObject::connect(timer, &QTimer::timeout, window,
                     [guarded, timer, fileName, quietTicks, messages, busy = std::move(busy)] {
                         if (!SettledOnThisTick(guarded, *quietTicks, *messages, busy))
                             return;
                         // Stopped before the report is queued, or a further tick could queue a
                         // second one.
                         timer->stop();
                         // One more turn of the loop lets what the last step queued run first.
                         QTimer::singleShot(0, guarded, [guarded, fileName, messages] {
                             WriteWindowReportLogged(*guarded, fileName, *messages);
                             guarded->HostForm()->close();
                         });
                     });
    timer->start();
}

// Unlike ScheduleWindowReport, this never stops its timer or closes the window; it serves a
// session in which input keeps coming.
void ScheduleNumberedWindowReports(TDorvaneMainViewPanel* window, const QString& fileName,
                                   std::function<bool()> busy)
{
    auto* timer = new QTimer(window);
    timer->setInterval(50);
    QPointer<TDorvaneMainViewPanel> guarded(window);
    auto quietTicks = std::make_shared<int>(0);
    auto messages = std::make_shared<QStringList>();
    // The first report is owed once the window has settled, each next one after input.
    auto owed = std::make_shared<bool>(true);
    // Suffix of the next file name: "report" gives "report-0", "report-1" and so on. It moves on
    // even when a report could not be written.
    auto number = std::make_shared<int>(0);
    // Input during the wait restarts the quiet count, so a quick run of keys or clicks ends in one
    // report and not one for each.
    new TInputWatcher(window, [owed, quietTicks] {
        *owed = true;
        *quietTicks = 0;
    });
    QObject::connect(timer, &QTimer::timeout, window,
                     [guarded, fileName, quietTicks, messages, owed, number, busy = std::move(busy)] {
                         if (!*owed) {
                             // Dialogs are dismissed even while no report is owed; their texts
                             // wait in messages for the next report.
                             if (DismissDialog(*messages))
                                 *quietTicks = 0;
                             return;
                         }
                         if (!SettledOnThisTick(guarded, *quietTicks, *messages, busy))
                             return;
                         *owed = false;
                         // The debt is cleared before this is queued, so the next tick does not
                         // queue it again, while input arriving in between still earns its own
                         // report.
                         QTimer::singleShot(0, guarded, [guarded, fileName, messages, number] {
                             const QString name = fileName + u'-' + QString::number((*number)++);
                             WriteWindowReportLogged(*guarded, name, *messages);
                             // Emptied after writing, so a report carries only the messages read
                             // since the one before it.
                             messages->clear();
                         });
                     });
    timer->start();
}
