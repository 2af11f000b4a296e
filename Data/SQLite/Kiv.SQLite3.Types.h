// Engine result codes and the engine error: the English text of every result code, the
// exception raised for failed engine calls, and the routines that mark where in a
// statement the engine found the error.
#pragma once

#include "Kiv.System.Exceptions.h"

#include <QString>

// An error reported by the engine, or raised by a connection for engine work. Carries
// "ErrorCode" and, when it differs, "ExtendedErrorCode" as named parameters; the
// connection adds where and on what it failed.
class ESQLiteException : public ECustomException
{
public:
    using ECustomException::ECustomException;

    // The engine's result code as the failed call returned it (the "ErrorCode" parameter
    // as a number); 0 for errors the program raised itself.
    [[nodiscard]] int ResultCode() const noexcept { return FResultCode; }
    void SetResultCode(int value) noexcept { FResultCode = value; }
    // 1-based character position of the error in the failed statement, 0 when unknown.
    [[nodiscard]] int ErrorOffset() const noexcept { return FErrorOffset; }
    void SetErrorOffset(int value) noexcept { FErrorOffset = value; }
    // Characters of the token that starts at ErrorOffset.
    [[nodiscard]] int ErrorLength() const noexcept { return FErrorLength; }
    void SetErrorLength(int value) noexcept { FErrorLength = value; }

private:
    int FResultCode = 0;
    int FErrorOffset = 0;
    int FErrorLength = 0;
};

// The built-in English text of a result code: empty for 0, an own text for the primary
// codes and the common extended ones, the primary code's text for other extended codes,
// "Unknown error, code %d" for other codes up to 255.
[[nodiscard]] QString ResultCodeText(int code);

// The 1-based character position of the engine's UTF-8 byte offset in SQL; 0 when the
// offset is negative, the text empty or the offset beyond the text.
[[nodiscard]] int Utf8OffsetToCharIndex(const QString& SQL, int offset);

// The length of the token that starts at the 1-based position in SQL (a quoted name or
// text with its quotes, a word, or one character); 0 outside the text.
[[nodiscard]] int ErrorTokenLength(const QString& SQL, int position);

// "Error at line %d, column %d of the statement:" with an excerpt of the line around
// the 1-based position; empty outside the text.
[[nodiscard]] QString FormatErrorPosition(const QString& SQL, int position);
