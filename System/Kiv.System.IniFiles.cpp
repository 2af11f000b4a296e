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
    if (!file.open(QIODevice::ReadOnly))
        return;
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const QString text = QString::fromUtf8(bytes);
    if (text.isEmpty())
        return;
    FLines = text.split(u'\n');
    for (QString& line : FLines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    if (FLines.last().isEmpty())
        FLines.removeLast();
}

qsizetype TIniFile::FindSection(const QString& section) const
{
    for (qsizetype i = 0; i < FLines.size(); ++i) {
        const QString name = SectionName(FLines[i]);
        if (!name.isNull() && SameName(name, section))
            return i;
    }
    return -1;
}

qsizetype TIniFile::SectionEnd(qsizetype header) const
{
    qsizetype i = header + 1;
    while (i < FLines.size() && SectionName(FLines[i]).isNull())
        ++i;
    return i;
}

qsizetype TIniFile::FindKey(qsizetype header, const QString& key) const
{
    const qsizetype end = SectionEnd(header);
    QString name;
    QString value;
    for (qsizetype i = header + 1; i < end; ++i) {
        if (SplitEntry(FLines[i], name, value) && SameName(name, key))
            return i;
    }
    return -1;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    const qsizetype header = FindSection(section);
    if (header < 0)
        return def;
    const qsizetype line = FindKey(header, key);
    if (line < 0)
        return def;
    QString name;
    QString value;
    SplitEntry(FLines[line], name, value);
    return value;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def) const
{
    const QString text = ReadString(section, key, QString());
    bool ok = false;
    qint64 value = 0;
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
    constexpr int Unset = std::numeric_limits<int>::min();
    const int value = ReadInteger(section, key, Unset);
    if (value == Unset)
        return def;
    return value != 0;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    const QString entry = key + u'=' + value;
    qsizetype header = FindSection(section);
    if (header < 0) {
        FLines.append(u'[' + section + u']');
        FLines.append(entry);
        return;
    }
    const qsizetype line = FindKey(header, key);
    if (line >= 0) {
        FLines[line] = entry;
        return;
    }
    // After the section's last non-blank line, so a blank line before the next header stays.
    qsizetype at = SectionEnd(header);
    while (at > header + 1 && FLines[at - 1].trimmed().isEmpty())
        --at;
    FLines.insert(at, entry);
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::UpdateFile() const
{
    QByteArray bytes;
    for (const QString& line : FLines) {
        bytes += line.toUtf8();
        bytes += "\r\n";
    }
    QSaveFile file(FFileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Exception(
            QStringLiteral("Cannot write the settings file %1: %2").arg(FFileName, file.errorString()));
}
