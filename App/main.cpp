// Entry point: module start-up in layer order, the main window, the message loop,
// and module finalization in reverse.
#include "Dorvane.ProgramModules.h"
#include "Dorvane.Skins.h"
#include "Dorvane.SplashScreen.h"
#include "Dorvane.Watchdog.h"
#include "Kiv.System.DiagnosticsPurge.h"
#include "Kiv.System.HeapProbe.h"
#include "Kiv.System.SysUtils.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dorvane"));

    TModuleRunner modules;
    if (!StartProgramModules(modules))
        return 1;

    PurgeDiagnostics();
    StartWatchdog();
    // Its findings go to the run log; the program starts either way.
    RunHeapProbeSelfTestIfAsked();
    // The chosen skin before any window exists, then the splash (hidden until the main
    // model knows this instance stays; "-ns" leaves it out).
    ApplyThemeAtStartup();
    PrepareSplashScreen(QApplication::arguments());

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Dorvane"));
    window.resize(1024, 768);
    window.show();
    // For tests of the whole program: close normally as soon as the loop runs.
    if (QApplication::arguments().contains(QStringLiteral("--quit-when-started")))
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    const int rc = QApplication::exec();

    modules.FinalizeAll();
    return rc;
}
