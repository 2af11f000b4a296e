/*
 * Builds the about box as a borderless splash window, paints it during start-up and frees it
 * again. Preparing, showing and closing share one state record, and its form pointer tells each
 * step whether there is a splash to work on. Preparing must come first, since showing does nothing
 * without a form. From then until closing, an event filter on the application object closes the
 * splash when another modal window is shown, so that the topmost picture does not cover a dialog.
 */
#include "Dorvane.SplashScreen.h"

#include "Dorvane.HelpAboutView.h"
#include "Dorvane.HelpAboutViewModel.h"

#include "Kiv.Binding.Properties.h"
#include "Kiv.System.Logging.h"
#include "Kiv.System.Services.h"
#include "Kiv.UI.FormPlacement.Intf.h"
#include "Kiv.UI.FormPlacement.h"
#include "Kiv.UI.ViewFactory.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <memory>

namespace {

struct TSplashState
{
    // Turns null by itself when the widget is destroyed elsewhere, so the null checks hold then
    // too.
    QPointer<QWidget> Form;
    std::unique_ptr<TSplashModalGuard> Guard;
    bool HookInstalled = false;
};

TSplashState& State()
{
    static TSplashState state; // main thread only
    return state;
}

// The monitor of the main window's stored normal rectangle, if one is stored and readable.
const QScreen* StoredMainFormScreen()
{
    const auto store = FindService<IPlacementSettings>();
    if (!store)
        return nullptr;
    const QString prefix = QStringLiteral("TDorvaneMainViewModel=");
    for (const QString& line : store->GetPlacements()) {
        if (!line.startsWith(prefix))
            continue;
        try {
            const QRect normal = TextToPlacementRecord(line.mid(prefix.size())).NormalRect();
            QList<QRect> monitors;
            const QList<QScreen*> screens = QGuiApplication::screens();
            for (const QScreen* screen : screens)
                monitors.append(screen->geometry());
            // The rectangles were collected in the order of screens, so the index fits both lists;
            // a negative one means no monitor was found.
            const int index = NearestMonitor(monitors, normal);
            return index >= 0 ? screens.at(index) : nullptr;
        } catch (const Exception&) {
            return nullptr; // a damaged record leaves the view's position
        }
    }
    return nullptr;
}

} // namespace

bool TSplashModalGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        const auto* widget = static_cast<QWidget*>(watched);
        // The splash's own show event must not close it. Closing removes this filter while it runs
        // but keeps the guard object, so the return below still has a live object.
        if (widget->isWindow() && widget->isModal() && widget != State().Form)
            CloseSplashScreen();
    }
    return false;
}

void PrepareSplashScreen(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (arguments.at(i).compare(QLatin1String("-ns"), Qt::CaseInsensitive) == 0)
            return;
    TSplashState& state = State();
    if (state.Form)
        return;
    TOwned<TViewModel> model;
    QObject* view = nullptr;
    CreateViewModelAndView(&TDorvaneHelpAboutViewModel::staticMetaObject, model, view);
    auto* form = qobject_cast<QWidget*>(view);
    // The labels hold their texts now; the model goes, and closing the splash must not
    // reach it.
    if (auto* about = form ? form->findChild<TDorvaneHelpAboutView*>() : nullptr) {
        about->SetOnClose({});
        if (PropertyBinding())
            PropertyBinding()->RemoveBindingsForObject(about);
    }
    if (PropertyBinding())
        PropertyBinding()->RemoveBindingsForObject(model.get());
    model.reset();
    if (!form)
        return;
    form->setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    if (const QScreen* screen = StoredMainFormScreen()) {
        const QRect monitor = screen->geometry();
        // Adding the monitor's left edge keeps this right on a second screen: left 1920, width
        // 1920 and a form 600 wide give 1920 + 660 = 2580.
        form->move(monitor.left() + (monitor.width() - form->width()) / 2,
                   monitor.top() + (monitor.height() - form->height()) / 2);
    }
    state.Form = form;
    if (!state.Guard)
        state.Guard = std::make_unique<TSplashModalGuard>();
    if (!state.HookInstalled && QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(state.Guard.get());
        state.HookInstalled = true;
    }
}

void ShowSplashScreen()
{
    QWidget* form = State().Form;
    if (!form)
        return;
    form->show();
    // One pass for the first paint, without user input; then the picture stays as it is.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    form->repaint();
    form->setUpdatesEnabled(false);
}

void CloseSplashScreen()
{
    TSplashState& state = State();
    if (state.HookInstalled) {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeEventFilter(state.Guard.get());
        state.HookInstalled = false;
    }
    if (!state.Form)
        return;
    QWidget* form = state.Form;
    // Cleared before the form is freed, so a call that comes back in during its destruction finds
    // no splash and returns.
    state.Form = nullptr;
    if (auto* object = dynamic_cast<TObject*>(form))
        object->Free();
    else
        delete form;
    // The limit is a fraction of a day: 14 of 86400 seconds, about 0.000162. Reached only when
    // there was a splash to close.
    TLogging::CheckStartupTime(14.0 / 86400.0);
}

QWidget* SplashScreenForm()
{
    return State().Form;
}

bool SplashModalGuardInstalled()
{
    return State().HookInstalled;
}

void InitializeSplashScreen() {}

void FinalizeSplashScreen()
{
    CloseSplashScreen();
    State().Guard.reset();
}
