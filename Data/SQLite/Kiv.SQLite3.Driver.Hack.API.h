// A driver that, after every load, takes hold of the table of engine routines that the
// engine hands to each extension's entry point, so that extension inspection can see what
// an extension registers. The table is the engine's own read-only data: it is handed out
// as const, and whoever needs to change entries works on a private copy.
#pragma once

#include "Kiv.SQLite3.Driver.h"

using TSQLiteApiRoutines = ::sqlite3_api_routines;

// The entry point registered for a moment while capturing: keeps the table it is given
// and answers success. Called by the engine on the opening thread.
int ApiCaptureEntryPoint(sqlite3* db, char** errorText, const TSQLiteApiRoutines* api) noexcept;

class TSQLite3DriverHack : public TSQLite3Driver
{
public:
    static TOwned<TSQLite3Driver> Create();

    // The process-wide lock around capturing and every use of the captured table.
    static void Lock();
    static void Unlock();

    // The engine's routine table, null when nothing is loaded or nothing was captured.
    // Its length depends on the engine version: only the entries that version's
    // extension header declares exist.
    [[nodiscard]] const TSQLiteApiRoutines* sqlite3_api_routines() const noexcept { return FApiRoutines; }

    // Registers ApiCaptureEntryPoint for a moment and opens an in-memory connection, which
    // makes the engine call it; then resets the engine's automatic extensions (also when
    // this fails). Throws EAssertionFailed "Assertion failure" when nothing was captured.
    // Takes the lock.
    virtual void CaptureApiRoutines();

protected:
    void AfterLoadLibrary() override;
    void BeforeUnloadLibrary() override;

private:
    const TSQLiteApiRoutines* FApiRoutines = nullptr;
};

// Module start: the process driver is created from this class. Main thread, before the
// registry's driver exists.
void InitializeSQLite3DriverHackAPI();
void FinalizeSQLite3DriverHackAPI();
