// The dataset over one table or view: it writes its own SELECT from the table name, the
// chosen order, a master row, the filter and a row limit, and creates, empties and drops
// its table. The text builders below are what the dataset's statement is made of; they
// take no dataset state, so each piece can be checked on its own. Main thread.
#pragma once

#include "Kiv.Data.DataSet.h"
#include "Kiv.Data.FieldDefs.h"

#include "Kiv.System.Variants.h"

#include <QString>

#include <functional>

class TDLSQLiteDatabase;
class TField;

// --- Statement pieces ------------------------------------------------------------------

// The ORDER BY list of fieldNames (";"-separated, items trimmed, quotes protect): each name
// quoted, joined by ", ", followed by " DESC" when descFields names it (letter case of
// ASCII letters ignored). Empty for an empty list.
[[nodiscard]] QString IndexFieldsOrderText(const QString& fieldNames, const QString& descFields = QString());

// One term of a master-detail condition: "(" quoted detail " IS NULL " ")" when the master
// field is NULL, else "(" quoted detail " = " literal ")". The literal is the master's
// stored value as the engine reads it back (digits, a float, an x'..' blob, a string
// literal with inner quotes doubled), so detail columns of any affinity match; a type with
// no literal form falls back to its text in single quotes.
[[nodiscard]] QString MasterDetailTerm(const QString& detailField, TField* masterField);

// "\r\n LIMIT <offset>, <limit> " when limit >= 0 or offset > 0, else empty: a limit of -1
// with an offset leaves the rows unlimited.
[[nodiscard]] QString LimitClauseText(int offset, int limit);

// The table dataset's statement from its pieces: the base SELECT; the master condition
// (its terms, " WHERE " before the first and " AND " before the others); the filter
// condition after it on a new line (as "\r\n AND (...)", or "\r\n WHERE ..." alone); the
// order on a new line as "\r\n ORDER BY ..."; then the limit clause.
[[nodiscard]] QString JoinTableSelectText(const QString& baseSQL, const QStringList& masterTerms,
                                          const QString& filterCondition, const QString& order,
                                          const QString& limitClause);

// The CREATE TABLE statement of the definitions, followed by one CREATE [UNIQUE] INDEX per
// index definition that is not the primary one; each statement ends with ";". The first
// primary definition becomes the table's PRIMARY KEY. tableName may carry a schema
// ("main" when it has none). A definition named rowid, _rowid_ or oid is left out unless
// hasFieldObject(name) says the dataset shows a real column of that name. Index columns
// get COLLATE NOCASE when the definition's CaseInsFields names them and DESC when its
// DescFields does. A field definition's scale is written only when it is above 0 (the
// SQL datasets' definitions start at -1 for "no scale"). Raises nothing itself.
[[nodiscard]] QString CreateTableScript(const TDLSQLiteDatabase& db, const QString& tableName,
                                        const TFieldDefs& fieldDefs, const TIndexDefs& indexDefs,
                                        bool withoutRowID, bool strict,
                                        const std::function<bool(const QString&)>& hasFieldObject);

// --- Searching through the engine ---------------------------------------------------------

// An SQL condition that every row holds whose field would compare equal to value in a record
// search (Locate, Lookup), or empty when the engine cannot tell. The condition may hold for
// rows that do not match (a stored class other than the field's, a text longer than the
// field reads), never the other way round, so "no row holds it" means "no record matches".
// Answered for 64-bit integer fields searched with an integer, wide text fields searched
// with a text, and NULL; storedAsInteger says the column always holds integers (the rowid
// and its alias), which keeps the condition a plain key lookup.
[[nodiscard]] QString LocateCandidateCondition(const TField& field, const TVariant& value,
                                               TLocateOptions options, bool storedAsInteger);
