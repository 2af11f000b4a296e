// The writing side's steps of opening an SQL dataset: the hidden rowid columns, where the
// result columns come from, the key and whether the rows can be written back. Until they
// are there, every statement opens read-only and without result-column origins.
#include "Kiv.SQLite3.SQLDataSet.h"

void TDLSQLDataSet::AddRowIdAliases(QString&) {}

void TDLSQLDataSet::GetFieldInfoFromSQL(const QString&) {}

void TDLSQLDataSet::DetermineKeyFields()
{
    SetKeyFieldNames(QString());
    SetOriginKeyFieldNames(QString());
    FInternalTableName.clear();
}

void TDLSQLDataSet::TestModifiability()
{
    FCannotModifyReason =
        QStringLiteral("The rows cannot be told apart, so there is no way to say which one to update.");
    SetCanModify(false);
}
