// What an open learns of its table, kept for the opens and requeries that follow while the
// schema stays as it was. Reading the schema versions costs one kept statement per
// database; the questions they spare cost a prepared statement each.
#include "Kiv.SQLite3.Database.h"

#include "Kiv.Data.Identifier.h"
#include "Kiv.SQLite3.InfoRecs.h"

#include "Kiv.System.ScopeExit.h"

#include <QScopedValueRollback>

#include <utility>

TDLSQLiteDatabase::TSchemaFactsScope::TSchemaFactsScope(TDLSQLiteDatabase& database,
                                                        const TReadGroup* justLocked)
    : FDatabase(database)
{
    if (FDatabase.FSchemaFactsDepth++ > 0 || !FDatabase.Connected())
        return;
    // A destructor does not run for a constructor that throws (a locked file, say).
    try {
        TSchemaFacts& facts = FDatabase.FSchemaFacts;
        QString fingerprint;
        {
            const QScopedValueRollback holderVersion(FDatabase.FHolderVersionCurrent,
                                                     justLocked && justLocked->Locked() &&
                                                         FDatabase.FReadGroupHeld);
            fingerprint = FDatabase.GetSchemaVersionFingerprint();
        }
        if (fingerprint != facts.Fingerprint || FDatabase.FDatabases != facts.Databases) {
            // Another connection's change shows only here, so the object texts go as well.
            FDatabase.ForgetSchemaFacts();
            FDatabase.FDDLCache.clear();
            // The engine compiles statements against the schema it read last and notices
            // another connection's change only when a statement that reads a table starts:
            // until then a prepared "select *" keeps the old columns, and its first step
            // swaps in the new ones under the fields made for the old. One such statement
            // per database catches up at once; no other connection sees temporary objects.
            for (const QString& entry : std::as_const(FDatabase.FDatabases)) {
                const QString schema = entry.left(entry.indexOf(u'='));
                if (schema.compare(QLatin1StringView("temp"), Qt::CaseInsensitive) == 0)
                    continue;
                TSQLiteSQLHandle& handle = FDatabase.KeptStatement(
                    QStringLiteral("select 1 from %1sqlite_master limit 0")
                        .arg(schema.isEmpty() ? QString() : QuoteIdentifier(schema) + u'.'));
                const TScopeExit reset([&handle]() noexcept { handle.Reset(); });
                FDatabase.StepKeptStatement(handle, nullptr);
            }
            facts.Fingerprint = fingerprint;
            facts.Databases = FDatabase.FDatabases;
        }
    } catch (...) {
        --FDatabase.FSchemaFactsDepth;
        throw;
    }
}

TDLSQLiteDatabase::TSchemaFactsScope::~TSchemaFactsScope()
{
    --FDatabase.FSchemaFactsDepth;
}

void TDLSQLiteDatabase::ForgetSchemaFacts() noexcept
{
    FSchemaFacts = TSchemaFacts();
    // A kept statement would answer for its columns as they were until its next step.
    FSpareStatements.clear();
}

bool TDLSQLiteDatabase::RememberedFlag(const QString& key, const std::function<bool()>& ask)
{
    if (FSchemaFactsDepth == 0)
        return ask();
    const auto found = FSchemaFacts.Flags.constFind(key);
    if (found != FSchemaFacts.Flags.constEnd())
        return *found;
    const bool value = ask();
    FSchemaFacts.Flags.insert(key, value);
    return value;
}

void TDLSQLiteDatabase::RememberedList(const QString& key, QStringList& list,
                                       const std::function<void(QStringList&)>& ask)
{
    if (FSchemaFactsDepth == 0) {
        ask(list);
        return;
    }
    const auto found = FSchemaFacts.Lists.constFind(key);
    if (found != FSchemaFacts.Lists.constEnd()) {
        list.append(*found);
        return;
    }
    QStringList value;
    ask(value);
    FSchemaFacts.Lists.insert(key, value);
    list.append(value);
}

namespace {

// The pragmas that only describe a table or an index, without an argument to set.
bool IsTableFactPragma(const QString& SQL)
{
    if (!SQL.startsWith(QLatin1StringView("pragma "), Qt::CaseInsensitive) || SQL.contains(u'='))
        return false;
    for (const char* name : {"table_info(", "table_xinfo(", "index_list(", "index_info(", "table_list("})
        if (SQL.contains(QLatin1StringView(name), Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

std::shared_ptr<IRecordSet>
TDLSQLiteDatabase::RememberedPragma(const QString& SQL,
                                    const std::function<std::shared_ptr<IRecordSet>()>& ask)
{
    if (FSchemaFactsDepth == 0)
        return ask();
    // Only texts that passed the test below are kept: a kept one needs no second look.
    const auto found = FSchemaFacts.Pragmas.constFind(SQL);
    if (found != FSchemaFacts.Pragmas.constEnd())
        return *found;
    if (!IsTableFactPragma(SQL))
        return ask();
    std::shared_ptr<IRecordSet> rows = ask();
    FSchemaFacts.Pragmas.insert(SQL, rows);
    return rows;
}
