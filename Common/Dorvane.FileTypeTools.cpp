/*
 * Answers small questions about files and typed values through free functions that keep no state.
 * Extension supplies the dotted suffix for the script and database tests, and the overloads
 * without lists fetch the program's associations and pass them on. ScriptFileHasBegin splits a
 * script into statements and has AnyBegin parse them until one is BEGIN. SQLLiteralToVariant tries
 * its forms from the strictest to the loosest, so the order of its tests decides the type.
 */
#include "Dorvane.FileTypeTools.h"

#include "Dorvane.BaseSettings.Intf.h"
#include "Dorvane.FileAssociations.h"

#include "Kiv.Data.SQLLiterals.h"
#include "Kiv.Parser.ScriptSplitter.h"
#include "Kiv.SQLite3.Database.h"
#include "Kiv.SQLite3.Parser.h"
#include "Kiv.System.TextEncoding.h"
#include "Kiv.System.TextFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace {

constexpr int RecentListLimit = 10;
constexpr qint64 WholeFileLimit = 0x9FFFFF;
constexpr qint64 ChunkCharacters = 0x40000;

// Only the last suffix counts: "a.tar.gz" gives ".gz". A name without a suffix gives the empty
// text, not a lone dot.
QString Extension(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix();
    return suffix.isEmpty() ? QString() : u'.' + suffix;
}

bool IsBegin(const QString& statement)
{
    // Parsing is the slow part; a BEGIN statement has the word in it.
    if (!statement.contains(QLatin1String("begin"), Qt::CaseInsensitive))
        return false;
    return TSQLiteParser::GetParser(statement)->GetSQLCommand() == scBegin;
}

bool AnyBegin(const QStringList& statements, qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i) {
        if (IsBegin(statements[i]))
            return true;
    }
    return false;
}

bool IsWhitespaceChar(QChar c)
{
    return c == u'\t' || c == u'\n' || c == u'\r' || c == u' ';
}

std::optional<double> FiniteDouble(const QLocale& locale, const QString& text)
{
    bool ok = false;
    const double value = locale.toDouble(text, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

QStringList SortedExtensionList(const QStringList& extensions)
{
    QStringList sorted;
    for (const QString& extension : extensions) {
        if (!sorted.contains(extension, Qt::CaseInsensitive))
            sorted.append(extension);
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return sorted;
}

QString DefaultDatabaseExtension()
{
    return QStringLiteral(".db3");
}

QString BuildDatabaseFileFilter(const QStringList& associatedExtensions, const QStringList& defaultExtensions)
{
    QStringList patterns;
    // The associated extensions go first, so their spelling wins a clash: {".db3"} with {".DB3",
    // ".sqlite"} gives "*.db3 *.sqlite".
    for (const QStringList* list : {&associatedExtensions, &defaultExtensions}) {
        for (const QString& extension : *list) {
            const QString pattern = u'*' + extension;
            if (!patterns.contains(pattern, Qt::CaseInsensitive))
                patterns.append(pattern);
        }
    }
    std::stable_sort(patterns.begin(), patterns.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return QStringLiteral("SQLite database files (%1);;All files (*)").arg(patterns.join(u' '));
}

QString BuildDatabaseFileFilter()
{
    return BuildDatabaseFileFilter(GetAssociatedExtensions(QCoreApplication::applicationFilePath()),
                                   DorvaneBaseSettings()->GetDefaultDBExtensions());
}

bool IsSQLiteDatabaseFile(const QString& fileName)
{
    return IsSQLiteDatabaseFile(fileName, GetAssociatedExtensions(QCoreApplication::applicationFilePath()));
}

bool IsSQLScriptFile(const QString& fileName)
{
    return Extension(fileName).compare(QLatin1String(".sql"), Qt::CaseInsensitive) == 0;
}

bool IsSQLiteDatabaseFile(const QString& fileName, const QStringList& associatedExtensions)
{
    static constexpr std::array<const char*, 3> Known{".db3", ".db", ".sqlite"};
    const QString extension = Extension(fileName);
    // A matching extension answers without opening the file, so "x.db" passes whatever it holds.
    // Other names cost a read of the header.
    if (!extension.isEmpty()) {
        for (const char* known : Known) {
            if (extension.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
                return true;
        }
        if (associatedExtensions.contains(extension, Qt::CaseInsensitive))
            return true;
    }
    return TDLSQLiteDatabase::ReadFileHeaderVersion(fileName) == 3;
}

void AddToRecentList(const QString& item, QStringList& list)
{
    if (item.isEmpty())
        return;
    // Removing before prepending turns a repeat into a move; the loop below also shortens a list
    // that arrives longer than the limit.
    list.removeOne(item);
    list.prepend(item);
    while (list.size() > RecentListLimit)
        list.removeLast();
}

bool ScriptFileHasBegin(const QString& fileName, const TEncoding& encoding)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    QStringList statements;
    if (file.size() <= WholeFileLimit) {
        file.close();
        SplitSQLScriptUncached(LoadTextFileWithEncoding(fileName, nullptr), statements);
        return AnyBegin(statements, statements.size());
    }
    // One decoder serves the whole file, so that a character cut by the edge of a chunk can be
    // completed by the next read.
    TStreamDecoder decoder = encoding.MakeDecoder();
    QString carried;
    while (!file.atEnd()) {
        const QByteArray bytes = file.read(ChunkCharacters);
        // Without this test a failing read would add nothing and the loop could go round for ever,
        // since atEnd need not become true.
        if (bytes.isEmpty() && file.error() != QFileDevice::NoError)
            throw EFOpenError(
                QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, file.errorString()));
        carried += decoder.Decode(bytes);
        SplitSQLScriptUncached(carried, statements);
        if (statements.isEmpty())
            continue;
        // The last statement may be cut by the chunk's edge, so it is not tested yet but carried
        // over: "BEG" at the end of one chunk becomes "BEGIN" with the "IN" of the next.
        if (AnyBegin(statements, statements.size() - 1))
            return true;
        carried = statements.last();
    }
    carried += decoder.Finish();
    SplitSQLScriptUncached(carried, statements);
    return AnyBegin(statements, statements.size());
}

bool StartsWithLeadingZero(const QString& text)
{
    if (text.size() < 2 || text[0] != u'0')
        return false;
    return text[1] != u'.' && text.mid(1, 1) != QLocale().decimalPoint();
}

TVariant SQLLiteralToVariant(const QString& text)
{
    if (text.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
        return TVariant::Null();
    if (text.size() >= 2 && text.startsWith(u'\'') && text.endsWith(u'\''))
        return TVariant(text.mid(1, text.size() - 2).replace(QLatin1String("''"), QLatin1String("'")));
    if (IsSQLHexLiteral(text))
        return TVariant::FromBytes(SQLLiteralToBytes(text));
    if (StartsWithLeadingZero(text))
        return TVariant(text);
    bool ok = false;
    // 2147483647 still fits here, 2147483648 goes on to the 64-bit attempt, and a whole number too
    // large for that one ends up as a double.
    const int small = text.toInt(&ok);
    if (ok)
        return TVariant(small);
    const qint64 large = text.toLongLong(&ok);
    if (ok)
        return TVariant(large);
    QLocale sql = QLocale::c();
    // Refusing group separators leaves "1,234" to the default locale, where a decimal comma makes
    // it 1.234; otherwise it would be read as 1234 here.
    sql.setNumberOptions(QLocale::RejectGroupSeparator);
    if (const std::optional<double> value = FiniteDouble(sql, text))
        return TVariant(*value);
    if (const std::optional<double> value = FiniteDouble(QLocale(), text))
        return TVariant(*value);
    return TVariant(text);
}

// Tries one start after another until the whole pattern fits. With text "a  b" (two blanks),
// pattern "a b", startPos 1 and patternPos 3, the blanks are passed as one run, giving MatchStart
// 1, MatchEnd 4 and TextPos 4. The text "ab" fits that pattern too, but the pattern "ab" does not
// fit "a b".
TWhitespaceMatch FindTextIgnoringWhitespace(const QString& text, const QString& pattern, int startPos,
                                            int patternPos)
{
    TWhitespaceMatch result;
    if (text.isEmpty() || pattern.isEmpty())
        return result;
    qsizetype first = 0;
    while (first < pattern.size() && IsWhitespaceChar(pattern[first]))
        ++first;
    if (first == pattern.size())
        return result;
    for (qsizetype c = std::max(startPos, 1) - 1; c < text.size(); ++c) {
        if (text[c] != pattern[first])
            continue;
        qsizetype t = c;
        qsizetype p = first;
        int textPos = 0;
        bool failed = false;
        while (p < pattern.size()) {
            // Noted before the character is compared, and reset for each new start. A patternPos
            // inside the skipped leading blanks, past the first character of a later run or beyond
            // the pattern is not met, so TextPos stays 0.
            if (p + 1 == patternPos)
                textPos = int(t + 1);
            if (IsWhitespaceChar(pattern[p])) {
                while (p < pattern.size() && IsWhitespaceChar(pattern[p]))
                    ++p;
                while (t < text.size() && IsWhitespaceChar(text[t]))
                    ++t;
                continue;
            }
            if (t >= text.size() || text[t] != pattern[p]) {
                failed = true;
                break;
            }
            ++t;
            ++p;
        }
        if (!failed) {
            result.Found = true;
            result.MatchStart = int(c + 1);
            // t is 0-based and one past the last character consumed, which equals the 1-based
            // position of that character.
            result.MatchEnd = int(t);
            result.TextPos = textPos;
            return result;
        }
    }
    return result;
}
