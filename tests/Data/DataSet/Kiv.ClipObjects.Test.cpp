/*
 * Checks that a TClipObjects can be found by class name, rebuilt through its published properties,
 * and turned into JSON text and back. Class lookup works only while the module that registers the
 * class is running, so the tests hold module scopes around each use. The last suite feeds texts
 * that cannot become a carrier and compares the exact error message.
 */
#include "Kiv.ClipObjects.h"

#include "Kiv.Data.Modules.h"
#include "Kiv.System.Modules.h"
#include "Kiv.System.Rtti.h"

#include "ModuleScope.h"
#include "TestPrinters.h"

#include <gtest/gtest.h>

TEST(ClipObjectCarrier, IsFoundByNameWhileItsModuleRuns)
{
    TModuleScope system(KivSystemModules(), {"Kiv.System.Rtti"});
    {
        // The inner scope stops only the carrier's module. The lookup after it runs with the
        // system module still up, so its null result means the class was withdrawn.
        TModuleScope data(DlDataSetModules(), {"Kiv.ClipObjects"});
        EXPECT_EQ(FindClass(QStringLiteral("TClipObjects")), &TClipObjects::staticMetaObject);
    }
    EXPECT_EQ(FindClass(QStringLiteral("TClipObjects")), nullptr);
}

TEST(ClipObjectCarrier, RecreatedCarrierKeepsItemsInOrderAndTheAlias)
{
    TModuleScope system(KivSystemModules(), {"Kiv.System.Rtti"});
    TModuleScope data(DlDataSetModules(), {"Kiv.ClipObjects"});
    TClipObjects source;
    source.SetItems({QStringLiteral("orders"), QStringLiteral("Customers"), QStringLiteral("orders")});
    source.SetDatabaseAlias(QStringLiteral("shop"));

    // The copy is made from the class alone and filled through its properties, without calling a
    // setter of the carrier, so a property that is not published would be lost here.
    TInstance copy = CreateInstanceOfClass(FindClass(QStringLiteral("TClipObjects")));
    CopyPublishedProperties(&source, copy.get());
    auto* carrier = qobject_cast<TClipObjects*>(copy.get());
    ASSERT_NE(carrier, nullptr);
    EXPECT_EQ(carrier->Items(), source.Items());
    EXPECT_EQ(carrier->DatabaseAlias(), QStringLiteral("shop"));
    EXPECT_TRUE(ComparePublishedProperties(&source, carrier));
}

class ClipObjectCarrierText : public ::testing::Test
{
protected:
    TModuleScope FSystem{KivSystemModules(), {"Kiv.System.Rtti"}};
    TModuleScope FData{DlDataSetModules(), {"Kiv.ClipObjects"}};
};

TEST_F(ClipObjectCarrierText, RoundTripsItemsInOrderAndTheAlias)
{
    TClipObjects source;
    // The three items cover quotes with a line break, an empty text that must keep its place, and
    // a letter outside ASCII.
    source.SetItems({QStringLiteral("CREATE TABLE \"t\"\r\n(a)"), QString(), QStringLiteral("caf\u00E9")});
    source.SetDatabaseAlias(QStringLiteral("shop"));
    const QString text = source.ToCarrierText();
    EXPECT_EQ(text,
              QStringLiteral(
                  R"j({"Type":"TClipObjects","Value":{"Items":{"Type":"TStringList","Value":)j"
                  R"j({"Items":["CREATE TABLE \"t\"\r\n(a)","","caf\u00E9"]}},"DatabaseAlias":"shop"}})j"));
    const TOwned<TClipObjects> read = TClipObjects::FromCarrierText(text);
    EXPECT_EQ(read->Items(), source.Items());
    EXPECT_EQ(read->DatabaseAlias(), QStringLiteral("shop"));
}

struct TCarrierTextCase
{
    const char* Name;
    const char* Text;
    const char* Message;
};

void PrintTo(const TCarrierTextCase& c, std::ostream* os)
{
    *os << c.Name;
}

class ClipObjectCarrierBadText : public ClipObjectCarrierText,
                                 public ::testing::WithParamInterface<TCarrierTextCase>
{};

TEST_P(ClipObjectCarrierBadText, IsRefusedWithAClearMessage)
{
    try {
        (void)TClipObjects::FromCarrierText(QString::fromUtf8(GetParam().Text));
        ADD_FAILURE() << "nothing raised";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8(GetParam().Message));
    }
}

// Text that is empty, plain or cut short fails as JSON and shares one message. An empty text is
// refused here, although pasting an empty clipboard block gives no carrier and no error.
const TCarrierTextCase CarrierTextCases[] = {
    {"Empty", "", "The clipboard holds no copied objects"},
    {"PlainText", "orders, customers", "The clipboard holds no copied objects"},
    {"CutShort", R"({"Type":"TClipObjects","Value":{"Items")", "The clipboard holds no copied objects"},
    {"OtherClass", R"({"Type":"TDLTypeMappings","Value":{}})", "Class type mismatch in JSONToObject"},
    {"ItemsNotAList", R"({"Type":"TClipObjects","Value":{"Items":5}})", "Invalid class typecast"},
};
INSTANTIATE_TEST_SUITE_P(Cases, ClipObjectCarrierBadText, ::testing::ValuesIn(CarrierTextCases));
