// An exception that carries, besides its message, named text parameters in the order
// they were first set and a fatal flag, so handlers read failure details by name instead
// of parsing the message.
#pragma once

#include "Kiv.System.SysUtils.h"

#include <QString>
#include <QStringList>

class ECustomException : public Exception
{
public:
    explicit ECustomException(const QString& message);
    ~ECustomException() override;

    // Replaces the value of a present name (compared ignoring letter case; the name keeps
    // its first spelling), otherwise appends the name and value.
    void SetParam(const QString& name, const QString& value);
    // The value of name, or the empty text when it is absent.
    [[nodiscard]] QString GetParam(const QString& name) const;
    // Appends "name=value" per parameter, in order.
    void AddDataFields(QStringList& dataFields) const;

    [[nodiscard]] const QStringList& Names() const noexcept { return FNames; }
    [[nodiscard]] const QStringList& Values() const noexcept { return FValues; }
    [[nodiscard]] bool IsFatal() const noexcept { return FIsFatal; }
    void SetIsFatal(bool value) noexcept { FIsFatal = value; }

private:
    [[nodiscard]] qsizetype IndexOf(const QString& name) const;

    bool FIsFatal = false;
    QStringList FNames;
    QStringList FValues; // FValues[i] belongs to FNames[i]
};
