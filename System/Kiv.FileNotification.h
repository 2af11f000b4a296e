// Tells its owner, on the main thread, that a watched folder or file was changed from
// outside. A worker thread watches through inotify: a folder (and, with Subtree, every
// folder below it, also those made later), or the folder of one file, whose state it
// compares so that changes to other files of the folder are ignored (a file replaced by
// rename, or created later, is still seen). Bursts of changes are merged into one
// OnChanged; a file written on for long gives one about every tenth of a second.
#pragma once

#include "Kiv.System.Method.h"
#include "Kiv.System.Threads.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>

class QTimer;

// What counts as a change of the watched file.
enum TKivFileNotifyOption : std::uint16_t
{
    foNotifyFilename = 0x1, // created, deleted, renamed or replaced
    foNotifyDirname = 0x2,
    foNotifyAttributes = 0x4,
    foNotifySize = 0x8,
    foNotifyLastWrite = 0x10,
    foNotifyLastAccess = 0x20,
    foNotifyCreation = 0x40,
    foNotifySecurity = 0x100,
};
using TKivFileNotifyOptions = std::uint16_t;

class TKivFileNotification : public TObject
{
public:
    TKivFileNotification();
    ~TKivFileNotification() override;

    // The folder or the file to watch; setting one to a new value clears the other. Takes
    // effect at the next Start.
    [[nodiscard]] const QString& Directory() const noexcept { return FDirectory; }
    void SetDirectory(const QString& value);
    [[nodiscard]] const QString& FileName() const noexcept { return FFileName; }
    void SetFileName(const QString& value);
    // Watch the folder's subfolders too (folders only).
    [[nodiscard]] bool Subtree() const noexcept { return FSubtree; }
    void SetSubtree(bool value) noexcept { FSubtree = value; }
    [[nodiscard]] TKivFileNotifyOptions Options() const noexcept { return FOptions; }
    void SetOptions(TKivFileNotifyOptions value) noexcept { FOptions = value; }

    // True from Start to Stop, also when the folder could not be watched.
    [[nodiscard]] bool Enabled() const;
    void SetEnabled(bool value);
    void Start();
    // Ends the worker and waits for it; no OnChanged runs for what it saw before.
    void Stop();

    // Main thread, once per burst of changes.
    TNotifyEvent OnChanged;

protected:
    virtual void DoChanged();

private:
    class TDirThread;

    void Noticed();

    bool FSubtree = false;
    QString FDirectory;
    QString FFileName;
    TKivFileNotifyOptions FOptions = foNotifyFilename | foNotifyDirname | foNotifyLastWrite;
    mutable std::mutex FLock; // guards starting and stopping
    TOwned<TDirThread> FDirThread;
    std::unique_ptr<QTimer> FMergeTimer; // main thread
};
