// Three-way comparisons of typed values, byte arrays and memory blocks for the record
// stores' sorting, searching and locating: negative when the first is smaller, zero when
// equal, positive when it is greater. Every comparison is a total order, so it may feed
// std::sort. Free functions without state; any thread.
#pragma once

#include "Kiv.System.Variants.h"

#include <QByteArray>

#include <cstdint>

[[nodiscard]] int CompareCardinals(std::uint32_t a, std::uint32_t b) noexcept; // 1, 0 or -1
[[nodiscard]] int CompareBooleans(bool a, bool b) noexcept;                    // a - b as bytes
[[nodiscard]] int CompareIntegers(std::int32_t a, std::int32_t b) noexcept;    // 1, 0 or -1
[[nodiscard]] int CompareInt64s(std::int64_t a, std::int64_t b) noexcept;      // 1, 0 or -1
[[nodiscard]] int CompareCurrencies(Currency a, Currency b) noexcept;          // by the scaled integers

// 1, 0 or -1 by value; NaN equals NaN and sorts after every number, so the order stays
// total (-0.0 equals 0.0).
[[nodiscard]] int CompareDoubles(double a, double b) noexcept;
[[nodiscard]] int CompareDateTimes(TDateTime a, TDateTime b) noexcept; // as CompareDoubles

// -1, 0 or 1: an empty array sorts after every non-empty one; otherwise the first differing
// byte decides (unsigned), then the shorter array is smaller.
[[nodiscard]] int CompareByteArrays(const QByteArray& a, const QByteArray& b) noexcept;

// -1, 0 or 1 over length bytes from the start (unsigned); 0 when length is 0 or less.
[[nodiscard]] int CompareBuffers(const void* a, const void* b, qsizetype length) noexcept;
