// Writes pictures of the bars for review: a window with its main menu and toolbars at
// small and at large icon size, with one item disabled, and an open popup menu. Run it
// under a real display server, for example
//   xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb bars_screenshots DIR
// The pictures go to DIR (the working folder when none is given).
#include "Kiv.UI.DX.h"

#include "FakeSettings.h"

#include "Kiv.Binding.Modules.h"
#include "Kiv.System.Modules.h"
#include "Kiv.UI.Modules.h"
#include "Kiv.UI.Views.Modules.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTimer>

#include <cstdio>
#include <string_view>
#include <vector>

namespace {

// Picks the modules whose names are asked for. The result keeps the order of the list, not that of
// the names, so the start order the list lays down survives. A name that is not in the list adds
// nothing and raises no error.
std::vector<TModuleInit> Chosen(std::span<const TModuleInit> list,
                                std::initializer_list<std::string_view> names)
{
    std::vector<TModuleInit> chosen;
    for (const TModuleInit& module : list)
        for (std::string_view name : names)
            if (name == module.Name)
                chosen.push_back(module);
    return chosen;
}

// Hands out the one settings object it was given instead of making a new one per call, so a change
// made through another shared pointer to that object shows up for whoever holds the service.
class TSettingsFactory : public TServiceFactoryOf<TFakeSettings, IUISettings>
{
public:
    explicit TSettingsFactory(std::shared_ptr<TFakeSettings> settings) : FSettings(std::move(settings)) {}
    [[nodiscard]] std::shared_ptr<IInterface> CreateService() override { return AsInterface(FSettings); }

private:
    std::shared_ptr<TFakeSettings> FSettings;
};

// The actions and menus the pictures are built from. Items refer to their parent and their action
// by name, so a name changed in one place has to change in the other.
struct TModel
{
    TModel()
    {
        Actions.Add(QStringLiteral("acFileNew"), QStringLiteral("&New database"),
                    QStringLiteral("pngFileNew"), TShortCut(scCtrl | 'N'));
        Actions.Add(QStringLiteral("acSave"), QStringLiteral("&Save"), QStringLiteral("pngMid"),
                    TShortCut(scCtrl | 'S'));
        Actions.Add(QStringLiteral("acOpen"), QStringLiteral("&Open..."), QStringLiteral("pngOpen"));
        // The one disabled action. It is used in the Tools menu and on the toolbar.
        Actions.Add(QStringLiteral("acCheckpoint"), QStringLiteral("Checkpoint"), QStringLiteral("pngSave"))
            ->SetEnabled(false);
        // The arguments are name, parent, action and caption. Top entries leave parent and action
        // empty; entries with an action leave the caption empty.
        Main.Add(QStringLiteral("miFile"), {}, {}, QStringLiteral("&File"));
        Main.Add(QStringLiteral("miFileNew"), QStringLiteral("miFile"), QStringLiteral("acFileNew"), {});
        Main.Add(QStringLiteral("miFileOpen"), QStringLiteral("miFile"), QStringLiteral("acOpen"), {});
        Main.AddSeparator(QStringLiteral("miFile"));
        Main.Add(QStringLiteral("miFileSave"), QStringLiteral("miFile"), QStringLiteral("acSave"), {});
        Main.AddSubItem(QStringLiteral("miFileReopen"), QStringLiteral("miFile"), QStringLiteral("&Reopen"));
        Main.Add(QStringLiteral("miTools"), {}, {}, QStringLiteral("&Tools"));
        Main.Add(QStringLiteral("miCheckpoint"), QStringLiteral("miTools"), QStringLiteral("acCheckpoint"),
                 {});
        Bars.Add(QStringLiteral("tbMain"), {}, {}, QStringLiteral("Main"));
        // The item name is the action name behind "tb", so acOpen gives tbacOpen under tbMain.
        for (const char* action : {"acFileNew", "acOpen", "acSave", "acCheckpoint"})
            Bars.Add(QStringLiteral("tb") + QLatin1String(action), QStringLiteral("tbMain"),
                     QLatin1String(action), {});
    }
    TKivActionList Actions;
    TKivMenu Main;
    TKivMenu Bars;
};

bool Save(QWidget& widget, const QDir& folder, const QString& name)
{
    // Lets pending layout and show events run first; without this the picture could catch the
    // widget before it has its final look.
    QApplication::processEvents();
    const QString fileName = folder.filePath(name + QStringLiteral(".png"));
    const bool saved = widget.grab().save(fileName);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(fileName));
    return saved;
}

bool SaveWindow(const QDir& folder, const QString& name, bool withPopup)
{
    // Declared before the window, so it is destroyed after it and the bars do not outlive the
    // actions they were built from.
    TModel model;
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Dorvane"));
    window.setCentralWidget(new QPlainTextEdit(QStringLiteral("SELECT * FROM customers;"), &window));
    SetupBarManager(model.Actions, model.Main, model.Bars, &window);
    window.resize(520, 260);
    window.show();
    bool saved = Save(window, folder, name);
    if (withPopup) {
        // The window is the parent and deletes the popup, so hiding it is enough here.
        auto* popup = new TKivBarPopupMenu(&window);
        popup->setObjectName(QStringLiteral("pmEditor"));
        BuildPopupMenu(model.Actions, model.Main, popup, &window);
        // popup() returns at once, where exec() would wait for the user and stall the run.
        popup->popup(window.mapToGlobal(QPoint(60, 80)));
        // Save stands left of && so that this picture is still tried when an earlier one failed.
        // The same order is used below and in main.
        saved = Save(*popup, folder, name + QStringLiteral("_popup")) && saved;
        popup->hide();
        if (auto* file = window.findChild<QMenu*>(QStringLiteral("bar_MainMenu_miFile"))) {
            // A y equal to the height of the menu bar puts the menu right under the bar.
            file->popup(window.mapToGlobal(QPoint(0, window.menuBar()->height())));
            saved = Save(*file, folder, name + QStringLiteral("_file_menu")) && saved;
            file->hide();
        }
    }
    return saved;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The folder has to exist already, as saving a picture does not create it.
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    // The chosen list outlives the runner, which points into it.
    const auto core = Chosen(KivSystemModules(), {"Kiv.System.SmartReferences", "Kiv.System.Services",
                                                  "Kiv.System.Rtti", "Kiv.System.ValidObject"});
    // Locals are destroyed in reverse order, so views goes first and system last, the opposite of
    // the order in which they are initialized below.
    TModuleRunner system, binding, ui, views;
    system.Initialize(core);
    binding.Initialize(KivBindingModules());
    ui.Initialize(KivUIModules());
    views.Initialize(KivUIViewsModules());
    const auto settings = std::make_shared<TFakeSettings>();
    RegisterServiceFactory(std::unique_ptr<TServiceFactory, TObjectDeleter>(new TSettingsFactory(settings)));
    bool ok = SaveWindow(folder, QStringLiteral("bars_small_icons"), true);
    // Changes the object the factory shares, before the second window is built. That window has
    // its own model and bars, so it is set up from the start with the flag on.
    settings->LargeToolbarIcons = true;
    ok = SaveWindow(folder, QStringLiteral("bars_large_icons"), false) && ok;
    return ok ? 0 : 1;
}
