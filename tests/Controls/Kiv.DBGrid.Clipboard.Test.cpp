/*
 * Tests how a JSON clipboard document is loaded into a memory dataset: the fields and values it
 * gives, the errors it raises and what a blob column stores. A shared fixture turns a raised
 * exception into its message, so success and failure are both checked by comparing text. The
 * larger part compares two readers: the same document goes into a plain dataset and into one with
 * a post handler, each result is flattened into a list of strings, and the two lists must be
 * equal, first for chosen documents and then for randomly damaged ones. The base64 check and the
 * mapping from type names to field types are also called directly.
 */
#include "Kiv.DBGrid.Clipboard.h"

#include "Kiv.Data.Fields.h"
#include "Kiv.Data.Modules.h"
#include "Kiv.MemDataSet.Data.h"
#include "Kiv.MemDataSet.h"

#include "ModuleScope.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <random>

namespace {

// GoogleTest builds a new fixture object for each test, so every test starts with an empty FData
// and cannot see fields or records left by another.
class JSONDataSetReader : public ::testing::Test
{
protected:
    // Reads text into FData; the message of what it raised, empty when nothing.
    QString Load(const QByteArray& text, const TJSONToBytesConverter& converter = {})
    {
        // QBuffer works through a pointer to a writable array, hence the copy. It is declared
        // before the stream so that it is destroyed after it.
        QByteArray bytes = text;
        QBuffer stream(&bytes);
        stream.open(QIODevice::ReadOnly);
        try {
            // LoadClipboardJSON reports failure by raising, so a normal return counts as success.
            // Exceptions of other types are not caught here; they leave Load and fail the test.
            LoadClipboardJSON(FData, stream, converter);
        } catch (const Exception& e) {
            return e.Message();
        }
        return QString();
    }

    TDLMemDataSet FData;

private:
    // Members are built in declaration order and destroyed in reverse, so this scope begins after
    // FData exists and ends before FData goes away.
    TModuleScope FModules{DlDataSetModules(), {"Kiv.Data.DateTime", "Kiv.Data.Blobs"}};
};

struct TErrorCase
{
    // Becomes the last part of the test's name, so it must be unique within its table and consist
    // of ASCII letters and digits, as GoogleTest requires.
    const char* Name;
    const char* Json;
    // Compared with the whole message, not searched for in it, so a change of wording breaks the
    // case.
    const char* Message;
};

// An array at the top level and a truncated object give the same message, so the text does not
// tell them apart. The date case has the right form but names a day that does not exist: February
// 2024 ends on the 29th.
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

// Adds the parameter through WithParamInterface because JSONDataSetReader already derives from
// ::testing::Test; TestWithParam would bring in a second Test base.
class JSONDataSetReaderError : public JSONDataSetReader, public ::testing::WithParamInterface<TErrorCase>
{};

// A document that loads without an error makes Load return an empty string, which matches none of
// the messages, so a missing error fails the case too.
TEST_P(JSONDataSetReaderError, RaisesItsMessage)
{
    EXPECT_EQ(Load(GetParam().Json), QString::fromUtf8(GetParam().Message));
}

// Without this name generator the cases would be numbered by position, and inserting one would
// rename those after it.
INSTANTIATE_TEST_SUITE_P(Cases, JSONDataSetReaderError, ::testing::ValuesIn(ErrorCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The columns array has seven entries but gives five fields: "x" has no type and "junk" is not an
// object, and both are skipped without an error.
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
    // No call to First comes before these reads, so they also require the load to leave the cursor
    // on the first record.
    EXPECT_EQ(FData.Fields(0)->AsString(), QStringLiteral("aé"));
    EXPECT_EQ(FData.Fields(1)->AsString(), QStringLiteral("{\"k\":[1,\"\\u00FC\"]}"));
    // The largest signed 64-bit integer. A double cannot hold it and would round it up to
    // 9223372036854775808, so this fails if the number passes through floating point.
    EXPECT_EQ(FData.Fields(2)->AsLargeInt(), 9223372036854775807LL);
    EXPECT_EQ(FData.Fields(3)->AsFloat(), -0.5);
    EXPECT_EQ(FData.Fields(4)->AsString(), QStringLiteral("2024-01-31 10:20:30.250"));
    // The second row is an empty object: it still makes a record, and members it lacks become
    // nulls.
    FData.Next();
    for (int i = 0; i < FData.FieldCount(); ++i)
        EXPECT_TRUE(FData.Fields(i)->IsNull()) << i;
}

struct TBlobCase
{
    const char* Name;
    const char* Value; // the JSON value of the blob member
    // Whether the field ends up null. Bytes is compared only when this is false.
    bool Null;
    QByteArray Bytes;
};

// Text is tried in more than one way. "aGVsbG8=" is base64 and is decoded, also when a line break
// splits it. "[1,2]" is not base64 but is JSON, so its own characters are stored. "hello" is
// neither, having five characters where base64 needs groups of four, and gives null rather than an
// error. Empty text gives a value of no bytes, which is distinct from null.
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
    // The value is pasted into the row as it stands, so a table entry must be a complete JSON
    // value with its own quotes: null makes the row {"b":null}, while "hello" needs them written
    // out.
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

// The first row holds an object, which goes to the converter as text. The second holds base64,
// which is decoded without calling it.
TEST_F(JSONDataSetReader, HandsJsonTextOfBlobsToTheConverter)
{
    QStringList seen;
    ASSERT_EQ(
        Load(
            R"({"columns":[{"name":"b","type":"Blob","size":0}],"rows":[{"b":{"z":1,"a":[]}},{"b":"AAE="}]})",
            [&](const QString& text) {
                // Captured by reference, which works because the converter is called while Load
                // runs and seen is still alive.
                seen.append(text);
                return QByteArray("converted");
            }),
        QString());
    // One entry proves that the base64 row did not reach the converter. The keys arrive sorted,
    // "a" before "z", although the document has them the other way round.
    EXPECT_EQ(seen, QStringList{QStringLiteral("{\"a\":[],\"z\":1}")});
    EXPECT_EQ(FData.FieldByName(QStringLiteral("b"))->AsBytes(), QByteArray("converted"));
    FData.Next();
    // The length is given because the first byte is zero; without it the constructor would stop
    // there and make an empty array.
    EXPECT_EQ(FData.FieldByName(QStringLiteral("b"))->AsBytes(), QByteArray("\x00\x01", 2));
}

// Every document read twice: by a plain memory dataset, which may keep the rows packed,
// and by one with a handler, which reads through the fields one row at a time. Both must
// end the same: the same error, or the same fields and stored values.
struct TReadBothCase
{
    const char* Name;
    const char* Json;
    bool Packed; // whether the plain dataset keeps the rows packed
};

// The table states no expected values, since agreement of the two readers is the whole check. Raw
// literals pass backslashes on to the JSON parser, while ordinary literals put real bytes in the
// text, such as the tab in RawControlCharacter. Several cases sit on either side of a limit:
// 9223372036854775807 is in the packed Numbers case and 9223372036854775808 is one too many for an
// integer; 1.0 and 1e2 are whole numbers that stay packed in an integer column, while 1.5 is
// listed as FractionForAnInteger.
const TReadBothCase ReadBothCases[] = {
    {"Escapes",
     R"({"columns":[{"name":"m","type":"text","size":0},{"name":"i","type":"integer","size":0}],)"
     R"("rows":[{"m":"a\"b\\c\/d\b\f\n\r\t\u00e9\u20AC\uD83D\uDE00\u0000z","i":1},)"
     R"({"m":"caf\u00e9 \u00ab","i":-2},{"m":")"
     "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"
     R"(","i":3}]})",
     true},
    {"Numbers",
     R"({"columns":[{"name":"i","type":"Largeint","size":0},{"name":"f","type":"float","size":0}],"rows":[)"
     R"({"i":-0,"f":-0.0},{"i":1.0,"f":1e2},{"i":1e2,"f":0.1e1},{"i":9223372036854775807,"f":-9223372036854775809},)"
     R"({"i":-9223372036854775808,"f":12345678901234567890},{"i":0,"f":1e-320},{"i":7,"f":2.2250738585072011e-308},)"
     R"({"i":-12,"f":1.7976931348623157e308},{"i":3,"f":-0.5},{"i":4,"f":5E-3}]})",
     true},
    {"BlobsAndBooleans",
     R"({"columns":[{"name":"b","type":"Blob","size":0},{"name":"t","type":"Boolean","size":0}],"rows":[)"
     R"({"b":"aGVsbG8=","t":true},{"b":"aGVs\r\nbG8=","t":false},{"b":"","t":null},{"b":null},{},)"
     R"({"b":"AAE=","t":true},{"b":"aGVsbA==","t":false},{"b":"/+8=","t":true}]})",
     true},
    {"SpacesAndOtherMembers",
     " \r\n\t{ \"before\" : [ {\"x\": [1, {\"y\": null}]} ] , \"columns\" : [ {\"name\" : \"m\" , \"type\" : "
     "\"text\" , \"size\" : 0} , 7 , {\"name\":\"n\"} ] , \"other\" : \"\\u0041\" , \"rows\" : [ { \"m\" : "
     "\"a\" , \"z\" : {\"k\": [true, false, null]} } , { } ] , \"after\" : -1.5e+3 } \n",
     true},
    {"KeysInAnotherOrderAndEscaped",
     R"({"columns":[{"name":"a","type":"integer","size":0},{"name":"b","type":"text","size":0}],)"
     R"("rows":[{"b":"x","a":1},{"\u0062":"y","\u0061":2},{"a":3}]})",
     true},
    {"ValuesTheFieldsConvert",
     R"({"columns":[{"name":"m","type":"text","size":0},{"name":"s","type":"String","size":3},)"
     R"({"name":"d","type":"datetime","size":0},{"name":"c","type":"Currency","size":0},)"
     R"({"name":"b","type":"Blob","size":0},{"name":"g","type":"GUID","size":38}],"rows":[)"
     R"({"m":12,"s":"abcdef","d":"2024-01-31 10:20:30","c":1.25,"b":"hello","g":"{00000000-0000-0000-0000-000000000001}"},)"
     R"({"m":{"z":[1.5,"\u00fc"],"a":true},"s":"\u00e9","d":"2024-01-31","c":2,"b":{"k":1}},)"
     R"({"m":true,"b":"[1,2]"},{"m":[],"b":7},{"m":1.0,"b":"{\"a\":"},{"m":-0.0,"b":true}]})",
     false},
    {"NonAsciiNames",
     R"({"columns":[{"name":"\u00e9t\u00e9","type":"text","size":0},{"name":"n","type":"integer","size":0}],)"
     R"("rows":[{"\u00e9t\u00e9":"x","n":1},{"n":2,"été":"y"}]})",
     true},
    {"PackedAndConvertedRowsInTurn",
     R"({"columns":[{"name":"b","type":"Blob","size":0},{"name":"m","type":"text","size":0}],"rows":[)"
     R"({"b":"aGVsbG8=","m":"one"},{"b":"hello","m":"two"},{"b":"AAE=","m":3},{"b":{"k":1}},{"b":""},{"m":"six"}]})",
     false},
    {"NoUsableColumns", R"({"columns":[],"rows":[{},{"a":1}]})", false},
    {"NamesThatDifferInCase",
     R"({"columns":[{"name":"a","type":"integer","size":0},{"name":"A","type":"text","size":0}],"rows":[{"a":1,"A":"x"}]})",
     false},
    {"EmptyRowsAndNoRows", R"({"columns":[{"name":"a","type":"integer","size":0}],"rows":[]})", false},
    {"NoRowsMember", R"({"columns":[{"name":"a","type":"integer","size":0}]})", false},
    {"NoColumns", R"({"rows":[{"a":1},{}]})", false},
    {"EmptyObject", "{}", false},
    {"RowsBeforeColumns", R"({"rows":[{"a":5}],"columns":[{"name":"a","type":"integer","size":0}]})", false},
    {"RepeatedColumns",
     R"({"columns":[{"name":"a","type":"integer","size":0}],"columns":[{"name":"b","type":"text","size":0}],)"
     R"("rows":[{"a":1,"b":"x"}]})",
     false},
    {"RepeatedRows",
     R"({"columns":[{"name":"a","type":"integer","size":0}],"rows":[{"a":1}],"rows":[{"a":2},{"a":3}]})",
     false},
    {"RepeatedKeyInARow", R"({"columns":[{"name":"a","type":"integer","size":0}],"rows":[{"a":1,"a":2}]})",
     false},
    {"ByteOrderMark",
     "\xef\xbb\xbf{\"columns\":[{\"name\":\"a\",\"type\":\"text\",\"size\":0}],\"rows\":[{\"a\":\"x\"}]}",
     false},
    {"RawControlCharacter",
     "{\"columns\":[{\"name\":\"a\",\"type\":\"text\",\"size\":0}],\"rows\":[{\"a\":\"x\ty\"}]}", false},
    {"LoneSurrogates",
     R"({"columns":[{"name":"a","type":"text","size":0}],"rows":[{"a":"\ud800"},{"a":"\udc00x"}]})", false},
    {"LenientEscape", R"({"columns":[{"name":"a","type":"text","size":0}],"rows":[{"a":"\x"}]})", false},
    {"LenientNumbers", R"({"columns":[{"name":"a","type":"float","size":0}],"rows":[{"a":.5},{"a":1.}]})",
     false},
    {"InvalidUtf8",
     "{\"columns\":[{\"name\":\"a\",\"type\":\"text\",\"size\":0}],\"rows\":[{\"a\":\"\xc0\xaf\"}]}", false},
    {"EncodedSurrogate",
     "{\"columns\":[{\"name\":\"a\",\"type\":\"text\",\"size\":0}],\"rows\":[{\"a\":\"\xed\xa0\x80\"}]}",
     false},
    {"TrailingGarbage", R"({"columns":[{"name":"a","type":"integer","size":0}],"rows":[{"a":1}]} x)", false},
    {"TrailingComma", R"({"columns":[{"name":"a","type":"integer","size":0}],"rows":[{"a":1},]})", false},
    {"BrokenAfterTheRows", R"({"columns":[{"name":"a","type":"integer","size":0}],"rows":[{"a":1}],"x":)",
     false},
    {"WrongKindInTheLastRow",
     R"({"columns":[{"name":"a","type":"integer","size":0}],"rows":[{"a":1},{"a":2},{"a":"three"}]})", false},
    {"WrongKindThenBroken", R"({"columns":[{"name":"a","type":"integer","size":0}],"rows":[{"a":"x"},{"a":)",
     false},
    {"FractionForAnInteger", R"({"columns":[{"name":"a","type":"integer","size":0}],"rows":[{"a":1.5}]})",
     false},
    {"TooLargeForAnInteger",
     R"({"columns":[{"name":"a","type":"integer","size":0}],"rows":[{"a":9223372036854775808}]})", false},
    {"NumberOutOfRange", R"({"columns":[{"name":"a","type":"float","size":0}],"rows":[{"a":1e400}]})", false},
    {"NumberThatUnderflows", R"({"columns":[{"name":"a","type":"float","size":0}],"rows":[{"a":1e-400}]})",
     false},
    {"RowsNotAnArray", R"({"columns":[{"name":"a","type":"integer","size":0}],"rows":{"a":1}})", false},
    {"RowNotAnObject", R"({"columns":[{"name":"a","type":"integer","size":0}],"rows":[{"a":1},[2]]})", false},
    {"ColumnsNotAnArray", R"({"columns":{"name":"a"},"rows":[]})", false},
    {"UnsupportedColumnType", R"({"columns":[{"name":"a","type":"Variant","size":0}],"rows":[{"a":1}]})",
     false},
    {"BadDateLate",
     R"({"columns":[{"name":"d","type":"Date","size":0}],"rows":[{"d":"2024-01-31"},{"d":"2024-02-30"}]})",
     false},
    {"DeepValue",
     R"({"columns":[{"name":"m","type":"text","size":0}],"rows":[{"m":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}]})",
     false},
};

// What a read gave: the error, or the fields and each record's stored values.
QStringList ReadOutcome(TDLMemDataSet& data, const QByteArray& text)
{
    QByteArray bytes = text;
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    try {
        LoadClipboardJSON(data, stream, {});
    } catch (const Exception& e) {
        // The prefix keeps an error apart from a successful read, whose list starts with a "field"
        // or "records" line.
        return {QStringLiteral("error: ") + e.Message()};
    }
    QStringList outcome;
    // The fields come before the records, so a difference in name, type or size shows even when
    // there are no rows.
    for (int i = 0; i < data.FieldCount(); ++i)
        outcome.append(QStringLiteral("field %1 %2 %3")
                           .arg(data.Fields(i)->FieldName())
                           .arg(int(data.Fields(i)->DataType()))
                           .arg(data.Fields(i)->Size()));
    outcome.append(QStringLiteral("records %1").arg(data.RecordCount()));
    // Starting from First makes the list independent of where the load left the cursor.
    for (data.First(); !data.Eof(); data.Next()) {
        for (int i = 0; i < data.FieldCount(); ++i) {
            TField* field = data.Fields(i);
            QByteArray raw;
            // The stored bytes are listed beside the text because different bytes can look alike
            // when printed or compared as numbers: 0.0 and -0.0 are equal but differ in their sign
            // bit. The call's result stands next to IsNull, so a disagreement between those two
            // shows as well.
            const bool hasData = data.GetRawFieldData(field, raw);
            outcome.append(QStringLiteral("%1 null=%2 data=%3 raw=%4 text=%5")
                               .arg(field->FieldName())
                               .arg(field->IsNull())
                               .arg(hasData)
                               .arg(QString::fromLatin1(raw.toHex()))
                               .arg(field->AsString()));
        }
    }
    return outcome;
}

class JSONReadBoth : public JSONDataSetReader, public ::testing::WithParamInterface<TReadBothCase>
{};

TEST_P(JSONReadBoth, EndsAsTheFieldByFieldRead)
{
    const QByteArray text(GetParam().Json);
    const QStringList plain = ReadOutcome(FData, text);
    TDLMemDataSet byFields;
    // The handler does nothing; being assigned is what matters, as it makes the load go through
    // the fields. It has to be set before the read.
    byFields.AfterPost = [](TDataSet*) {};
    const QStringList expected = ReadOutcome(byFields, text);
    EXPECT_EQ(plain, expected);
    // Proves that the reference dataset packed no rows. Otherwise the comparison above could set
    // the packed path against itself and prove nothing. The null test covers a dataset without
    // MemData, which counts as zero.
    EXPECT_EQ(byFields.MemData() ? byFields.MemData()->PackedCount() : 0U, 0U);
    const std::size_t packed = FData.MemData() ? FData.MemData()->PackedCount() : 0;
    // When set, each record must have been packed, so a silent fallback to the slower path fails
    // the case even though the contents agree. When not set, the count is left unchecked.
    if (GetParam().Packed) {
        EXPECT_EQ(packed, std::size_t(FData.RecordCount()));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, JSONReadBoth, ::testing::ValuesIn(ReadBothCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Damaged copies of a document of every kind of value: whatever a few changed bytes make of
// it, both readers end the same.
TEST_F(JSONDataSetReader, DamagedTextEndsAsTheFieldByFieldRead)
{
    // Covers integer, float, text, blob and boolean columns together with escapes, a surrogate
    // pair, nulls and missing members, so that a small edit can land in many different parts of
    // the syntax.
    const QByteArray seed =
        R"({"columns":[{"name":"i","type":"integer","size":0},{"name":"f","type":"float","size":0},)"
        R"({"name":"m","type":"text","size":0},{"name":"b","type":"blob","size":0},{"name":"t","type":"boolean","size":0}],)"
        R"("rows":[{"i":-12,"f":0.5e1,"m":"a\u00e9\n\"q\"","b":"aGVsbG8=","t":true},{"i":3,"m":"x","b":"","t":false},)"
        R"({"f":-2.25E-7,"m":"\ud83d\ude00 \u0041","b":"AAE=","t":null},{"i":9223372036854775807,"f":1,"m":"","b":null}]})";
    // Mostly characters that mean something in JSON, so that many edits produce almost valid text.
    // The last four are parts of UTF-8 sequences or invalid bytes, and since an edit takes one
    // byte at a time, half a character can land alone.
    const QByteArray alphabet =
        QByteArray("{}[]\",:\\/0123456789-+.eEtfnulrsabu \t\r\n\x01\x7f") + "\xc3\xa9\xed\xff";
    // A fixed seed repeats the same documents on every run. The raw output is reduced with %
    // because the standard fixes what mt19937 yields but not how its distributions use it.
    std::mt19937 random(20241218);
    for (int round = 0; round < 400; ++round) {
        QByteArray text = seed;
        const int edits = 1 + int(random() % 3);
        for (int e = 0; e < edits; ++e) {
            // The size is read again for each edit, as the edits before it may have changed it. It
            // cannot reach zero, since at most three bytes are removed from a much longer seed.
            const auto at = qsizetype(random() % std::uint32_t(text.size()));
            switch (random() % 3) {
            case 0:
                // The byte drawn may equal the one already there, so some rounds leave the text as
                // it was.
                text[at] = alphabet[qsizetype(random() % std::uint32_t(alphabet.size()))];
                break;
            case 1:
                text.remove(at, 1);
                break;
            default:
                text.insert(at, alphabet[qsizetype(random() % std::uint32_t(alphabet.size()))]);
                break;
            }
        }
        // Prints the damaged document when a round fails, so it can be copied into ReadBothCases
        // as a case of its own.
        SCOPED_TRACE(text.toStdString());
        // New datasets in each round keep fields and records of the last document from mixing with
        // this one.
        TDLMemDataSet plain;
        TDLMemDataSet byFields;
        byFields.AfterPost = [](TDataSet*) {};
        // Error messages are part of the outcome, so the readers must agree on why a document
        // fails and not just that it does. ASSERT stops at the first round that differs.
        ASSERT_EQ(ReadOutcome(plain, text), ReadOutcome(byFields, text));
    }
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

// The length without line breaks must be a multiple of four, with at most two "=" at the end:
// "aGVsb===" has eight characters but three of them are padding. Line breaks are skipped, a space
// is not, and the URL variant's "-" and "_" are refused. Empty text is no base64 here, although
// the blob cases above load it as a value without bytes.
INSTANTIATE_TEST_SUITE_P(Cases, Base64Text,
                         ::testing::Values(TBase64Case{"", false}, TBase64Case{"==", false},
                                           TBase64Case{"abcd", true}, TBase64Case{"hello", false},
                                           TBase64Case{"aGVsbG8=", true}, TBase64Case{"aGVsbA==", true},
                                           TBase64Case{"aGVsb===", false}, TBase64Case{"aGVs\r\nbG8=", true},
                                           TBase64Case{"a-b_", false}, TBase64Case{"ab cd", false}));

// Several names share one field type: "smallint" gives the 64-bit ftLargeint, and "FixedChar"
// gives the same ftWideString as a String column.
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
        // Reached only when nothing was raised; without it, a name accepted by mistake would pass
        // unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        // The message repeats the name in the letter case it was given.
        EXPECT_EQ(e.Message(), QStringLiteral("Unsupported data type Cursor"));
    }
}

} // namespace
