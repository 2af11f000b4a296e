// The message a call fails with, for the suites that compare whole error texts.
#pragma once

#include "Kiv.System.SysUtils.h"

#include <QString>

#include <functional>

// The message of the Exception the call raises; empty when it raises none.
inline QString ErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}
