// Completing a value the window load kept short, by the row's key. Until the connection
// reads single fields by key, a short value stays as the window loaded it.
#include "Kiv.SQLite3.SQLDataSet.h"

void TDLSQLDataSet::CompleteByKey(TField*) {}
