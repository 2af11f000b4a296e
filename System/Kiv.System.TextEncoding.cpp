#include "Kiv.System.TextEncoding.h"

#include <QLatin1StringView>
#include <QStringList>

#include <array>

namespace {

struct TCodePageRow
{
    int CodePage;
    const char* QtName;  // the name Qt's converters (built-in or ICU) know
    const char* Aliases; // other charset names, separated by "|"
    int MaxCharSize;     // bytes of the longest character
    const char* Preamble;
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
    return TEncoding(CodePageUTF8, RowOfCodePage(CodePageUTF8), false);
}

TEncoding TEncoding::GetEncoding(int codePage)
{
    const int row = RowOfCodePage(codePage);
    if (row < 0)
        throw EEncodingError(QStringLiteral("Invalid code page"));
    return TEncoding(codePage, row, true);
}

int TEncoding::CodePageOfName(const QString& name)
{
    if (name.isEmpty())
        return -1;
    for (const TCodePageRow& row : CodePages) {
        if (name.compare(QLatin1StringView(row.QtName), Qt::CaseInsensitive) == 0)
            return row.CodePage;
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
    return (charCount + 1) * RowAt(FTableIndex).MaxCharSize;
}

QString TEncoding::GetString(QByteArrayView bytes) const
{
    QStringDecoder decoder(RowAt(FTableIndex).QtName, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

QByteArray TEncoding::GetBytes(const QString& text) const
{
    QStringEncoder encoder(RowAt(FTableIndex).QtName, QStringConverter::Flag::Default);
    return encoder.encode(text);
}

TStreamDecoder TEncoding::MakeDecoder() const
{
    return TStreamDecoder(RowAt(FTableIndex).QtName, QStringConverter::Flag::ConvertInitialBom);
}
