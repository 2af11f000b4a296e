// Entry point: module start-up in layer order, the main window, the message loop,
// and module finalization in reverse.
#include "Dorvane.Watchdog.h"
#include "Kiv.Binding.Modules.h"
#include "Kiv.Data.Modules.h"
#include "Kiv.Parser.Modules.h"
#include "Kiv.SQLite.Modules.h"
#include "Kiv.Schema.Modules.h"
#include "Kiv.System.DiagnosticsPurge.h"
#include "Kiv.System.HeapProbe.h"
#include "Kiv.System.Modules.h"
#include "Kiv.System.SysUtils.h"
#include "Kiv.UI.Modules.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dorvane"));

    TModuleRunner modules;
    try {
        // Layer order: each library's modules may use those of the libraries before it.
        modules.Initialize(KivSystemModules());
        modules.Initialize(DlDataSetModules());
        modules.Initialize(DlParserModules());
        modules.Initialize(DlSQLiteModules());
        modules.Initialize(KivBindingModules());
        modules.Initialize(DlSchemaModules());
        modules.Initialize(KivUIModules());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Start-up failed: %s\n", e.what());
        return 1;
    }

    PurgeDiagnostics();
    StartWatchdog();
    // Its findings go to the run log; the program starts either way.
    RunHeapProbeSelfTestIfAsked();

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
