#include "Kiv.FileNotification.h"

#include "TestSupport.h"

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
    int Changes = 0;
    void Changed(TObject*) { ++Changes; }
};

bool Write(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode = QIODevice::Append)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | mode) && file.write(bytes) == bytes.size();
}

// Lets the watcher and the merge timer catch up, then answers how many events came.
int EventsAfterSettling(const TChangeLog& log)
{
    PumpUntil([] { return false; }, 150);
    return log.Changes;
}

struct TChangeCase
{
    const char* Name;
    bool FileExistsFirst;
    std::function<void(const QString& file, const QString& folder)> Change;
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
             const QString fresh = folder + QStringLiteral("/fresh");
             ASSERT_TRUE(Write(fresh, "fresh"));
             ASSERT_EQ(::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(file).constData()),
                       0);
         },
         1},
        {"nothing", true, [](const QString&, const QString&) {}, 0},
    };
    for (const TChangeCase& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("watched.db"));
        if (c.FileExistsFirst) {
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

TEST(FileNotification, AFolderThatCannotBeWatchedEndsQuietly)
{
    TChangeLog log;
    TKivFileNotification watcher;
    watcher.SetFileName(QStringLiteral("/nonexistent-folder-for-tests/a.db"));
    watcher.OnChanged = TNotifyEvent(&log, &TChangeLog::Changed);
    watcher.Start();
    EXPECT_TRUE(watcher.Enabled());
    EXPECT_EQ(EventsAfterSettling(log), 0);
    watcher.Stop();
}

} // namespace
