/*
 * Keeps three per-user desktop files in step with the selected rows: a MIME package with the
 * globs, a desktop entry that starts the program, and the type's line in mimeapps.list. Apply
 * hands the selected extensions to RegisterFileAssociations, which writes or removes the files.
 * Refresh then reads them back through GetAssociatedExtensions and rebuilds the rows, so the list
 * shows what the files hold rather than what was asked for. DesktopExecLine and ProgramOfExecLine
 * form a pair: a change to the escaping in one needs its counterpart in the other.
 */
#include "Dorvane.FileAssociations.h"

#include "Dorvane.FileTypeTools.h"

#include "Kiv.System.Rtti.h"
#include "Kiv.System.TextFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <optional>

namespace {

int CompareRows(const TFileAssociation* a, const TFileAssociation* b)
{
    if (const int byName = a->Extension().compare(b->Extension(), Qt::CaseInsensitive))
        return byName;
    // A selected a against an unselected b gives 0 - 1 = -1 and goes first. The result is 0 only
    // when name and selection both agree, which SameAs relies on.
    return int(b->Selected()) - int(a->Selected());
}

QString DataHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString PackageFileName()
{
    return DataHome() + QStringLiteral("/mime/packages/dorvane.xml");
}

QString DesktopFileName()
{
    return DataHome() + QStringLiteral("/applications/") + DesktopEntryName;
}

QString MimeAppsFileName()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/mimeapps.list");
}

QByteArray ReadFile(const QString& fileName)
{
    QFile file(fileName);
    // A file that cannot be opened reads as empty, so callers see it as one without entries.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Answers whether the file changed. Each file is replaced whole or not at all.
bool WriteIfChanged(const QString& fileName, const QByteArray& bytes)
{
    // The existence test matters because ReadFile gives empty bytes for a missing file too;
    // without it, writing empty content would never create the file.
    if (QFileInfo::exists(fileName) && ReadFile(fileName) == bytes)
        return false;
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QSaveFile file(fileName);
    // The old file stays in place until commit succeeds. On an earlier failure QSaveFile discards
    // its temporary file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() ||
        !file.commit())
        throw EFCreateError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
    return true;
}

bool RemoveIfExists(const QString& fileName)
{
    // True only when a file was really deleted, which is what decides about the MIME rebuild.
    return QFile::exists(fileName) && QFile::remove(fileName);
}

QString XmlEscaped(const QString& text)
{
    // Keeps the glob attribute well formed: ".a&b" becomes ".a&amp;b".
    return text.toHtmlEscaped();
}

QByteArray PackageText(const QStringList& extensions)
{
    QString text =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                       "  <mime-type type=\"%1\">\n")
            .arg(SQLiteMimeType);
    for (const QString& extension : extensions)
        text += QStringLiteral("    <glob pattern=\"*%1\"/>\n").arg(XmlEscaped(extension));
    text += QStringLiteral("  </mime-type>\n</mime-info>\n");
    return text.toUtf8();
}

// The globs of our package, as ".ext".
QStringList PackageExtensions()
{
    QStringList extensions;
    const QString text = QString::fromUtf8(ReadFile(PackageFileName()));
    const QString open = QStringLiteral("<glob pattern=\"*");
    // The search text includes the asterisk, so "*.db3" yields ".db3". A missing closing quote
    // gives end = -1 and an empty glob gives end = start; both are skipped.
    for (qsizetype at = text.indexOf(open); at >= 0; at = text.indexOf(open, at + 1)) {
        const qsizetype start = at + open.size();
        const qsizetype end = text.indexOf(u'"', start);
        if (end > start)
            extensions.append(text.mid(start, end - start)
                                  .replace(QLatin1String("&amp;"), QLatin1String("&"))
                                  .replace(QLatin1String("&quot;"), QLatin1String("\""))
                                  .replace(QLatin1String("&lt;"), QLatin1String("<"))
                                  .replace(QLatin1String("&gt;"), QLatin1String(">")));
    }
    return extensions;
}

QByteArray DesktopText(const QString& programPath)
{
    // Both values go into one arg call, which fills the markers in a single pass. With chained
    // calls, a "%2" inside the program path would be replaced as well.
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=Dorvane\nExec=%1\nMimeType=%2;\n"
                          "Terminal=false\nNoDisplay=true\n")
        .arg(DesktopExecLine(programPath), SQLiteMimeType)
        .toUtf8();
}

// The value of key in the group of a desktop-style file, or nothing.
std::optional<QString> GroupValue(const QString& text, const QString& group, const QString& key)
{
    // A line counts only after its group's header and with "=" directly behind the key, so
    // "TryExec=" does not match "Exec". The first match wins.
    bool inGroup = false;
    for (const QString& raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            inGroup = line == u'[' + group + u']';
            continue;
        }
        if (inGroup && line.startsWith(key + u'='))
            return line.mid(key.size() + 1);
    }
    return std::nullopt;
}

const QString DefaultGroup = QStringLiteral("Default Applications");

// mimeapps.list with our entry first as the type's default (ours != empty), or without
// our entry (ours empty); every other line stays as it was.
QString MimeAppsWith(const QString& text, bool ours)
{
    QStringList lines = text.isEmpty() ? QStringList() : text.split(u'\n');
    // Text ending in a line break splits into a last empty piece. Dropping it keeps the final join
    // from adding one more blank line on each write.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const QString prefix = SQLiteMimeType + u'=';
    qsizetype groupAt = -1;
    qsizetype lineAt = -1;
    bool inGroup = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.startsWith(u'[')) {
            // groupAt ends at the last matching header and lineAt at the first matching line.
            // groupAt is used only when no such line was found.
            inGroup = line == u'[' + DefaultGroup + u']';
            if (inGroup)
                groupAt = i;
        } else if (inGroup && line.startsWith(prefix) && lineAt < 0) {
            lineAt = i;
        }
    }
    QStringList entries;
    if (lineAt >= 0)
        entries = lines[lineAt].trimmed().mid(prefix.size()).split(u';', Qt::SkipEmptyParts);
    // Removing our entry before prepending it avoids a duplicate: "a.desktop;dorvane.desktop;"
    // becomes "dorvane.desktop;a.desktop;" with ours, and "a.desktop;" without.
    entries.removeAll(DesktopEntryName);
    if (ours)
        entries.prepend(DesktopEntryName);
    const QString value = entries.isEmpty() ? QString() : prefix + entries.join(u';') + u';';
    if (lineAt >= 0) {
        // Ours was the only entry, so the whole line goes instead of staying behind with an empty
        // value.
        if (value.isEmpty())
            lines.removeAt(lineAt);
        else
            lines[lineAt] = value;
    } else if (!value.isEmpty()) {
        if (groupAt < 0) {
            lines.append(u'[' + DefaultGroup + u']');
            groupAt = lines.size() - 1;
        }
        // Inserting right below the header keeps the line inside its group whatever groups follow.
        lines.insert(groupAt + 1, value);
    }
    return lines.isEmpty() ? QString() : lines.join(u'\n') + u'\n';
}

void UpdateMimeDatabase()
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
    // Waits for the tool to finish; its exit code is ignored.
    if (!tool.isEmpty())
        QProcess::execute(tool, {DataHome() + QStringLiteral("/mime")});
}

} // namespace

QString NormalizeExtension(const QString& extension)
{
    QString bare = extension;
    // Removes every dot, so "db3" and ".db3" both give ".db3", "tar.gz" gives ".targz", and "..."
    // gives nothing.
    bare.remove(u'.');
    return bare.isEmpty() ? QString() : u'.' + bare;
}

QString DesktopExecLine(const QString& programPath)
{
    QString quoted = QStringLiteral("\"");
    // The order of the three steps matters. The path /opt/a$b is first quoted as "/opt/a\$b", then
    // percent signs are doubled, and last the backslash is doubled to give "/opt/a\\$b". Doubling
    // backslashes first would miss those the quoting adds.
    for (QChar c : programPath) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted += u'"';
    // A percent sign would start a field code.
    quoted.replace(QLatin1String("%"), QLatin1String("%%"));
    // A desktop file string escapes its backslashes once more.
    quoted.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    return quoted + QStringLiteral(" %f");
}

QString ProgramOfExecLine(const QString& exec)
{
    QString text;
    // Undoes the steps of DesktopExecLine from last to first: "/opt/a\\$b" %f turns into
    // "/opt/a\$b" %f, and the quoted part then reads as /opt/a$b. Whatever follows the closing
    // quote is ignored.
    for (qsizetype i = 0; i < exec.size(); ++i) {
        if (exec[i] == u'\\' && i + 1 < exec.size() && exec[i + 1] == u'\\') {
            text += u'\\';
            ++i;
        } else {
            text += exec[i];
        }
    }
    text.replace(QLatin1String("%%"), QLatin1String("%"));
    // An unquoted program ends at the first space.
    if (!text.startsWith(u'"'))
        return text.section(u' ', 0, 0);
    QString program;
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size()) {
            program += text[++i];
        } else if (text[i] == u'"') {
            return program;
        } else {
            program += text[i];
        }
    }
    return QString();
}

QStringList GetAssociatedExtensions(const QString& programPath)
{
    const std::optional<QString> defaults =
        GroupValue(QString::fromUtf8(ReadFile(MimeAppsFileName())), DefaultGroup, SQLiteMimeType);
    // Only the first entry is the default, so "a.desktop;dorvane.desktop;" counts as not
    // associated. For an empty value, value(0) gives an empty string, which does not match either.
    if (!defaults || defaults->split(u';', Qt::SkipEmptyParts).value(0) != DesktopEntryName)
        return {};
    const std::optional<QString> exec = GroupValue(QString::fromUtf8(ReadFile(DesktopFileName())),
                                                   QStringLiteral("Desktop Entry"), QStringLiteral("Exec"));
    // An entry that starts a program at another path does not count as an association of this one.
    if (!exec || ProgramOfExecLine(*exec) != programPath)
        return {};
    return PackageExtensions();
}

void RegisterFileAssociations(const QStringList& extensions, const QString& programPath)
{
    QStringList normalized;
    for (const QString& extension : extensions) {
        const QString ext = NormalizeExtension(extension);
        // Duplicates are found after normalizing, so "db" and ".db" become one glob. Letter case
        // counts here: ".db" and ".DB" both stay.
        if (!ext.isEmpty() && !normalized.contains(ext))
            normalized.append(ext);
    }
    const QString mimeApps = QString::fromUtf8(ReadFile(MimeAppsFileName()));
    bool packageChanged = false;
    if (normalized.isEmpty()) {
        packageChanged = RemoveIfExists(PackageFileName());
        RemoveIfExists(DesktopFileName());
        const QString without = MimeAppsWith(mimeApps, false);
        // With no mimeapps.list, both texts are empty and no file is created. WriteIfChanged alone
        // would create an empty one.
        if (without != mimeApps)
            WriteIfChanged(MimeAppsFileName(), without.toUtf8());
    } else {
        packageChanged = WriteIfChanged(PackageFileName(), PackageText(normalized));
        WriteIfChanged(DesktopFileName(), DesktopText(programPath));
        WriteIfChanged(MimeAppsFileName(), MimeAppsWith(mimeApps, true).toUtf8());
    }
    // The MIME cache is built from the package, so changes to the other two files need no rebuild.
    if (packageChanged)
        UpdateMimeDatabase();
}

TFileAssociation::TFileAssociation(const QString& extension, bool selected)
    : FExtension(extension), FSelected(selected)
{}

void TFileAssociation::SetExtension(const QString& value)
{
    SetAndNotify(FExtension, value, QStringLiteral("Extension"));
}

void TFileAssociation::SetSelected(bool value)
{
    SetAndNotify(FSelected, value, QStringLiteral("Selected"));
}

void TFileAssociationList::Sort()
{
    TKivObjectList<TFileAssociation>::Sort(CompareRows);
}

bool TFileAssociationList::SameAs(TFileAssociationList& other)
{
    if (Count() != other.Count())
        return false;
    // Sorting puts equal rows at equal positions, so one pass of pairs is enough. Lists of
    // different length return above without being sorted.
    Sort();
    other.Sort();
    for (int i = 0; i < Count(); ++i) {
        if (CompareRows(Items(i), other.Items(i)) != 0)
            return false;
    }
    return true;
}

QString TFileAssociationList::ProgramPath() const
{
    return FProgramPath.isEmpty() ? QCoreApplication::applicationFilePath() : FProgramPath;
}

void TFileAssociationList::Refresh(const QStringList& defaultExtensions)
{
    FFileExtensions = GetAssociatedExtensions(ProgramPath());
    // The associations must be read first, since they supply both rows and check marks. With .db3
    // associated and .db and .db3 as defaults, .db comes out unselected and .db3 selected.
    const QStringList merged = SortedExtensionList(FFileExtensions + defaultExtensions);
    BeginUpdate();
    Clear();
    for (const QString& extension : merged)
        Add(MakeOwned<TFileAssociation>(extension, FFileExtensions.contains(extension, Qt::CaseInsensitive)));
    EndUpdate();
}

void TFileAssociationList::Apply(const QStringList& defaultExtensions)
{
    // The selection is gathered before Refresh clears the rows. An unselected row that is not
    // among the defaults is gone afterwards, as neither source names it any more.
    QStringList selected;
    for (int i = 0; i < Count(); ++i) {
        if (Items(i)->Selected())
            selected.append(Items(i)->Extension());
    }
    RegisterFileAssociations(selected, ProgramPath());
    Refresh(defaultExtensions);
}

void InitializeFileAssociations()
{
    RegisterClass(&TFileAssociation::staticMetaObject);
    RegisterClass(&TFileAssociationList::staticMetaObject);
}

void FinalizeFileAssociations()
{
    // Unregisters the list class before its row class, the reverse of registration.
    UnregisterClass(&TFileAssociationList::staticMetaObject);
    UnregisterClass(&TFileAssociation::staticMetaObject);
}
