// Our variant value: Unassigned and Null kept apart, numbered type codes, the variant
// arrays the data layer hands around, a GUID alternative, and one set of conversion and
// comparison rules (locale-independent).
#pragma once

#include "Kiv.System.SysUtils.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <compare>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <variant>
#include <vector>

// A point in time: days since 1899-12-30, the fraction being the time of day.
struct TDateTime
{
    double Value = 0;

    constexpr TDateTime() = default;
    constexpr explicit TDateTime(double value) : Value(value) {}
    friend constexpr bool operator==(TDateTime, TDateTime) = default;
};

// A fixed-point amount with four decimals, held as the amount times 10,000.
struct Currency
{
    std::int64_t Scaled = 0;

    static constexpr Currency FromScaled(std::int64_t scaled)
    {
        Currency c;
        c.Scaled = scaled;
        return c;
    }
    [[nodiscard]] constexpr double ToDouble() const { return double(Scaled) / 10000.0; }
    friend constexpr bool operator==(Currency, Currency) = default;
};

// The variant type codes. Their numbers reach stored settings and messages, so they
// never change.
using TVarType = std::uint16_t;
inline constexpr TVarType varEmpty = 0x0000;
inline constexpr TVarType varNull = 0x0001;
inline constexpr TVarType varSmallint = 0x0002;
inline constexpr TVarType varInteger = 0x0003;
inline constexpr TVarType varSingle = 0x0004;
inline constexpr TVarType varDouble = 0x0005;
inline constexpr TVarType varCurrency = 0x0006;
inline constexpr TVarType varDate = 0x0007;
inline constexpr TVarType varBoolean = 0x000B;
inline constexpr TVarType varVariant = 0x000C;
inline constexpr TVarType varShortInt = 0x0010;
inline constexpr TVarType varByte = 0x0011;
inline constexpr TVarType varWord = 0x0012;
inline constexpr TVarType varLongWord = 0x0013;
inline constexpr TVarType varInt64 = 0x0014;
inline constexpr TVarType varUInt64 = 0x0015;
inline constexpr TVarType varString = 0x0100;  // 8-bit text
inline constexpr TVarType varUString = 0x0102; // UTF-16 text
inline constexpr TVarType varGUID = 0x010F;    // the first custom code, given to the GUID type
inline constexpr TVarType varTypeMask = 0x0FFF;
inline constexpr TVarType varArray = 0x2000;

// Whether type is one of the integer types, of any width and signedness.
[[nodiscard]] constexpr bool IsIntegerVarType(TVarType type)
{
    return type == varSmallint || type == varInteger || (type >= varShortInt && type <= varUInt64);
}
// Whether every value of type is a 64-bit signed integer: the integer types but the
// unsigned 64-bit one.
[[nodiscard]] constexpr bool IsInt64VarType(TVarType type)
{
    return IsIntegerVarType(type) && type != varUInt64;
}

// Failures of variant conversions and operations.
class EVariantError : public Exception
{
public:
    using Exception::Exception;
};
class EVariantTypeCastError : public EVariantError
{
public:
    using EVariantError::EVariantError;
};
class EVariantOverflowError : public EVariantError
{
public:
    using EVariantError::EVariantError;
};
class EVariantInvalidOpError : public EVariantError
{
public:
    using EVariantError::EVariantError;
};
class EVariantBadIndexError : public EVariantError
{
public:
    using EVariantError::EVariantError;
};
// A text that does not convert (a GUID, a date).
class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

// A value of one of the types above. Default-constructed it is Unassigned (varEmpty),
// which differs from Null. Arrays are 0-based and immutable once made; copies share them.
class TVariant
{
public:
    TVariant() noexcept = default;
    TVariant(bool value) : FValue(value) {}
    template <class T>
    requires std::is_integral_v<T> &&(!std::is_same_v<T, bool>)&&(!std::is_same_v<T, char>)TVariant(T value)
        : FValue(FromIntegral(value))
    {}
    TVariant(float value) : FValue(value) {}
    TVariant(double value) : FValue(value) {}
    TVariant(Currency value) : FValue(value) {}
    TVariant(TDateTime value) : FValue(value) {}
    TVariant(const QString& value) : FValue(value) {}
    TVariant(const char* value) : FValue(QString::fromUtf8(value)) {}
    TVariant(const QUuid& value) : FValue(value) {}
    TVariant(std::nullptr_t) = delete; // Null is TVariant::Null(), never a null pointer

    [[nodiscard]] static TVariant Null() noexcept
    {
        TVariant value;
        value.FValue.emplace<TNull>();
        return value;
    }
    [[nodiscard]] static TVariant Unassigned() { return {}; }
    // 8-bit text (varString), taken as UTF-8 where it meets UTF-16 text.
    [[nodiscard]] static TVariant FromAnsiString(const QByteArray& text);
    // A variant array of bytes (varArray | varByte), bounds 0 to size - 1.
    [[nodiscard]] static TVariant FromBytes(const QByteArray& bytes);
    // A variant array of variants (varArray | varVariant), bounds 0 to size - 1.
    [[nodiscard]] static TVariant FromArray(std::vector<TVariant> items);

    [[nodiscard]] TVarType VarType() const noexcept;
    [[nodiscard]] bool IsEmpty() const noexcept { return FValue.index() == 0; }
    [[nodiscard]] bool IsNull() const noexcept { return std::holds_alternative<TNull>(FValue); }
    [[nodiscard]] bool IsArray() const noexcept { return (VarType() & varArray) != 0; }

    // The value when it is held exactly as T (bool, the integer types, float, double,
    // Currency, TDateTime, QString, QUuid); null otherwise.
    template <class T>
    [[nodiscard]] const T* TryGet() const noexcept
    {
        return std::get_if<T>(&FValue);
    }

    // Conversions: Unassigned reads as 0, False or the empty
    // text; Null, arrays and unreadable texts raise EVariantTypeCastError; values out of
    // the target's range raise EVariantOverflowError. True reads as -1. Floats become
    // integers rounded half to even. Texts are read and written with "." as decimal
    // separator and dates as "yyyy-mm-dd hh:nn:ss.zzz", whatever the locale. Any thread.
    [[nodiscard]] bool AsBoolean() const;
    [[nodiscard]] std::int32_t AsInteger() const;
    [[nodiscard]] std::int64_t AsInt64() const;
    [[nodiscard]] double AsDouble() const;
    [[nodiscard]] Currency AsCurrency() const;
    [[nodiscard]] TDateTime AsDateTime() const;
    [[nodiscard]] QString AsString() const;
    // A GUID from a GUID, or from the braced text form of any other value (EConvertError
    // when the text is no GUID).
    [[nodiscard]] QUuid AsGUID() const;
    // The bytes of a byte array or of 8-bit text; EVariantTypeCastError for anything else.
    [[nodiscard]] QByteArray AsBytes() const;

    // Arrays: number of elements and element i (a byte array's elements are varByte).
    // ArrayHighBound is ArrayCount() - 1. Non-arrays raise EVariantInvalidOpError, an
    // index out of bounds EVariantBadIndexError.
    [[nodiscard]] qsizetype ArrayCount() const;
    [[nodiscard]] qsizetype ArrayHighBound() const { return ArrayCount() - 1; }
    [[nodiscard]] TVariant ArrayElement(qsizetype index) const;

    // Identity: the same type code and the same value (NaN is identical to NaN). The class
    // library's looser equality, which converts, is VarSameValue.
    friend bool operator==(const TVariant& a, const TVariant& b);

private:
    struct TNull
    {
        friend bool operator==(TNull, TNull) = default;
    };
    struct TAnsiText
    {
        QByteArray Bytes;
        friend bool operator==(const TAnsiText&, const TAnsiText&) = default;
    };
    struct TBytes
    {
        QByteArray Bytes;
        friend bool operator==(const TBytes&, const TBytes&) = default;
    };
    struct TItems
    {
        std::shared_ptr<const std::vector<TVariant>> Items; // shared, never changed after creation
    };
    // The order follows kVarTypes in the .cpp file.
    using TValue = std::variant<std::monostate, TNull, std::int16_t, std::int32_t, float, double, Currency,
                                TDateTime, bool, std::int8_t, std::uint8_t, std::uint16_t, std::uint32_t,
                                std::int64_t, std::uint64_t, TAnsiText, QString, QUuid, TBytes, TItems>;

    template <class T>
    static TValue FromIntegral(T value)
    {
        if constexpr (std::is_signed_v<T>) {
            if constexpr (sizeof(T) == 1)
                return std::int8_t(value);
            else if constexpr (sizeof(T) == 2)
                return std::int16_t(value);
            else if constexpr (sizeof(T) == 4)
                return std::int32_t(value);
            else
                return std::int64_t(value);
        } else {
            if constexpr (sizeof(T) == 1)
                return std::uint8_t(value);
            else if constexpr (sizeof(T) == 2)
                return std::uint16_t(value);
            else if constexpr (sizeof(T) == 4)
                return std::uint32_t(value);
            else
                return std::uint64_t(value);
        }
    }

    friend class TVariantAccess;
    TValue FValue;
};

// The result of VarCompareValue.
enum class TVariantRelationship
{
    vrEqual,
    vrLessThan,
    vrGreaterThan,
    vrNotEqual
};

// The value converted to type (a code above, varArray only as the value's own array type).
// Raises as the As… conversions; Null converts only to varNull and varEmpty.
[[nodiscard]] TVariant VarAsType(const TVariant& value, TVarType type);

// The text of any value; Null and Unassigned give the empty text.
[[nodiscard]] QString VarToStr(const TVariant& value);

// The name of a type code ("Empty", "Null", "Integer", "UnicodeString",
// "Array Byte" …), as used in conversion messages.
[[nodiscard]] QString VarTypeAsText(TVarType type);

// The comparison: Unassigned and Null are equal only to themselves and
// less than any value (Unassigned below Null); numbers compare by value across types; a
// text against a number, date or Boolean is first converted to that type; texts compare
// by UTF-16 code units; a GUID against any other value converts that value to a GUID;
// NaN answers vrNotEqual. Conversion failures raise; arrays raise EVariantInvalidOpError.
[[nodiscard]] TVariantRelationship VarCompareValue(const TVariant& a, const TVariant& b);

// True when both are Unassigned, both are Null, or VarCompareValue answers vrEqual.
// Raises as VarCompareValue.
[[nodiscard]] bool VarSameValue(const TVariant& a, const TVariant& b);

// A total order for sorting that never raises: Unassigned, Null, numbers (by value, NaN
// last), texts (by code units), GUIDs (by memory bytes), byte arrays, arrays. Answers
// -1, 0 or 1.
[[nodiscard]] int CompareVariants(const TVariant& a, const TVariant& b) noexcept;

// Crossing into Qt (item models, QMetaProperty): Unassigned is an invalid QVariant, Null a
// QVariant holding nullptr, byte arrays QByteArray, arrays QVariantList. FromQVariant also
// takes QDate, QTime and QDateTime as dates and raises EVariantTypeCastError for a type
// it does not know.
[[nodiscard]] QVariant VariantToQVariant(const TVariant& value);
[[nodiscard]] TVariant VariantFromQVariant(const QVariant& value);
