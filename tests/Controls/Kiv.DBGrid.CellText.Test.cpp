/*
 * Checks the decisions behind a grid cell: how much of a text is shown, which strings count as
 * links and which may open, what label or owner text replaces a value, which picture format the
 * bytes hold and which editor the cell gets. Several groups run tables of cases over free
 * functions, with an in-memory dataset supplying fields where one is needed. CellsOnEngine then
 * combines these functions on a real SQLite table, reading other records through a read scope
 * while the cursor stays put. Its SetUp changes a process-wide blob limit, which its TearDown sets
 * again.
 */
#include "Kiv.DBGrid.CellText.h"

#include "DataEventLog.h"
#include "SQLDataSetTestSupport.h"

#include "Kiv.Data.Blobs.h"
#include "Kiv.DataSet.ReadScope.h"
#include "Kiv.MemDataSet.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// --- Cut texts -----------------------------------------------------------------------------

struct TCutCase
{
    // Doubles as the suffix of the test's name, so it has to be unique and made of letters, digits
    // and underscores only.
    const char* Name;
    QString Text;
    // Characters kept before the mark; 0 or less turns cutting off.
    int Limit;
    QString Shown;
};

// Without this overload GoogleTest would dump the raw bytes of the struct as the parameter's
// value.
void PrintTo(const TCutCase& c, std::ostream* os)
{
    *os << c.Name;
}

// Objects at namespace scope are initialized from top to bottom within a source file, so these two
// must stay above CutCases, which is built from them.
const QString Long5000(5000, u'x');
const QString Exact1024(1024, u'x');

// Text above the limit is cut unless a blank, a CR and an LF all occur and one of them stands
// within it. With a limit of 1024, a blank at index 1023, the 1024th character, keeps the whole
// text; at index 1024 it no longer does. A cut keeps exactly 1024 characters and then adds the
// five of "(...)", so 1029 are shown.
const TCutCase CutCases[] = {
    {"LongWithoutBlank", Long5000, 1024, Long5000.left(1024) + u"(...)"_qs},
    {"ExactlyTheLimit", Exact1024, 1024, Exact1024},
    {"OneOver", Exact1024 + u'y', 1024, Exact1024 + u"(...)"_qs},
    {"NoLimit", Long5000, 0, Long5000},
    {"NegativeLimit", Long5000, -1, Long5000},
    // The first blank, CR and LF all beyond the limit: cut.
    {"BreaksLate", Long5000.left(2000) + u" \r\n"_qs + Long5000.left(100), 1024,
     Long5000.left(1024) + u"(...)"_qs},
    // The first of them the last character within the limit: shown whole; one further: cut.
    {"BreakAtTheLimit", Long5000.left(1023) + u' ' + Long5000 + u"\r\n"_qs, 1024,
     Long5000.left(1023) + u' ' + Long5000 + u"\r\n"_qs},
    {"BreakJustBeyond", Long5000.left(1024) + u' ' + Long5000 + u"\r\n"_qs, 1024,
     Long5000.left(1024) + u"(...)"_qs},
    // All three occur, one within the limit: shown whole.
    {"AllThreeOneEarly", u"a b"_qs + Long5000 + u"\r\n"_qs, 1024, u"a b"_qs + Long5000 + u"\r\n"_qs},
    // A blank early but no line break: cut.
    {"BlankEarlyOnly", u"a b"_qs + Long5000, 1024, (u"a b"_qs + Long5000).left(1024) + u"(...)"_qs},
    {"LineBreakEarlyOnly", u"a\nb"_qs + Long5000, 1024, (u"a\nb"_qs + Long5000).left(1024) + u"(...)"_qs},
};

class CutCellTextTest : public ::testing::TestWithParam<TCutCase>
{};

TEST_P(CutCellTextTest, CutsAtTheLimitUnlessExempt)
{
    EXPECT_EQ(CutCellText(GetParam().Text, GetParam().Limit), GetParam().Shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, CutCellTextTest, ::testing::ValuesIn(CutCases),
                         [](const ::testing::TestParamInfo<TCutCase>& info) { return info.param.Name; });

// Of the values tried, -1 alone is replaced by the second argument. 0 comes back as 0, which
// CutCellText takes as no limit, and -5 also passes through unchanged.
TEST(GridLimit, MinusOneTakesTheProcessWideValue)
{
    EXPECT_EQ(EffectiveGridLimit(-1, 1024), 1024);
    EXPECT_EQ(EffectiveGridLimit(0, 1024), 0);
    EXPECT_EQ(EffectiveGridLimit(200, 1024), 200);
    EXPECT_EQ(EffectiveGridLimit(-5, 1024), -5);
}

// --- Links -----------------------------------------------------------------------------------

struct TLinkCase
{
    const char* Text;
    // Tells only whether the text is recognized as a link; whether it may be opened is decided
    // separately.
    bool Link;
    const char* Opens; // "" when it may not be opened
};

class LinkTest : public ::testing::TestWithParam<TLinkCase>
{};

TEST_P(LinkTest, DetectsLinksAndOpensOnlyWebAndMail)
{
    const QString text = QString::fromUtf8(GetParam().Text);
    EXPECT_EQ(IsLinkText(text), GetParam().Link);
    EXPECT_EQ(OpenableLinkUrl(text).toString(), QString::fromUtf8(GetParam().Opens));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkTest,
    ::testing::Values(TLinkCase{"", false, ""}, TLinkCase{"12345", false, ""},
                      TLinkCase{"http://example.org/a", true, "http://example.org/a"},
                      TLinkCase{"HTTPS://Example.org", true, "https://example.org"},
                      TLinkCase{"www.example.org", true, "http://www.example.org"},
                      TLinkCase{"mailto:someone@example.org", true, "mailto:someone@example.org"},
                      TLinkCase{"\\\\server\\share", true, ""}, TLinkCase{"file:///etc/passwd", true, ""},
                      TLinkCase{"callto:12345", true, ""}, TLinkCase{"notes:x", true, ""},
                      TLinkCase{"ftp://example.org", true, ""}, TLinkCase{"javascript://x", true, ""},
                      TLinkCase{"see MAILTO:x", true, ""}));

// --- Display texts ---------------------------------------------------------------------------

class CellDisplayText : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeDataLayerFieldClasses();
        FData.FieldDefs().Add(QStringLiteral("text"), ftWideString, 20);
        FData.FieldDefs().Add(QStringLiteral("data"), ftBlob);
        FData.Open();
    }
    TField* F(const char* name) { return FData.FieldByName(QString::fromLatin1(name)); }
    TDLMemDataSet FData;
    // The 10 is the text limit, kept small so that short literals already get cut.
    TCellTextContext FContext{nullptr, NullCellLabel, 10, {}};
};

TEST_F(CellDisplayText, ShowsLabelsOwnerTextsAndCutsLongOnes)
{
    // Bytes give the blob label even in the text field, so the value counts here and not just the
    // field's type. Null and empty values likewise win over the "x" passed as the field's text.
    const TVariant bytes = TVariant::FromBytes(QByteArray("\x01\x02", 2));
    EXPECT_EQ(GetCellDisplayText(FContext, F("text"), TVariant::Null(), QStringLiteral("x")), u"(null)"_qs);
    EXPECT_EQ(GetCellDisplayText(FContext, F("text"), TVariant(), QStringLiteral("x")), u"(null)"_qs);
    EXPECT_EQ(GetCellDisplayText(FContext, F("data"), bytes, QStringLiteral("x")), u"(blob)"_qs);
    EXPECT_EQ(GetCellDisplayText(FContext, F("text"), bytes, QStringLiteral("x")), u"(blob)"_qs);
    // A column without a field keeps its text, cut all the same.
    EXPECT_EQ(GetCellDisplayText(FContext, nullptr, bytes, QStringLiteral("abcdefghijkl")),
              u"abcdefghij(...)"_qs);
    EXPECT_EQ(
        GetCellDisplayText(FContext, F("text"), TVariant(QStringLiteral("v")), QStringLiteral("abcdefghijk")),
        u"abcdefghij(...)"_qs);
    // An empty label is used as it stands; the cell does not fall back to "x".
    FContext.NullText.clear();
    EXPECT_EQ(GetCellDisplayText(FContext, F("text"), TVariant::Null(), QStringLiteral("x")), u""_qs);
    QString asked;
    // The owner's text is held to the limit like others: of its 14 characters the first 10 remain,
    // ending in the t of true. The recorded needText shows that this path asks for a finished
    // text.
    FContext.OnGetBlobDisplayText = [&asked](QObject*, TField* field, const TVariant&, bool needText,
                                             QString& text, bool& handled) {
        asked = field->FieldName() + (needText ? u"+text"_qs : u"-text"_qs);
        text = QStringLiteral("{\"json\": true}");
        handled = true;
    };
    EXPECT_EQ(GetCellDisplayText(FContext, F("data"), bytes, QString()), u"{\"json\": t(...)"_qs);
    EXPECT_EQ(asked, u"data+text"_qs);
}

TEST_F(CellDisplayText, AnOwnerThatFailsLeavesTheTextReached)
{
    // The exception does not reach the caller. The text passed in stays as the result, and the
    // "(blob)" label is not put in its place.
    FContext.OnGetBlobDisplayText = [](QObject*, TField*, const TVariant&, bool, QString&, bool&) {
        throw std::runtime_error("owner failed");
    };
    EXPECT_EQ(
        GetCellDisplayText(FContext, F("data"), TVariant::FromBytes(QByteArray("a")), QStringLiteral("kept")),
        u"kept"_qs);
}

TEST_F(CellDisplayText, BlobCellTextAsksTheOwnerFirst)
{
    // The appended record starts with an empty blob, which gives no text; the label appears only
    // once bytes are set. A text field or a null field gives no text either.
    FData.Append();
    EXPECT_EQ(BlobCellText(FContext, F("data")), QString());
    F("data")->SetAsBytes(QByteArray("abc"));
    EXPECT_EQ(BlobCellText(FContext, F("data")), u"(blob)"_qs);
    EXPECT_EQ(BlobCellText(FContext, F("text")), QString());
    EXPECT_EQ(BlobCellText(FContext, nullptr), QString());
    FContext.OnGetBlobDisplayText = [](QObject*, TField*, const TVariant& value, bool, QString& text,
                                       bool& handled) {
        text = QString::fromLatin1(value.AsBytes());
        handled = true;
    };
    EXPECT_EQ(BlobCellText(FContext, F("data")), u"abc"_qs);
    // The record was never posted, so this discards it.
    FData.Cancel();
}

// --- Pictures ---------------------------------------------------------------------------------

QByteArray Picture(const char* format, QSize size = {4, 3})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // The write fails when Qt has no writer for the format, and the empty result then stops
    // PictureTest at its assertion.
    return writer.write(image) ? bytes : QByteArray();
}

struct TPictureCase
{
    const char* Format;
    TCellPictureFormat Detected;
};

class PictureTest : public ::testing::TestWithParam<TPictureCase>
{};

// Qt reads GIF but writes none: a 1 x 1 picture as such files hold it.
const QByteArray TinyGif =
    QByteArray::fromHex("47494638396101000100800000000000ffffff21f90401000000002c00000000"
                        "010001000002024401003b");

TEST_P(PictureTest, TellsTheFormatFromTheFirstBytes)
{
    const char* format = GetParam().Format;
    if (!QImageReader::supportedImageFormats().contains(format))
        GTEST_SKIP() << format << " needs Qt's image-formats plugins (qt6-image-formats-plugins)";
    const bool gif = qstrcmp(format, "gif") == 0;
    const QByteArray bytes = gif ? TinyGif : Picture(format);
    ASSERT_FALSE(bytes.isEmpty());
    // Only the head is passed, so the format must be recognizable without the rest of the file.
    // The full bytes are decoded afterwards to show that the picture is readable too.
    EXPECT_EQ(DetectPictureFormat(bytes.left(PictureHeadSize)), GetParam().Detected);
    QImage image;
    EXPECT_TRUE(ReadCellPicture(bytes, image));
    EXPECT_EQ(image.size(), gif ? QSize(1, 1) : QSize(4, 3));
}

INSTANTIATE_TEST_SUITE_P(Formats, PictureTest,
                         ::testing::Values(TPictureCase{"png", TCellPictureFormat::Png},
                                           TPictureCase{"jpeg", TCellPictureFormat::Jpeg},
                                           TPictureCase{"gif", TCellPictureFormat::Gif},
                                           TPictureCase{"bmp", TCellPictureFormat::Bmp},
                                           TPictureCase{"ico", TCellPictureFormat::Ico},
                                           TPictureCase{"tiff", TCellPictureFormat::Tiff}),
                         [](const ::testing::TestParamInfo<TPictureCase>& info) {
                             return info.param.Format;
                         });

TEST(Pictures, BadBytesAreNoPictureAndNeverRaise)
{
    // The first 60 bytes still hold the PNG signature and header but not the complete pixel data,
    // so a recognizable start is not enough for a successful read.
    QByteArray truncated = Picture("png", {64, 64});
    truncated.truncate(60);
    // A header claiming a picture far beyond the readers' allocation limit.
    QByteArray huge = Picture("bmp");
    // A BMP header keeps the width at byte 18 and the height at byte 22, four bytes each with the
    // lowest first. Writing ff ff 00 into the lower three makes each 65535, as the fourth is
    // already 0 in a 4 x 3 picture. At four bytes a pixel that would need about 17 GB.
    huge[18] = '\xff';
    huge[19] = '\xff';
    huge[20] = '\x00';
    huge[22] = '\xff';
    huge[23] = '\xff';
    huge[24] = '\x00';
    for (const QByteArray& bytes :
         {QByteArray(), QByteArray("not a picture"), QByteArray(300, '\0'), truncated, huge}) {
        QImage image;
        EXPECT_FALSE(ReadCellPicture(bytes, image)) << bytes.left(16).toHex().toStdString();
        EXPECT_TRUE(image.isNull());
    }
    // These are only four of the six bytes of a GIF signature.
    EXPECT_EQ(DetectPictureFormat(QByteArray("GIF8")), TCellPictureFormat::None);
    EXPECT_EQ(DetectPictureFormat(QByteArray()), TCellPictureFormat::None);
}

// --- Editor choice ---------------------------------------------------------------------------

// Answers by signature as the image service does, so the choice is tested apart from Qt's
// plugins.
TCellPictureFormat BySignature(const QByteArray& head)
{
    // Two signatures are enough for the tests below, which use PNG and JPEG heads alone.
    if (head.startsWith("\x89PNG"))
        return TCellPictureFormat::Png;
    if (head.startsWith("\xff\xd8"))
        return TCellPictureFormat::Jpeg;
    // Any other head, an empty one included, counts as no picture.
    return TCellPictureFormat::None;
}

class EditorChoice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeDataLayerFieldClasses();
        // One field for each type the tests below ask about; only the wide string is given a size.
        for (const auto& [name, type] :
             {std::pair{"f", ftFloat}, std::pair{"l", ftLargeint}, std::pair{"c", ftCurrency},
              std::pair{"s", ftWideString}, std::pair{"m", ftWideMemo}, std::pair{"b", ftBoolean},
              std::pair{"img", ftBlob}})
            FData.FieldDefs().Add(QString::fromLatin1(name), type, type == ftWideString ? 20 : 0);
        FData.Open();
    }
    TField* F(const char* name) { return FData.FieldByName(QString::fromLatin1(name)); }
    TDLMemDataSet FData;
    TCellTextContext FContext;
};

TEST_F(EditorChoice, TextAndNumberCellsByTypeLinkAndStoredBlob)
{
    using K = TCellEditorKind;
    using R = TGridRowKind;
    struct TCase
    {
        R Row;
        const char* Field;
        // Facts the caller finds out beforehand. CellsOnEngine fills the first two from
        // HoldsBinaryValue and CellHoldsLink.
        bool Binary, Link, Hyperlinks, Button;
        K Kind;
    };
    // The cases fix which fact wins. The filter row comes before everything else, and in a record
    // stored bytes beat both the field's type and a link. A link leads to rich text only when
    // hyperlinks are on as well; with either one missing the cell stays plain text.
    const TCase cases[] = {
        {R::FilterRow, "s", false, false, false, false, K::Filter},
        {R::FilterRow, "f", true, false, false, false, K::Filter},
        {R::Record, "f", false, false, false, false, K::Number},
        {R::Record, "l", false, false, false, true, K::NumberButton},
        {R::Record, "c", false, false, false, false, K::Currency},
        {R::Record, "s", false, false, false, false, K::Text},
        {R::Record, "s", false, true, false, false, K::Text},
        {R::Record, "s", false, true, true, false, K::RichText},
        {R::Record, "m", false, true, true, false, K::RichText},
        {R::Record, "s", true, true, true, false, K::BlobLabel},
        {R::Record, "f", true, false, false, false, K::BlobLabel},
        // The new row holds nothing yet: its editor follows the type.
        {R::NewItemRow, "s", true, false, false, false, K::Text},
        {R::NewItemRow, "f", true, false, false, false, K::Number},
    };
    for (const TCase& c : cases) {
        const TTextCellFacts facts{c.Row, F(c.Field), c.Binary, c.Link, c.Hyperlinks, c.Button};
        EXPECT_EQ(GetTextCellProperties(facts), c.Kind)
            << c.Field << " row " << int(c.Row) << " binary " << c.Binary << " link " << c.Link;
    }
    // Without a field the result is plain text, even with all four flags set.
    EXPECT_EQ(GetTextCellProperties({R::Record, nullptr, true, true, true, true}), K::Text);
}

TEST_F(EditorChoice, BooleanCellsShowOddValuesAsReadOnlyText)
{
    using K = TCellEditorKind;
    EXPECT_EQ(GetBooleanCellProperties(TGridRowKind::Record, F("b"), false), K::NullableCheck);
    // The last argument marks a stored value that does not fit a boolean. CellsOnEngine takes it
    // from IsSuspiciousValue, with 'maybe' in a boolean column as its example. Such a value is
    // shown as text in a record, while the filter and new rows ignore the flag.
    EXPECT_EQ(GetBooleanCellProperties(TGridRowKind::Record, F("b"), true), K::BlobText);
    EXPECT_EQ(GetBooleanCellProperties(TGridRowKind::FilterRow, F("b"), true), K::ColumnDefault);
    EXPECT_EQ(GetBooleanCellProperties(TGridRowKind::NewItemRow, F("b"), true), K::ColumnDefault);
    // Once the field is required, the check box that allows null gives way to the column's default
    // editor.
    F("b")->SetRequired(true);
    EXPECT_EQ(GetBooleanCellProperties(TGridRowKind::Record, F("b"), false), K::ColumnDefault);
}

TEST_F(EditorChoice, BlobCellsByValueSizeAndSignature)
{
    using K = TCellEditorKind;
    // Eight signature bytes and 100 of filler make 108. That is above a limit of 100 and exactly
    // at a limit of png.size(), so the two limit cases show that the limit itself is still
    // allowed. The filler is no real picture data, which does not matter because BySignature looks
    // only at the start.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(100, 'p');
    const QByteArray jpeg = QByteArray("\xff\xd8\xff\xe0", 4) + QByteArray(100, 'j');
    struct TCase
    {
        const char* Name;
        TVariant Value;
        bool SQL, NoData, Images;
        int MaxBlob;
        K Kind;
    };
    // A null gives the empty label outside an SQL dataset, or when the record is known to hold no
    // data. An SQL null without that knowledge may be a value not loaded yet, so it gets the blob
    // label. The last case holds text that begins like a PNG, but as it is not bytes it is not
    // taken for a picture.
    const TCase cases[] = {
        {"NullOutsideSQL", TVariant::Null(), false, false, true, 1000, K::EmptyLabel},
        {"NullWithoutData", TVariant::Null(), true, true, true, 1000, K::EmptyLabel},
        {"NullButUnloaded", TVariant::Null(), true, false, true, 1000, K::BlobLabel},
        {"Png", TVariant::FromBytes(png), true, false, true, 1000, K::PngImage},
        {"Jpeg", TVariant::FromBytes(jpeg), true, false, true, 1000, K::JpegImage},
        {"ImagesOff", TVariant::FromBytes(png), true, false, false, 1000, K::BlobLabel},
        {"AboveTheLimit", TVariant::FromBytes(png), true, false, true, 100, K::BlobLabel},
        {"AtTheLimit", TVariant::FromBytes(png), true, false, true, int(png.size()), K::PngImage},
        {"NoPicture", TVariant::FromBytes(QByteArray("abc")), true, false, true, 1000, K::BlobLabel},
        {"TextHeldInABlobColumn", TVariant(QStringLiteral("\x89PNG")), true, false, true, 1000, K::BlobLabel},
    };
    for (const TCase& c : cases) {
        TBlobCellFacts facts{TGridRowKind::Record, F("img"), c.Value, c.SQL, c.NoData, c.Images, c.MaxBlob,
                             BySignature};
        EXPECT_EQ(GetBlobCellProperties(FContext, facts), c.Kind) << c.Name;
    }
    // The same bytes would give a picture editor in a record; the filter row takes no notice of
    // them.
    TBlobCellFacts filter{
        TGridRowKind::FilterRow, F("img"), TVariant::FromBytes(png), true, false, true, 1000, BySignature};
    EXPECT_EQ(GetBlobCellProperties(FContext, filter), K::Filter);
    // An owner that would give a text wins over the picture, asked without building it.
    bool askedForText = true;
    FContext.OnGetBlobDisplayText = [&askedForText](QObject*, TField*, const TVariant&, bool needText,
                                                    QString&, bool& handled) {
        askedForText = needText;
        handled = true;
    };
    TBlobCellFacts owned{TGridRowKind::Record, F("img"), TVariant::FromBytes(png), true, false, true, 1000,
                         BySignature};
    EXPECT_EQ(GetBlobCellProperties(FContext, owned), K::BlobText);
    // The flag started as true, so false proves both that the callback ran and that it was asked
    // without needing a text.
    EXPECT_FALSE(askedForText);
}

// The limit allows the single-line height plus one line height for each further line: 20 + 2 * 15
// = 50 for three lines. A row already below its limit keeps its height, so 150 stays under the 245
// that 16 lines allow, and 40 stays under 50. A line limit or line height of 0, or a negative line
// limit, leaves the height alone. A single-line height of 10 below the line height of 15 gives 15.
TEST(RowHeights, ClampedToTheLineLimit)
{
    struct TCase
    {
        int Height, MaxLines, LineHeight, Default, Expected;
    };
    // 10 lines of 15 pixels in a row whose single line is 20 high.
    for (const TCase& c : {TCase{150, 3, 15, 20, 20 + 2 * 15}, TCase{150, 16, 15, 20, 150},
                           TCase{150, 0, 15, 20, 150}, TCase{150, -1, 15, 20, 150}, TCase{150, 3, 0, 20, 150},
                           TCase{150, 1, 15, 10, 15}, TCase{40, 3, 15, 20, 40}})
        EXPECT_EQ(LimitedRowHeight(c.Height, c.MaxLines, c.LineHeight, c.Default), c.Expected)
            << c.Height << " " << c.MaxLines;
    // The first four results are the larger of two sums: the first argument plus a line height for
    // each line after the first, and the third argument plus 2. So 20 + 3 * 15 = 65 beats 60 + 2 =
    // 62, while 45 + 2 = 47 beats 16 + 2 * 15 = 46. With a line height of 0 the first argument
    // comes back unchanged.
    EXPECT_EQ(OwnerTextRowHeight(20, 15, 60, 4), 65);
    EXPECT_EQ(OwnerTextRowHeight(20, 15, 0, 3), 50);
    EXPECT_EQ(OwnerTextRowHeight(16, 15, 45, 3), 47);
    EXPECT_EQ(OwnerTextRowHeight(100, 15, 45, 3), 130);
    EXPECT_EQ(OwnerTextRowHeight(20, 0, 45, 3), 20);
}

// --- One table of cells on real data -------------------------------------------------------

// What a grid shows and edits for each cell of a real table, read the way the grid reads
// rows it paints: through a read scope, the cursor on another record.
class CellsOnEngine : public SQLDataSetBase
{
protected:
    void SetUp() override
    {
        FDriver = EngineDriver(SystemEngine);
        if (!FDriver)
            GTEST_SKIP() << "the system engine cannot be loaded here";
        // One MiB lies between the two pictures stored below, so the small one passes the size
        // check and the padded one does not.
        GlobalMaxBlobSize = 1024 * 1024;
        FDb = NewConnection(FDriver, Path(QStringLiteral("cells.db")));
        FDb->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
        FDb->Execute(
            QStringLiteral("create table t(id integer primary key, t text, flag boolean, img blob)"));
        const QByteArray png = Picture("png");
        // Bytes added after the end of the PNG leave its head as it was, so size alone keeps this
        // value from being shown as a picture.
        const QByteArray bigPng = png + QByteArray(2 * 1024 * 1024, 'z');
        // The three placeholders take the values in order: the picture of row 1, then the long
        // text and the padded picture of row 2. SQLite lets a column hold values of another type,
        // which is how row 3 gets a blob in the text column and 'maybe' in the boolean one.
        FDb->Execute(
            QStringLiteral(
                "insert into t values (1, 'plain', 1, ?), (2, ?, 0, ?), (3, x'0102', 'maybe', null), "
                "(4, 'mailto:someone@example.org', null, x'00010203'), "
                "(5, '\\\\server\\share', 1, 'some text'), (6, '12345', 0, null)"),
            std::vector<TVariant>{TVariant::FromBytes(png), TVariant(QString(5000, u'w')),
                                  TVariant::FromBytes(bigPng)});
        FData = NewDataSet(QStringLiteral("select * from t order by id"));
        FData->Open();
        FContext.MaxTextLength = 1024;
    }
    void TearDown() override
    {
        FData.reset();
        // The limit is shared by the whole process, so the 1 MiB from SetUp would otherwise carry
        // over into later tests.
        GlobalMaxBlobSize = 100000;
    }

    struct TCell
    {
        TCellEditorKind Kind;
        QString Text;
    };

    // The editor and the text of one cell, as the grid decides them per record.
    TCell Cell(int recNo, const char* column, bool showImages = true)
    {
        TField* field = FData->FieldByName(QString::fromLatin1(column));
        // Field reads below answer for recNo as long as this scope lives, without moving the
        // cursor. It has to be created before the value is read, or the value would come from the
        // current record.
        const TDLReadScope scope(FData.get(), recNo);
        const TVariant value = field->AsVariant();
        TCellEditorKind kind = TCellEditorKind::ColumnDefault;
        if (field->DataType() == ftBoolean) {
            kind = GetBooleanCellProperties(TGridRowKind::Record, field, IsSuspiciousValue(field, recNo));
        } else if (field->DataType() == ftBlob || field->DataType() == ftGraphic) {
            // The picture detector is left out, so the struct's own default applies here, where
            // EditorChoice passes BySignature.
            TBlobCellFacts facts{
                TGridRowKind::Record, field, value, true, RecordHoldsNoData(field, recNo), showImages,
                GlobalMaxBlobSize};
            kind = GetBlobCellProperties(FContext, facts);
        } else {
            kind = GetTextCellProperties({TGridRowKind::Record, field, HoldsBinaryValue(field, recNo),
                                          CellHoldsLink(field, recNo), true, false});
        }
        return {kind, LabelCellText(kind, FContext,
                                    GetCellDisplayText(FContext, field, value, CellFieldText(field)))};
    }

    TOwned<TDLSQLDataSet> FData;
    TCellTextContext FContext;
};

TEST_F(CellsOnEngine, EachCellKindOnRealData)
{
    using K = TCellEditorKind;
    // Done before the log is attached, so this move is not recorded and an event seen later can
    // only come from reading cells.
    FData->SetRecNo(6);
    TDataSource source;
    source.SetDataSet(FData.get());
    TDataEventLog log;
    log.SetDataSource(&source);
    struct TCase
    {
        int RecNo;
        const char* Column;
        K Kind;
        QString Text;
    };
    // Three blob cells share one label for different reasons: row 2 is above the size limit, row 4
    // has no picture signature and row 5 holds text. In column t, row 2 is cut after 1024
    // characters because its 5000 letters contain no breaks.
    const TCase cases[] = {
        {1, "t", K::Text, QStringLiteral("plain")},
        {2, "t", K::Text, QString(1024, u'w') + u"(...)"_qs},
        {3, "t", K::BlobLabel, QStringLiteral("(blob)")},
        {4, "t", K::RichText, QStringLiteral("mailto:someone@example.org")},
        {5, "t", K::RichText, QStringLiteral("\\\\server\\share")},
        {6, "t", K::Text, QStringLiteral("12345")},
        {3, "flag", K::BlobText, QStringLiteral("maybe")},
        {1, "img", K::PngImage, QStringLiteral("(blob)")},
        {2, "img", K::BlobLabel, QStringLiteral("(blob)")},
        {3, "img", K::EmptyLabel, QStringLiteral("(null)")},
        {4, "img", K::BlobLabel, QStringLiteral("(blob)")},
        {5, "img", K::BlobLabel, QStringLiteral("(blob)")},
        {1, "flag", K::NullableCheck, QString()},
        {4, "flag", K::NullableCheck, QStringLiteral("(null)")},
    };
    for (const TCase& c : cases) {
        const TCell cell = Cell(c.RecNo, c.Column);
        EXPECT_EQ(cell.Kind, c.Kind) << c.RecNo << " " << c.Column;
        // An empty expected text means that the text is not compared, as for the flag of row 1.
        if (!c.Text.isEmpty()) {
            EXPECT_EQ(cell.Text, c.Text) << c.RecNo << " " << c.Column;
        }
    }
    EXPECT_EQ(Cell(1, "img", false).Kind, K::BlobLabel);
    // Reading the cells above left the cursor on record 6, and the next line shows that no data
    // event reached a listener on the same dataset.
    EXPECT_EQ(FData->RecNo(), 6);
    EXPECT_TRUE(log.Events.empty());
    // The cut is the display's only: the field holds the whole text.
    const TDLReadScope scope(FData.get(), 2);
    EXPECT_EQ(FData->FieldByName(QStringLiteral("t"))->AsString().size(), 5000);
}

TEST_F(CellsOnEngine, TheNullLabelCanBeEmpty)
{
    FContext.NullText.clear();
    // Clearing the label changes only the text; the kind of editor stays the same.
    EXPECT_EQ(Cell(3, "img").Kind, TCellEditorKind::EmptyLabel);
    EXPECT_EQ(Cell(3, "img").Text, QString());
    EXPECT_EQ(Cell(4, "flag").Text, QString());
}

TEST_F(CellsOnEngine, RecordTestsAnswerFalseWhereTheyCannotLook)
{
    TField* t = FData->FieldByName(QStringLiteral("t"));
    // The table has six records, so these numbers lie just outside it on both sides.
    for (int recNo : {0, -1, 7})
        EXPECT_FALSE(HoldsBinaryValue(t, recNo) || CellHoldsLink(t, recNo) || RecordHoldsNoData(t, recNo))
            << recNo;
    // An exception thrown by the function given counts as the answer false and does not reach the
    // caller.
    EXPECT_FALSE(
        EvaluateOnRecord(t, 1, [](TDLSQLDataSet&, TField&) -> bool { throw std::runtime_error("no"); }));
    EXPECT_FALSE(IsSuspiciousValue(nullptr, 1));
    // The text put in here counts as a link, as LinkTest shows for the same string, but the record
    // belongs to an in-memory dataset and not an SQL one, so CellHoldsLink answers false.
    TDLMemDataSet memory;
    memory.FieldDefs().Add(QStringLiteral("x"), ftWideString, 10);
    memory.Open();
    memory.Append();
    memory.FieldByName(QStringLiteral("x"))->SetAsString(QStringLiteral("www.example.org"));
    memory.Post();
    EXPECT_FALSE(CellHoldsLink(memory.FieldByName(QStringLiteral("x")), 1));
}

} // namespace
