/*
 * Moves bytes to and from the clipboard through IClipboard, with a Qt implementation behind
 * SystemClipboard, and maps private format names to MIME types.
 */
#include "Kiv.ClipTools.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

class TQtClipboard : public IClipboard
{
public:
    void SetMimeData(std::unique_ptr<QMimeData> data) override
    {
        QGuiApplication::clipboard()->setMimeData(data.release()); // the clipboard owns it now
    }
    const QMimeData* MimeData() const override { return QGuiApplication::clipboard()->mimeData(); }
};

} // namespace

IClipboard& SystemClipboard()
{
    // Created on the first call and then shared by all callers.
    static TQtClipboard clipboard;
    return clipboard;
}

QString ClipFormatMimeType(const QString& name)
{
    for (const TClipFormatName& entry : ClipFormatNames)
        if (entry.Name == name)
            return entry.MimeType;
    QString mimeType = QStringLiteral("application/x-dorvane-");
    // For example, "KIV_LIST_A1" adds "kiv-list-a1" to the prefix. Names that differ only in case
    // or punctuation get the same type.
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool letterOrDigit =
            (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
        mimeType += letterOrDigit ? c.toLower() : QChar(u'-');
    }
    return mimeType;
}

void PutClipboardBytes(const QString& format, const QByteArray& bytes, IClipboard& clipboard)
{
    auto data = std::make_unique<QMimeData>();
    data->setData(format, bytes);
    clipboard.SetMimeData(std::move(data));
}

bool GetClipboardBytes(const QString& format, QByteArray& bytes, IClipboard& clipboard)
{
    bytes.clear();
    const QMimeData* data = clipboard.MimeData();
    // Asking hasFormat first tells a missing format from an empty block, which data() would both
    // return as no bytes.
    if (!data || !data->hasFormat(format))
        return false;
    bytes = data->data(format);
    return true;
}
