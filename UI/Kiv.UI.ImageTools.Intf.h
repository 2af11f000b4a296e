// The picture service: icons by name from the program's resources with their disabled
// and highlighted looks, image formats recognised by signature, pictures loaded from and
// saved to files, bytes and blob fields, and thumbnails of blob cells.
#pragma once

#include "Kiv.System.Services.h"

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QList>
#include <QString>
#include <QUuid>

#include <initializer_list>

class TField;

enum TImageType
{
    itNormal,
    itDisabled,
    itHot,
};

enum TImageFormat
{
    ifUnknown,
    ifJPG,
    ifPNG,
    ifGIF,
    ifTIFF,
    ifBMP,
    ifICO,
};

enum TImageFitMode
{
    imNormal,
    imFitWindow,
    imFitWidth,
    imStretch,
};

// The formats that count as supported: JPEG, PNG, GIF, BMP and ICO (TIFF is recognised
// and loads, but is not counted). Main thread writes, any thread reads.
[[nodiscard]] bool IsSupportedImageFormat(TImageFormat format);
void SetSupportedImageFormats(std::initializer_list<TImageFormat> formats);

// A decoded picture and the format it came in, in which it saves itself again.
struct TPicture
{
    QImage Image;
    TImageFormat Format = ifUnknown;

    [[nodiscard]] bool IsEmpty() const { return Image.isNull(); }
};

// Images of one size, added in order; an added image keeps its index.
struct TKivImageList
{
    int Width = 16;
    int Height = 16;
    QList<QImage> Images;
};

class IImageTools : public IInterface
{
public:
    static inline const QUuid IID{QStringLiteral("{617F54DE-BC0B-40E6-8FFB-23E6DC1CAF8D}")};

    // The computed looks of an icon, for 8- and 24-bit (Indexed8, RGB888) and 32-bit
    // (ARGB32, premultiplied or not, and RGB32) images; EAssertionFailed for any other.
    virtual void MakeDisabled(const QImage& source, QImage& dest) = 0;
    virtual void MakeHot(const QImage& source, QImage& dest) = 0;
    // The format by signature at the start of the data or after an 8-byte prefix, and
    // that offset; ifUnknown and 0 when nothing matches. The position is kept.
    virtual void GetImageFormat(QIODevice& stream, TImageFormat& format, int& offset) = 0;
    [[nodiscard]] virtual TImageFormat GetImageFormat(QIODevice& stream) = 0;
    // The same on a blob field's value; Exception "Not a blob field" for another field.
    virtual void GetImageFormat(TField* field, TImageFormat& format, int& offset) = 0;
    [[nodiscard]] virtual TImageFormat GetImageFormat(TField* field) = 0;
    [[nodiscard]] virtual TImageFormat GetImageFormat(const TPicture& picture) = 0;
    [[nodiscard]] virtual bool IsSupportedImage(TField* field) = 0;
    [[nodiscard]] virtual bool IsSupportedImage(const QString& fileName) = 0;
    // Loading never raises for bad data: the picture is left empty. Blob-field forms raise
    // "Not a blob field"; file forms raise when the file cannot be opened.
    virtual void LoadImageFromBlobField(TPicture& picture, TField* field) = 0;
    virtual void SaveImageToBlobField(const TPicture& picture, TField* field) = 0;
    virtual void LoadImageFromFile(TPicture& picture, const QString& fileName) = 0;
    virtual void SaveImageToFile(const TPicture& picture, const QString& fileName) = 0;
    virtual void LoadImageFromBytes(TPicture& picture, const QByteArray& bytes) = 0;
    // Replaces bytes with exactly what the picture saves; nothing for an empty picture.
    virtual void SaveImageToBytes(const TPicture& picture, QByteArray& bytes) = 0;
    virtual void LoadPictureFromBlobField(TPicture& picture, TField* field) = 0;
    // A supported picture larger than 200 pixels both ways, scaled to 200 on its longer
    // side, as BMP bytes in dest; false and dest untouched otherwise.
    [[nodiscard]] virtual bool MakeThumbnail(const QByteArray& source, QByteArray& dest) = 0;
    // The icon resource of that name (letter case ignored); Exception "Resource %s not
    // found" without one.
    virtual void LoadBitmapFromRCData(QImage& bitmap, const QString& resourceName) = 0;
    // Adds the icon name + "_" + the list's width, else the bare name, in the look asked
    // for (a missing drawn look is computed); answers its index, -1 for an empty name.
    // Exception "Image not found: " + name when neither exists.
    virtual int AddImageToImageList(TKivImageList& images, const QString& imageName,
                                    TImageType imageType) = 0;
};

// The one service; null outside the module's life.
[[nodiscard]] IImageTools* ImageTools();
