// The about box's model: the edition's title and the version line. The same view serves
// as the splash screen, so its host belongs to nobody.
#pragma once

#include "Kiv.UI.ViewModel.h"

#include "Kiv.System.Method.h"

class TDorvaneHelpAboutViewModel : public TViewModel
{
    Q_OBJECT
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
    Q_PROPERTY(QString Version READ Version WRITE SetVersion)
    Q_PROPERTY(TNotifyEvent OnExecute READ OnExecute WRITE SetOnExecute)

public:
    // Title "Kestrin Edition"; Version "Version: " + the program's file version + " (x64)",
    // with "5.3 (debug)" for a build without version information.
    Q_INVOKABLE TDorvaneHelpAboutViewModel();
    ~TDorvaneHelpAboutViewModel() override;

    [[nodiscard]] const QString& Version() const noexcept { return FVersion; }
    // Announces "Version" when the text differs.
    void SetVersion(const QString& value);
    [[nodiscard]] TNotifyEvent OnExecute() const { return FOnExecute; }
    void SetOnExecute(const TNotifyEvent& value) { FOnExecute = value; }

    // The version line for a file version (empty: the debug text).
    [[nodiscard]] static QString VersionLine(const QString& fileVersion);

    [[nodiscard]] bool IsSplashScreen() const override { return true; }
    // Runs OnExecute with this model as sender, when assigned.
    Q_INVOKABLE void Execute();
    // The view closed: the model frees itself once the event that closed it ends, so
    // whoever made it gives up its ownership after Execute.
    Q_INVOKABLE void ViewClose(TObject* sender);

private:
    QString FVersion;
    TNotifyEvent FOnExecute;
};
