/*
 * Shows and edits the date or the time of day of one date-time field, each box keeping the other
 * half of the stored value. The field link calls OnDataChange to fill the box and OnUpdateData to
 * write it back, and a change by the user reports to the link through Modified. Both ways pass
 * through two helpers that turn the field's day number and day fraction into Qt's types and back.
 */
#include "Kiv.DBDateEdit.h"

#include "Kiv.Data.Fields.h"

#include <cmath>

namespace {

// The Julian day of 1899-12-30, the day counted as 0: a value of 1.25 is 1899-12-31 at 06:00.
constexpr qint64 JulianDayOf1899 = 2415019;

// The field's value as a date and time; null for NULL or a field without dates.
QDateTime FieldDateTime(TField* field)
{
    auto* dateField = dynamic_cast<TDateTimeField*>(field);
    if (!dateField || dateField->IsNull())
        return {};
    const double value = dateField->AsDateTime().Value;
    const double days = std::floor(value);
    const QDate date = QDate::fromJulianDay(qint64(days) + JulianDayOf1899);
    return {date, QTime::fromMSecsSinceStartOfDay(int(std::lround((value - days) * 86400000.0)) % 86400000)};
}

void SetFieldDateTime(TField* field, const QDate& date, const QTime& time)
{
    const double days = date.isValid() ? double(date.toJulianDay() - JulianDayOf1899) : 0;
    const double fraction = time.isValid() ? double(time.msecsSinceStartOfDay()) / 86400000.0 : 0;
    if (auto* dateField = dynamic_cast<TDateTimeField*>(field))
        dateField->SetAsDateTime(TDateTime(days + fraction));
}

} // namespace

TKivDBDateEdit::TKivDBDateEdit(QWidget* parent) : QDateEdit(parent)
{
    setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    FDataLink.OnDataChange = [this] {
        // Filling the box must not count as a change by the user, or dateChanged would put the
        // dataset into edit state.
        const QSignalBlocker quiet(this);
        const QDateTime value = FieldDateTime(Field());
        // The box cannot be empty, so NULL shows as the earliest date it allows.
        setDate(value.isValid() ? value.date() : minimumDate());
        setReadOnly(!FDataLink.CanModify());
    };
    // The time of day a date-time field holds stays as it was.
    FDataLink.OnUpdateData = [this] { SetFieldDateTime(Field(), date(), FieldDateTime(Field()).time()); };
    connect(this, &QDateEdit::dateChanged, this, [this] {
        // A refused change puts the field's own value back into the box.
        if (!FDataLink.Modified())
            FDataLink.OnDataChange();
    });
}

TKivDBTimeEdit::TKivDBTimeEdit(QWidget* parent) : QTimeEdit(parent)
{
    setDisplayFormat(QStringLiteral("HH:mm:ss"));
    FDataLink.OnDataChange = [this] {
        const QSignalBlocker quiet(this);
        const QDateTime value = FieldDateTime(Field());
        setTime(value.isValid() ? value.time() : QTime(0, 0));
        setReadOnly(!FDataLink.CanModify());
    };
    FDataLink.OnUpdateData = [this] {
        const QDateTime before = FieldDateTime(Field());
        // With no date to keep, the time goes onto day 0, so the stored value is the bare day
        // fraction.
        SetFieldDateTime(Field(), before.isValid() ? before.date() : QDate(1899, 12, 30), time());
    };
    connect(this, &QTimeEdit::timeChanged, this, [this] {
        if (!FDataLink.Modified())
            FDataLink.OnDataChange();
    });
}
