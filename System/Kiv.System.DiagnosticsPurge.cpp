/*
 * Bounds the disk space taken by the diagnostics folder and tells how much it holds. The start-up
 * purge first deletes surplus run logs and then trims the long ones that are left, picking both by
 * the name test, whereas the clear command and the size text work on every file listed. Nothing is
 * remembered between calls: each lists the folder again. A file that cannot be deleted is passed
 * over.
 */
#include "Kiv.System.DiagnosticsPurge.h"

#include "Kiv.System.DebugSwitches.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

#include <algorithm>

namespace {

// A trimmed log is about 262144 bytes long, so it has to grow by roughly 768 KiB before it is cut
// again.
constexpr std::int64_t TrimThreshold = 1048576;
constexpr std::int64_t TrimKeep = 262144;
constexpr int KeptRunLogs = 10;

// The run logs of the diagnostics folder by name, oldest first.
QStringList RunLogNames(const QDir& dir)
{
    QStringList names;
    const QStringList all =
        dir.entryList({QStringLiteral("*.log")}, QDir::Files | QDir::Hidden, QDir::NoSort);
    for (const QString& name : all) {
        if (IsRunLogName(name))
            names.append(name);
    }
    // This is text order, not file time, so KeepNewestRunLogs depends on names that sort by age.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

} // namespace

bool IsRunLogName(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    // The length test comes first and keeps name[0] inside the string.
    return name.size() >= 22 && name.endsWith(QLatin1String(".log"), Qt::CaseInsensitive) &&
           name.contains(QLatin1String("_p")) && name[0] >= u'1' && name[0] <= u'9';
}

void ListDiagnosticsFiles(QStringList& list)
{
    const QDir dir(GetDiagnosticsFolder());
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries)
        list.append(entry.absoluteFilePath());
}

std::int64_t FileSizeByName(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

void TrimRunLog(const QString& path)
{
    const std::int64_t size = FileSizeByName(path);
    if (size <= TrimThreshold)
        return;
    QFile log(path);
    // The size is above the threshold here, so the offset is positive: a log of 2000000 bytes is
    // read from 1737856 on.
    if (!log.open(QIODevice::ReadOnly) || !log.seek(size - TrimKeep))
        return;
    const QByteArray block = log.read(TrimKeep);
    log.close();
    const qsizetype lineFeed = block.indexOf('\n');
    // The block usually begins inside a line, which is dropped; without a line feed the whole
    // block stays. A line feed at index 99 gives start 100 and a body of 262044 bytes.
    const qsizetype start = lineFeed < 0 ? 0 : lineFeed + 1;

    const QByteArray header =
        QStringLiteral("=== earlier entries removed on %1: the log had reached %2 bytes ===\r\n\r\n")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
            .arg(size)
            .toLatin1();
    // QSaveFile writes a temporary file beside the log and renames it over the log only
    // when everything was written.
    QSaveFile trimmed(path);
    if (!trimmed.open(QIODevice::WriteOnly))
        return;
    // QSaveFile in Qt 6.4 still commits after a failed write (a full disk, a file-size
    // limit), which would replace the log with a cut copy: check every write ourselves.
    const qint64 bodySize = block.size() - start;
    if (trimmed.write(header) != header.size() ||
        trimmed.write(block.constData() + start, bodySize) != bodySize) {
        trimmed.cancelWriting();
        return;
    }
    trimmed.commit();
}

void KeepNewestRunLogs(int count)
{
    const QDir dir(GetDiagnosticsFolder());
    if (!dir.exists())
        return;
    const QStringList names = RunLogNames(dir);
    // With 13 names and a count of 10, indexes 0 to 2 are deleted. With fewer names than count the
    // signed bound is negative and the loop does not run.
    for (qsizetype i = 0; i < names.size() - count; ++i) {
        const QString path = dir.filePath(names[i]);
        QFile::remove(path);
        QFile::remove(path.left(path.size() - 4) + QStringLiteral(".bugreport.txt"));
    }
}

void PurgeDiagnostics()
{
    try {
        KeepNewestRunLogs(KeptRunLogs);
        const QDir dir(GetDiagnosticsFolder());
        const QString current = QFileInfo(GetRunLogFileName()).absoluteFilePath();
        for (const QString& name : RunLogNames(dir)) {
            const QString path = dir.absoluteFilePath(name);
            // This run's log may still be written to, and lines appended between the read and the
            // rename would be missing from the cut copy.
            if (path != current)
                TrimRunLog(path);
        }
    } catch (...) {
        // The purge stops silently; it runs again at the next start.
    }
}

void ClearDiagnostics()
{
    try {
        QStringList files;
        ListDiagnosticsFiles(files);
        // With logging off keep is empty and equals no absolute path, so this run's log is deleted
        // too.
        const QString keep = IsLoggingOn() ? QFileInfo(GetRunLogFileName()).absoluteFilePath() : QString();
        for (const QString& file : files) {
            if (file != keep)
                QFile::remove(file);
        }
    } catch (...) {
        // The clear command stops silently.
    }
}

QString GetDiagnosticsSizeText()
{
    QStringList files;
    try {
        ListDiagnosticsFiles(files);
    } catch (...) {
        // Count what was listed.
    }
    if (files.isEmpty())
        return QStringLiteral("Nothing yet");
    std::int64_t total = 0;
    // A file that vanished since the listing adds 0 bytes but still counts as a file.
    for (const QString& file : files)
        total += FileSizeByName(file);
    QLocale locale;
    // Keeps values from 1000 up, such as 1023.5 KB, free of a thousands separator.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text;
    if (total >= 1048576)
        text = locale.toString(static_cast<double>(total) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    else if (total < 1024)
        text = QString::number(total) + QStringLiteral(" bytes");
    else
        text = locale.toString(static_cast<double>(total) / 1024.0, 'f', 1) + QStringLiteral(" KB");
    if (files.size() == 1)
        return text + QStringLiteral(" in 1 file");
    return text + QStringLiteral(" in %1 files").arg(files.size());
}
