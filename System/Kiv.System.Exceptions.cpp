/*
 * Stores exception parameters in two parallel lists matched by position. SetParam and GetParam
 * both search through IndexOf, so they agree on which names are the same.
 */
#include "Kiv.System.Exceptions.h"

ECustomException::ECustomException(const QString& message) : Exception(message) {}

ECustomException::~ECustomException() = default;

qsizetype ECustomException::IndexOf(const QString& name) const
{
    for (qsizetype i = 0; i < FNames.size(); ++i)
        if (FNames[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void ECustomException::SetParam(const QString& name, const QString& value)
{
    const qsizetype index = IndexOf(name);
    if (index >= 0) {
        FValues[index] = value;
        return;
    }
    FNames.append(name);
    FValues.append(value);
}

QString ECustomException::GetParam(const QString& name) const
{
    const qsizetype index = IndexOf(name);
    return index >= 0 ? FValues[index] : QString();
}

void ECustomException::AddDataFields(QStringList& dataFields) const
{
    // Nothing is escaped: name "a" with value "b=c" gives "a=b=c".
    for (qsizetype i = 0; i < FNames.size(); ++i)
        dataFields.append(FNames[i] + u'=' + FValues[i]);
}
