/*
 * Serves folder requests through a replaceable runner, falling back to Qt's directory dialog when
 * the installed one is empty.
 */
#include "Kiv.FolderDialog.h"

#include "Kiv.UI.Dialogs.Intf.h"
#include "Kiv.UI.FormPlacement.h"

#include <QFileDialog>

#include <utility>

namespace {

TFolderDialogRunner& InstalledRunner()
{
    static TFolderDialogRunner runner;
    return runner;
}

QString RunQtFolderDialog(const QString& title, const QString& start)
{
    return QFileDialog::getExistingDirectory(ApplicationMainForm(), title, start, QFileDialog::ShowDirsOnly);
}

} // namespace

TFolderDialogRunner SetFolderDialogRunner(TFolderDialogRunner runner)
{
    return std::exchange(InstalledRunner(), std::move(runner));
}

bool BrowseForFolderDialog(const QString& title, QString& directory)
{
    // Empties directory before the dialog runs, so a cancel leaves it empty, while start keeps the
    // folder to preselect.
    const QString start = std::exchange(directory, QString());
    // A copy, so replacing the installed runner during the call does not destroy the one running.
    const TFolderDialogRunner runner =
        InstalledRunner() ? InstalledRunner() : TFolderDialogRunner(&RunQtFolderDialog);
    const QString chosen = runner(title, start);
    if (chosen.isEmpty())
        return false;
    directory = chosen;
    return true;
}

void InitializeFolderDialog()
{
    SetBrowseForFolderHandler(&BrowseForFolderDialog);
}

void FinalizeFolderDialog()
{
    SetBrowseForFolderHandler({});
}
