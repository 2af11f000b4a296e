// The grid's private clipboard formats as MIME types, and raw bytes moved to and from the
// clipboard under one format. Every access goes through IClipboard, so that a copy is
// placed in one step and tests can read back what was placed.
#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QMimeData>
#include <QString>

#include <array>
#include <memory>

// The clipboard as this program uses it: whole contents set at once and read back.
class IClipboard
{
public:
    virtual ~IClipboard() = default;
    // Replaces the whole content with data.
    virtual void SetMimeData(std::unique_ptr<QMimeData> data) = 0;
    // The current content, or null when there is none; valid until the content changes.
    [[nodiscard]] virtual const QMimeData* MimeData() const = 0;
};

// The application's clipboard; needs a QGuiApplication. Main thread.
[[nodiscard]] IClipboard& SystemClipboard();

struct TClipFormatName
{
    QLatin1StringView Name;
    QLatin1StringView MimeType;
};

// The private formats of the grid copy, in the order they are placed. The same names give
// the same types in every running instance, so two instances can exchange them.
inline constexpr std::array<TClipFormatName, 4> ClipFormatNames{{
    {QLatin1StringView("CSV"), QLatin1StringView("application/x-dorvane-csv")},
    {QLatin1StringView("CSV BINARY"), QLatin1StringView("application/x-dorvane-csv-binary")},
    {QLatin1StringView("CSV BINARY QUOTED"), QLatin1StringView("application/x-dorvane-csv-binary-quoted")},
    {QLatin1StringView("JSON DATASET"), QLatin1StringView("application/x-dorvane-json-dataset")},
}};

inline constexpr QLatin1StringView CF_CSV = ClipFormatNames[0].MimeType;
inline constexpr QLatin1StringView CF_CSV_BINARY = ClipFormatNames[1].MimeType;
inline constexpr QLatin1StringView CF_CSV_BINARY_QUOTED = ClipFormatNames[2].MimeType;
inline constexpr QLatin1StringView CF_JSON_DATASET = ClipFormatNames[3].MimeType;
// Plain text for other programs; Qt stores and offers it in the platform's encodings.
inline constexpr QLatin1StringView CF_TEXT("text/plain");

// The MIME type of a private format name: the table's type for its names, and for any
// other name (e.g. "KIV_LIST_" + a class name) the same prefix followed by the name with
// ASCII letters in lower case and every character other than a letter or digit as "-".
[[nodiscard]] QString ClipFormatMimeType(const QString& name);

// Replaces the whole clipboard content with exactly bytes under format (a MIME type).
// Main thread.
void PutClipboardBytes(const QString& format, const QByteArray& bytes,
                       IClipboard& clipboard = SystemClipboard());
// False, with bytes emptied, when the clipboard holds nothing under format; otherwise true
// with exactly the bytes held (an empty block gives true and no bytes). Main thread.
[[nodiscard]] bool GetClipboardBytes(const QString& format, QByteArray& bytes,
                                     IClipboard& clipboard = SystemClipboard());
