#include "Dorvane.WindowReport.h"

#include "Dorvane.MainView.h"

#include "Kiv.StatusBar.h"

#include "Kiv.System.Download.h"
#include "Kiv.System.Logging.h"

#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>
#include <QTreeWidgetItem>

#include <memory>

namespace {

void AddNodes(const QTreeWidgetItem* node, int level, QJsonArray& nodes)
{
    nodes.append(QJsonObject{{QStringLiteral("level"), level},
                             {QStringLiteral("text"), node->text(0)},
                             {QStringLiteral("expanded"), node->isExpanded()}});
    for (int i = 0; i < node->childCount(); ++i)
        AddNodes(node->child(i), level + 1, nodes);
}

void AddTabs(const QTabWidget* pages, const QString& prefix, QJsonArray& tabs)
{
    for (int i = 0; i < pages->count(); ++i) {
        tabs.append(prefix + pages->tabText(i));
        if (const auto* nested =
                pages->widget(i)->findChild<const QTabWidget*>(QString(), Qt::FindDirectChildrenOnly))
            AddTabs(nested, pages->tabText(i) + u'/', tabs);
    }
}

} // namespace

void WriteWindowReport(const TDorvaneMainViewPanel& window, const QString& fileName,
                       const QStringList& messages)
{
    QJsonArray nodes;
    const QTreeWidget* tree = window.TreeView();
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        AddNodes(tree->topLevelItem(i), 0, nodes);
    QJsonArray tabs;
    AddTabs(window.PageControl(), QString(), tabs);
    const QJsonObject report{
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
    QSaveFile json(fileName);
    if (!json.open(QIODevice::WriteOnly) || json.write(QJsonDocument(report).toJson()) < 0 || !json.commit())
        throw EInOutError(QStringLiteral("Cannot write ") + fileName);
    const QString picture = fileName + QStringLiteral(".png");
    if (!window.HostForm()->grab().save(picture, "PNG"))
        throw EInOutError(QStringLiteral("Cannot write ") + picture);
}

void ScheduleWindowReport(TDorvaneMainViewPanel* window, const QString& fileName, std::function<bool()> busy)
{
    auto* timer = new QTimer(window);
    timer->setInterval(50);
    QPointer<TDorvaneMainViewPanel> guarded(window);
    // Texts that follow a change by a short delay (the status line's 100 ms) settle within
    // four quiet ticks.
    auto quietTicks = std::make_shared<int>(0);
    // Messages shown meanwhile are read into the report and dismissed, as a user would.
    auto messages = std::make_shared<QStringList>();
    QObject::connect(timer, &QTimer::timeout, window,
                     [guarded, timer, fileName, quietTicks, messages, busy = std::move(busy)] {
                         if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                             QStringList texts;
                             for (const QLabel* label : dialog->findChildren<QLabel*>())
                                 if (!label->text().isEmpty())
                                     texts.append(label->text());
                             messages->append(texts.join(u'\n'));
                             dialog->reject();
                             *quietTicks = 0;
                             return;
                         }
                         if (!guarded || !guarded->HostForm()->isVisible() || (busy && busy())) {
                             *quietTicks = 0;
                             return;
                         }
                         if (++*quietTicks < 4)
                             return;
                         timer->stop();
                         // One more turn of the loop lets what the last step queued run first.
                         QTimer::singleShot(0, guarded, [guarded, fileName, messages] {
                             try {
                                 WriteWindowReport(*guarded, fileName, *messages);
                             } catch (const std::exception& e) {
                                 TLogging::Log(QStringLiteral("window report failed: ") +
                                               QString::fromUtf8(e.what()));
                             }
                             guarded->HostForm()->close();
                         });
                     });
    timer->start();
}
