// The current call stack as text, one line per frame, and the two routines that shorten
// such a text for display.
#pragma once

#include <QString>

// The call stack of the calling thread from its caller outwards (the capture's own frame is
// left out), frames separated by "\n". Each line is "<address> <module> <routine>": the
// routine's demangled name without its parameter list and blanks, "?" when the module
// exports no symbol for it (file-local routines). Any thread; never throws.
[[nodiscard]] QString GetStackTrace() noexcept;

// Text without its first 6 lines (all of it when it has fewer).
[[nodiscard]] QString StripStackTraceHead(const QString& text);

// One line made of the first 11 lines of text, each cut to its last two blank-separated
// words, joined by "|". A one-word line gives a blank and the word, an empty line a blank.
[[nodiscard]] QString GetCompactStackTrace(const QString& text);
