// Typed values to and from the byte arrays in which record buffers keep every field
// value: little-endian numbers as they lie in memory, GUIDs in their in-memory layout,
// UTF-16 text without terminator. Free functions without state; any thread.
#pragma once

#include "Kiv.System.Variants.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <cstdint>

// Each result has exactly the stated length.
[[nodiscard]] QByteArray BooleanToBytes(bool value);                 // 1 byte: 0 or 1
[[nodiscard]] QByteArray IntegerToBytes(std::int32_t value);         // 4 bytes
[[nodiscard]] QByteArray CardinalToBytes(std::uint32_t value);       // 4 bytes
[[nodiscard]] QByteArray Int64ToBytes(std::int64_t value);           // 8 bytes
[[nodiscard]] QByteArray CurrencyToBytes(Currency value);            // 8 bytes: the scaled integer
[[nodiscard]] QByteArray DoubleToBytes(double value);                // 8 bytes, IEEE 754
[[nodiscard]] QByteArray DateTimeToBytes(TDateTime value);           // 8 bytes, IEEE 754
[[nodiscard]] QByteArray GUIDToBytes(const QUuid& value);            // 16 bytes, Data1..Data3 little-endian
[[nodiscard]] QByteArray StringToBytes(const QString& value);        // 2 bytes per UTF-16 code unit
[[nodiscard]] QByteArray WideStringToBytes(const QString& value);    // the same as StringToBytes
[[nodiscard]] QByteArray PWideCharToBytes(const char16_t* value);    // the code units before the terminator
[[nodiscard]] QByteArray AnsiStringToBytes(const QByteArray& value); // the 8-bit text's own bytes

// A length the conversion does not accept gives False, 0, or the all-zero GUID.
[[nodiscard]] bool BytesToBoolean(const QByteArray& bytes);         // exactly 1 byte, non-zero is True
[[nodiscard]] std::int32_t BytesToInteger(const QByteArray& bytes); // 1 to 4 bytes, zero-extended
[[nodiscard]] std::int64_t BytesToInt64(const QByteArray& bytes);   // 1 to 8 bytes, zero-extended
[[nodiscard]] Currency BytesToCurrency(const QByteArray& bytes);    // exactly 8
[[nodiscard]] double BytesToDouble(const QByteArray& bytes);        // exactly 8
[[nodiscard]] TDateTime BytesToDateTime(const QByteArray& bytes);   // exactly 8
[[nodiscard]] QUuid BytesToGUID(const QByteArray& bytes);           // exactly 16
// ceil(n / 2) code units; an odd last byte becomes the low byte of one more code unit whose
// high byte is 0.
[[nodiscard]] QString BytesToString(const QByteArray& bytes);
[[nodiscard]] QByteArray BytesToAnsiString(const QByteArray& bytes);
