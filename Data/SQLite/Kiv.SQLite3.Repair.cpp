#include "Kiv.SQLite3.Repair.h"

#include "Kiv.SQLite3.Database.h"
#include "Kiv.SQLite3.FileSwap.h"
#include "Kiv.SQLite3.PragmaOptions.h"
#include "Kiv.SQLite3.RecordSet.h"

#include "Kiv.Data.Identifier.h"
#include "Kiv.System.Logging.h"
#include "Kiv.System.ScopeExit.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int LargestWindow = 4096;
constexpr int WindowDivisor = 4;
constexpr int CleanWindowsToGrow = 5;
constexpr int ReportEvery = 1000;
// An OFFSET read must walk over every row before its offset, so a damaged page blocks all
// rows behind it; after this many skips in a row the table is given up.
constexpr int OffsetSkipRunLimit = 16;
// A run of unreadable rowids up to this width counts one skipped record per rowid (dense
// keys, where that is exact); a wider run (sparse keys) counts as one, as its row count
// cannot be known.
constexpr std::uint64_t WidestCountedGap = LargestWindow;

constexpr std::int64_t FirstKey = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t LastKey = std::numeric_limits<std::int64_t>::max();

bool BeginsWithSqlite(const QString& name)
{
    return name.left(7).compare(QLatin1String("sqlite_"), Qt::CaseInsensitive) == 0;
}

bool IsVirtualTableSQL(const QString& sql)
{
    qsizetype i = 0;
    while (i < sql.size() && sql[i] == u' ')
        ++i;
    return sql.mid(i, 20).compare(QLatin1String("CREATE VIRTUAL TABLE"), Qt::CaseInsensitive) == 0;
}

// The error's own text for one log line: an engine error's message carries the position
// and the statement after a blank line, which the log does not repeat.
QString ErrorText(const std::exception& e)
{
    const auto* own = dynamic_cast<const Exception*>(&e);
    const QString message = own ? own->Message() : QString::fromUtf8(e.what());
    const qsizetype blank = message.indexOf(QLatin1String("\r\n\r\n"));
    return blank < 0 ? message : message.left(blank);
}

// A prepared statement of a connection with the binds the copy uses.
class TStatement
{
public:
    TStatement(TDLSQLiteDatabase& db, const QString& sql) : FDriver(*db.SQLite3Driver()), FOwned(FDriver)
    {
        db.PrepareStatement(sql, FOwned);
    }
    void Reset() const { FDriver.sqlite3_reset(FOwned.Get()); }
    void Bind(int index, std::int64_t value) const { FDriver.sqlite3_bind_int64(FOwned.Get(), index, value); }
    void Bind(int index, const QString& value) const
    {
        const QByteArray text = value.toUtf8();
        FDriver.sqlite3_bind_text(FOwned.Get(), index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }

    [[nodiscard]] sqlite3_stmt* Get() const noexcept { return FOwned.Get(); }

private:
    TSQLite3Driver& FDriver;
    TSQLite3Statement FOwned;
};

// Binds the source row's column as the insert's parameter, in the storage class the
// source holds it in. A zero-length blob stays a blob, not NULL.
void BindColumn(TSQLite3Driver& d, sqlite3_stmt* from, int column, sqlite3_stmt* to, int param, bool utf16)
{
    static const char empty = 0;
    switch (d.sqlite3_column_type(from, column)) {
    case SQLITE_INTEGER:
        d.sqlite3_bind_int64(to, param, d.sqlite3_column_int64(from, column));
        break;
    case SQLITE_FLOAT:
        d.sqlite3_bind_double(to, param, d.sqlite3_column_double(from, column));
        break;
    case SQLITE_TEXT:
        if (utf16) {
            const void* text = d.sqlite3_column_text16(from, column);
            d.sqlite3_bind_text16(to, param, text, d.sqlite3_column_bytes16(from, column), SQLITE_TRANSIENT);
        } else {
            const auto* text = reinterpret_cast<const char*>(d.sqlite3_column_text(from, column));
            d.sqlite3_bind_text(to, param, text, d.sqlite3_column_bytes(from, column), SQLITE_TRANSIENT);
        }
        break;
    case SQLITE_BLOB: {
        const void* bytes = d.sqlite3_column_blob(from, column);
        const int size = d.sqlite3_column_bytes(from, column);
        d.sqlite3_bind_blob(to, param, size > 0 ? bytes : &empty, size, SQLITE_TRANSIENT);
        break;
    }
    default:
        d.sqlite3_bind_null(to, param);
    }
}

// One value of a row's key, kept in the storage class the engine gave it.
struct TKeyValue
{
    int Type = SQLITE_NULL;
    std::int64_t Integer = 0;
    double Real = 0;
    QByteArray Bytes; // text as UTF-8, or the blob
};

TKeyValue ReadKeyValue(TSQLite3Driver& d, sqlite3_stmt* stmt, int column)
{
    TKeyValue value;
    value.Type = d.sqlite3_column_type(stmt, column);
    switch (value.Type) {
    case SQLITE_INTEGER:
        value.Integer = d.sqlite3_column_int64(stmt, column);
        break;
    case SQLITE_FLOAT:
        value.Real = d.sqlite3_column_double(stmt, column);
        break;
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(d.sqlite3_column_text(stmt, column));
        value.Bytes = QByteArray(text, d.sqlite3_column_bytes(stmt, column));
        break;
    }
    case SQLITE_BLOB: {
        const auto* bytes = static_cast<const char*>(d.sqlite3_column_blob(stmt, column));
        value.Bytes = QByteArray(bytes, d.sqlite3_column_bytes(stmt, column));
        break;
    }
    default:
        break;
    }
    return value;
}

void BindKeyValue(TSQLite3Driver& d, sqlite3_stmt* stmt, int param, const TKeyValue& value)
{
    static const char empty = 0;
    switch (value.Type) {
    case SQLITE_INTEGER:
        d.sqlite3_bind_int64(stmt, param, value.Integer);
        break;
    case SQLITE_FLOAT:
        d.sqlite3_bind_double(stmt, param, value.Real);
        break;
    case SQLITE_TEXT:
        d.sqlite3_bind_text(stmt, param, value.Bytes.constData(), int(value.Bytes.size()), SQLITE_TRANSIENT);
        break;
    case SQLITE_BLOB:
        d.sqlite3_bind_blob(stmt, param, value.Bytes.isEmpty() ? &empty : value.Bytes.constData(),
                            int(value.Bytes.size()), SQLITE_TRANSIENT);
        break;
    default:
        d.sqlite3_bind_null(stmt, param);
    }
}

// The primary-key columns of a table in key order, empty when it has none.
QStringList PrimaryKeyColumns(TDLSQLiteDatabase& db, const QString& table)
{
    const auto info =
        db.GetRecordSet(QStringLiteral("pragma table_info(") + ForceQuoteIdentifier(table) + u')');
    std::vector<std::pair<int, QString>> keys;
    for (int row = 0; row < info->RecordCount(); ++row) {
        const int order = info->GetValueByName(row, QStringLiteral("pk")).toInt();
        if (order > 0)
            keys.emplace_back(order, info->GetValueByName(row, QStringLiteral("name")));
    }
    std::sort(keys.begin(), keys.end());
    QStringList names;
    for (const auto& key : keys)
        names.append(key.second);
    return names;
}

} // namespace

TSQLiteRepair::TSQLiteRepair() = default;
TSQLiteRepair::~TSQLiteRepair() = default;

void TSQLiteRepair::DoMessage(const QString& Text)
{
    bool go = true;
    if (Callback.Assigned())
        Callback(Text, go);
    if (!go)
        FAborted = true;
}

void TSQLiteRepair::DoProgress(std::int64_t Delta)
{
    FProgressPosition += Delta;
    if (OnProgress.Assigned())
        OnProgress(FProgressPosition);
}

bool TSQLiteRepair::IsShadowTable(const QString& Name) const
{
    return std::any_of(FShadowPrefixes.begin(), FShadowPrefixes.end(), [&Name](const QString& prefix) {
        return Name.startsWith(prefix, Qt::CaseInsensitive);
    });
}

void TSQLiteRepair::SQLiteRepair(TSQLite3Driver* Driver, const QString& SourceFileName,
                                 const QString& DestFileName, const QByteArray& EncryptionKey, bool InPlace)
{
    FAborted = false;
    FSkippedRecords = 0;
    FFailedObjects = 0;
    FProgressPosition = 0;
    FSQLite3Driver = Driver;
    const QString copy =
        InPlace ? UniqueSwapFileName(SourceFileName, QStringLiteral(".repaired")) : DestFileName;
    const QString backup = InPlace ? UniqueSwapFileName(SourceFileName, QStringLiteral(".bak")) : QString();
    Copy(SourceFileName, copy, EncryptionKey);
    const bool problems = FSkippedRecords > 0 || FFailedObjects > 0;
    if (InPlace && !FAborted) {
        DoMessage(QStringLiteral("Closing source database"));
        if (BeforeRepair.Assigned())
            BeforeRepair(this);
        TSwapResult result = TSwapResult::SourceLocked;
        {
            const TScopeExit after([this] {
                if (AfterRepair.Assigned())
                    AfterRepair(this);
            });
            // The damaged original stays beside the copy whenever something was left behind.
            result = SwapDatabaseFiles(*Driver, SourceFileName, backup, copy, EncryptionKey,
                                       QStringLiteral("repaired"), problems,
                                       TSwapMessage(this, &TSQLiteRepair::DoMessage));
        }
        if (result != TSwapResult::Swapped)
            return;
    }
    if (FAborted)
        DoMessage(QStringLiteral("Repair aborted!"));
    else if (problems)
        DoMessage(
            QStringLiteral("Repair finished with problems: %1 record(s) skipped, %2 object(s) not copied.")
                .arg(FSkippedRecords)
                .arg(FFailedObjects));
    else
        DoMessage(QStringLiteral("Repair successful!"));
}

void TSQLiteRepair::Copy(const QString& Source, const QString& Dest, const QByteArray& Key)
{
    TOwned<TDLSQLiteDatabase> source = NewToolConnection(FSQLite3Driver, Source, Key);
    source->SetOpenForRescue(true);
    source->SetConnected(true);
    TOwned<TDLSQLiteDatabase> dest = NewToolConnection(FSQLite3Driver, Dest, QByteArray());
    DoMessage(QStringLiteral("Creating database ") + Dest);
    const TSQLiteDatabaseParams& params = source->DatabaseParams();
    dest->CreateDatabase(params.AutoVacuum(), params.PageSize(), params.Encoding(), Key);
    // Nobody listens to the new file during the run.
    dest->DisableChangeNotifications();
    DoMessage(QStringLiteral("Opening transaction"));
    bool open = false;
    try {
        dest->Execute(QStringLiteral("PRAGMA foreign_keys=OFF;"));
        dest->Execute(QStringLiteral("BEGIN TRANSACTION"));
        open = true;
        CopySchemaAndData(*source, *dest);
    } catch (...) {
        DoMessage(QStringLiteral("Closing transaction"));
        if (open) {
            try {
                dest->Execute(QStringLiteral("COMMIT TRANSACTION"));
            } catch (const std::exception&) {
                TLogging::LogDropped(QStringLiteral("committing the rows copied before the failure"));
            }
        }
        throw;
    }
    DoMessage(QStringLiteral("Closing transaction"));
    dest->Execute(QStringLiteral("COMMIT TRANSACTION"));
}

void TSQLiteRepair::CopySchemaAndData(TDLSQLiteDatabase& Source, TDLSQLiteDatabase& Dest)
{
    FShadowPrefixes.clear();
    FVirtualTables.clear();
    FExistingObjects.clear();
    const auto master = Source.GetRecordSet(QStringLiteral("select * from sqlite_master"));
    const auto value = [&master](int row, const char* column) {
        return master->GetValueByName(row, QString::fromLatin1(column));
    };
    for (int row = 0; row < master->RecordCount(); ++row) {
        if (value(row, "type").compare(QLatin1String("table"), Qt::CaseInsensitive) == 0 &&
            IsVirtualTableSQL(value(row, "sql"))) {
            FVirtualTables.append(value(row, "name"));
            FShadowPrefixes.append(value(row, "name") + u'_');
        }
    }
    if (!FVirtualTables.isEmpty())
        DoMessage(QStringLiteral("Virtual tables: ") + FVirtualTables.join(u','));
    try {
        Dest.GetColumnValues(QStringLiteral("select name from sqlite_master"), FExistingObjects, 0);
    } catch (const std::exception&) {
        FExistingObjects.clear();
    }
    if (OnTotal.Assigned())
        CountRecords(Source);

    for (int row = 0; row < master->RecordCount() && !FAborted; ++row) {
        const QString name = value(row, "name");
        const QString tableName = value(row, "tbl_name");
        if (BeginsWithSqlite(tableName) || IsShadowTable(name))
            continue;
        // An object whose CREATE fails still has its rows tried; it counts once.
        bool failed = false;
        const auto fail = [&](const std::exception& e) {
            if (!failed)
                ++FFailedObjects;
            failed = true;
            DoMessage(QStringLiteral("Could not copy %1: %2").arg(name, ErrorText(e)));
        };
        try {
            const QString sql = value(row, "sql");
            if (!sql.isEmpty()) {
                if (FExistingObjects.contains(name, Qt::CaseInsensitive))
                    DoMessage(
                        QStringLiteral("%1 is already in the new database and is left as it is").arg(name));
                else
                    Dest.Execute(sql);
            }
        } catch (const std::exception& e) {
            fail(e);
        }
        try {
            if (value(row, "type") == QLatin1String("table"))
                CopyTable(Source, Dest, tableName);
        } catch (const std::exception& e) {
            fail(e);
        }
    }
    if (!FAborted)
        CopySequences(Source, Dest);
}

void TSQLiteRepair::CopySequences(TDLSQLiteDatabase& Source, TDLSQLiteDatabase& Dest)
{
    // The engine's own table is not replayed, but its high-water marks matter: without
    // them the next AUTOINCREMENT key could be one the source had already handed out.
    // The copy keeps the larger of the source's mark and its own largest key.
    std::shared_ptr<IRecordSet> sequences;
    try {
        if (Source
                .GetStringValue(QStringLiteral(
                    "select count(*) from sqlite_master where type = 'table' and name = 'sqlite_sequence'"))
                .toInt() == 0)
            return;
        sequences = Source.GetRecordSet(QStringLiteral("select name, seq from sqlite_sequence"));
    } catch (const std::exception& e) {
        ++FFailedObjects;
        DoMessage(
            QStringLiteral("Could not copy %1: %2").arg(QStringLiteral("sqlite_sequence"), ErrorText(e)));
        return;
    }
    try {
        CopySequenceRows(*sequences, Dest);
    } catch (const std::exception& e) {
        ++FFailedObjects;
        DoMessage(
            QStringLiteral("Could not copy %1: %2").arg(QStringLiteral("sqlite_sequence"), ErrorText(e)));
    }
}

void TSQLiteRepair::CopySequenceRows(const IRecordSet& Sequences, TDLSQLiteDatabase& Dest)
{
    // The copy has the table as soon as it has a table with AUTOINCREMENT.
    if (Dest.GetStringValue(
                QStringLiteral("select count(*) from sqlite_master where name = 'sqlite_sequence'"))
            .toInt() == 0)
        return;
    TStatement known(Dest, QStringLiteral("select 1 from sqlite_master where type = 'table' and name = ?"));
    TStatement add(Dest,
                   QStringLiteral("insert into sqlite_sequence(name, seq) select ?1, ?2 where not exists "
                                  "(select 1 from sqlite_sequence where name = ?1)"));
    TStatement raise(Dest, QStringLiteral("update sqlite_sequence set seq = max(seq, ?2) where name = ?1"));
    TSQLite3Driver& d = *FSQLite3Driver;
    for (int row = 0; row < Sequences.RecordCount(); ++row) {
        const QString name = Sequences.GetValue(row, 0);
        const std::int64_t mark = Sequences.GetValue(row, 1).toLongLong();
        known.Reset();
        known.Bind(1, name);
        const int found = d.sqlite3_step(known.Get());
        known.Reset();
        if (found != SQLITE_ROW)
            continue;
        for (const TStatement* step : {&add, &raise}) {
            step->Reset();
            step->Bind(1, name);
            step->Bind(2, mark);
            const int rc = d.sqlite3_step(step->Get());
            step->Reset();
            if (rc != SQLITE_DONE) {
                ++FFailedObjects;
                DoMessage(QStringLiteral("Could not copy %1: %2")
                              .arg(QStringLiteral("sqlite_sequence"),
                                   d.sqlite3drv_get_error_msg(Dest.Handle(), rc)));
                return;
            }
        }
    }
}

void TSQLiteRepair::CountRecords(TDLSQLiteDatabase& Source)
{
    OnTotal(CountSourceRows(
        Source, QStringLiteral("Counting records"),
        [this](const QString& table) { return !BeginsWithSqlite(table) && !IsShadowTable(table); },
        [this](const QString& text) { DoMessage(text); }, [this] { return FAborted; }));
}

void TSQLiteRepair::CopyTable(TDLSQLiteDatabase& Source, TDLSQLiteDatabase& Dest, const QString& Table)
{
    DoMessage(QStringLiteral("Copying table ") + Table);
    if (FAborted)
        return;
    TSQLite3Driver& d = *FSQLite3Driver;
    const bool isVirtual = FVirtualTables.contains(Table, Qt::CaseInsensitive);
    const QString rowid = isVirtual ? QString() : Source.GetRowIDFieldName(Table);
    const bool byRowID = !rowid.isEmpty();
    const bool copyRowID = byRowID && FPreserveRowID;
    QStringList names;
    Source.GetDataFieldNamesFromTable(QString(), Table, names);
    QStringList columns;
    for (const QString& column : names)
        columns.append(ForceQuoteIdentifier(column));
    const QString quotedTable = ForceQuoteIdentifier(Table);
    // A table without rowid is read in the order of its key, by the key's column values.
    std::vector<int> keyColumns;
    if (!byRowID && !isVirtual)
        for (const QString& key : PrimaryKeyColumns(Source, Table)) {
            const auto at = std::find_if(names.begin(), names.end(), [&key](const QString& name) {
                return name.compare(key, Qt::CaseInsensitive) == 0;
            });
            if (at == names.end()) {
                keyColumns.clear();
                break;
            }
            keyColumns.push_back(int(at - names.begin()));
        }
    const bool byKeyValues = !keyColumns.empty();
    const QString quotedRowID = byRowID ? QuoteIdentifier(rowid) : QString();
    const QString selected = (byRowID ? quotedRowID + QStringLiteral(", ") : QString()) + columns.join(u", ");
    const QString from = QStringLiteral(" from ") + quotedTable;
    QString keyList, keyParams, keyDescending;
    for (std::size_t i = 0; i < keyColumns.size(); ++i) {
        const QString& column = columns.at(keyColumns[i]);
        keyList += (i > 0 ? QStringLiteral(", ") : QString()) + column;
        keyParams += i > 0 ? QStringLiteral(", ?") : QStringLiteral("?");
        keyDescending += (i > 0 ? QStringLiteral(", ") : QString()) + column + QStringLiteral(" desc");
    }
    const QString afterKey =
        QStringLiteral(" where (") + keyList + QStringLiteral(") > (") + keyParams + u')';
    const QString selectSQL =
        byRowID ? QStringLiteral("select ") + selected + from + QStringLiteral(" where ") + quotedRowID +
                      QStringLiteral(" >= ? order by ") + quotedRowID + QStringLiteral(" limit ?")
        : byKeyValues ? QStringLiteral("select ") + selected + from + afterKey +
                            QStringLiteral(" order by ") + keyList + QStringLiteral(" limit ?")
                      : QStringLiteral("select ") + selected + from + QStringLiteral(" limit ? offset ?");
    TStatement select(Source, selectSQL);
    // The first window of a table read by key values has no key to start after.
    std::unique_ptr<TStatement> first;
    if (byKeyValues)
        first = std::make_unique<TStatement>(Source, QStringLiteral("select ") + selected + from +
                                                         QStringLiteral(" order by ") + keyList +
                                                         QStringLiteral(" limit ?"));
    // Whether a read starting at the key gets past the page that holds it.
    std::unique_ptr<TStatement> probe;
    if (byRowID)
        probe = std::make_unique<TStatement>(
            Source, QStringLiteral("select ") + quotedRowID + from + QStringLiteral(" where ") + quotedRowID +
                        QStringLiteral(" >= ? order by ") + quotedRowID + QStringLiteral(" limit 1"));
    QStringList placeholders;
    for (qsizetype i = 0; i < columns.size() + (copyRowID ? 1 : 0); ++i)
        placeholders.append(QStringLiteral("?"));
    TStatement insert(Dest, QStringLiteral("insert into ") + quotedTable + u'(' +
                                (copyRowID ? quotedRowID + QStringLiteral(", ") : QString()) +
                                columns.join(u", ") + QStringLiteral(") values (") +
                                placeholders.join(u", ") + u')');
    const bool utf16 =
        Source.DatabaseParams().Encoding().startsWith(QLatin1String("UTF-16"), Qt::CaseInsensitive);
    const int firstValue = byRowID ? 1 : 0;
    const int copiedColumns = int(columns.size()) + (copyRowID ? 1 : 0);

    std::int64_t position = 0; // rows read or skipped: the next offset
    std::int64_t copied = 0;
    std::int64_t reported = 0;
    std::int64_t skipped = 0;
    std::int64_t bound = FirstKey;  // the smallest rowid still to read
    std::vector<TKeyValue> lastKey; // the key values of the last row read, empty before the first
    bool keysLeft = true;
    int window = LargestWindow;
    int cleanWindows = 0;
    int skipRun = 0;

    // Each probe of a search over unreadable keys is a chance to report and to stop.
    bool searching = false;
    const auto stillSearching = [&](std::int64_t key) {
        if (!searching) {
            DoMessage(QStringLiteral(" "));
            searching = true;
        }
        DoMessage(
            QStringLiteral("\bLooking for readable rows after record %1 (key %2)").arg(position).arg(key));
        return !FAborted;
    };
    // The probe's result code from the key on; found is the first rowid there, if any.
    const auto probeFrom = [&](std::int64_t key, std::int64_t& found) {
        probe->Reset();
        probe->Bind(1, key);
        const int rc = d.sqlite3_step(probe->Get());
        if (rc == SQLITE_ROW)
            found = d.sqlite3_column_int64(probe->Get(), 0);
        probe->Reset();
        return rc;
    };
    const auto readsFrom = [&](std::int64_t key) {
        std::int64_t found = 0;
        const int rc = probeFrom(key, found);
        return rc == SQLITE_ROW || rc == SQLITE_DONE;
    };
    // Steps bound over the rowids from bound on that cannot be read, answering how many
    // there were; keysLeft turns false when nothing after them can be read, or when the
    // run is aborted during the search (which then answers 0).
    const auto skipUnreadable = [&]() -> std::uint64_t {
        std::int64_t found = 0;
        const int firstRead = probeFrom(bound, found);
        if (firstRead == SQLITE_ROW || firstRead == SQLITE_DONE) {
            // A read that failed while a probe from the same key succeeds: the row's key
            // is readable but its values are not, so that row alone is skipped. No row at
            // all means the table ended.
            keysLeft = firstRead == SQLITE_ROW && found != LastKey;
            bound = keysLeft ? found + 1 : LastKey;
            return 1;
        }
        // Gallop to a key that reads, then narrow down to the first such key. The
        // distance to the last key is exact in unsigned arithmetic, and the step never
        // outgrows it, so the gallop reaches the last key in at most 64 doublings.
        searching = false;
        const std::uint64_t distance = std::uint64_t(LastKey) - std::uint64_t(bound);
        std::int64_t low = bound;
        std::int64_t high = bound;
        for (std::uint64_t step = 1;; step = step > distance / 2 ? distance : step * 2) {
            high = step >= distance ? LastKey : std::int64_t(std::uint64_t(bound) + step);
            if (!stillSearching(high)) {
                keysLeft = false;
                return 0;
            }
            if (readsFrom(high))
                break;
            if (high == LastKey) {
                keysLeft = false;
                return std::numeric_limits<std::uint64_t>::max();
            }
            low = high;
        }
        while (std::uint64_t(high) - std::uint64_t(low) > 1) {
            const auto middle =
                std::int64_t(std::uint64_t(low) + (std::uint64_t(high) - std::uint64_t(low)) / 2);
            if (!stillSearching(middle)) {
                keysLeft = false;
                return 0;
            }
            if (readsFrom(middle))
                high = middle;
            else
                low = middle;
        }
        const std::uint64_t run = std::uint64_t(high) - std::uint64_t(bound);
        bound = high;
        return run;
    };
    // Copies the current row of the statement; false (with the error) when the new file
    // refuses it.
    QString error;
    const auto copyRow = [&](sqlite3_stmt* from) {
        for (int i = 0; i < copiedColumns; ++i)
            BindColumn(d, from, i + (copyRowID ? 0 : firstValue), insert.Get(), i + 1, utf16);
        const int written = d.sqlite3_step(insert.Get());
        insert.Reset();
        if (written != SQLITE_DONE) {
            error = d.sqlite3drv_get_error_msg(Dest.Handle(), written);
            return false;
        }
        ++copied;
        if (copied % ReportEvery == 0) {
            DoMessage(QStringLiteral("\bCopied %1 records.").arg(copied));
            DoProgress(copied - reported);
            reported = copied;
        }
        return true;
    };
    const auto reportSkip = [&] {
        ++skipped;
        ++position;
        DoMessage(QStringLiteral("Skipped record %1: %2").arg(position).arg(error));
        DoMessage(QStringLiteral(" "));
    };
    // Past a damaged page a table without rowid has no key to aim at: what lies behind
    // the damage is read from the other end of the key order, down to the first failure.
    const auto copyFromTheTop = [&] {
        TStatement top(Source, QStringLiteral("select ") + selected + from +
                                   (lastKey.empty() ? QString() : afterKey) + QStringLiteral(" order by ") +
                                   keyDescending);
        for (std::size_t i = 0; i < lastKey.size(); ++i)
            BindKeyValue(d, top.Get(), int(i) + 1, lastKey[i]);
        while (!FAborted && d.sqlite3_step(top.Get()) == SQLITE_ROW) {
            if (!copyRow(top.Get()))
                reportSkip();
            else
                ++position;
        }
    };

    const TScopeExit finish([&] {
        if (copied > reported)
            DoProgress(copied - reported);
        FSkippedRecords += skipped;
        DoMessage(QStringLiteral("Records copied: %1, skipped: %2").arg(copied).arg(skipped));
    });
    DoMessage(QStringLiteral(" "));
    while (!FAborted && keysLeft) {
        TStatement& reading = byKeyValues && lastKey.empty() ? *first : select;
        reading.Reset();
        if (byRowID) {
            reading.Bind(1, bound);
            reading.Bind(2, window);
        } else if (byKeyValues) {
            for (std::size_t i = 0; i < lastKey.size(); ++i)
                BindKeyValue(d, reading.Get(), int(i) + 1, lastKey[i]);
            reading.Bind(int(lastKey.size()) + 1, window);
        } else {
            reading.Bind(1, window);
            reading.Bind(2, position);
        }
        int read = 0;
        bool failed = false;
        bool failedOnInsert = false;
        std::int64_t failedKey = 0;
        std::vector<TKeyValue> failedRowKey;
        for (;;) {
            const int rc = d.sqlite3_step(reading.Get());
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW) {
                failed = true;
                error = d.sqlite3drv_get_error_msg(Source.Handle(), rc);
                break;
            }
            ++read;
            const std::int64_t key = byRowID ? d.sqlite3_column_int64(reading.Get(), 0) : 0;
            std::vector<TKeyValue> rowKey;
            for (const int column : keyColumns)
                rowKey.push_back(ReadKeyValue(d, reading.Get(), column));
            if (!copyRow(reading.Get())) {
                failed = failedOnInsert = true;
                failedKey = key;
                failedRowKey = std::move(rowKey);
                break;
            }
            ++position;
            skipRun = 0;
            if (byRowID) {
                keysLeft = key != LastKey;
                bound = key + (keysLeft ? 1 : 0);
            } else if (byKeyValues) {
                lastKey = std::move(rowKey);
            }
            if (FAborted || !keysLeft)
                break;
        }
        reading.Reset();
        if (FAborted)
            break;
        if (!failed) {
            ++cleanWindows;
            if (read < window)
                break;
        } else {
            cleanWindows = 0;
            if (window >= WindowDivisor) {
                window /= WindowDivisor;
            } else if (byKeyValues) {
                // The refused row's key is known, so reading goes on after it; an
                // unreadable one ends the reading in key order.
                reportSkip();
                if (!failedOnInsert) {
                    copyFromTheTop();
                    break;
                }
                lastKey = std::move(failedRowKey);
            } else {
                std::uint64_t run = 1;
                if (byRowID && failedOnInsert) {
                    keysLeft = failedKey != LastKey;
                    bound = keysLeft ? failedKey + 1 : LastKey;
                } else if (byRowID) {
                    run = skipUnreadable();
                }
                const std::uint64_t counted = run <= WidestCountedGap ? run : 1;
                for (std::uint64_t i = 0; i < counted && !FAborted; ++i)
                    reportSkip();
                if (!byRowID && ++skipRun >= OffsetSkipRunLimit)
                    break;
            }
        }
        if (cleanWindows >= CleanWindowsToGrow && window < LargestWindow)
            window *= WindowDivisor;
    }
}
