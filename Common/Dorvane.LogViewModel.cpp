/*
 * Logs the SQL statements of the open databases as rows of an in-memory data set. Hooks on each
 * connection of the metadata list report failed prepares and timed runs to Add, which builds an
 * entry in the thread that called it. On the main thread the entry goes straight to Store; from
 * other threads it goes through one shared mailbox and is stored by a queued call. Store turns the
 * controls off and DisplayTick turns them on again, so a burst of statements between two ticks
 * costs one repaint. The token keeps late entries from a destroyed log.
 */
#include "Dorvane.LogViewModel.h"

#include "Dorvane.MetadataList.h"

#include "Kiv.SQLite3.Database.h"
#include "Kiv.SQLite3.DatabaseExt.h"

#include "Kiv.Data.Fields.h"

#include "Kiv.System.SmartReferences.h"
#include "Kiv.System.StackTrace.h"
#include "Kiv.System.ThreadTimer.h"

#include <QCoreApplication>
#include <QLocale>
#include <QThread>

#include <cmath>
#include <mutex>
#include <vector>

namespace {

constexpr int SQLDisplayLength = 300;
constexpr int StackDisplayFrames = 6;
constexpr std::int64_t MillisecondsPerDay = 86400000;

// Day 0 of TDateTime. Stored times count from this moment and the DateTime column's text adds them
// back to it, so both directions must use the same one.
const QDateTime& DayZero()
{
    static const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
    return zero;
}

// Whole days with the time as a fraction: a moment 36 hours after day zero is 1.5.
TDateTime ToDateTime(const QDateTime& value)
{
    return TDateTime(double(DayZero().msecsTo(value)) / double(MillisecondsPerDay));
}

// Rounded, not cut off, since a day fraction held in a double may lie just below the millisecond
// meant.
std::int64_t ToMilliseconds(TDateTime value)
{
    return std::llround(value.Value * double(MillisecondsPerDay));
}

QString TimeSeparator()
{
    // The separator the user's short time format puts after the hours.
    const QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
    // In "HH:mm" the first H is followed by another, so it is the second that yields ":"; "h.mm"
    // yields ".". A format with no hour letter before another character falls back to ":".
    for (qsizetype i = 0; i + 1 < format.size(); ++i)
        if (format[i] == u'h' || format[i] == u'H')
            if (format[i + 1] != u'h' && format[i + 1] != u'H')
                return QString(format[i + 1]);
    return QStringLiteral(":");
}

QString TimeText(std::int64_t msOfDay)
{
    const QString sep = TimeSeparator();
    const auto two = [](std::int64_t v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return two(msOfDay / 3600000) + sep + two(msOfDay / 60000 % 60) + sep + two(msOfDay / 1000 % 60) + u'.' +
           QStringLiteral("%1").arg(msOfDay % 1000, 3, 10, QLatin1Char('0'));
}

std::int64_t CurrentThreadID()
{
    return std::int64_t(reinterpret_cast<std::intptr_t>(QThread::currentThreadId()));
}

bool OnMainThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

struct TDorvaneLogViewModel::TEntry
{
    std::int64_t ThreadID = 0;
    QString ErrorMsg;
    // -1 means that no error was reported, and Store then leaves the column unset. Time uses -1 in
    // the same way for a statement that was not measured.
    int ErrorCode = -1;
    QString SQL;
    int Time = -1;
    QString Stack;
    const TDLSQLiteDatabase* Connection = nullptr; // compared only, never used: it may be gone
};

// Entries of every log, from the threads that ran the statements. The hand-over is a plain
// std::mutex so that the thread sanitizer sees it too; Qt's posted-event lock it cannot see.
struct TDorvaneLogViewModel::TMailbox
{
    struct TItem
    {
        std::shared_ptr<ILogAliveToken> Token;
        TDorvaneLogViewModel* Log = nullptr; // used only while Token is alive
        TEntry Entry;
    };
    std::mutex Lock;
    std::vector<TItem> Items;
    bool Posted = false; // a call to take the items is on its way to the main thread
};

TDorvaneLogViewModel::TMailbox& TDorvaneLogViewModel::Mailbox()
{
    static TMailbox mailbox;
    return mailbox;
}

void TDorvaneLogViewModel::StoreMailedEntries()
{
    std::vector<TMailbox::TItem> items;
    {
        TMailbox& mailbox = Mailbox();
        const std::lock_guard lock(mailbox.Lock);
        // Takes the whole batch in one swap, so the workers wait only briefly and the rows are
        // written without the lock.
        items.swap(mailbox.Items);
        // Reset under the same lock as the swap: an entry added later then posts a new call, where
        // otherwise it would stay unfetched.
        mailbox.Posted = false;
    }
    for (const TMailbox::TItem& item : items)
        if (item.Token->IsAlive())
            item.Log->Store(item.Entry);
}

QString TDorvaneLogViewModel::DateTimeText(const QDateTime& value)
{
    return value.date().toString(QStringLiteral("yyyy-MM-dd")) + u' ' +
           TimeText(value.time().msecsSinceStartOfDay());
}

// 176461001 ms is 2 days and 3661001 ms, shown as "2 days 01:01:01.001" where the separator is
// ":"; below one day the count is left out.
QString TDorvaneLogViewModel::DeltaText(std::int64_t milliseconds)
{
    const std::int64_t days = milliseconds / MillisecondsPerDay;
    const QString time = TimeText(milliseconds % MillisecondsPerDay);
    return days > 0 ? QStringLiteral("%1 days ").arg(days) + time : time;
}

QString TDorvaneLogViewModel::SQLDisplayText(const QString& sql)
{
    return sql.left(SQLDisplayLength);
}

QString TDorvaneLogViewModel::StackDisplayText(const QString& stack, bool displayText)
{
    const QString compact = GetCompactStackTrace(stack);
    if (!displayText)
        return compact;
    // Cuts just after the sixth bar: "a|b|c|d|e|f|g" is shown as "a|b|c|d|e|f|...". With fewer
    // bars the text stays whole.
    qsizetype bars = 0;
    for (qsizetype i = 0; i < compact.size(); ++i)
        if (compact[i] == u'|' && ++bars == StackDisplayFrames)
            return compact.left(i + 1) + QStringLiteral("...");
    return compact;
}

TDorvaneLogViewModel::TDorvaneLogViewModel()
    : FAliveToken(std::make_shared<TLogAliveToken>()), FDataSet(std::make_unique<TDLMemDataSet>()),
      FTimer(new TThreadTimer), FClock([] { return QDateTime::currentDateTime(); })
{
    AddDestroyObserver(TNotifyEvent(this, &TDorvaneLogViewModel::ListDestroyed));
    FTimer->SetInterval(DisplayInterval);
    FTimer->SetOnTimer(TNotifyEvent(this, &TDorvaneLogViewModel::DisplayTick));
    FTimer->SetEnabled(true);
    struct TColumn
    {
        const char* Name;
        TFieldType Type;
        int Size;
        const char* Caption;
    };
    // Drives both passes below: the field definitions, added before Open, and then the captions of
    // the opened fields. Store finds its fields by these names, so a renamed column must change
    // there too.
    static constexpr TColumn Columns[] = {
        {"ID", ftLargeint, 0, "ID"},
        {"DateTime", ftDateTime, 0, "Date/Time"},
        {"Delta", ftTime, 0, "Delta"},
        {"TotalTime", ftLargeint, 0, "Total Time"},
        {"Alias", ftWideString, 100, "Database"},
        {"SQL", ftWideMemo, 0, "SQL"},
        {"ErrorCode", ftLargeint, 0, "Error Code"},
        {"ErrorMessage", ftWideString, 500, "Error Message"},
        {"ThreadID", ftLargeint, 0, "Thread ID"},
        {"Stack", ftWideMemo, 0, "Stack"},
    };
    for (const TColumn& column : Columns)
        FDataSet->FieldDefs().Add(QString::fromLatin1(column.Name), column.Type, column.Size);
    FDataSet->Open();
    for (const TColumn& column : Columns)
        FDataSet->FieldByName(QString::fromLatin1(column.Name))
            ->SetDisplayLabel(QString::fromLatin1(column.Caption));
    const auto dateTimeOf = [](const TField& field) {
        return static_cast<const TDateTimeField&>(field).AsDateTime();
    };
    FDataSet->FieldByName(QStringLiteral("DateTime"))->OnGetText = [dateTimeOf](const TField& field, bool) {
        return field.IsNull() ? QString()
                              : DateTimeText(DayZero().addMSecs(ToMilliseconds(dateTimeOf(field))));
    };
    FDataSet->FieldByName(QStringLiteral("Delta"))->OnGetText = [dateTimeOf](const TField& field, bool) {
        return field.IsNull() ? QString() : DeltaText(ToMilliseconds(dateTimeOf(field)));
    };
    // Only the displayed text is shortened; a request for the value itself gets the whole
    // statement.
    FDataSet->FieldByName(QStringLiteral("SQL"))->OnGetText = [](const TField& field, bool displayText) {
        return displayText ? SQLDisplayText(field.AsString()) : field.AsString();
    };
    FDataSet->FieldByName(QStringLiteral("Stack"))->OnGetText = [](const TField& field, bool displayText) {
        return StackDisplayText(field.AsString(), displayText);
    };
    SetTitle(QStringLiteral("Log"));
}

// Killing the token first makes Store and the entries still in the mailbox drop out, while
// SetMetadataList(nullptr) takes the handlers off the connections. The timer goes before the data
// set, which DisplayTick uses.
TDorvaneLogViewModel::~TDorvaneLogViewModel()
{
    // Unhook first: a connection then waits for its workers' calls into this object.
    FAliveToken->Kill();
    SetMetadataList(nullptr);
    RemoveDestroyObserver(TNotifyEvent(this, &TDorvaneLogViewModel::ListDestroyed));
    FTimer.reset();
    FDataSet.reset();
}

// Leaves the old list completely before joining the new one, so a database found in both ends up
// hooked. Null only detaches, and the same list again changes nothing.
void TDorvaneLogViewModel::SetMetadataList(TMetadataList* value)
{
    if (value == FMetadataList)
        return;
    if (FMetadataList) {
        FMetadataList->RemoveObserver(TKivCollectionNotifyEvent(this, &TDorvaneLogViewModel::ListChanged));
        for (int i = 0; i < FMetadataList->Count(); ++i)
            Unhook(FMetadataList->DatabaseAt(i));
    }
    FMetadataList = value;
    if (!value)
        return;
    RegisterSmartReference(value);
    value->AddObserver(TKivCollectionNotifyEvent(this, &TDorvaneLogViewModel::ListChanged));
    for (int i = 0; i < value->Count(); ++i)
        Hook(value->DatabaseAt(i));
}

void TDorvaneLogViewModel::Hook(TDLSQLiteDatabase* database)
{
    if (!database)
        return;
    database->AfterPrepare = TSQLAfterEvent(this, &TDorvaneLogViewModel::DatabaseAfterPrepare);
    database->OnProfile = TProfileEvent(this, &TDorvaneLogViewModel::DatabaseOnProfile);
}

void TDorvaneLogViewModel::Unhook(TDLSQLiteDatabase* database)
{
    if (!database)
        return;
    database->AfterPrepare = TSQLAfterEvent();
    database->OnProfile = TProfileEvent();
}

// Keeps the hooks in step with the list after SetMetadataList has hooked what was there; an
// extracted item is let go like a removed one.
void TDorvaneLogViewModel::ListChanged(TObject* Sender, TObject* Item, TKivCollectionNotification Action)
{
    Q_UNUSED(Sender)
    auto* model = dynamic_cast<TDLSQLiteMetadata*>(Item);
    if (!model)
        return;
    if (Action == vnAdded)
        Hook(model->GetDatabase());
    else if (Action == vnRemoved || Action == vnExtracted)
        Unhook(model->GetDatabase());
}

void TDorvaneLogViewModel::ListDestroyed(TObject* Sender)
{
    if (FMetadataList && Sender == static_cast<TObject*>(FMetadataList.data()))
        SetMetadataList(nullptr);
}

// Looks the connection up by address among the open ones without using it, so one that left the
// list before its entry is stored gives an empty alias.
QString TDorvaneLogViewModel::AliasOf(const TDLSQLiteDatabase* database) const
{
    if (!database || !FMetadataList)
        return {};
    for (int i = 0; i < FMetadataList->Count(); ++i)
        if (TDLSQLiteDatabaseExt* open = FMetadataList->DatabaseAt(i); open && open == database)
            return open->AliasName();
    return {};
}

// Time comes in nanoseconds and is cut to whole milliseconds: 2500000 becomes 2, and anything
// under 1000000 becomes 0, which Store still writes as a measured time.
void TDorvaneLogViewModel::DatabaseOnProfile(TObject* Sender, const QString& SQL, std::uint64_t Time)
{
    Add(Sender, SQL, QString(), int(Time / 1000000), -1, CurrentThreadID());
}

// Only failed prepares are logged here; timed runs come through DatabaseOnProfile. The message is
// fetched at once, while the connection is at hand, since the entry's pointer may not be used
// later.
void TDorvaneLogViewModel::DatabaseAfterPrepare(TObject* Sender, const QString& SQL, int ErrorCode)
{
    if (ErrorCode == 0)
        return;
    QString message;
    if (auto* database = dynamic_cast<TDLSQLiteDatabase*>(Sender); database && database->SQLite3Driver())
        message = database->SQLite3Driver()->sqlite3drv_get_error_msg(database->Handle(), ErrorCode);
    Add(Sender, SQL, message, -1, ErrorCode, CurrentThreadID());
}

void TDorvaneLogViewModel::Add(TObject* Sender, const QString& SQL, const QString& ErrorMsg, int Time,
                               int ErrorCode, std::int64_t ThreadID)
{
    TEntry entry;
    entry.ThreadID = ThreadID;
    entry.ErrorMsg = ErrorMsg;
    entry.ErrorCode = ErrorCode;
    entry.SQL = SQL;
    entry.Time = Time;
    // The stack must be taken here, in the thread that failed, because Store may run later on the
    // main thread. Entries without an error are spared the cost.
    if (ErrorCode >= 0)
        entry.Stack = StripStackTraceHead(GetStackTrace());
    entry.Connection = dynamic_cast<const TDLSQLiteDatabase*>(Sender);
    if (OnMainThread()) {
        Store(entry);
        return;
    }
    // Only values travel; the token, read on the main thread, tells whether the log is
    // still there. The call is made while the lock is held and carries nothing, so all the
    // worker wrote, the call's own small block included, is ordered before the main thread
    // takes the lock again. The application object outlives every log.
    TMailbox& mailbox = Mailbox();
    const std::lock_guard lock(mailbox.Lock);
    mailbox.Items.push_back({FAliveToken, this, std::move(entry)});
    // One queued call empties the mailbox for all logs, so further entries need not post another.
    if (mailbox.Posted)
        return;
    mailbox.Posted = true;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { StoreMailedEntries(); }, Qt::QueuedConnection);
}

void TDorvaneLogViewModel::Store(const TEntry& entry)
{
    if (!FAliveToken->IsAlive())
        return;
    // The clock is read when the row is stored, so a worker's entry bears the time it reached the
    // main thread.
    const QDateTime now = FClock();
    ++FLastID;
    if (FLastID == 1)
        FFirstTime = now;
    if (!FDataSet->ControlsDisabled())
        FDataSet->DisableControls();
    if (!FDataSet->Active())
        FDataSet->Open();
    FDataSet->Append();
    const auto set = [this](const char* name, const TVariant& value) {
        FDataSet->FieldByName(QString::fromLatin1(name))->SetAsVariant(value);
    };
    set("ID", TVariant(FLastID));
    static_cast<TDateTimeField*>(FDataSet->FieldByName(QStringLiteral("DateTime")))
        ->SetAsDateTime(ToDateTime(now));
    static_cast<TDateTimeField*>(FDataSet->FieldByName(QStringLiteral("Delta")))
        ->SetAsDateTime(TDateTime(double(FFirstTime.msecsTo(now)) / double(MillisecondsPerDay)));
    if (entry.Time >= 0)
        set("TotalTime", TVariant(std::int64_t(entry.Time)));
    set("Alias", TVariant(AliasOf(entry.Connection)));
    set("SQL", TVariant(entry.SQL));
    if (entry.ErrorCode >= 0)
        set("ErrorCode", TVariant(std::int64_t(entry.ErrorCode)));
    set("ErrorMessage", TVariant(entry.ErrorMsg));
    set("ThreadID", TVariant(entry.ThreadID));
    set("Stack", TVariant(entry.Stack));
    FDataSet->Post();
    // At the limit the oldest half goes in one sweep, so that trimming does not happen with each
    // new row. The remaining rows keep their IDs, and the cursor returns to the newest one.
    if (FDataSet->RecordCount() >= RowLimit) {
        FDataSet->First();
        for (int i = 0; i < RowLimit / 2 && !FDataSet->Eof(); ++i)
            FDataSet->Delete();
        FDataSet->Last();
    }
}

void TDorvaneLogViewModel::DisplayTick(TObject* Sender)
{
    Q_UNUSED(Sender)
    if (!FDataSet->ControlsDisabled())
        return;
    // Moving while the controls are still off makes the enabling the one repaint.
    if (FDataSet->Active())
        FDataSet->Last();
    // Disabling may be nested, so one call need not be enough to turn the controls on.
    while (FDataSet->ControlsDisabled())
        FDataSet->EnableControls();
}

void TDorvaneLogViewModel::Clear(TObject* Sender)
{
    Q_UNUSED(Sender)
    if (!FDataSet->Active())
        return;
    FDataSet->DisableControls();
    FDataSet->First();
    while (!FDataSet->IsEmpty())
        FDataSet->Delete();
    // Store then numbers the next row 1 and takes its time as the new start for Delta.
    FLastID = 0;
    FDataSet->EnableControls();
}
