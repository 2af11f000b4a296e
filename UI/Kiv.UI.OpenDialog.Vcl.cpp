/*
 * Collects the settings of one file dialog, shows it through a runner and reads the choice back.
 * The setters write into a state object that Inner() makes on first use; Execute hands that same
 * object to the installed runner, or to RunQtFileDialog when none is installed, and GetFileName
 * then reads the chosen name from it. The runner is shared by the whole process, while the state
 * belongs to one TOpenDialogVcl. The overwrite question is asked after the runner returns, so it
 * also follows a replacement runner.
 */
#include "Kiv.UI.OpenDialog.Vcl.h"

#include "Kiv.Localization.h"
#include "Kiv.UI.Dialogs.Intf.h"
#include "Kiv.UI.FormPlacement.h"

#include "Kiv.System.ScopeExit.h"
#include "Kiv.System.Services.h"

#include <QFileDialog>
#include <QFileInfo>

#include <utility>

namespace {

TFileDialogRunner& InstalledRunner()
{
    static TFileDialogRunner runner;
    return runner;
}

} // namespace

TFileDialogRunner SetFileDialogRunner(TFileDialogRunner runner)
{
    // The old runner comes back to the caller, so a test can install its own and later restore the
    // previous one by passing it in again.
    return std::exchange(InstalledRunner(), std::move(runner));
}

QStringList FilterToNameFilters(const QString& filter)
{
    QStringList result;
    if (filter.isEmpty())
        return result;
    const QStringList parts = filter.split(u'|');
    // Parts come in pairs: "Text|*.txt; *.log|All|*.*" splits into four, so i = 0 gives "Text
    // (*.txt *.log)" and i = 2 gives "All (*)". With an odd count the last description has no
    // partner, and the size test keeps parts[i + 1] in range.
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        QStringList patterns;
        if (i + 1 < parts.size())
            for (const QString& pattern : parts[i + 1].split(u';', Qt::SkipEmptyParts)) {
                const QString trimmed = pattern.trimmed();
                if (!trimmed.isEmpty())
                    patterns.append(trimmed == QStringLiteral("*.*") ? QStringLiteral("*") : trimmed);
            }
        if (patterns.isEmpty())
            patterns.append(QStringLiteral("*"));
        result.append(parts[i].trimmed() + QStringLiteral(" (") + patterns.join(u' ') + u')');
    }
    return result;
}

bool RunQtFileDialog(TFileDialogState& state)
{
    QFileDialog dialog(ApplicationMainForm(), state.Title, state.InitialDir);
    dialog.setAcceptMode(state.IsSaveDialog ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Execute asks about overwriting itself; without this option the user could be asked twice.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (state.IsSaveDialog)
        dialog.setFileMode(QFileDialog::AnyFile);
    else if (state.Options.testFlag(ofAllowMultiSelect))
        dialog.setFileMode(QFileDialog::ExistingFiles);
    else if (state.Options.testFlag(ofFileMustExist))
        dialog.setFileMode(QFileDialog::ExistingFile);
    else
        dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(state.DefaultExt.startsWith(u'.') ? state.DefaultExt.mid(1) : state.DefaultExt);
    const QStringList filters = FilterToNameFilters(state.Filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // FilterIndex 1 means filters[0]; a value outside the list leaves Qt's own selection.
        if (state.FilterIndex >= 1 && state.FilterIndex <= filters.size())
            dialog.selectNameFilter(filters[state.FilterIndex - 1]);
    }
    if (!state.FileName.isEmpty())
        dialog.selectFile(state.FileName);
    // The emptiness test protects constFirst() below, which needs at least one entry. A cancelled
    // run leaves state unchanged.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    state.FileName = dialog.selectedFiles().constFirst();
    // Position 1 is stored as 2, so another run with the same state selects this filter again; a
    // filter that is not found keeps the old index.
    if (const qsizetype index = filters.indexOf(dialog.selectedNameFilter()); index >= 0)
        state.FilterIndex = int(index) + 1;
    return true;
}

TFileDialogState& TOpenDialogVcl::Inner() const
{
    if (!FOpenDialog) {
        FOpenDialog.emplace();
        // Copied once, when the state is made; a later change of FIsSaveDialog would not reach the
        // runner, which is why SetIsSaveDialog asserts.
        FOpenDialog->IsSaveDialog = FIsSaveDialog;
    }
    return *FOpenDialog;
}

QString TOpenDialogVcl::GetDefaultExt() const
{
    return Inner().DefaultExt;
}

TKivFileName TOpenDialogVcl::GetFileName() const
{
    return Inner().FileName;
}

QString TOpenDialogVcl::GetFilter() const
{
    return Inner().Filter;
}

QString TOpenDialogVcl::GetInitialDir() const
{
    return Inner().InitialDir;
}

TOpenOptions TOpenDialogVcl::GetOptions() const
{
    return Inner().Options;
}

QString TOpenDialogVcl::GetTitle() const
{
    return Inner().Title;
}

void TOpenDialogVcl::SetDefaultExt(const QString& value)
{
    Inner().DefaultExt = value;
}

void TOpenDialogVcl::SetFileName(const TKivFileName& value)
{
    Inner().FileName = value;
}

void TOpenDialogVcl::SetFilter(const QString& value)
{
    Inner().Filter = value;
}

void TOpenDialogVcl::SetInitialDir(const QString& value)
{
    Inner().InitialDir = value;
}

void TOpenDialogVcl::SetOptions(TOpenOptions value)
{
    Inner().Options = value;
}

void TOpenDialogVcl::SetTitle(const QString& value)
{
    Inner().Title = value;
}

void TOpenDialogVcl::SetIsSaveDialog(bool value)
{
    Assert(!FOpenDialog.has_value(), QStringLiteral("IsSaveDialog must be set before any other property"),
           "Kiv.UI.OpenDialog.Vcl");
    FIsSaveDialog = value;
}

TOpenOptionsEx TOpenDialogVcl::GetOptionsEx() const
{
    return Inner().OptionsEx;
}

void TOpenDialogVcl::SetOptionsEx(TOpenOptionsEx value)
{
    Inner().OptionsEx = value;
}

bool TOpenDialogVcl::Execute()
{
    TFileDialogState& state = Inner();
    const bool ask = FIsSaveDialog && state.Options.testFlag(ofOverwritePrompt);
    if (ask)
        state.Options.setFlag(ofOverwritePrompt, false);
    const TScopeExit restore([&state, ask]() noexcept {
        if (ask)
            state.Options.setFlag(ofOverwritePrompt, true);
    });
    // A copy, so the callable stays alive if SetFileDialogRunner replaces it while the dialog is
    // open.
    const TFileDialogRunner runner =
        InstalledRunner() ? InstalledRunner() : TFileDialogRunner(&RunQtFileDialog);
    for (;;) {
        if (!runner(state))
            return false;
        if (!ask || !QFileInfo::exists(state.FileName))
            return true;
        // An answer other than mrYes starts another round; the loop ends with a new name, a Yes or
        // a cancelled dialog.
        if (ShowMessageDialog(LocalizedLoadResString(QStringLiteral("Overwrite existing file?")), mtWarning,
                              {mbYes, mbNo}, 0) == mrYes)
            return true;
    }
}

void InitializeOpenDialogVcl()
{
    RegisterServiceFactory(
        std::unique_ptr<TServiceFactory, TObjectDeleter>(new TServiceFactoryOf<TOpenDialogVcl, IOpenDialog>));
}
