#include "Kiv.SQLite3.PragmaOptions.h"

#include "Kiv.SQLite3.Database.h"

#include "Kiv.Data.Identifier.h"

namespace {

// One catalogue row; a null values list stands for "none offered".
struct TPragmaRow
{
    const char* Name;
    TPragmaFlags Flags;
    TPragmaType Type;
    TPragmaCategory Category;
    std::vector<TSQLitePragmaOption::TOfferedValue> Values;
};

constexpr TPragmaFlags RW = pfRead | pfWrite;
constexpr TPragmaFlags RO = pfRead;

// Blanks around the number are allowed; empty text, other text and numbers beyond int give 0, so "
// 4096 " is 4096 and "abc" is 0.
int IntegerOrZero(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

} // namespace

TSQLitePragmaOption::TSQLitePragmaOption(TSQLitePragmaOptions* Owner, const QString& Name, TPragmaFlags Flags,
                                         TPragmaType PragmaType, TPragmaCategory PragmaCategory,
                                         const std::vector<TOfferedValue>& Values)
    : FOwner(Owner), FName(Name), FPragmaType(PragmaType), FFlags(Flags), FPragmaCategory(PragmaCategory)
{
    // Numbers and words end up as texts alike, 512 as "512", so GetValue can compare the engine's
    // answer with them directly.
    for (const TOfferedValue& value : Values) {
        if (const int* number = std::get_if<int>(&value))
            FValues.append(QString::number(*number));
        else
            FValues.append(QString::fromLatin1(std::get<const char*>(value)));
    }
    // "off" must stay at position 0 and "on" at 1: GetValue uses the engine's 0 or 1 as an index
    // into this list.
    if (FValues.isEmpty() && FPragmaType == ptBoolean)
        FValues = QStringList{QStringLiteral("off"), QStringLiteral("on")};
}

// Dereferenced without a test, so the catalogue must have been built with a connection.
TDLSQLiteDatabase& TSQLitePragmaOption::Database() const
{
    return *FOwner->Database();
}

QString TSQLitePragmaOption::Reference(const QString& Database) const
{
    if (Database.isEmpty())
        return FName;
    return QuoteIdentifier(Database) + u'.' + FName;
}

QString TSQLitePragmaOption::GetValue(const QString& Database) const
{
    // The parameter Database hides the method of the same name, hence the explicit this.
    TDLSQLiteDatabase& db = this->Database();
    const QString reference = Reference(Database);
    if (FPragmaType == ptList) {
        QStringList names;
        // The engine's collation_list rows begin with a sequence number, not the name, so the
        // names are fetched by the connection's own routine.
        if (FName.compare(QLatin1StringView("collation_list"), Qt::CaseInsensitive) == 0) {
            db.GetCollationNames(Database, names);
        } else {
            db.GetColumnValues(QStringLiteral("pragma ") + reference, names, 0);
        }
        // Each name is quoted before joining, so a comma inside a name cannot be mistaken for the
        // separator.
        for (QString& name : names)
            name = QuoteIdentifier(name);
        return names.join(QStringLiteral(", "));
    }
    QString text;
    if (FName.compare(QLatin1StringView("case_sensitive_like"), Qt::CaseInsensitive) == 0)
        text = db.GetStringValue(QStringLiteral("select 'a' not like 'A';"));
    else
        text = db.GetStringValue(QStringLiteral("pragma ") + reference);
    // An answer that is itself an offered value is returned as it is, so a page size of 4096 is
    // never taken for an index. Otherwise a number picks by position: auto_vacuum 1 gives "full".
    // A number past the list stays a number: synchronous offers three words, so 3 is returned as
    // "3".
    if (!FValues.isEmpty() && !FValues.contains(text, Qt::CaseInsensitive)) {
        bool ok = false;
        const int index = text.toInt(&ok);
        if (ok && index >= 0 && index < FValues.size())
            return FValues.at(index);
    }
    return text;
}

// Neither the flags nor the offered values are consulted here; the engine decides what it accepts.
void TSQLitePragmaOption::SetValue(const QString& Database, const QString& Value) const
{
    this->Database().ExecutePragmaAssignment(Reference(Database), Value);
}

// Each entry keeps a pointer to this object as its owner, so the catalogue must stay at its
// address while entries are in use.
TSQLitePragmaOptions::TSQLitePragmaOptions(TDLSQLiteDatabase* Database) : FDatabase(Database)
{
    // The table is built once per process and copied into each catalogue. Where the engine answers
    // with a number, the words must stand in the order of those numbers, from 0 up: temp_store 2
    // is "memory" because that word comes third.
    static const TPragmaRow Rows[] = {
        {"analysis_limit", RW, ptInteger, pcLibrary, {}},
        {"application_id", RW, ptInteger, pcDatabase, {}},
        {"auto_vacuum", RW, ptEnum, pcDatabase, {"none", "full", "incremental"}},
        {"automatic_index", RW, ptBoolean, pcLibrary, {}},
        {"busy_timeout", RW, ptInteger, pcLibrary, {}},
        {"cache_size", RW, ptInteger, pcDatabase, {}},
        {"cache_spill", RW, ptInteger, pcLibrary, {}},
        {"case_sensitive_like", RW, ptBoolean, pcLibrary, {}},
        {"cell_size_check", RW, ptBoolean, pcLibrary, {}},
        {"checkpoint_fullfsync", RW, ptBoolean, pcLibrary, {}},
        {"collation_list", RO, ptList, pcDatabase, {}},
        {"compile_options", RO, ptList, pcLibrary, {}},
        {"data_version", RO, ptInteger, pcLibrary, {}},
        {"defer_foreign_keys", RW, ptBoolean, pcLibrary, {}},
        {"encoding", RW, ptEnum, pcDatabase, {"UTF-8", "UTF-16", "UTF-16le", "UTF-16be"}},
        {"foreign_keys", RW, ptBoolean, pcLibrary, {}},
        {"freelist_count", RO, ptInteger, pcDatabase, {}},
        {"fullfsync", RW, ptBoolean, pcLibrary, {}},
        {"hard_heap_limit", RW, ptInteger, pcLibrary, {}},
        {"ignore_check_constraints", RW, ptBoolean, pcLibrary, {}},
        {"journal_mode", RW, ptEnum, pcDatabase, {"delete", "truncate", "persist", "memory", "wal", "off"}},
        {"journal_size_limit", RW, ptInteger, pcDatabase, {}},
        {"legacy_alter_table", RW, ptBoolean, pcLibrary, {}},
        {"locking_mode", RW, ptEnum, pcLibrary, {"normal", "exclusive"}},
        {"max_page_count", RW, ptInteger, pcDatabase, {}},
        {"mmap_size", RW, ptInteger, pcDatabase, {}},
        {"page_count", RO, ptInteger, pcDatabase, {}},
        {"page_size", RW, ptInteger, pcDatabase, {512, 1024, 2048, 4096, 8192, 16384, 32768, 65536}},
        {"query_only", RW, ptBoolean, pcLibrary, {}},
        {"read_uncommitted", RW, ptBoolean, pcLibrary, {}},
        {"recursive_triggers", RW, ptBoolean, pcLibrary, {}},
        {"reverse_unordered_selects", RW, ptBoolean, pcLibrary, {}},
        {"schema_version", RW, ptInteger, pcDatabase, {}},
        {"secure_delete", RW, ptEnum, pcLibrary, {"off", "on", "fast"}},
        {"soft_heap_limit", RW, ptInteger, pcLibrary, {}},
        {"synchronous", RW, ptEnum, pcLibrary, {"off", "normal", "full"}},
        {"temp_store", RW, ptEnum, pcLibrary, {"default", "file", "memory"}},
        {"threads", RW, ptInteger, pcLibrary, {}},
        {"trusted_schema", RW, ptBoolean, pcLibrary, {}},
        {"user_version", RW, ptInteger, pcDatabase, {}},
        {"wal_autocheckpoint", RW, ptInteger, pcLibrary, {}},
        {"writable_schema", RW, ptBoolean, pcDatabase, {}},
    };
    for (const TPragmaRow& row : Rows)
        FItems.push_back(std::make_unique<TSQLitePragmaOption>(this, QString::fromLatin1(row.Name), row.Flags,
                                                               row.Type, row.Category, row.Values));
}

// The test for a negative index comes before the cast to an unsigned type, which would turn -1
// into a huge position.
TSQLitePragmaOption& TSQLitePragmaOptions::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw EArgumentOutOfRange(QStringLiteral("Argument out of range"));
    return *FItems[std::size_t(index)];
}

TSQLitePragmaOption* TSQLitePragmaOptions::GetByName(const QString& Name) const
{
    for (const auto& item : FItems)
        if (SameTextAscii(item->Name(), Name))
            return item.get();
    return nullptr;
}

// An empty answer, such as a closed connection gives, becomes 0 through IntegerOrZero.
int TSQLiteDatabaseParams::IntegerValue(const QString& SQL) const
{
    return IntegerOrZero(FOwner->GetStringValue(SQL));
}

int TSQLiteDatabaseParams::AutoVacuum() const
{
    return IntegerValue(QStringLiteral("pragma auto_vacuum"));
}

// The value is the engine's number: 0 for none, 1 for full, 2 for incremental.
void TSQLiteDatabaseParams::SetAutoVacuum(int value)
{
    FOwner->ExecutePragmaAssignment(QStringLiteral("auto_vacuum"), QString::number(value));
}

int TSQLiteDatabaseParams::PageSize() const
{
    return IntegerValue(QStringLiteral("pragma page_size"));
}

// The engine accepts powers of two from 512 to 65536 and ignores other sizes without an error, so
// read PageSize back to learn what holds.
void TSQLiteDatabaseParams::SetPageSize(int value)
{
    FOwner->ExecutePragmaAssignment(QStringLiteral("page_size"), QString::number(value));
}

QString TSQLiteDatabaseParams::Encoding() const
{
    return FOwner->GetStringValue(QStringLiteral("pragma encoding"));
}

void TSQLiteDatabaseParams::SetEncoding(const QString& value)
{
    FOwner->ExecutePragmaAssignment(QStringLiteral("encoding"), value);
}
