/*
 * Renders the data set into a list of lines and only then replaces the text box's content in one
 * step.
 */
#include "Dorvane.DataTools.Vcl.h"

#include "Kiv.UI.Tools.Vcl.h"

#include "Kiv.System.ScopeExit.h"

#include <QPlainTextEdit>
#include <QTextCursor>

void ShowResultsAsText(TDataSet* DataSet, QPlainTextEdit* RichEdit, std::int64_t Limit,
                       const TDataToolsProgress& Progress, bool ByRecords)
{
    BeginBusyCursor();
    const TScopeExit restore([]() noexcept { EndBusyCursor(); });
    QStringList lines;
    WriteResultsAsText(DataSet, lines, Limit, Progress, ByRecords);
    RichEdit->setUpdatesEnabled(false);
    // Guards run in reverse order, so repainting is back on before the busy cursor ends.
    const TScopeExit resume([RichEdit]() noexcept { RichEdit->setUpdatesEnabled(true); });
    RichEdit->setPlainText(lines.join(u'\n'));
    QTextCursor cursor = RichEdit->textCursor();
    cursor.movePosition(QTextCursor::Start);
    RichEdit->setTextCursor(cursor);
}
