// The folder picker behind BrowseForFolder: Qt's directory dialog, showing only folders,
// with the caller's folder preselected; the dialog itself is replaceable for tests.
#pragma once

#include <QString>

#include <functional>

// Shows a folder dialog titled title that starts at start. The chosen folder's path, or
// an empty text when cancelled.
using TFolderDialogRunner = std::function<QString(const QString& title, const QString& start)>;

// Installs runner (empty: Qt's directory dialog) and answers the one it replaces. Main thread.
TFolderDialogRunner SetFolderDialogRunner(TFolderDialogRunner runner);

// In: directory = the folder to preselect (may be empty). True with directory = the
// chosen folder; false when cancelled, with directory emptied.
bool BrowseForFolderDialog(const QString& title, QString& directory);

// Module steps: install and remove the folder dialog as the folder service.
void InitializeFolderDialog();
void FinalizeFolderDialog();
