/*
 * Loads an INI file into memory as sections of raw lines, answers reads from it and writes it
 * back. Comments, blank lines and unrecognised lines are kept as text, so they survive a save.
 * FSectionIndex leads from a case-folded name to a position in FSections, and FKeyIndex from a
 * section position and key to a line position; a change that moves entries must keep both in step.
 * Writes alter memory only, until UpdateFile saves them.
 */
#include "Kiv.System.IniFiles.h"

#include "Kiv.System.SysUtils.h"

#include <QFile>
#include <QSaveFile>

#include <limits>
#include <utility>

namespace {

// The name of a "[Section]" line, or a null QString for any other line.
QString SectionName(const QString& line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.size() < 2 || !trimmed.startsWith(u'[') || !trimmed.endsWith(u']'))
        return {};
    return trimmed.mid(1, trimmed.size() - 2).trimmed();
}

bool IsComment(const QString& trimmed)
{
    return trimmed.startsWith(u';') || trimmed.startsWith(u'#');
}

// Splits a "Key=Value" line; false for a line without "=" or a comment.
bool SplitEntry(const QString& line, QString& key, QString& value)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || IsComment(trimmed))
        return false;
    const qsizetype eq = trimmed.indexOf(u'=');
    // Rejects a line without "=" and one with nothing before it. Only the first "=" splits, so
    // "a=b=c" gives key "a" and value "b=c".
    if (eq <= 0)
        return false;
    key = trimmed.left(eq).trimmed();
    value = trimmed.mid(eq + 1).trimmed();
    return true;
}

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

TIniFile::TIniFile(QString fileName) : FFileName(std::move(fileName))
{
    QFile file(FFileName);
    // A file that cannot be opened leaves the object empty, so reads answer their defaults.
    if (!file.open(QIODevice::ReadOnly))
        return;
    QByteArray bytes = file.readAll();
    // The UTF-8 byte-order mark is dropped for good; UpdateFile writes none.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const QString text = QString::fromUtf8(bytes);
    if (text.isEmpty())
        return;
    QStringList lines = text.split(u'\n');
    // Text ending in a line break splits into one extra empty piece. Kept, it would add a blank
    // line at each load and save.
    if (lines.last().isEmpty())
        lines.removeLast();
    for (QString& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString name = SectionName(line);
        if (!name.isNull()) {
            FSections.push_back(TSection{true, {line}});
            continue;
        }
        // Lines before the first header go into an unnamed section. It is written back but not
        // indexed, so reads cannot reach its entries.
        if (FSections.empty())
            FSections.push_back(TSection{});
        AddLine(FSections.size() - 1, line);
    }
    // Reads take the first section of a name: index from the back.
    for (std::size_t i = FSections.size(); i-- > 0;)
        if (FSections[i].Named)
            FSectionIndex.insert(SectionName(FSections[i].Lines.first()).toCaseFolded(), i);
}

void TIniFile::AddLine(std::size_t section, const QString& line)
{
    QStringList& lines = FSections[section].Lines;
    lines.append(line);
    QString name;
    QString value;
    if (SplitEntry(line, name, value)) {
        const TKeyName key{section, name.toCaseFolded()};
        // The first of several equal keys wins, for reads and for replacement; later ones stay in
        // the file untouched.
        if (!FKeyIndex.contains(key))
            FKeyIndex.insert(key, lines.size() - 1);
    }
}

qsizetype TIniFile::FindSection(const QString& section) const
{
    const auto found = FSectionIndex.constFind(section.toCaseFolded());
    return found == FSectionIndex.constEnd() ? -1 : qsizetype(*found);
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    const qsizetype found = FindSection(section);
    if (found < 0)
        return def;
    const auto line = FKeyIndex.constFind(TKeyName{std::size_t(found), key.toCaseFolded()});
    if (line == FKeyIndex.constEnd())
        return def;
    QString name;
    QString value;
    // The result needs no test, because the index holds only lines that split into a key and a
    // value.
    SplitEntry(FSections[std::size_t(found)].Lines[*line], name, value);
    return value;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def) const
{
    const QString text = ReadString(section, key, QString());
    bool ok = false;
    qint64 value = 0;
    // Hexadecimal takes either prefix: "$1F" and "0x1F" both give 31. Parsing in 64 bits lets the
    // range check catch "3000000000", which then answers the default.
    if (text.startsWith(u'$'))
        value = QStringView(text).mid(1).toLongLong(&ok, 16);
    else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = QStringView(text).mid(2).toLongLong(&ok, 16);
    else
        value = text.toLongLong(&ok, 10);
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return def;
    return static_cast<int>(value);
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const
{
    const QString text = ReadString(section, key, QString());
    if (SameName(text, QStringLiteral("true")))
        return true;
    if (SameName(text, QStringLiteral("false")))
        return false;
    // Passed as the default, the smallest int marks a value that is missing or no integer. A
    // stored -2147483648 therefore also answers def.
    constexpr int Unset = std::numeric_limits<int>::min();
    const int value = ReadInteger(section, key, Unset);
    if (value == Unset)
        return def;
    return value != 0;
}

// Refuses whatever would load back differently. A line break would split the entry in two, and key
// "[a" with value "b]" would form "[a=b]", which loads as a section header.
void TIniFile::CheckEntry(const QString& section, const QString& key, const QString& value) const
{
    const auto breaks = [](const QString& text) { return text.contains(u'\r') || text.contains(u'\n'); };
    const QString trimmedKey = key.trimmed();
    QString reason;
    if (breaks(section) || breaks(key) || breaks(value))
        reason = QStringLiteral("a line break cannot be stored");
    else if (trimmedKey.isEmpty() || trimmedKey.contains(u'=') || trimmedKey.startsWith(u'[') ||
             IsComment(trimmedKey))
        reason = QStringLiteral("the key cannot be read back");
    if (!reason.isEmpty())
        throw Exception(QStringLiteral("Cannot write the setting [%1] %2 to the settings file %3: %4")
                            .arg(section, key, FFileName, reason));
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    // Runs before anything is changed, so a refused entry leaves the object as it was.
    CheckEntry(section, key, value);
    const QString entry = key + u'=' + value;
    const qsizetype found = FindSection(section);
    if (found < 0) {
        FSections.push_back(TSection{true, {u'[' + section + u']'}});
        FSectionIndex.insert(section.toCaseFolded(), FSections.size() - 1);
        AddLine(FSections.size() - 1, entry);
        return;
    }
    TSection& target = FSections[std::size_t(found)];
    const TKeyName name{std::size_t(found), key.toCaseFolded()};
    const auto line = FKeyIndex.constFind(name);
    if (line != FKeyIndex.constEnd()) {
        // Replacing in place keeps the line's position, so the key index needs no update.
        target.Lines[*line] = entry;
        return;
    }
    // After the section's last non-blank line, so a blank line before the next header
    // stays; only blank lines move, so the key index stays valid.
    qsizetype at = target.Lines.size();
    // Stops at 1 so that the entry cannot land above the header at index 0. With "[A]", "x=1" and
    // a blank line, at goes from 3 to 2 and the new entry goes between "x=1" and the blank.
    while (at > 1 && target.Lines[at - 1].trimmed().isEmpty())
        --at;
    target.Lines.insert(at, entry);
    FKeyIndex.insert(name, at);
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    // ReadBool understands these digits through its integer path.
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::UpdateFile() const
{
    QByteArray bytes;
    for (const TSection& section : FSections) {
        for (const QString& line : section.Lines) {
            bytes += line.toUtf8();
            // Each line gets "\r\n", whichever line ending the file was loaded with.
            bytes += "\r\n";
        }
    }
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed or short
    // write leaves the previous settings in place.
    QSaveFile file(FFileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Exception(
            QStringLiteral("Cannot write the settings file %1: %2").arg(FFileName, file.errorString()));
}
