// Readable GoogleTest output for Qt value types.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ostream>

// Declared in the same namespace as the Qt types, so GoogleTest finds these overloads by
// argument-dependent lookup and failures show quoted text, hex bytes or bracketed lists.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& value, std::ostream* os)
{
    *os << '"' << value.toStdString() << '"';
}
inline void PrintTo(const QByteArray& value, std::ostream* os)
{
    *os << "0x" << value.toHex().toStdString();
}
inline void PrintTo(const QStringList& value, std::ostream* os)
{
    *os << '[' << value.join(QStringLiteral(", ")).toStdString() << ']';
}
QT_END_NAMESPACE
