/*
 * Exports datasets as JSON and compares the complete output. The result is one object with a
 * columns array describing the fields and a rows array with one object per record, and the tests
 * fix its compact and its indented layout. JsonTextValues then runs texts that look like JSON
 * through the settings of JsonValues, which decide whether such text is embedded as JSON or
 * written as a string.
 */
#include "Kiv.Data.ExportToJSON.h"

#include "ExportTestData.h"
#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// The clipboard's "JSON DATASET" form: compact, pure ASCII, sources as written.
TEST(JsonExport, ClipboardFormIsTheseBytes)
{
    TExportRows rows;
    TJSONExporter exporter;
    exporter.DataSet = &rows.DataSet;
    exporter.Indented = false;
    exporter.JsonValues = jvfSource;
    QByteArray bytes;
    exporter.Export(bytes);
    EXPECT_EQ(bytes, Golden("json-dataset-compact.json"));
}

TEST(JsonExport, IndentedFormOpensALinePerMember)
{
    TRowsDataSet dataSet({{"n", ftInteger}, {"t", ftWideString, 9}}, 1);
    dataSet.Open();
    dataSet.Edit();
    dataSet.FieldByName(QStringLiteral("n"))->SetAsInteger(7);
    // The accented letter must come out as itself in UTF-8, while the slash must be escaped as \/.
    dataSet.FieldByName(QStringLiteral("t"))->SetAsString(QString::fromUtf8("\u00e9/"));
    dataSet.Post();
    // Indented is left at its default, and the expected text shows that this means indentation:
    // two spaces a level, CR LF line ends and no break after the last brace.
    TJSONExporter exporter;
    exporter.DataSet = &dataSet;
    QByteArray bytes;
    exporter.Export(bytes);
    EXPECT_EQ(QString::fromUtf8(bytes),
              QString::fromUtf8(
                  "{\r\n  \"columns\": [\r\n    {\r\n      \"name\": \"n\",\r\n      \"type\": "
                  "\"integer\",\r\n      \"size\": 0\r\n    },\r\n    {\r\n      \"name\": \"t\",\r\n"
                  "      \"type\": \"text\",\r\n      \"size\": 9\r\n    }\r\n  ],\r\n  \"rows\": [\r\n"
                  "    {\r\n      \"n\": 7,\r\n      \"t\": \"\u00e9\\/\"\r\n    }\r\n  ]\r\n}"));
}

TEST(JsonExport, EmptyDataSetGivesColumnsAndNoRows)
{
    TRowsDataSet dataSet({{"n", ftInteger}}, 0);
    dataSet.Open();
    TJSONExporter exporter;
    exporter.DataSet = &dataSet;
    exporter.Indented = false;
    QByteArray bytes;
    exporter.Export(bytes);
    EXPECT_EQ(bytes, QByteArray(R"({"columns":[{"name":"n","type":"integer","size":0}],"rows":[]})"));
}

struct TEmbedCase
{
    QString Text;
    TKivJsonValueFormat Format;
    // Holds just the object expected for the single record; the test puts the columns and the
    // closing brackets around it.
    QByteArray Row;
};

// Prints the format beside the text because the same text occurs with three formats.
void PrintTo(const TEmbedCase& c, std::ostream* os)
{
    *os << '{' << c.Text.toStdString() << ", " << int(c.Format) << '}';
}

class JsonTextValues : public ::testing::TestWithParam<TEmbedCase>
{};

// Text holding a JSON object or array is embedded only when asked; anything else, or text
// that does not parse, stays a string. A column of a type without a JSON form is left out.
TEST_P(JsonTextValues, EmbedOnlyContainersThatParse)
{
    TRowsDataSet dataSet({{"t", ftWideString, 30}, {"v", ftVariant, 5}}, 1);
    dataSet.Open();
    dataSet.Edit();
    dataSet.FieldByName(QStringLiteral("t"))->SetAsString(GetParam().Text);
    // The variant column gets a value, so its absence from the output is due to its type and not
    // to a Null.
    dataSet.FieldByName(QStringLiteral("v"))->SetAsString(QStringLiteral("x"));
    dataSet.Post();
    TJSONExporter exporter;
    exporter.DataSet = &dataSet;
    exporter.Indented = false;
    exporter.JsonValues = GetParam().Format;
    QByteArray bytes;
    exporter.Export(bytes);
    EXPECT_EQ(bytes, R"({"columns":[{"name":"t","type":"text","size":30}],"rows":[)" + GetParam().Row + "]}");
}

// Embedding drops the blanks around [1,2], whereas the two string forms keep them. {oops} opens
// like an object but does not parse, and 5 is valid JSON but no container, so both stay quoted
// even with jvfEmbedded.
INSTANTIATE_TEST_SUITE_P(Cases, JsonTextValues,
                         ::testing::Values(TEmbedCase{" [1,2] ", jvfEmbedded, R"({"t":[1,2]})"},
                                           TEmbedCase{" [1,2] ", jvfText, R"({"t":" [1,2] "})"},
                                           TEmbedCase{" [1,2] ", jvfSource, R"({"t":" [1,2] "})"},
                                           TEmbedCase{R"({"a":true})", jvfEmbedded, R"({"t":{"a":true}})"},
                                           TEmbedCase{"{oops}", jvfEmbedded, R"({"t":"{oops}"})"},
                                           TEmbedCase{"5", jvfEmbedded, R"({"t":"5"})"}));

} // namespace
