/*
 * Checks image recognition, disabled and hot icon looks, thumbnails, loading and saving, image
 * lists and blob fields. Three tables of cases drive parameterised tests, and small builders make
 * the pictures and headers in memory. The signature and icon look tests use a plain TImageTools,
 * while tests on the ImageToolsTest fixture go through the IImageTools interface obtained with its
 * module scopes in place. Failures are checked for what they leave behind as well as for their
 * result: a refused thumbnail keeps the old bytes, while a failed load empties the picture.
 */
#include "Kiv.UI.ImageTools.h"

#include "Kiv.System.Modules.h"
#include "Kiv.UI.Modules.h"

#include "Kiv.Data.Fields.h"
#include "Kiv.MemDataSet.h"

#include "ErrorText.h"
#include "ModuleScope.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Takes ints so that values above 127, such as 0xFF, can stand in a braced list without a
// narrowing error; the cast then keeps the low eight bits.
QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (const int v : values)
        bytes.append(char(v));
    return bytes;
}

// EXPECT is used because the ASSERT macros return without a value, which a function returning
// QByteArray can't do. A failed write therefore marks the test failed but still returns whatever
// reached the buffer.
QByteArray Encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(QImageWriter(&buffer, format).write(image));
    return bytes;
}

QByteArray Picture(int width, int height, const char* format)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(QColor(10, 200, 30));
    return Encode(image, format);
}

// The layout is "BM" plus 12 zero bytes, 14 in all, then the header size in little-endian order at
// offset 14 and 4 zero bytes, which makes 22 bytes. Only the size varies: 40 and 12 are expected
// to be recognised, 56 is not.
QByteArray BmpHeader(quint32 headerSize)
{
    QByteArray bytes = QByteArray("BM") + QByteArray(12, '\0');
    quint32 le = qToLittleEndian(headerSize);
    bytes.append(reinterpret_cast<const char*>(&le), 4);
    return bytes + QByteArray(4, '\0');
}

struct TSignatureCase
{
    const char* Name;
    QByteArray Data;
    TImageFormat Format;
    // Where the signature starts in Data; an unrecognised format expects 0 too, so 0 alone doesn't
    // mean that something was found.
    int Offset;
};

// A signature must be followed by at least one more byte: FF D8 FF alone is unknown, but with E0
// after it the data is JPEG. Literals with embedded zero bytes carry an explicit length, as
// QByteArray would otherwise stop at the first zero. The wrong TIFF case pairs "MM" with the value
// bytes in the order that belongs to "II".
const TSignatureCase SignatureCases[] = {
    {"JpegWithOneMoreByte", Bytes({0xFF, 0xD8, 0xFF, 0xE0}), ifJPG, 0},
    {"JpegSignatureAlone", Bytes({0xFF, 0xD8, 0xFF}), ifUnknown, 0},
    {"PngAfterPrefix", QByteArray(8, '\0') + QByteArray("\x89PNG\r\n\x1A\n", 8) + "x", ifPNG, 8},
    {"PngSignatureAlone", QByteArray("\x89PNG\r\n\x1A\n", 8), ifUnknown, 0},
    {"GifInLowerCase", QByteArray("gif89a!"), ifGIF, 0},
    {"Gif87", QByteArray("GIF87a!"), ifGIF, 0},
    {"TiffLittleEndian", QByteArray("II\x2A\0\x08\0\0\0\0", 9), ifTIFF, 0},
    {"TiffBigEndian", QByteArray("MM\0\x2A\0\0\0\x08\0", 9), ifTIFF, 0},
    {"TiffWrongValue", QByteArray("MM\x2A\0\0\0\0\x08\0", 9), ifUnknown, 0},
    {"BitmapInfoHeader", BmpHeader(40), ifBMP, 0},
    {"BitmapCoreHeader", BmpHeader(12), ifBMP, 0},
    {"BitmapOtherHeader", BmpHeader(56), ifUnknown, 0},
    {"Icon", Bytes({0, 0, 1, 0, 1, 0, 0}), ifICO, 0},
    {"Cursor", Bytes({0, 0, 2, 0, 1, 0, 0}), ifUnknown, 0},
    {"IconWithoutImages", Bytes({0, 0, 1, 0, 0, 0, 0}), ifUnknown, 0},
    {"Empty", QByteArray(), ifUnknown, 0},
};

class ImageSignatureTest : public ::testing::TestWithParam<TSignatureCase>
{};

TEST_P(ImageSignatureTest, RecognisesTheFormat)
{
    // A local copy is needed because QBuffer takes a pointer to a non-const byte array, while the
    // parameter is const.
    QByteArray data = GetParam().Data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    // Starting in the middle shows two things: detection doesn't depend on the current position,
    // and the position is put back afterwards.
    buffer.seek(data.size() / 2);
    TImageTools tools;
    // Both outputs start at values that the unknown cases don't expect, so a call that left them
    // unset would fail there.
    TImageFormat format = ifBMP;
    int offset = -1;
    tools.GetImageFormat(buffer, format, offset);
    EXPECT_EQ(format, GetParam().Format);
    EXPECT_EQ(offset, GetParam().Offset);
    EXPECT_EQ(buffer.pos(), data.size() / 2); // position kept
    EXPECT_EQ(tools.GetImageFormat(data), GetParam().Format);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageSignatureTest, ::testing::ValuesIn(SignatureCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// One pixel under test above a magenta one, so that magenta is the transparent colour.
QImage TwoPixels(QImage::Format format, QRgb pixel)
{
    QImage image(1, 2, format);
    image.setPixel(0, 0, pixel);
    image.setPixel(0, 1, qRgb(255, 0, 255));
    return image;
}

struct TPixelCase
{
    const char* Name;
    QImage::Format Format;
    QRgb In;
    bool Hot;
    QRgb Out; // premultiplied for 32-bit images
};

// Black separates the two disabled formulas: a 32-bit opaque black becomes 128 in each channel, a
// 24-bit black becomes 64, and white stays 255 in both. In the half-alpha case the input channels
// 100, 50 and 0 don't exceed the alpha of 128, as premultiplied storage requires, and the grey of
// 77 keeps that rule.
const TPixelCase PixelCases[] = {
    {"DisabledTransparentIsBlack", QImage::Format_ARGB32_Premultiplied, qRgba(0, 0, 0, 0), false,
     qRgba(0, 0, 0, 0)},
    {"DisabledOpaqueBlackIsGrey128", QImage::Format_ARGB32_Premultiplied, qRgb(0, 0, 0), false,
     qRgb(128, 128, 128)},
    {"DisabledOpaqueWhiteStays", QImage::Format_ARGB32_Premultiplied, qRgb(255, 255, 255), false,
     qRgb(255, 255, 255)},
    {"DisabledHalfAlpha", QImage::Format_ARGB32_Premultiplied, qRgba(100, 50, 0, 128), false,
     qRgba(77, 77, 77, 128)},
    {"HotChannels32", QImage::Format_ARGB32_Premultiplied, qRgb(128, 200, 2), true, qRgb(96, 186, 2)},
    {"HotWhite32", QImage::Format_ARGB32_Premultiplied, qRgb(255, 255, 255), true, qRgb(255, 255, 255)},
    {"DisabledWhite24", QImage::Format_RGB888, qRgb(255, 255, 255), false, qRgb(255, 255, 255)},
    {"DisabledBlack24", QImage::Format_RGB888, qRgb(0, 0, 0), false, qRgb(64, 64, 64)},
    {"HotWhite24Stays", QImage::Format_RGB888, qRgb(255, 255, 255), true, qRgb(255, 255, 255)},
    {"HotChannels24", QImage::Format_RGB888, qRgb(100, 0, 254), true, qRgb(49, 0, 254)},
};

class IconLookTest : public ::testing::TestWithParam<TPixelCase>
{};

TEST_P(IconLookTest, FollowsTheFormula)
{
    const TPixelCase& c = GetParam();
    TImageTools tools;
    QImage dest;
    // A 24-bit image has no alpha, so it gets the second, magenta pixel to mark transparency. A
    // 32-bit image needs one pixel only, written straight into the scan line so that the stored
    // word is exactly the premultiplied value in the table.
    const QImage source = c.Format == QImage::Format_RGB888 ? TwoPixels(c.Format, c.In) : [&] {
        QImage one(1, 1, c.Format);
        reinterpret_cast<QRgb*>(one.scanLine(0))[0] = c.In;
        return one;
    }();
    if (c.Hot)
        tools.MakeHot(source, dest);
    else
        tools.MakeDisabled(source, dest);
    if (c.Format == QImage::Format_RGB888) {
        EXPECT_EQ(dest.format(), QImage::Format_RGB888);
        EXPECT_EQ(dest.pixel(0, 0), c.Out);
        EXPECT_EQ(dest.pixel(0, 1), qRgb(255, 0, 255)); // the transparent colour stays
    } else {
        // Reads the raw word for the same reason as the write above: the comparison is between
        // stored premultiplied values, alpha included.
        EXPECT_EQ(reinterpret_cast<const QRgb*>(dest.constScanLine(0))[0], c.Out);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, IconLookTest, ::testing::ValuesIn(PixelCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(IconLook, PaletteImagesChangeTheirColoursAndOtherFormatsAreRefused)
{
    TImageTools tools;
    QImage indexed(1, 2, QImage::Format_Indexed8);
    // The look is applied to the colour table, so index 0 turns from black to 64 grey by the
    // 24-bit rule. Index 1 is magenta and is used by the lower pixel, which makes it the
    // transparent colour that must stay.
    indexed.setColorTable({qRgb(0, 0, 0), qRgb(255, 0, 255)});
    indexed.setPixel(0, 0, 0);
    indexed.setPixel(0, 1, 1);
    QImage dest;
    tools.MakeDisabled(indexed, dest);
    EXPECT_EQ(dest.format(), QImage::Format_Indexed8);
    EXPECT_EQ(dest.pixel(0, 0), qRgb(64, 64, 64));
    EXPECT_EQ(dest.pixel(0, 1), qRgb(255, 0, 255));
    EXPECT_THROW(tools.MakeHot(QImage(4, 4, QImage::Format_Mono), dest), EAssertionFailed);
}

class ImageToolsTest : public ::testing::Test
{
protected:
    TModuleScope FSystem{KivSystemModules(), {"Kiv.System.SmartReferences", "Kiv.System.ValidObject"}};
    TModuleScope FUI{KivUIModules(), {"Kiv.UI.ImageTools"}};
    // Members are initialised in declaration order, so the interface is fetched after both scopes
    // above have been set up. Moving this line up would dereference ImageTools() too early.
    IImageTools& Tools = *ImageTools();
};

struct TThumbnailCase
{
    const char* Name;
    int Width, Height;
    const char* Format;
    bool Made;
    // Left default for the refused cases, where the test returns before reading it.
    QSize Size;
};

// Both sides must be above 200 for a thumbnail to be made: 201 × 200 is refused and 201 × 201
// passes. The shorter side is rounded down, so 300 × 900 gives 300 * 200 / 900 = 66.
const TThumbnailCase ThumbnailCases[] = {
    {"LandscapePng", 1000, 400, "png", true, QSize(200, 80)},
    {"PortraitJpeg", 300, 900, "jpeg", true, QSize(66, 200)},
    {"TooLowPng", 1000, 150, "png", false, {}},
    {"NarrowJpeg", 201, 200, "jpeg", false, {}},
    {"SquareBmp", 201, 201, "bmp", true, QSize(200, 200)},
};

class ThumbnailTest : public ImageToolsTest, public ::testing::WithParamInterface<TThumbnailCase>
{};

TEST_P(ThumbnailTest, ScalesTheLongerSideTo200)
{
    const TThumbnailCase& c = GetParam();
    const QByteArray untouched("keep");
    QByteArray dest = untouched;
    EXPECT_EQ(Tools.MakeThumbnail(Picture(c.Width, c.Height, c.Format), dest), c.Made);
    if (!c.Made) {
        EXPECT_EQ(dest, untouched);
        return;
    }
    // The result is a BMP whatever the format of the input.
    EXPECT_TRUE(dest.startsWith("BM"));
    EXPECT_EQ(QImage::fromData(dest, "bmp").size(), c.Size);
}

INSTANTIATE_TEST_SUITE_P(Cases, ThumbnailTest, ::testing::ValuesIn(ThumbnailCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Bitwise CRC-32 as PNG chunks use it, low bit first. The cast to quint8 stops a negative char
// from spreading its sign bit over the upper 24 bits.
quint32 Crc32(QByteArrayView bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the
        // polynomial is applied only when the bit shifted out is 1.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A well-formed PNG header claiming width × height pixels over a few bytes of data.
QByteArray PngClaiming(quint32 width, quint32 height)
{
    QByteArray png = Picture(4, 4, "png");
    const quint32 w = qToBigEndian(width);
    const quint32 h = qToBigEndian(height);
    std::memcpy(png.data() + 16, &w, 4);
    std::memcpy(png.data() + 20, &h, 4);
    // In a PNG the header chunk's type starts at byte 12, width and height sit at 16 and 20, and
    // the checksum at 29. The checksum covers the 4 type bytes and 13 data bytes, hence 17. It has
    // to be computed after both sizes are patched, or the header would no longer be well formed.
    const quint32 crc = qToBigEndian(Crc32(QByteArrayView(png).sliced(12, 17)));
    std::memcpy(png.data() + 29, &crc, 4);
    return png;
}

TEST_F(ImageToolsTest, BadPicturesNeverRaise)
{
    QByteArray dest("keep");
    // The claim is 900 million pixels, about 3.6 GB at four bytes each, while the data behind it
    // belongs to a 4 × 4 picture.
    EXPECT_FALSE(Tools.MakeThumbnail(PngClaiming(30000, 30000), dest));
    EXPECT_FALSE(Tools.MakeThumbnail(Bytes({0xFF, 0xD8, 0xFF, 0, 1, 2, 3}), dest));
    EXPECT_FALSE(
        Tools.MakeThumbnail(QByteArray("II\x2A\0\x08\0\0\0\0\0\0\0", 12), dest)); // TIFF: not supported
    EXPECT_EQ(dest, QByteArray("keep"));
    // Starts with a real image, so the first IsEmpty check proves that a failed load clears the
    // old picture.
    TPicture picture{QImage(2, 2, QImage::Format_RGB32), ifBMP};
    Tools.LoadImageFromBytes(picture, PngClaiming(30000, 30000));
    EXPECT_TRUE(picture.IsEmpty());
    Tools.LoadImageFromBytes(picture, QByteArray("not a picture"));
    EXPECT_TRUE(picture.IsEmpty());
}

TEST_F(ImageToolsTest, LoadsAfterAPrefixAndSavesInItsOwnFormat)
{
    TPicture picture;
    Tools.LoadImageFromBytes(picture, QByteArray(8, '\0') + Picture(30, 20, "png"));
    EXPECT_EQ(picture.Image.size(), QSize(30, 20));
    EXPECT_EQ(picture.Format, ifPNG);
    // Saving follows the Format field and not the format the picture was loaded from, so a PNG
    // comes out as a BMP.
    picture.Format = ifBMP;
    QByteArray bytes("old content that is longer than nothing");
    Tools.SaveImageToBytes(picture, bytes);
    EXPECT_TRUE(bytes.startsWith("BM"));
    EXPECT_EQ(Tools.GetImageFormat(picture), ifBMP);
}

TEST_F(ImageToolsTest, IconsByNameInAnyLetterCase)
{
    QImage bitmap;
    // The full resource name carries the size and look suffix; the error below repeats the name
    // exactly as it was asked for.
    Tools.LoadBitmapFromRCData(bitmap, QStringLiteral("PNGFILENEW_24_D"));
    EXPECT_EQ(bitmap.size(), QSize(24, 24));
    EXPECT_EQ(bitmap.pixel(5, 5), qRgb(10, 20, 30));
    EXPECT_EQ(ErrorOf([&] { Tools.LoadBitmapFromRCData(bitmap, QStringLiteral("pngNothing_16")); }),
              QStringLiteral("Resource pngNothing_16 not found"));
}

TEST_F(ImageToolsTest, ImageListTakesTheSizedDrawnOrComputedLook)
{
    // The list asks for 24 × 24 images, and each successful call returns the index of the new
    // entry. A ready drawn variant wins over a computed one: pngFileNew keeps its own colour,
    // while pngSave is greyed from black to 128. An image found under its bare name keeps its 20 ×
    // 20 size.
    TKivImageList list{24, 24, {}};
    EXPECT_EQ(Tools.AddImageToImageList(list, QStringLiteral("pngFileNew"), itDisabled), 0);
    EXPECT_EQ(list.Images[0].pixel(5, 5), qRgb(10, 20, 30)); // drawn
    EXPECT_EQ(Tools.AddImageToImageList(list, QStringLiteral("pngSave"), itDisabled), 1);
    EXPECT_EQ(list.Images[1].size(), QSize(24, 24));
    EXPECT_EQ(list.Images[1].pixel(5, 5), qRgb(128, 128, 128)); // computed from opaque black
    EXPECT_EQ(qAlpha(list.Images[1].pixel(0, 0)), 0);
    EXPECT_EQ(Tools.AddImageToImageList(list, QStringLiteral("pngBare"), itHot), 2); // bare name
    EXPECT_EQ(list.Images[2].size(), QSize(20, 20));
    // An empty name is no error: it returns -1 and adds nothing. A name that can't be found raises
    // instead, and the final count of 3 shows that neither call left an entry.
    EXPECT_EQ(Tools.AddImageToImageList(list, QString(), itNormal), -1);
    EXPECT_EQ(ErrorOf([&] { (void)Tools.AddImageToImageList(list, QStringLiteral("pngMissing"), itNormal); }),
              QStringLiteral("Image not found: pngMissing"));
    EXPECT_EQ(list.Images.size(), 3);
}

TEST_F(ImageToolsTest, BlobFieldsRoundTripAndOtherFieldsAreRefused)
{
    TDLMemDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("id"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("picture"), ftBlob);
    ds.Open();
    ds.Append();
    TField* blob = ds.FieldByName(QStringLiteral("picture"));
    TField* id = ds.FieldByName(QStringLiteral("id"));
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    // Saved while the appended record is still being edited, then read back after Post, so the
    // picture has to survive posting.
    Tools.SaveImageToBlobField(TPicture{image, ifPNG}, blob);
    ds.Post();
    EXPECT_EQ(Tools.GetImageFormat(blob), ifPNG);
    EXPECT_TRUE(Tools.IsSupportedImage(blob));
    TPicture loaded;
    Tools.LoadPictureFromBlobField(loaded, blob);
    EXPECT_EQ(loaded.Image.size(), QSize(40, 30));
    EXPECT_EQ(loaded.Image.pixel(3, 3), qRgb(255, 0, 0));
    EXPECT_EQ(ErrorOf([&] { Tools.LoadImageFromBlobField(loaded, id); }), QStringLiteral("Not a blob field"));
    EXPECT_EQ(ErrorOf([&] { Tools.SaveImageToBlobField(loaded, id); }), QStringLiteral("Not a blob field"));
    EXPECT_EQ(ErrorOf([&] { (void)Tools.GetImageFormat(id); }), QStringLiteral("Not a blob field"));
}

TEST_F(ImageToolsTest, TiffIsRecognisedAndShownButNotSupported)
{
    // Qt's TIFF support comes as a plugin, so without it the sample picture can't even be encoded.
    if (!QImageWriter::supportedImageFormats().contains("tiff"))
        GTEST_SKIP() << "no TIFF plugin (qt6-image-formats-plugins)";
    const QByteArray tiff = Picture(400, 300, "tiff");
    // The cast is unchecked and relies on the object behind the interface being a TImageTools.
    EXPECT_EQ(static_cast<TImageTools&>(Tools).GetImageFormat(tiff), ifTIFF);
    QByteArray dest;
    EXPECT_FALSE(Tools.MakeThumbnail(tiff, dest));
    TPicture picture;
    Tools.LoadImageFromBytes(picture, tiff);
    EXPECT_EQ(picture.Image.size(), QSize(400, 300));
    EXPECT_EQ(picture.Format, ifTIFF);
}

// A size is scaled only if both sides exceed the limit: 1000 × 200 comes back unchanged because
// 200 isn't above 200.
TEST(ScaledSize, KeepsTheProportionsByIntegerDivision)
{
    EXPECT_EQ(ScaledSize(QSize(1000, 400), 200), QSize(200, 80));
    EXPECT_EQ(ScaledSize(QSize(300, 900), 200), QSize(66, 200));
    EXPECT_EQ(ScaledSize(QSize(500, 500), 200), QSize(200, 200));
    EXPECT_EQ(ScaledSize(QSize(1000, 200), 200), QSize(1000, 200));
}

} // namespace
