/*
 * Turns what the engine reports about a failed call into text and positions that people can use. A
 * result code is looked up in a constant table, and an extended code without an entry falls back
 * on the primary code in its low byte. An error offset, counted in UTF-8 bytes, has to become a
 * 1-based character position first; the token length and the line excerpt are both worked out from
 * such a position. Nothing is kept between calls, and a position outside the statement yields 0 or
 * an empty string instead of an exception.
 */
#include "Kiv.SQLite3.Types.h"

#include "Kiv.System.SysUtils.h"

#include <array>
#include <utility>

namespace {

struct TResultCodeRow
{
    int Code;
    const char* Text;
};

// The fixed texts are English and not translated: they reach logs and bug reports.
constexpr std::array<TResultCodeRow, 46> ResultCodeTexts{{
    {1, "SQL error or missing database"},
    {2, "An internal logic error in SQLite"},
    {3, "Access permission denied"},
    {4, "Callback routine requested an abort"},
    {5, "The database file is locked"},
    {6, "A table in the database is locked"},
    {7, "A malloc() failed"},
    {8, "Attempt to write a readonly database"},
    {9, "Operation terminated by sqlite_interrupt()"},
    {10, "Some kind of disk I/O error occurred"},
    {11, "The database disk image is malformed"},
    {12, "Table or record not found"},
    {13, "Insertion failed because database is full"},
    {14, "Unable to open the database file"},
    {15, "Database lock protocol error"},
    {16, "Database is empty"},
    {17, "The database schema changed"},
    {18, "String or BLOB exceeds size limit"},
    {19, "Abort due to constraint violation"},
    {20, "Data type mismatch"},
    {21, "Library used incorrectly"},
    {22, "Uses OS features not supported on host"},
    {23, "Authorization denied"},
    {24, "Auxiliary database format error"},
    {25, "Second parameter to sqlite3_bind out of range"},
    {26, "File is encrypted or not a database"},
    {261, "Another connection is recovering the database"},
    {264, "The database needs recovery and cannot be opened for writing"},
    {267, "The content of a virtual table is malformed"},
    {275, "A CHECK constraint was violated"},
    {283, "The write-ahead log was recovered"},
    {517, "The database was changed by another connection since this one read it"},
    {526, "That path is a directory, not a database file"},
    {539, "The database was rolled back after a crash"},
    {773, "Timed out waiting for another connection to release the database"},
    {779, "An index does not match the table it covers"},
    {782, "The full path of the database file could not be worked out"},
    {787, "A FOREIGN KEY constraint was violated"},
    {1032, "The database file was moved or deleted after it was opened"},
    {1299, "A NOT NULL constraint was violated"},
    {1544, "The directory holding the database cannot be written to"},
    {1555, "A PRIMARY KEY constraint was violated"},
    {1811, "A trigger raised an error"},
    {2067, "A UNIQUE constraint was violated"},
    {2579, "A row with that rowid already exists"},
    {3091, "A value does not fit the column type of a STRICT table"},
}};

// A null result means "no text of its own", which ResultCodeText relies on to choose between the
// unknown-error text and the primary code.
const char* FixedText(int code)
{
    for (const TResultCodeRow& row : ResultCodeTexts)
        if (row.Code == code)
            return row.Text;
    return nullptr;
}

bool IsBlankOrTab(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

bool IsLineBreak(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

// Word characters of an error token: ASCII letters and digits, "_", "$", and everything
// from U+20AC up (characters 128 to U+20AB are punctuation and symbols here).
bool IsWordChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
           u == '$' || u >= 0x20AC;
}

} // namespace

QString ResultCodeText(int code)
{
    if (code == 0)
        return {};
    if (const char* text = FixedText(code))
        return QString::fromLatin1(text);
    if (code > 0 && code <= 255)
        return Format(QStringLiteral("Unknown error, code %d"), {code});
    // The low byte of an extended code is its primary code: 522 is 2 * 256 + 10, so it gets the
    // disk I/O text of 10. The masked value lies between 0 and 255, where one of the branches
    // above answers, so the recursion goes one level deep at most.
    return ResultCodeText(code & 0xFF);
}

int Utf8OffsetToCharIndex(const QString& SQL, int offset)
{
    if (offset < 0 || SQL.isEmpty())
        return 0;
    const QByteArray utf8 = SQL.toUtf8();
    if (utf8.size() < offset)
        return 0;
    // Decoding just the bytes before the offset counts the UTF-16 units in front of the error. In
    // "é=1" the "=" is at byte 2, the prefix decodes to one character, and the result is 2. An
    // offset equal to the byte count gives one past the last character, which the two functions
    // below treat as outside the text.
    return static_cast<int>(QString::fromUtf8(utf8.constData(), offset).size()) + 1;
}

// The first character decides the kind of token: an opening quote runs to its closing partner, a
// word character starts a word, and anything else counts as one character.
int ErrorTokenLength(const QString& SQL, int position)
{
    const qsizetype length = SQL.size();
    if (position < 1 || position > length)
        return 0;
    const qsizetype start = position - 1;
    const QChar first = SQL.at(start);
    static constexpr std::pair<char16_t, char16_t> Quotes[] = {
        {'"', '"'}, {'\'', '\''}, {'[', ']'}, {'`', '`'}};
    for (const auto& [open, close] : Quotes) {
        if (first.unicode() != open)
            continue;
        const qsizetype end = SQL.indexOf(QChar(close), start + 1);
        // A quote that is never closed takes the rest of the statement. For "[a b]" at position 1
        // the bracket is found at index 4, so the length is 4 - 0 + 1 = 5.
        return static_cast<int>(end < 0 ? length - start : end - start + 1);
    }
    if (!IsWordChar(first))
        return 1;
    qsizetype end = start;
    // Dots are accepted inside a word but not as its start, so "main.t1" is one token of 7
    // characters while a leading "." is a token of its own.
    while (end < length && (IsWordChar(SQL.at(end)) || SQL.at(end) == QLatin1Char('.')))
        ++end;
    return static_cast<int>(end - start);
}

QString FormatErrorPosition(const QString& SQL, int position)
{
    const qsizetype length = SQL.size();
    if (position < 1 || position > length)
        return {};
    // 0-based indices from here on: p is the error, [lineStart, lineEnd] its line.
    const qsizetype p = position - 1;
    qsizetype lineStart = p;
    while (lineStart > 0 && !IsLineBreak(SQL.at(lineStart - 1)))
        --lineStart;
    qsizetype lineEnd = p;
    while (lineEnd + 1 < length && !IsLineBreak(SQL.at(lineEnd + 1)))
        ++lineEnd;

    // Only the text before the error's line is counted. CR LF is stepped over as one break, while
    // a lone CR or a lone LF also ends a line.
    int line = 1;
    for (qsizetype i = 0; i < lineStart; ++i) {
        if (SQL.at(i) == QLatin1Char('\r')) {
            ++line;
            if (i + 1 < lineStart && SQL.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else if (SQL.at(i) == QLatin1Char('\n')) {
            ++line;
        }
    }
    const int column = static_cast<int>(p - lineStart + 1);

    constexpr qsizetype Before = 16;
    constexpr qsizetype Width = 40;
    qsizetype start = lineStart;
    bool cutStart = false;
    // With more than 16 characters before the error, the excerpt opens at most 16 before it and
    // then moves on to the next word. If those 16 hold no blank, it opens at the error itself;
    // start never passes p.
    if (p - lineStart > Before) {
        cutStart = true;
        start = p - Before;
        // Start at a word boundary, so the excerpt does not open with half a word.
        while (start < p && !IsBlankOrTab(SQL.at(start)))
            ++start;
        while (start < p && IsBlankOrTab(SQL.at(start)))
            ++start;
    }
    qsizetype end = lineEnd;
    bool cutEnd = false;
    // start is at most 16 characters before p, so a 40-character window always contains the error.
    // The search for a blank stops at p; when it finds none, the cut stays at the full width, even
    // inside a word.
    if (end - start + 1 > Width) {
        cutEnd = true;
        end = start + Width - 1;
        // End before a blank after the error, so the excerpt does not stop mid-word.
        qsizetype i = end;
        while (i > p && !IsBlankOrTab(SQL.at(i)))
            --i;
        if (i > p)
            end = i - 1;
    }

    QString excerpt = SQL.mid(start, end - start + 1);
    qsizetype first = 0;
    qsizetype last = excerpt.size();
    while (first < last && excerpt.at(first) <= QLatin1Char(' '))
        ++first;
    while (last > first && excerpt.at(last - 1) <= QLatin1Char(' '))
        --last;
    excerpt = excerpt.mid(first, last - first);
    // A line break can be in the excerpt only when the error position is itself one, because the
    // scan for the line's end begins after p. Replacing it with a space keeps the excerpt on one
    // line.
    for (QChar& c : excerpt)
        if (c == QLatin1Char('\t') || IsLineBreak(c))
            c = QLatin1Char(' ');

    QString result = Format(QStringLiteral("Error at line %d, column %d of the statement:"), {line, column});
    // An error on a blank line leaves nothing after trimming, and the message is then the position
    // alone.
    if (!excerpt.isEmpty()) {
        result += QStringLiteral("\r\n    ");
        if (cutStart)
            result += QStringLiteral("...");
        result += excerpt;
        if (cutEnd)
            result += QStringLiteral("...");
    }
    return result;
}
