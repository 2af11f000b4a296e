/*
 * Loads whole texts from streams and files and saves them through a TEncoding. Loading reads the
 * rest of the stream into memory, drops a leading preamble and decodes what follows; when a file's
 * encoding is not given, DetectFileEncoding supplies it. Saving writes the preamble and the
 * encoded text to a QSaveFile, so an existing file is replaced only by the final commit.
 */
#include "Kiv.System.TextFiles.h"

#include "Kiv.System.Encoding.h"
#include "Kiv.System.TextBuffers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <optional>

namespace {

QString NativeName(const QString& fileName)
{
    return QDir::toNativeSeparators(fileName);
}

} // namespace

QString LoadTextFromStream(QIODevice& stream, const TEncoding& encoding)
{
    const qint64 count = stream.size() - stream.pos();
    if (count < 1)
        return {};
    const QByteArray bytes = stream.read(count);
    // A short read raises, so a truncated text is not returned as if it were whole.
    if (bytes.size() != count)
        throw EReadError(QStringLiteral("Stream read error"));
    const QByteArray preamble = encoding.GetPreamble();
    QByteArrayView rest(bytes);
    // GetString would keep the mark as U+FEFF at the start of the text.
    if (!preamble.isEmpty() && rest.startsWith(preamble))
        rest = rest.sliced(preamble.size());
    return encoding.GetString(rest);
}

QString LoadTextFileWithEncoding(const QString& fileName, const TEncoding* encoding)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(Format(QStringLiteral("Cannot open file \"%s\". %s"),
                                 {NativeName(fileName), file.errorString()}));
    // Declared outside the if so that the encoding the pointer refers to lives until the text is
    // decoded.
    std::optional<TEncoding> detected;
    if (!encoding)
        encoding = &detected.emplace(DetectFileEncoding(fileName));
    return LoadTextFromStream(file, *encoding);
}

QString LoadTextFile(const QString& fileName)
{
    return LoadTextFileWithEncoding(fileName, nullptr);
}

void SaveTextToStream(const QString& text, QIODevice& stream, const TEncoding* encoding)
{
    const TEncoding used = encoding ? *encoding : TEncoding::UTF8();
    const QByteArray bytes = used.GetBytes(text);
    // Empty text writes nothing, not even the preamble, so saving it gives a file of 0 bytes.
    if (bytes.isEmpty())
        return;
    // Joined first, so one write and one length check cover both parts.
    const QByteArray data = used.GetPreamble() + bytes;
    if (stream.write(data) != data.size())
        throw EFCreateError(QStringLiteral("Stream write error"));
}

bool CanEncodeText(const QString& text, const TEncoding& encoding)
{
    // A character the code page lacks comes back as its substitute.
    return encoding.GetString(encoding.GetBytes(text)) == text;
}

void SaveTextFileWithEncoding(const QString& text, const QString& fileName, const TEncoding* encoding)
{
    QSaveFile file(fileName);
    const auto raise = [&] {
        throw EFCreateError(Format(QStringLiteral("Cannot create file \"%s\". %s"),
                                   {NativeName(fileName), file.errorString()}));
    };
    if (!file.open(QIODevice::WriteOnly))
        raise();
    try {
        // The stream error carries no file name; it is caught here and raised again with one.
        SaveTextToStream(text, file, encoding);
    } catch (const EFCreateError&) {
        file.cancelWriting();
        raise();
    }
    // QSaveFile's commit drops the error of its last buffer flush and would rename a short
    // file over the old one: flush first and keep the old file when that fails.
    if (!file.flush()) {
        file.cancelWriting();
        raise();
    }
    if (!file.commit())
        raise();
}

std::int64_t FileSizeOf(const QString& fileName)
{
    const QFileInfo info(fileName);
    // A missing file and a directory answer 0, just as an empty file does.
    if (!info.exists() || info.isDir())
        return 0;
    return info.size();
}
