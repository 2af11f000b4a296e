// The published names of the drawn controls, as views and bindings reach them: each name
// must find the control's own declaration (not Qt's lower-case one) and read back what it
// writes.
#include "Kiv.HexEditor.h"
#include "Kiv.PageControl.h"
#include "Kiv.ToggleSwitch.h"
#include "Kiv.TreeList.h"

#include "Kiv.System.Rtti.h"

#include "TestPrinters.h"
#include "WrapperTestModules.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Checks published properties by name, one table row per test. A TNameCase holds a factory for the
// control, the property's name and a value; the test makes the control, finds the property through
// the control's meta-object, writes the value and expects to read the same one back. THandlers
// does nothing but give the event properties a receiver and methods to point to. The fixture keeps
// the modules running while a case is tested.
class THandlers : public TObject
{
public:
    void Notify(TObject*) {}
    void KeyPress(TObject*, QChar&) {}
};

// The event values in the table hold this object's address. The table is built before any test
// runs, so the receiver has to live at namespace scope and not in the fixture.
THandlers Handlers;

struct TNameCase
{
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* Name;
    std::function<QWidget*(QWidget* parent)> Create;
    const char* Property;
    QVariant Value;
};

class DrawnControlNames : public ::testing::TestWithParam<TNameCase>
{
protected:
    // Made anew for each case. The controls live inside the test body and are gone before the
    // modules are.
    TWrapperTestModules Modules;
};

QVariant Notify()
{
    return QVariant::fromValue(TNotifyEvent(&Handlers, &THandlers::Notify));
}

template <class T>
std::function<QWidget*(QWidget*)> Make()
{
    // Hides the concrete type behind QWidget*; the virtual metaObject() brings it back in the
    // test. The start size of 120 by 60 differs from the 77 and 21 written by the Width and Height
    // cases, so a write without effect would be noticed.
    return [](QWidget* parent) {
        auto* control = new T(parent);
        control->resize(120, 60);
        return control;
    };
}

QWidget* TreeWithNodes(QWidget* parent)
{
    // Three nodes, so that the ItemIndex case has an item to go to with its value of 2. Each item
    // adds itself to the tree, which then owns it.
    auto* tree = new TKivTreeList(parent);
    for (int i = 0; i < 3; ++i)
        new QTreeWidgetItem(tree, {QStringLiteral("Node %1").arg(i)});
    return tree;
}

QWidget* PagesWithTabs(QWidget* parent)
{
    // The second tab is there for the TabIndex case, which writes 1.
    auto* pages = new TKivPageControl(parent);
    pages->AddTab(QStringLiteral("Database"));
    pages->AddTab(QStringLiteral("Data"));
    return pages;
}

} // namespace

TEST_P(DrawnControlNames, ResolveToOurDeclarationAndReadBack)
{
    QWidget parent;
    parent.resize(400, 300);
    QWidget* control = GetParam().Create(&parent);
    const QString name = QString::fromLatin1(GetParam().Property);
    const QMetaProperty property = FindPublishedProperty(control->metaObject(), name);
    // A fatal check, as the steps after it make no sense on an invalid property.
    ASSERT_TRUE(property.isValid());
    // QWidget has properties such as width, which differ from ours only in case. Comparing the
    // name found with the name asked for shows which of the two the lookup returned.
    EXPECT_EQ(QString::fromLatin1(property.name()), name) << "Qt's lower-case property was found";
    ASSERT_TRUE(property.isWritable());
    ASSERT_TRUE(property.write(control, GetParam().Value));
    EXPECT_EQ(property.read(control), GetParam().Value);
}

// The lambda at the end names each test after its row, so a failure ends in /Switch_Checked and
// not in a bare index.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrawnControlNames,
    ::testing::Values(
        TNameCase{"Switch_Checked", Make<TKivToggleSwitch>(), "Checked", true},
        TNameCase{"Switch_Caption", Make<TKivToggleSwitch>(), "Caption", QStringLiteral("Format SQL")},
        TNameCase{"Switch_OnClick", Make<TKivToggleSwitch>(), "OnClick", Notify()},
        TNameCase{"Switch_Width", Make<TKivToggleSwitch>(), "Width", 77},
        TNameCase{"Switch_Height", Make<TKivToggleSwitch>(), "Height", 21},
        TNameCase{"Switch_Align", Make<TKivToggleSwitch>(), "Align", QVariant::fromValue(alBottom)},
        TNameCase{"Pages_TabIndex", PagesWithTabs, "TabIndex", 1},
        TNameCase{"Pages_Align", PagesWithTabs, "Align", QVariant::fromValue(alClient)},
        TNameCase{"Tree_ItemIndex", TreeWithNodes, "ItemIndex", 2},
        TNameCase{"Tree_Width", TreeWithNodes, "Width", 150},
        TNameCase{"Hex_ReadOnly", Make<TKivHexEditor>(), "ReadOnly", true},
        TNameCase{"Hex_ParentFont", Make<TKivHexEditor>(), "ParentFont", true},
        TNameCase{"Hex_OnChange", Make<TKivHexEditor>(), "OnChange", Notify()},
        TNameCase{"Hex_OnKeyPress", Make<TKivHexEditor>(), "OnKeyPress",
                  QVariant::fromValue(TKeyPressEvent(&Handlers, &THandlers::KeyPress))},
        TNameCase{"Hex_Align", Make<TKivHexEditor>(), "Align", QVariant::fromValue(alLeft)}),
    [](const auto& info) { return std::string(info.param.Name); });
