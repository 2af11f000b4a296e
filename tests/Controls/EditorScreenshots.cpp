// Writes pictures of the SQL editor for review: a script with comments, strings, numbers
// and a delimited name, without a skin (light) and under a dark skin; and of the search,
// replace, confirm-replace and data search dialogs. Run it under a real
// display server, for example
//   xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb editor_screenshots DIR
// The pictures go to DIR (the working folder when none is given).
#include "Dorvane.SynHighlighters.h"
#include "Kiv.ConfirmReplace.h"
#include "Kiv.Controls.Modules.h"
#include "Kiv.Controls.Views.Modules.h"
#include "Kiv.DataSearchDialog.h"
#include "Kiv.Parser.Modules.h"
#include "Kiv.ReplaceText.h"
#include "Kiv.SynHighlighter.h"
#include "Kiv.SynHighlighterSQLite.h"
#include "Kiv.SynMemo.h"
#include "Kiv.System.ModuleInit.h"
#include "Kiv.System.Modules.h"
#include "Kiv.UI.SkinPainter.h"
#include "Kiv.UI.Views.Modules.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

namespace {

// Renders widgets through Save, which shows one, grabs it to a PNG and hides it again. main starts
// the module groups first, then draws one editor twice, the second time with TDarkPainter set in
// the skin painter registry, and after that four dialogs filled with sample text. Each result is
// folded into one flag that becomes the exit code, 1 if a picture could not be written.
class TDarkPainter : public ISkinPainter
{
public:
    TColor DefaultContentColor() const override { return 0x303030; }
    TColor DefaultContentTextColor() const override { return 0xE0E0E0; }
    TColor DefaultHeaderColor() const override { return 0x404040; }
    TColor DefaultGridLineColor() const override { return 0x606060; }
};

// The escapes are the UTF-8 bytes of ä and €, so main has to decode the script with fromUtf8. The
// block comment spans two lines and the string holds a doubled quote, so a highlighter must not
// stop at the first line end or quote.
const char Script[] = "-- Orders of the last month\n"
                      "SELECT o.id, count(*) AS n, \"Customer Name\", [total sum]\n"
                      "  FROM orders o /* joined with\n"
                      "     the customers */ JOIN customers c ON c.id = o.customer\n"
                      " WHERE o.placed >= 2024-01-31 AND o.note <> 'it''s fine, \xC3\xA4 \xE2\x82\xAC'\n"
                      "   AND o.amount > 1.5 AND c.name LIKE :name\n"
                      " GROUP BY o.id;\n";

bool Save(QWidget& widget, const QDir& folder, const QString& name)
{
    widget.show();
    // Lets pending show, layout and paint events run before the grab.
    QApplication::processEvents();
    const QString fileName = folder.filePath(name + QStringLiteral(".png"));
    const bool saved = widget.grab().save(fileName);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(fileName));
    widget.hide();
    return saved;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    TModuleRunner modules;
    modules.Initialize(KivSystemModules());
    modules.Initialize(DlParserModules());
    modules.Initialize(KivControlsModules());
    modules.Initialize(KivUIViewsModules());
    modules.Initialize(KivControlsViewsModules());
    ResetDefaultHighlighters(*SyntaxHighlighters());
    bool saved = true;
    {
        // Declared before the window, so it outlives the editor that is given its address.
        TKivSynSQLiteSyn highlighter;
        QWidget window;
        window.resize(720, 200);
        auto* editor = new TKivSynMemo(&window);
        editor->resize(720, 200);
        editor->SetHighlighter(&highlighter);
        editor->SetText(QString::fromUtf8(Script));
        // Save stands to the left of &&, so it runs even after an earlier failure and the
        // remaining pictures are still written.
        saved = Save(window, folder, QStringLiteral("sql-editor-light")) && saved;
        TDarkPainter dark;
        SkinPainterRegistry()->SetPainter(&dark);
        QApplication::processEvents();
        saved = Save(window, folder, QStringLiteral("sql-editor-dark")) && saved;
        // The painter is a local of this block, so the registry must drop its pointer before the
        // block ends.
        SkinPainterRegistry()->SetPainter(nullptr);
    }
    {
        TfrmTextSearchDialog search;
        search.SetSearchText(QStringLiteral("select"));
        saved = Save(search, folder, QStringLiteral("search-dialog")) && saved;
        TfrmTextReplaceDialog replace;
        replace.SetSearchText(QStringLiteral("select"));
        replace.SetReplaceText(QStringLiteral("SELECT"));
        saved = Save(replace, folder, QStringLiteral("replace-dialog")) && saved;
        TConfirmReplaceDialog confirm;
        confirm.PrepareShow(QRect(0, 0, 800, 600), 100, 100, 120, QStringLiteral("select"));
        saved = Save(confirm, folder, QStringLiteral("confirm-replace-dialog")) && saved;
        TfrmDataSearchDialog data;
        data.SetSearchText(QStringLiteral("Smith"));
        data.SetFieldsText(QStringLiteral("[name], [city]"));
        saved = Save(data, folder, QStringLiteral("data-search-dialog")) && saved;
    }
    // Both blocks have closed by now, so the widgets are destroyed before the modules are
    // finalized.
    modules.FinalizeAll();
    return saved ? 0 : 1;
}
