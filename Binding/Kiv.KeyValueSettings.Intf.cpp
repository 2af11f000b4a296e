/*
 * Turns stored text into a Boolean and back; reading tries a number first, then the two words, and
 * falls back to the caller's default.
 */
#include "Kiv.KeyValueSettings.Intf.h"

bool TextToBoolean(const QString& text, bool defaultValue)
{
    const QString trimmed = text.trimmed();
    bool isNumber = false;
    const double number = trimmed.toDouble(&isNumber);
    // "-1" and "0.5" give true, "0.0" gives false.
    if (isNumber)
        return number != 0;
    if (trimmed.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (trimmed.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    return defaultValue;
}

QString BooleanToText(bool value)
{
    return value ? QStringLiteral("-1") : QStringLiteral("0");
}
