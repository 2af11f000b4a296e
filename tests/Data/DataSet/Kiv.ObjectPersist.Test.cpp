/*
 * Exercises the round trip of a component through its JSON text form: ComponentToText and
 * ComponentToBytes write it, while TextToComponent and BytesToComponent either make a new object
 * from the class named in the text or fill an instance the caller supplies. The tests share one
 * fixture that holds the needed modules in scope. A parameterised suite then feeds malformed input
 * to both forms of BytesToComponent and checks the raised message and the untouched target.
 */
#include "Kiv.ObjectPersist.h"

#include "Kiv.ClipObjects.h"
#include "Kiv.Data.Modules.h"
#include "Kiv.System.Modules.h"

#include "ModuleScope.h"
#include "TestPrinters.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <ostream>

namespace {

class PersistedObjects : public ::testing::Test
{
protected:
    TModuleScope FSystem{KivSystemModules(), {"Kiv.System.Rtti"}};
    TModuleScope FData{DlDataSetModules(), {"Kiv.ClipObjects"}};
};

// The items cover a null string, quotes, a line break and a non-ASCII letter, the values most
// easily lost to escaping or encoding. A null and an empty QString compare equal, so either may
// come back.
TEST_F(PersistedObjects, TextReadsBackIntoANewObjectOfTheNamedClass)
{
    TClipObjects source;
    source.SetItems({QStringLiteral("orders"), QString(), QStringLiteral("caf\u00e9 \"x\"\r\n")});
    source.SetDatabaseAlias(QStringLiteral("shop"));
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    ComponentToText(source, stream);
    EXPECT_EQ(stream.data(), ComponentToBytes(source));
    // Writing left the position at the end of the buffer; without the rewind the read would find
    // no text.
    stream.seek(0);

    const TInstance read = TextToComponent(stream);
    const auto* carrier = qobject_cast<const TClipObjects*>(read.get());
    ASSERT_NE(carrier, nullptr);
    EXPECT_EQ(carrier->Items(), source.Items());
    EXPECT_EQ(carrier->DatabaseAlias(), QStringLiteral("shop"));
}

TEST_F(PersistedObjects, BytesFillTheGivenInstance)
{
    TClipObjects source;
    source.SetItems({QStringLiteral("t1"), QStringLiteral("t2")});
    source.SetDatabaseAlias(QStringLiteral("main"));
    TClipObjects target;
    // The old single item must be gone afterwards, which shows that the list is replaced and not
    // appended to.
    target.SetItems({QStringLiteral("old")});
    BytesToComponent(ComponentToBytes(source), target);
    EXPECT_EQ(target.Items(), source.Items());
    EXPECT_EQ(target.DatabaseAlias(), QStringLiteral("main"));
}

TEST_F(PersistedObjects, EmptyBytesGiveNoObject)
{
    EXPECT_EQ(BytesToComponent(QByteArray()), nullptr);
}

struct TBadTextCase
{
    const char* Name;
    QByteArray Bytes;
    const char* Message;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const TBadTextCase& c, std::ostream* os)
{
    *os << c.Name;
}

class PersistedObjectsBadText : public PersistedObjects, public ::testing::WithParamInterface<TBadTextCase>
{};

// Bad text raises a clear error both when a new object is made and when an instance is
// filled; the instance keeps its values.
TEST_P(PersistedObjectsBadText, IsRefusedAndChangesNothing)
{
    TClipObjects target;
    target.SetItems({QStringLiteral("kept")});
    target.SetDatabaseAlias(QStringLiteral("alias"));
    const auto message = QString::fromUtf8(GetParam().Message);
    try {
        (void)BytesToComponent(GetParam().Bytes);
        // ADD_FAILURE records the failure without leaving the test, so the second form is still
        // tried.
        ADD_FAILURE() << "nothing raised";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), message);
    }
    try {
        BytesToComponent(GetParam().Bytes, target);
        ADD_FAILURE() << "nothing raised";
    } catch (const Exception& e) {
        // Filling an instance never looks the class up: a text naming another class is refused.
        EXPECT_EQ(e.Message(), message.startsWith(u"JSONToObject")
                                   ? QStringLiteral("Class type mismatch in JSONToObject")
                                   : message);
    }
    EXPECT_EQ(target.Items(), QStringList{QStringLiteral("kept")});
    EXPECT_EQ(target.DatabaseAlias(), QStringLiteral("alias"));
}

// The NotUtf8 entry passes its length of 4 because it contains a zero byte; measured as a C string
// it would end after two bytes.
const TBadTextCase BadTextCases[] = {
    {"PlainText", "orders, customers", "Invalid component text"},
    {"CutShort", R"({"Type":"TClipObjects","Value":{"Items")", "Invalid component text"},
    {"ArrayNotObject", "[1,2]", "Invalid component text"},
    {"NotUtf8", QByteArray("\xff\xfe\x00{", 4), "Invalid component text"},
    {"UnregisteredClass", R"({"Type":"TNoSuchClass","Value":{}})",
     "JSONToObject: unregistered class \"TNoSuchClass\""},
};
INSTANTIATE_TEST_SUITE_P(Cases, PersistedObjectsBadText, ::testing::ValuesIn(BadTextCases));

} // namespace
