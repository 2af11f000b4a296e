#include "Kiv.DBGrid.Clipboard.h"

#include "Kiv.Data.Fields.h"
#include "Kiv.Data.Modules.h"
#include "Kiv.MemDataSet.h"

#include "ModuleScope.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

class JSONDataSetReader : public ::testing::Test
{
protected:
    // Reads text into FData; the message of what it raised, empty when nothing.
    QString Load(const QByteArray& text, const TJSONToBytesConverter& converter = {})
    {
        QByteArray bytes = text;
        QBuffer stream(&bytes);
        stream.open(QIODevice::ReadOnly);
        try {
            LoadClipboardJSON(FData, stream, converter);
        } catch (const Exception& e) {
            return e.Message();
        }
        return QString();
    }

    TDLMemDataSet FData;

private:
    TModuleScope FModules{DlDataSetModules(), {"Kiv.Data.DateTime", "Kiv.Data.Blobs"}};
};

struct TErrorCase
{
    const char* Name;
    const char* Json;
    const char* Message;
};

const TErrorCase ErrorCases[] = {
    {"UnsupportedType", R"({"columns":[{"name":"v","type":"Variant","size":0}],"rows":[{"v":1}]})",
     "Unsupported data type Variant"},
    {"ArrayInsteadOfObject", "[1, 2]", "The file does not contain a JSON object"},
    {"BrokenJson", R"({"columns":[)", "The file does not contain a JSON object"},
    {"TextForAnInteger", R"({"columns":[{"name":"i","type":"Integer","size":0}],"rows":[{"i":"x"}]})",
     "Conversion from string to Int64 is not supported"},
    {"NumberForAName", R"({"columns":[{"name":5,"type":"text","size":0}]})",
     "Conversion from number to string is not supported"},
    {"TextForABoolean", R"({"columns":[{"name":"b","type":"Boolean","size":0}],"rows":[{"b":"yes"}]})",
     "Conversion from string to Boolean is not supported"},
    {"RowThatIsNoObject", R"({"columns":[{"name":"t","type":"text","size":0}],"rows":[1]})",
     "Conversion from number to object is not supported"},
    {"InvalidDate", R"({"columns":[{"name":"d","type":"Date","size":0}],"rows":[{"d":"2024-02-30"}]})",
     "'2024-02-30' is not a valid date and time"},
};

class JSONDataSetReaderError : public JSONDataSetReader, public ::testing::WithParamInterface<TErrorCase>
{};

TEST_P(JSONDataSetReaderError, RaisesItsMessage)
{
    EXPECT_EQ(Load(GetParam().Json), QString::fromUtf8(GetParam().Message));
}

INSTANTIATE_TEST_SUITE_P(Cases, JSONDataSetReaderError, ::testing::ValuesIn(ErrorCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(JSONDataSetReader, ReadsTypedColumnsAndValues)
{
    ASSERT_EQ(
        Load(R"({"columns":[{"name":"t","type":"String","size":20},{"name":"m","type":"text","size":0},)"
             R"({"name":"i","type":"integer","size":0},{"name":"f","type":"float","size":0},)"
             R"({"name":"d","type":"datetime","size":0},{"name":"x","size":0},"junk"],)"
             R"("rows":[{"t":"a\u00e9","m":{"k":[1,"\u00fc"]},"i":9223372036854775807,"f":-0.5,)"
             R"("d":"2024-01-31 10:20:30.250"},{}]})"),
        QString());
    ASSERT_EQ(FData.FieldCount(), 5);
    EXPECT_EQ(FData.Fields(0)->DataType(), ftWideString);
    EXPECT_EQ(FData.Fields(1)->DataType(), ftWideMemo);
    EXPECT_EQ(FData.Fields(2)->DataType(), ftLargeint);
    EXPECT_EQ(FData.RecordCount(), 2);
    EXPECT_EQ(FData.Fields(0)->AsString(), QStringLiteral("aé"));
    EXPECT_EQ(FData.Fields(1)->AsString(), QStringLiteral("{\"k\":[1,\"\\u00FC\"]}"));
    EXPECT_EQ(FData.Fields(2)->AsLargeInt(), 9223372036854775807LL);
    EXPECT_EQ(FData.Fields(3)->AsFloat(), -0.5);
    EXPECT_EQ(FData.Fields(4)->AsString(), QStringLiteral("2024-01-31 10:20:30.250"));
    FData.Next();
    for (int i = 0; i < FData.FieldCount(); ++i)
        EXPECT_TRUE(FData.Fields(i)->IsNull()) << i;
}

struct TBlobCase
{
    const char* Name;
    const char* Value; // the JSON value of the blob member
    bool Null;
    QByteArray Bytes;
};

const TBlobCase BlobCases[] = {
    {"Base64", R"("aGVsbG8=")", false, QByteArray("hello")},
    {"Base64InLines", R"("aGVs\r\nbG8=")", false, QByteArray("hello")},
    {"PlainWord", R"("hello")", true, {}},
    {"EmptyText", R"("")", false, QByteArray()},
    {"Object", R"({"a":"\u00e9"})", false, QByteArray("{\"a\":\"\\u00E9\"}")},
    {"JsonInText", R"("[1,2]")", false, QByteArray("[1,2]")},
    {"Null", "null", true, {}},
};

class JSONBlobValue : public JSONDataSetReader, public ::testing::WithParamInterface<TBlobCase>
{};

TEST_P(JSONBlobValue, StoresTheBytesOrNull)
{
    const TBlobCase& c = GetParam();
    ASSERT_EQ(Load(QByteArray(R"({"columns":[{"name":"b","type":"Blob","size":0}],"rows":[{"b":)") + c.Value +
                   "}]}"),
              QString());
    TField* b = FData.FieldByName(QStringLiteral("b"));
    EXPECT_EQ(b->IsNull(), c.Null);
    if (!c.Null) {
        EXPECT_EQ(b->AsBytes(), c.Bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, JSONBlobValue, ::testing::ValuesIn(BlobCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(JSONDataSetReader, HandsJsonTextOfBlobsToTheConverter)
{
    QStringList seen;
    ASSERT_EQ(
        Load(
            R"({"columns":[{"name":"b","type":"Blob","size":0}],"rows":[{"b":{"z":1,"a":[]}},{"b":"AAE="}]})",
            [&](const QString& text) {
                seen.append(text);
                return QByteArray("converted");
            }),
        QString());
    EXPECT_EQ(seen, QStringList{QStringLiteral("{\"a\":[],\"z\":1}")});
    EXPECT_EQ(FData.FieldByName(QStringLiteral("b"))->AsBytes(), QByteArray("converted"));
    FData.Next();
    EXPECT_EQ(FData.FieldByName(QStringLiteral("b"))->AsBytes(), QByteArray("\x00\x01", 2));
}

struct TBase64Case
{
    const char* Text;
    bool Base64;
};

class Base64Text : public ::testing::TestWithParam<TBase64Case>
{};

TEST_P(Base64Text, RequiresPaddedBase64)
{
    EXPECT_EQ(IsBase64Text(QString::fromLatin1(GetParam().Text)), GetParam().Base64) << GetParam().Text;
}

INSTANTIATE_TEST_SUITE_P(Cases, Base64Text,
                         ::testing::Values(TBase64Case{"", false}, TBase64Case{"==", false},
                                           TBase64Case{"abcd", true}, TBase64Case{"hello", false},
                                           TBase64Case{"aGVsbG8=", true}, TBase64Case{"aGVsbA==", true},
                                           TBase64Case{"aGVsb===", false}, TBase64Case{"aGVs\r\nbG8=", true},
                                           TBase64Case{"a-b_", false}, TBase64Case{"ab cd", false}));

TEST(FieldTypeNames, MapWithoutCaseAndRefuseOthers)
{
    EXPECT_EQ(FieldClassForTypeName(QStringLiteral("TEXT"), 0), ftWideMemo);
    EXPECT_EQ(FieldClassForTypeName(QStringLiteral("FixedChar"), 10), ftWideString);
    EXPECT_EQ(FieldClassForTypeName(QStringLiteral("smallint"), 0), ftLargeint);
    EXPECT_EQ(FieldClassForTypeName(QStringLiteral("single"), 0), ftFloat);
    EXPECT_EQ(FieldClassForTypeName(QStringLiteral("guid"), 38), ftGuid);
    EXPECT_EQ(FieldClassForTypeName(QStringLiteral("Graphic"), 0), ftGraphic);
    try {
        (void)FieldClassForTypeName(QStringLiteral("Cursor"), 0);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unsupported data type Cursor"));
    }
}

} // namespace
