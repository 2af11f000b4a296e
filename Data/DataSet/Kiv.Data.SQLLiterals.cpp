#include "Kiv.Data.SQLLiterals.h"

#include "Kiv.Data.DateTime.h"
#include "Kiv.Data.Fields.h"
#include "Kiv.DataSet.h"

#include "Kiv.System.DataConversion.h"
#include "Kiv.System.Variants.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace {

int HexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    throw EConvertError(QStringLiteral("Conversion error hex to string"));
}

QString HexLiteral(const QByteArray& bytes)
{
    return QStringLiteral("x'") + QString::fromLatin1(bytes.toHex().toUpper()) + u'\'';
}

// Shortest digits that read back as value, in the general float layout: fixed notation while the integer part
// has at most 17 digits and the magnitude is at least 0.00001, otherwise mantissa "E" exponent (no plus sign,
// no leading zeros).
QString GeneralFloatText(double value)
{
    std::array<char, 64> buffer{};
    char* const first = buffer.data();
    char* const last = first + buffer.size();
    const std::string_view sci(first, std::to_chars(first, last, value, std::chars_format::scientific).ptr);
    const std::size_t e = sci.find('e');
    int exponent = 0;
    std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
    if (value != 0 && (exponent >= 17 || exponent < -5))
        return QString::fromLatin1(sci.substr(0, e)) + u'E' + QString::number(exponent);
    return QString::fromLatin1(first,
                               std::to_chars(first, last, value, std::chars_format::fixed).ptr - first);
}

} // namespace

QByteArray HexToBytes(const QString& text)
{
    if (text.size() % 2 != 0)
        throw EConvertError(QStringLiteral("Conversion error hex to string"));
    QByteArray bytes(text.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(HexDigitValue(text[2 * i]) * 16 + HexDigitValue(text[2 * i + 1]));
    return bytes;
}

bool IsSQLHexLiteral(const QString& text)
{
    return text.size() >= 3 && (text[0] == u'x' || text[0] == u'X') && text[1] == u'\'' &&
           text.back() == u'\'';
}

QByteArray SQLLiteralToBytes(const QString& text)
{
    if (IsSQLHexLiteral(text))
        return HexToBytes(text.mid(2, text.size() - 3));
    if (text.size() > 1 && text.front() == u'\'' && text.back() == u'\'')
        return text.mid(1, text.size() - 2).toUtf8();
    return text.toUtf8();
}

QString BytesToSQLLiteral(const QByteArray& bytes)
{
    return bytes.isEmpty() ? QStringLiteral("''") : HexLiteral(bytes);
}

QString BytesToSQLHexLiteral(const QByteArray& bytes)
{
    return HexLiteral(bytes);
}

QString GuidToSQLHexLiteral(const QUuid& guid)
{
    return BytesToSQLLiteral(GUIDToBytes(guid));
}

QString FloatToSQLText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("null");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("9.0e+999") : QStringLiteral("-9.0e+999");
    QString text = GeneralFloatText(value);
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'E'))
        text += QStringLiteral(".0");
    return text;
}

QString TextToSQLLiteral(const QString& text)
{
    const auto quoted = [](QString piece) {
        return u'\'' + piece.replace(u'\'', QStringLiteral("''")) + u'\'';
    };
    if (!text.contains(QChar(u'\0')))
        return quoted(text);
    QString result = QStringLiteral("(");
    qsizetype start = 0;
    for (qsizetype nul = text.indexOf(QChar(u'\0')); nul >= 0; nul = text.indexOf(QChar(u'\0'), start)) {
        result += quoted(text.mid(start, nul - start)) + QStringLiteral("||char(0)||");
        start = nul + 1;
    }
    return result + quoted(text.mid(start)) + u')';
}

bool FieldToSQLLiteral(TField* field, QString& text)
{
    text.clear();
    if (field->IsNull()) {
        text = QStringLiteral("null");
        return true;
    }
    if (FieldSuspiciousValueAsSQL(field, text))
        return true;
    const auto dateTime = [field] {
        const auto* dateField = dynamic_cast<const TDateTimeField*>(field);
        return dateField ? dateField->AsDateTime() : TDateTime(field->AsFloat());
    };
    if (IntegerFieldTypes.Contains(field->DataType())) {
        text = field->AsString();
        return true;
    }
    switch (field->DataType()) {
    case ftString:
    case ftMemo:
    case ftFixedChar:
    case ftWideString:
    case ftWideMemo:
    case ftFixedWideChar:
        text = TextToSQLLiteral(field->AsString());
        return true;
    case ftBoolean:
        text = field->AsBoolean() ? QStringLiteral("1") : QStringLiteral("0");
        return true;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
    case ftExtended:
    case ftSingle:
        text = FloatToSQLText(field->AsFloat());
        return true;
    case ftDate:
        text = TextToSQLLiteral(DateToSQLText(dateTime()));
        return true;
    case ftTime:
        text = TextToSQLLiteral(TimeToSQLText(dateTime()));
        return true;
    case ftDateTime:
    case ftTimeStamp:
        text = TextToSQLLiteral(DateTimeToSQLText(dateTime()));
        return true;
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
        // A value held only in part would be written cut short.
        if (auto* dataSet = dynamic_cast<TDLDataSet*>(field->DataSet()))
            dataSet->RequestFullData(field);
        text = BytesToSQLHexLiteral(field->AsBytes());
        return true;
    case ftGuid:
        text = FieldGUIDAsString(field, true);
        return true;
    default:
        return false;
    }
}
