// The column picker over a wide table: Add All then Remove All with 2,000 columns, next to
// filling two bare list widgets with the same names the same number of times; both shown,
// with the lists laid out and painted after each step as the user would see them.
#include "BenchSupport.h"

#include "Kiv.Dialogs.SelectFields.h"

#include <QApplication>
#include <QListWidget>

#include <benchmark/benchmark.h>

namespace {

// Column names as wide tables have them: plain, with blanks, non-ASCII, a line break, an
// empty name and a very long one.
QStringList ColumnNames()
{
    const qsizetype count = BenchSize(2000, 200);
    QStringList names;
    names.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        switch (i % 6) {
        case 0:
            names.append(QStringLiteral("column_%1").arg(i));
            break;
        case 1:
            names.append(QStringLiteral("Größe in cm %1").arg(i));
            break;
        case 2:
            names.append(QStringLiteral("名前%1").arg(i));
            break;
        case 3:
            names.append(QStringLiteral("two\nlines %1").arg(i));
            break;
        case 4:
            names.append(i == 4 ? QString() : QStringLiteral("c%1").arg(i));
            break;
        default:
            names.append(QString(300, u'x') + QString::number(i));
            break;
        }
    }
    return names;
}

void BM_SelectFieldsAddAllRemoveAll(benchmark::State& state)
{
    const QStringList names = ColumnNames();
    TfrmSelectFields form;
    form.SetFieldNames(names, {});
    form.show();
    QApplication::processEvents();
    for (auto _ : state) {
        form.btnAddAllClick(nullptr);
        QApplication::processEvents();
        form.btnRemoveAllClick(nullptr);
        QApplication::processEvents();
    }
    state.counters["columns"] = double(names.size());
}
BENCHMARK(BM_SelectFieldsAddAllRemoveAll)->Unit(benchmark::kMillisecond);

void BM_BareListWidgetsFill(benchmark::State& state)
{
    const QStringList names = ColumnNames();
    QWidget form;
    auto* available = new QListWidget(&form);
    auto* selected = new QListWidget(&form);
    available->addItems(names);
    form.show();
    QApplication::processEvents();
    for (auto _ : state) {
        available->clear();
        selected->clear();
        selected->addItems(names);
        QApplication::processEvents();
        available->clear();
        selected->clear();
        available->addItems(names);
        QApplication::processEvents();
    }
    state.counters["columns"] = double(names.size());
}
BENCHMARK(BM_BareListWidgetsFill)->Unit(benchmark::kMillisecond);

} // namespace
