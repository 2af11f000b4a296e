/*
 * Checks a watcher that reports changes of one file or one folder through an event. A typical test
 * hooks a counter to OnChanged, starts the watcher, changes something on disk and pumps until the
 * count is reached or time runs out. A worker notices the change and the main thread delivers the
 * event, so a plain sleep gives the worker time but brings no event. Notices handled together are
 * merged, which is why the expected figures count reports and not writes.
 */
#include "Kiv.FileNotification.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include <cstdio>

namespace {

class TChangeLog : public TObject
{
public:
    // A plain int is enough, since events are delivered on the main thread, which also reads it.
    int Changes = 0;
    void Changed(TObject*) { ++Changes; }
};

bool Write(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode = QIODevice::Append)
{
    QFile file(path);
    // Append keeps the old content and creates a missing file; Truncate starts afresh. The
    // destructor flushes and closes the file, so the change is on its way to the watcher once this
    // returns.
    return file.open(QIODevice::WriteOnly | mode) && file.write(bytes) == bytes.size();
}

// Lets the watcher and the merge timer catch up, then answers how many events came.
int EventsAfterSettling(const TChangeLog& log)
{
    // The condition is never true, so the full 150 ms pass and a surplus event is counted too.
    PumpUntil([] { return false; }, 150);
    return log.Changes;
}

struct TChangeCase
{
    const char* Name;
    bool FileExistsFirst;
    std::function<void(const QString& file, const QString& folder)> Change;
    // Reports expected after merging: twenty writes in a burst still make 1.
    int Events;
};

TEST(FileNotification, SeesChangesOfTheWatchedFileOnly)
{
    const TChangeCase cases[] = {
        {"write", true, [](const QString& file, const QString&) { ASSERT_TRUE(Write(file, "more")); }, 1},
        {"burst of writes", true,
         [](const QString& file, const QString&) {
             for (int i = 0; i < 20; ++i)
                 ASSERT_TRUE(Write(file, QByteArray::number(i)));
         },
         1},
        {"neighbour written", true,
         [](const QString&, const QString& folder) {
             ASSERT_TRUE(Write(folder + QStringLiteral("/other"), "x"));
         },
         0},
        {"neighbour named like a side file", true,
         [](const QString& file, const QString&) { ASSERT_TRUE(Write(file + QStringLiteral("-wal"), "x")); },
         0},
        {"deleted", true, [](const QString& file, const QString&) { ASSERT_TRUE(QFile::remove(file)); }, 1},
        {"created later", false, [](const QString& file, const QString&) { ASSERT_TRUE(Write(file, "new")); },
         1},
        {"replaced by rename", true,
         [](const QString& file, const QString& folder) {
             // The new file is written under another name, which must not count, and then takes
             // the watched name. The watcher has to follow the name, not the file that first
             // carried it.
             const QString fresh = folder + QStringLiteral("/fresh");
             ASSERT_TRUE(Write(fresh, "fresh"));
             // QFile::rename refuses an existing target, so the C function does the replacing.
             ASSERT_EQ(::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(file).constData()),
                       0);
         },
         1},
        {"nothing", true, [](const QString&, const QString&) {}, 0},
    };
    for (const TChangeCase& c : cases) {
        // Folder, log and watcher are new for each case, so the count starts at 0 and no late
        // notice spills into the next.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("watched.db"));
        if (c.FileExistsFirst) {
            // Written before the watcher starts, so this write is not among the changes expected.
            ASSERT_TRUE(Write(file, "start", QIODevice::Truncate));
        }
        TChangeLog log;
        TKivFileNotification watcher;
        watcher.SetFileName(file);
        watcher.OnChanged = TNotifyEvent(&log, &TChangeLog::Changed);
        watcher.SetEnabled(true);
        EXPECT_TRUE(watcher.Enabled());
        c.Change(file, dir.path());
        // The notices of one change are merged when the main thread handles them together:
        // let the worker see all of them before this thread looks, however loaded the machine.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Waits for the first event with a generous limit, and the settling below then catches
        // extra ones. Cases that expect none skip this wait, which would otherwise run its full
        // two seconds.
        if (c.Events > 0) {
            EXPECT_TRUE(PumpUntil([&] { return log.Changes > 0; }, 2000)) << c.Name;
        }
        EXPECT_EQ(EventsAfterSettling(log), c.Events) << c.Name;
    }
}

TEST(FileNotification, AfterStopNothingMoreIsReported)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("watched.db"));
    ASSERT_TRUE(Write(file, "start"));
    TChangeLog log;
    TKivFileNotification watcher;
    watcher.SetFileName(file);
    watcher.OnChanged = TNotifyEvent(&log, &TChangeLog::Changed);
    watcher.Start();
    PumpUntil([] { return false; }, 20);
    // Seen by the worker but not yet handed to the main thread when it stops.
    ASSERT_TRUE(Write(file, "more"));
    // Stop must also drop what the worker has seen but not delivered; otherwise the settling below
    // would bring the count to 1.
    watcher.Stop();
    EXPECT_FALSE(watcher.Enabled());
    EXPECT_EQ(EventsAfterSettling(log), 0);
    ASSERT_TRUE(Write(file, "again"));
    EXPECT_EQ(EventsAfterSettling(log), 0);
    // Starting again watches again.
    watcher.SetEnabled(true);
    PumpUntil([] { return false; }, 20);
    ASSERT_TRUE(Write(file, "last"));
    EXPECT_TRUE(PumpUntil([&] { return log.Changes == 1; }, 2000));
}

// After a notice the worker stops listening to writes for a moment; what is written then
// must still be reported, however the writes fall around that pause.
TEST(FileNotification, WritesRightAfterANoticeAreStillReported)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("watched.db"));
    ASSERT_TRUE(Write(file, "start"));
    TChangeLog log;
    TKivFileNotification watcher;
    watcher.SetFileName(file);
    watcher.OnChanged = TNotifyEvent(&log, &TChangeLog::Changed);
    watcher.Start();
    ASSERT_TRUE(Write(file, "first"));
    // Waiting for the first report places the next write right after a notice.
    ASSERT_TRUE(PumpUntil([&] { return log.Changes == 1; }, 2000));
    // Written while the worker is not listening: seen when it listens again.
    ASSERT_TRUE(Write(file, "second"));
    EXPECT_TRUE(PumpUntil([&] { return log.Changes == 2; }, 2000));
    // A write replacing the same bytes changes the time only.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The three writes so far add up to exactly this text, 5 + 5 + 6 = 16 bytes, so size and
    // content stay the same. The sleep before it makes sure the time differs.
    ASSERT_TRUE(Write(file, "startfirstsecond", QIODevice::Truncate));
    EXPECT_TRUE(PumpUntil([&] { return log.Changes == 3; }, 2000));
    // A file written on for long keeps being reported, not once only.
    const int before = log.Changes;
    // Eight writes about 40 ms apart cover some 320 ms. How they merge depends on timing, so only
    // a lower bound of two reports is checked.
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(Write(file, QByteArray::number(i)));
        PumpUntil([] { return false; }, 40);
    }
    EXPECT_GE(EventsAfterSettling(log) - before, 2);
    // A stop during the pause ends the worker at once.
    ASSERT_TRUE(Write(file, "last"));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    watcher.Stop();
    EXPECT_FALSE(watcher.Enabled());
}

TEST(FileNotification, AFolderThatCannotBeWatchedEndsQuietly)
{
    TChangeLog log;
    TKivFileNotification watcher;
    watcher.SetFileName(QStringLiteral("/nonexistent-folder-for-tests/a.db"));
    watcher.OnChanged = TNotifyEvent(&log, &TChangeLog::Changed);
    watcher.Start();
    // Enabled tells that the watcher was started, not that the folder can be watched, so it stays
    // true until Stop.
    EXPECT_TRUE(watcher.Enabled());
    EXPECT_EQ(EventsAfterSettling(log), 0);
    watcher.Stop();
}

// A folder watch: what each change in the folder reports with the options given.
struct TFolderCase
{
    const char* Name;
    // Flags joined with |, naming the kinds of change to report.
    TKivFileNotifyOptions Options;
    std::function<void(const QString& folder)> Change;
    int Events;
};

TEST(FileNotification, AFolderWatchReportsWhatItsOptionsAskFor)
{
    const TKivFileNotifyOptions defaults = foNotifyFilename | foNotifyDirname | foNotifyLastWrite;
    // The file called existing is there before the watcher starts, so writing to it changes no
    // name and gives 0 with names only. Writing to the absent file new creates a name and gives 1.
    const TFolderCase cases[] = {
        {"ten writes", defaults,
         [](const QString& folder) {
             for (int i = 0; i < 10; ++i)
                 ASSERT_TRUE(Write(folder + QStringLiteral("/existing"), QByteArray::number(i)));
         },
         1},
        {"write, names only", foNotifyFilename,
         [](const QString& folder) { ASSERT_TRUE(Write(folder + QStringLiteral("/existing"), "x")); }, 0},
        {"create, names only", foNotifyFilename,
         [](const QString& folder) { ASSERT_TRUE(Write(folder + QStringLiteral("/new"), "x")); }, 1},
        {"folder made, file names only", foNotifyFilename,
         [](const QString& folder) { ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("sub"))); }, 0},
        {"folder made, folder names", foNotifyDirname,
         [](const QString& folder) { ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("sub"))); }, 1},
        {"nothing", defaults, [](const QString&) {}, 0},
    };
    for (const TFolderCase& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(Write(dir.filePath(QStringLiteral("existing")), "start", QIODevice::Truncate));
        TChangeLog log;
        TKivFileNotification watcher;
        watcher.SetDirectory(dir.path());
        watcher.SetOptions(c.Options);
        watcher.OnChanged = TNotifyEvent(&log, &TChangeLog::Changed);
        watcher.Start();
        c.Change(dir.path());
        // Sleeps without pumping so that the worker has gathered all ten writes before the main
        // thread handles them as one.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (c.Events > 0) {
            EXPECT_TRUE(PumpUntil([&] { return log.Changes > 0; }, 2000)) << c.Name;
        }
        EXPECT_EQ(EventsAfterSettling(log), c.Events) << c.Name;
    }
}

TEST(FileNotification, AWriteInALaterSubfolderIsSeenOnlyWithSubtree)
{
    for (bool subtree : {false, true}) {
        QTemporaryDir dir;
        TChangeLog log;
        TKivFileNotification watcher;
        watcher.SetDirectory(dir.path());
        watcher.SetSubtree(subtree);
        watcher.OnChanged = TNotifyEvent(&log, &TChangeLog::Changed);
        watcher.Start();
        // Made after the start, so the worker has to take up the new folder by itself.
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("later")));
        // The folder's own notice comes after the worker watches it.
        ASSERT_TRUE(PumpUntil([&] { return log.Changes > 0; }, 2000));
        EventsAfterSettling(log);
        // The report of the new folder has arrived and settled, so from here only the write inside
        // it can count.
        log.Changes = 0;
        // Creates a file one level down: one report with the subtree watched, none without.
        ASSERT_TRUE(Write(dir.filePath(QStringLiteral("later/inside")), "x"));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (subtree) {
            EXPECT_TRUE(PumpUntil([&] { return log.Changes > 0; }, 2000));
        }
        EXPECT_EQ(EventsAfterSettling(log), subtree ? 1 : 0) << (subtree ? "subtree" : "folder only");
    }
}

TEST(FileNotification, DirectoryAndFileNameExcludeEachOther)
{
    TKivFileNotification watcher;
    // The watcher is never started here, so the paths need not exist; only the setters are tested,
    // and the later call clears the other one's value.
    watcher.SetFileName(QStringLiteral("/tmp/a.db"));
    watcher.SetDirectory(QStringLiteral("/tmp"));
    EXPECT_EQ(watcher.FileName(), QString());
    EXPECT_EQ(watcher.Directory(), QStringLiteral("/tmp"));
    watcher.SetFileName(QStringLiteral("/tmp/a.db"));
    EXPECT_EQ(watcher.Directory(), QString());
}

TEST(FileNotification, StopJoinsAnIdleWorker)
{
    QTemporaryDir dir;
    TKivFileNotification watcher;
    watcher.SetDirectory(dir.path());
    watcher.Start();
    // A second Start on a running watcher must do no harm, and a single Stop still ends it.
    watcher.Start();
    EXPECT_TRUE(watcher.Enabled());
    // Nothing has changed in the folder, so Stop has to end a worker that is still waiting for its
    // first notice.
    watcher.Stop();
    EXPECT_FALSE(watcher.Enabled());
}

} // namespace
