// The splash copy of the about box, visible while the program starts: prepared by the
// main block, shown once this process is the instance that stays, closed by the main
// window's timer, by a key prompt, or as soon as any modal window opens. Main thread.
#pragma once

#include <QObject>
#include <QStringList>

class QWidget;

// The guard that closes the splash before a modal window shows: an application-wide event
// filter watching for the first show of any modal window.
class TSplashModalGuard : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Nothing when an argument after the program's name is "-ns" in any letter case; else the
// about box's form made hidden and stay-on-top, centred on the monitor of the main
// window's stored placement (when there is one), with the modal guard installed.
void PrepareSplashScreen(const QStringList& arguments);
// Shows the prepared splash, paints it once and freezes its painting.
void ShowSplashScreen();
// Removes the guard and frees the splash; then a start-up slower than 14 seconds is
// logged. A second call, or one without a splash, does nothing.
void CloseSplashScreen();
// The splash form, null when none is prepared.
[[nodiscard]] QWidget* SplashScreenForm();
[[nodiscard]] bool SplashModalGuardInstalled();

// Module steps: finalization closes a splash still open and frees the guard.
void InitializeSplashScreen();
void FinalizeSplashScreen();
