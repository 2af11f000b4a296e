// The pragmas a connection offers for reading and writing per schema, with their kinds
// and offered values, and the three parameters fixed when a database file is created.
#pragma once

#include "Kiv.System.SysUtils.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

class TDLSQLiteDatabase;

enum TPragmaType : std::uint8_t
{
    ptBoolean,
    ptEnum,
    ptInteger,
    ptString,
    ptList
};

enum TPragmaFlag : std::uint8_t
{
    pfRead = 1,
    pfWrite = 2
};
using TPragmaFlags = std::uint8_t;

enum TPragmaCategory : std::uint8_t
{
    pcLibrary,
    pcDatabase
};

class TSQLitePragmaOptions;

// One pragma of the catalogue. The connection's thread only.
class TSQLitePragmaOption
{
public:
    using TOfferedValue = std::variant<int, const char*>;

    // Values are stored as texts; a ptBoolean entry without values offers "off", "on".
    TSQLitePragmaOption(TSQLitePragmaOptions* Owner, const QString& Name, TPragmaFlags Flags,
                        TPragmaType PragmaType, TPragmaCategory PragmaCategory,
                        const std::vector<TOfferedValue>& Values);

    [[nodiscard]] const QString& Name() const noexcept { return FName; }
    [[nodiscard]] TPragmaType PragmaType() const noexcept { return FPragmaType; }
    [[nodiscard]] const QStringList& Values() const noexcept { return FValues; }
    [[nodiscard]] TPragmaFlags Flags() const noexcept { return FFlags; }
    [[nodiscard]] TPragmaCategory PragmaCategory() const noexcept { return FPragmaCategory; }
    [[nodiscard]] TSQLitePragmaOptions* Owner() const noexcept { return FOwner; }

    // The value for the schema Database (empty: the connection's default), offered
    // values named by their number; empty on a closed connection (a list pragma raises
    // "Database not connected." there).
    [[nodiscard]] QString GetValue(const QString& Database) const;
    // Runs exactly one statement "pragma <ref> = "<value>"" with inner double quotes
    // doubled, so the value stays one token; raises the engine's error.
    void SetValue(const QString& Database, const QString& Value) const;

private:
    [[nodiscard]] QString Reference(const QString& Database) const;
    [[nodiscard]] TDLSQLiteDatabase& Database() const;

    TSQLitePragmaOptions* FOwner; // not owned
    QString FName;
    TPragmaType FPragmaType;
    QStringList FValues;
    TPragmaFlags FFlags;
    TPragmaCategory FPragmaCategory;
};

// The 42 pragmas, built once per connection. Owns its entries.
class TSQLitePragmaOptions
{
public:
    explicit TSQLitePragmaOptions(TDLSQLiteDatabase* Database);

    [[nodiscard]] int Count() const noexcept { return int(FItems.size()); }
    // Throws EArgumentOutOfRange outside 0 .. Count() - 1.
    [[nodiscard]] TSQLitePragmaOption& Items(int index) const;
    // The entry of that name, ASCII letters without case; null when absent.
    [[nodiscard]] TSQLitePragmaOption* GetByName(const QString& Name) const;
    [[nodiscard]] TDLSQLiteDatabase* Database() const noexcept { return FDatabase; }

private:
    TDLSQLiteDatabase* FDatabase; // not owned: the connection owns the catalogue
    std::vector<std::unique_ptr<TSQLitePragmaOption>> FItems;
};

// An index outside a list's range.
class EArgumentOutOfRange : public Exception
{
public:
    using Exception::Exception;
};

// auto_vacuum, page size and text encoding of the connection's main database. Reads
// give 0 or empty on a closed connection; writes need an open one.
class TSQLiteDatabaseParams
{
public:
    explicit TSQLiteDatabaseParams(TDLSQLiteDatabase* Owner) : FOwner(Owner) {}

    [[nodiscard]] int AutoVacuum() const;
    void SetAutoVacuum(int value);
    [[nodiscard]] int PageSize() const;
    void SetPageSize(int value);
    [[nodiscard]] QString Encoding() const;
    void SetEncoding(const QString& value);

private:
    [[nodiscard]] int IntegerValue(const QString& SQL) const;

    TDLSQLiteDatabase* FOwner; // not owned
};
