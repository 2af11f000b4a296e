// Shows a result as plain text in a text box: the table or record layout of the data
// tools, written whole before the box changes. Main thread only.
#pragma once

#include "Dorvane.DataTools.h"

class QPlainTextEdit;

// Fills RichEdit with the result's text, caret at the start. Errors reading the values
// reach the caller with the busy cursor ended and the box's previous text kept.
void ShowResultsAsText(TDataSet* DataSet, QPlainTextEdit* RichEdit, std::int64_t Limit,
                       const TDataToolsProgress& Progress, bool ByRecords);
