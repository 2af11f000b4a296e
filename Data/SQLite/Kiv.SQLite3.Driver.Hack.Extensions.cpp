/*
 * Keeps its own list of automatic extensions beside the engine's, since the engine has no call
 * that reads back what it was given. Registering loads the library, records it and passes its
 * entry point on; suspending empties only the engine's side, and resuming refills it from the
 * list. Handles dropped from the list wait in a retired set, which is closed only after the base
 * class has unloaded the engine.
 */
#include "Kiv.SQLite3.Driver.Hack.Extensions.h"

#include "Kiv.System.Logging.h"

#include <QFileInfo>

#include <algorithm>

#include <dlfcn.h>

TSQLite3DriverHackExtensions::~TSQLite3DriverHackExtensions()
{
    // Free() has unloaded already; a driver destroyed without it still closes what it kept.
    FAutoExtensions.Clear();
    FreeRetiredHandles();
}

TOwned<TSQLite3Driver> TSQLite3DriverHackExtensions::Create()
{
    return TOwned<TSQLite3Driver>(new TSQLite3DriverHackExtensions());
}

void TSQLite3DriverHackExtensions::BeforeDestruction()
{
    // The unload that follows clears the list and would raise this event from a driver that is
    // being destroyed.
    OnAutoExtensionsChanged = {};
    TSQLite3DriverHack::BeforeDestruction();
}

void TSQLite3DriverHackExtensions::sqlite3drv_unload_library()
{
    // Runs BeforeUnloadLibrary, which retires the handles, and then closes the engine. Freeing
    // them before that would leave the engine holding entry points into unmapped code.
    TSQLite3DriverHack::sqlite3drv_unload_library();
    FreeRetiredHandles();
}

void TSQLite3DriverHackExtensions::BeforeUnloadLibrary()
{
    if (FAutoExtensions.Count() > 0 && sqlite3_reset_auto_extension)
        // Another driver may keep the engine library mapped past this unload; it must not
        // call into an extension library freed below.
        sqlite3_reset_auto_extension();
    ClearAutoExtensions();
    TSQLite3DriverHack::BeforeUnloadLibrary();
}

void TSQLite3DriverHackExtensions::sqlite3drv_auto_load_extension(const QString& FileName,
                                                                  const QString& EntryPoint)
{
    for (int i = 0; i < FAutoExtensions.Count(); ++i) {
        const TSQLiteExtension* entry = FAutoExtensions.Items(i);
        if (entry->FileName() == FileName && entry->EntryPoint() == EntryPoint)
            return;
    }
    void* address = nullptr;
    void* library = OpenExtensionLibrary(FileName, EntryPoint, address);
    TOwned<TSQLiteExtension> extension(new TSQLiteExtension(FileName, EntryPoint, true));
    extension->ExtensionHandle = library;
    extension->EntryPointAddr = address;
    if (FAutoExtensions.Add(std::move(extension)) < 0) {
        // The list already holds the file under the entry point in another letter case.
        dlclose(library);
        return;
    }
    // While suspended the entry is only recorded; the last resumption hands it over with the
    // others.
    if (!FSuspended)
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(address));
    TLogging::Log(QStringLiteral("auto extension registered: ") + QFileInfo(FileName).fileName() +
                  QStringLiteral(" (") + EntryPoint + QStringLiteral(")"));
    DoAutoExtensionsChanged();
}

void TSQLite3DriverHackExtensions::sqlite3drv_reset_auto_extension()
{
    TSQLite3DriverHack::sqlite3drv_reset_auto_extension();
    ClearAutoExtensions();
}

void TSQLite3DriverHackExtensions::ClearAutoExtensions()
{
    if (FAutoExtensions.Count() > 0)
        TLogging::Log(QStringLiteral("auto extensions cleared: ") + QString::number(FAutoExtensions.Count()));
    // The handles are taken over before the entries that record them go.
    for (int i = 0; i < FAutoExtensions.Count(); ++i)
        RetireHandle(FAutoExtensions.Items(i)->ExtensionHandle);
    FAutoExtensions.Clear();
    // The nesting count is left alone, so suspensions still open can be matched by their
    // resumptions; with this flag false, the last of those registers nothing.
    FSuspended = false;
    DoAutoExtensionsChanged();
}

void TSQLite3DriverHackExtensions::RetireHandle(void* handle)
{
    if (handle && std::find(FRetiredHandles.begin(), FRetiredHandles.end(), handle) == FRetiredHandles.end())
        FRetiredHandles.push_back(handle);
}

void TSQLite3DriverHackExtensions::FreeRetiredHandles() noexcept
{
    for (void* handle : FRetiredHandles)
        dlclose(handle);
    FRetiredHandles.clear();
}

void TSQLite3DriverHackExtensions::sqlite3drv_suspend_auto_extensions()
{
    // The count rises even when no engine is loaded, which keeps the matching resumption balanced.
    if (FSuspendCount++ != 0 || !sqlite3_reset_auto_extension)
        return;
    sqlite3_reset_auto_extension();
    FSuspended = true;
    if (FAutoExtensions.Count() > 0)
        TLogging::Log(QStringLiteral("auto extensions suspended: ") +
                      QString::number(FAutoExtensions.Count()));
}

void TSQLite3DriverHackExtensions::sqlite3drv_resume_auto_extensions()
{
    if (FSuspendCount > 0)
        --FSuspendCount;
    // Two nested suspensions and their resumptions take the count through 1, 2, 1, 0, and only the
    // step to 0 gets past this line.
    if (FSuspendCount > 0 || !FSuspended)
        return;
    FSuspended = false;
    if (!sqlite3_auto_extension)
        return;
    for (int i = 0; i < FAutoExtensions.Count(); ++i)
        if (void* address = FAutoExtensions.Items(i)->EntryPointAddr)
            sqlite3_auto_extension(reinterpret_cast<void (*)()>(address));
    if (FAutoExtensions.Count() > 0)
        TLogging::Log(QStringLiteral("auto extensions resumed: ") + QString::number(FAutoExtensions.Count()));
}

void InitializeSQLite3DriverHackExtensions()
{
    if (TSQLite3DriverList* list = SQLite3DriverList())
        list->SetDriverClass(&TSQLite3DriverHackExtensions::Create);
}

void FinalizeSQLite3DriverHackExtensions() {}
