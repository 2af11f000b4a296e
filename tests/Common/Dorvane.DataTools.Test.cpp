// The text forms of results on real files: both layouts as whole texts, the cell texts of
// blobs and NULLs, the limit, progress, and a read error in the middle of a result.

#include "Dorvane.DataTools.h"

#include "Kiv.UI.Modules.h"

#include "Kiv.Data.Fields.h"

#include "SQLDataSetTestSupport.h"

#include <QImage>
#include <QBuffer>

#include <gtest/gtest.h>

namespace {

// Gives each test its own connection to a database file. A test runs SQL through that connection,
// opens a dataset over a query and compares the lines written from it.
class DataToolsTest : public SQLDataSetBase
{
protected:
    void SetUp() override
    {
        FDriver = EngineDriver(SystemEngine);
        // The driver has to be checked before a connection is made from it; skipping here leaves
        // FOwn empty.
        if (!FDriver)
            GTEST_SKIP() << "libsqlite3.so.0 cannot be loaded here";
        FOwn = NewConnection(FDriver, Path(QStringLiteral("text.db")));
        FOwn->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
    }

    // An open dataset over sql on the own file.
    TOwned<TDLSQLDataSet> Open(const QString& sql)
    {
        TOwned<TDLSQLDataSet> ds(new TDLSQLDataSet);
        ds->SetDatabase(FOwn.get());
        ds->SetSQLStr(sql);
        // Set before opening, so that no count runs beside the reads a test makes. The connection
        // and the SQL must also be in place by then.
        ds->SetBackgroundRecordCounting(false);
        ds->Open();
        return ds;
    }

    QStringList Write(TDataSet* ds, bool byRecords, std::int64_t limit = 1 << 30,
                      const TDataToolsProgress& progress = {})
    {
        // The list starts with a stale line, so each expected result also proves that the writer
        // clears it first, even for a null or closed dataset. The default limit of 1 << 30 bytes
        // is far above what these tests produce.
        QStringList lines{QStringLiteral("left over")};
        WriteResultsAsText(ds, lines, limit, progress, byRecords);
        return lines;
    }

    TOwned<TDLSQLiteDatabase> FOwn;
};

// The values differ in length on purpose: 1 and 22 show the alignment of numbers, and Ann and Bo
// are both shorter than the header "name".
const QString PeopleSQL = QStringLiteral("create table p(id integer, name text);"
                                         "insert into p values (1, 'Ann'), (22, 'Bo');");

// A column is as wide as its longest header or cell, here 2 and 4, and every column is followed by
// one space, the last one too. So 22 and Bo give "22", a space, "Bo" padded to 4 and a final
// space, 8 characters in all.
TEST_F(DataToolsTest, TableLayoutPadsEveryColumnAndRightAlignsNumbers)
{
    FOwn->Execute(PeopleSQL);
    auto ds = Open(QStringLiteral("select * from p"));
    EXPECT_EQ(Write(ds.get(), false),
              (QStringList{"id name ", "-- ---- ", " 1 Ann  ", "22 Bo   "}));
    EXPECT_EQ(ds->RecNo(), 1) << "the dataset goes back to its first record";
    EXPECT_FALSE(ds->ControlsDisabled());
}

TEST_F(DataToolsTest, RecordLayoutGivesABlockPerRecord)
{
    FOwn->Execute(PeopleSQL);
    auto ds = Open(QStringLiteral("select * from p"));
    // The 6 characters of "-[ 1 ]" and 54 dashes make a line of 60. Labels are padded to the
    // longest name plus two spaces, so every value starts at the seventh character, numbers
    // included.
    const QString head1 = QStringLiteral("-[ 1 ]") + QString(54, u'-');
    const QString head2 = QStringLiteral("-[ 2 ]") + QString(54, u'-');
    EXPECT_EQ(Write(ds.get(), true),
              (QStringList{head1, "id    1", "name  Ann", head2, "id    22", "name  Bo"}));
}

TEST_F(DataToolsTest, ClosedOrMissingDataSetGivesNoText)
{
    FOwn->Execute(PeopleSQL);
    auto ds = Open(QStringLiteral("select * from p"));
    ds->Close();
    EXPECT_TRUE(Write(ds.get(), false).isEmpty());
    EXPECT_TRUE(Write(nullptr, true).isEmpty());
}

// The table layout takes its widths from the headers alone when there are no rows. The record
// layout has no header of its own and so writes nothing.
TEST_F(DataToolsTest, EmptyResultGivesHeadersInTableLayoutAndNothingInRecords)
{
    FOwn->Execute(PeopleSQL);
    auto ds = Open(QStringLiteral("select * from p where id < 0"));
    EXPECT_EQ(Write(ds.get(), false), (QStringList{"id name ", "-- ---- "}));
    EXPECT_TRUE(Write(ds.get(), true).isEmpty());
}

TEST_F(DataToolsTest, HiddenFieldsAppearInNeitherLayout)
{
    FOwn->Execute(PeopleSQL);
    auto ds = Open(QStringLiteral("select id, name, 'x' as secret from p"));
    // Visibility is changed after opening, and the field keeps its place in the dataset; only the
    // output leaves it out.
    ds->FieldByName(QStringLiteral("secret"))->SetVisible(false);
    EXPECT_EQ(Write(ds.get(), false), (QStringList{"id name ", "-- ---- ", " 1 Ann  ", "22 Bo   "}));
    for (const QString& line : Write(ds.get(), true))
        EXPECT_FALSE(line.contains(QStringLiteral("secret"))) << line.toStdString();
}

TEST_F(DataToolsTest, LongAndMultiLineTextsAreCutInTablesAndWholeInRecords)
{
    // Each of these letters takes two bytes in UTF-8, so a cut that counted bytes would show up
    // here.
    const QString longText = QString(200, u'\u00e9');
    FOwn->Execute(QStringLiteral("create table t(name text); insert into t values ('%1'), ('first\nsecond');")
                      .arg(longText));
    auto ds = Open(QStringLiteral("select * from t"));
    const QStringList table = Write(ds.get(), false);
    ASSERT_EQ(table.size(), 4);
    // A table column stops at 60 characters: 57 of the text, three dots, then the usual separating
    // space. In the next row the line break becomes a space, which keeps one record on one line.
    EXPECT_EQ(table[2], longText.left(57) + QStringLiteral("... "));
    EXPECT_EQ(table[3], QStringLiteral("first second").leftJustified(60) + u' ');
    const QStringList records = Write(ds.get(), true);
    // Five lines are two block heads, one line for the long text and two for the broken one. The
    // continuation is indented by six, the label width of 4 plus the two spaces, so it lines up
    // with the value above.
    ASSERT_EQ(records.size(), 5);
    EXPECT_EQ(records[1], QStringLiteral("name  ") + longText);
    EXPECT_EQ(records[3], QStringLiteral("name  first"));
    EXPECT_EQ(records[4], QStringLiteral("      second"));
}

TEST_F(DataToolsTest, EmptyValueLeavesTheLabelAloneInRecords)
{
    FOwn->Execute(QStringLiteral("create table t(name text, id integer); insert into t values ('', 5);"));
    auto ds = Open(QStringLiteral("select * from t"));
    const QStringList records = Write(ds.get(), true);
    ASSERT_EQ(records.size(), 3);
    // The padding after the label is dropped when no value follows, while the other label is still
    // padded to the width of "name".
    EXPECT_EQ(records[1], QStringLiteral("name"));
    EXPECT_EQ(records[2], QStringLiteral("id    5"));
}

// A limit of 1 byte is exceeded by the first record, yet that record is written in full. Two empty
// lines and the message follow, and the second record is missing in both layouts.
TEST_F(DataToolsTest, LimitKeepsTheFirstRecordAndSaysWhy)
{
    FOwn->Execute(PeopleSQL);
    auto ds = Open(QStringLiteral("select * from p"));
    const QString message = QStringLiteral("Could not load all records: memory limit of 1 bytes reached.");
    EXPECT_EQ(Write(ds.get(), false, 1), (QStringList{"id name ", "-- ---- ", " 1 Ann  ", "", "", message}));
    const QStringList records = Write(ds.get(), true, 1);
    EXPECT_EQ(records, (QStringList{QStringLiteral("-[ 1 ]") + QString(54, u'-'), "id    1", "name  Ann", "",
                                    "", message}));
}

TEST_F(DataToolsTest, ProgressIsToldEvery314Records)
{
    FOwn->Execute(QStringLiteral("create table n(id integer primary key);"
                                 "with recursive c(x) as (select 1 union all select x + 1 from c where x < 700) "
                                 "insert into n select x from c;"));
    auto ds = Open(QStringLiteral("select * from n"));
    QStringList told;
    const auto progress = [&told](const QString& message) { told.append(message); };
    // The table layout reads the rows twice, first to measure the widths and then to write, so it
    // reports two series. With 700 records the steps fall at 314 and 628; the next, 942, is never
    // reached, and the closing message gives the real total.
    Write(ds.get(), false, 1 << 30, progress);
    EXPECT_EQ(told, (QStringList{"Scanning 314 records...", "Scanning 628 records...", "Generating 0 records...",
                                 "Generating 314 records...", "Generating 628 records...",
                                 "Generated 700 records..."}));
    told.clear();
    // Record blocks need no measuring pass, so there are no scanning messages and no step at 0.
    Write(ds.get(), true, 1 << 30, progress);
    EXPECT_EQ(told, (QStringList{"Generating 314 records...", "Generating 628 records...",
                                 "Generated 700 records..."}));
}

TEST_F(DataToolsTest, ReadErrorReachesTheCallerWithControlsEnabled)
{
    // The engine raises while stepping to the failing row, long after the first page.
    auto ds = Open(QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c where x < 5000) "
                                  "select x, case when x = 4000 then json('not json') else 'ok' end as v from c"));
    QStringList lines;
    // The first 3999 rows are good, so the exception arrives while the writer is in the middle of
    // its loop. It must pass through to the caller, and the controls must be switched on again on
    // that path too.
    EXPECT_THROW(WriteResultsAsText(ds.get(), lines, 1 << 30, {}, false), std::exception);
    EXPECT_FALSE(ds->ControlsDisabled());
}

// --- Cell texts -------------------------------------------------------------------------

struct TCellCase
{
    // Becomes part of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* Name;
    const char* Value; // an SQL expression
    const char* Text;  // the table layout's cell
};

// The sizes count bytes, two hex digits each: the five pairs of the Zip case give 5.
// ShortOfASignature holds only the first three of those bytes, which shows that a partial match
// stays a plain blob.
const TCellCase CellCases[] = {
    {"Null", "NULL", "(null)"},
    {"EmptyBlob", "x''", "(blob, 0 bytes)"},
    {"Gzip", "x'1F8B'", "(GZIP, 2 bytes)"},
    {"Pdf", "x'255044462D312E34'", "(PDF, 8 bytes)"},
    {"Zip", "x'504B0304FF'", "(ZIP, 5 bytes)"},
    {"SQLiteFile", "x'53514C69746520666F726D61742033000010'", "(SQLite database, 18 bytes)"},
    {"Rtf", "x'7B5C727466315C'", "(RTF, 7 bytes)"},
    {"Mp3", "x'494433'", "(MP3, 3 bytes)"},
    {"ShortOfASignature", "x'504B03'", "(blob, 3 bytes)"},
    {"Other", "x'00010203'", "(blob, 4 bytes)"},
};

class CellTextTable : public DataToolsTest, public ::testing::WithParamInterface<TCellCase>
{};

// The expression is pasted into the insert, so NULL and blob literals both arrive as the engine
// evaluates them. Each case runs on a new fixture object, and the text must be the same for both
// values of the second argument.
TEST_P(CellTextTable, NamesKindAndSize)
{
    const TCellCase& c = GetParam();
    FOwn->Execute(QStringLiteral("create table b(v blob); insert into b values (%1);").arg(QString::fromLatin1(c.Value)));
    auto ds = Open(QStringLiteral("select v from b"));
    TField* field = ds->FieldByName(QStringLiteral("v"));
    EXPECT_EQ(FieldDisplayText(field, 0), QString::fromUtf8(c.Text));
    EXPECT_EQ(FieldDisplayText(field, 1), QString::fromUtf8(c.Text));
}

// The generator names each case by its Name field, so a failure ends in "/Gzip" instead of an
// index.
INSTANTIATE_TEST_SUITE_P(Cases, CellTextTable, ::testing::ValuesIn(CellCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(BlobKindText, PartOfAValueIsJustABlob)
{
    // With false the bytes count as only a part of the value, so neither a kind nor a size is
    // given, although the same bytes are named GZIP when they are complete.
    EXPECT_EQ(BlobKindText(QByteArray("\x1F\x8B", 2), false), QStringLiteral("(blob)"));
    EXPECT_EQ(BlobKindText(QByteArray(), true), QStringLiteral("(blob, 0 bytes)"));
}

class ImageServiceTest : public DataToolsTest
{
    // Held only for its lifetime: the image module is up for these tests alone and goes down
    // before the base fixture's members are destroyed.
    TModuleScope FImages{KivUIModules(), {"Kiv.UI.ImageTools"}};
};

TEST_F(ImageServiceTest, PicturesAreNamedByTheImageService)
{
    QImage image(4, 4, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so it is filled before encoding. The expected size is
    // read from the encoded bytes because the encoder decides it.
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    EXPECT_EQ(BlobKindText(png, true), QStringLiteral("(PNG, %1 bytes)").arg(png.size()));
    EXPECT_EQ(SniffBlobKind(QByteArray("\x1F\x8B", 2)), QStringLiteral("GZIP"));
}

// No image module scope is held here, so picture bytes that match no built-in signature give a
// null string, just as empty input does.
TEST(SniffBlobKind, NoBytesNoKindAndNoServiceNoPicture)
{
    EXPECT_EQ(SniffBlobKind(QByteArray()), QString());
    EXPECT_EQ(SniffBlobKind(QByteArray::fromHex("89504E470D0A1A0A0000000D49484452")), QString());
}

// --- Types and the table of strings --------------------------------------------------------

TEST(IsRightAlignedFieldType, NumbersOfTheClassicKindsOnly)
{
    for (TFieldType type : {ftSmallint, ftInteger, ftWord, ftFloat, ftCurrency, ftBCD, ftAutoInc, ftLargeint,
                            ftFMTBcd})
        EXPECT_TRUE(IsRightAlignedFieldType(type)) << int(type);
    // The first five are numeric as well but still count as left-aligned; a numeric type is not
    // right-aligned unless it is in the list above.
    for (TFieldType type : {ftLongWord, ftShortint, ftByte, ftExtended, ftSingle, ftString, ftWideString,
                            ftMemo, ftBlob, ftDateTime, ftBoolean})
        EXPECT_FALSE(IsRightAlignedFieldType(type)) << int(type);
}

TEST(DataSetData, RowsGrowToTheCellSetAndBadCellsAreRefused)
{
    TDataSetData data(2);
    // The column comes first, then the row: writing row 2 of an empty table makes rows 0 to 2, and
    // the cells in between read as null strings.
    data.SetValues(1, 2, QStringLiteral("x"));
    EXPECT_EQ(data.RowCount(), 3);
    EXPECT_EQ(data.GetValues(0, 0), QString());
    EXPECT_EQ(data.GetValues(1, 2), QStringLiteral("x"));
    // Columns are fixed at construction, so with two of them index 2 is refused. Rows grow only by
    // writing: reading row 3 of 3 is refused instead of adding one.
    EXPECT_THROW(data.SetValues(2, 0, {}), EAssertionFailed);
    EXPECT_THROW(data.SetValues(0, -1, {}), EAssertionFailed);
    EXPECT_THROW((void)data.GetValues(0, 3), EAssertionFailed);
    EXPECT_EQ(DashLine(3), QStringLiteral("---"));
}

} // namespace
