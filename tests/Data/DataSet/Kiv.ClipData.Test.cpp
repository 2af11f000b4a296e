/*
 * Drives copying from a dataset to the clipboard and pasting back. The grid tests copy all or
 * chosen records through CopyGridSelection and compare each clipboard form with golden bytes or
 * literal text. The object tests send a TClipObjects through one format and read it back,
 * including blocks that must be refused. The last suite copies difficult texts, detects encoding,
 * delimiter and decimal separator from the copied bytes, imports them and compares value for
 * value. The tests share one clipboard, so the GridCopy and ObjectTransfer fixtures put a known
 * content there first.
 */
#include "Kiv.ClipData.h"

#include "Kiv.Data.DelimitedDetect.h"
#include "Kiv.Data.TextImport.h"
#include "Kiv.MemDataSet.h"
#include "Kiv.System.Encoding.h"

#include "Kiv.System.Modules.h"
#include "Kiv.System.TextEncoding.h"

#include "ExportTestData.h"
#include "TestPrinters.h"

#include <QBuffer>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace std::string_view_literals;

// No copy in these tests uses this format name, so finding it afterwards means the clipboard was
// not replaced.
const QString Marker = ClipFormatMimeType(QStringLiteral("KIV_LIST_TTestRows"));

// The clipboard starts with a marker only, so a test can tell "unchanged" from "emptied".
void PutSentinel()
{
    PutClipboardBytes(Marker, "sentinel");
}

// A missing format is recorded as a failure without ending the test; the caller then goes on with
// an empty array, since a miss clears the bytes.
QByteArray Form(const QString& format)
{
    QByteArray bytes;
    EXPECT_TRUE(GetClipboardBytes(format, bytes)) << format.toStdString();
    return bytes;
}

// Text with its NULs, which a plain literal would cut.
QString Text(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

// Gives the bytes without a byte order mark; callers that expect one put FF FE in front
// themselves.
QByteArray Utf16(const QString& text)
{
    return TEncoding::Unicode().GetBytes(text);
}

// The rows are a member, so they are filled and their modules are running before SetUp places the
// sentinel.
class GridCopy : public ::testing::Test
{
protected:
    void SetUp() override { PutSentinel(); }
    TExportRows FRows;
};

// Every form holds exactly what the writers produce for the whole dataset; the plain text
// is the TAB-separated form with no terminator.
TEST_F(GridCopy, PlacesEveryFormWithTheWritersBytes)
{
    // An empty record list together with a null field list selects all records and all fields.
    CopyGridSelection(&FRows.DataSet, {}, nullptr);
    const QMimeData* data = SystemClipboard().MimeData();
    ASSERT_NE(data, nullptr);
    // The list is compared in order and in full, so it also proves that the sentinel format is
    // gone.
    EXPECT_EQ(data->formats(), (QStringList{QStringLiteral("text/plain"), CF_CSV, CF_CSV_BINARY,
                                            CF_CSV_BINARY_QUOTED, CF_JSON_DATASET}));
    EXPECT_EQ(data->text(), TEncoding::Unicode().GetString(Golden("tsv-utf16le.tsv")));
    // The same table as the text above, this time as UTF-8 bytes, while text() is compared as
    // decoded characters.
    EXPECT_EQ(Form(CF_TEXT), Golden("tsv-utf8.tsv"));
    EXPECT_FALSE(Form(CF_TEXT).endsWith('\0'));
    EXPECT_EQ(Form(CF_CSV), Golden("csv-utf16le-bom.csv"));
    EXPECT_EQ(Form(CF_CSV_BINARY), Golden("csv-binary-utf16le-bom.csv"));
    EXPECT_EQ(Form(CF_CSV_BINARY_QUOTED), Golden("csv-binary-quoted-utf16le-bom.csv"));
    EXPECT_EQ(Form(CF_JSON_DATASET), Golden("json-dataset-compact.json"));
}

TEST_F(GridCopy, MarkerFormatHoldsOneZeroByte)
{
    const QString marker = ClipFormatMimeType(QStringLiteral("KIV_LIST_TGridRows"));
    CopyGridSelection(&FRows.DataSet, {}, nullptr, marker);
    // The zero byte carries no information: the presence of the format is the message.
    EXPECT_EQ(Form(marker), QByteArray(1, '\0'));
    // The five standard forms plus the marker.
    EXPECT_EQ(SystemClipboard().MimeData()->formats().size(), 6);
}

// The chosen records in the chosen order, and only the named fields.
TEST_F(GridCopy, WritesTheSelectedRecordsAndFieldsOnly)
{
    const QStringList fields{QStringLiteral("note"), QStringLiteral("id")};
    // Key "2" picks the third row and "0" the first, and the field list turns the columns round,
    // so both orders differ from the dataset's own.
    CopyGridSelection(&FRows.DataSet, {"2", "0"}, &fields);
    EXPECT_EQ(SystemClipboard().MimeData()->text(),
              Text(u"note\tid\r\nnul\0in\t-9223372036854775808\r\na,b\t1\r\n"sv));
    // Here the NUL and the comma both force quotes, giving "nul\0in" and "a,b" in quotes, while
    // the tab-separated text above leaves the same two values bare.
    EXPECT_EQ(Form(CF_CSV),
              QByteArray("\xff\xfe") +
                  Utf16(Text(u"note,id\r\n\"nul\0in\",-9223372036854775808\r\n\"a,b\",1\r\n"sv)));
    EXPECT_EQ(
        Form(CF_JSON_DATASET),
        QByteArray(
            R"({"columns":[{"name":"note","type":"text","size":0},{"name":"id","type":"integer","size":0}],)"
            R"("rows":[{"note":"nul\u0000in","id":-9223372036854775808},{"note":"a,b","id":1}]})"));
}

TEST(GridCopyEmpty, EmptyDataSetGivesTheHeaderLinesOnly)
{
    TModuleScope modules{DlDataSetModules(), {"Kiv.SQLite3.DataTypes.Storage", "Kiv.Data.DateTime"}};
    // A row count of 0 gives a dataset that has fields but no records.
    TRowsDataSet dataSet({{"n", ftInteger}, {"t", ftWideString, 9}}, 0);
    dataSet.Open();
    CopyGridSelection(&dataSet, {}, nullptr);
    EXPECT_EQ(SystemClipboard().MimeData()->text(), QStringLiteral("n\tt\r\n"));
    EXPECT_EQ(Form(CF_CSV), QByteArray("\xff\xfe") + Utf16(QStringLiteral("n,t\r\n")));
    // This form quotes the column names too, where plain CSV above writes them bare.
    EXPECT_EQ(Form(CF_CSV_BINARY_QUOTED), QByteArray("\xff\xfe") + Utf16(QStringLiteral("\"n\",\"t\"\r\n")));
    // The columns are described even without rows; the size 9 is the width given to field t.
    EXPECT_EQ(
        Form(CF_JSON_DATASET),
        QByteArray(
            R"({"columns":[{"name":"n","type":"integer","size":0},{"name":"t","type":"text","size":9}],)"
            R"("rows":[]})"));
}

// A field list naming a missing field fails before any form is made: the clipboard keeps
// its content, and the controls and the cursor are back.
TEST_F(GridCopy, MissingFieldIsRefusedAndLeavesTheClipboardAlone)
{
    // The valid name comes first, so a copy that wrote fields before checking the whole list would
    // show up in the clipboard checks below.
    const QStringList fields{QStringLiteral("id"), QStringLiteral("nope")};
    try {
        CopyGridSelection(&FRows.DataSet, {}, &fields);
        ADD_FAILURE() << "nothing raised";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Field 'nope' not found"));
    }
    EXPECT_EQ(SystemClipboard().MimeData()->formats(), QStringList{Marker});
    EXPECT_EQ(Form(Marker), QByteArray("sentinel"));
    EXPECT_FALSE(FRows.DataSet.ControlsDisabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The system module is declared first, so the class lookup is running before the carrier's module
// starts and is still there when that module stops.
class ObjectTransfer : public ::testing::Test
{
protected:
    void SetUp() override { PutSentinel(); }
    TModuleScope FSystem{KivSystemModules(), {"Kiv.System.Rtti"}};
    TModuleScope FData{DlDataSetModules(), {"Kiv.ClipObjects"}};
    const QString FFormat = ClipFormatMimeType(QStringLiteral("KIV_LIST_TClipObjects"));
};

TEST_F(ObjectTransfer, CarrierRoundTripsThroughTheClipboard)
{
    TClipObjects source;
    // The repeated name and the unsorted order show that the list is carried as it is, neither
    // sorted nor stripped of duplicates.
    source.SetItems({QStringLiteral("orders"), QStringLiteral("Order Lines"), QStringLiteral("orders")});
    source.SetDatabaseAlias(QStringLiteral("shop \u6771"));
    CopyClipObjects(FFormat, source);
    EXPECT_EQ(SystemClipboard().MimeData()->formats(), QStringList{FFormat});

    TOwned<TClipObjects> read;
    ASSERT_TRUE(PasteClipObjects(FFormat, read));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Items(), source.Items());
    EXPECT_EQ(read->DatabaseAlias(), source.DatabaseAlias());
}

TEST_F(ObjectTransfer, NoDataInTheFormatLeavesTheOutputUntouched)
{
    // The output starts with an object in it, so "untouched" can be checked by comparing the
    // pointer. The clipboard holds only the sentinel, so the wanted format is absent.
    TOwned<TClipObjects> read(new TClipObjects);
    TClipObjects* before = read.get();
    EXPECT_FALSE(PasteClipObjects(FFormat, read));
    EXPECT_EQ(read.get(), before);
}

TEST_F(ObjectTransfer, EmptyBlockGivesNoCarrier)
{
    // A block that is present but empty answers true and clears the output, unlike an absent
    // format, which answers false and leaves the output alone.
    PutClipboardBytes(FFormat, QByteArray());
    TOwned<TClipObjects> read(new TClipObjects);
    EXPECT_TRUE(PasteClipObjects(FFormat, read));
    EXPECT_EQ(read, nullptr);
}

struct TForeignCase
{
    const char* Name;
    QByteArray Bytes;
    const char* Message;
};

// Lets googletest print the case by its name instead of dumping the bytes of the struct.
void PrintTo(const TForeignCase& c, std::ostream* os)
{
    *os << c.Name;
}

class ObjectTransferForeignData : public ObjectTransfer, public ::testing::WithParamInterface<TForeignCase>
{};

// Bytes another program put under our type are refused with a clear message; the output
// and the clipboard stay as they were.
TEST_P(ObjectTransferForeignData, IsRefusedAndChangesNothing)
{
    PutClipboardBytes(FFormat, GetParam().Bytes);
    TOwned<TClipObjects> read(new TClipObjects);
    TClipObjects* before = read.get();
    try {
        (void)PasteClipObjects(FFormat, read);
        // Reached only when the paste raises nothing, which would otherwise let the test pass
        // without checking a message.
        ADD_FAILURE() << "nothing raised";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8(GetParam().Message));
    }
    EXPECT_EQ(read.get(), before);
    EXPECT_EQ(Form(FFormat), GetParam().Bytes);
}

// The first two blocks are not JSON at all, the third is JSON naming another class, and the fourth
// names the right class but has a number where the list belongs. Each stage of reading thus has
// its own message. The length 10 keeps the two NULs that end the binary block.
const TForeignCase ForeignCases[] = {
    {"PlainText", "orders\r\ncustomers", "The clipboard holds no copied objects"},
    {"Binary", QByteArray("\x89PNG\r\n\x1a\n\0\0", 10), "The clipboard holds no copied objects"},
    {"OtherClass", R"({"Type":"TDLTypeMappings","Value":{}})", "Class type mismatch in JSONToObject"},
    {"ItemsNotAList", R"({"Type":"TClipObjects","Value":{"Items":5}})", "Invalid class typecast"},
};
INSTANTIATE_TEST_SUITE_P(Cases, ObjectTransferForeignData, ::testing::ValuesIn(ForeignCases));

// --- Copy, then paste back from the forms this program reads ------------------------------

// Texts the plain-text forms cannot carry (they hold "[INVALID_DATA]" there) and others
// that need care: each comes back exactly from every CSV form and the paste's own reading
// of it (encoding, delimiter and decimal separator detected, then imported).
const std::optional<QString> RoundTripTexts[] = {
    QStringLiteral("line one\r\nline two"),
    QStringLiteral("tab\there\tand there"),
    QStringLiteral("lone LF\nand lone CR\rinside"),
    QString::fromUtf8("\u0436\u6771 \xF0\x9F\x98\x80 Zo\u00eb"),
    QString(),
    std::nullopt,
    QStringLiteral("say \"hi\", then \"\"bye\"\""),
    QStringLiteral("  blanks around  "),
    QStringLiteral("ends in a break\r\n"),
    QStringLiteral("1,5"),
};

// The parameter is the form's place in ClipFormatNames.
class GridCopyPasteBack : public ::testing::TestWithParam<std::size_t>
{
protected:
    // The paste finds a form's encoding with the program's charset detector.
    TModuleScope FEncoding{KivSystemModules(), {"Kiv.System.Encoding", "Kiv.System.Encoding.Uchardet"}};
    // Declared after the encoding modules, so these stop first when the fixture is destroyed.
    TModuleScope FModules{DlDataSetModules(),
                          {"Kiv.SQLite3.DataTypes.Storage", "Kiv.Data.DateTime", "Kiv.Data.Blobs"}};
};

TEST_P(GridCopyPasteBack, GivesEveryTextBackExactly)
{
    // Taken from the table, so adding a text there also adds its row here.
    constexpr int Rows = int(std::size(RoundTripTexts));
    TRowsDataSet source({{"n", ftInteger}, {"t", ftWideMemo}}, Rows);
    source.Open();
    for (const std::optional<QString>& text : RoundTripTexts) {
        source.Edit();
        // The number gives each row a filled value, even the one whose text stays NULL.
        source.FieldByName(QStringLiteral("n"))->SetAsInteger(source.RecNo());
        if (text)
            source.FieldByName(QStringLiteral("t"))->SetAsString(*text);
        source.Post();
        source.Next();
    }
    CopyGridSelection(&source, {}, nullptr);
    // The buffer below reads this array in place, so it must stay alive and unchanged until the
    // import is done.
    QByteArray bytes = Form(QString(ClipFormatNames[GetParam()].MimeType));
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    const TEncoding encoding = DetectBytesEncoding(bytes);
    const QChar delimiter = DetectDelimiter(stream, &encoding);
    // Each detection reads from the stream, so it is sent back to the start before the next
    // reader; otherwise that one would miss the beginning.
    stream.seek(0);
    const QChar decimal = DetectDecimalSeparator(stream, &encoding, delimiter, true);
    stream.seek(0);
    TDLMemDataSet pasted;
    TTextImportResult result;
    TextToMemDataSet(pasted, stream, encoding, delimiter, decimal, &result);
    // Stops here on a wrong count, since the loop below steps through one record per text. The
    // message shows what was detected and what the importer complained of.
    ASSERT_EQ(pasted.RecordCount(), Rows)
        << "delimiter " << int(delimiter.unicode()) << ", imported " << result.Imported << ", "
        << result.Messages.join(u'|').toStdString() << "\n"
        << encoding.GetString(bytes).toStdString();
    // The walk starts wherever the import left the cursor, so it also requires that to be the
    // first record.
    TField* t = pasted.FieldByName(QStringLiteral("t"));
    for (const std::optional<QString>& text : RoundTripTexts) {
        SCOPED_TRACE(pasted.RecNo());
        if (text) {
            // The empty text must come back as a value and the missing one as NULL; comparing
            // strings alone would not tell them apart.
            EXPECT_FALSE(t->IsNull());
            EXPECT_EQ(t->AsString(), *text);
        } else {
            EXPECT_TRUE(t->IsNull());
        }
        pasted.Next();
    }
}

// The values are indexes into ClipFormatNames, so reordering that table changes which form each
// test pastes.
INSTANTIATE_TEST_SUITE_P(Forms, GridCopyPasteBack,
                         ::testing::Values(std::size_t(2), std::size_t(1), std::size_t(0)),
                         [](const auto& info) {
                             std::string name = ClipFormatNames[info.param].Name.toString().toStdString();
                             // Googletest allows only letters, digits and underscores in these
                             // names, so the blanks are taken out.
                             std::erase(name, ' ');
                             return name;
                         });

} // namespace
