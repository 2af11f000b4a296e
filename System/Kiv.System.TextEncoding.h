// Text encodings by Windows code page over Qt's converters: decode bytes to UTF-16,
// encode back, report the byte-order mark (preamble) and the byte counts. Encodings
// are small values; copies are independent. Any thread.
#pragma once

#include "Kiv.System.SysUtils.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

// A code page with no converter here.
class EEncodingError : public Exception
{
public:
    using Exception::Exception;
};

// A decoder that can tell whether the bytes it was fed end inside a character.
class TStreamDecoder : public QStringDecoder
{
public:
    using QStringDecoder::QStringDecoder;

    [[nodiscard]] bool HasPendingBytes() const noexcept { return state.remainingChars > 0; }
    void ResetState() noexcept { state.reset(); }
};

class TEncoding
{
public:
    static constexpr int CodePageUTF8 = 65001;
    static constexpr int CodePageUTF16LE = 1200;
    static constexpr int CodePageUTF16BE = 1201;
    static constexpr int CodePageUTF32LE = 12000;
    static constexpr int CodePageUTF32BE = 12001;
    static constexpr int CodePageWindows1252 = 1252;

    // UTF-8 with its byte-order mark as preamble.
    static TEncoding UTF8();
    // UTF-16 little endian.
    static TEncoding Unicode();
    static TEncoding BigEndianUnicode();
    // The system's ANSI code page: the locale's charset, UTF-8 here, without a preamble.
    static TEncoding ANSI();
    // Raises EEncodingError "Invalid code page" for a code page not in the table.
    static TEncoding GetEncoding(int codePage);
    // The table's code page for a charset name (case-insensitive, with common aliases);
    // -1 when unknown.
    [[nodiscard]] static int CodePageOfName(const QString& name);

    [[nodiscard]] int CodePage() const noexcept { return FCodePage; }
    [[nodiscard]] QString EncodingName() const;
    [[nodiscard]] QByteArray GetPreamble() const;
    // Bytes needed at most for charCount characters: (charCount + 1) times the longest
    // character, room for a character split across a buffer end.
    [[nodiscard]] int GetMaxByteCount(int charCount) const;
    // Undecodable bytes become U+FFFD; a byte-order mark in the bytes is kept as U+FEFF.
    [[nodiscard]] QString GetString(QByteArrayView bytes) const;
    // Unmappable characters become the code page's replacement byte. No preamble.
    [[nodiscard]] QByteArray GetBytes(const QString& text) const;
    [[nodiscard]] qsizetype GetByteCount(const QString& text) const { return GetBytes(text).size(); }
    // A stateful decoder for reading a stream in pieces.
    [[nodiscard]] TStreamDecoder MakeDecoder() const;

    friend bool operator==(const TEncoding& a, const TEncoding& b)
    {
        return a.FCodePage == b.FCodePage && a.FTableIndex == b.FTableIndex && a.FPreamble == b.FPreamble;
    }

private:
    TEncoding(int codePage, int tableIndex, bool preamble)
        : FCodePage(codePage), FTableIndex(tableIndex), FPreamble(preamble)
    {}

    int FCodePage;
    int FTableIndex; // the row of the code-page table
    bool FPreamble;  // false for the ANSI encoding, which has none
};
