/*
 * Holds a JSON value as a variant tree and writes it as text. FromQJsonValue() builds the tree
 * from Qt's parser output, while Array() and Object() start empty containers for Add() and
 * AddPair() to fill. The accessors raise EInvalidCast when the held kind is not the one asked for,
 * except that AsFloat() takes an integer as well. TJSONWriter walks the tree recursively, handing
 * down one output string and the nesting level.
 */
#include "Kiv.System.JSON.Writer.h"

#include "Kiv.System.Collections.h"

#include <QJsonArray>
#include <QJsonObject>

#include <array>
#include <charconv>
#include <cmath>

namespace {

[[noreturn]] void InvalidCast()
{
    throw EInvalidCast(QStringLiteral("Invalid class typecast"));
}

template <class T, class V>
const T& Get(const V& value)
{
    // get_if() answers null for another alternative, which lets the mismatch be raised as
    // EInvalidCast and not as the standard library's own exception.
    const T* held = std::get_if<T>(&value);
    if (!held)
        InvalidCast();
    return *held;
}

// The five control characters with a short escape; the rest get \u escapes.
char ShortEscape(char16_t c)
{
    switch (c) {
    case 8:
        return 'b';
    case 9:
        return 't';
    case 10:
        return 'n';
    case 12:
        return 'f';
    case 13:
        return 'r';
    case u'"':
        return '"';
    case u'\\':
        return '\\';
    case u'/':
        return '/';
    default:
        return 0;
    }
}

void AppendUnicodeEscape(QString& out, char16_t c)
{
    static constexpr std::array<char, 16> Hex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                 '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
    out += QLatin1String("\\u");
    for (int shift = 12; shift >= 0; shift -= 4)
        out += QLatin1Char(Hex[(c >> shift) & 0xF]);
}

} // namespace

TJSONValue TJSONValue::Array()
{
    TJSONValue value;
    value.FValue = TArray();
    return value;
}

TJSONValue TJSONValue::Object()
{
    TJSONValue value;
    value.FValue = TPairs();
    return value;
}

TJSONValue TJSONValue::FromQJsonValue(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double: {
        // QJsonDocument keeps integral numbers as exact 64-bit values; toInteger() gives
        // them back, and 0 for anything else (so a true 0 is told apart by its double).
        const std::int64_t integer = value.toInteger(0);
        const double real = value.toDouble();
        // 5 and 5.0 both become the integer 5; 0.5 gives integer 0 but real 0.5 and stays a float;
        // 1e300 does not fit 64 bits and stays a float too.
        if (integer != 0 || real == 0)
            return integer;
        return real;
    }
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array: {
        TJSONValue result = Array();
        for (const QJsonValue& element : value.toArray())
            result.Add(FromQJsonValue(element));
        return result;
    }
    case QJsonValue::Object: {
        TJSONValue result = Object();
        const QJsonObject object = value.toObject();
        // QJsonObject iterates in key order, so the pairs come out sorted by name and not in the
        // order of the text.
        for (auto it = object.begin(); it != object.end(); ++it)
            result.AddPair(it.key(), FromQJsonValue(it.value()));
        return result;
    }
    default:
        return {};
    }
}

bool TJSONValue::AsBoolean() const
{
    return Get<bool>(FValue);
}

std::int64_t TJSONValue::AsInteger() const
{
    return Get<std::int64_t>(FValue);
}

double TJSONValue::AsFloat() const
{
    // Above 2^53 the conversion may round, as a double cannot hold every 64-bit integer.
    if (const auto* integer = std::get_if<std::int64_t>(&FValue))
        return double(*integer);
    return Get<double>(FValue);
}

const QString& TJSONValue::AsString() const
{
    return Get<QString>(FValue);
}

const std::vector<TJSONValue>& TJSONValue::Elements() const
{
    return Get<TArray>(FValue);
}

TJSONValue& TJSONValue::Add(TJSONValue value)
{
    // Get() only hands out const references; removing const is valid because this method is not
    // const and FValue is its own member.
    auto& elements = const_cast<TArray&>(Get<TArray>(FValue));
    elements.push_back(std::move(value));
    // The reference holds only until the next Add(), which may move the elements.
    return elements.back();
}

const std::vector<TJSONPair>& TJSONValue::Pairs() const
{
    return Get<TPairs>(FValue);
}

TJSONValue& TJSONValue::AddPair(const QString& name, TJSONValue value)
{
    auto& pairs = const_cast<TPairs&>(Get<TPairs>(FValue));
    // Names are not checked for duplicates: both pairs are kept and written, and Find() sees the
    // first.
    pairs.push_back({name, std::move(value)});
    return pairs.back().Value;
}

const TJSONValue* TJSONValue::Find(const QString& name) const
{
    // A linear search with exact letter case. On a value that is not an object, Pairs() raises the
    // cast error, so null means only that the name is absent.
    for (const TJSONPair& pair : Pairs())
        if (pair.Name == name)
            return &pair.Value;
    return nullptr;
}

bool operator==(const TJSONValue& a, const TJSONValue& b)
{
    // Values of different kinds are unequal, so integer 1 differs from float 1.0, and pairs in
    // another order make objects unequal.
    return a.FValue == b.FValue;
}

QString TJSONWriter::Write(const TJSONValue& value) const
{
    QString out;
    WriteValue(out, value, 0);
    return out;
}

QString TJSONWriter::FormatFloat(double value)
{
    // Negative zero compares equal to 0 as well, so it loses its sign here.
    if (value == 0)
        return QStringLiteral("0");
    // The shortest digits that read back exactly, then laid out by our own rules.
    std::array<char, 32> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
    // to_chars() writes no terminating zero, so the length must come from result.ptr.
    const std::string_view text(buffer.data(), std::size_t(result.ptr - buffer.data()));
    const std::size_t e = text.find('e');
    std::string digits;
    // Keeps the digits alone, without sign or point: -12.5 arrives as -1.25e+01 and leaves "125"
    // with exponent 1.
    for (char c : text.substr(0, e))
        if (c >= '0' && c <= '9')
            digits += c;
    int exponent = 0;
    // from_chars() accepts a minus sign but no plus sign, so a plus is skipped.
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
    QString out = value < 0 ? QStringLiteral("-") : QString();
    // Plain notation covers magnitudes from 0.00001 up to, but not including, 1E15.
    if (std::fabs(value) >= 0.00001 && exponent < 15) {
        if (exponent >= 0) {
            // Fills up the integer part when there are too few digits: 1200 has digits "12" and
            // exponent 3, so two zeros are added. 12.5 needs none and is split into "12" and "5".
            if (digits.size() < std::size_t(exponent) + 1)
                digits.append(std::size_t(exponent) + 1 - digits.size(), '0');
            out += QLatin1String(digits.data(), exponent + 1);
            if (digits.size() > std::size_t(exponent) + 1)
                out += u'.' +
                       QLatin1String(digits.data() + exponent + 1, qsizetype(digits.size()) - exponent - 1);
        } else {
            // The exponent gives the zeros after the point: 0.05 has digit "5" and exponent -2,
            // hence one zero.
            out += QLatin1String("0.") + QString(-exponent - 1, u'0') +
                   QLatin1String(digits.data(), qsizetype(digits.size()));
        }
        return out;
    }
    // Scientific form without a plus sign or padding: 1.5E20, 2E-7.
    out += QLatin1Char(digits[0]);
    if (digits.size() > 1)
        out += u'.' + QLatin1String(digits.data() + 1, qsizetype(digits.size()) - 1);
    return out + u'E' + QString::number(exponent);
}

void TJSONWriter::WriteValue(QString& out, const TJSONValue& value, int level) const
{
    switch (value.Kind()) {
    case TJSONValue::TKind::Null:
        out += QLatin1String("null");
        break;
    case TJSONValue::TKind::Boolean:
        out += value.AsBoolean() ? QLatin1String("true") : QLatin1String("false");
        break;
    case TJSONValue::TKind::Integer:
        out += QString::number(value.AsInteger());
        break;
    case TJSONValue::TKind::Float: {
        const double real = value.AsFloat();
        // JSON has no notation for infinity or NaN, so they are written as null.
        out += std::isfinite(real) ? FormatFloat(real) : QStringLiteral("null");
        break;
    }
    case TJSONValue::TKind::String:
        WriteString(out, value.AsString());
        break;
    case TJSONValue::TKind::Array: {
        const auto& elements = value.Elements();
        out += u'[';
        for (std::size_t i = 0; i < elements.size(); ++i) {
            if (i > 0)
                out += u',';
            NewLine(out, level + 1);
            WriteValue(out, elements[i], level + 1);
        }
        // Skipped for an empty array, which stays [] on one line in both styles.
        if (!elements.empty())
            NewLine(out, level);
        out += u']';
        break;
    }
    case TJSONValue::TKind::Object: {
        const auto& pairs = value.Pairs();
        out += u'{';
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            if (i > 0)
                out += u',';
            NewLine(out, level + 1);
            WriteString(out, pairs[i].Name);
            out += FStyle == TStyle::Indented ? QLatin1String(": ") : QLatin1String(":");
            WriteValue(out, pairs[i].Value, level + 1);
        }
        if (!pairs.empty())
            NewLine(out, level);
        out += u'}';
        break;
    }
    }
}

void TJSONWriter::WriteString(QString& out, const QString& text) const
{
    out += u'"';
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i].unicode();
        if (const char escape = ShortEscape(c)) {
            out += u'\\';
            out += QLatin1Char(escape);
        } else if (c < 0x20 || (c > 0x7F && FStyle == TStyle::Compact)) {
            // In compact style this covers everything above 0x7F, which keeps the text ASCII; a
            // surrogate pair becomes two escapes, one for each half.
            AppendUnicodeEscape(out, c);
        } else if (QChar::isHighSurrogate(c) && i + 1 < size &&
                   QChar::isLowSurrogate(text[i + 1].unicode())) {
            out += text[i];
            // The increment consumes the low half here, so the loop does not meet it again as a
            // lone surrogate.
            out += text[++i];
        } else if (QChar::isSurrogate(c)) {
            // A lone surrogate has no UTF-8 form: written raw it would be lost when the text is
            // saved; the escape keeps the code unit and is valid JSON.
            AppendUnicodeEscape(out, c);
        } else {
            out += text[i];
        }
    }
    out += u'"';
}

void TJSONWriter::NewLine(QString& out, int level) const
{
    // Does nothing in compact style, so WriteValue() can call it without testing the style. Level
    // 2 gives a line break and four blanks.
    if (FStyle == TStyle::Indented)
        out += QLatin1String("\r\n") + QString(2 * level, u' ');
}
