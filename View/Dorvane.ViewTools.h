// Small routines the main window and the workspace views share: a file path shortened
// with "..." to fit a label, the status caption and hint of a result grid, the bar manager
// of a window, control margins, and a grid's column sorting pushed into its SQL dataset.
// Main thread; none keeps state.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;
class QWidget;
class TDataSet;
class TKivDBGridDX;
class TViewModel;

// The parts of text between separators, in order; a trailing separator gives an empty
// last part.
void SplitBySeparator(const QString& text, const QString& separator, QStringList& parts);

// The width of a text in pixels.
using TTextWidthFunction = std::function<int(const QString& text)>;

// path unchanged when it fits maximum; else the file name behind "..." and as many whole
// folders as fit: mode 0 keeps those nearest the file, mode 1 those nearest the root (a
// drive such as "C:" stays in front); the file name alone when even "..." does not fit.
[[nodiscard]] QString ShortenPath(const QString& path, const QString& separator,
                                  const TTextWidthFunction& width, int maximum, int mode);
// ShortenPath with "/" in font's measure, mode 0.
[[nodiscard]] QString ShortenPathForLabel(const QString& path, int maximum, const QFont& font);

// Writes the caption ("editable" or "read-only", then the scrolling kind, joined by " · ")
// to control when it differs and the matching paragraphs as its hint; a closed or missing
// dataset clears both. Nothing without a control.
void DataSetStatusHint(QWidget* control, TDataSet* dataSet);

// The object named "BarManager" of the control's window, or of the active window when
// there is no control; null when there is none.
[[nodiscard]] QObject* FindBarManager(QWidget* control);

// Margins around a control in its dock layout; negative values raise ERangeError.
void ApplyControlMargins(QWidget* control, int left, int top, int right, int bottom);

// Reloads the grid's SQL dataset in the grid's column order and clears the selection;
// when that fails the sort marks and the order clause are dropped, silently.
void ApplyGridSortToDataSet(TKivDBGridDX* grid);

// What the tab factories bind to. The container's caption property: "Caption" when it
// publishes one, else the window title a tab widget shows.
[[nodiscard]] QString ContainerCaptionProperty(const QObject* container);
// The application's settings object, whose published properties the views take; null
// when no settings service is registered.
[[nodiscard]] QObject* UISettingsObject();
// The main view model's open-database list (its "MetadataList" property), or null.
[[nodiscard]] QObject* MainMetadataList(const TViewModel* mainViewModel);
// The bindings every tab's view starts with: the model's title names the tab, and the
// view's selection and the model's follow each other. Raises when the binding modules
// have not started.
void BindTabBasics(QObject* model, QWidget* container, QObject* view);
