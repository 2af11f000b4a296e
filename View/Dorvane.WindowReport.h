// A test hook of the program: a report of what the main window shows, written once the
// window has settled, so an end-to-end run can check it without a screen reader. The
// report is a JSON file (title, the tree's texts with their levels, the header labels,
// the status texts and the tab captions; the rectangles of tree nodes, tabs and menus in
// window coordinates; the current tab's visible grid cells or editor text; the peak
// resident memory) and a picture of the window beside it.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class TDorvaneMainViewPanel;

// The name of the environment variable that asks for the report.
inline constexpr const char* WindowReportVariable = "DORVANE_WINDOW_REPORT";
// Set as well, it asks for numbered reports: one when the window has first settled and one
// each time it settles again after a click or a key; the window then stays open.
inline constexpr const char* WindowReportStepsVariable = "DORVANE_WINDOW_REPORT_STEPS";

// Writes fileName (JSON) and fileName + ".png" (the host form grabbed). Raises
// EInOutError "Cannot write <file>" when either cannot be written. Main thread.
// messages: the texts of message boxes shown meanwhile, in order.
void WriteWindowReport(const TDorvaneMainViewPanel& window, const QString& fileName,
                       const QStringList& messages = {});

// Dismisses a modal dialog that opens meanwhile, keeping its texts for the report. Waits
// until the window has been shown once and busy() has answered false for 200 ms,
// then lets the event queue run one more turn, then writes the report and closes the host form. A
// failure to write is logged and the form is closed all the same. Main thread.
void ScheduleWindowReport(TDorvaneMainViewPanel* window, const QString& fileName, std::function<bool()> busy);

// Writes fileName + "-0" once the window has settled as above, then fileName + "-<n>" (and
// its picture) each time it has settled again after mouse buttons or keys were pressed or
// released; the window is left open for the next input. Main thread.
void ScheduleNumberedWindowReports(TDorvaneMainViewPanel* window, const QString& fileName,
                                   std::function<bool()> busy);

// Whether a tab of the window is still reading or counting its rows.
[[nodiscard]] bool WindowTabsBusy(const TDorvaneMainViewPanel& window);
