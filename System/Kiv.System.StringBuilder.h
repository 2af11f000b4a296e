// A growable UTF-16 text buffer with a maximum capacity, bounds-checked access and the
// usual append, insert, remove and replace operations; the DDL generator assembles
// whole scripts with it. Indexes are 0-based; one thread at a time.
#pragma once

#include "Kiv.System.SysUtils.h"
#include "Kiv.System.Variants.h"

#include <QChar>
#include <QString>

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

// An index, count or capacity outside its range; the message names the value.
class ERangeError : public Exception
{
public:
    using Exception::Exception;
};

// Integer arithmetic that does not fit: a size past a signed 32-bit number, a date
// product past 64 bits.
class EIntOverflow : public Exception
{
public:
    using Exception::Exception;
    EIntOverflow() : Exception(QStringLiteral("Integer overflow")) {}
};

// Every failing operation raises ERangeError (EIntOverflow for a doubling past 2^31) before
// it changes anything, so a failed call leaves the content as it was.
class TStringBuilder : public TObject
{
public:
    static constexpr int DefaultCapacity = 16;
    static constexpr int DefaultMaxCapacity = 2147483647;

    TStringBuilder();
    explicit TStringBuilder(int aCapacity);
    explicit TStringBuilder(const QString& value);
    TStringBuilder(const QString& value, int aCapacity);
    // The part of value of that length from startIndex, cut at value's end.
    TStringBuilder(const QString& value, int startIndex, int length, int aCapacity);
    // The initial capacity is not compared with the maximum.
    TStringBuilder(int aCapacity, int aMaxCapacity);

    [[nodiscard]] int Capacity() const noexcept { return static_cast<int>(FData.size()); }
    void SetCapacity(int value);
    [[nodiscard]] int Length() const noexcept { return FLength; }
    // Characters uncovered by a longer length are whatever the storage held.
    void SetLength(int value);
    [[nodiscard]] int MaxCapacity() const noexcept { return FMaxCapacity; }
    // Returns the capacity, at least aCapacity.
    int EnsureCapacity(int aCapacity);
    TStringBuilder& Clear();

    TStringBuilder& Append(const QString& value);
    TStringBuilder& Append(const QString& value, int startIndex, int count);
    // The characters before the first zero character.
    TStringBuilder& Append(std::span<const QChar> value);
    TStringBuilder& Append(std::span<const QChar> value, int startIndex, int charCount);
    TStringBuilder& Append(QChar value);
    TStringBuilder& Append(char16_t value) { return Append(QChar(value)); }
    TStringBuilder& Append(QChar value, int repeatCount);
    TStringBuilder& Append(bool value);
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char> &&
             !std::same_as<T, char16_t>) TStringBuilder& Append(T value)
    {
        return Append(QString::number(value));
    }
    TStringBuilder& Append(double value);
    TStringBuilder& Append(Currency value);
    // Narrow zero-terminated text in the system code page (UTF-8 here); null appends nothing.
    TStringBuilder& Append(const char* value);
    TStringBuilder& AppendFormat(const QString& format, std::initializer_list<TFormatArg> args);
    TStringBuilder& AppendLine();
    TStringBuilder& AppendLine(const QString& value);

    TStringBuilder& Insert(int index, const QString& value);
    TStringBuilder& Insert(int index, QChar value);
    TStringBuilder& Insert(int index, char16_t value) { return Insert(index, QChar(value)); }
    TStringBuilder& Insert(int index, std::span<const QChar> value);
    TStringBuilder& Insert(int index, std::span<const QChar> value, int startIndex, int charCount);
    // value count times; nothing when count <= 0.
    TStringBuilder& Insert(int index, const QString& value, int count);
    TStringBuilder& Insert(int index, bool value);
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char> &&
             !std::same_as<T, char16_t>) TStringBuilder& Insert(int index, T value)
    {
        return Insert(index, QString::number(value));
    }
    TStringBuilder& Insert(int index, double value);
    TStringBuilder& Insert(int index, Currency value);

    TStringBuilder& Remove(int startIndex, int remLength);
    // Occurrences left to right without overlap; the replacement is never scanned again.
    TStringBuilder& Replace(const QString& oldValue, const QString& newValue);
    TStringBuilder& Replace(const QString& oldValue, const QString& newValue, int startIndex, int count);
    TStringBuilder& Replace(QChar oldChar, QChar newChar);
    TStringBuilder& Replace(QChar oldChar, QChar newChar, int startIndex, int count);

    [[nodiscard]] QString ToString() const;
    [[nodiscard]] QString ToString(int startIndex, int strLength) const;
    [[nodiscard]] QChar GetChars(int index) const;
    void SetChars(int index, QChar value);
    void CopyTo(int sourceIndex, std::span<QChar> destination, int destinationIndex, int count) const;
    // False for null, a different length or a different maximum capacity.
    [[nodiscard]] bool Equals(const TStringBuilder* other) const;

private:
    void Grow();
    void ReduceCapacity();
    void CheckBounds(std::int64_t index) const;
    // The negative-parameter checks, then both ends of a non-empty range.
    void CheckRange(int startIndex, int count, const char* countName) const;
    void InsertChars(int index, const QChar* chars, int count);
    // Answers whether the storage was reallocated.
    bool ReplaceAt(int index, int oldLength, const QString& newValue);

    std::vector<QChar> FData; // its size is the capacity
    int FLength = 0;
    int FMaxCapacity = DefaultMaxCapacity;
};
