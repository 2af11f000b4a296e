// Counting the rows of an SQL dataset in the background. Until the counting thread is
// there, a dataset whose count is not known learns it from the end of the result, from
// the keyset pager or from a synchronous count.
#include "Kiv.SQLite3.SQLDataSet.h"

void TDLSQLDataSet::StartBackgroundCount(const QString&) {}

void TDLSQLDataSet::StopBackgroundCount()
{
    FCountMailbox.reset();
    FCountingSQL.clear();
}
