// The registry of automatic extensions, the libraries the engine puts into each new
// connection. It keeps a list of what it registered; recovery can switch the automatic
// loading off for a while and back on; a library is unloaded only once no engine is left
// that could still call into it.
#pragma once

#include "Kiv.SQLite3.Driver.Hack.API.h"
#include "Kiv.SQLite3.Extensions.h"

#include <vector>

// Registration, reset and unload run on the main thread; suspension and resumption on the
// thread of a recovery run, while no registration happens.
class TSQLite3DriverHackExtensions : public TSQLite3DriverHack
{
public:
    TSQLite3DriverHackExtensions() = default;
    ~TSQLite3DriverHackExtensions() override;

    static TOwned<TSQLite3Driver> Create();

    // The registered extensions in registration order, each Auto with its library handle
    // and entry point address.
    [[nodiscard]] const TExtensionList& AutoExtensions() const noexcept { return FAutoExtensions; }
    [[nodiscard]] bool Suspended() const noexcept { return FSuspended; }
    [[nodiscard]] int SuspendCount() const noexcept { return FSuspendCount; }

    // Unloads the engine, then frees the extension libraries it used.
    void sqlite3drv_unload_library() override;
    // A file (names compared exactly, as the file system does) and entry point already
    // registered are ignored; otherwise the library is loaded and kept, and given to the
    // engine unless suspended. Logs "auto extension registered: <file> (<entry>)".
    void sqlite3drv_auto_load_extension(const QString& FileName, const QString& EntryPoint) override;
    // The engine forgets every automatic extension and so does the registry; the
    // libraries stay loaded until the next unload of the engine.
    void sqlite3drv_reset_auto_extension() override;
    // Nested: the outermost suspension resets the engine's registrations (the registry
    // keeps its entries) and the matching resumption registers them again, in order.
    void sqlite3drv_suspend_auto_extensions() override;
    void sqlite3drv_resume_auto_extensions() override;

protected:
    void BeforeUnloadLibrary() override;
    void BeforeDestruction() override;

private:
    void ClearAutoExtensions();
    void RetireHandle(void* handle);
    void FreeRetiredHandles() noexcept;

    TExtensionList FAutoExtensions;
    bool FSuspended = false;
    int FSuspendCount = 0;
    std::vector<void*> FRetiredHandles; // each at most once; freed after the next unload
};

// Module start: the process driver is created from this class. Main thread, before the
// registry's driver exists.
void InitializeSQLite3DriverHackExtensions();
void FinalizeSQLite3DriverHackExtensions();
