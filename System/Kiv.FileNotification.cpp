#include "Kiv.FileNotification.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <array>
#include <cerrno>
#include <unordered_map>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What the worker compares to tell a change of the watched file from one of its neighbours.
struct TFileState
{
    bool Exists = false;
    dev_t Device = 0;
    ino_t Inode = 0; // a file replaced by rename is another file
    off_t Size = 0;
    mode_t Mode = 0;
    timespec LastWrite{};
    timespec LastAccess{};
    timespec StatusChange{};
};

bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

TFileState GetFileState(const QByteArray& path)
{
    TFileState state;
    struct stat info
    {};
    if (::stat(path.constData(), &info) != 0)
        return state;
    state.Exists = true;
    state.Device = info.st_dev;
    state.Inode = info.st_ino;
    state.Size = info.st_size;
    state.Mode = info.st_mode;
    state.LastWrite = info.st_mtim;
    state.LastAccess = info.st_atim;
    state.StatusChange = info.st_ctim;
    return state;
}

// True when the state changed in a way the options care about; stored becomes current then.
bool FileStateChanged(const QByteArray& path, TKivFileNotifyOptions options, TFileState& stored)
{
    const TFileState current = GetFileState(path);
    bool changed = current.Exists != stored.Exists ||
                   (current.Exists && (current.Device != stored.Device || current.Inode != stored.Inode));
    if (options & (foNotifyAttributes | foNotifySecurity))
        changed =
            changed || current.Mode != stored.Mode || !SameTime(current.StatusChange, stored.StatusChange);
    if (options & foNotifySize)
        changed = changed || current.Size != stored.Size;
    if (options & foNotifyLastWrite)
        changed = changed || current.Size != stored.Size || !SameTime(current.LastWrite, stored.LastWrite);
    if (options & foNotifyLastAccess)
        changed = changed || !SameTime(current.LastAccess, stored.LastAccess);
    if (changed)
        stored = current;
    return changed;
}

std::uint32_t InotifyMask(TKivFileNotifyOptions options)
{
    // Creation, deletion and renames always matter: they decide whether the file exists.
    std::uint32_t mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
    if (options & (foNotifySize | foNotifyLastWrite))
        mask |= IN_MODIFY | IN_CLOSE_WRITE;
    if (options & (foNotifyAttributes | foNotifySecurity))
        mask |= IN_ATTRIB;
    if (options & foNotifyLastAccess)
        mask |= IN_ACCESS;
    return mask;
}

// Whether a folder event is one the options ask for: names of files and of folders are
// told apart, so a folder watch for file names alone stays quiet when a folder comes.
bool FolderEventWanted(const inotify_event& event, TKivFileNotifyOptions options)
{
    if (event.mask & IN_Q_OVERFLOW)
        return true;
    const bool isDir = (event.mask & IN_ISDIR) != 0;
    if (event.mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO))
        return (options & (isDir ? foNotifyDirname : foNotifyFilename)) != 0;
    if (event.mask & (IN_MODIFY | IN_CLOSE_WRITE))
        return (options & (foNotifySize | foNotifyLastWrite)) != 0;
    if (event.mask & IN_ATTRIB)
        return (options & (foNotifyAttributes | foNotifySecurity)) != 0;
    if (event.mask & IN_ACCESS)
        return (options & foNotifyLastAccess) != 0;
    return false;
}

std::uint32_t FolderMask(TKivFileNotifyOptions options, bool subtree)
{
    std::uint32_t mask = 0;
    if (options & (foNotifyFilename | foNotifyDirname))
        mask |= IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
    if (options & (foNotifySize | foNotifyLastWrite))
        mask |= IN_MODIFY | IN_CLOSE_WRITE;
    if (options & (foNotifyAttributes | foNotifySecurity))
        mask |= IN_ATTRIB;
    if (options & foNotifyLastAccess)
        mask |= IN_ACCESS;
    // New subfolders must be seen to be watched, whatever the options report.
    if (subtree)
        mask |= IN_CREATE | IN_MOVED_TO;
    return mask;
}

} // namespace

// Watches a folder (with its subfolders when asked), or the folder of one file, until told
// to stop; posts each change that counts to the main thread.
class TKivFileNotification::TDirThread : public TThread
{
public:
    TDirThread(TKivFileNotification* owner, const QString& directory, const QString& fileName, bool subtree,
               TKivFileNotifyOptions options)
        : FOwner(owner), FFolderMode(fileName.isEmpty()),
          FPath(FFolderMode ? QByteArray() : QFile::encodeName(QFileInfo(fileName).absoluteFilePath())),
          FFolder(QFile::encodeName(FFolderMode ? QFileInfo(directory).absoluteFilePath()
                                                : QFileInfo(fileName).absolutePath())),
          FName(FFolderMode ? QByteArray() : QFile::encodeName(QFileInfo(fileName).fileName())),
          FOptions(options), FSubtree(FFolderMode && subtree),
          FKillEvent(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
          FNotify(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
    {
        // The watches are made here, on the starting thread, so a change made right after
        // Start returns is seen however late the worker gets going; the state is read after
        // them, so a change between the two cannot fall through.
        const std::uint32_t mask = FFolderMode ? FolderMask(FOptions, FSubtree) : InotifyMask(FOptions);
        const int wd =
            FNotify >= 0 && !FFolder.isEmpty() ? ::inotify_add_watch(FNotify, FFolder.constData(), mask) : -1;
        if (wd < 0 && FNotify >= 0) {
            ::close(FNotify);
            FNotify = -1;
        }
        if (wd >= 0)
            FWatched[wd] = FFolder;
        if (FNotify >= 0 && FSubtree)
            WatchBelow(FFolder);
        if (!FFolderMode)
            FStored = GetFileState(FPath);
    }
    ~TDirThread() override
    {
        StopThread();
        if (FNotify >= 0)
            ::close(FNotify);
        if (FKillEvent >= 0)
            ::close(FKillEvent);
    }

protected:
    void TerminatedSet() override
    {
        if (FKillEvent >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(FKillEvent, &one, sizeof one);
        }
    }

    void Execute() override
    {
        // A folder that cannot be watched ends the worker silently.
        if (FKillEvent < 0 || FNotify < 0)
            return;
        const int notify = FNotify;
        TFileState& stored = FStored;
        alignas(inotify_event) std::array<char, 16 * 1024> buffer{};
        while (!Terminated()) {
            std::array<pollfd, 2> waits{{{FKillEvent, POLLIN, 0}, {notify, POLLIN, 0}}};
            if (::poll(waits.data(), waits.size(), -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (waits[0].revents != 0 || Terminated())
                break;
            if ((waits[1].revents & POLLIN) == 0)
                break;
            bool ours = false;
            bool writes = false;
            for (;;) {
                const ssize_t length = ::read(notify, buffer.data(), buffer.size());
                if (length <= 0)
                    break;
                for (ssize_t offset = 0; offset < length;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
                    writes = writes || (event->mask & (IN_MODIFY | IN_CLOSE_WRITE)) != 0;
                    if (FFolderMode) {
                        // A new subfolder is watched before its notice goes out, so a write
                        // into it after the notice is seen.
                        if (FSubtree && (event->mask & IN_ISDIR) &&
                            (event->mask & (IN_CREATE | IN_MOVED_TO)) && event->len > 0) {
                            const QByteArray folder = FWatched[event->wd] + '/' + QByteArray(event->name);
                            Watch(folder);
                            WatchBelow(folder);
                        }
                        ours = ours || FolderEventWanted(*event, FOptions);
                    } else if (event->len == 0 || FName == event->name || (event->mask & IN_Q_OVERFLOW)) {
                        // Events of the folder itself, or with no name, may concern the file too.
                        ours = true;
                    }
                    offset += ssize_t(sizeof(inotify_event) + event->len);
                }
            }
            if (ours && (FFolderMode || FileStateChanged(FPath, FOptions, stored)))
                PostNotice();
            // Writes to a neighbour (the journal beside a database) cost the same.
            if (!FFolderMode && writes && !KeepQuiet())
                break;
        }
    }

private:
    void PostNotice()
    {
        TKivFileNotification* owner = FOwner;
        // Dropped when this worker is gone by the time it would run.
        Queue(this, [owner] { owner->Noticed(); });
    }

    // After writes in the folder, they are not listened to for a while: the kernel makes
    // an event of every write to a watched folder in the writer's own time, which a program
    // writing a large file (this one rebuilding a table, say) pays for on every page. What
    // was written meanwhile shows in the file's state, compared once listening resumes.
    // False when the worker is told to stop.
    bool KeepQuiet()
    {
        const std::uint32_t mask = InotifyMask(FOptions);
        const std::uint32_t writes = IN_MODIFY | IN_CLOSE_WRITE;
        if ((mask & writes) == 0)
            return true;
        for (;;) {
            if (::inotify_add_watch(FNotify, FFolder.constData(), mask & ~writes) < 0)
                return true;
            pollfd kill{FKillEvent, POLLIN, 0};
            int waited;
            do
                waited = ::poll(&kill, 1, QuietMilliseconds);
            while (waited < 0 && errno == EINTR);
            ::inotify_add_watch(FNotify, FFolder.constData(), mask);
            if (waited != 0 || Terminated())
                return false;
            if (!FileStateChanged(FPath, FOptions, FStored))
                return true;
            PostNotice();
        }
    }

    static constexpr int QuietMilliseconds = 100;

    void Watch(const QByteArray& folder)
    {
        const int wd = ::inotify_add_watch(FNotify, folder.constData(), FolderMask(FOptions, true));
        if (wd >= 0)
            FWatched[wd] = folder;
    }
    void WatchBelow(const QByteArray& folder)
    {
        for (QDirIterator it(QFile::decodeName(folder), QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                             QDirIterator::Subdirectories);
             it.hasNext();)
            Watch(QFile::encodeName(it.next()));
    }

    TKivFileNotification* const FOwner;
    const bool FFolderMode;
    const QByteArray FPath;
    const QByteArray FFolder;
    const QByteArray FName;
    const TKivFileNotifyOptions FOptions;
    const bool FSubtree;
    std::unordered_map<int, QByteArray> FWatched; // watch descriptor to folder, for subtrees
    const int FKillEvent;
    int FNotify;
    TFileState FStored; // the worker's own once it runs
};

TKivFileNotification::TKivFileNotification() : FMergeTimer(std::make_unique<QTimer>())
{
    FMergeTimer->setSingleShot(true);
    FMergeTimer->setInterval(1);
    QObject::connect(FMergeTimer.get(), &QTimer::timeout, [this] { DoChanged(); });
}

TKivFileNotification::~TKivFileNotification()
{
    Stop();
}

void TKivFileNotification::SetDirectory(const QString& value)
{
    if (value == FDirectory)
        return;
    FDirectory = value;
    FFileName.clear();
}

void TKivFileNotification::SetFileName(const QString& value)
{
    if (value == FFileName)
        return;
    FDirectory.clear();
    FFileName = value;
}

bool TKivFileNotification::Enabled() const
{
    std::lock_guard lock(FLock);
    return FDirThread != nullptr;
}

void TKivFileNotification::SetEnabled(bool value)
{
    if (value)
        Start();
    else
        Stop();
}

void TKivFileNotification::Start()
{
    std::lock_guard lock(FLock);
    if (FDirThread)
        return;
    FDirThread.reset(new TDirThread(this, FDirectory, FFileName, FSubtree, FOptions));
    FDirThread->Start();
}

void TKivFileNotification::Stop()
{
    TOwned<TDirThread> thread;
    {
        std::lock_guard lock(FLock);
        thread = std::move(FDirThread);
    }
    thread.reset();
    FMergeTimer->stop();
}

void TKivFileNotification::Noticed()
{
    // Every notice restarts the merge timer: a burst ends in one event.
    FMergeTimer->start();
}

void TKivFileNotification::DoChanged()
{
    if (OnChanged.Assigned())
        OnChanged(this);
}
