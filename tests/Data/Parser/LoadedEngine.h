// The system's SQLite library loaded at run time, for tests that compare our text
// routines with the engine's own answers (keyword list, statement completeness).
#pragma once

#include <dlfcn.h>

class TLoadedEngine
{
public:
    TLoadedEngine() : FLibrary(dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL)) {}
    ~TLoadedEngine()
    {
        if (FLibrary)
            dlclose(FLibrary);
    }
    TLoadedEngine(const TLoadedEngine&) = delete;
    TLoadedEngine& operator=(const TLoadedEngine&) = delete;

    // The entry point as a function pointer of type F, or null when absent.
    template <class F>
    [[nodiscard]] F Symbol(const char* name) const
    {
        return FLibrary ? reinterpret_cast<F>(dlsym(FLibrary, name)) : nullptr;
    }

private:
    void* FLibrary;
};
