/*
 * Turns code pages into converters through one constant table, and decodes the UTF-8, UTF-16 and
 * UTF-32 forms by hand. A TEncoding holds the index of its table row, and its methods look up the
 * name, preamble and character size there. Encoding goes through Qt; decoding goes through the
 * TStreamDecoder that MakeDecoder sets up, which hands other code pages to Qt as well. A decoder
 * keeps the bytes of an unfinished character between calls to Decode, so the pieces must come in
 * stream order, with Finish after the last one.
 */
#include "Kiv.System.TextEncoding.h"

#include <QLatin1StringView>
#include <QStringList>

#include <array>
#include <cstring>
#include <utility>

namespace {

struct TCodePageRow
{
    int CodePage;
    const char* QtName;  // the name Qt's converters (built-in or ICU) know
    const char* Aliases; // other charset names, separated by "|"
    // Counted per UTF-16 unit, as QString measures length: UTF-8 has 3 here because its four-byte
    // characters take two units, which is only 2 bytes a unit.
    int MaxCharSize;     // bytes of the longest character
    const char* Preamble;
    // Kept beside the bytes because the UTF-32 preambles contain zeros: measured as a C string, FF
    // FE 00 00 would have length 2 and 00 00 FE FF length 0.
    int PreambleSize;
};

// Every code page here decodes and encodes through Qt, which the tests check row by row.
constexpr std::array<TCodePageRow, 42> CodePages{{
    {65001, "UTF-8", "UTF8", 3, "\xEF\xBB\xBF", 3},
    {1200, "UTF-16LE", "UTF-16|UTF16LE|UCS-2LE", 2, "\xFF\xFE", 2},
    {1201, "UTF-16BE", "UTF16BE|UCS-2BE", 2, "\xFE\xFF", 2},
    {12000, "UTF-32LE", "UTF-32|UTF32LE", 4, "\xFF\xFE\x00\x00", 4},
    {12001, "UTF-32BE", "UTF32BE", 4, "\x00\x00\xFE\xFF", 4},
    {20127, "US-ASCII", "ANSI_X3.4-1968", 1, "", 0},
    {1250, "windows-1250", "cp1250", 1, "", 0},
    {1251, "windows-1251", "cp1251", 1, "", 0},
    {1252, "windows-1252", "cp1252", 1, "", 0},
    {1253, "windows-1253", "cp1253", 1, "", 0},
    {1254, "windows-1254", "cp1254", 1, "", 0},
    {1255, "windows-1255", "cp1255", 1, "", 0},
    {1256, "windows-1256", "cp1256", 1, "", 0},
    {1257, "windows-1257", "cp1257", 1, "", 0},
    {1258, "windows-1258", "cp1258", 1, "", 0},
    {874, "windows-874", "TIS-620|cp874", 1, "", 0},
    {28591, "ISO-8859-1", "latin1", 1, "", 0},
    {28592, "ISO-8859-2", "latin2", 1, "", 0},
    {28593, "ISO-8859-3", "", 1, "", 0},
    {28594, "ISO-8859-4", "", 1, "", 0},
    {28595, "ISO-8859-5", "", 1, "", 0},
    {28596, "ISO-8859-6", "", 1, "", 0},
    {28597, "ISO-8859-7", "", 1, "", 0},
    {28598, "ISO-8859-8", "", 1, "", 0},
    {28599, "ISO-8859-9", "", 1, "", 0},
    {28603, "ISO-8859-13", "", 1, "", 0},
    {28605, "ISO-8859-15", "latin9", 1, "", 0},
    {20866, "KOI8-R", "", 1, "", 0},
    {21866, "KOI8-U", "", 1, "", 0},
    {437, "IBM437", "cp437", 1, "", 0},
    {850, "IBM850", "cp850", 1, "", 0},
    {852, "IBM852", "cp852", 1, "", 0},
    {855, "IBM855", "cp855", 1, "", 0},
    {866, "IBM866", "cp866", 1, "", 0},
    {10000, "macintosh", "mac|x-mac-roman", 1, "", 0},
    {932, "Shift_JIS", "cp932|windows-31j|sjis", 2, "", 0},
    {936, "GBK", "cp936|GB2312", 2, "", 0},
    {949, "cp949", "UHC|windows-949", 2, "", 0},
    {950, "Big5", "cp950", 2, "", 0},
    {51932, "EUC-JP", "", 3, "", 0},
    {51949, "EUC-KR", "", 2, "", 0},
    {54936, "GB18030", "", 4, "", 0},
}};

int RowOfCodePage(int codePage)
{
    for (std::size_t i = 0; i < CodePages.size(); ++i) {
        if (CodePages[i].CodePage == codePage)
            return static_cast<int>(i);
    }
    return -1;
}

// There is no range check: index must be a row RowOfCodePage found, not its -1.
const TCodePageRow& RowAt(int index)
{
    return CodePages[static_cast<std::size_t>(index)];
}

} // namespace

TEncoding TEncoding::UTF8()
{
    return GetEncoding(CodePageUTF8);
}

TEncoding TEncoding::Unicode()
{
    return GetEncoding(CodePageUTF16LE);
}

TEncoding TEncoding::BigEndianUnicode()
{
    return GetEncoding(CodePageUTF16BE);
}

TEncoding TEncoding::ANSI()
{
    // Built directly instead of through GetEncoding, which would turn the preamble on. The flag
    // also takes part in operator==, so ANSI() and UTF8() differ although they share code page and
    // row.
    return TEncoding(CodePageUTF8, RowOfCodePage(CodePageUTF8), false);
}

TEncoding TEncoding::GetEncoding(int codePage)
{
    const int row = RowOfCodePage(codePage);
    // Stops the -1 here, before it could be stored as a row index and used by RowAt.
    if (row < 0)
        throw EEncodingError(QStringLiteral("Invalid code page"));
    return TEncoding(codePage, row, true);
}

int TEncoding::CodePageOfName(const QString& name)
{
    if (name.isEmpty())
        return -1;
    // The first match in table order wins, a row's Qt name before its aliases: "utf-16" fails
    // against "UTF-16LE" but matches that row's first alias and gives 1200.
    for (const TCodePageRow& row : CodePages) {
        if (name.compare(QLatin1StringView(row.QtName), Qt::CaseInsensitive) == 0)
            return row.CodePage;
        // Rows without aliases hold an empty string; SkipEmptyParts makes that an empty list.
        const QStringList aliases = QString::fromLatin1(row.Aliases).split(u'|', Qt::SkipEmptyParts);
        for (const QString& alias : aliases) {
            if (name.compare(alias, Qt::CaseInsensitive) == 0)
                return row.CodePage;
        }
    }
    return -1;
}

QString TEncoding::EncodingName() const
{
    return QString::fromLatin1(RowAt(FTableIndex).QtName);
}

QByteArray TEncoding::GetPreamble() const
{
    const TCodePageRow& row = RowAt(FTableIndex);
    return FPreamble ? QByteArray(row.Preamble, row.PreambleSize) : QByteArray();
}

int TEncoding::GetMaxByteCount(int charCount) const
{
    // Ten characters in UTF-8 give (10 + 1) * 3 = 33.
    return (charCount + 1) * RowAt(FTableIndex).MaxCharSize;
}

QString TEncoding::GetString(QByteArrayView bytes) const
{
    // A fresh decoder for each call, so nothing carries over from one text to the next. The UTF-8
    // bytes E2 82 alone decode to nothing, and Finish then adds one U+FFFD for them.
    TStreamDecoder decoder = MakeDecoder();
    QString text = decoder.Decode(bytes);
    text += decoder.Finish();
    return text;
}

QByteArray TEncoding::GetBytes(const QString& text) const
{
    // Without the WriteBom flag no byte-order mark is written; a caller that wants one puts
    // GetPreamble() in front, as SaveTextToStream does.
    QStringEncoder encoder(RowAt(FTableIndex).QtName, QStringConverter::Flag::Default);
    return encoder.encode(text);
}

TStreamDecoder TEncoding::MakeDecoder() const
{
    using F = TStreamDecoder::TForm;
    static constexpr std::pair<int, F> Forms[] = {{CodePageUTF8, F::UTF8},
                                                  {CodePageUTF16LE, F::UTF16LE},
                                                  {CodePageUTF16BE, F::UTF16BE},
                                                  {CodePageUTF32LE, F::UTF32LE},
                                                  {CodePageUTF32BE, F::UTF32BE}};
    // Stays Qt for a code page not listed above; only then does the decoder use the name passed
    // below.
    F form = F::Qt;
    for (const auto& [codePage, f] : Forms) {
        if (codePage == FCodePage)
            form = f;
    }
    return TStreamDecoder(form, RowAt(FTableIndex).QtName);
}

// --- TStreamDecoder ------------------------------------------------------------------

TStreamDecoder::TStreamDecoder(TForm form, const char* qtName)
    : FForm(form), FQt(form == TForm::Qt ? qtName : "UTF-8", QStringConverter::Flag::ConvertInitialBom)
{}

// Writes one unit, or a surrogate pair from U+10000 on, and moves the caller's out along: U+1F600
// becomes D83D DE00. The value must not exceed U+10FFFF.
static void AppendCodePoint(char16_t*& out, std::uint32_t c)
{
    if (c < 0x10000) {
        *out++ = char16_t(c);
        return;
    }
    *out++ = QChar::highSurrogate(c);
    *out++ = QChar::lowSurrogate(c);
}

QString TStreamDecoder::Decode(QByteArrayView bytes)
{
    // Positions refer to the text of this call alone. Clearing before the Qt branch keeps the list
    // empty for that form.
    FReplaced.clear();
    if (FForm == TForm::Qt)
        return FQt.decode(bytes);
    // Each byte gives at most one unit, a four-byte character two, and the replacement
    // of a sequence begun in an earlier piece one more.
    QString text(bytes.size() + 1, Qt::Uninitialized);
    char16_t* const begin = reinterpret_cast<char16_t*>(text.data());
    char16_t* out = begin;
    // PutReplacement subtracts this from out to get a position in the text, so it must be set
    // before decoding starts.
    FOutBegin = begin;
    if (FForm == TForm::UTF8)
        DecodeUTF8(bytes, out);
    else
        DecodeUnits(bytes, out);
    text.truncate(out - begin);
    return text;
}

// The decoder of the WHATWG Encoding Standard: overlong forms, surrogates and values
// past U+10FFFF are refused at the first byte that shows it, and that byte starts anew.
void TStreamDecoder::DecodeUTF8(QByteArrayView bytes, char16_t*& out)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end) {
        // No sequence is open, so the next byte must start a character. Otherwise the part below
        // continues the open sequence, which may have begun in an earlier piece.
        if (FNeeded == 0) {
            // Runs of ASCII, the bulk of most texts, eight bytes at a time.
            while (end - p >= 8) {
                // Copied with memcpy because p may have any alignment. The mask tests the top bit
                // of all eight bytes, so byte order does not matter.
                std::uint64_t word;
                std::memcpy(&word, p, 8);
                if (word & 0x8080808080808080u)
                    break;
                for (int i = 0; i < 8; ++i)
                    out[i] = p[i];
                p += 8;
                out += 8;
            }
            // The run above may have used up the piece; reading on would pass its end.
            if (p == end)
                break;
            const std::uint8_t b = *p++;
            if (b < 0x80) {
                *out++ = b;
            } else if (b >= 0xC2 && b <= 0xDF) {
                // A whole sequence within the piece is decoded at once; the state below
                // is for sequences split between pieces and for bad ones.
                if (p < end && (*p & 0xC0) == 0x80) {
                    *out++ = char16_t(((b & 0x1F) << 6) | (*p++ & 0x3F));
                    continue;
                }
                // FLower and FUpper are at 80 and BF whenever no sequence is open, which is the
                // right range here. C0 and C1 are not accepted as first bytes, as they could only
                // begin overlong forms.
                FNeeded = 1;
                FCodePoint = b & 0x1F;
            } else if (b >= 0xE0 && b <= 0xEF) {
                // Only the second byte has a narrowed range: after E0 a byte below A0 would give a
                // value under U+0800 (overlong), and after ED one above 9F would give a surrogate.
                FLower = b == 0xE0 ? 0xA0 : 0x80;
                FUpper = b == 0xED ? 0x9F : 0xBF;
                if (end - p >= 2 && p[0] >= FLower && p[0] <= FUpper && (p[1] & 0xC0) == 0x80) {
                    *out++ = char16_t(((b & 0x0F) << 12) | ((p[0] & 0x3F) << 6) | (p[1] & 0x3F));
                    p += 2;
                    // Back to the full range, or the next split sequence would be checked against
                    // this character's limits.
                    FLower = 0x80;
                    FUpper = 0xBF;
                    continue;
                }
                FNeeded = 2;
                FCodePoint = b & 0x0F;
            } else if (b >= 0xF0 && b <= 0xF4) {
                // After F0 a byte below 90 would give a value under U+10000, and after F4 one
                // above 8F would pass U+10FFFF.
                FLower = b == 0xF0 ? 0x90 : 0x80;
                FUpper = b == 0xF4 ? 0x8F : 0xBF;
                FNeeded = 3;
                FCodePoint = b & 0x07;
            } else {
                // A stray continuation byte, C0, C1 or F5 and above: one U+FFFD for each.
                PutReplacement(out);
            }
            continue;
        }
        // Only looked at, not consumed, until it proves to fit: in E2 41 the 41 closes the bad
        // sequence with one U+FFFD and is then read again as "A".
        const std::uint8_t b = *p;
        if (b < FLower || b > FUpper) {
            // The sequence cannot be completed: one replacement, and b is read again.
            FNeeded = 0;
            FLower = 0x80;
            FUpper = 0xBF;
            PutReplacement(out);
            continue;
        }
        ++p;
        FLower = 0x80;
        FUpper = 0xBF;
        // Each byte adds six bits: F0 9F 98 80 goes from 0 through 1F and 7D8 to 1F600.
        FCodePoint = (FCodePoint << 6) | (b & 0x3F);
        if (--FNeeded == 0)
            AppendCodePoint(out, FCodePoint);
    }
}

// UTF-16 units pass as they are (a lone surrogate included, so no data is lost); a
// UTF-32 value that is no character becomes U+FFFD.
void TStreamDecoder::DecodeUnits(QByteArrayView bytes, char16_t*& out)
{
    const bool wide = FForm == TForm::UTF32LE || FForm == TForm::UTF32BE;
    const bool little = FForm == TForm::UTF16LE || FForm == TForm::UTF32LE;
    const int unitSize = wide ? 4 : 2;
    for (const char byte : bytes) {
        // Collected byte by byte in a member, so a unit split between pieces is completed by the
        // next call.
        FUnit[FUnitSize++] = byte;
        if (FUnitSize < unitSize)
            continue;
        FUnitSize = 0;
        std::uint32_t value = 0;
        for (int i = 0; i < unitSize; ++i) {
            // Takes the most significant byte first in either order: little-endian 3D D8 is read
            // from index 1 down and gives D83D.
            const int at = little ? unitSize - 1 - i : i;
            value = (value << 8) | std::uint8_t(FUnit[at]);
        }
        if (!wide)
            *out++ = char16_t(value);
        else if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            PutReplacement(out);
        else
            AppendCodePoint(out, value);
    }
}

QString TStreamDecoder::Finish()
{
    bool pending = false;
    if (FForm == TForm::Qt) {
        // Asked before ResetState, which clears the count it reads.
        pending = FQt.HasPendingBytes();
        FQt.ResetState();
    } else {
        pending = FNeeded > 0 || FUnitSize > 0;
        FNeeded = 0;
        FLower = 0x80;
        FUpper = 0xBF;
        FUnitSize = 0;
    }
    FReplaced.clear();
    // The returned text is that one character, so its position is 0.
    if (pending && FForm != TForm::Qt)
        FReplaced.push_back(0);
    return pending ? QString(QChar::ReplacementCharacter) : QString();
}
