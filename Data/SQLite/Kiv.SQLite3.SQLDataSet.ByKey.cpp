// Completing a value the window load kept short, by the row's key.
#include "Kiv.SQLite3.SQLDataSet.h"

void TDLSQLDataSet::CompleteByKey(TField* field)
{
    if (FDatabase && field)
        FDatabase->LoadField(*this, *field);
}
