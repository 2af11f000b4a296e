// A 120-property, 10-page sheet built and fitted to its content, next to making the same
// controls in the same dock layout by hand: the builder's lookups, descriptors, bindings
// and layout procedures should cost a small multiple of the bare controls. The values are
// shaped like users' settings: empty, multi-line, non-ASCII and long texts, extreme
// numbers, system colours.
#include "Kiv.ComboBox.h"
#include "Kiv.Edit.h"
#include "Kiv.Labels.h"
#include "Kiv.ObjectEditor.PickListProp.h"
#include "Kiv.ObjectEditor.Vcl.ColorProp.h"
#include "Kiv.ObjectEditor.Vcl.h"
#include "Kiv.PageControl.h"
#include "Kiv.Panel.h"
#include "Kiv.SpinEdit.h"
#include "Kiv.ToggleSwitch.h"
#include "Kiv.UI.ColorTools.h"
#include "Kiv.UI.DockLayout.h"
#include "Kiv.UI.UxGuide.Intf.h"
#include "Kiv.UI.ViewForm.Vcl.h"

#include "Kiv.System.NotifyProperty.h"

#include <QApplication>
#include <QScrollArea>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// PropertyCount must equal the number of properties TWideOptions declares, since both benchmarks
// reach them by index up to this count. It should also stay a multiple of PageCount: 120 / 10
// gives 12 to a page, but 125 properties would still give 12, and index 124 would land on page 124
// / 12 = 10, an eleventh page.
constexpr int PageCount = 10;
constexpr int PropertyCount = 120;

// Every fifth and sixth property is a text; the others a number, a switch, a choice and a
// colour in turn.
class TWideOptions : public TNotifyPropertyChanged
{
    Q_OBJECT
    Q_PROPERTY(QString P000 MEMBER FP000)
    Q_PROPERTY(int P001 MEMBER FP001)
    Q_PROPERTY(bool P002 MEMBER FP002)
    Q_PROPERTY(TDisplay P003 MEMBER FP003)
    Q_PROPERTY(TColor P004 MEMBER FP004)
    Q_PROPERTY(QString P005 MEMBER FP005)
    Q_PROPERTY(QString P006 MEMBER FP006)
    Q_PROPERTY(int P007 MEMBER FP007)
    Q_PROPERTY(bool P008 MEMBER FP008)
    Q_PROPERTY(TDisplay P009 MEMBER FP009)
    Q_PROPERTY(TColor P010 MEMBER FP010)
    Q_PROPERTY(QString P011 MEMBER FP011)
    Q_PROPERTY(QString P012 MEMBER FP012)
    Q_PROPERTY(int P013 MEMBER FP013)
    Q_PROPERTY(bool P014 MEMBER FP014)
    Q_PROPERTY(TDisplay P015 MEMBER FP015)
    Q_PROPERTY(TColor P016 MEMBER FP016)
    Q_PROPERTY(QString P017 MEMBER FP017)
    Q_PROPERTY(QString P018 MEMBER FP018)
    Q_PROPERTY(int P019 MEMBER FP019)
    Q_PROPERTY(bool P020 MEMBER FP020)
    Q_PROPERTY(TDisplay P021 MEMBER FP021)
    Q_PROPERTY(TColor P022 MEMBER FP022)
    Q_PROPERTY(QString P023 MEMBER FP023)
    Q_PROPERTY(QString P024 MEMBER FP024)
    Q_PROPERTY(int P025 MEMBER FP025)
    Q_PROPERTY(bool P026 MEMBER FP026)
    Q_PROPERTY(TDisplay P027 MEMBER FP027)
    Q_PROPERTY(TColor P028 MEMBER FP028)
    Q_PROPERTY(QString P029 MEMBER FP029)
    Q_PROPERTY(QString P030 MEMBER FP030)
    Q_PROPERTY(int P031 MEMBER FP031)
    Q_PROPERTY(bool P032 MEMBER FP032)
    Q_PROPERTY(TDisplay P033 MEMBER FP033)
    Q_PROPERTY(TColor P034 MEMBER FP034)
    Q_PROPERTY(QString P035 MEMBER FP035)
    Q_PROPERTY(QString P036 MEMBER FP036)
    Q_PROPERTY(int P037 MEMBER FP037)
    Q_PROPERTY(bool P038 MEMBER FP038)
    Q_PROPERTY(TDisplay P039 MEMBER FP039)
    Q_PROPERTY(TColor P040 MEMBER FP040)
    Q_PROPERTY(QString P041 MEMBER FP041)
    Q_PROPERTY(QString P042 MEMBER FP042)
    Q_PROPERTY(int P043 MEMBER FP043)
    Q_PROPERTY(bool P044 MEMBER FP044)
    Q_PROPERTY(TDisplay P045 MEMBER FP045)
    Q_PROPERTY(TColor P046 MEMBER FP046)
    Q_PROPERTY(QString P047 MEMBER FP047)
    Q_PROPERTY(QString P048 MEMBER FP048)
    Q_PROPERTY(int P049 MEMBER FP049)
    Q_PROPERTY(bool P050 MEMBER FP050)
    Q_PROPERTY(TDisplay P051 MEMBER FP051)
    Q_PROPERTY(TColor P052 MEMBER FP052)
    Q_PROPERTY(QString P053 MEMBER FP053)
    Q_PROPERTY(QString P054 MEMBER FP054)
    Q_PROPERTY(int P055 MEMBER FP055)
    Q_PROPERTY(bool P056 MEMBER FP056)
    Q_PROPERTY(TDisplay P057 MEMBER FP057)
    Q_PROPERTY(TColor P058 MEMBER FP058)
    Q_PROPERTY(QString P059 MEMBER FP059)
    Q_PROPERTY(QString P060 MEMBER FP060)
    Q_PROPERTY(int P061 MEMBER FP061)
    Q_PROPERTY(bool P062 MEMBER FP062)
    Q_PROPERTY(TDisplay P063 MEMBER FP063)
    Q_PROPERTY(TColor P064 MEMBER FP064)
    Q_PROPERTY(QString P065 MEMBER FP065)
    Q_PROPERTY(QString P066 MEMBER FP066)
    Q_PROPERTY(int P067 MEMBER FP067)
    Q_PROPERTY(bool P068 MEMBER FP068)
    Q_PROPERTY(TDisplay P069 MEMBER FP069)
    Q_PROPERTY(TColor P070 MEMBER FP070)
    Q_PROPERTY(QString P071 MEMBER FP071)
    Q_PROPERTY(QString P072 MEMBER FP072)
    Q_PROPERTY(int P073 MEMBER FP073)
    Q_PROPERTY(bool P074 MEMBER FP074)
    Q_PROPERTY(TDisplay P075 MEMBER FP075)
    Q_PROPERTY(TColor P076 MEMBER FP076)
    Q_PROPERTY(QString P077 MEMBER FP077)
    Q_PROPERTY(QString P078 MEMBER FP078)
    Q_PROPERTY(int P079 MEMBER FP079)
    Q_PROPERTY(bool P080 MEMBER FP080)
    Q_PROPERTY(TDisplay P081 MEMBER FP081)
    Q_PROPERTY(TColor P082 MEMBER FP082)
    Q_PROPERTY(QString P083 MEMBER FP083)
    Q_PROPERTY(QString P084 MEMBER FP084)
    Q_PROPERTY(int P085 MEMBER FP085)
    Q_PROPERTY(bool P086 MEMBER FP086)
    Q_PROPERTY(TDisplay P087 MEMBER FP087)
    Q_PROPERTY(TColor P088 MEMBER FP088)
    Q_PROPERTY(QString P089 MEMBER FP089)
    Q_PROPERTY(QString P090 MEMBER FP090)
    Q_PROPERTY(int P091 MEMBER FP091)
    Q_PROPERTY(bool P092 MEMBER FP092)
    Q_PROPERTY(TDisplay P093 MEMBER FP093)
    Q_PROPERTY(TColor P094 MEMBER FP094)
    Q_PROPERTY(QString P095 MEMBER FP095)
    Q_PROPERTY(QString P096 MEMBER FP096)
    Q_PROPERTY(int P097 MEMBER FP097)
    Q_PROPERTY(bool P098 MEMBER FP098)
    Q_PROPERTY(TDisplay P099 MEMBER FP099)
    Q_PROPERTY(TColor P100 MEMBER FP100)
    Q_PROPERTY(QString P101 MEMBER FP101)
    Q_PROPERTY(QString P102 MEMBER FP102)
    Q_PROPERTY(int P103 MEMBER FP103)
    Q_PROPERTY(bool P104 MEMBER FP104)
    Q_PROPERTY(TDisplay P105 MEMBER FP105)
    Q_PROPERTY(TColor P106 MEMBER FP106)
    Q_PROPERTY(QString P107 MEMBER FP107)
    Q_PROPERTY(QString P108 MEMBER FP108)
    Q_PROPERTY(int P109 MEMBER FP109)
    Q_PROPERTY(bool P110 MEMBER FP110)
    Q_PROPERTY(TDisplay P111 MEMBER FP111)
    Q_PROPERTY(TColor P112 MEMBER FP112)
    Q_PROPERTY(QString P113 MEMBER FP113)
    Q_PROPERTY(QString P114 MEMBER FP114)
    Q_PROPERTY(int P115 MEMBER FP115)
    Q_PROPERTY(bool P116 MEMBER FP116)
    Q_PROPERTY(TDisplay P117 MEMBER FP117)
    Q_PROPERTY(TColor P118 MEMBER FP118)
    Q_PROPERTY(QString P119 MEMBER FP119)

public:
    // The values run from 0 without gaps and serve as positions in the lists of texts given to the
    // pick list and the combo box, so a new value needs a text at the same place in both lists.
    enum TDisplay
    {
        dGrid,
        dText,
        dLines
    };
    // Q_ENUM puts the enumeration into the meta-object, which is what makes isEnumType() true for
    // P003, P009 and so on. Without it the model would add these as plain properties, and the
    // direct build would fall through to its last branch and make spin edits for them.
    Q_ENUM(TDisplay)

    Q_INVOKABLE TWideOptions() = default;

private:
    // The values repeat every twelve fields, the number of properties on a page, so the pages
    // carry the same mix and cost about the same. Within twelve, the four texts and the two
    // numbers differ from one another, while the switches, choices and colours keep one value.
    QString FP000 = QStringLiteral("");
    int FP001 = 2147483647;
    bool FP002 = true;
    // Not the first enumerator, so an editor that was never given its value would show a different
    // choice from this one.
    TDisplay FP003 = dText;
    TColor FP004 = clSystemColor + 5;
    QString FP005 = QStringLiteral("Zeile mit Umlauten äöü\nzweite Zeile");
    QString FP006 = QStringLiteral("日本語のテキスト");
    int FP007 = 100000;
    bool FP008 = true;
    TDisplay FP009 = dText;
    TColor FP010 = clSystemColor + 5;
    // Unlike the QStringLiteral texts, whose characters lie in static data, this one is allocated
    // and filled for each object. Both benchmarks make their options before the loop, so that work
    // stays out of the timing.
    QString FP011 = QString(4000, QLatin1Char('x'));
    QString FP012 = QStringLiteral("");
    int FP013 = 2147483647;
    bool FP014 = true;
    TDisplay FP015 = dText;
    TColor FP016 = clSystemColor + 5;
    QString FP017 = QStringLiteral("Zeile mit Umlauten äöü\nzweite Zeile");
    QString FP018 = QStringLiteral("日本語のテキスト");
    int FP019 = 100000;
    bool FP020 = true;
    TDisplay FP021 = dText;
    TColor FP022 = clSystemColor + 5;
    QString FP023 = QString(4000, QLatin1Char('x'));
    QString FP024 = QStringLiteral("");
    int FP025 = 2147483647;
    bool FP026 = true;
    TDisplay FP027 = dText;
    TColor FP028 = clSystemColor + 5;
    QString FP029 = QStringLiteral("Zeile mit Umlauten äöü\nzweite Zeile");
    QString FP030 = QStringLiteral("日本語のテキスト");
    int FP031 = 100000;
    bool FP032 = true;
    TDisplay FP033 = dText;
    TColor FP034 = clSystemColor + 5;
    QString FP035 = QString(4000, QLatin1Char('x'));
    QString FP036 = QStringLiteral("");
    int FP037 = 2147483647;
    bool FP038 = true;
    TDisplay FP039 = dText;
    TColor FP040 = clSystemColor + 5;
    QString FP041 = QStringLiteral("Zeile mit Umlauten äöü\nzweite Zeile");
    QString FP042 = QStringLiteral("日本語のテキスト");
    int FP043 = 100000;
    bool FP044 = true;
    TDisplay FP045 = dText;
    TColor FP046 = clSystemColor + 5;
    QString FP047 = QString(4000, QLatin1Char('x'));
    QString FP048 = QStringLiteral("");
    int FP049 = 2147483647;
    bool FP050 = true;
    TDisplay FP051 = dText;
    TColor FP052 = clSystemColor + 5;
    QString FP053 = QStringLiteral("Zeile mit Umlauten äöü\nzweite Zeile");
    QString FP054 = QStringLiteral("日本語のテキスト");
    int FP055 = 100000;
    bool FP056 = true;
    TDisplay FP057 = dText;
    TColor FP058 = clSystemColor + 5;
    QString FP059 = QString(4000, QLatin1Char('x'));
    QString FP060 = QStringLiteral("");
    int FP061 = 2147483647;
    bool FP062 = true;
    TDisplay FP063 = dText;
    TColor FP064 = clSystemColor + 5;
    QString FP065 = QStringLiteral("Zeile mit Umlauten äöü\nzweite Zeile");
    QString FP066 = QStringLiteral("日本語のテキスト");
    int FP067 = 100000;
    bool FP068 = true;
    TDisplay FP069 = dText;
    TColor FP070 = clSystemColor + 5;
    QString FP071 = QString(4000, QLatin1Char('x'));
    QString FP072 = QStringLiteral("");
    int FP073 = 2147483647;
    bool FP074 = true;
    TDisplay FP075 = dText;
    TColor FP076 = clSystemColor + 5;
    QString FP077 = QStringLiteral("Zeile mit Umlauten äöü\nzweite Zeile");
    QString FP078 = QStringLiteral("日本語のテキスト");
    int FP079 = 100000;
    bool FP080 = true;
    TDisplay FP081 = dText;
    TColor FP082 = clSystemColor + 5;
    QString FP083 = QString(4000, QLatin1Char('x'));
    QString FP084 = QStringLiteral("");
    int FP085 = 2147483647;
    bool FP086 = true;
    TDisplay FP087 = dText;
    TColor FP088 = clSystemColor + 5;
    QString FP089 = QStringLiteral("Zeile mit Umlauten äöü\nzweite Zeile");
    QString FP090 = QStringLiteral("日本語のテキスト");
    int FP091 = 100000;
    bool FP092 = true;
    TDisplay FP093 = dText;
    TColor FP094 = clSystemColor + 5;
    QString FP095 = QString(4000, QLatin1Char('x'));
    QString FP096 = QStringLiteral("");
    int FP097 = 2147483647;
    bool FP098 = true;
    TDisplay FP099 = dText;
    TColor FP100 = clSystemColor + 5;
    QString FP101 = QStringLiteral("Zeile mit Umlauten äöü\nzweite Zeile");
    QString FP102 = QStringLiteral("日本語のテキスト");
    int FP103 = 100000;
    bool FP104 = true;
    TDisplay FP105 = dText;
    TColor FP106 = clSystemColor + 5;
    QString FP107 = QString(4000, QLatin1Char('x'));
    QString FP108 = QStringLiteral("");
    int FP109 = 2147483647;
    bool FP110 = true;
    TDisplay FP111 = dText;
    TColor FP112 = clSystemColor + 5;
    QString FP113 = QStringLiteral("Zeile mit Umlauten äöü\nzweite Zeile");
    QString FP114 = QStringLiteral("日本語のテキスト");
    int FP115 = 100000;
    bool FP116 = true;
    TDisplay FP117 = dText;
    TColor FP118 = clSystemColor + 5;
    QString FP119 = QString(4000, QLatin1Char('x'));
};

// Ten pages of twelve, each page with a framed and an unframed group.
class TWideOptionsModel : public TObjectViewModel
{
    Q_OBJECT

public:
    // Works from the static meta-object of TWideOptions alone, so no options object is needed to
    // describe the sheet. Q_INVOKABLE matters because registration hands over only a meta-object,
    // and QMetaObject::newInstance can call no other kind of constructor.
    Q_INVOKABLE TWideOptionsModel()
    {
        for (int i = 0; i < PropertyCount; ++i) {
            // Property indexes count inherited properties first. The offset skips those of QObject
            // only, so i = 0 means P000 just as long as TNotifyPropertyChanged declares no
            // property of its own; BM_DirectControls relies on the same offset.
            const QMetaProperty property =
                TWideOptions::staticMetaObject.property(QObject::staticMetaObject.propertyCount() + i);
            const QString name = QString::fromLatin1(property.name());
            // For i = 13 this gives "Page=Page 1,Group=,Label=Setting number 13": 13 / 12 is page
            // 1, and an odd index leaves the group name empty. Pages therefore count from 0 to 9,
            // and neighbouring properties alternate between the two groups, six in each.
            const QString attributes = QStringLiteral("Page=Page %1,Group=%2,Label=Setting number %3")
                                           .arg(i / (PropertyCount / PageCount))
                                           .arg(i % 2 == 0 ? QStringLiteral("Options") : QString())
                                           .arg(i);
            if (property.isEnumType()) {
                // static_cast checks nothing at run time, so the class named in the cast and the
                // meta-object passed to Add have to be changed together.
                auto* pickList = static_cast<TPickListProperty*>(
                    Add(&TPickListProperty::staticMetaObject, name, attributes));
                // In the order of TDisplay: dText is 1 and so stands for "As text".
                pickList->SetItems(
                    {QStringLiteral("In grid"), QStringLiteral("As text"), QStringLiteral("As lines")});
            } else {
                // Texts, numbers, switches and colours share the plain descriptor; only the
                // choices need a list of texts supplied with them.
                Add(&TProperty::staticMetaObject, name, attributes);
            }
        }
    }
    // The class whose property names the constructor passes to Add, and the same meta-object that
    // BM_ObjectEditorSheet asks a view for.
    const QMetaObject* SourceClassType() const override { return &TWideOptions::staticMetaObject; }
};

// The main form whose font the layout metrics measure, for the program's lifetime.
void EnsureMainForm()
{
    // The initialiser of a local static runs once, on the first call, so either benchmark can run
    // alone or in any order. It also has to wait for that call: a QWidget may only be made once
    // the QApplication exists, which rules out a global object.
    static QWidget* form = [] {
        auto* widget = new QWidget;
        UxGuide()->SetMainForm(widget);
        return widget;
    }();
    (void)form;
}

// Ties the registration to a scope, so the model is known only while a benchmark holds such an
// object and is withdrawn however that scope is left. A copy would unregister the model a second
// time, so it should stay a single local object.
class TModelRegistration
{
public:
    TModelRegistration() { RegisterObjectViewModel(&TWideOptionsModel::staticMetaObject); }
    ~TModelRegistration() { UnregisterObjectViewModel(&TWideOptionsModel::staticMetaObject); }
};

// Times the whole life of a sheet: making the form, building the view from the registered model,
// handing over the values, and destroying it again.
void BM_ObjectEditorSheet(benchmark::State& state)
{
    EnsureMainForm();
    // It needs a name: an unnamed temporary would be destroyed at the end of this statement, and
    // the model would be gone before the loop asks for a view.
    const TModelRegistration registration;
    // One object serves all iterations. It is declared after the registration and outside the
    // loop, so it outlives every form that shows it.
    TWideOptions options;
    for (auto _ : state) {
        // The form is destroyed at the end of each iteration, inside the timed part.
        // BM_DirectControls does the same, so taking the controls down counts on both sides.
        auto form = std::make_unique<TViewForm>();
        // The last argument is the editor context. The column list benchmark passes one that
        // creates its model; here there is none, and the model comes from the registration above.
        TObjectEditorHelper* sheet =
            ObjectEditorClass()->MakeObjectView(&TWideOptions::staticMetaObject, form.get(), nullptr);
        sheet->SetSource(&options);
        // Read after SetSource, so the height belongs to the sheet with its values in place, and
        // the compiler has to treat the result as used.
        benchmark::DoNotOptimize(form->height());
    }
    state.SetLabel(std::to_string(PropertyCount) + " properties, " + std::to_string(PageCount) + " pages");
}
BENCHMARK(BM_ObjectEditorSheet)->Unit(benchmark::kMillisecond);

// The same pages, groups, panels, labels and editors made directly, given their values and
// laid out once.
void BM_DirectControls(benchmark::State& state)
{
    // Needed before the loop, because the row heights below come from the guide's metrics.
    EnsureMainForm();
    TWideOptions options;
    const auto guide = UxGuide();
    for (auto _ : state) {
        auto form = std::make_unique<TViewForm>();
        // Given a parent at construction, as are most controls below, so destroying the form takes
        // them along and nothing here is deleted by hand.
        auto* pages = new TKivPageControl(form.get());
        pages->SetAlign(alClient);
        QWidget* page = nullptr;
        QWidget* group = nullptr;
        const int perPage = PropertyCount / PageCount;
        for (int i = 0; i < PropertyCount; ++i) {
            // True for i = 0, 12, 24 up to 108, which makes ten tabs titled "Page 0" to "Page 9",
            // the same titles as in the model.
            if (i % perPage == 0) {
                TKivTabSheet* sheet = pages->AddTab(QStringLiteral("Page %1").arg(i / perPage));
                auto* scroll = new QScrollArea(sheet);
                // Lets the inner panel follow the width of the view. Without it the scroll area
                // would leave the panel at its own size, and the rows docked in it would not
                // stretch.
                scroll->setWidgetResizable(true);
                // Made without a parent because setWidget takes ownership of it.
                auto* inner = new TKivPanel;
                scroll->setWidget(inner);
                TDockLayout::Of(sheet)->addWidget(scroll);
                page = inner;
                group = nullptr;
            }
            // Gives a page two group panels, as many as the model has groups. The first property
            // of a page always enters here, so group is set again before a row needs it as parent.
            if (i % perPage < 2) {
                auto* panel = new TKivPanel(page);
                panel->SetAlign(alTop);
                group = panel;
            }
            const QMetaProperty property =
                TWideOptions::staticMetaObject.property(QObject::staticMetaObject.propertyCount() + i);
            auto* row = new TKivPanel(group);
            row->SetAlign(alTop);
            // Fixed height of one text box plus the gap between related controls, from the same
            // guide for all kinds of editor.
            row->SetHeight(guide->GetTextBoxHeight() + guide->GetSpacingRelatedControlsVert());
            auto* label = new TKivLabel(row);
            label->SetCaption(QStringLiteral("Setting number %1").arg(i));
            label->SetAlign(alLeft);
            // Read through the meta-object, so one loop serves all property types; the cost of the
            // QVariant is part of the baseline.
            const QVariant value = property.read(&options);
            QWidget* editor = nullptr;
            // The order of tests matters: enumeration, switch and text are told apart by type, and
            // what remains is split by position.
            if (property.isEnumType()) {
                auto* combo = new TKivComboBox(row);
                combo->SetItems(
                    {QStringLiteral("In grid"), QStringLiteral("As text"), QStringLiteral("As lines")});
                // Set after the items, because an empty combo box has no entry to select. dText
                // converts to 1, which selects "As text".
                combo->setCurrentIndex(value.toInt());
                combo->SetAlign(alClient);
                editor = combo;
            } else if (property.metaType() == QMetaType::fromType<bool>()) {
                auto* toggle = new TKivToggleSwitch(row);
                toggle->SetChecked(value.toBool());
                toggle->SetAlign(alClient);
                editor = toggle;
            } else if (property.metaType() == QMetaType::fromType<QString>()) {
                auto* edit = new TKivEdit(row);
                edit->SetText(value.toString());
                edit->SetAlign(alClient);
                editor = edit;
            } else if (i % 6 == 4) {
                // Colours are recognised by their place in the six-step cycle, as in 10 % 6 = 4
                // for P010, and their value is read as a plain int. A property inserted out of
                // that cycle would get the wrong editor.
                auto* box = new TColorBox(row);
                box->SetSelected(value.toInt());
                box->SetAlign(alClient);
                editor = box;
            } else {
                // What is left are the numbers, at i % 6 = 1.
                auto* spin = new TKivSpinEdit(row);
                // The range has to come before the value: a Qt spin box starts with 0 to 99 and
                // clamps, so 2147483647 would be cut to 99.
                spin->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
                spin->setValue(value.toInt());
                spin->SetAlign(alClient);
                editor = spin;
            }
            benchmark::DoNotOptimize(editor);
        }
        // Runs once the whole tree exists, so the docking is worked out with all controls present.
        // The cast gives null for a widget with another layout or none, and such widgets are
        // skipped.
        for (QWidget* child : form->findChildren<QWidget*>())
            if (auto* dock = dynamic_cast<TDockLayout*>(child->layout()))
                dock->Realign();
        // Follows the realignment and stands for the sheet's fitting to its content.
        form->resize(form->sizeHint());
        benchmark::DoNotOptimize(form->height());
    }
    state.SetLabel("baseline, the same controls by hand");
}
// Same unit as BM_ObjectEditorSheet, so the two times can be compared directly.
BENCHMARK(BM_DirectControls)->Unit(benchmark::kMillisecond);

} // namespace

#include "Kiv.ObjectEditor.Vcl.Bench.moc"
