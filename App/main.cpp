// Entry point: module start-up in layer order, the main window, the message loop,
// and module finalization in reverse.
#include "Dorvane.MainView.h"
#include "Dorvane.MainViewModel.h"
#include "Dorvane.ProgramModules.h"
#include "Dorvane.Skins.h"
#include "Dorvane.SplashScreen.h"
#include "Dorvane.TreeViewAdapter.SQLiteMetadata.h"
#include "Dorvane.Watchdog.h"
#include "Dorvane.WindowReport.h"
#include "Kiv.Data.ExceptionDisplay.h"
#include "Kiv.System.DiagnosticsPurge.h"
#include "Kiv.System.HeapProbe.h"
#include "Kiv.System.SysUtils.h"
#include "Kiv.UI.Dialogs.Intf.h"
#include "Kiv.UI.ViewFactory.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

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

    // What escapes a command or an open is shown to the user, and the program goes on.
    SetApplicationExceptionHandler(
        [](std::exception_ptr error) { ShowMessageDialog(ExceptionText(error), mtError, {mbOK}, 0); });

    // The window frees its model when it closes.
    TOwned<TViewModel> mainViewModel;
    QObject* mainView = nullptr;
    CreateViewModelAndView(&TDorvaneMainViewModel::staticMetaObject, mainViewModel, mainView);
    TViewModel* viewModel = mainViewModel.release();
    auto* form = qobject_cast<QWidget*>(mainView);
    auto* panel = form ? form->findChild<TDorvaneMainViewPanel*>() : nullptr;

    // For tests of the whole program: describe the first settled window, then close; or,
    // asked for steps, describe it each time it settles after input and leave it open.
    const QString report = qEnvironmentVariable(WindowReportVariable);
    if (!report.isEmpty() && panel) {
        QPointer<QObject> adapter = viewModel->property("TreeViewAdapter").value<QObject*>();
        auto counting = [adapter] {
            auto* tree = dynamic_cast<TTreeViewAdapterSQLiteMetadata*>(adapter.data());
            return tree && tree->RecordCounter().PendingRequests() > 0;
        };
        if (qEnvironmentVariableIsEmpty(WindowReportStepsVariable))
            ScheduleWindowReport(panel, report, counting);
        else
            ScheduleNumberedWindowReports(panel, report, counting);
    }
    QMetaObject::invokeMethod(viewModel, "Execute");
    // For tests of the whole program: close normally as soon as the loop runs.
    if (QApplication::arguments().contains(QStringLiteral("--quit-when-started")))
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    const int rc = QApplication::exec();

    modules.FinalizeAll();
    return rc;
}
