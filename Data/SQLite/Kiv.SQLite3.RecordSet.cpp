/*
 * Keeps the column names in one list and every record as a string list of the same width, so a
 * column number indexes both. Columns are defined first with AddField, then records are appended
 * and filled; Clear drops both, after which columns can be defined again. Access by name is turned
 * into a column number and then passes the same range check as access by number.
 */
#include "Kiv.SQLite3.RecordSet.h"

#include "Kiv.System.SysUtils.h"

namespace {

[[noreturn]] void AssertionFailure()
{
    throw EAssertionFailed(QStringLiteral("Assertion failure"));
}

} // namespace

void TRecordSet::Clear()
{
    FNames.clear();
    FRecs.clear();
}

void TRecordSet::AddField(const QString& Name)
{
    // Records get their width when appended, so a column added later would have no slot in them.
    if (!FRecs.empty())
        throw EAssertionFailed(
            QStringLiteral("TRecordSet: Adding column is not allowed if result set not empty."));
    FNames.append(Name);
}

void TRecordSet::Append()
{
    QStringList record;
    record.resize(FNames.size());
    FRecs.push_back(std::move(record));
}

void TRecordSet::CheckRange(int RecNo, int FieldNo) const
{
    if (RecNo < 0 || RecNo >= RecordCount() || FieldNo < 0 || FieldNo >= FNames.size())
        AssertionFailure();
}

int TRecordSet::FieldIndex(const QString& FieldName) const
{
    for (qsizetype i = 0; i < FNames.size(); ++i)
        if (FNames.at(i).compare(FieldName, Qt::CaseInsensitive) == 0)
            return int(i);
    AssertionFailure();
}

QString TRecordSet::GetValue(int RecNo, int FieldNo) const
{
    CheckRange(RecNo, FieldNo);
    return FRecs[std::size_t(RecNo)].at(FieldNo);
}

void TRecordSet::SetValue(int RecNo, int FieldNo, const QString& Value)
{
    CheckRange(RecNo, FieldNo);
    FRecs[std::size_t(RecNo)][FieldNo] = Value;
}

QString TRecordSet::GetValueByName(int RecNo, const QString& FieldName) const
{
    return GetValue(RecNo, FieldIndex(FieldName));
}

void TRecordSet::SetValueByName(int RecNo, const QString& FieldName, const QString& Value)
{
    SetValue(RecNo, FieldIndex(FieldName), Value);
}
