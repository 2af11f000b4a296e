// Writes pictures of the editors that stand on the grid and editor controls for review: a
// table's column list with its context menu, an SQL memo sheet and the field-mapping
// dialog. Run it under a real display server, for example
//   xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb controls_screenshots DIR
// The pictures go to DIR (the working folder when none is given).
#include "Kiv.ObjectEditor.StringProp.h"
#include "Kiv.ObjectEditor.Vcl.ObjectListProp.h"
#include "Kiv.ObjectEditor.Vcl.h"
#include "Kiv.UI.Controls.Modules.h"
#include "Kiv.UI.MapFields.Vcl.h"

#include "Kiv.Binding.Modules.h"
#include "Kiv.Controls.Modules.h"
#include "Kiv.Controls.Views.Modules.h"
#include "Kiv.Data.Modules.h"
#include "Kiv.MemDataSet.h"
#include "Kiv.Parser.Modules.h"
#include "Kiv.SQLite3.Metadata.h"
#include "Kiv.Schema.Modules.h"
#include "Kiv.System.ModuleInit.h"
#include "Kiv.System.Modules.h"
#include "Kiv.UI.Modules.h"
#include "Kiv.UI.UxGuide.Intf.h"
#include "Kiv.UI.ViewForm.Vcl.h"
#include "Kiv.UI.Views.Modules.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTimer>

#include <cstdio>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace {

// Starts a picked subset of the library's modules, then builds three editors in turn, shows each
// one, runs the pending events and grabs the form as an image. Chosen cuts a module list down by
// name, TSheetContext supplies the model that decides which property a sheet edits, Sheet carries
// a source object through show and grab, and Write saves the result. The runners are started and
// the UX guide gets its main form before the first editor is made. One flag gathers the outcome of
// the saves and becomes the exit code.
std::vector<TModuleInit> Chosen(std::span<const TModuleInit> modules,
                                std::initializer_list<std::string_view> names)
{
    // The outer loop walks the modules, so the result keeps the order of the library's list
    // whatever order the names are given in. A name that matches no module adds nothing and raises
    // no error.
    std::vector<TModuleInit> chosen;
    for (const TModuleInit& module : modules)
        for (std::string_view name : names)
            if (name == module.Name)
                chosen.push_back(module);
    return chosen;
}

bool Write(const QImage& image, const QDir& folder, const QString& name)
{
    // filePath only joins the two parts and creates no folder, so with a missing folder save
    // returns false. The .png suffix is also what selects the image format.
    const QString fileName = folder.filePath(name + QStringLiteral(".png"));
    const bool saved = image.save(fileName);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(fileName));
    return saved;
}

// The object behind the SQL memo sheet. MEMBER lets the property system read and write FScript
// without accessors, and Q_OBJECT in a .cpp is why the .moc file is included at the end.
class TScript : public TNotifyPropertyChanged
{
    Q_OBJECT
    Q_PROPERTY(QString Script MEMBER FScript)

public:
    Q_INVOKABLE TScript() = default;
    QString FScript =
        QStringLiteral("-- Größte Bestellungen\r\nSELECT id, name, total\r\n  FROM orders\r\n WHERE "
                       "total > 100 AND note <> 'ü'\r\n ORDER BY total DESC;");
};

// Name and Attributes are read when CreateViewModel runs, so both are filled in before the context
// goes to MakeObjectView.
class TSheetContext : public TObjectEditorContext
{
public:
    QString Name;
    QString Attributes;
    TOwned<TObjectViewModel> CreateViewModel(const QMetaObject* sourceClass) override
    {
        // Items of the list get the registry's model.
        if (sourceClass != &TSQLiteTableInfo::staticMetaObject && sourceClass != &TScript::staticMetaObject)
            return nullptr;
        // One model with a single property: for the table a TProperty, for the script a
        // TStringProperty. The check above lets just these two classes through, so the second
        // branch of the choice can only mean TScript. Classes are compared by meta-object address,
        // so a derived class would not match.
        TOwned<TObjectViewModel> model(new TObjectViewModel);
        model->ShowList = false;
        model->Add(sourceClass == &TSQLiteTableInfo::staticMetaObject ? &TProperty::staticMetaObject
                                                                      : &TStringProperty::staticMetaObject,
                   Name, Attributes);
        return model;
    }
};

// The grabbed image is a copy of its own and stays valid after the local form is destroyed on
// return. metaObject() is virtual, so the sheet is made for the source's real class, which is what
// CreateViewModel compares.
QImage Sheet(QObject* source, const QString& name, const QString& attributes, QSize size)
{
    auto context = std::make_shared<TSheetContext>();
    context->Name = name;
    context->Attributes = attributes;
    TViewForm form;
    auto* sheet = ObjectEditorClass()->MakeObjectView(source->metaObject(), &form, context);
    sheet->SetSource(source);
    form.resize(size);
    form.show();
    // No event loop is running here, so the events that show and lay out the form are delivered by
    // this call, before the grab.
    QApplication::processEvents();
    return form.grab().toImage();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());

    // The chosen lists outlive the runners, which keep pointers into them.
    const std::vector<TModuleInit> systemList =
        Chosen(KivSystemModules(), {"Kiv.System.SmartReferences", "Kiv.System.Services", "Kiv.System.Rtti",
                                    "Kiv.System.ValidObject", "Kiv.System.Async"});
    const std::vector<TModuleInit> dataList =
        Chosen(DlDataSetModules(), {"Kiv.Data.Identifier", "Kiv.Data.DateTime", "Kiv.Data.Blobs"});
    const std::vector<TModuleInit> parserList =
        Chosen(DlParserModules(), {"Kiv.Parser.Keywords", "Kiv.SQLite3.SQLClasses", "Kiv.SQLite3.BaseParser",
                                   "Kiv.SQLite3.Parser"});
    const std::vector<TModuleInit> schemaList = Chosen(DlSchemaModules(), {"Kiv.SQLite3.Metadata"});
    const std::vector<TModuleInit> controlsList =
        Chosen(KivControlsModules(), {"Kiv.UI.EditorThemes", "Kiv.SynHighlighterSQLite", "Kiv.SynHighlighter",
                                      "Dorvane.SynHighlighters"});
    const std::vector<TModuleInit> controlsViewsList =
        Chosen(KivControlsViewsModules(), {"Kiv.DBGrid.DX", "Kiv.UI.EditorThemes.DX"});
    // Locals are destroyed in reverse order, so the runners go before the lists declared above
    // them. Among themselves uiControls goes first and system last, the reverse of the order they
    // are started in below.
    TModuleRunner system, data, parser, schema, binding, ui, views, controls, controlsViews, uiControls;
    system.Initialize(systemList);
    data.Initialize(dataList);
    parser.Initialize(parserList);
    schema.Initialize(schemaList);
    binding.Initialize(KivBindingModules());
    ui.Initialize(KivUIModules());
    views.Initialize(KivUIViewsModules());
    controls.Initialize(controlsList);
    controlsViews.Initialize(controlsViewsList);
    uiControls.Initialize(KivUIControlsModules());
    QWidget mainForm;
    QFont font(QStringLiteral("DejaVu Sans"));
    // A size in pixels does not depend on the screen's DPI, as one in points would.
    font.setPixelSize(13);
    mainForm.setFont(font);
    UxGuide()->SetMainForm(&mainForm);

    // Each save stands on the left of && below, so it runs even when an earlier one has failed.
    // With ok on the left, the first failure would skip the remaining pictures.
    bool ok = true;
    {
        // Declared before the form, so the table still exists when the form and its sheet are
        // destroyed.
        TSQLiteTableInfo table;
        for (const char* name : {"id", "name", "Straße", "total", "note"}) {
            auto* field = new TSQLiteFieldInfo;
            field->SetFieldName(QString::fromUtf8(name));
            field->SetSQLType(QStringLiteral("TEXT"));
            table.GetFields()->Add(field);
        }
        auto context = std::make_shared<TSheetContext>();
        context->Name = QStringLiteral("Fields");
        context->Attributes = QStringLiteral("Label=,AlignToClient=True,Sortable=True,AllowCopyPaste=True");
        TViewForm form;
        auto* sheet =
            ObjectEditorClass()->MakeObjectView(&TSQLiteTableInfo::staticMetaObject, &form, context);
        sheet->SetSource(&table);
        form.resize(900, 420);
        form.show();
        QApplication::processEvents();
        ok = Write(form.grab().toImage(), folder, QStringLiteral("object-list-editor")) && ok;
        // Without a list helper or a popup menu the second picture is left out and ok keeps its
        // value.
        auto* list = sheet->findChild<TListPropertyHelper*>();
        QMenu* menu = list ? list->PopupMenu() : nullptr;
        if (menu) {
            list->Grid()->SelectRows({1, 2});
            // popup returns at once, where exec would wait for a choice. The menu is a window of
            // its own and does not appear in a grab of the form, so it is grabbed separately and
            // painted in at the same offset, (200, 120).
            menu->popup(form.mapToGlobal(QPoint(200, 120)));
            QApplication::processEvents();
            QImage picture = form.grab().toImage();
            QPainter painter(&picture);
            painter.drawImage(QPoint(200, 120), menu->grab().toImage());
            // Ends painting on the image before it is saved.
            painter.end();
            ok = Write(picture, folder, QStringLiteral("object-list-editor-popup")) && ok;
            menu->hide();
        }
    }
    {
        TScript script;
        ok = Write(Sheet(&script, QStringLiteral("Script"),
                         QStringLiteral("Label=,AlignToClient=True,MultiLine=True,Syntax=SQL"),
                         QSize(640, 320)),
                   folder, QStringLiteral("sql-memo-sheet")) &&
             ok;
    }
    {
        // Some names differ between the two sets only in case or quotes: Name and name, city and
        // City, "Total" and total. [zip code] on one side, id and Straße on the other have no
        // partner. Both sets are declared before the form and so outlive it.
        TDLMemDataSet source, dest;
        for (const char* name : {"Name", "city", "[zip code]", "\"Total\""})
            source.FieldDefs().Add(QString::fromUtf8(name), ftWideString, 40);
        for (const char* name : {"id", "name", "City", "Straße", "total"})
            dest.FieldDefs().Add(QString::fromUtf8(name), ftWideString, 40);
        source.Open();
        dest.Open();
        TfrmFieldMapping form;
        form.InitializeComponents();
        form.SetSourceDataSet(&source);
        form.SetDestDataSet(&dest);
        form.resize(520, 380);
        form.show();
        QApplication::processEvents();
        ok = Write(form.grab().toImage(), folder, QStringLiteral("field-mapping")) && ok;
    }
    // The guide was given a pointer to a local widget, so it is taken back while mainForm still
    // exists.
    UxGuide()->SetMainForm(nullptr);
    return ok ? 0 : 1;
}

#include "ControlsScreenshots.moc"
