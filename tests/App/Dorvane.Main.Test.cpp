/*
 * Starts the built program as a separate process against temporary folders and judges it by what
 * it leaves on disk: its log file and its settings file. The helper fills the environment, waits
 * for the program to close itself and checks for a normal exit with code 0, so the tests only look
 * at files afterwards. The diagnostics folder is created before the run and has to hold exactly
 * one log after it.
 */
#include "TestPrinters.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The program with a diagnostics folder and a data folder of its own, closing itself once
// started; returns the process identifier it ran with.
qint64 RunDorvane(const QString& diag, const QString& data)
{
    QProcess dorvane;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KIV_DIAG_DIR"), diag);
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Values set in the calling shell would be inherited through the system environment and could
    // alter the guard lines that the log test compares word for word.
    env.remove(QStringLiteral("KIV_QUEUE_GUARD"));
    env.remove(QStringLiteral("KIV_HEAP_PROBE"));
    dorvane.setProcessEnvironment(env);
    dorvane.start(QStringLiteral(DORVANE_EXECUTABLE), {QStringLiteral("--quit-when-started")});
    // EXPECT, not ASSERT: a fatal assertion returns without a value and compiles only in a void
    // function.
    EXPECT_TRUE(dorvane.waitForStarted(30000)) << dorvane.errorString().toStdString();
    // Read while the program runs; QProcess answers 0 once the process has ended.
    const qint64 pid = dorvane.processId();
    EXPECT_TRUE(dorvane.waitForFinished(60000)) << "the program did not close itself";
    EXPECT_EQ(dorvane.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(dorvane.exitCode(), 0) << dorvane.readAllStandardError().toStdString();
    return pid;
}

} // namespace

TEST(DorvaneRunLog, NamedByStartAndProcessFromGuardsToProgramStopped)
{
    QTemporaryDir dir;
    const QString diag = dir.filePath(QStringLiteral("diag"));
    ASSERT_TRUE(QDir().mkpath(diag));
    const qint64 pid = RunDorvane(diag, dir.filePath(QStringLiteral("data")));

    const QStringList logs = QDir(diag).entryList(QDir::Files);
    ASSERT_EQ(logs.size(), 1) << logs.join(u' ').toStdString();
    // The process identifier ties the log to this run: 4242 requires a name ending in
    // "_p4242.log".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d_\\d{6}_p%1\\.log$").arg(pid))
                    .match(logs[0])
                    .hasMatch())
        << logs[0].toStdString();

    QFile file(QDir(diag).filePath(logs[0]));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    ASSERT_TRUE(text.endsWith(QStringLiteral("\r\n"))) << text.toStdString();
    // Drops the final line break, else the split would yield an empty last line that fails the
    // stamp check.
    text.chop(2);
    QStringList messages;
    const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}  "));
    for (const QString& line : text.split(QStringLiteral("\r\n"))) {
        EXPECT_TRUE(stamp.match(line).hasMatch()) << line.toStdString();
        // The stamp takes 25 characters: date 10, space 1, time with milliseconds 12, two spaces
        // 2.
        messages.append(line.mid(25));
    }
    // Three opening messages and a separate closing one; fatal because last() needs a non-empty
    // list.
    ASSERT_GE(messages.size(), 4) << text.toStdString();
    EXPECT_EQ(
        messages.mid(0, 3),
        QStringList({QStringLiteral("crash guard armed: stack guarantee 65536 bytes"),
                     QStringLiteral("queue guard pass-through: ring 4096 entries unused; calls queued for a "
                                    "destroyed receiver are dropped by the main-thread queue"),
                     QStringLiteral("Program started")}));
    EXPECT_EQ(messages.last(), QStringLiteral("Program stopped"));
    EXPECT_FALSE(
        QFileInfo::exists(dir.filePath(QStringLiteral("data/Dorvane/Kestrin 6 - 64bit/Diagnostics"))))
        << "KIV_DIAG_DIR replaces the data folder's diagnostics folder";
}

TEST(DorvaneSettingsFile, WrittenAtTheEndAndAFailingSaveStillExitsNormally)
{
    QTemporaryDir dir;
    const QString diag = dir.filePath(QStringLiteral("diag"));
    ASSERT_TRUE(QDir().mkpath(diag));
    const QString data = dir.filePath(QStringLiteral("data"));
    const QString settings = data + QStringLiteral("/Dorvane/Kestrin 6 - 64bit/Settings/Settings.json");
    RunDorvane(diag, data);
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith(R"({"Type":"TDorvaneSettings")"));
    file.close();

    // A folder where the file belongs: the final save fails, the program ends as usual.
    ASSERT_TRUE(QFile::remove(settings));
    // mkpath fails where a plain file has the name, hence the removal first.
    ASSERT_TRUE(QDir().mkpath(settings));
    // Clears the first run's log, so the single log expected below belongs to the second run.
    for (const QString& log : QDir(diag).entryList(QDir::Files))
        QFile::remove(QDir(diag).filePath(log));
    // The normal exit despite the failed save is checked inside this call.
    RunDorvane(diag, data);
    const QStringList logs = QDir(diag).entryList(QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    QFile log(QDir(diag).filePath(logs[0]));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Saving the settings failed"));
}
