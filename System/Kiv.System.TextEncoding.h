// Text encodings by Windows code page over Qt's converters: decode bytes to UTF-16,
// encode back, report the byte-order mark (preamble) and the byte counts. Encodings
// are small values; copies are independent. Any thread.
#pragma once

#include "Kiv.System.SysUtils.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cstdint>
#include <vector>

// A code page with no converter here.
class EEncodingError : public Exception
{
public:
    using Exception::Exception;
};

// Decodes a stream handed over in pieces of any size, down to single bytes: a character
// split between pieces is joined, undecodable bytes become U+FFFD (in UTF-8 one for each
// maximal part of a sequence that cannot be completed), a UTF-32 value that is no
// character (past U+10FFFF, or a surrogate) becomes U+FFFD, and Finish() turns a
// character cut off by the end into U+FFFD. A byte-order mark is kept as U+FEFF. The
// Unicode forms are decoded here, so no piece boundary changes what comes out; other
// code pages go through Qt's converters. Made by TEncoding::MakeDecoder; one stream each.
class TStreamDecoder
{
public:
    // The characters these bytes complete; bytes of an unfinished character are kept.
    [[nodiscard]] QString Decode(QByteArrayView bytes);
    // At the end of the stream: U+FFFD when bytes of an unfinished character are left,
    // otherwise nothing. The decoder then starts afresh.
    [[nodiscard]] QString Finish();
    // Where the last Decode or Finish put a U+FFFD of its own, in the units it returned,
    // ascending; a U+FFFD the bytes spelled out is not listed. Qt's converters (other
    // code pages) do not tell, so nothing is listed for them.
    [[nodiscard]] const std::vector<qsizetype>& Replaced() const noexcept { return FReplaced; }

private:
    friend class TEncoding;
    enum class TForm
    {
        UTF8,
        UTF16LE,
        UTF16BE,
        UTF32LE,
        UTF32BE,
        Qt
    };
    class TQtDecoder : public QStringDecoder
    {
    public:
        using QStringDecoder::QStringDecoder;
        [[nodiscard]] bool HasPendingBytes() const noexcept { return state.remainingChars > 0; }
        void ResetState() noexcept { state.reset(); }
    };

    TStreamDecoder(TForm form, const char* qtName);

    void DecodeUTF8(QByteArrayView bytes, char16_t*& out);
    void DecodeUnits(QByteArrayView bytes, char16_t*& out);
    void PutReplacement(char16_t*& out)
    {
        FReplaced.push_back(out - FOutBegin);
        *out++ = QChar::ReplacementCharacter;
    }

    TForm FForm;
    TQtDecoder FQt;               // TForm::Qt only
    std::uint32_t FCodePoint = 0; // UTF-8: the bits of the character so far
    int FNeeded = 0;              // UTF-8: continuation bytes still to come
    std::uint8_t FLower = 0x80;   // UTF-8: the range the next continuation byte must lie in
    std::uint8_t FUpper = 0xBF;
    char FUnit[4] = {}; // UTF-16 and UTF-32: the bytes of an unfinished unit
    int FUnitSize = 0;
    const char16_t* FOutBegin = nullptr; // the first unit of the current Decode's text
    std::vector<qsizetype> FReplaced;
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
    // Undecodable bytes, and a character cut off at the end, become U+FFFD (as
    // TStreamDecoder decodes them); a byte-order mark in the bytes is kept as U+FEFF.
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
