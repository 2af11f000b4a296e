/*
 * Pins down how the prompt functions behave with and without a provider behind them. A table of
 * deferred calls runs prompts with nothing registered and compares the text of the Exception each
 * one raises. The other tests install a text input handler or register a popup factory and expect
 * an answer instead. Both groups run inside the module scope that the fixture opens.
 */
#include "Kiv.UI.Dialogs.Intf.h"
#include "Kiv.UI.TextPopup.Intf.h"

#include "Kiv.System.Modules.h"

#include "ModuleScope.h"
#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Popup has an empty body because the test only asks whether an instance can be found and never
// shows one.
class TNullPopup : public IKivTextPopup
{
public:
    void Popup() override {}
};

class PromptServicesTest : public ::testing::Test
{
protected:
    TModuleScope FSystem{KivSystemModules(), {"Kiv.System.SmartReferences", "Kiv.System.Services"}};
};

struct TMissingCase
{
    const char* Name;
    std::function<void()> Call;
    const char* Message;
};

class MissingServiceTest : public PromptServicesTest, public ::testing::WithParamInterface<TMissingCase>
{};

// The calls are wrapped in lambdas because this table is filled during static initialisation,
// before a fixture has opened its modules. Made there directly, they would throw outside the try
// block.
const TMissingCase MissingCases[] = {
    {"TextInput",
     [] {
         QString value;
         (void)ShowGenericTextInput(QStringLiteral("c"), QStringLiteral("p"), {}, value);
     },
     "No text input service is registered"},
    {"Password",
     [] {
         QString value;
         (void)ShowPasswordInput(QStringLiteral("c"), QStringLiteral("p"), QString(), value, false);
     },
     "No password input service is registered"},
    {"SelectFields",
     [] {
         QStringList selected;
         (void)ShowSelectFields({}, {}, selected, QStringLiteral("c"));
     },
     "No select fields service is registered"},
    {"Folder",
     [] {
         QString folder;
         (void)BrowseForFolder(QStringLiteral("t"), folder);
     },
     "No folder dialog service is registered"},
    {"OptionDialog", [] { (void)OptionDialog(); },
     "Service factory not found for {8FC01EC9-D644-45AF-8DAD-968E0E7DF81E}"},
};

} // namespace

TEST_P(MissingServiceTest, RaisesInsteadOfAnswering)
{
    try {
        GetParam().Call();
        // Reached only when the call returns normally. Without it such a call would pass, since
        // the comparison sits in the catch block.
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QString::fromLatin1(GetParam().Message));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MissingServiceTest, ::testing::ValuesIn(MissingCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(PromptServicesTest, InstalledHandlersAnswerAndAreReplaced)
{
    // The setter hands back the handler it replaces. It is kept so that the last line can
    // reinstall it, and that second swap must return the lambda set here, which tests as true.
    const auto previous = SetGenericTextInputHandler(
        [](const QString& caption, const QString& prompt, const QStringList& values, QString& value) {
            value = caption + u'|' + prompt + u'|' + values.join(u',');
            return true;
        });
    QString value;
    EXPECT_TRUE(ShowGenericTextInput(QStringLiteral("c"), QStringLiteral("p"), {QStringLiteral("a")}, value));
    EXPECT_EQ(value, QStringLiteral("c|p|a"));
    EXPECT_TRUE(SetGenericTextInputHandler(previous));
}

TEST_F(PromptServicesTest, TextPopupIsFoundWithoutRaising)
{
    // A missing popup factory gives null, unlike the calls in the table above, which raise.
    EXPECT_EQ(TextPopup(), nullptr);
    RegisterServiceFactory(
        std::unique_ptr<TServiceFactory, TObjectDeleter>(new TServiceFactoryOf<TNullPopup, IKivTextPopup>));
    EXPECT_NE(TextPopup(), nullptr);
}
