#include "Kiv.System.DiagnosticsWriter.h"

#include <QDateTime>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The target as a ready file-system path, so a signal handler needs no conversion. Set only
// while no writer runs (start-up, finalization); HasTarget publishes it.
char TargetPath[PATH_MAX];
std::atomic<bool> HasTarget{false};
// Seconds east of UTC when the target was set; signal handlers cannot ask the time zone.
std::atomic<long> UtcOffset{0};

char* PutDigits(char* out, long value, int width) noexcept
{
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian), without library calls.
void CivilFromDays(long days, long& year, long& month, long& day) noexcept
{
    days += 719468;
    const long era = (days >= 0 ? days : days - 146096) / 146097;
    const long doe = days - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

// The UTC offset for LocalTimestamp and the quarter hour of wall time it was asked in:
// offsets change only on quarter-hour boundaries, and asking the time zone reads the zone
// file's status every time. Stored offset first, so a quarter read never pairs with an
// older offset.
std::atomic<long long> OffsetQuarter{-1};
std::atomic<long> QuarterUtcOffset{0};

std::size_t WriteTimestampAt(char* buffer, const timespec& now, long utcOffset) noexcept
{
    const long local = static_cast<long>(now.tv_sec) + utcOffset;
    long days = local / 86400;
    long secs = local % 86400;
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    long year = 0, month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    char* out = buffer;
    out = PutDigits(out, year, 4);
    *out++ = '-';
    out = PutDigits(out, month, 2);
    *out++ = '-';
    out = PutDigits(out, day, 2);
    *out++ = ' ';
    out = PutDigits(out, secs / 3600, 2);
    *out++ = ':';
    out = PutDigits(out, secs / 60 % 60, 2);
    *out++ = ':';
    out = PutDigits(out, secs % 60, 2);
    *out++ = '.';
    out = PutDigits(out, now.tv_nsec / 1000000, 3);
    *out++ = ' ';
    *out++ = ' ';
    return static_cast<std::size_t>(out - buffer);
}

// The ordinary writers' descriptor of the target, kept between appends: opening and
// closing the file cost as much as the write. Its file's identity is remembered, so a
// descriptor that some other code closed and whose number now names another file is never
// written to nor closed. Signal handlers open the file for each append instead.
std::mutex KeptLock;
int KeptFd = -1;     // guarded by KeptLock
dev_t KeptDev = 0;   // guarded by KeptLock
ino_t KeptInode = 0; // guarded by KeptLock

void WriteWhole(int fd, const char* bytes, std::size_t size) noexcept
{
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Caller holds KeptLock.
void CloseKept() noexcept
{
    if (KeptFd >= 0)
        ::close(KeptFd);
    KeptFd = -1;
}

// The kept descriptor, opened again when its file was removed (a new one is made at the
// path, as an open per append would) or it no longer names that file; -1 when the target
// cannot be opened. Caller holds KeptLock.
int KeptDescriptor() noexcept
{
    struct stat info = {};
    if (KeptFd >= 0) {
        if (::fstat(KeptFd, &info) != 0 || info.st_dev != KeptDev || info.st_ino != KeptInode)
            KeptFd = -1;
        else if (info.st_nlink == 0)
            CloseKept();
    }
    if (KeptFd >= 0)
        return KeptFd;
    const int fd = ::open(TargetPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return -1;
    }
    KeptFd = fd;
    KeptDev = info.st_dev;
    KeptInode = info.st_ino;
    return KeptFd;
}

} // namespace

void SetDiagnosticsFileName(const QString& name)
{
    const QByteArray path = QFile::encodeName(name);
    // An ordinary writer of another thread never sees the path half written.
    const std::lock_guard lock(KeptLock);
    HasTarget.store(false);
    CloseKept();
    if (path.isEmpty() || path.size() >= PATH_MAX)
        return;
    std::memcpy(TargetPath, path.constData(), static_cast<std::size_t>(path.size()) + 1);
    UtcOffset.store(QDateTime::currentDateTime().offsetFromUtc());
    HasTarget.store(true);
}

QString DiagnosticsTimestamp()
{
    char buffer[DiagnosticsTimestampLength];
    return QString::fromLatin1(buffer, static_cast<qsizetype>(WriteLocalTimestamp(buffer)));
}

std::size_t WriteLocalTimestamp(char* buffer)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const long long quarter = static_cast<long long>(now.tv_sec) / 900;
    if (OffsetQuarter.load(std::memory_order_acquire) != quarter) {
        QuarterUtcOffset.store(static_cast<long>(QDateTime::currentDateTime().offsetFromUtc()),
                               std::memory_order_relaxed);
        OffsetQuarter.store(quarter, std::memory_order_release);
    }
    return WriteTimestampAt(buffer, now, QuarterUtcOffset.load(std::memory_order_relaxed));
}

bool AppendDiagnosticsBytes(const char* bytes, std::size_t size) noexcept
{
    if (size == 0 || !HasTarget.load())
        return true;
    const int saved = errno;
    const int fd = ::open(TargetPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        WriteWhole(fd, bytes, size);
        ::close(fd);
    }
    errno = saved;
    return fd >= 0;
}

bool AppendDiagnosticsText(const QString& text) noexcept
{
    if (text.isEmpty() || !HasTarget.load())
        return true;
    try {
        const QByteArray bytes = text.toUtf8();
        const int saved = errno;
        const std::lock_guard lock(KeptLock);
        const int fd = HasTarget.load() ? KeptDescriptor() : -1;
        if (fd >= 0)
            WriteWhole(fd, bytes.constData(), static_cast<std::size_t>(bytes.size()));
        errno = saved;
        return fd >= 0 || !HasTarget.load();
    } catch (...) {
        // Out of memory while converting: the text is lost, the caller goes on.
        return true;
    }
}

std::size_t WriteDiagnosticsTimestamp(char* buffer) noexcept
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return WriteTimestampAt(buffer, now, UtcOffset.load());
}

void FinalizeDiagnosticsWriter()
{
    SetDiagnosticsFileName(QString());
}
