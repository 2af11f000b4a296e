// Statement handles: a script split into statements that a connection prepares and runs
// one at a time, so only one engine statement of a script exists at once.
#pragma once

#include "Kiv.SQLite3.Driver.h"
#include "Kiv.System.SysUtils.h"

#include <QString>
#include <QStringList>

#include <cstdint>

#include <sqlite3.h>

class TDLSQLiteDatabase;
enum TSQLCommand : int;

// What every statement handle answers, whatever engine runs it.
class TSQLHandle : public TObject
{
public:
    // Every statement has been prepared.
    [[nodiscard]] virtual bool Complete() const = 0;
    // The text of the statement prepared last; empty before the first or past the end.
    [[nodiscard]] virtual QString CurrentStatement() const = 0;
    [[nodiscard]] virtual bool Prepared() const = 0;
};

// A script on one connection. Owned by whoever created it; it joins the connection's
// handle list at creation and leaves it when freed. The connection's thread only.
class TSQLiteSQLHandle : public TSQLHandle
{
public:
    // Splits SQL into statements (through the split cache on the main thread).
    TSQLiteSQLHandle(const QString& SQL, TDLSQLiteDatabase* Database);
    ~TSQLiteSQLHandle() override;

    [[nodiscard]] bool Complete() const override { return FNext >= FItems.size(); }
    [[nodiscard]] QString CurrentStatement() const override;
    [[nodiscard]] bool Prepared() const override { return bool(FSQLHandle); }

    [[nodiscard]] sqlite3_stmt* Handle() const noexcept { return FSQLHandle.Get(); }
    [[nodiscard]] const QStringList& Items() const noexcept { return FItems; }
    [[nodiscard]] TDLSQLiteDatabase* Database() const noexcept { return FDatabase; }

    // Rows stepped since the last reset; the record loader counts here.
    [[nodiscard]] std::int64_t LastSteppedRecNo() const noexcept { return FLastSteppedRecNo; }
    void SetLastSteppedRecNo(std::int64_t value) noexcept { FLastSteppedRecNo = value; }

    // Returns the prepared statement to its start (which releases its read lock).
    void Reset() noexcept;
    // Finalizes the prepared statement, ignoring errors. Does nothing without one or
    // once the connection is closed or gone.
    void Finalize() noexcept;
    // Gives a query's prepared statement to the connection for the next compile of the
    // same text, and finalizes anything else.
    void HandOn() noexcept;

private:
    friend class TDLSQLiteDatabase;

    // Called by the connection when it is destroyed: the handle never calls the engine again.
    void Detach() noexcept;
    [[nodiscard]] bool CanCallEngine() const noexcept;

    TDLSQLiteDatabase* FDatabase; // not owned; null once the connection is gone
    QStringList FItems;
    TSQLite3Statement FSQLHandle; // finalized only while the connection is open
    qsizetype FCurrent = -1;
    qsizetype FNext = 0;
    std::int64_t FLastSteppedRecNo = 0;
    // What a statement the connection keeps does, learned from the parser once at its
    // creation, so running it again asks the parser nothing.
    TSQLCommand FKeptCommand{};
};
