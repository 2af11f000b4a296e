/*
 * Packs typed values into byte arrays and unpacks them again. Numbers are written through
 * LittleEndianBytes, so the stored bytes do not depend on the host's byte order, and text goes
 * through StringToBytes one code unit at a time. The fixed-size readers check the array's length
 * before they touch its data. The two integer readers also accept shorter arrays, which
 * ZeroExtended widens.
 */
#include "Kiv.System.DataConversion.h"

#include <QtEndian>

#include <cstring>

namespace {

template <class T>
QByteArray LittleEndianBytes(T value)
{
    QByteArray bytes(qsizetype(sizeof(T)), Qt::Uninitialized);
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// The bytes as a little-endian unsigned number, missing high bytes zero.
std::uint64_t ZeroExtended(const QByteArray& bytes)
{
    std::uint64_t value = 0;
    // Runs from the last, most significant byte down: 34 12 gives 0x12, then 0x1234. The cast to
    // an unsigned byte keeps a byte of 0x80 or more from setting the higher bits.
    for (qsizetype i = bytes.size() - 1; i >= 0; --i)
        value = (value << 8) | std::uint8_t(bytes[i]);
    return value;
}

double DoubleOf(const QByteArray& bytes)
{
    return bytes.size() == 8 ? qFromLittleEndian<double>(bytes.constData()) : 0.0;
}

} // namespace

QByteArray BooleanToBytes(bool value)
{
    return QByteArray(1, value ? '\1' : '\0');
}

QByteArray IntegerToBytes(std::int32_t value)
{
    return LittleEndianBytes(value);
}

QByteArray CardinalToBytes(std::uint32_t value)
{
    return LittleEndianBytes(value);
}

QByteArray Int64ToBytes(std::int64_t value)
{
    return LittleEndianBytes(value);
}

QByteArray CurrencyToBytes(Currency value)
{
    return LittleEndianBytes(value.Scaled);
}

QByteArray DoubleToBytes(double value)
{
    return LittleEndianBytes(value);
}

QByteArray DateTimeToBytes(TDateTime value)
{
    return LittleEndianBytes(value.Value);
}

QByteArray GUIDToBytes(const QUuid& value)
{
    // The Windows in-memory layout, not QUuid::toRfc4122(): stored GUIDs and their hex
    // literals must match what other programs wrote.
    QByteArray bytes =
        LittleEndianBytes(value.data1) + LittleEndianBytes(value.data2) + LittleEndianBytes(value.data3);
    // These eight are single bytes without a byte order, so they are copied unchanged.
    bytes.append(reinterpret_cast<const char*>(value.data4), 8);
    return bytes;
}

QByteArray StringToBytes(const QString& value)
{
    QByteArray bytes(value.size() * 2, Qt::Uninitialized);
    // The count is in code units, not bytes; the buffer above holds two bytes for each.
    qToLittleEndian<char16_t>(value.utf16(), value.size(), bytes.data());
    return bytes;
}

QByteArray WideStringToBytes(const QString& value)
{
    return StringToBytes(value);
}

QByteArray PWideCharToBytes(const char16_t* value)
{
    // Taken as stored: QString::fromUtf16 would read a leading U+FEFF or U+FFFE as a
    // byte-order mark.
    return value ? StringToBytes(QString(reinterpret_cast<const QChar*>(value))) : QByteArray();
}

QByteArray AnsiStringToBytes(const QByteArray& value)
{
    return value;
}

bool BytesToBoolean(const QByteArray& bytes)
{
    return bytes.size() == 1 && bytes[0] != 0;
}

std::int32_t BytesToInteger(const QByteArray& bytes)
{
    // A short value is never sign-extended: the single byte FF gives 255, while four bytes FF give
    // -1.
    return bytes.size() >= 1 && bytes.size() <= 4 ? std::int32_t(std::uint32_t(ZeroExtended(bytes))) : 0;
}

std::int64_t BytesToInt64(const QByteArray& bytes)
{
    return bytes.size() >= 1 && bytes.size() <= 8 ? std::int64_t(ZeroExtended(bytes)) : 0;
}

Currency BytesToCurrency(const QByteArray& bytes)
{
    return Currency::FromScaled(bytes.size() == 8 ? qFromLittleEndian<std::int64_t>(bytes.constData()) : 0);
}

double BytesToDouble(const QByteArray& bytes)
{
    return DoubleOf(bytes);
}

TDateTime BytesToDateTime(const QByteArray& bytes)
{
    return TDateTime(DoubleOf(bytes));
}

QUuid BytesToGUID(const QByteArray& bytes)
{
    if (bytes.size() != 16)
        return QUuid();
    const char* p = bytes.constData();
    QUuid guid(qFromLittleEndian<quint32>(p), qFromLittleEndian<quint16>(p + 4),
               qFromLittleEndian<quint16>(p + 6), 0, 0, 0, 0, 0, 0, 0, 0);
    std::memcpy(guid.data4, p + 8, 8);
    return guid;
}

QString BytesToString(const QByteArray& bytes)
{
    // Rounded up to hold an odd last byte: 5 bytes give 3 code units, of which the conversion
    // below fills 2 and the odd byte the third.
    QString text((bytes.size() + 1) / 2, Qt::Uninitialized);
    qFromLittleEndian<char16_t>(bytes.constData(), bytes.size() / 2, text.data());
    if (bytes.size() % 2)
        text[text.size() - 1] = QChar(char16_t(std::uint8_t(bytes.back())));
    return text;
}

QByteArray BytesToAnsiString(const QByteArray& bytes)
{
    return bytes;
}
