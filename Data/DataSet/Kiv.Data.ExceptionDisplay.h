// The one way data-layer code shows an exception it must not let escape: the
// application's installed handler, or a plain report on the message log.
#pragma once

#include <QString>

#include <exception>
#include <functional>

// Receives the exception being handled. Installed once by the application at start-up.
using TApplicationExceptionHandler = std::function<void(std::exception_ptr)>;

// The message of an exception: an Exception's Message, a standard exception's what(),
// else "Unknown exception".
[[nodiscard]] QString ExceptionText(const std::exception_ptr& error);

// Installs the process-wide handler (an empty one removes it) and returns the previous
// one. Main thread, before or after the threads that could report run.
TApplicationExceptionHandler SetApplicationExceptionHandler(TApplicationExceptionHandler handler);

// Shows the exception currently being handled, through the installed handler or else as
// a critical message with the exception's text. Call inside a catch block only; never
// throws (a throwing handler is reported the same plain way).
void HandleCurrentException() noexcept;
