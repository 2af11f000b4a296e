/*
 * Carries out the ordered destruction of objects, keeps exception texts in two encodings and
 * formats message texts. Free announces the destruction, runs the clean-up step and then deletes
 * the object. Format walks its format string once, reads each placeholder's index, alignment,
 * width, precision and type in that order, and converts the matching argument. FormatFloat and
 * GroupThousands serve its floating-point types, and ThrowBadFormat ends the call when placeholder
 * and argument do not fit.
 */
#include "Kiv.System.SysUtils.h"

#include "Kiv.System.SmartReferences.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

TObject::~TObject() = default;

void TObject::Free() noexcept
{
    // Holders of plain references let go while the object is still whole.
    NotifyObjectDestroying(this);
    try {
        BeforeDestruction();
    } catch (...) {
        // A failing clean-up step must not keep the object alive: destruction goes on.
    }
    // The object must come from new, and nothing may touch its members after this line.
    delete this;
}

// FWhat reads FMessage, not the moved-from parameter. This relies on FMessage being declared
// before FWhat in the class, as members are initialised in that order.
Exception::Exception(QString message) : FMessage(std::move(message)), FWhat(FMessage.toUtf8()) {}

Exception::~Exception() = default;

// Both copies change together so that what() and Message() agree. A pointer taken from what()
// earlier may no longer be valid.
void Exception::SetMessage(const QString& message)
{
    FMessage = message;
    FWhat = message.toUtf8();
}

void Assert(bool condition, const QString& message, const char* module)
{
    if (!condition)
        throw EAssertionFailed(QStringLiteral("%1 (%2)").arg(message, QString::fromUtf8(module)));
}

namespace {

[[noreturn]] void ThrowBadFormat(const QString& format)
{
    throw Exception(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(format));
}

// Shortest text of a double in C-locale notation with the given printf conversion.
QString FormatFloat(double value, char conversion, int precision)
{
    // Handled before the conversion to give fixed upper-case texts. With three letters after any
    // sign, they also pass through GroupThousands without a comma.
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    std::array<char, 512> buffer{};
    const auto fmt = conversion == 'f'   ? std::chars_format::fixed
                     : conversion == 'e' ? std::chars_format::scientific
                                         : std::chars_format::general;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, fmt, precision);
    return QString::fromLatin1(buffer.data(), int(result.ptr - buffer.data()));
}

// Expects fixed notation. For "-1234567.89" the digits are "1234567"; commas go in at 4 and then
// at 1, giving "-1,234,567.89". Working from the right keeps the remaining positions valid, and
// stopping above 0 avoids a leading comma.
QString GroupThousands(const QString& fixed)
{
    const bool negative = fixed.startsWith(u'-');
    const qsizetype dot = fixed.indexOf(u'.');
    QString digits = fixed.mid(negative ? 1 : 0, (dot < 0 ? fixed.size() : dot) - (negative ? 1 : 0));
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u',');
    return (negative ? QStringLiteral("-") : QString()) + digits + (dot < 0 ? QString() : fixed.mid(dot));
}

} // namespace

QString Format(const QString& format, std::initializer_list<TFormatArg> args)
{
    QString out;
    out.reserve(format.size() + 16);
    std::size_t nextArg = 0;
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = format[i];
        if (c != u'%') {
            out += c;
            continue;
        }
        if (++i >= n)
            ThrowBadFormat(format);
        if (format[i] == u'%') {
            out += u'%';
            continue;
        }
        // Moves i past the digits and tells whether there were any, so a written 0 differs from a
        // missing number. The limit to codes below 128 is needed because isDigit() also accepts
        // digits of other scripts.
        auto readNumber = [&](int& target) {
            bool any = false;
            target = 0;
            while (i < n && format[i].isDigit() && format[i].unicode() < 128) {
                target = target * 10 + (format[i].unicode() - '0');
                ++i;
                any = true;
            }
            return any;
        };
        int number = 0;
        const qsizetype start = i;
        // Digits here may be an index or a width, and only the colon decides. For "%5d" no colon
        // follows, so i goes back and 5 is read again as the width. An index also moves the
        // running position: "%1:s %s" takes arguments 1 and 2, counted from 0.
        if (readNumber(number) && i < n && format[i] == u':') {
            nextArg = std::size_t(number);
            ++i;
        } else {
            i = start;
        }
        bool leftAlign = false;
        if (i < n && format[i] == u'-') {
            leftAlign = true;
            ++i;
        }
        int width = -1;
        if (!readNumber(width))
            width = -1;
        int precision = -1;
        if (i < n && format[i] == u'.') {
            // A point without digits means precision 0, unlike a missing point, which leaves -1
            // and so the default of each type.
            ++i;
            if (!readNumber(precision))
                precision = 0;
        }
        if (i >= n || nextArg >= args.size())
            ThrowBadFormat(format);
        const TFormatArg::TValue& value = (args.begin() + nextArg++)->Value();
        const char type = char(format[i].toLower().unicode());
        QString text;
        switch (type) {
        case 'd':
        case 'u':
        case 'x': {
            if (std::holds_alternative<std::int64_t>(value) || std::holds_alternative<std::uint64_t>(value)) {
                const bool isSigned = std::holds_alternative<std::int64_t>(value);
                const std::int64_t s = isSigned ? std::get<std::int64_t>(value) : 0;
                // A negative number keeps its 64-bit pattern for u and x: -1 prints as
                // 18446744073709551615 or FFFFFFFFFFFFFFFF. An unsigned argument stays unsigned
                // even under d, so values above the signed range print correctly.
                const std::uint64_t u = isSigned ? std::uint64_t(s) : std::get<std::uint64_t>(value);
                if (type == 'x')
                    text = QString::number(u, 16);
                else if (type == 'u' || !isSigned)
                    text = QString::number(u);
                else
                    text = QString::number(s);
                // Hexadecimal digits come out in upper case for x as well as X: 255 gives FF.
                if (format[i] == u'X' || type == 'x')
                    text = text.toUpper();
                const bool negative = text.startsWith(u'-');
                // Precision is the least number of digits, with the sign not counted. For "%.5d"
                // and -42 there are 2 digits, so 3 zeros go in behind the sign: "-00042".
                if (precision > 0 && text.size() - (negative ? 1 : 0) < precision)
                    text.insert(negative ? 1 : 0,
                                QString(precision - (text.size() - (negative ? 1 : 0)), u'0'));
            } else {
                ThrowBadFormat(format);
            }
            break;
        }
        case 's':
            // Only text is accepted here; a number is not converted. Precision is the greatest
            // length, so "%.3s" cuts "abcdef" to "abc".
            if (!std::holds_alternative<QString>(value))
                ThrowBadFormat(format);
            text = std::get<QString>(value);
            if (precision >= 0 && text.size() > precision)
                text.truncate(precision);
            break;
        case 'f':
        case 'e':
        case 'g':
        case 'n': {
            // Integers are accepted as well and widened to double; text is refused.
            double d = 0;
            if (std::holds_alternative<double>(value))
                d = std::get<double>(value);
            else if (std::holds_alternative<std::int64_t>(value))
                d = double(std::get<std::int64_t>(value));
            else if (std::holds_alternative<std::uint64_t>(value))
                d = double(std::get<std::uint64_t>(value));
            else
                ThrowBadFormat(format);
            if (type == 'g') {
                text = FormatFloat(d, 'g', precision < 0 ? 15 : precision);
            } else if (type == 'e') {
                text = FormatFloat(d, 'e', precision < 0 ? 15 : precision);
            } else {
                // f and n default to two decimals, while g and e above default to 15. With n,
                // 1234.5 becomes "1234.50" and then "1,234.50".
                text = FormatFloat(d, 'f', precision < 0 ? 2 : precision);
                if (type == 'n')
                    text = GroupThousands(text);
            }
            break;
        }
        default:
            ThrowBadFormat(format);
        }
        // Width only pads, with blanks, and never cuts a longer text. A missing width is -1 and so
        // never applies.
        if (width > text.size())
            text = leftAlign ? text.leftJustified(width) : text.rightJustified(width);
        out += text;
    }
    return out;
}
