/*
 * Tests the single-value input dialog that is built from an object editor's view model. One test
 * inspects the model alone, without showing anything: title, apply button, and the attributes of
 * its one property. The others open the real dialog, act on it from a callback while it is modal,
 * and check what the call answers and what becomes of the value. They separate the caller's value
 * from the default shown in the field, because OK is enabled by comparing the two.
 */
#include "Kiv.Dialogs.InputQuery.h"

#include "Kiv.ObjectEditor.StringProp.h"

#include "Kiv.ObjectEditor.Vcl.h"

#include "Kiv.Button.h"
#include "Kiv.Edit.h"
#include "Kiv.UI.Dialogs.Intf.h"

#include "DialogTestSupport.h"

#include <gtest/gtest.h>

namespace {

class InputQueryTest : public ::testing::Test
{
protected:
    // The members are complete before this body runs, so UxGuide() is already available; the form
    // gets its font before it becomes the main form.
    InputQueryTest()
    {
        FMainForm.setFont(DialogTestFont());
        UxGuide()->SetMainForm(&FMainForm);
    }
    // Withdraws the pointer while FMainForm still exists; the members are destroyed only after
    // this body.
    ~InputQueryTest() override { UxGuide()->SetMainForm(nullptr); }

    // Searches all descendants by exact caption and answers null when there is none, so captions
    // must match the dialog's texts.
    static TKivButton* Button(QWidget* dialog, const QString& caption)
    {
        for (TKivButton* button : dialog->findChildren<TKivButton*>())
            if (button->Caption() == caption)
                return button;
        return nullptr;
    }

    // Declared before the form, so the modules are set up first and torn down last.
    TWrapperTestModules FModules;
    QWidget FMainForm;
};

struct TAttributeCase
{
    bool Multiline;
    bool ShowGutter;
    // Compared as a whole list, so the order of the attributes counts as well as their texts.
    QStringList Expected;
};

} // namespace

TEST_F(InputQueryTest, SheetModelCarriesTheExactAttributes)
{
    const TAttributeCase cases[] = {
        {true,
         false,
         {"Syntax=Text", "AlignToClient=True", "Label=Name, then value:", "ShowGutter=False",
          "Multiline=True"}},
        {false,
         true,
         {"Syntax=Text", "AlignToClient=False", "Label=Name, then value:", "ShowGutter=True",
          "Multiline=False"}},
    };
    for (const auto& c : cases) {
        TInputQueryContext context;
        context.Caption = QStringLiteral("Rename ü");
        // The comma shows that the prompt stays within a single attribute and is not split at it.
        context.Prompt = QStringLiteral("Name, then value:");
        context.Multiline = c.Multiline;
        context.ShowGutter = c.ShowGutter;
        const TOwned<TObjectViewModel> model = context.CreateViewModel(&TInputQuery::staticMetaObject);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->Title(), QStringLiteral("Rename ü"));
        EXPECT_FALSE(model->ShowApplyButton);
        ASSERT_EQ(model->Properties().size(), 1u);
        EXPECT_EQ(model->Properties()[0]->Name(), QStringLiteral("Value"));
        EXPECT_EQ(model->Properties()[0]->Attributes(), c.Expected);
        // Comparing meta-objects asks for exactly this class; a derived property class would fail.
        EXPECT_EQ(model->Properties()[0]->metaObject(), &TStringProperty::staticMetaObject);
    }
    TInputQueryContext context;
    // The context builds a model only for the class it knows and answers null for another one.
    EXPECT_EQ(context.CreateViewModel(&TInputQueryViewModel::staticMetaObject), nullptr);
}

TEST_F(InputQueryTest, InputBoxCancelReturnsTheDefault)
{
    WhenModal([](QWidget* dialog) {
        auto* edit = dialog->findChild<TKivEdit*>();
        ASSERT_NE(edit, nullptr) << "a single line uses the string editor";
        edit->SetText(QStringLiteral("typed"));
        Button(dialog, QStringLiteral("Cancel"))->click();
    });
    EXPECT_EQ(ShowInputBox(QStringLiteral("Caption"), QStringLiteral("Prompt"), QStringLiteral("default"),
                           false, false),
              QStringLiteral("default"));
}

TEST_F(InputQueryTest, OkWaitsForAChangeUnlessTheSameValueIsAccepted)
{
    // AcceptSame is what the dialog is told, OkAtOpen whether OK is expected to be enabled before
    // any edit.
    struct
    {
        bool AcceptSame;
        bool OkAtOpen;
    } const cases[] = {{false, false}, {true, true}};
    for (const auto& c : cases) {
        // Starts as the opposite of the expected state, so the check below fails if the callback
        // never gets to record it.
        bool okAtOpen = !c.OkAtOpen;
        QString seenText;
        WhenModal([&](QWidget* dialog) {
            auto* edit = dialog->findChild<TKivEdit*>();
            TKivButton* ok = Button(dialog, QStringLiteral("OK"));
            ASSERT_TRUE(edit && ok);
            seenText = edit->text();
            // Has to be read before the edit changes, since the new text enables OK in both cases.
            okAtOpen = ok->isEnabled();
            edit->SetText(QStringLiteral("Änderung, 2"));
            EXPECT_TRUE(ok->isEnabled());
            ok->click();
        });
        // Equals the default passed below, so the field opens with an unchanged value.
        QString value = QStringLiteral("same");
        EXPECT_TRUE(ShowInputQuery(QStringLiteral("Missing parameter value"), QStringLiteral("Please enter:"),
                                   value, QStringLiteral("same"), c.AcceptSame, false, false));
        EXPECT_EQ(seenText, QStringLiteral("same"));
        EXPECT_EQ(okAtOpen, c.OkAtOpen) << c.AcceptSame;
        EXPECT_EQ(value, QStringLiteral("Änderung, 2"));
    }
}

TEST_F(InputQueryTest, FieldOpensWithTheDefaultAndCancelKeepsTheValue)
{
    WhenModal([](QWidget* dialog) {
        EXPECT_EQ(dialog->findChild<TKivEdit*>()->text(), QStringLiteral("fallback"));
        // The same value is not accepted in this call, so OK is enabled only because "fallback" is
        // not "incoming".
        EXPECT_TRUE(Button(dialog, QStringLiteral("OK"))->isEnabled())
            << "the default differs from the value";
        Button(dialog, QStringLiteral("Cancel"))->click();
    });
    QString value = QStringLiteral("incoming");
    EXPECT_FALSE(ShowInputQuery(QStringLiteral("c"), QStringLiteral("p"), value, QStringLiteral("fallback"),
                                false, true, false));
    // Neither the default shown in the field nor anything else reaches the caller's value on
    // Cancel.
    EXPECT_EQ(value, QStringLiteral("incoming"));
}
