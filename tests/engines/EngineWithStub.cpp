// A test engine library linked against a real engine (so the loader brings it along
// as a dependency) that adds one entry point the real engine lacks: dlsym on this
// library's handle finds the stub here and every other name in the real engine.
#include <sqlite3.h>

// A fixed answer, so a test can tell that the call reached the stub.
constexpr int StubErrorOffset = 4242;

extern "C" __attribute__((visibility("default"))) int sqlite3_error_offset(sqlite3*)
{
    return StubErrorOffset;
}
