/*
 * Checks the import of delimited text by two routes. TextToMemDataSet first detects names and
 * types of the columns and then loads a memory dataset; TTextImporter loads into fields that are
 * already defined or passes each row to a callback as an SQL statement with parameters. The
 * fixtures build on TextImport, which owns the target dataset. Several suites load the same text
 * twice, once packed into the store and once through the fields, and compare both results, also
 * after export to CSV and TSV.
 */
#include "Kiv.Data.TextImport.h"

#include "Kiv.Data.Blobs.h"
#include "Kiv.Data.ExportToCSV.h"
#include "Kiv.Data.ExportToTSV.h"

#include "TestPrinters.h"

#include <QBuffer>
#include <QSet>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using namespace std::string_view_literals;

// Text with NUL bytes in it, which a plain literal would end at.
QByteArray Bytes(std::string_view text)
{
    // The view carries its length, so bytes after a NUL are kept.
    return QByteArray(text.data(), qsizetype(text.size()));
}

class TTextStream
{
public:
    explicit TTextStream(const QByteArray& text) : FBytes(text), FBuffer(&FBytes)
    {
        FBuffer.open(QIODevice::ReadOnly);
    }
    QBuffer& Stream() { return FBuffer; }

private:
    // The buffer holds a pointer to these bytes, so they must be declared before it and live as
    // long as it does.
    QByteArray FBytes;
    QBuffer FBuffer;
};

class TextImport : public ::testing::Test
{
protected:
    void SetUp() override { InitializeDataLayerFieldClasses(); }

    // The first line is taken as the header and the types are detected. The decimal separator is a
    // point.
    void Paste(const QByteArray& text, QChar delimiter = u';')
    {
        TTextStream stream(text);
        TextToMemDataSet(FData, stream.Stream(), TEncoding::UTF8(), delimiter, u'.');
    }

    // Walks the dataset from its first row and leaves it at the end, so a test that reads a field
    // afterwards has to call First again. NULL is written as <null>, which keeps it apart from an
    // empty text.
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
        // Only the definitions are added; the SQL test opens the dataset itself, and the tests of
        // LoadDataSet do without an Open of their own.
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
    // Compares the names of the types, so a failure prints a readable name and not a number.
    EXPECT_EQ(FieldTypeName(FData.Fields(0)->DataType()), FieldTypeName(GetParam().Type));
    EXPECT_EQ(FData.Fields(0)->Size(), GetParam().Size);
}

// One value can decide the type of the whole column. "007" would lose its zeros as a number, so
// the column stays text, as wide as its longest value. Twenty digits exceed the 64-bit maximum of
// 9223372036854775807 and stay text as well. A single hex literal among words gives a blob, and a
// quoted line break gives a memo. A column without values becomes text of size 50.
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

// Numbers in their plain forms (digits, a minus, one decimal separator) are read without
// the general conversions; every form must come out as those read it, to the bit.
TEST_F(TextImport, NumbersReadAsTheConversionsReadThem)
{
    // Each pair is one line with a real and an integer. Besides plain forms there are values that
    // need the general conversion, such as "1e5" and "1,234.5", and numbers with more digits than
    // a double can hold. The smallest 64-bit integer is there because its digits without the minus
    // sign would overflow.
    const std::vector<std::pair<QString, QString>> rows = {
        {"0.1", "0"},
        {"-3.25", "-0"},
        {"123456789012345678.5", "123456789012345678"},
        {"2.2250738585072014", "1234567890123456789"},
        {"-0.0", "-9223372036854775808"},
        {"7", "-42"},
        {"1e5", "1,234"},
        {"1,234.5", "9"},
        {"0.30000000000000004", "0"},
    };
    QByteArray text = "r;i\n";
    for (const auto& [real, integer] : rows)
        text += (real + u';' + integer + u'\n').toUtf8();
    Paste(text);
    // A single value that was not recognized would have turned its column into text, so the types
    // are checked before the values.
    ASSERT_EQ(FieldTypeName(FData.FieldByName(QStringLiteral("r"))->DataType()), FieldTypeName(ftFloat));
    ASSERT_EQ(FieldTypeName(FData.FieldByName(QStringLiteral("i"))->DataType()), FieldTypeName(ftLargeint));
    // The same separators the import works with: the point passed by Paste and the comma for
    // thousands.
    TNumberFormatSettings format;
    format.DecimalSeparator = u'.';
    format.ThousandSeparator = u',';
    std::size_t k = 0;
    for (FData.First(); !FData.Eof(); FData.Next(), ++k) {
        ASSERT_LT(k, rows.size());
        double real = 0;
        std::int64_t integer = 0;
        ASSERT_TRUE(TryStrToFloatGrouped(rows[k].first, real, format)) << rows[k].first.toStdString();
        ASSERT_TRUE(TryStrToInt64Grouped(rows[k].second, integer, format)) << rows[k].second.toStdString();
        const double imported = FData.FieldByName(QStringLiteral("r"))->AsFloat();
        // Compares bits, so "-0.0" has to keep its sign.
        EXPECT_EQ(std::memcmp(&imported, &real, sizeof real), 0)
            << rows[k].first.toStdString() << " read as " << imported;
        EXPECT_EQ(FData.FieldByName(QStringLiteral("i"))->AsLargeInt(), integer)
            << rows[k].second.toStdString();
    }
    // Without this check, missing rows at the end would go unnoticed.
    EXPECT_EQ(k, rows.size());
}

TEST_F(TextImport, RepeatedHeaderNamesAreNumbered)
{
    Paste("a;A;a\n1;2;3\n");
    QStringList names;
    for (int i = 0; i < FData.FieldCount(); ++i)
        names.append(FData.Fields(i)->FieldName());
    // Names are compared without regard to case, so "A" clashes with "a" and gets _1, and the
    // third gets _2. Each name keeps its own spelling in front of the number.
    EXPECT_EQ(names, QStringList({"a", "A_1", "a_2"}));
    EXPECT_EQ(Column(QStringLiteral("a_2")), QStringList({"3"}));
}

TEST_F(TextImport, PastedRowsArriveInOrderWithTabsToo)
{
    Paste("id\tname\tprice\n1\tx\t1.5\n2\t\t2\n", u'\t');
    EXPECT_EQ(Column(QStringLiteral("id")), QStringList({"1", "2"}));
    // With tabs an empty value arrives as an empty text; a NULL would show as <null> here.
    EXPECT_EQ(Column(QStringLiteral("name")), QStringList({"x", ""}));
    EXPECT_EQ(FData.FieldByName(QStringLiteral("price"))->DataType(), ftFloat);
    // Column left the dataset at its end, so it has to go back to the first row.
    FData.First();
    EXPECT_EQ(FData.FieldByName(QStringLiteral("price"))->AsFloat(), 1.5);
}

TEST_F(TextImport, MisplacedQuoteSkipsOnlyItsLineAndSaysWhich)
{
    MakeTyped();
    TTextImporter importer;
    importer.IgnoreErrors = true;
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
    // Errors are not ignored here, so the second row raises. "lots" does not fit the integer
    // field, and the third row is never reached.
    try {
        importer.LoadDataSet(FData, stream.Stream(), u';', u'.', TEncoding::UTF8(), false);
        ADD_FAILURE() << "nothing raised";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Line 2: column \"id\", value 'lots': Could not convert variant of type "
                                 "(UnicodeString) into type (Int64)"));
    }
    // The row that was being filled must not stay in edit. The dataset is back in browse state,
    // with the first row complete and nothing of the second.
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
    // The message has the same wording as when the error is raised, but the row is skipped and the
    // next one still arrives.
    EXPECT_EQ(importer.Errors(),
              QStringList({"Line 1: column \"id\", value 'lots': Could not convert variant of type "
                           "(UnicodeString) into type (Int64)"}));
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
    // Cancels at the first report, which comes after 1024 rows. A second entry in the list would
    // mean that the import went on.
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
    // The importer stays canceled: a new stream given to the same object adds nothing, and the
    // count remains 1024.
    importer.LoadDataSet(FData, again.Stream(), u';', u'.', TEncoding::UTF8(), false);
    EXPECT_EQ(FData.RecordCount(), 1024);
}

TEST_F(TextImport, SQLImportBindsEveryValue)
{
    MakeTyped();
    // Opened here because SQLImport gets the dataset for its fields, while the rows go to the
    // callback.
    FData.Open();
    std::vector<QString> statements;
    std::vector<std::vector<QString>> rows;
    TTextImporter importer;
    // Stands in for running the statement. It records the SQL and writes each parameter as
    // type=value, so text that leaked into the statement would be seen.
    importer.OnSQLCallback = [&](const QString& sql, const TParams& params) {
        statements.push_back(sql);
        std::vector<QString> row;
        for (int i = 0; i < params.Count(); ++i)
            row.push_back(FieldTypeName(params[i].DataType()) + u'=' +
                          (params[i].IsNull() ? QStringLiteral("null") : params[i].AsString()));
        rows.push_back(row);
    };
    TTextStream stream("1;Robert') OR 1=1 --\n2\n");
    // There is no header, so the first line is already data.
    importer.SQLImport(FData, stream.Stream(), QStringLiteral("main.t"), u';', u'.', TEncoding::UTF8(),
                       false);
    ASSERT_EQ(statements.size(), 2u);
    // The table name is split at the dot and each part gets its own brackets. The values appear as
    // question marks only.
    EXPECT_EQ(statements[0], QStringLiteral("insert into [main].[t]([id], [name]) values(?, ?)"));
    // The quote and the comment marks travel in the parameter unchanged and never become part of
    // the SQL.
    EXPECT_EQ(rows[0], (std::vector<QString>{"ftLargeint=1", "ftString=Robert') OR 1=1 --"}));
    // The second line has one value for two fields, so the missing one is bound as null.
    EXPECT_EQ(rows[1], (std::vector<QString>{"ftLargeint=2", "ftString=null"}));
}

TEST_F(TextImport, DuplicateDetectedNamesAreRefused)
{
    TFieldInfoArray infos(2);
    // The two names differ only in case, which is enough to clash. The message quotes the second
    // one as it was spelled.
    infos[0].FieldName = QStringLiteral("x");
    infos[1].FieldName = QStringLiteral("X");
    try {
        CreateFieldsFromInfo(FData, infos);
        ADD_FAILURE() << "nothing raised";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Error: duplicate field name: 'X'"));
    }
}

// Every row the import does not take as it stands reaches the caller, with the line of
// the file it began on; with errors not ignored the first lost row raises.
struct TReportCase
{
    // Used as the test name, so it may hold only letters and digits.
    const char* Name;
    QByteArray Text;
    const char* Raised; // what TextToMemDataSet raises, "" for nothing
    QStringList Messages;
    std::vector<std::int64_t> Counts; // imported, skipped, padded, cut
};

void PrintTo(const TReportCase& c, std::ostream* os)
{
    *os << c.Name;
}

class ImportReport : public TextImport, public ::testing::WithParamInterface<TReportCase>
{};

TEST_P(ImportReport, ReachesTheCaller)
{
    // Filled through a pointer, so the messages and counts can still be read after an exception.
    TTextImportResult result;
    TTextStream stream(GetParam().Text);
    QString raised;
    try {
        TextToMemDataSet(FData, stream.Stream(), TEncoding::UTF8(), u';', u'.', &result);
    } catch (const Exception& e) {
        raised = e.Message();
    }
    EXPECT_EQ(raised, QString::fromUtf8(GetParam().Raised));
    EXPECT_EQ(result.Messages, GetParam().Messages);
    // A case may leave its counts empty and is then judged by its messages alone.
    if (!GetParam().Counts.empty()) {
        EXPECT_EQ((std::vector<std::int64_t>{result.Imported, result.Skipped, result.Padded, result.Cut}),
                  GetParam().Counts);
    }
}

const TReportCase ReportCases[] = {
    {"MisplacedQuoteRaisesWithTheFileLine",
     "id;name\n1;\"a\nb\nc\"\n2;x\"y\n3;z\n",
     "Line 5: CSV parser error: unexpected double-quote character.",
     {"Line 5: CSV parser error: unexpected double-quote character."},
     {1, 0, 0, 0}},
    {"ShortRowIsPaddedAndSaysSo",
     "a;b;c\n1;2;3\n4\n",
     "",
     {"Line 3: 1 values for 3 columns; the missing values were left empty"},
     {2, 0, 1, 0}},
    {"LongRowRaises",
     "a;b\n1;2\n3;4;5\n",
     "Line 3: 3 values for 2 columns; the values after column 2 were dropped",
     {"Line 3: 3 values for 2 columns; the values after column 2 were dropped"},
     {1, 0, 0, 0}},
    {"ValueTheFieldRefusesRaisesAndSaysSo",
     "n;b\n1;x'41'\n2;x'4'\n",
     "Line 3: column \"b\", value 'x'4'': Conversion error hex to string",
     {"Line 3: column \"b\", value 'x'4'': Conversion error hex to string"},
     {1, 0, 0, 0}},
    {"InvalidUtf8IsReportedOncePerLineWithACount",
     "a;b\n1;x\xFFy\xFE\n2;ok\n3;\xC3\n",
     "",
     {"Line 2, column 4: 2 byte sequences that are not valid in the text's encoding were read as U+FFFD",
      "Line 4, column 3: a byte sequence that is not valid in the text's encoding was read as U+FFFD"},
     {3, 0, 0, 0}},
    {"InvalidUtf8OnEachLineOfAQuotedValue",
     "a;b\n1;\"\xFF\n\xFF\xFF\"\n",
     "",
     {"Line 2, column 4: a byte sequence that is not valid in the text's encoding was read as U+FFFD",
      "Line 3, column 1: 2 byte sequences that are not valid in the text's encoding were read as U+FFFD"},
     {1, 0, 0, 0}},
    {"ReplacementCharacterInTheFileIsNoProblem", "a\n\xEF\xBF\xBD\n", "", {}, {1, 0, 0, 0}},
    {"NulOutsideQuotesEndsTheTextAndSaysWhere",
     Bytes("a;b\n1;2\n3;4\0"
           "5;6\n"sv),
     "",
     {"Line 3, column 4: the text ends at a NUL character; the 4 bytes after it were not read"},
     {2, 0, 0, 0}},
    {"NulInsideQuotesIsData", Bytes("a;b\n\"x\0y\";2\n"sv), "", {}, {1, 0, 0, 0}},
    {"TextAfterAClosingQuoteIsReported",
     "a;b\n\"x\"yz;1\n",
     "",
     {"Line 2, column 4: text after a closing quote was dropped"},
     {1, 0, 0, 0}},
    {"UnterminatedQuoteSaysWhereItOpened",
     "a;b\n1;2\n3;\"open\n4;5\n",
     "",
     {"Line 3, column 3: a quote opened here is never closed; the rest of the input was read as one value"},
     {2, 0, 0, 0}},
    {"BlankLinesAreNoProblem", "a;b\n\n1;2\n   \n", "", {}, {1, 0, 0, 0}},
};
INSTANTIATE_TEST_SUITE_P(Cases, ImportReport, ::testing::ValuesIn(ReportCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TextImport, IgnoredErrorsAreCountedAndEveryLineIsNamed)
{
    MakeTyped();
    TTextImporter importer;
    importer.IgnoreErrors = true;
    TTextStream stream("1;a;extra\n2;\"multi\nline\"\nthree;c\n4;d\"e\n");
    importer.LoadDataSet(FData, stream.Stream(), u';', u'.', TEncoding::UTF8(), false);
    const TTextImportResult result = importer.Result();
    EXPECT_EQ(result.Messages,
              QStringList({"Line 1: 3 values for 2 columns; the values after column 2 were dropped",
                           "Line 4: column \"id\", value 'three': Could not convert variant of type "
                           "(UnicodeString) into type (Int64)",
                           "Line 5: CSV parser error: unexpected double-quote character."}));
    // With errors ignored, the long first row is imported without its third value and counted as
    // cut. Two rows were imported, the first and the one with the line break, and the two bad ones
    // were skipped.
    EXPECT_EQ((std::vector<std::int64_t>{result.Imported, result.Skipped, result.Padded, result.Cut}),
              (std::vector<std::int64_t>{2, 2, 0, 1}));
    EXPECT_EQ(Column(QStringLiteral("name")), QStringList({"a", "multi\nline"}));
}

TEST_F(TextImport, LongValuesAreAbbreviatedInMessages)
{
    MakeTyped();
    TTextImporter importer;
    importer.IgnoreErrors = true;
    // The x makes 101 characters that are no number, so the integer field refuses the value and
    // the message has to quote it.
    TTextStream stream(QByteArray(100, '7') + "x;a\n");
    importer.LoadDataSet(FData, stream.Stream(), u';', u'.', TEncoding::UTF8(), false);
    // Stops the test if there is no message, since the next check reads the first one.
    ASSERT_EQ(importer.Errors().size(), 1);
    // The first 40 characters are kept, followed by an ellipsis and the closing quote.
    EXPECT_TRUE(importer.Errors()[0].startsWith(QStringLiteral("Line 1: column \"id\", value '") +
                                                QString(40, u'7') + QChar(0x2026) + u'\''))
        << importer.Errors()[0].toStdString();
}

TEST_F(TextImport, LoneCrFileIsReadByLines)
{
    Paste("id;name\r1;a\r2;b\r");
    // With CR as the only line end, a reader that looked for LF would take the whole text as the
    // header and find no rows.
    EXPECT_EQ(Column(QStringLiteral("name")), QStringList({"a", "b"}));
    EXPECT_EQ(FData.FieldByName(QStringLiteral("id"))->DataType(), ftLargeint);
}

TEST_F(TextImport, BlobLiteralsKeepTheirBytesAndTextsAmongThemEveryCharacter)
{
    Paste("v\nx'4142'\n\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\n");
    ASSERT_EQ(FData.Fields(0)->DataType(), ftBlob);
    FData.First();
    // The hex digits 4142 are stored as the two bytes they mean, which are the letters AB.
    EXPECT_EQ(FData.Fields(0)->AsBytes(), QByteArray("AB"));
    FData.Next();
    // The second value is no hex literal. It goes into the blob as UTF-8 bytes and has to give
    // back the same characters.
    EXPECT_EQ(QString::fromUtf8(FData.Fields(0)->AsBytes()),
              QString::fromUtf8("\xC3\xA9t\xC3\xA9 \xE6\x97\xA5"));
}

// Thousands of empty or equal names: each gets its own name in one pass (a rescan per
// name made 8,000 of them take minutes).
TEST_F(TextImport, ManyEmptyAndEqualHeaderNamesGetUniqueNames)
{
    // Even positions are empty and odd ones are named "a". The 8000 delimiters separate 8001
    // columns, and the last of those is empty too, hence Count + 1 below.
    constexpr int Count = 8000;
    QByteArray header;
    for (int i = 0; i < Count; ++i)
        header += i % 2 == 0 ? ";" : "a;";
    Paste(header + "\n");
    ASSERT_EQ(FData.FieldCount(), Count + 1);
    QSet<QString> names;
    for (int i = 0; i < FData.FieldCount(); ++i) {
        EXPECT_FALSE(FData.Fields(i)->FieldName().isEmpty());
        // Names that differ only in case count as equal in a dataset, so they are lowered before
        // they are counted.
        names.insert(FData.Fields(i)->FieldName().toLower());
    }
    EXPECT_EQ(names.size(), Count + 1);
    // An empty name is numbered by its position starting at 1. The second "a", at index 3, gets
    // the first free number for that name.
    EXPECT_EQ(FData.Fields(0)->FieldName(), QStringLiteral("Field_1"));
    EXPECT_EQ(FData.Fields(1)->FieldName(), QStringLiteral("a"));
    EXPECT_EQ(FData.Fields(3)->FieldName(), QStringLiteral("a_1"));
}

TEST_F(TextImport, GeneratedNamesYieldToNamesTaken)
{
    Paste("Field_2;;a;A;a_1\n1;2;3;4;5\n");
    QStringList names;
    for (int i = 0; i < FData.FieldCount(); ++i)
        names.append(FData.Fields(i)->FieldName());
    // The empty second column would be Field_2, which the first one already has, so it becomes
    // Field_2_1. "A" turns into A_1, and that in turn pushes the given name "a_1" to a_1_1.
    EXPECT_EQ(names, QStringList({"Field_2", "Field_2_1", "a", "A_1", "a_1_1"}));
}

TEST_F(TextImport, AStopKeepsTheRowsLoadedAndSaysSo)
{
    QByteArray text = "id;name\n";
    // With a report for each 1024 rows, the detection of 5000 rows gives four.
    for (int i = 1; i <= 5000; ++i)
        text += QByteArray::number(i) + ";n\n";
    TTextStream stream(text);
    TTextImportResult result;
    std::vector<std::int64_t> seen;
    TextToMemDataSet(FData, stream.Stream(), TEncoding::UTF8(), u';', u'.', &result,
                     [&](std::int64_t rows, std::int64_t bytes, bool& stop) {
                         EXPECT_GT(bytes, 0);
                         seen.push_back(rows);
                         // The fifth, sixth and seventh reports come from the loading, at 1024,
                         // 2048 and 3072 rows, so the stop falls after row 3072.
                         stop = seen.size() == 7; // four reports of the detection, then the loading's
                     });
    EXPECT_TRUE(result.Stopped);
    EXPECT_EQ(result.Imported, 3072);
    EXPECT_EQ(FData.RecordCount(), 3072);
    EXPECT_EQ(result.Messages, QStringList({"Stopped after line 3073: 3072 rows imported, 0 rows skipped"}));
}

// Rows loaded into a memory dataset nobody watches are packed straight into its store;
// the same text into one with a post handler goes through the fields. Both must hold the
// same types and values, NULLs and empty texts included.
struct TStoreCase
{
    const char* Name;
    const char* Text; // ";"-delimited, with a header line
};

void PrintTo(const TStoreCase& c, std::ostream* os)
{
    *os << c.Name;
}

class PackedImport : public TextImport, public ::testing::WithParamInterface<TStoreCase>
{
protected:
    // Writes the field types as the first entry and then one entry per row. Values stand in
    // brackets, so an empty text gives [] and differs from <null>. Blobs are written in hex,
    // because their bytes need not be text.
    static QStringList Dump(TDLMemDataSet& data)
    {
        QStringList rows;
        QString types;
        for (int f = 0; f < data.FieldCount(); ++f)
            types += FieldTypeName(data.Fields(f)->DataType()) + u' ';
        rows.append(types);
        for (data.First(); !data.Eof(); data.Next()) {
            QString row;
            for (int f = 0; f < data.FieldCount(); ++f) {
                const TField* field = data.Fields(f);
                row += field->IsNull()
                           ? QStringLiteral("<null>")
                           : u'[' +
                                 (field->DataType() == ftBlob ? QString::fromLatin1(field->AsBytes().toHex())
                                                              : field->AsString()) +
                                 u']';
                row += u'|';
            }
            rows.append(row);
        }
        return rows;
    }
};

TEST_P(PackedImport, HoldsWhatPostingThroughTheFieldsHolds)
{
    TDLMemDataSet watched;
    // The handler does nothing, but its presence makes the import post row by row.
    watched.AfterPost = [](TDataSet*) {};
    const QByteArray text = GetParam().Text;
    // Each import reads its stream to the end, so both need their own.
    TTextStream a(text);
    TTextStream b(text);
    TTextImportResult packed;
    TTextImportResult posted;
    TextToMemDataSet(FData, a.Stream(), TEncoding::UTF8(), u';', u'.', &packed);
    TextToMemDataSet(watched, b.Stream(), TEncoding::UTF8(), u';', u'.', &posted);
    EXPECT_EQ(Dump(FData), Dump(watched));
    EXPECT_EQ(packed.Imported, posted.Imported);
    EXPECT_EQ(packed.Messages, posted.Messages);
    // Two empty datasets would agree as well, so at least one row is required.
    EXPECT_GT(FData.RecordCount(), 0);
}

// The first case sets an unquoted empty value, which is null, beside a quoted empty one, and has
// values with a delimiter and with doubled quotes. Others bring a mark character inside the text,
// rows that need padding, and digits that have to stay text.
const TStoreCase StoreCases[] = {
    {"NumbersTextsAndNulls", "id;name;amount;note\n1;\"a;b\";1.5;\n2;;-2;\"\"\n;\"\"\"q\"\"\";;x\n"},
    {"Unicode", "t;u\n\xC3\xA9t\xC3\xA9;\xF0\x9F\x98\x80\n\xE6\x97\xA5;\xEF\xBB\xBFz\n"},
    {"BooleansAndGroupedNumbers", "b;n\nTRUE;1,234\nfalse;12\n;\n"},
    {"BlobLiteralsAmongTexts", "v;w\nx'4142';1\nplain;2\n"},
    {"MemoWithLineBreaks", "m;k\n\"one\ntwo\";1\nthree;2\n"},
    {"PaddedRows", "a;b;c\n1\n2;x\n3;y;z\n"},
    {"LeadingZerosAndLongDigits", "code;big\n007;12345678901234567890\n010;1\n"},
};
INSTANTIATE_TEST_SUITE_P(Cases, PackedImport, ::testing::ValuesIn(StoreCases));

// UTF-16 text can hold what UTF-8 cannot (lone surrogates); packed rows keep it, and a
// U+FEFF inside the text is data, not a mark.
TEST_F(PackedImport, Utf16TextKeepsLoneSurrogatesAndInnerMarks)
{
    const QString text = QString::fromUtf16(u"t;u\n"
                                            u"\xD800x;\xFEFFy\n"
                                            u"\xDC00;\U0001F600\xD83D\n");
    // The little-endian byte-order mark. The bytes appended after it are the units as they lie in
    // memory, two for each.
    QByteArray bytes("\xFF\xFE");
    bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    TDLMemDataSet watched;
    watched.AfterPost = [](TDataSet*) {};
    TTextStream a(bytes);
    TTextStream b(bytes);
    // Loads the same bytes packed and then posted; neither may replace a lone surrogate or drop
    // the inner U+FEFF.
    TextToMemDataSet(FData, a.Stream(), TEncoding::Unicode(), u';', u'.');
    TextToMemDataSet(watched, b.Stream(), TEncoding::Unicode(), u';', u'.');
    // Written in the form Dump gives, including the space after each type name.
    const QStringList expected{
        "ftWideString ftWideString ",
        QString::fromUtf16(u"[\xD800x]|[\xFEFFy]|"),
        QString::fromUtf16(u"[\xDC00]|[\U0001F600\xD83D]|"),
    };
    EXPECT_EQ(Dump(FData), expected);
    EXPECT_EQ(Dump(watched), expected);
}

TEST_F(TextImport, PackedRowsTakeEditsAndNewRows)
{
    Paste("id;name\n1;a\n2;b\n");
    // Changes the first row, appends a third and deletes the second. Rows that came packed from
    // the import have to behave like posted ones through all three steps.
    FData.First();
    FData.Edit();
    FData.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("A"));
    FData.Post();
    FData.Append();
    FData.FieldByName(QStringLiteral("id"))->SetAsLargeInt(3);
    FData.FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("c"));
    FData.Post();
    FData.First();
    FData.Next();
    FData.Delete();
    EXPECT_EQ(Column(QStringLiteral("name")), QStringList({"A", "c"}));
    EXPECT_EQ(Column(QStringLiteral("id")), QStringList({"1", "3"}));
}

// Every column type the detection can choose is packed into the memory store as it is
// read, and the writers then work from those stored values; walking the records through
// the fields must give the same bytes.
struct TCompactCase
{
    const char* Name;
    QByteArray Text; // ";"-delimited (TAB when Tabs), with a header line
    TFieldType Type; // of the first column
    // Left out in most cases, which then use the semicolon.
    bool Tabs = false;
};

void PrintTo(const TCompactCase& c, std::ostream* os)
{
    *os << c.Name;
}

class CompactPath : public TextImport, public ::testing::WithParamInterface<TCompactCase>
{
protected:
    // Exports the dataset with the given writer either from the stored values or record by record,
    // so that the two outputs can be compared byte by byte.
    template <class TExporter>
    static QByteArray Exported(TDLMemDataSet& data, bool walkRecords, bool includeBlobs = true)
    {
        TExporter exporter;
        exporter.DataSet = &data;
        exporter.Delimiter = u';';
        exporter.Encoding = TEncoding::UTF8();
        exporter.IncludeBlobs = includeBlobs;
        // Naming the records makes the writer walk them through the fields.
        for (int i = 1; walkRecords && i <= data.RecordCount(); ++i)
            exporter.RecordNumbers.push_back(i);
        QByteArray bytes;
        exporter.Export(bytes);
        return bytes;
    }
};

QByteArray TenMegabyteField()
{
    QByteArray text = "big;n\n\"";
    // Holds what a quoted value must protect: the delimiter, doubled quotes that stand for one, a
    // CRLF and a two-byte character.
    const QByteArray piece = "x;\"\"y\"\"\r\n\xC3\xA9 ";
    // Grows the value to at least 10,485,760 bytes before the closing quote is added, so it cannot
    // fit into a small read buffer. A short row follows to show that reading goes on correctly
    // after it.
    while (text.size() < (10 << 20))
        text += piece;
    return text + "\";1\nsmall;2\n";
}

TEST_P(CompactPath, StoresEveryRowPackedAndWritesWhatTheFieldsWrite)
{
    TTextStream stream(GetParam().Text);
    TextToMemDataSet(FData, stream.Stream(), TEncoding::UTF8(), GetParam().Tabs ? u'\t' : u';', u'.');
    ASSERT_GT(FData.RecordCount(), 0);
    EXPECT_EQ(FData.Fields(0)->DataType(), GetParam().Type);
    // Each row must still be packed, or the comparison below would not test the packed route at
    // all.
    EXPECT_EQ(FData.MemData()->PackedCount(), std::size_t(FData.RecordCount()));
    // The same text posted row by row through the fields, for the values it holds.
    TDLMemDataSet posted;
    posted.AfterPost = [](TDataSet*) {};
    TTextStream again(GetParam().Text);
    TextToMemDataSet(posted, again.Stream(), TEncoding::UTF8(), GetParam().Tabs ? u'\t' : u';', u'.');
    // Confirms the opposite for the watched dataset: none of its rows took the packed route.
    EXPECT_EQ(posted.MemData()->PackedCount(), 0u);
    for (const bool includeBlobs : {true, false}) {
        // The CSV written from the packed values is the reference. It is compared with walking the
        // same rows through the fields and with walking the posted rows, both with and without
        // blobs.
        const QByteArray csv = Exported<TCSVExporter>(FData, false, includeBlobs);
        EXPECT_EQ(csv, Exported<TCSVExporter>(FData, true, includeBlobs)) << "blobs " << includeBlobs;
        EXPECT_EQ(csv, Exported<TCSVExporter>(posted, true, includeBlobs)) << "blobs " << includeBlobs;
    }
    const QByteArray tsv = Exported<TTSVExporter>(FData, false);
    EXPECT_EQ(tsv, Exported<TTSVExporter>(FData, true));
    EXPECT_EQ(tsv, Exported<TTSVExporter>(posted, true));
    // Walking the records reads each field, and that must leave the rows packed.
    EXPECT_EQ(FData.MemData()->PackedCount(), std::size_t(FData.RecordCount()))
        << "the writers unpacked rows";
}

// Covers the edges of each type: an empty hex literal beside a NULL in the blob column, truth
// values in mixed case, a negative zero and 1e300 among the reals, and a NUL inside a value of a
// tab-separated text. MixedColumns puts several types and gaps into one row.
const TCompactCase CompactCases[] = {
    {"MultiLineColumn", "m;k\n\"one\r\ntwo\";1\nthree;2\n\"\";3\n;4\n\"\xC3\xA9t\xC3\xA9 \"\"q\"\"\";5\n",
     ftWideMemo},
    {"BlobColumn", "b;k\nx'00FF41';1\nplain \xC3\xA9;2\n;3\nX'';4\n", ftBlob},
    {"BooleanColumn", "b;k\nTRUE;1\nfalse;2\n;3\nTrue;4\n", ftBoolean},
    {"MemoAfterBlobAndEmptyText", "m;k\nx'41';1\n\"\";2\ntext;3\n", ftMemo},
    {"TabsWithNulInAValue", Bytes("m\tk\nx\0y\t1\nz\t2\n"sv), ftWideMemo, true},
    {"TenMegabyteField", TenMegabyteField(), ftWideMemo},
    {"RealsWithManyDigits", "r;k\n3.14159265358979;1\n-0.0;2\n1e300;3\n;4\n123456789012.5;5\n0.1;6\n",
     ftFloat},
    // Rows shaped as users' files are: whole numbers, reals, dates, non-ASCII and empty
    // texts, a line break in one note and truth values.
    {"MixedColumns",
     "id;amount;day;name;note;flag\n"
     "1;2.71828182845905;2024-01-05;Zo\xC3\xAB Bront\xC3\xAB;\"first\r\nsecond, \xC3\xBC\";true\n"
     "2;;2024-12-31;\"\"\"q\"\" \xE6\x9D\xB1\";;false\n"
     "3;-7;;;note 3;true\n",
     ftLargeint},
};
INSTANTIATE_TEST_SUITE_P(Cases, CompactPath, ::testing::ValuesIn(CompactCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A file of many short rows is read twice (its rows are too many to keep from the
// detection); what the reader says still names the right lines, small files alike.
TEST_F(TextImport, LinesAreNamedAlikeForFilesReadOnceAndTwice)
{
    // Ten rows can be kept from the detection, 250,000 cannot. The same dataset is used for both,
    // and the second import has to replace the first.
    for (const int rows : {10, 250'000}) {
        QByteArray text = "id;name\n";
        // The row at a third of the way has an invalid byte, the one halfway has text after a
        // closing quote, and one more line with a stray quote ends the file.
        for (int i = 1; i <= rows; ++i)
            text += QByteArray::number(i) + (i == rows / 2   ? ";\"a\"b\n"
                                             : i == rows / 3 ? ";n\xFF\n"
                                                             : ";n\n");
        text += "x;y\"z\n";
        TTextImportResult result;
        TTextStream stream(text);
        QString raised;
        try {
            TextToMemDataSet(FData, stream.Stream(), TEncoding::UTF8(), u';', u'.', &result);
        } catch (const Exception& e) {
            raised = e.Message();
        }
        const int last = rows + 2;
        EXPECT_EQ(
            raised,
            Format(QStringLiteral("Line %d: CSV parser error: unexpected double-quote character."), {last}));
        EXPECT_EQ(
            result.Messages,
            QStringList({Format(QStringLiteral("Line %d, column %d: a byte sequence that is not valid in the "
                                               "text's encoding was read as U+FFFD"),
                                {rows / 3 + 1, int(QByteArray::number(rows / 3).size()) + 3}),
                         Format(QStringLiteral("Line %d, column %d: text after a closing quote was dropped"),
                                {rows / 2 + 1, int(QByteArray::number(rows / 2).size()) + 5}),
                         raised}));
        // The rows before the faulty last line stay imported and are counted, although the call
        // raised.
        EXPECT_EQ(result.Imported, rows);
    }
}

// A value is kept whole past a NUL: in quotes for CSV, anywhere for TSV.
TEST_F(TextImport, NoValueIsCutAtANul)
{
    const struct
    {
        QByteArray Text;
        QChar Delimiter;
    } cases[] = {
        {Bytes("a;b\n\"x\0y\";1\n"sv), u';'},
        {Bytes("a\tb\nx\0y\t1\n"sv), u'\t'},
    };
    // Packed into the store, and posted through the fields of a watched dataset.
    TDLMemDataSet watched;
    watched.AfterPost = [](TDataSet*) {};
    for (const auto& c : cases) {
        for (TDLMemDataSet* data : {&FData, &watched}) {
            TTextStream stream(c.Text);
            TextToMemDataSet(*data, stream.Stream(), TEncoding::UTF8(), c.Delimiter, u'.');
            data->First();
            // The length is given because the literal would otherwise end at its NUL.
            EXPECT_EQ(data->Fields(0)->AsString(), QString::fromUtf16(u"x\0y", 3)) << c.Text.toStdString();
            // The next column has to be right as well, which shows that reading went on at the
            // correct place after the NUL.
            EXPECT_EQ(data->Fields(1)->AsString(), QStringLiteral("1"));
        }
    }
}

} // namespace

namespace {

// A file whose reads fail once `good` bytes have been read, as a failing disk does.
class TFailingDevice : public QBuffer
{
public:
    TFailingDevice(const QByteArray& text, qint64 good) : FText(text), FGood(good)
    {
        // The text is a member and exists only once the base class has been built, so it is
        // attached here and not passed to the base constructor.
        setBuffer(&FText);
        open(QIODevice::ReadOnly);
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // Reports an error from the limit on. A read that would cross the limit is first cut to
        // the bytes before it, so the caller gets those and meets the failure on its next read.
        if (pos() >= FGood)
            return -1;
        return QBuffer::readData(data, std::min(maxSize, FGood - pos()));
    }

private:
    QByteArray FText;
    qint64 FGood;
};

// A read that fails ends the import with its error, whether errors are ignored or not:
// it is not a row to skip, and reading on would only fail again (detection looped here).
TEST_F(TextImport, AReadErrorEndsTheImportAndSaysWhere)
{
    QByteArray text = "id;name\n";
    for (int i = 1; i <= 50'000; ++i)
        text += QByteArray::number(i) + ";n\n";
    // Bytes read before the failure, and the line they end in.
    for (const auto& [good, line] : {std::pair(10, 2), std::pair(100'000, 13'889)}) {
        TFailingDevice device(text, good);
        TTextImportResult result;
        QString raised;
        try {
            TextToMemDataSet(FData, device, TEncoding::UTF8(), u';', u'.', &result);
        } catch (const Exception& e) {
            raised = e.Message();
        }
        // The exception carries the plain message, while the entry in the result adds the line.
        EXPECT_EQ(raised, QStringLiteral("Stream read error")) << good;
        EXPECT_EQ(result.Messages,
                  QStringList({Format(QStringLiteral("Line %d: Stream read error"), {line})}))
            << good;
        // The read already fails while the columns are being detected, before any row is loaded.
        EXPECT_EQ(result.Imported, 0) << good;
    }
    MakeTyped();
    TFailingDevice device(text, 150'000);
    TTextImporter importer;
    importer.IgnoreErrors = true;
    // The importer loads while it reads, so the rows before the failure are already in the dataset
    // when it raises.
    EXPECT_THROW(importer.LoadDataSet(FData, device, u';', u'.', TEncoding::UTF8(), true), EReadError);
    // By the same count, 150,000 bytes leave 81,106 for the rows from 10,000 on. That is 10,138
    // full rows, so number 20,137 is the last complete one.
    EXPECT_EQ(FData.RecordCount(), 20'137); // the rows before the line it failed in
    // The failure was raised and not ignored, so it is neither listed as an error nor counted as a
    // skipped row.
    EXPECT_EQ(importer.Errors(), QStringList());
    EXPECT_EQ(importer.Result().Skipped, 0);
}

} // namespace
