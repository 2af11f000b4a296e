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

    TInstance copy = CreateInstanceOfClass(FindClass(QStringLiteral("TClipObjects")));
    CopyPublishedProperties(&source, copy.get());
    auto* carrier = qobject_cast<TClipObjects*>(copy.get());
    ASSERT_NE(carrier, nullptr);
    EXPECT_EQ(carrier->Items(), source.Items());
    EXPECT_EQ(carrier->DatabaseAlias(), QStringLiteral("shop"));
    EXPECT_TRUE(ComparePublishedProperties(&source, carrier));
}
