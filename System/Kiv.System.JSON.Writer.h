// JSON values that keep their members in insertion order, and the writer that turns them
// into text with our exact escapes and number forms. The object form of published
// properties and the dataset writer both need an order QJsonObject cannot keep.
#pragma once

#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

struct TJSONPair;

// One JSON value: null, true/false, a 64-bit integer, a double, a string, an array or an
// object whose pairs stay in the order they were added. A plain value type: copies are
// deep, so whoever holds a value owns it.
class TJSONValue
{
public:
    enum class TKind : std::uint8_t
    {
        Null,
        Boolean,
        Integer,
        Float,
        String,
        Array,
        Object
    };

    // Defined below TJSONPair: the member variant needs it complete wherever a
    // constructor is instantiated.
    TJSONValue();
    TJSONValue(std::nullptr_t);
    TJSONValue(bool value);
    // Any integer type; unsigned values above the 64-bit signed range wrap.
    template <class T>
    requires std::is_integral_v<T> &&(!std::is_same_v<T, bool>)TJSONValue(T value);
    TJSONValue(double value);
    TJSONValue(const QString& value);
    TJSONValue(const char*) = delete; // say QStringLiteral: no silent bool conversion

    [[nodiscard]] static TJSONValue Array();
    [[nodiscard]] static TJSONValue Object();
    // Integral numbers become Integer (exact up to 64 bits), other numbers Float; an
    // undefined value becomes Null. Object pairs come in QJsonObject's sorted order.
    [[nodiscard]] static TJSONValue FromQJsonValue(const QJsonValue& value);

    [[nodiscard]] TKind Kind() const noexcept { return TKind(FValue.index()); }
    [[nodiscard]] bool IsNull() const noexcept { return Kind() == TKind::Null; }
    [[nodiscard]] bool IsNumber() const noexcept
    {
        return Kind() == TKind::Integer || Kind() == TKind::Float;
    }

    // The value of that kind; EInvalidCast "Invalid class typecast" for another kind.
    // AsFloat() also answers an Integer as a double.
    [[nodiscard]] bool AsBoolean() const;
    [[nodiscard]] std::int64_t AsInteger() const;
    [[nodiscard]] double AsFloat() const;
    [[nodiscard]] const QString& AsString() const;

    // Arrays (EInvalidCast for another kind).
    [[nodiscard]] const std::vector<TJSONValue>& Elements() const;
    // Appends value and answers the stored element.
    TJSONValue& Add(TJSONValue value);

    // Objects (EInvalidCast for another kind).
    [[nodiscard]] const std::vector<TJSONPair>& Pairs() const;
    // Appends a pair (names are not checked for duplicates) and answers its stored value.
    TJSONValue& AddPair(const QString& name, TJSONValue value);
    // The value of the first pair of exactly that name, or null when there is none.
    [[nodiscard]] const TJSONValue* Find(const QString& name) const;

    friend bool operator==(const TJSONValue&, const TJSONValue&);

private:
    using TArray = std::vector<TJSONValue>;
    using TPairs = std::vector<TJSONPair>;
    std::variant<std::monostate, bool, std::int64_t, double, QString, TArray, TPairs> FValue;
};

struct TJSONPair
{
    QString Name;
    TJSONValue Value;

    friend bool operator==(const TJSONPair&, const TJSONPair&) = default;
};

inline TJSONValue::TJSONValue() = default;
inline TJSONValue::TJSONValue(std::nullptr_t) {}
inline TJSONValue::TJSONValue(bool value) : FValue(value) {}
template <class T>
requires std::is_integral_v<T> &&(!std::is_same_v<T, bool>)inline TJSONValue::TJSONValue(T value)
    : FValue(std::int64_t(value))
{}
inline TJSONValue::TJSONValue(double value) : FValue(value) {}
inline TJSONValue::TJSONValue(const QString& value) : FValue(value) {}

// Writes JSON values as text. Compact: no white space at all, and every character below
// U+0020 or above U+007F as a \u escape with upper-case hex digits, so the text is pure
// ASCII. Indented: objects and arrays open a line per member, indented by two blanks per
// level, lines ended by CR LF (none after the outermost closing bracket); empty objects
// and arrays stay "{}" and "[]"; characters above U+007F are written as they are, except a
// surrogate that is not part of a pair, which has no UTF-8 form and becomes a \u escape. Both
// escape \" \\ \/ \b \t \n \f \r, and other control characters as \u escapes (a raw one
// would make the text invalid JSON). Numbers: see FormatFloat(); a float that is not
// finite is written as null, which JSON can hold. Any thread.
class TJSONWriter
{
public:
    enum class TStyle : std::uint8_t
    {
        Compact,
        Indented
    };

    explicit TJSONWriter(TStyle style = TStyle::Compact) : FStyle(style) {}

    [[nodiscard]] QString Write(const TJSONValue& value) const;

    // A finite double in general format with a point as decimal separator and the fewest
    // significant digits that read back to the same double: fixed notation when the
    // magnitude is at least 0.00001 and at most 15 digits stand before the point,
    // otherwise scientific with an upper-case E and the exponent without plus sign or
    // leading zeros ("1.5E-7", "1E20"). Zero is "0".
    [[nodiscard]] static QString FormatFloat(double value);

private:
    void WriteValue(QString& out, const TJSONValue& value, int level) const;
    void WriteString(QString& out, const QString& text) const;
    void NewLine(QString& out, int level) const;

    TStyle FStyle;
};
