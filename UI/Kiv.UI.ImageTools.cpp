/*
 * Recognises pictures by their leading bytes, decodes and encodes them through Qt's image readers
 * and writers, and builds icon looks and thumbnails. Blob, file and byte-array calls each open a
 * QIODevice and hand it to one shared load or save routine; loading runs the signature test first
 * and starts the decoder at the offset found. Icon requests try a drawn resource, then compute the
 * look from the plain one. Shared state is the supported-format mask, which is atomic, and the
 * service object, which InitializeImageTools must create before ImageTools() answers anything but
 * null.
 */
#include "Kiv.UI.ImageTools.h"

#include "Kiv.Data.DataSet.h"
#include "Kiv.Data.Fields.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include <array>
#include <atomic>
#include <memory>
#include <optional>

namespace {

// Bit n stands for the TImageFormat of value n, so the mask is 2 + 4 + 8 + 32 + 64 = 110. Bit 0
// stays clear, which makes ifUnknown unsupported without a separate test.
constexpr unsigned DefaultSupported =
    (1u << ifJPG) | (1u << ifPNG) | (1u << ifGIF) | (1u << ifBMP) | (1u << ifICO);
std::atomic<unsigned> GSupported{DefaultSupported};

// Owns the service from InitializeImageTools to FinalizeImageTools; callers of ImageTools() get a
// plain pointer that does not extend its life.
std::shared_ptr<TImageTools> GImageTools;

// The decoder's name of each format.
constexpr std::array<const char*, 7> FormatNames{"", "jpeg", "png", "gif", "tiff", "bmp", "ico"};

// What the signature tests read beyond their offset, at most.
constexpr int LongestSignature = 18;
// Stored pictures may carry 8 bytes in front of the image data; detection tries this offset
// second, and loading skips the prefix.
constexpr int PrefixOffset = 8;
constexpr int ThumbnailSize = 200;

// A null field fails the cast and raises as well. A blob field without a dataset is refused too,
// because callers create their stream through the dataset.
TBlobField* BlobField(TField* field)
{
    auto* blob = dynamic_cast<TBlobField*>(field);
    if (!blob || !blob->DataSet())
        throw Exception(QStringLiteral("Not a blob field"));
    return blob;
}

// The total size must exceed the signature's end, so data made up of the signature alone does not
// match: a JPEG at offset 0 needs at least 4 bytes for its 3-byte mark.
bool Matches(QByteArrayView head, qint64 totalSize, int offset, QByteArrayView expected)
{
    return totalSize > offset + expected.size() && head.size() >= offset + expected.size() &&
           head.sliced(offset, expected.size()) == expected;
}

// The bytes 2A 00 read little-endian, or 00 2A read big-endian, both give 42. The caller must
// already have checked that at + 1 lies inside head.
quint16 Word(QByteArrayView head, int at, bool bigEndian)
{
    const auto lo = quint8(head[at + (bigEndian ? 1 : 0)]);
    const auto hi = quint8(head[at + (bigEndian ? 0 : 1)]);
    return quint16(lo | (hi << 8));
}

// Runs the tests from the most distinctive signature to the loosest. ICO has no letters to look
// for, only small numbers, so it must stay last or it could claim data that another test should
// judge.
TImageFormat FormatAt(QByteArrayView head, qint64 totalSize, int offset)
{
    const auto has = [&](int count) { return totalSize > offset + count && head.size() >= offset + count; };
    if (Matches(head, totalSize, offset, QByteArrayView("\xFF\xD8\xFF", 3)))
        return ifJPG;
    if (Matches(head, totalSize, offset, QByteArrayView("\x89PNG\r\n\x1A\n", 8)))
        return ifPNG;
    // Upper-casing the six bytes lets GIF89a and GIF89A both match.
    if (has(6)) {
        const QByteArray gif = head.sliced(offset, 6).toByteArray().toUpper();
        if (gif == "GIF87A" || gif == "GIF89A")
            return ifGIF;
    }
    if (has(8)) {
        const QByteArrayView order = head.sliced(offset, 2);
        if ((order == "II" && Word(head, offset + 2, false) == 42) ||
            (order == "MM" && Word(head, offset + 2, true) == 42))
            return ifTIFF;
    }
    // The header size is a 32-bit little-endian value at bytes 14 to 17, hence the 18 bytes
    // required. Sizes other than 40 and 12 are not taken as BMP.
    if (has(18) && head.sliced(offset, 2) == "BM") {
        const quint32 headerSize =
            quint32(Word(head, offset + 14, false)) | (quint32(Word(head, offset + 16, false)) << 16);
        if (headerSize == 40 || headerSize == 12)
            return ifBMP;
    }
    if (has(6)) {
        const quint16 reserved = Word(head, offset, false);
        const quint16 type = Word(head, offset + 2, false);
        const quint16 count = Word(head, offset + 4, false);
        // Bytes 00 00 01 00 02 00 pass as type 1 with 2 images. Type 0 is accepted as well, while
        // a count of 0 or above 255 is refused.
        if (reserved == 0 && type <= 1 && count >= 1 && count <= 255)
            return ifICO;
    }
    return ifUnknown;
}

// The transparent colour of a palette or 24-bit icon: magenta unless the bottom-left
// pixel says otherwise (and neither corner is magenta).
QRgb TransparentColor(const QImage& image)
{
    constexpr QRgb Magenta = qRgb(0xFF, 0x00, 0xFF);
    if (image.isNull() || image.width() == 0 || image.height() == 0)
        return Magenta;
    // Alpha is forced to 255 so that colours compare by their RGB part alone; MapOpaqueColors does
    // the same to palette entries before comparing.
    const QRgb topLeft = image.pixel(0, 0) | 0xFF000000u;
    const QRgb bottomLeft = image.pixel(0, image.height() - 1) | 0xFF000000u;
    return topLeft == Magenta || bottomLeft == Magenta ? Magenta : bottomLeft;
}

// Applies f to each colour that is not the transparent one: through the colour table
// of an 8-bit image, pixel by pixel for a 24-bit one.
template <class F>
void MapOpaqueColors(QImage& image, QRgb transparent, F f)
{
    // Changing the table recolours the whole image without touching a pixel. Every entry equal to
    // the transparent colour is left alone, so those pixels can still be recognised afterwards.
    if (image.format() == QImage::Format_Indexed8) {
        QList<QRgb> table = image.colorTable();
        for (QRgb& c : table)
            if ((c | 0xFF000000u) != transparent)
                c = f(c);
        image.setColorTable(table);
        return;
    }
    // The line address is fetched for each row because rows are padded to a multiple of 4 bytes: 3
    // pixels use 9 bytes but occupy 12.
    for (int y = 0; y < image.height(); ++y) {
        auto* line = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            uchar* p = line + 3 * x;
            const QRgb c = qRgb(p[0], p[1], p[2]);
            if (c == transparent)
                continue;
            const QRgb mapped = f(c);
            p[0] = uchar(qRed(mapped));
            p[1] = uchar(qGreen(mapped));
            p[2] = uchar(qBlue(mapped));
        }
    }
}

// Applies f to each premultiplied pixel of a 32-bit copy.
template <class F>
QImage MapPremultiplied(const QImage& source, F f)
{
    // When the source already has this format the conversion shares its data; the non-const
    // scanLine call then detaches the copy, so source stays unchanged. The result is premultiplied
    // whichever 32-bit format came in.
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = f(line[x]);
    }
    return image;
}

// Chooses the formula: the first two kinds mark transparency by a key colour, the last by an alpha
// channel.
enum class TDepth
{
    Palette,
    Rgb,
    Alpha,
};

TDepth DepthOf(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_Indexed8:
        return TDepth::Palette;
    case QImage::Format_RGB888:
        return TDepth::Rgb;
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_ARGB32:
    case QImage::Format_RGB32:
        return TDepth::Alpha;
    default:
        Assert(false, QStringLiteral("Unsupported pixel format"), "Kiv.UI.ImageTools");
        return TDepth::Alpha;
    }
}

// numerator / denominator for non-negative terms, rounded half to even, in integers: the
// icon formulas run for every pixel of every computed look.
constexpr int DivideHalfEven(int numerator, int denominator)
{
    // 6 / 4 is a tie with odd quotient 1 and gives 2; 10 / 4 is a tie with even quotient 2 and
    // stays 2.
    const int quotient = numerator / denominator;
    const int twice = 2 * (numerator % denominator);
    return twice > denominator || (twice == denominator && (quotient & 1)) ? quotient + 1 : quotient;
}

int HotChannel24(int c)
{
    // Darkens dark channels more than light ones: 255 stays 255, 100 becomes 100 - 51 = 49, and 60
    // would become -5 and is held at 0.
    return std::max(0, c - (255 - c) / 3);
}

int HotChannel32(int v)
{
    // The two lines nearly meet at the middle: 128 gives 96 and 129 gives 98, while 255 stays 255.
    // The result never exceeds v, so a premultiplied channel stays within its alpha. Above 128 the
    // numerator is positive, as DivideHalfEven requires.
    return v <= 128 ? DivideHalfEven(3 * v, 4) : DivideHalfEven(159 * v - 64 * 127, 127);
}

} // namespace

bool IsSupportedImageFormat(TImageFormat format)
{
    return (GSupported.load() >> format) & 1u;
}

void SetSupportedImageFormats(std::initializer_list<TImageFormat> formats)
{
    // The mask is built locally and stored once, so a reading thread sees the old set or the new
    // one, never a mixture. An empty list leaves no format supported.
    unsigned bits = 0;
    for (const TImageFormat f : formats)
        bits |= 1u << f;
    GSupported.store(bits);
}

void DetectImageFormat(QByteArrayView head, qint64 totalSize, TImageFormat& format, int& offset)
{
    // Offset 0 wins over the prefixed position. If both fail, format already holds ifUnknown from
    // the last try.
    for (const int at : {0, PrefixOffset}) {
        format = FormatAt(head, totalSize, at);
        if (format != ifUnknown) {
            offset = at;
            return;
        }
    }
    offset = 0;
}

QSize ScaledSize(const QSize& size, int maxSize)
{
    // One side within the limit is enough to leave the size alone, so 1000 × 150 is kept at a
    // limit of 200. Callers read an unchanged size as "no thumbnail".
    if (size.width() <= maxSize || size.height() <= maxSize)
        return size;
    // 800 × 400 becomes 200 × 100; the fraction is cut off, and the 64-bit product cannot overflow
    // for large sides.
    if (size.width() > size.height())
        return {maxSize, int(qint64(size.height()) * maxSize / size.width())};
    return {int(qint64(size.width()) * maxSize / size.height()), maxSize};
}

void TImageTools::MakeDisabled(const QImage& source, QImage& dest)
{
    if (DepthOf(source) == TDepth::Alpha) {
        dest = MapPremultiplied(source, [](QRgb p) {
            const int a = qAlpha(p);
            // Averages the colour with white, weighted by alpha: opaque black gives 255 × 765 /
            // 1530 = 127.5, rounded to 128, and opaque white stays 255. The grey cannot exceed a,
            // which keeps the pixel valid as premultiplied.
            const int g = DivideHalfEven(a * (qRed(p) + qGreen(p) + qBlue(p) + 765), 1530);
            return qRgba(g, g, g, a);
        });
        return;
    }
    dest = source.copy();
    MapOpaqueColors(dest, TransparentColor(source), [](QRgb c) {
        // White counts as a fourth term beside the three channels: black gives 64, white 255, and
        // pure red 510 / 4 = 127.5, rounded to 128.
        const int g = DivideHalfEven(qRed(c) + qGreen(c) + qBlue(c) + 255, 4);
        return qRgba(g, g, g, qAlpha(c));
    });
}

void TImageTools::MakeHot(const QImage& source, QImage& dest)
{
    if (DepthOf(source) == TDepth::Alpha) {
        dest = MapPremultiplied(source, [](QRgb p) {
            return qRgba(HotChannel32(qRed(p)), HotChannel32(qGreen(p)), HotChannel32(qBlue(p)), qAlpha(p));
        });
        return;
    }
    dest = source.copy();
    MapOpaqueColors(dest, TransparentColor(source), [](QRgb c) {
        return qRgba(HotChannel24(qRed(c)), HotChannel24(qGreen(c)), HotChannel24(qBlue(c)), qAlpha(c));
    });
}

void TImageTools::GetImageFormat(QIODevice& stream, TImageFormat& format, int& offset)
{
    const qint64 position = stream.pos();
    QByteArray head;
    // 26 bytes cover the longest test at the later offset. If the seek fails, head stays empty and
    // the answer is ifUnknown.
    if (stream.seek(0))
        head = stream.read(PrefixOffset + LongestSignature);
    stream.seek(position);
    DetectImageFormat(head, stream.size(), format, offset);
}

TImageFormat TImageTools::GetImageFormat(QIODevice& stream)
{
    TImageFormat format = ifUnknown;
    int offset = 0;
    GetImageFormat(stream, format, offset);
    return format;
}

void TImageTools::GetImageFormat(TField* field, TImageFormat& format, int& offset)
{
    TBlobField* blob = BlobField(field);
    const std::unique_ptr<QIODevice> stream =
        blob->DataSet()->CreateBlobStream(blob, TBlobStreamMode::bmRead);
    GetImageFormat(*stream, format, offset);
}

TImageFormat TImageTools::GetImageFormat(TField* field)
{
    TImageFormat format = ifUnknown;
    int offset = 0;
    GetImageFormat(field, format, offset);
    return format;
}

TImageFormat TImageTools::GetImageFormat(const TPicture& picture)
{
    // Encodes the picture and inspects the result, so a picture of unknown format answers ifPNG,
    // the format it is saved in, and an empty one ifUnknown.
    QByteArray bytes;
    SaveImageToBytes(picture, bytes);
    return GetImageFormat(bytes);
}

TImageFormat TImageTools::GetImageFormat(const QByteArray& bytes)
{
    // The head's size also stands in for the total size; 128 bytes exceed the 26 that detection
    // reads, so cutting longer data does not change the result.
    const QByteArrayView head = QByteArrayView(bytes).first(std::min<qsizetype>(bytes.size(), 128));
    TImageFormat format = ifUnknown;
    int offset = 0;
    DetectImageFormat(head, head.size(), format, offset);
    return format;
}

bool TImageTools::IsSupportedImage(TField* field)
{
    return IsSupportedImageFormat(GetImageFormat(field));
}

bool TImageTools::IsSupportedImage(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    return IsSupportedImageFormat(GetImageFormat(file));
}

void TImageTools::LoadPictureFromStream(TPicture& picture, QIODevice& stream)
{
    // Cleared first, so every early return leaves an empty picture rather than the previous one.
    picture = TPicture();
    try {
        TImageFormat format = ifUnknown;
        int offset = 0;
        GetImageFormat(stream, format, offset);
        if (format == ifUnknown || !stream.seek(offset))
            return;
        // The reader starts at the stream's current position, which is why the seek past any
        // prefix must come before it.
        QImageReader reader(&stream, FormatNames[format]);
        QImage image = reader.read();
        if (!image.isNull())
            picture = TPicture{std::move(image), format};
    } catch (...) {
        picture = TPicture();
    }
}

void TImageTools::SaveImageToStream(const TPicture& picture, QIODevice& stream)
{
    // An empty picture writes nothing, yet the caller has already opened its target:
    // SaveImageToFile then leaves an empty file.
    if (picture.IsEmpty() || !stream.seek(0))
        return;
    const TImageFormat format = picture.Format == ifUnknown ? ifPNG : picture.Format;
    QImageWriter writer(&stream, FormatNames[format]);
    if (!writer.write(picture.Image))
        throw Exception(writer.errorString());
}

void TImageTools::LoadImageFromBlobField(TPicture& picture, TField* field)
{
    TBlobField* blob = BlobField(field);
    const std::unique_ptr<QIODevice> stream =
        blob->DataSet()->CreateBlobStream(blob, TBlobStreamMode::bmRead);
    LoadPictureFromStream(picture, *stream);
}

void TImageTools::SaveImageToBlobField(const TPicture& picture, TField* field)
{
    TBlobField* blob = BlobField(field);
    const std::unique_ptr<QIODevice> stream =
        blob->DataSet()->CreateBlobStream(blob, TBlobStreamMode::bmWrite);
    SaveImageToStream(picture, *stream);
}

void TImageTools::LoadImageFromFile(TPicture& picture, const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    LoadPictureFromStream(picture, file);
}

void TImageTools::SaveImageToFile(const TPicture& picture, const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
    SaveImageToStream(picture, file);
}

void TImageTools::LoadImageFromBytes(TPicture& picture, const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    LoadPictureFromStream(picture, buffer);
}

void TImageTools::SaveImageToBytes(const TPicture& picture, QByteArray& bytes)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    SaveImageToStream(picture, buffer);
    // Assigned only after encoding succeeds; if the writer raises, bytes keeps its old value.
    bytes = buffer.data();
}

void TImageTools::LoadPictureFromBlobField(TPicture& picture, TField* field)
{
    LoadImageFromBlobField(picture, field);
}

// Reads the header first: a picture too small for a thumbnail is never decoded, and a
// JPEG decodes straight at the thumbnail's size.
bool TImageTools::MakeThumbnail(const QByteArray& source, QByteArray& dest)
{
    try {
        QBuffer buffer;
        buffer.setData(source);
        buffer.open(QIODevice::ReadOnly);
        TImageFormat format = ifUnknown;
        int offset = 0;
        GetImageFormat(buffer, format, offset);
        if (!IsSupportedImageFormat(format) || !buffer.seek(offset))
            return false;
        QImageReader reader(&buffer, FormatNames[format]);
        const QSize size = reader.size();
        // Decoding at a reduced size would slip under the reader's allocation limit: a
        // picture too big to load whole gets no thumbnail either.
        const qint64 limit = qint64(reader.allocationLimit()) << 20; // 0: no limit
        // The limit is in megabytes and each pixel is counted as 4 bytes: a limit of 128 admits
        // 8192 × 4096 exactly, and anything larger is refused.
        if (size.isValid() && limit > 0 && qint64(size.width()) * size.height() * 4 > limit)
            return false;
        if (size.isValid()) {
            const QSize scaled = ScaledSize(size, ThumbnailSize);
            if (scaled == size)
                return false;
            reader.setScaledSize(scaled);
        }
        QImage image = reader.read();
        if (image.isNull())
            return false;
        const QSize scaled = ScaledSize(image.size(), ThumbnailSize);
        // Reached with an unknown size only when the header did not tell it; the picture was then
        // decoded whole and is measured and scaled here.
        if (!size.isValid()) {
            if (scaled == image.size())
                return false;
            image = image.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        if (!QImageWriter(&out, "bmp").write(image))
            return false;
        // The only write to dest, made after every step that can fail by returning false.
        dest = out.data();
        return true;
    } catch (...) {
        return false;
    }
}

// The named icon resource decoded, none when there is no such resource. Opening the file
// answers whether it exists, and naming the format spares the reader its plugin search.
static std::optional<QImage> ReadIcon(const QString& name)
{
    // The name's first letters choose the file type. Lower-casing the name below makes the lookup
    // ignore letter case, so resource files need lower-case names.
    const bool png = name.startsWith(QLatin1String("png"), Qt::CaseInsensitive);
    QFile file(QLatin1String(IconResourceRoot) + name.toLower() +
               (png ? QStringLiteral(".png") : QStringLiteral(".bmp")));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImage image = QImageReader(&file, png ? "png" : "bmp").read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

void TImageTools::LoadBitmapFromRCData(QImage& bitmap, const QString& resourceName)
{
    std::optional<QImage> image = ReadIcon(resourceName);
    if (!image)
        throw Exception(QStringLiteral("Resource %1 not found").arg(resourceName));
    bitmap = std::move(*image);
}

bool TImageTools::LoadBitmapFromRCData(QImage& bitmap, const QString& name, TImageType imageType)
{
    static constexpr std::array<const char*, 3> Suffixes{"", "_d", "_h"};
    const QString suffix = QLatin1String(Suffixes[imageType]);
    if (std::optional<QImage> drawn = ReadIcon(name + suffix)) {
        bitmap = std::move(*drawn);
        return true;
    }
    // For itNormal the suffix is empty and the plain icon has just been tried, so a second read
    // would be pointless.
    if (suffix.isEmpty())
        return false;
    const std::optional<QImage> plain = ReadIcon(name);
    if (!plain)
        return false;
    if (imageType == itDisabled)
        MakeDisabled(*plain, bitmap);
    else
        MakeHot(*plain, bitmap);
    return true;
}

int TImageTools::AddImageToImageList(TKivImageList& images, const QString& imageName, TImageType imageType)
{
    if (imageName.isEmpty())
        return -1;
    QImage bitmap;
    // The sized name is tried in full before the bare one: for a disabled "open" at width 16 the
    // order is open_16_d, open_16 computed, open_d, open computed. A computed sized icon thus
    // beats a drawn bare one. The image is added at its own size, without scaling.
    if (!LoadBitmapFromRCData(bitmap, imageName + u'_' + QString::number(images.Width), imageType) &&
        !LoadBitmapFromRCData(bitmap, imageName, imageType))
        throw Exception(QStringLiteral("Image not found: ") + imageName);
    images.Images.append(bitmap);
    return int(images.Images.size() - 1);
}

IImageTools* ImageTools()
{
    return GImageTools.get();
}

void InitializeImageTools()
{
    GImageTools = std::make_shared<TImageTools>();
}

void FinalizeImageTools()
{
    // Pointers obtained earlier from ImageTools() must not be used after this.
    GImageTools.reset();
}
