// Helpers every suite may use.
#pragma once

#include "TestPrinters.h"

#include <QElapsedTimer>

#include <functional>

// Pumps the event loop until condition holds or timeoutMs elapses; returns the condition.
bool PumpUntil(const std::function<bool()>& condition, int timeoutMs = 5000);
