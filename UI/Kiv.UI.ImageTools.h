// The picture service on Qt's image classes, and its module.
#pragma once

#include "Kiv.UI.ImageTools.Intf.h"

#include <QByteArrayView>

class TImageTools : public IImageTools
{
public:
    void MakeDisabled(const QImage& source, QImage& dest) override;
    void MakeHot(const QImage& source, QImage& dest) override;
    void GetImageFormat(QIODevice& stream, TImageFormat& format, int& offset) override;
    [[nodiscard]] TImageFormat GetImageFormat(QIODevice& stream) override;
    void GetImageFormat(TField* field, TImageFormat& format, int& offset) override;
    [[nodiscard]] TImageFormat GetImageFormat(TField* field) override;
    [[nodiscard]] TImageFormat GetImageFormat(const TPicture& picture) override;
    [[nodiscard]] bool IsSupportedImage(TField* field) override;
    [[nodiscard]] bool IsSupportedImage(const QString& fileName) override;
    void LoadImageFromBlobField(TPicture& picture, TField* field) override;
    void SaveImageToBlobField(const TPicture& picture, TField* field) override;
    void LoadImageFromFile(TPicture& picture, const QString& fileName) override;
    void SaveImageToFile(const TPicture& picture, const QString& fileName) override;
    void LoadImageFromBytes(TPicture& picture, const QByteArray& bytes) override;
    void SaveImageToBytes(const TPicture& picture, QByteArray& bytes) override;
    void LoadPictureFromBlobField(TPicture& picture, TField* field) override;
    [[nodiscard]] bool MakeThumbnail(const QByteArray& source, QByteArray& dest) override;
    void LoadBitmapFromRCData(QImage& bitmap, const QString& resourceName) override;
    int AddImageToImageList(TKivImageList& images, const QString& imageName, TImageType imageType) override;

    // The format of the first 128 bytes.
    [[nodiscard]] TImageFormat GetImageFormat(const QByteArray& bytes);
    // The named icon in the look asked for: the drawn variant, else the plain icon turned
    // into that look; false when neither exists.
    bool LoadBitmapFromRCData(QImage& bitmap, const QString& name, TImageType imageType);
    // Decodes the stream from its signature's offset; an unknown format or bad data leave
    // the picture empty. The decoder keeps its allocation limit (pictures are outside
    // input).
    void LoadPictureFromStream(TPicture& picture, QIODevice& stream);
    // Writes the picture in its own format (PNG when it has none) from position 0.
    void SaveImageToStream(const TPicture& picture, QIODevice& stream);
};

// The signature tests on data whose first bytes are head, of totalSize bytes in all.
void DetectImageFormat(QByteArrayView head, qint64 totalSize, TImageFormat& format, int& offset);
// The size of a picture scaled to at most maxSize on its longer side; the size itself
// when it does not exceed maxSize both ways (then nothing is scaled).
[[nodiscard]] QSize ScaledSize(const QSize& size, int maxSize);

// Where the icon resources live: ":/icons/" (lower-case names, ".png").
inline constexpr const char* IconResourceRoot = ":/icons/";

// Module steps: create and release ImageTools(). Main thread.
void InitializeImageTools();
void FinalizeImageTools();
