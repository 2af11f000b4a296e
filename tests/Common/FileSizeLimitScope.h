// Makes writes past a size fail for the life of the scope, even for root, who ignores file
// permissions: the way the tests make a save fail half-way.
#pragma once

#include <sys/resource.h>

#include <csignal>

class TFileSizeLimitScope
{
public:
    explicit TFileSizeLimitScope(rlim_t bytes) : FOldHandler(std::signal(SIGXFSZ, SIG_IGN))
    {
        getrlimit(RLIMIT_FSIZE, &FOld);
        rlimit small = FOld;
        small.rlim_cur = bytes;
        FActive = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~TFileSizeLimitScope()
    {
        setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }
    TFileSizeLimitScope(const TFileSizeLimitScope&) = delete;
    TFileSizeLimitScope& operator=(const TFileSizeLimitScope&) = delete;

    // False when the limit could not be set (the test should skip).
    [[nodiscard]] bool Active() const noexcept { return FActive; }

private:
    void (*FOldHandler)(int);
    rlimit FOld{};
    bool FActive = false;
};
