// How often the counting test engine was asked for an entry point, while it is loaded.
#pragma once

#include <dlfcn.h>

// -1 when the engine is not loaded.
inline int EngineShimCalls(const char* engine, const char* entry)
{
    void* shim = dlopen(engine, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!shim)
        return -1;
    auto calls = reinterpret_cast<int (*)(const char*)>(dlsym(shim, "dorvane_shim_calls"));
    const int count = calls ? calls(entry) : -2;
    dlclose(shim);
    return count;
}
