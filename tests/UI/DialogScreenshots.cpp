// Writes pictures of the message box of each kind and of a paged property sheet for review.
// Run it under a real display server, for example
//   xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb dialog_screenshots DIR
// The pictures go to DIR (the working folder when none is given).
#include "Kiv.MessageDlg.h"
#include "Kiv.ObjectEditor.CheckListProp.h"
#include "Kiv.ObjectEditor.PickListProp.h"
#include "Kiv.ObjectEditor.Vcl.h"
#include "Kiv.UI.ColorTools.h"
#include "Kiv.UI.UxGuide.Intf.h"
#include "Kiv.UI.ViewForm.Vcl.h"

#include "EditedOptions.h"
#include "WrapperTestModules.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <memory>

namespace {

// Grabs one message form for each row of a table and then a property sheet for a TEditedOptions
// object. Save shows a widget, lets it settle, writes its picture and hides it again.
// TScreenshotModel describes the rows of the sheet; main passes no context to MakeObjectView, so
// the model has to be registered before the sheet is made. It is unregistered once the form is
// gone. The results of all saves are folded into the exit code.
bool Save(QWidget& widget, const QDir& folder, const QString& name)
{
    widget.show();
    // Delivers the pending show and layout events, as no event loop is running to do it.
    QApplication::processEvents();
    const QString fileName = folder.filePath(name + QStringLiteral(".png"));
    const bool saved = widget.grab().save(fileName);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(fileName));
    widget.hide();
    return saved;
}

class TScreenshotModel : public TObjectViewModel
{
    Q_OBJECT

public:
    // The model is registered by its meta-object alone, and Q_INVOKABLE is what allows an instance
    // to be made from that.
    Q_INVOKABLE TScreenshotModel()
    {
        SetTitle(QStringLiteral("Report options"));
        ShowResetButton = true;
        Add(&TProperty::staticMetaObject, QStringLiteral("Title"),
            QStringLiteral("Label=Title,Group=General"));
        Add(&TProperty::staticMetaObject, QStringLiteral("Enabled"),
            QStringLiteral("Label=,Caption=Print the header,Group=General"));
        // Add returns a more general type. The cast is right only because the same call passes the
        // check list's meta-object, so the two must be changed together; the pick list below
        // follows the same rule.
        auto* parts = static_cast<TBaseListProperty*>(Add(&TCheckListProperty::staticMetaObject,
                                                          QStringLiteral("Parts"),
                                                          QStringLiteral("Label=Parts,Group=General")));
        parts->SetItems({QStringLiteral("Header"), QStringLiteral("Body"), QStringLiteral("Footer")});
        Add(&TProperty::staticMetaObject, QStringLiteral("Count"), QStringLiteral("Label=Row count"));
        auto* display =
            static_cast<TPickListProperty*>(Add(&TPickListProperty::staticMetaObject,
                                                QStringLiteral("Display"), QStringLiteral("Label=Results")));
        display->SetItems({QStringLiteral("In grid"), QStringLiteral("As text"), QStringLiteral("As lines")});
        Add(&TProperty::staticMetaObject, QStringLiteral("Ratio"),
            QStringLiteral("Page=Advanced,Label=Ratio"));
        // Title is added a second time, here on the Advanced page and without a label attribute,
        // so two rows edit one property of the source.
        Add(&TProperty::staticMetaObject, QStringLiteral("Title"), QStringLiteral("Page=Advanced"));
        // Names the same General group as the first rows, although Count, Display and the Advanced
        // page were added in between.
        Add(&TDirectoryNameProperty::staticMetaObject, QStringLiteral("Folder"),
            QStringLiteral("Label=Export folder,Group=General"));
    }
    // Ties the model to the class that main later passes to MakeObjectView.
    const QMetaObject* SourceClassType() const override { return &TEditedOptions::staticMetaObject; }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Dorvane"));
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    // Declared after app and before mainForm, so the modules are gone before the application
    // object but outlast the main form.
    TWrapperTestModules modules;
    QWidget mainForm;
    UxGuide()->SetMainForm(&mainForm);
    bool ok = true;
    // Text is UTF-8 and goes through fromUtf8, which the last row needs for its non-ASCII letters.
    // Name is plain ASCII and becomes the file name, so it must be different in each row.
    const struct
    {
        TMsgDlgType Kind;
        const char* Name;
        const char* Text;
        TMsgDlgButtons Buttons;
    } kinds[] = {
        {mtWarning,
         "message_warning",
         "The table \"orders\" has 12 dependent views.\nDrop it anyway?",
         {mbYes, mbNo, mbCancel}},
        {mtError, "message_error", "near \"FROM\": syntax error", {mbOK}},
        {mtInformation, "message_information", "312 rows were exported.", {mbOK, mbHelp}},
        {mtConfirmation,
         "message_confirmation",
         "Delete 3 selected rows?",
         {mbYes, mbNo, mbNoToAll, mbYesToAll}},
        {mtCustom, "message_custom", "Unicode: Größe, 数据库, ☺", {mbAbort, mbRetry, mbIgnore}},
    };
    for (const auto& kind : kinds) {
        // The loop owns the form and deletes it at the end of each pass. Save shows it without
        // exec, so no button has to be pressed.
        std::unique_ptr<TMessageForm> form(
            CreateMessageDialog(QString::fromUtf8(kind.Text), kind.Kind, kind.Buttons));
        ok = Save(*form, folder, QString::fromLatin1(kind.Name)) && ok;
    }
    RegisterObjectViewModel(&TScreenshotModel::staticMetaObject);
    // Lives outside the block below, so the sheet's form is destroyed before the object it edits.
    TEditedOptions options;
    {
        TViewForm form;
        auto* sheet = ObjectEditorClass()->MakeObjectView(&TEditedOptions::staticMetaObject, &form, nullptr);
        sheet->SetSource(&options);
        ok = Save(form, folder, QStringLiteral("object_editor_sheet")) && ok;
    }
    UnregisterObjectViewModel(&TScreenshotModel::staticMetaObject);
    // Withdraws the pointer to the local mainForm before that widget is destroyed.
    UxGuide()->SetMainForm(nullptr);
    return ok ? 0 : 1;
}

#include "DialogScreenshots.moc"
