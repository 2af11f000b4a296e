/*
 * Keeps the text in the first FLength cells of a vector whose size is the capacity. Appends and
 * inserts of whatever value type lead to InsertChars, which lengthens the text through SetLength,
 * shifts the tail and copies the new characters in. SetLength calls Grow when the storage is too
 * small, and Grow passes the new size to SetCapacity, the one place that replaces the array.
 * String replacement works through ReplaceAt, and Remove may give storage back. A call that
 * lengthens the text can move the array, so pointers into it must be taken again afterwards.
 */
#include "Kiv.System.StringBuilder.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace {

[[noreturn]] void RaiseNegative(const char* name)
{
    throw ERangeError(Format(QStringLiteral("Parameter %s cannot be a negative value"), {name}));
}

[[noreturn]] void RaiseCapacity(std::int64_t value)
{
    throw ERangeError(Format(QStringLiteral("List capacity out of bounds (%d)"), {value}));
}

[[noreturn]] void RaiseIndex(std::int64_t value)
{
    throw ERangeError(Format(QStringLiteral("List index out of bounds (%d)"), {value}));
}

[[noreturn]] void RaiseBufferExceeded(const char* first, int firstValue, const char* second, int secondValue)
{
    throw ERangeError(Format(QStringLiteral("Input buffer exceeded for %s = %d, %s = %d"),
                             {first, firstValue, second, secondValue}));
}

// The largest value accepted is 1073741823, which gives 2147483646; one more raises EIntOverflow
// instead of wrapping to a negative size.
int CheckedDouble(int value)
{
    int result = 0;
    if (__builtin_mul_overflow(value, 2, &result))
        throw EIntOverflow(QStringLiteral("Integer overflow"));
    return result;
}

// Tests only the upper limit, so b is expected to be a growth of zero or more.
int CheckedAdd(int a, qsizetype b)
{
    const qsizetype sum = static_cast<qsizetype>(a) + b;
    if (sum > std::numeric_limits<int>::max())
        throw EIntOverflow(QStringLiteral("Integer overflow"));
    return static_cast<int>(sum);
}

// Without a zero character the search ends at the end of the span and the whole span counts. The
// cells a, b, 0, c give 2.
int ZeroTerminatedLength(std::span<const QChar> value)
{
    const auto zero = std::find(value.begin(), value.end(), QChar(0));
    return static_cast<int>(zero - value.begin());
}

// Going through TVariant gives a number the same text here as a variant holding it would show.
QString FloatText(double value)
{
    return TVariant(value).AsString();
}

QString CurrencyText(Currency value)
{
    return TVariant(value).AsString();
}

} // namespace

TStringBuilder::TStringBuilder() : TStringBuilder(DefaultCapacity) {}

TStringBuilder::TStringBuilder(int aCapacity)
{
    SetCapacity(aCapacity);
}

TStringBuilder::TStringBuilder(const QString& value) : TStringBuilder(value, DefaultCapacity) {}

TStringBuilder::TStringBuilder(const QString& value, int aCapacity) : TStringBuilder(aCapacity)
{
    Append(value);
}

TStringBuilder::TStringBuilder(const QString& value, int startIndex, int length, int aCapacity)
    : TStringBuilder(aCapacity)
{
    // Negative values are refused before mid(), which would take a negative length as "the rest of
    // the string". With "abcdef", a start of 4 and a length of 10 the builder holds "ef".
    if (startIndex < 0)
        RaiseNegative("StartIndex");
    if (length < 0)
        RaiseNegative("Length");
    Append(value.mid(startIndex, length));
}

TStringBuilder::TStringBuilder(int aCapacity, int aMaxCapacity) : TStringBuilder(aCapacity)
{
    // Set after the delegated constructor has allocated, so that allocation was tested against
    // DefaultMaxCapacity; the new limit counts from the next call on.
    FMaxCapacity = aMaxCapacity;
}

void TStringBuilder::SetCapacity(int value)
{
    // A capacity below the text length is refused rather than cutting the text. This also catches
    // negative values, as FLength is at least 0.
    if (value < FLength || value > FMaxCapacity)
        RaiseCapacity(value);
    // A new array of exactly the asked size: vector growth would over-allocate.
    std::vector<QChar> data(static_cast<std::size_t>(value));
    // The count comes from the two array sizes and not from FLength: when Grow calls, FLength
    // already holds the new, longer length, and copying that many would read past the old array.
    // The swap comes last, so a failed allocation leaves the old storage in place.
    std::copy_n(FData.begin(), std::min(FData.size(), data.size()), data.begin());
    FData.swap(data);
}

void TStringBuilder::SetLength(int value)
{
    if (value < 0)
        RaiseNegative("Value");
    if (value > FMaxCapacity)
        RaiseCapacity(value);
    const int oldLength = FLength;
    // Grow reads FLength to learn how much room is needed, so the new length is stored before the
    // call. Shortening stops here and keeps the storage.
    FLength = value;
    if (Capacity() < FLength) {
        // Any failure restores the length: a length above the capacity would let later
        // reads run past the storage.
        try {
            Grow();
        } catch (...) {
            FLength = oldLength;
            throw;
        }
    }
}

int TStringBuilder::EnsureCapacity(int aCapacity)
{
    // Compared as unsigned, a negative request fails together with one above the maximum: -1
    // becomes 4294967295.
    if (static_cast<std::uint32_t>(aCapacity) > static_cast<std::uint32_t>(FMaxCapacity))
        RaiseIndex(aCapacity);
    if (Capacity() < aCapacity)
        SetCapacity(aCapacity);
    return Capacity();
}

TStringBuilder& TStringBuilder::Clear()
{
    // The length goes first, because SetCapacity refuses a capacity below it: a text of more than
    // 16 characters would make the next call raise.
    SetLength(0);
    SetCapacity(DefaultCapacity);
    return *this;
}

// Expects FLength to hold the wanted length already. From capacity 16, a length of 20 gives 32; a
// length of 50 does not fit in 32, so the length is doubled to 100. Doubling the length also
// covers a capacity of 0, which would otherwise stay 0.
void TStringBuilder::Grow()
{
    int newCapacity = CheckedDouble(Capacity());
    if (newCapacity < FLength)
        newCapacity = CheckedDouble(FLength);
    // The cap still holds the text, since SetLength has refused any length above the maximum.
    if (newCapacity > FMaxCapacity)
        newCapacity = FMaxCapacity;
    if (newCapacity < 0)
        newCapacity = FLength;
    SetCapacity(newCapacity);
}

// Halves at most once per call, and only when the text fills no more than a quarter, which leaves
// room for later appends. Capacity 64 drops to 32 at length 16 and stays at 64 at length 17.
void TStringBuilder::ReduceCapacity()
{
    if (FLength <= Capacity() / 4)
        SetCapacity(std::max(Capacity() / 2, FLength));
}

// Tests against the text length, not the capacity. The 64-bit parameter lets callers pass start +
// count - 1 without an int overflow.
void TStringBuilder::CheckBounds(std::int64_t index) const
{
    if (index < 0 || index >= FLength)
        RaiseIndex(index);
}

// count must not be 0: at start 0 the last index would be -1 and raise. Callers therefore return
// early for an empty range.
void TStringBuilder::CheckRange(int startIndex, int count, const char* countName) const
{
    if (startIndex < 0)
        RaiseNegative("StartIndex");
    if (count < 0)
        RaiseNegative(countName);
    CheckBounds(startIndex);
    CheckBounds(std::int64_t{startIndex} + count - 1);
}

TStringBuilder& TStringBuilder::Append(const QString& value)
{
    InsertChars(FLength, value.constData(), static_cast<int>(value.size()));
    return *this;
}

TStringBuilder& TStringBuilder::Append(const QString& value, int startIndex, int count)
{
    if (count < 0)
        RaiseNegative("Count");
    // The sum is formed in qsizetype, so a large start and count cannot wrap round and pass the
    // test. A count of 0 at the very end of value is accepted.
    if (startIndex < 0 || static_cast<qsizetype>(startIndex) + count > value.size())
        RaiseIndex(startIndex);
    InsertChars(FLength, value.constData() + startIndex, count);
    return *this;
}

TStringBuilder& TStringBuilder::Append(std::span<const QChar> value)
{
    InsertChars(FLength, value.data(), ZeroTerminatedLength(value));
    return *this;
}

// Copies exactly charCount characters, zero characters included, where the overload without a
// range stops at the first zero.
TStringBuilder& TStringBuilder::Append(std::span<const QChar> value, int startIndex, int charCount)
{
    if (charCount < 0)
        RaiseNegative("CharCount");
    if (startIndex < 0 ||
        static_cast<std::size_t>(startIndex) + static_cast<std::size_t>(charCount) > value.size())
        RaiseIndex(startIndex);
    InsertChars(FLength, value.data() + startIndex, charCount);
    return *this;
}

TStringBuilder& TStringBuilder::Append(QChar value)
{
    // value is this call's own copy, so its address stays valid when InsertChars replaces the
    // storage.
    InsertChars(FLength, &value, 1);
    return *this;
}

TStringBuilder& TStringBuilder::Append(QChar value, int repeatCount)
{
    if (repeatCount > 0)
        Append(QString(repeatCount, value));
    return *this;
}

TStringBuilder& TStringBuilder::Append(bool value)
{
    return Append(value ? QStringLiteral("True") : QStringLiteral("False"));
}

TStringBuilder& TStringBuilder::Append(double value)
{
    return Append(FloatText(value));
}

TStringBuilder& TStringBuilder::Append(Currency value)
{
    return Append(CurrencyText(value));
}

TStringBuilder& TStringBuilder::Append(const char* value)
{
    if (value)
        Append(QString::fromUtf8(value));
    return *this;
}

TStringBuilder& TStringBuilder::AppendFormat(const QString& format, std::initializer_list<TFormatArg> args)
{
    // The text is finished before the buffer is touched, so a bad format raises with the content
    // unchanged.
    return Append(Format(format, args));
}

TStringBuilder& TStringBuilder::AppendLine()
{
    return Append(QStringLiteral("\r\n"));
}

TStringBuilder& TStringBuilder::AppendLine(const QString& value)
{
    Append(value);
    return AppendLine();
}

// index must lie in 0..FLength, and chars must not point into FData, which may be replaced or
// shifted before the copy. Inserting "XY" at 1 into "abcd" raises the length to 6, moves "bcd"
// from 1 to 3 and fills 1 and 2, giving "aXYbcd".
void TStringBuilder::InsertChars(int index, const QChar* chars, int count)
{
    if (count == 0)
        return;
    const int oldLength = FLength;
    SetLength(CheckedAdd(FLength, count));
    // The old and new places of the tail can overlap, hence memmove. The addresses are taken after
    // SetLength, which may have replaced the array.
    std::memmove(FData.data() + index + count, FData.data() + index,
                 static_cast<std::size_t>(oldLength - index) * sizeof(QChar));
    std::memcpy(FData.data() + index, chars, static_cast<std::size_t>(count) * sizeof(QChar));
}

TStringBuilder& TStringBuilder::Insert(int index, const QString& value)
{
    if (index < 0)
        RaiseNegative("Index");
    if (index > FLength)
        RaiseIndex(index);
    InsertChars(index, value.constData(), static_cast<int>(value.size()));
    return *this;
}

TStringBuilder& TStringBuilder::Insert(int index, QChar value)
{
    return Insert(index, QString(value));
}

TStringBuilder& TStringBuilder::Insert(int index, std::span<const QChar> value)
{
    // The whole span goes in; a zero character does not end it as it does in Append.
    return Insert(index, QString(value.data(), static_cast<qsizetype>(value.size())));
}

TStringBuilder& TStringBuilder::Insert(int index, std::span<const QChar> value, int startIndex, int charCount)
{
    if (index < 0 || index > FLength)
        RaiseIndex(index);
    if (startIndex < 0)
        RaiseNegative("StartIndex");
    if (charCount < 0)
        RaiseNegative("CharCount");
    // Both numbers are known to be non-negative here, so the conversion keeps their values and the
    // sum cannot wrap.
    if (static_cast<std::size_t>(startIndex) + static_cast<std::size_t>(charCount) > value.size())
        RaiseBufferExceeded("StartIndex", startIndex, "CharCount", charCount);
    InsertChars(index, value.data() + startIndex, charCount);
    return *this;
}

// index is checked even when count leaves nothing to insert.
TStringBuilder& TStringBuilder::Insert(int index, const QString& value, int count)
{
    if (index < 0)
        RaiseNegative("Index");
    if (index > FLength)
        RaiseIndex(index);
    if (count > 0) {
        // The repeated text must fit the length before it is built.
        CheckedAdd(FLength, static_cast<qsizetype>(value.size()) * count);
        Insert(index, value.repeated(count));
    }
    return *this;
}

TStringBuilder& TStringBuilder::Insert(int index, bool value)
{
    return Insert(index, value ? QStringLiteral("True") : QStringLiteral("False"));
}

TStringBuilder& TStringBuilder::Insert(int index, double value)
{
    return Insert(index, FloatText(value));
}

TStringBuilder& TStringBuilder::Insert(int index, Currency value)
{
    return Insert(index, CurrencyText(value));
}

TStringBuilder& TStringBuilder::Remove(int startIndex, int remLength)
{
    // Removing nothing succeeds for any startIndex, because CheckRange cannot take an empty range.
    if (remLength == 0)
        return *this;
    CheckRange(startIndex, remLength, "RemLength");
    // Removing 2 characters at 1 from "abcdef" leaves a tail of 6 - 1 - 2 = 3, so "def" moves to 1
    // and the text becomes "adef".
    const int tail = FLength - startIndex - remLength;
    std::memmove(FData.data() + startIndex, FData.data() + startIndex + remLength,
                 static_cast<std::size_t>(tail) * sizeof(QChar));
    // The length drops before ReduceCapacity, which decides by the new length.
    FLength -= remLength;
    ReduceCapacity();
    return *this;
}

TStringBuilder& TStringBuilder::Replace(const QString& oldValue, const QString& newValue)
{
    return Replace(oldValue, newValue, 0, FLength);
}

TStringBuilder& TStringBuilder::Replace(const QString& oldValue, const QString& newValue, int startIndex,
                                        int count)
{
    if (count == 0)
        return *this;
    if (startIndex < 0)
        RaiseNegative("StartIndex");
    if (count < 0)
        RaiseNegative("Count");
    if (static_cast<qsizetype>(startIndex) + count > FLength)
        RaiseBufferExceeded("StartIndex", startIndex, "Count", count);
    const int oldLength = static_cast<int>(oldValue.size());
    const int newLength = static_cast<int>(newValue.size());
    // An empty search text changes nothing; the loop below reads oldValue[0] and needs at least
    // one character.
    if (oldLength == 0)
        return *this;
    int position = startIndex;
    // The last position where a match still lies wholly inside the range. A start of 2, a count of
    // 5 and a search text of 3 give 4, a match covering 4 to 6. A search text longer than count
    // puts it before startIndex, and the loop does not run.
    int endPosition = startIndex + count - oldLength;
    while (position <= endPosition) {
        if (FData[position] == oldValue[0] &&
            std::equal(oldValue.begin(), oldValue.end(), FData.begin() + position)) {
            ReplaceAt(position, oldLength, newValue);
            // Together with the increment below this goes on right behind the replacement, while
            // the end follows the change in length. Replacing "X" by "YY" in "aXbX": after the
            // match at 1, position becomes 3 and the end moves from 3 to 4, where the second "X"
            // now stands.
            position += newLength - 1;
            endPosition += newLength - oldLength;
        }
        ++position;
    }
    return *this;
}

bool TStringBuilder::ReplaceAt(int index, int oldLength, const QString& newValue)
{
    const int newLength = static_cast<int>(newValue.size());
    const QChar* storage = FData.data();
    const int tailFrom = index + oldLength;
    // Measured now, because both branches below change FLength.
    const auto tailBytes = static_cast<std::size_t>(FLength - tailFrom) * sizeof(QChar);
    // Growing makes room first and then moves the tail up; shrinking moves the tail down and then
    // drops the length. Equal lengths need neither step, and the capacity is not reduced here.
    if (newLength > oldLength) {
        SetLength(CheckedAdd(FLength, newLength - oldLength));
        std::memmove(FData.data() + index + newLength, FData.data() + tailFrom, tailBytes);
    } else if (newLength < oldLength) {
        std::memmove(FData.data() + index + newLength, FData.data() + tailFrom, tailBytes);
        FLength -= oldLength - newLength;
    }
    std::copy(newValue.begin(), newValue.end(), FData.begin() + index);
    return storage != FData.data();
}

TStringBuilder& TStringBuilder::Replace(QChar oldChar, QChar newChar)
{
    return Replace(oldChar, newChar, 0, FLength);
}

TStringBuilder& TStringBuilder::Replace(QChar oldChar, QChar newChar, int startIndex, int count)
{
    if (count == 0)
        return *this;
    CheckRange(startIndex, count, "Count");
    std::replace(FData.begin() + startIndex, FData.begin() + startIndex + count, oldChar, newChar);
    return *this;
}

QString TStringBuilder::ToString() const
{
    return QString(FData.data(), FLength);
}

QString TStringBuilder::ToString(int startIndex, int strLength) const
{
    // An empty part is returned before startIndex is looked at.
    if (strLength == 0)
        return {};
    CheckRange(startIndex, strLength, "StrLength");
    return QString(FData.data() + startIndex, strLength);
}

QChar TStringBuilder::GetChars(int index) const
{
    if (index < 0)
        RaiseNegative("Index");
    CheckBounds(index);
    return FData[index];
}

void TStringBuilder::SetChars(int index, QChar value)
{
    if (index < 0)
        RaiseNegative("Index");
    CheckBounds(index);
    FData[index] = value;
}

void TStringBuilder::CopyTo(int sourceIndex, std::span<QChar> destination, int destinationIndex,
                            int count) const
{
    if (count < 0)
        RaiseNegative("Count");
    if (destinationIndex < 0)
        RaiseNegative("DestinationIndex");
    if (static_cast<std::size_t>(destinationIndex) + static_cast<std::size_t>(count) > destination.size())
        RaiseBufferExceeded("DestinationIndex", destinationIndex, "Count", count);
    // The destination has been checked even for an empty copy; the source is checked only when
    // there is something to read, so a count of 0 works with any sourceIndex.
    if (count == 0)
        return;
    CheckBounds(sourceIndex);
    CheckBounds(std::int64_t{sourceIndex} + count - 1);
    std::copy_n(FData.begin() + sourceIndex, count, destination.begin() + destinationIndex);
}

bool TStringBuilder::Equals(const TStringBuilder* other) const
{
    // Equal lengths are settled first, so the comparison below stays inside both texts. Capacity
    // and leftover characters behind the text play no part.
    if (!other || other->FLength != FLength || other->FMaxCapacity != FMaxCapacity)
        return false;
    return std::equal(FData.begin(), FData.begin() + FLength, other->FData.begin());
}
