#include "Kiv.Data.TextImport.h"

#include "Kiv.Data.Blobs.h"

#include "TestPrinters.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <vector>

namespace {

class TTextStream
{
public:
    explicit TTextStream(const QByteArray& text) : FBytes(text), FBuffer(&FBytes)
    {
        FBuffer.open(QIODevice::ReadOnly);
    }
    QBuffer& Stream() { return FBuffer; }

private:
    QByteArray FBytes;
    QBuffer FBuffer;
};

class TextImport : public ::testing::Test
{
protected:
    void SetUp() override { InitializeDataLayerFieldClasses(); }

    void Paste(const QByteArray& text, QChar delimiter = u';')
    {
        TTextStream stream(text);
        TextToMemDataSet(FData, stream.Stream(), TEncoding::UTF8(), delimiter, u'.');
    }

    QStringList Column(const QString& name)
    {
        QStringList values;
        for (FData.First(); !FData.Eof(); FData.Next())
            values.append(FData.FieldByName(name)->IsNull() ? QStringLiteral("<null>")
                                                            : FData.FieldByName(name)->AsString());
        return values;
    }

    // A dataset with typed fields, to load text into.
    void MakeTyped()
    {
        FData.FieldDefs().Add(QStringLiteral("id"), ftLargeint);
        FData.FieldDefs().Add(QStringLiteral("name"), ftWideString, 20);
    }

    TDLMemDataSet FData;
};

struct TDetectCase
{
    const char* Name;
    const char* Values; // one column, ";"-free lines after the header "v"
    TFieldType Type;
    int Size;
};

void PrintTo(const TDetectCase& c, std::ostream* os)
{
    *os << c.Name;
}

class ColumnDetection : public TextImport, public ::testing::WithParamInterface<TDetectCase>
{};

TEST_P(ColumnDetection, NarrowsToTheExpectedField)
{
    Paste(QByteArray("v\n") + GetParam().Values);
    ASSERT_EQ(FData.FieldCount(), 1);
    EXPECT_EQ(FieldTypeName(FData.Fields(0)->DataType()), FieldTypeName(GetParam().Type));
    EXPECT_EQ(FData.Fields(0)->Size(), GetParam().Size);
}

const TDetectCase DetectCases[] = {
    {"Integers", "1\n2\n3\n", ftLargeint, 0},
    {"LeadingZeroStaysText", "1\n007\n3\n", ftWideString, 3},
    {"TrueAndFalse", "TRUE\nfalse\n", ftBoolean, 0},
    {"OneAndZeroAreNoBooleans", "1\n0\n", ftLargeint, 0},
    {"Decimals", "1.5\n-2\n", ftFloat, 0},
    {"HexLiteralMakesABlob", "abc\nx'00FF'\nxyz\n", ftBlob, 0},
    {"AllNull", "\n\n", ftWideString, 50},
    {"QuotedLineBreakMakesAMemo", "\"one\ntwo\"\nthree\n", ftWideMemo, 0},
    {"TwentyDigitsStayText", "12345678901234567890\n", ftWideString, 20},
    {"GroupedThousands", "1,234,567\n12\n", ftLargeint, 0},
};
INSTANTIATE_TEST_SUITE_P(Cases, ColumnDetection, ::testing::ValuesIn(DetectCases));

TEST_F(TextImport, RepeatedHeaderNamesAreNumbered)
{
    Paste("a;A;a\n1;2;3\n");
    QStringList names;
    for (int i = 0; i < FData.FieldCount(); ++i)
        names.append(FData.Fields(i)->FieldName());
    EXPECT_EQ(names, QStringList({"a", "A_1", "a_2"}));
    EXPECT_EQ(Column(QStringLiteral("a_2")), QStringList({"3"}));
}

TEST_F(TextImport, PastedRowsArriveInOrderWithTabsToo)
{
    Paste("id\tname\tprice\n1\tx\t1.5\n2\t\t2\n", u'\t');
    EXPECT_EQ(Column(QStringLiteral("id")), QStringList({"1", "2"}));
    EXPECT_EQ(Column(QStringLiteral("name")), QStringList({"x", ""}));
    EXPECT_EQ(FData.FieldByName(QStringLiteral("price"))->DataType(), ftFloat);
    FData.First();
    EXPECT_EQ(FData.FieldByName(QStringLiteral("price"))->AsFloat(), 1.5);
}

TEST_F(TextImport, MisplacedQuoteSkipsOnlyItsLineAndSaysWhich)
{
    MakeTyped();
    TTextImporter importer;
    TTextStream stream("id;name\n1;a\n2;b\"c\n3;d\n");
    importer.LoadDataSet(FData, stream.Stream(), u';', u'.', TEncoding::UTF8(), true);
    EXPECT_EQ(importer.Errors(),
              QStringList({"Line 3: CSV parser error: unexpected double-quote character."}));
    EXPECT_EQ(Column(QStringLiteral("name")), QStringList({"a", "d"}));
}

TEST_F(TextImport, ValueThatCannotBeStoredStopsTheImportKeepingEarlierRowsWhole)
{
    MakeTyped();
    TTextImporter importer;
    TTextStream stream("1;a\nlots;b\n3;c\n");
    try {
        importer.LoadDataSet(FData, stream.Stream(), u';', u'.', TEncoding::UTF8(), false);
        ADD_FAILURE() << "nothing raised";
    } catch (const Exception& e) {
        EXPECT_EQ(
            e.Message(),
            QStringLiteral("Line 2: Could not convert variant of type (UnicodeString) into type (Int64)"));
    }
    EXPECT_EQ(FData.State(), dsBrowse);
    EXPECT_EQ(Column(QStringLiteral("name")), QStringList({"a"}));
}

TEST_F(TextImport, IgnoredErrorsAreCollectedAndTheRestIsImported)
{
    MakeTyped();
    TTextImporter importer;
    importer.IgnoreErrors = true;
    TTextStream stream("lots;a\n2;b\n");
    importer.LoadDataSet(FData, stream.Stream(), u';', u'.', TEncoding::UTF8(), false);
    EXPECT_EQ(importer.Errors(),
              QStringList({"Line 1: Could not convert variant of type (UnicodeString) into type (Int64)"}));
    EXPECT_EQ(Column(QStringLiteral("name")), QStringList({"b"}));
}

TEST_F(TextImport, ProgressCanStopTheImportForGood)
{
    MakeTyped();
    QByteArray text;
    for (int i = 1; i <= 3000; ++i)
        text += QByteArray::number(i) + ";n\n";
    TTextImporter importer;
    QStringList messages;
    importer.OnProgress = [&](TObject*, const QString& msg, bool& canceled) {
        messages.append(msg);
        canceled = true;
    };
    TTextStream stream(text);
    importer.LoadDataSet(FData, stream.Stream(), u';', u'.', TEncoding::UTF8(), false);
    EXPECT_EQ(messages, QStringList({"1024 rows imported, 0 rows skipped"}));
    EXPECT_EQ(FData.RecordCount(), 1024);
    EXPECT_TRUE(importer.Canceled());
    TTextStream again("9;z\n");
    importer.LoadDataSet(FData, again.Stream(), u';', u'.', TEncoding::UTF8(), false);
    EXPECT_EQ(FData.RecordCount(), 1024);
}

TEST_F(TextImport, SQLImportBindsEveryValue)
{
    MakeTyped();
    FData.Open();
    std::vector<QString> statements;
    std::vector<std::vector<QString>> rows;
    TTextImporter importer;
    importer.OnSQLCallback = [&](const QString& sql, const TParams& params) {
        statements.push_back(sql);
        std::vector<QString> row;
        for (int i = 0; i < params.Count(); ++i)
            row.push_back(FieldTypeName(params[i].DataType()) + u'=' +
                          (params[i].IsNull() ? QStringLiteral("null") : params[i].AsString()));
        rows.push_back(row);
    };
    TTextStream stream("1;Robert') OR 1=1 --\n2\n");
    importer.SQLImport(FData, stream.Stream(), QStringLiteral("main.t"), u';', u'.', TEncoding::UTF8(),
                       false);
    ASSERT_EQ(statements.size(), 2u);
    EXPECT_EQ(statements[0], QStringLiteral("insert into [main].[t]([id], [name]) values(?, ?)"));
    EXPECT_EQ(rows[0], (std::vector<QString>{"ftLargeint=1", "ftString=Robert') OR 1=1 --"}));
    EXPECT_EQ(rows[1], (std::vector<QString>{"ftLargeint=2", "ftString=null"}));
}

TEST_F(TextImport, DuplicateDetectedNamesAreRefused)
{
    TFieldInfoArray infos(2);
    infos[0].FieldName = QStringLiteral("x");
    infos[1].FieldName = QStringLiteral("X");
    try {
        CreateFieldsFromInfo(FData, infos);
        ADD_FAILURE() << "nothing raised";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Error: duplicate field name: 'X'"));
    }
}

} // namespace
