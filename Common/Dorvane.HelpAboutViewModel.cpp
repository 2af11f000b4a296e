/*
 * Supplies the about box with its title and version line, both first filled in the constructor
 * from localized texts and the running program's file version.
 */
#include "Dorvane.HelpAboutViewModel.h"

#include "Kiv.Localization.h"
#include "Kiv.System.Version.h"

#include <QCoreApplication>

TDorvaneHelpAboutViewModel::TDorvaneHelpAboutViewModel()
{
    SetTitle(LocalizedLoadResString(QStringLiteral("Kestrin Edition")));
    // Written to the field directly, so construction announces no change of Version.
    FVersion = VersionLine(GetVersionInfo(QCoreApplication::applicationFilePath())->FileVersion());
}

TDorvaneHelpAboutViewModel::~TDorvaneHelpAboutViewModel() = default;

QString TDorvaneHelpAboutViewModel::VersionLine(const QString& fileVersion)
{
    const QString version = fileVersion.isEmpty() ? QStringLiteral("5.3 (debug)") : fileVersion;
    return LocalizedLoadResString(QStringLiteral("Version")) + QStringLiteral(": ") + version +
           QStringLiteral(" (x64)");
}

void TDorvaneHelpAboutViewModel::SetVersion(const QString& value)
{
    if (value == FVersion)
        return;
    FVersion = value;
    NotifyPropertyChanged(QStringLiteral("Version"));
}

void TDorvaneHelpAboutViewModel::Execute()
{
    if (FOnExecute.Assigned())
        FOnExecute(this);
}

// With the model itself as the context, the queued call is dropped if the model is destroyed
// before the event loop reaches it.
void TDorvaneHelpAboutViewModel::ViewClose(TObject*)
{
    // Freed once the close that called this has returned.
    QMetaObject::invokeMethod(
        this, [this] { Free(); }, Qt::QueuedConnection);
}
