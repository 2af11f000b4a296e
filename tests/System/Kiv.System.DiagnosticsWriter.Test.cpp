/*
 * Checks the writer that appends text, raw bytes and timestamps to a run log: which targets it
 * passes over, which bytes it lays down, and how it recovers when its file or descriptor
 * disappears between two lines. A test names the target with SetDiagnosticsFileName, appends, and
 * reads the file back from disk. The target is state of the process, so it is set back to a null
 * name afterwards.
 */
#include "Kiv.System.DiagnosticsWriter.h"

#include "DiagnosticsTestSupport.h"
#include "TestPrinters.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

class RunLogWriter : public ::testing::Test
{
protected:
    // Clears the target before FDir is destroyed, so the writer does not keep pointing into a
    // deleted folder during the next test.
    void TearDown() override { SetDiagnosticsFileName(QString()); }

    QTemporaryDir FDir;
    const QString FLog = FDir.filePath(QStringLiteral("run.log"));
};

} // namespace

TEST_F(RunLogWriter, WritesNothingWithoutATarget)
{
    SetDiagnosticsFileName(QString());
    AppendDiagnosticsText(QStringLiteral("lost"));
    AppendDiagnosticsBytes("lost", 4);
    EXPECT_TRUE(QDir(FDir.path()).isEmpty());
}

TEST_F(RunLogWriter, EmptyTextDoesNotCreateTheFile)
{
    SetDiagnosticsFileName(FLog);
    AppendDiagnosticsText(QString());
    EXPECT_FALSE(QFile::exists(FLog));
}

TEST_F(RunLogWriter, AppendsUtf8WithoutByteOrderMark)
{
    SetDiagnosticsFileName(FLog);
    AppendDiagnosticsText(QStringLiteral("Größe \u20AC"));
    // Raw bytes and text go to the same file in call order; the length is passed explicitly and
    // leaves out the terminating zero.
    AppendDiagnosticsBytes(" raw", 4);
    AppendDiagnosticsText(QStringLiteral("\r\n"));
    // The literal is split after \x9F because the following "e" is a hex digit and would otherwise
    // be read as part of the escape.
    EXPECT_EQ(ReadWholeFile(FLog), QByteArray("Gr\xC3\xB6\xC3\x9F"
                                              "e \xE2\x82\xAC raw\r\n"));
}

TEST_F(RunLogWriter, UnopenableTargetIsSkippedSilently)
{
    // The writer must not create the missing parent folder.
    const QString inMissingFolder = FDir.filePath(QStringLiteral("gone/run.log"));
    SetDiagnosticsFileName(inMissingFolder);
    AppendDiagnosticsText(QStringLiteral("lost"));
    EXPECT_FALSE(QFile::exists(inMissingFolder));
    SetDiagnosticsFileName(FDir.path()); // a folder
    AppendDiagnosticsText(QStringLiteral("lost"));
    EXPECT_TRUE(QFileInfo(FDir.path()).isDir());
}

TEST(DiagnosticsTimestamp, BothFormsGiveTheLocalTimeWithTwoBlanks)
{
    SetDiagnosticsFileName(QStringLiteral("/dev/null"));
    // The minute is taken before and after the stamps, as it may change in between: a stamp of
    // 13:00 is right even if the first reading was 12:59.
    const QString before = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    const QString text = DiagnosticsTimestamp();
    // One byte more than the stamp and zeroed, so the text is terminated for fromLatin1 whatever
    // the function writes after it.
    char raw[DiagnosticsTimestampLength + 1] = {};
    ASSERT_EQ(WriteDiagnosticsTimestamp(raw), DiagnosticsTimestampLength);
    const QString safe = QString::fromLatin1(raw);
    const QString after = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    SetDiagnosticsFileName(QString());

    const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}  $"));
    for (const QString& stamp : {text, safe}) {
        EXPECT_TRUE(shape.match(stamp).hasMatch()) << stamp.toStdString();
        EXPECT_TRUE(stamp.startsWith(before) || stamp.startsWith(after)) << stamp.toStdString();
    }
}

// The writer keeps the file open between lines; a file removed meanwhile is made again, with
// only the lines after.
TEST_F(RunLogWriter, ARemovedFileIsMadeAgainByTheNextLine)
{
    SetDiagnosticsFileName(FLog);
    AppendDiagnosticsText(QStringLiteral("one\r\n"));
    // On Linux a removed file stays writable through an open descriptor, so a writer that did not
    // look at the name again would send "two" into a file nobody can open.
    ASSERT_TRUE(QFile::remove(FLog));
    EXPECT_TRUE(AppendDiagnosticsText(QStringLiteral("two\r\n")));
    EXPECT_EQ(ReadWholeFile(FLog), QByteArray("two\r\n"));
}

// Code elsewhere that closes the writer's descriptor by mistake must not make the next line
// land in whatever file the number names next.
TEST_F(RunLogWriter, ADescriptorClosedElsewhereIsNotWrittenThrough)
{
    SetDiagnosticsFileName(FLog);
    AppendDiagnosticsText(QStringLiteral("one\r\n"));
    // The links in /proc/self/fd show resolved paths; without resolving this one, a temporary
    // folder reached through a link would not match.
    const QString target = QFileInfo(FLog).canonicalFilePath();
    int kept = -1;
    for (const QFileInfo& entry :
         QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::Files | QDir::System))
        if (entry.symLinkTarget() == target)
            kept = entry.fileName().toInt();
    ASSERT_GE(kept, 0);
    ASSERT_EQ(::close(kept), 0);
    const QString otherPath = FDir.filePath(QStringLiteral("other.txt"));
    // POSIX hands out the lowest free descriptor, normally the number just closed. The assertion
    // below stops the test if it is another one, since the case would then prove nothing.
    const int other = ::open(QFile::encodeName(otherPath).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(other, kept);
    AppendDiagnosticsText(QStringLiteral("two\r\n"));
    ::close(other);
    EXPECT_EQ(ReadWholeFile(otherPath), QByteArray());
    // Both lines are there, so the log was opened again for appending and not emptied.
    EXPECT_EQ(ReadWholeFile(FLog), QByteArray("one\r\ntwo\r\n"));
}
