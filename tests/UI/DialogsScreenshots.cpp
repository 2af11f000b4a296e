// Writes pictures of the prompt dialogs for review: the text prompt with a free box and
// with a list, the password prompt with its confirmation row, the option dialog and the
// column picker. Run it under a real display server, for example
//   xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb dialogs_screenshots DIR
// The pictures go to DIR (the working folder when none is given).
#include "Kiv.Binding.Modules.h"
#include "Kiv.Dialogs.GenericTextInput.h"
#include "Kiv.Dialogs.PasswordInput.h"
#include "Kiv.Dialogs.SelectFields.h"
#include "Kiv.Edit.h"
#include "Kiv.ListBox.h"
#include "Kiv.System.ModuleInit.h"
#include "Kiv.System.Modules.h"
#include "Kiv.UI.Dialogs.Vcl.h"
#include "Kiv.UI.Modules.h"
#include "Kiv.UI.UxGuide.Intf.h"
#include "Kiv.UI.Views.Modules.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <string_view>
#include <vector>

namespace {

// Builds each prompt dialog directly, fills it with sample values and passes it to Save, which
// shows it, runs the pending events, grabs the picture and hides it. Nothing waits for an answer,
// as the dialogs are shown and not executed. Before the first dialog main starts the system,
// binding, UI and view modules in that order and gives the UX guide a main form with a fixed font.
// Each dialog lives in its own block and is destroyed before the next one is built.
bool Save(QWidget& widget, const QDir& folder, const QString& name)
{
    widget.show();
    QApplication::processEvents();
    // The folder is not created here; when it is missing, save fails and the function returns
    // false.
    const QString fileName = folder.filePath(name + QStringLiteral(".png"));
    const bool saved = widget.grab().save(fileName);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(fileName));
    widget.hide();
    return saved;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());

    // Declared before the runners and so destroyed after them. The outer loop runs over the
    // modules, which keeps them in the library's order and not in the order of the names.
    std::vector<TModuleInit> system;
    for (const TModuleInit& module : KivSystemModules())
        for (std::string_view name : {"Kiv.System.SmartReferences", "Kiv.System.Services", "Kiv.System.Rtti",
                                      "Kiv.System.ValidObject"})
            if (name == module.Name)
                system.push_back(module);
    // The runners are declared in the order they start, so they are destroyed in reverse: views
    // first, system last.
    TModuleRunner systemRunner;
    systemRunner.Initialize(system);
    TModuleRunner binding;
    binding.Initialize(KivBindingModules());
    TModuleRunner ui;
    ui.Initialize(KivUIModules());
    TModuleRunner views;
    views.Initialize(KivUIViewsModules());

    QWidget mainForm;
    QFont font(QStringLiteral("DejaVu Sans"));
    // Set in pixels so that the text size does not change with the screen's DPI.
    font.setPixelSize(13);
    mainForm.setFont(font);
    UxGuide()->SetMainForm(&mainForm);

    // Save is the left operand in each step below, so a failed picture does not keep the later
    // ones from being written.
    bool ok = true;
    {
        TfrmGenericTextInput form;
        // The empty list gives the prompt its free text box. The next block passes two entries and
        // gets the list form, with a start value that is one of them.
        form.CreateControls(QStringLiteral("Savepoint name:"), {}, QStringLiteral("before_import"));
        form.setWindowTitle(QStringLiteral("New savepoint"));
        ok = Save(form, folder, QStringLiteral("text_input")) && ok;
    }
    {
        TfrmGenericTextInput form;
        form.CreateControls(QStringLiteral("Encoding:"),
                            {QStringLiteral("UTF-8"), QStringLiteral("UTF-16 LE")}, QStringLiteral("UTF-8"));
        form.setWindowTitle(QStringLiteral("Choose"));
        ok = Save(form, folder, QStringLiteral("text_input_list")) && ok;
    }
    {
        TfrmPasswordInput form;
        form.CreateControls(QStringLiteral("Encryption key:"), QStringLiteral("Confirm key:"), true);
        form.setWindowTitle(QStringLiteral("Database key"));
        // Both edits get the same text, so the picture shows a confirmed key.
        form.edValue->setText(QStringLiteral("geheim"));
        form.edConfirmValue->setText(QStringLiteral("geheim"));
        ok = Save(form, folder, QStringLiteral("password_input")) && ok;
    }
    {
        TfrmOptionDialog form(
            nullptr, QStringLiteral("Dorvane"), QStringLiteral("Apply pending changes?"),
            {QStringLiteral("Apply"), QStringLiteral("Do not apply"), QStringLiteral("Cancel")}, 0, 2);
        ok = Save(form, folder, QStringLiteral("option_dialog")) && ok;
    }
    {
        TfrmSelectFields form;
        form.setWindowTitle(QStringLiteral("Select columns"));
        // The second list holds a subset of the first in another order: name comes before id,
        // while the full list starts with id.
        form.SetFieldNames({QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("größe"),
                            QStringLiteral("created at"), QStringLiteral("東京")},
                           {QStringLiteral("name"), QStringLiteral("id")});
        ok = Save(form, folder, QStringLiteral("select_fields")) && ok;
    }
    // mainForm is a local, so the guide lets go of it before main returns.
    UxGuide()->SetMainForm(nullptr);
    return ok ? 0 : 1;
}
