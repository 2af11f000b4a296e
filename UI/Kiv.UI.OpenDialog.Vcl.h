// The file dialog service on Qt: each request gets its own dialog state, shown through a
// replaceable runner (Qt's file dialog by default), with the program's own overwrite
// question instead of the toolkit's.
#pragma once

#include "Kiv.UI.OpenDialog.Intf.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// What a file dialog shows, and after a run what the user chose.
struct TFileDialogState
{
    bool IsSaveDialog = false;
    QString DefaultExt;
    TKivFileName FileName;
    QString Filter;
    int FilterIndex = 1; // 1-based, as the filter text counts its pairs
    QString InitialDir;
    TOpenOptions Options;
    TOpenOptionsEx OptionsEx;
    QString Title;
};

// Shows the dialog for state. True when the user chose a name, which the runner writes
// to state.FileName (and the chosen filter to FilterIndex); false when cancelled.
using TFileDialogRunner = std::function<bool(TFileDialogState& state)>;

// Installs runner (empty: Qt's file dialog) and answers the one it replaces. Main thread.
TFileDialogRunner SetFileDialogRunner(TFileDialogRunner runner);

// The filter text "desc|a;b|desc2|c" as Qt's name filters "desc (a b)", "desc2 (c)";
// "*.*" becomes "*", which on Linux also matches names without a dot. A description
// without patterns keeps "*".
[[nodiscard]] QStringList FilterToNameFilters(const QString& filter);

// Qt's file dialog over the main form: the toolkit never asks about overwriting, the
// default extension is appended to typed names without one.
bool RunQtFileDialog(TFileDialogState& state);

// Main thread. Every property but IsSaveDialog makes the dialog state on first access;
// setting IsSaveDialog afterwards raises EAssertionFailed.
class TOpenDialogVcl : public IOpenDialog
{
public:
    [[nodiscard]] QString GetDefaultExt() const override;
    [[nodiscard]] TKivFileName GetFileName() const override;
    [[nodiscard]] QString GetFilter() const override;
    [[nodiscard]] QString GetInitialDir() const override;
    [[nodiscard]] TOpenOptions GetOptions() const override;
    [[nodiscard]] QString GetTitle() const override;
    void SetDefaultExt(const QString& value) override;
    void SetFileName(const TKivFileName& value) override;
    void SetFilter(const QString& value) override;
    void SetInitialDir(const QString& value) override;
    void SetOptions(TOpenOptions value) override;
    void SetTitle(const QString& value) override;
    [[nodiscard]] bool GetIsSaveDialog() const override { return FIsSaveDialog; }
    void SetIsSaveDialog(bool value) override;
    [[nodiscard]] TOpenOptionsEx GetOptionsEx() const override;
    void SetOptionsEx(TOpenOptionsEx value) override;
    // Runs the dialog. A save dialog with ofOverwritePrompt asks "Overwrite existing
    // file?" for a chosen name that exists (through links) and shows the dialog again,
    // with that name, unless the answer is Yes. ofOverwritePrompt is back in Options
    // afterwards, also when the runner raises.
    [[nodiscard]] bool Execute() override;

private:
    [[nodiscard]] TFileDialogState& Inner() const;

    bool FIsSaveDialog = false;
    mutable std::optional<TFileDialogState> FOpenDialog; // made on first use
};

// Module step: registers the factory that gives every request a new TOpenDialogVcl.
void InitializeOpenDialogVcl();
