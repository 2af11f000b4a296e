// What every control wrapper promises the binding engine: its published names resolve to
// its own declarations, read back what is written, bind both ways, and its change events
// fire once per real change, set or typed.
#include "Kiv.Button.h"
#include "Kiv.CheckBox.h"
#include "Kiv.ComboBox.h"
#include "Kiv.Edit.h"
#include "Kiv.GroupBox.h"
#include "Kiv.Labels.h"
#include "Kiv.Memo.h"
#include "Kiv.Panel.h"
#include "Kiv.ProgressBar.h"
#include "Kiv.RadioButton.h"
#include "Kiv.RichEdit.h"
#include "Kiv.ScrollBar.h"
#include "Kiv.SpinEdit.h"
#include "Kiv.Splitter.h"
#include "Kiv.StatusBar.h"

#include "Kiv.Binding.Properties.h"
#include "Kiv.System.NotifyProperty.h"
#include "Kiv.System.Rtti.h"
#include "Kiv.UI.ColorTools.h"

#include "WrapperTestModules.h"

#include <QMetaProperty>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

// The view model side of the bindings.
class TBoundValues : public TNotifyPropertyChanged
{
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(bool Flag READ Flag WRITE SetFlag)
    Q_PROPERTY(int Number READ Number WRITE SetNumber)
    Q_PROPERTY(Vcl::TAlign Align READ Align WRITE SetAlign)
    Q_PROPERTY(Vcl::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(Vcl::TTextLayout Layout READ Layout WRITE SetLayout)
    Q_PROPERTY(int Color READ Color WRITE SetColor)

public:
    [[nodiscard]] QString Text() const { return FText; }
    // The class declares no NOTIFY signals, so word of a change goes out through SetAndNotify. The
    // string has to match the name in Q_PROPERTY, since bindings refer to the property by that
    // name; the other setters follow the same rule.
    void SetText(const QString& value) { SetAndNotify(FText, value, QStringLiteral("Text")); }
    [[nodiscard]] bool Flag() const { return FFlag; }
    void SetFlag(bool value) { SetAndNotify(FFlag, value, QStringLiteral("Flag")); }
    [[nodiscard]] int Number() const { return FNumber; }
    void SetNumber(int value) { SetAndNotify(FNumber, value, QStringLiteral("Number")); }
    [[nodiscard]] TAlign Align() const { return FAlign; }
    void SetAlign(TAlign value) { SetAndNotify(FAlign, value, QStringLiteral("Align")); }
    [[nodiscard]] TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment value) { SetAndNotify(FAlignment, value, QStringLiteral("Alignment")); }
    [[nodiscard]] TTextLayout Layout() const { return FLayout; }
    void SetLayout(TTextLayout value) { SetAndNotify(FLayout, value, QStringLiteral("Layout")); }
    [[nodiscard]] int Color() const { return FColor; }
    void SetColor(int value) { SetAndNotify(FColor, value, QStringLiteral("Color")); }

private:
    QString FText;
    bool FFlag = false;
    int FNumber = 0;
    TAlign FAlign = alNone;
    TAlignment FAlignment = Vcl::taLeftJustify;
    TTextLayout FLayout = tlTop;
    int FColor = 0;
};

namespace {

using TMake = std::function<QWidget*(QWidget*)>;

// Gives a function that creates the control instead of the control itself. The case tables are
// filled during static initialization, before any QApplication could exist, and a widget cannot be
// constructed without one. The parent passed in owns the new control.
template <class T>
TMake Make()
{
    return [](QWidget* parent) { return new T(parent); };
}

// One row per wrapper and property, run through all three WrapperNameTest tests.
struct TNameCase
{
    const char* Wrapper;
    TMake Create;
    // Spelled exactly as declared, because the test compares it with the name the property
    // reports.
    const char* Name;
    // The values are written and compared as they stand, so each must have the type of the
    // property and be one the control keeps unchanged.
    QVariant First;
    QVariant Second;
    const char* ModelProperty; // the TBoundValues property it binds to
    bool TwoWay;               // bound back through OnChange
};

// Gives ItemIndex something to select: with four items, index 3 is "last" and -1 means no
// selection. An empty combo box could not hold index 3.
QWidget* ComboWithItems(QWidget* parent)
{
    auto* combo = new TKivComboBox(parent);
    combo->SetItems({QStringLiteral("none"), QStringLiteral("ünï"), QString(), QStringLiteral("last")});
    return combo;
}

// An enum does not turn into a QVariant by itself, so it is wrapped with its own type. This keeps
// the rows of the table short.
QVariant Align(TAlign value)
{
    return QVariant::fromValue(value);
}

// Wrapper and Name together form the test name, so no pair may occur twice. Most rows use two
// different values, so that a control which ignores a write is noticed. The empty texts check that
// a caption or text can be cleared again, and the emoji check characters that take two UTF-16
// units.
const TNameCase NameCases[] = {
    {"TKivButton", Make<TKivButton>(), "Caption", QStringLiteral("&Save"), QStringLiteral("Ünï"), "Text",
     false},
    {"TKivButton", Make<TKivButton>(), "Width", 120, 90, "Number", false},
    {"TKivButton", Make<TKivButton>(), "AutoWidth", true, false, "Flag", false},
    {"TKivButton", Make<TKivButton>(), "CommandButton", false, true, "Flag", false},
    {"TKivLabel", Make<TKivLabel>(), "Caption", QStringLiteral("a\nb"), QString(), "Text", false},
    {"TKivLabel", Make<TKivLabel>(), "Height", 40, 17, "Number", false},
    {"TKivLabel", Make<TKivLabel>(), "Alignment", QVariant::fromValue(Vcl::taCenter),
     QVariant::fromValue(Vcl::taRightJustify), "Alignment", false},
    {"TKivLabel", Make<TKivLabel>(), "Layout", QVariant::fromValue(tlCenter), QVariant::fromValue(tlBottom),
     "Layout", false},
    {"TKivLabel", Make<TKivLabel>(), "Transparent", false, true, "Flag", false},
    {"TKivGroupBox", Make<TKivGroupBox>(), "Caption", QStringLiteral("Options"), QString(), "Text", false},
    {"TKivPanel", Make<TKivPanel>(), "Align", Align(alTop), Align(alClient), "Align", false},
    {"TKivEdit", Make<TKivEdit>(), "Text", QStringLiteral("x 😀 y"), QString(), "Text", true},
    {"TKivEdit", Make<TKivEdit>(), "ReadOnly", true, false, "Flag", false},
    {"TKivEdit", Make<TKivEdit>(), "Color", RGB(255, 255, 0), RGB(10, 20, 30), "Color", false},
    {"TKivEdit", Make<TKivEdit>(), "Width", 33, 250, "Number", false},
    {"TKivEdit", Make<TKivEdit>(), "Align", Align(alBottom), Align(alNone), "Align", false},
    {"TKivComboBox", Make<TKivComboBox>(), "Text", QStringLiteral("typed"), QStringLiteral("other"), "Text",
     true},
    {"TKivComboBox", Make<TKivComboBox>(), "DropDownCount", 20, 8, "Number", false},
    {"TKivComboBox", &ComboWithItems, "ItemIndex", 3, -1, "Number", true},
    {"TKivComboBox", Make<TKivComboBox>(), "AutoComplete", false, true, "Flag", false},
    {"TKivCheckBox", Make<TKivCheckBox>(), "Checked", true, false, "Flag", true},
    {"TKivCheckBox", Make<TKivCheckBox>(), "Caption", QStringLiteral("&Strict"), QString(), "Text", false},
    {"TKivRadioButton", Make<TKivRadioButton>(), "Checked", true, false, "Flag", true},
    {"TKivMemo", Make<TKivMemo>(), "Text", QStringLiteral("line 1\nline 2\n\n"), QString(), "Text", true},
    {"TKivMemo", Make<TKivMemo>(), "WordWrap", false, true, "Flag", false},
    {"TKivSpinEdit", Make<TKivSpinEdit>(), "Value", -5, 1000000, "Number", true},
    {"TKivSpinEdit", Make<TKivSpinEdit>(), "Max", 10, 99, "Number", false},
    {"TKivProgressBar", Make<TKivProgressBar>(), "Max", 8, 200, "Number", false},
    {"TKivProgressBar", Make<TKivProgressBar>(), "Min", -3, 4, "Number", false},
    {"TKivRichEdit", Make<TKivRichEdit>(), "Text", QStringLiteral("a😀b"), QString(), "Text", false},
    {"TKivStatusBar", Make<TKivStatusBar>(), "SimplePanel", true, true, "Flag", false},
    {"TKivStatusBar", Make<TKivStatusBar>(), "Height", 22, 30, "Number", false},
    {"TKivSplitter", Make<TKivSplitter>(), "Align", Align(alTop), Align(alRight), "Align", false},
    {"TKivScrollBar", Make<TKivScrollBar>(), "Width", 17, 40, "Number", false},
};

// Modules is declared before Parent, so it is constructed first and destroyed last. The controls
// are children of Parent and go with it, while the modules still exist.
class WrapperNameTest : public ::testing::TestWithParam<TNameCase>
{
protected:
    TWrapperTestModules Modules;
    QWidget Parent;
};

} // namespace

TEST_P(WrapperNameTest, ResolvesToOurDeclaration)
{
    const TNameCase& c = GetParam();
    QWidget* control = c.Create(&Parent);
    // Holds only if the wrapper has its own Q_OBJECT; without it the name of the base class would
    // come back.
    ASSERT_STREQ(control->metaObject()->className(), c.Wrapper);
    // Found whatever the letter case, and always ours, never Qt's "text" or "width".
    for (const QString& name : {QString::fromLatin1(c.Name), QString::fromLatin1(c.Name).toLower()}) {
        const QMetaProperty property = FindPublishedProperty(control->metaObject(), name);
        ASSERT_TRUE(property.isValid()) << name.toStdString();
        // The lookup with "dropdowncount" must still report "DropDownCount", the declared
        // spelling.
        EXPECT_STREQ(property.name(), c.Name);
        // The enclosing meta object is the class that declares the property. This is what tells
        // the wrapper's own property from one inherited from Qt.
        EXPECT_EQ(property.enclosingMetaObject(), control->metaObject());
        EXPECT_TRUE(property.isWritable());
    }
}

TEST_P(WrapperNameTest, ReadsBackWhatItWrites)
{
    const TNameCase& c = GetParam();
    QWidget* control = c.Create(&Parent);
    const QMetaProperty property = FindPublishedProperty(control->metaObject(), QString::fromLatin1(c.Name));
    // Second is written over First, so a row with true and false also checks that a flag can be
    // switched off again.
    for (const QVariant& value : {c.First, c.Second}) {
        ASSERT_TRUE(property.write(control, value));
        EXPECT_EQ(property.read(control), value);
    }
}

// Follows a value through the binding in up to three steps. For the Value of TKivSpinEdit: the
// model holds 1000000 and binding copies it to the control, the model changes to -5 and the
// control follows, then the control is set to 1000000 and the model takes it back.
TEST_P(WrapperNameTest, BindsToAViewModel)
{
    const TNameCase& c = GetParam();
    QWidget* control = c.Create(&Parent);
    auto model = MakeOwned<TBoundValues>();
    const QString modelName = QString::fromLatin1(c.ModelProperty);
    const QString name = QString::fromLatin1(c.Name);
    // Written before the binding exists, so the first check can only pass through the copy made
    // when the binding is added.
    ResolveBoundProperty(model.get(), modelName).write(model.get(), c.Second);
    PropertyBinding()->Add(model.get(), modelName, control, name);
    EXPECT_EQ(ResolveBoundProperty(control, name).read(control), c.Second) << "copied when bound";
    ResolveBoundProperty(model.get(), modelName).write(model.get(), c.First);
    EXPECT_EQ(ResolveBoundProperty(control, name).read(control), c.First) << "follows the model";
    if (c.TwoWay) {
        // A second binding in the other direction, added while the first is still active. Both
        // sides hold First at this point, so whichever way a value is copied here, nothing
        // changes. It listens to OnChange, the event the control raises.
        PropertyBinding()->Add(control, name, model.get(), modelName, QStringLiteral("OnChange"));
        ResolveBoundProperty(control, name).write(control, c.Second);
        EXPECT_EQ(ResolveBoundProperty(model.get(), modelName).read(model.get()), c.Second)
            << "back to the model";
        // Takes the same five arguments as Add, which together name the binding to remove.
        PropertyBinding()->Remove(control, name, model.get(), modelName, QStringLiteral("OnChange"));
    }
    // Both ends are released while both objects still exist: the model dies at the end of this
    // test, the control later with Parent.
    PropertyBinding()->RemoveBindingsForObject(control);
    PropertyBinding()->RemoveBindingsForObject(model.get());
}

// Yields names such as TKivEdit_Text. GoogleTest accepts only letters, digits and underscores here
// and needs every name to be unique.
INSTANTIATE_TEST_SUITE_P(Names, WrapperNameTest, ::testing::ValuesIn(NameCases), [](const auto& info) {
    return std::string(info.param.Wrapper) + "_" + info.param.Name;
});

namespace {

// Counts how often an event reaches it. The method takes a TObject pointer because that is the
// signature of a TNotifyEvent handler, and the sender is not needed.
class TChangeCount : public TObject
{
public:
    void Changed(TObject*) { ++Count; }
    int Count = 0;
};

struct TEventCase
{
    const char* Name;
    TMake Create;
    const char* Event;
    std::function<void(QWidget*)> SetValue; // run twice: the second sets an equal value
    // Has to cause exactly one change from the state SetValue leaves, so it is a single key press
    // or click.
    std::function<void(QWidget*)> UserChange;
};

// Lets a row use a lambda that takes the concrete control type. T must be given explicitly, as it
// cannot be deduced from a lambda, and the lambda may capture nothing, or it would not convert to
// a function pointer. The cast is not checked at run time, so T has to be the class that Create
// makes.
template <class T>
std::function<void(QWidget*)> On(void (*f)(T*))
{
    return [f](QWidget* w) { f(static_cast<T*>(w)); };
}

// The user step builds on the value set before it: the check box is set to true and the click
// clears it, the spin edit goes up from 7. The click on the check box lands 5 pixels from the left
// edge at half height, where the box is drawn. Typing into the combo box goes to its inner line
// edit, the widget that takes the text.
const TEventCase EventCases[] = {
    {"EditText", Make<TKivEdit>(), "OnChange",
     On<TKivEdit>([](TKivEdit* e) { e->SetText(QStringLiteral("abc")); }),
     [](QWidget* w) { QTest::keyClicks(w, QStringLiteral("x")); }},
    {"MemoText", Make<TKivMemo>(), "OnChange",
     On<TKivMemo>([](TKivMemo* m) { m->SetText(QStringLiteral("a\nb")); }),
     [](QWidget* w) { QTest::keyClicks(w, QStringLiteral("x")); }},
    {"SpinValue", Make<TKivSpinEdit>(), "OnChange", On<TKivSpinEdit>([](TKivSpinEdit* s) { s->setValue(7); }),
     [](QWidget* w) { QTest::keyClick(w, Qt::Key_Up); }},
    {"CheckBoxChecked", Make<TKivCheckBox>(), "OnChange",
     On<TKivCheckBox>([](TKivCheckBox* b) { b->setChecked(true); }),
     [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, w->height() / 2)); }},
    {"ComboItemIndex", Make<TKivComboBox>(), "OnChange", On<TKivComboBox>([](TKivComboBox* c) {
         // Filling the list and choosing index 1 may together raise one event only. The second run
         // fills the list again with the same items and chooses the same index, which must raise
         // none. The Down key then moves from "two" to "three".
         c->SetItems({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
         c->setCurrentIndex(1);
     }),
     [](QWidget* w) { QTest::keyClick(w, Qt::Key_Down); }},
    {"ComboTypedText", Make<TKivComboBox>(), "OnChange",
     On<TKivComboBox>([](TKivComboBox* c) { c->SetText(QStringLiteral("typed")); }),
     [](QWidget* w) { QTest::keyClicks(static_cast<QComboBox*>(w)->lineEdit(), QStringLiteral("s")); }},
    {"ButtonClick", Make<TKivButton>(), "OnClick", On<TKivButton>([](TKivButton* b) { b->click(); }),
     [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }},
};

// The members stand in the same order as in WrapperNameTest, for the same reason.
class WrapperEventTest : public ::testing::TestWithParam<TEventCase>
{
protected:
    TWrapperTestModules Modules;
    QWidget Parent;
};

} // namespace

// For an OnChange row the count goes from 0 to 1 when the value is set, stays at 1 when it is set
// again, and reaches 2 with the user's change. An OnClick row skips the middle step.
TEST_P(WrapperEventTest, FiresOncePerChangeNeverForAnEqualValue)
{
    const TEventCase& c = GetParam();
    QWidget* control = c.Create(&Parent);
    // Gives the control a known size, so that the simulated clicks land inside it.
    control->resize(120, 24);
    Parent.show();
    // Key presses and focus depend on a window that is really on screen, so the test stops here if
    // it does not appear in time.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Parent));
    TChangeCount changes;
    // The event is itself a published property, so the handler is attached by name, the way the
    // binding engine addresses it. It is attached before the first change, or that change would go
    // uncounted.
    ResolveBoundProperty(control, QString::fromLatin1(c.Event))
        .write(control, QVariant::fromValue(TNotifyEvent(&changes, &TChangeCount::Changed)));
    c.SetValue(control);
    EXPECT_EQ(changes.Count, 1) << "set";
    // Clicking a button has no equal value to set: each click is a new event, so repeating it
    // would rightly raise the count.
    if (std::string(c.Event) == "OnChange") {
        c.SetValue(control);
        EXPECT_EQ(changes.Count, 1) << "set to an equal value";
    }
    control->setFocus();
    c.UserChange(control);
    EXPECT_EQ(changes.Count, 2) << "by the user";
}

// The names come from the table alone, so each row needs its own Name.
INSTANTIATE_TEST_SUITE_P(Events, WrapperEventTest, ::testing::ValuesIn(EventCases),
                         [](const auto& info) { return std::string(info.param.Name); });

#include "ControlWrappers.Test.moc"
