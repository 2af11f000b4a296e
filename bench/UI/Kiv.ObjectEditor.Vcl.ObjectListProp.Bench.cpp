// The column list of a 2,000-column table design: opening its sheet (grid, commands, the
// item dataset over the list) next to opening the object dataset on the same list alone;
// and moving 1,000 selected columns up (then down) one place next to the same exchanges
// on the bare list, also timed in turn within each iteration. Column names and defaults
// are shaped like users' designs: non-ASCII, empty, multi-line and very long values.
#include "Kiv.ObjectEditor.Vcl.ObjectListProp.h"

#include "Kiv.ObjectEditor.Vcl.h"
#include "Kiv.UI.UxGuide.Intf.h"
#include "Kiv.UI.ViewForm.Vcl.h"

#include "BenchSupport.h"
#include "Kiv.Data.DataLink.h"
#include "Kiv.ObjectDataSet.Generic.h"
#include "Kiv.SQLite3.Metadata.h"

#include <QWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

class TFieldsContext : public TObjectEditorContext
{
public:
    TOwned<TObjectViewModel> CreateViewModel(const QMetaObject* sourceClass) override
    {
        if (sourceClass != &TSQLiteTableInfo::staticMetaObject)
            return nullptr;
        TOwned<TObjectViewModel> model(new TObjectViewModel);
        model->Add(&TProperty::staticMetaObject, QStringLiteral("Fields"),
                   QStringLiteral("Label=,AlignToClient=True,Sortable=True,AllowCopyPaste=True"));
        return model;
    }
};

int ColumnCount()
{
    return int(BenchSize(2000, 60));
}

std::unique_ptr<TSQLiteTableInfo> WideDesign()
{
    auto table = std::make_unique<TSQLiteTableInfo>();
    const QString longDefault(4000, QLatin1Char('x'));
    // One bracket: added one by one, each column would rebuild the whole script, and the
    // set-up alone would outlast the measured runs.
    table->BeginUpdate();
    for (int i = 0; i < ColumnCount(); ++i) {
        auto* field = new TSQLiteFieldInfo;
        field->SetFieldName(i % 3 == 0 ? QStringLiteral("Straße_%1").arg(i)
                                       : QStringLiteral("column_%1").arg(i));
        field->SetSQLType(i % 2 ? QStringLiteral("TEXT") : QStringLiteral("INTEGER"));
        switch (i % 4) {
        case 0:
            break; // no default
        case 1:
            field->SetDefaultValue(QStringLiteral("'erste Zeile\nzweite Zeile'"));
            break;
        case 2:
            field->SetDefaultValue(QStringLiteral("'") + longDefault + QStringLiteral("'"));
            break;
        default:
            field->SetDefaultValue(QStringLiteral("'日本語'"));
        }
        table->GetFields()->Add(field);
    }
    table->EndUpdate();
    return table;
}

void EnsureMainForm()
{
    static QWidget* form = [] {
        auto* widget = new QWidget;
        UxGuide()->SetMainForm(widget);
        return widget;
    }();
    (void)form;
}

// Counts the dataset's whole-change events: the grid reads its rows again on each.
class TRowReads : public TDataLink
{
public:
    std::int64_t Count = 0;

protected:
    void DataEvent(TDataEvent event, std::intptr_t info) override
    {
        TDataLink::DataEvent(event, info);
        Count += event == deDataSetChange;
    }
};

// Every other row, 1,000 of the 2,000.
TIndexArray EveryOtherRow(int first)
{
    TIndexArray rows;
    for (int row = first; row < ColumnCount(); row += 2)
        rows.push_back(row);
    return rows;
}

void BM_ListSheetOpen(benchmark::State& state)
{
    EnsureMainForm();
    const auto table = WideDesign();
    const auto context = std::make_shared<TFieldsContext>();
    for (auto _ : state) {
        auto form = std::make_unique<TViewForm>();
        TObjectEditorHelper* sheet =
            ObjectEditorClass()->MakeObjectView(&TSQLiteTableInfo::staticMetaObject, form.get(), context);
        sheet->SetSource(table.get());
        benchmark::DoNotOptimize(sheet->findChild<TListPropertyHelper*>()->DataSet().RecordCount());
    }
    state.SetLabel(std::to_string(ColumnCount()) + " columns");
}
BENCHMARK(BM_ListSheetOpen)->Unit(benchmark::kMillisecond);

// The baseline: the object dataset opened on a list of the same columns that no design
// observes (a design regenerates its SQL on every change of its lists).
void BM_BareObjectDataSetOpen(benchmark::State& state)
{
    const auto table = WideDesign();
    TKivObjectList<TBaseFieldInfo> columns;
    // The design's own item class, so the dataset has the sheet's columns.
    columns.SetItemClass(table->GetFields()->GetItemClass());
    columns.CopyFrom(*table->GetFields());
    for (auto _ : state) {
        TDLObjectDataSet<TBaseFieldInfo> dataSet;
        dataSet.SetItems(&columns);
        dataSet.Open();
        benchmark::DoNotOptimize(dataSet.RecordCount());
        dataSet.Close();
        dataSet.SetItems(nullptr);
    }
    state.SetLabel(std::to_string(ColumnCount()) + " columns");
}
BENCHMARK(BM_BareObjectDataSetOpen)->Unit(benchmark::kMillisecond);

// The sheet of a wide design with its list's rows, as a user sees them.
struct TMoveSheet
{
    TMoveSheet()
    {
        EnsureMainForm();
        Table = WideDesign();
        Form = std::make_unique<TViewForm>();
        TObjectEditorHelper* sheet =
            ObjectEditorClass()->MakeObjectView(&TSQLiteTableInfo::staticMetaObject, Form.get(), Context);
        sheet->SetSource(Table.get());
        List = sheet->findChild<TListPropertyHelper*>();
    }

    // One move as a user makes it: every other row selected, then moved one place.
    void Move(bool up)
    {
        List->Grid()->SelectRows(up ? Odd : Even);
        if (up)
            List->MoveUpClick(nullptr);
        else
            List->MoveDownClick(nullptr);
    }

    std::unique_ptr<TSQLiteTableInfo> Table;
    const std::shared_ptr<TFieldsContext> Context = std::make_shared<TFieldsContext>();
    std::unique_ptr<TViewForm> Form; // made after the main form, as the sheet expects
    TListPropertyHelper* List = nullptr;
    const TIndexArray Odd = EveryOtherRow(1);
    const TIndexArray Even = EveryOtherRow(0);
};

// The same rows exchanged on a bare list of the same columns, one pair at a time.
void BareExchanges(TKivObjectList<TBaseFieldInfo>& list, const TIndexArray& odd, const TIndexArray& even,
                   bool up)
{
    if (up)
        for (int row : odd)
            list.Exchange(row, row - 1);
    else
        for (auto it = even.rbegin(); it != even.rend(); ++it)
            list.Exchange(*it, *it + 1);
}

void BM_ListMoveSelectedRows(benchmark::State& state)
{
    TMoveSheet sheet;
    bool up = true;
    TDataSource source;
    source.SetDataSet(&sheet.List->DataSet());
    TRowReads reads;
    reads.SetDataSource(&source);
    for (auto _ : state) {
        sheet.Move(up);
        up = !up;
    }
    reads.SetDataSource(nullptr);
    state.counters["refreshes_per_move"] = double(reads.Count) / double(state.iterations());
    state.SetLabel(std::to_string(sheet.Odd.size()) + " rows one place");
}
BENCHMARK(BM_ListMoveSelectedRows)->Unit(benchmark::kMillisecond);

void BM_BareListExchanges(benchmark::State& state)
{
    const auto table = WideDesign();
    TKivObjectList<TBaseFieldInfo> list;
    list.CopyFrom(*table->GetFields());
    const TIndexArray odd = EveryOtherRow(1);
    const TIndexArray even = EveryOtherRow(0);
    bool up = true;
    for (auto _ : state) {
        BareExchanges(list, odd, even, up);
        up = !up;
    }
    state.SetLabel(std::to_string(odd.size()) + " rows one place");
}
BENCHMARK(BM_BareListExchanges)->Unit(benchmark::kMicrosecond);

// The move and its baseline step by step in turn: the machine's speed drifts by tens of
// percent within seconds, and the pair above runs its two sides seconds apart. Each
// iteration times one move of the sheet and then the same exchanges on the bare list; the
// counters give the medians of both and of their per-iteration ratio.
void BM_ListMoveStepByStepWithBare(benchmark::State& state)
{
    TMoveSheet sheet;
    TKivObjectList<TBaseFieldInfo> bareList;
    const auto bareTable = WideDesign();
    bareList.CopyFrom(*bareTable->GetFields());
    std::vector<double> move;
    std::vector<double> bare;
    std::vector<double> ratio;
    bool up = true;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        sheet.Move(up);
        const auto moved = std::chrono::steady_clock::now();
        BareExchanges(bareList, sheet.Odd, sheet.Even, up);
        const auto exchanged = std::chrono::steady_clock::now();
        move.push_back(std::chrono::duration<double, std::micro>(moved - start).count());
        bare.push_back(std::chrono::duration<double, std::micro>(exchanged - moved).count());
        ratio.push_back(move.back() / bare.back());
        up = !up;
    }
    state.counters["move_us"] = MedianOf(move);
    state.counters["bare_us"] = MedianOf(bare);
    state.counters["ratio"] = MedianOf(ratio);
    state.SetLabel(std::to_string(sheet.Odd.size()) + " rows one place");
}
BENCHMARK(BM_ListMoveStepByStepWithBare)->Iterations(2000)->Unit(benchmark::kMicrosecond);

} // namespace
