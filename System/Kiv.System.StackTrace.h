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

// A stack trace shortened to one line: of each of its first 11 lines only the final two
// words (split at blanks) are kept, and the pieces are joined by "|". A line of one word
// gives a blank before the word; an empty line gives a blank.
[[nodiscard]] QString GetCompactStackTrace(const QString& text);
