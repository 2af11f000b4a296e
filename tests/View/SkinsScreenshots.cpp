// Writes pictures of the program's two skins for review: a form with buttons, check boxes,
// scroll bars, a progress bar, a group box, a grid header and the theme preview. Run it
// under a real display server, for example
//   xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb dorvane_skins_screenshots DIR
// The pictures go to DIR (the working folder when none is given).
#include "Dorvane.Skins.h"
#include "Dorvane.ThemePreview.h"

#include "Dorvane.Views.Modules.h"
#include "Kiv.System.ModuleInit.h"
#include "Kiv.UI.Views.Modules.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolButton>

#include <cstdio>
#include <string_view>
#include <vector>

namespace {

// Builds the sample form for one skin and hands it to the caller, who must delete it. The widgets
// are created without a parent; adding them to a layout makes the form or the group box their
// parent, so deleting the form frees them all. The skin name only sets the window title and the
// preview's theme, so the skin itself must be activated beforehand.
QWidget* MakeForm(const QString& skin)
{
    auto* form = new QWidget;
    form->setWindowTitle(skin);
    auto* grid = new QGridLayout(form);
    auto* normal = new QPushButton(QStringLiteral("Normal"));
    auto* byDefault = new QPushButton(QStringLiteral("Default"));
    byDefault->setDefault(true);
    auto* pressed = new QPushButton(QStringLiteral("Pressed"));
    // Shows the pressed look without a mouse and without emitting a click.
    pressed->setDown(true);
    auto* disabled = new QPushButton(QStringLiteral("Disabled"));
    disabled->setEnabled(false);
    auto* tool = new QToolButton;
    tool->setText(QStringLiteral("Tool"));
    tool->setDown(true);
    grid->addWidget(normal, 0, 0);
    grid->addWidget(byDefault, 0, 1);
    grid->addWidget(pressed, 0, 2);
    grid->addWidget(disabled, 0, 3);
    grid->addWidget(tool, 0, 4);
    auto* checked = new QCheckBox(QStringLiteral("Checked"));
    checked->setChecked(true);
    auto* unchecked = new QCheckBox(QStringLiteral("Unchecked"));
    auto* greyed = new QCheckBox(QStringLiteral("Disabled"));
    greyed->setChecked(true);
    greyed->setEnabled(false);
    grid->addWidget(checked, 1, 0);
    grid->addWidget(unchecked, 1, 1);
    grid->addWidget(greyed, 1, 2);
    auto* progress = new QProgressBar;
    progress->setValue(60);
    // Spans all five columns that the buttons in row 0 set up.
    grid->addWidget(progress, 2, 0, 1, 5);
    auto* horizontal = new QScrollBar(Qt::Horizontal);
    horizontal->setRange(0, 100);
    horizontal->setValue(30);
    grid->addWidget(horizontal, 3, 0, 1, 5);
    auto* group = new QGroupBox(QStringLiteral("Group box"));
    auto* inGroup = new QGridLayout(group);
    auto* table = new QTableWidget(4, 2);
    table->setHorizontalHeaderLabels({QStringLiteral("Column 1"), QStringLiteral("Column 2")});
    // Indexes start at 0 but the texts count from 1, so row 0, column 1 reads "Zeile 1 · 2". The
    // table takes ownership of the items.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 2; ++column)
            table->setItem(
                row, column,
                new QTableWidgetItem(QStringLiteral("Zeile %1 · %2").arg(row + 1).arg(column + 1)));
    inGroup->addWidget(table, 0, 0);
    // Covers columns 0 to 3, which leaves column 4 free for the vertical scroll bar.
    grid->addWidget(group, 4, 0, 1, 4);
    auto* vertical = new QScrollBar(Qt::Vertical);
    vertical->setRange(0, 100);
    vertical->setValue(50);
    grid->addWidget(vertical, 4, 4);
    auto* preview = new TThemePreview;
    preview->SetThemeName(skin);
    preview->setFixedSize(240, 160);
    grid->addWidget(new QLabel(QStringLiteral("Preview:")), 5, 0);
    grid->addWidget(preview, 5, 1, 1, 4);
    form->resize(620, 560);
    return form;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The folder is not created here; if it is missing, saving fails and the exit code is 1.
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    std::vector<TModuleInit> chosen; // outlives the runner, which points into it
    TModuleRunner modules;
    // Compares the text of the names, not the pointers. A name that is not found is skipped
    // silently.
    for (const TModuleInit& module : KivUIViewsModules())
        if (std::string_view(module.Name) == "Kiv.UI.SkinPainter" ||
            std::string_view(module.Name) == "Kiv.UI.DX")
            chosen.push_back(module);
    for (const TModuleInit& module : DorvaneViewsModules())
        if (std::string_view(module.Name) == "Dorvane.Skins")
            chosen.push_back(module);
    // Runs only once the list is complete, since a later push_back could move the elements the
    // runner points to.
    modules.Initialize(chosen);
    bool ok = true;
    for (const QString& skin : {QStringLiteral("DeepBlack"), QStringLiteral("DeepWhite")}) {
        ActivateSkin(skin);
        QWidget* form = MakeForm(skin);
        form->show();
        // Lets the pending show, layout and paint events run before the picture is taken.
        QApplication::processEvents();
        const QString fileName = folder.filePath(QStringLiteral("skin-%1.png").arg(skin));
        const bool saved = form->grab().save(fileName);
        std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(fileName));
        // One failure sticks but does not stop the loop: if the first picture fails and the second
        // succeeds, the result is still false.
        ok = ok && saved;
        // Goes before the next skin is activated and before the modules are finalized, so no form
        // outlives them.
        delete form;
    }
    modules.FinalizeAll();
    return ok ? 0 : 1;
}
