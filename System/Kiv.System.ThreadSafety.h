// Thread rules the compiler and the Debug build can check: clang's thread-safety
// attributes for members that a lock guards, an annotated mutex for them, and the check
// that an entry meant for its object's own thread is not called from another one.
#pragma once

#include <QtGlobal>

#include <mutex>

// clang checks these with -Wthread-safety; other compilers see nothing.
#if defined(__clang__)
#define KIV_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define KIV_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) KIV_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY KIV_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) KIV_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) KIV_THREAD_ANNOTATION(pt_guarded_by(x))
#define REQUIRES(...) KIV_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) KIV_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) KIV_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) KIV_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) KIV_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define NO_THREAD_SAFETY_ANALYSIS KIV_THREAD_ANNOTATION(no_thread_safety_analysis)

// std::mutex with the attributes the analysis needs (libstdc++'s carries none). Meets
// Lockable, so std::unique_lock and std::condition_variable_any take it.
class CAPABILITY("mutex") TMutex
{
public:
    void lock() ACQUIRE() { FMutex.lock(); }
    void unlock() RELEASE() { FMutex.unlock(); }
    bool try_lock() TRY_ACQUIRE(true) { return FMutex.try_lock(); }

private:
    std::mutex FMutex;
};

// Holds a TMutex for its scope, as std::lock_guard does.
class SCOPED_CAPABILITY TMutexLock
{
public:
    explicit TMutexLock(TMutex& mutex) ACQUIRE(mutex) : FMutex(mutex) { FMutex.lock(); }
    ~TMutexLock() RELEASE() { FMutex.unlock(); }
    TMutexLock(const TMutexLock&) = delete;
    TMutexLock& operator=(const TMutexLock&) = delete;

private:
    TMutex& FMutex;
};

// Called with the entry's name when an entry runs on a thread other than its object's.
using TWrongThreadHandler = void (*)(const char* entry);

// The handler in use; the default ends the program with a fatal message naming the entry.
// Tests put their own in to see a violation without dying; null restores the default.
// Answers the handler it replaced. Not for concurrent use with the checks.
TWrongThreadHandler SetWrongThreadHandler(TWrongThreadHandler handler) noexcept;
void ReportWrongThread(const char* entry);

// Debug builds report a call whose object lives on another thread; release builds
// evaluate nothing (the same rule as Q_ASSERT).
#ifdef QT_NO_DEBUG
#define KIV_ASSERT_OWNER_THREAD(onOwnerThread) static_cast<void>(0)
#else
#define KIV_ASSERT_OWNER_THREAD(onOwnerThread)                                                               \
    ((onOwnerThread) ? static_cast<void>(0) : ReportWrongThread(static_cast<const char*>(Q_FUNC_INFO)))
#endif
