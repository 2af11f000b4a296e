/*
 * Orders typed values by handing them to a few shared primitives. Integers, currencies and doubles
 * other than NaN end in ThreeWay, and date-times get there through CompareDoubles. Byte arrays go
 * through CompareBuffers first, and their lengths count only when the common bytes are equal.
 */
#include "Kiv.System.DataCompare.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

template <class T>
int ThreeWay(T a, T b)
{
    // Two comparisons instead of a subtraction, which could overflow for operands such as
    // INT32_MIN and 1.
    return a < b ? -1 : b < a ? 1 : 0;
}

} // namespace

int CompareCardinals(std::uint32_t a, std::uint32_t b) noexcept
{
    return ThreeWay(a, b);
}

int CompareBooleans(bool a, bool b) noexcept
{
    return int(a) - int(b);
}

int CompareIntegers(std::int32_t a, std::int32_t b) noexcept
{
    return ThreeWay(a, b);
}

int CompareInt64s(std::int64_t a, std::int64_t b) noexcept
{
    return ThreeWay(a, b);
}

int CompareCurrencies(Currency a, Currency b) noexcept
{
    return ThreeWay(a.Scaled, b.Scaled);
}

int CompareDoubles(double a, double b) noexcept
{
    // Answering "less" for NaN both ways is no order at all; sorting with it is undefined.
    const bool aNaN = std::isnan(a);
    const bool bNaN = std::isnan(b);
    if (aNaN || bNaN)
        return int(aNaN) - int(bNaN);
    return ThreeWay(a, b);
}

int CompareDateTimes(TDateTime a, TDateTime b) noexcept
{
    return CompareDoubles(a.Value, b.Value);
}

int CompareByteArrays(const QByteArray& a, const QByteArray& b) noexcept
{
    // Two empties give 1 - 1 = 0; an empty first argument alone gives 1 - 0 = 1. The length rule
    // below would put the empty array first.
    if (a.isEmpty() || b.isEmpty())
        return int(a.isEmpty()) - int(b.isEmpty());
    if (const int c = CompareBuffers(a.constData(), b.constData(), std::min(a.size(), b.size())))
        return c;
    return ThreeWay(a.size(), b.size());
}

int CompareBuffers(const void* a, const void* b, qsizetype length) noexcept
{
    if (length <= 0)
        return 0;
    const int c = std::memcmp(a, b, std::size_t(length));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}
