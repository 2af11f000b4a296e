// Writes pictures of the drawn controls for review: the switch checked, unchecked and
// disabled on a light and a dark palette, rounded tabs, the tree list's rounded selection
// and the byte editor with a selection. Run it under a real display server, for example
//   xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb drawn_controls_screenshots DIR
// The pictures go to DIR (the working folder when none is given).
#include "Kiv.HexEditor.h"
#include "Kiv.PageControl.h"
#include "Kiv.ToggleSwitch.h"
#include "Kiv.TreeList.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPalette>
#include <QStyleFactory>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// Builds the drawn controls one kind at a time, each in a form of its own, and saves a picture of
// each form. The functions for the tabs and the tree list first change settings that belong to no
// single control, so they put them back before returning and the next picture starts from the
// defaults. Save does the showing, grabbing and hiding for all of them. main sets the Fusion style
// before the first control is made and joins the results into the exit code.
QPalette DarkPalette()
{
    // Starts from the application's palette, so roles not set below keep its colours. setColor
    // without a group changes the active, inactive and disabled colours alike.
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(37, 37, 38));
    palette.setColor(QPalette::WindowText, QColor(230, 230, 230));
    palette.setColor(QPalette::Base, QColor(30, 30, 30));
    palette.setColor(QPalette::Text, QColor(230, 230, 230));
    palette.setColor(QPalette::Button, QColor(51, 51, 55));
    palette.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    palette.setColor(QPalette::Highlight, QColor(53, 132, 228));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Dark, QColor(20, 20, 20));
    palette.setColor(QPalette::Mid, QColor(70, 70, 70));
    return palette;
}

bool Save(QWidget& widget, const QDir& folder, const QString& name)
{
    widget.show();
    // Delivers the pending show and layout events before the grab, as no event loop is running.
    QApplication::processEvents();
    const QString fileName = folder.filePath(name + QStringLiteral(".png"));
    const bool saved = widget.grab().save(fileName);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(fileName));
    widget.hide();
    return saved;
}

bool SaveSwitches(const QDir& folder, const QString& name, const QPalette& palette)
{
    QWidget form;
    form.setPalette(palette);
    // Fills the form with the palette's Window colour, (37, 37, 38) in the dark picture.
    form.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&form);
    // Captures by reference, which is fine as it is only called while form and layout exist. The
    // form owns the switches and deletes them.
    const auto add = [&](const QString& caption, bool checked, bool enabled) {
        auto* control = new TKivToggleSwitch(&form);
        control->SetCaption(caption);
        control->SetChecked(checked);
        control->setEnabled(enabled);
        layout->addWidget(control);
    };
    add(QStringLiteral("Checked"), true, true);
    add(QStringLiteral("Unchecked"), false, true);
    add(QStringLiteral("Disabled, checked"), true, false);
    add(QStringLiteral("Disabled, unchecked"), false, false);
    return Save(form, folder, name);
}

bool SaveTabs(const QDir& folder)
{
    // The radius and the painter hook are set through free functions and outlive the page control,
    // so both are reset below.
    SetTabCornerRadius(4);
    SetTabPainterClassHook([](const QStyle*) { return TKivRoundedTabPainter::Instance(); });
    TKivPageControl pages;
    // AddTab returns the page, which becomes the label's parent and owns it.
    for (const char* caption : {"Database", "Data", "DDL", "Design", "SQL"})
        new QLabel(QString::fromLatin1(caption), pages.AddTab(QString::fromLatin1(caption)));
    pages.SetTabIndex(1);
    pages.resize(420, 160);
    // The result is kept in a variable so that the two resets run before the return, also when
    // saving fails.
    const bool saved = Save(pages, folder, QStringLiteral("page-control-rounded-tabs"));
    SetTabPainterClassHook({});
    SetTabCornerRadius(0);
    return saved;
}

bool SaveTreeList(const QDir& folder)
{
    // Gives every tree list a radius of 4, whichever one asks, until the empty hook below takes
    // its place.
    SetTreeListCornerRadiusHook([](const TKivTreeList*) { return 4; });
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* tree = new TKivTreeList(&form);
    layout->addWidget(tree);
    tree->setHeaderHidden(true);
    for (const char* table : {"albums", "artists", "tracks", "playlists"}) {
        auto* node = new QTreeWidgetItem(tree, {QString::fromLatin1(table)});
        new QTreeWidgetItem(node, {QStringLiteral("id")});
        new QTreeWidgetItem(node, {QStringLiteral("name")});
    }
    tree->expandAll();
    tree->SetItemIndex(2);
    // topLevelItem counts the tables only and not their columns: 0 is albums, 1 artists, 2 tracks.
    tree->topLevelItem(2)->setSelected(true);
    form.resize(260, 240);
    const bool saved = Save(form, folder, QStringLiteral("tree-list-rounded-selection"));
    SetTreeListCornerRadiusHook({});
    return saved;
}

bool SaveHexEditor(const QDir& folder)
{
    TKivHexEditor editor;
    // In UTF-8 each umlaut takes two bytes and each Japanese character three, so the text makes 38
    // bytes. With the 20 zeros and the 200 bytes from the loop the editor gets 258.
    QByteArray bytes = QStringLiteral("Zeile mit Umlauten äöü, 日本語\r\n").toUtf8();
    bytes += QByteArray(20, '\0');
    for (int i = 0; i < 200; ++i)
        bytes.append(char(i * 37));
    editor.SetAsBytes(bytes);
    editor.SetSelection({5, 0}, {38, 1});
    // The width is asked for after the bytes are set, so it is measured on the content shown.
    editor.resize(editor.ContentWidth() + 30, 260);
    // The editor is not visible yet; Qt gives it the focus once its window is activated.
    editor.setFocus();
    return Save(editor, folder, QStringLiteral("hex-editor-selection"));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    bool saved = SaveSwitches(folder, QStringLiteral("toggle-switch-light"), QApplication::palette());
    // The call stands left of &&, so each picture is attempted even after a failure.
    saved = SaveSwitches(folder, QStringLiteral("toggle-switch-dark"), DarkPalette()) && saved;
    saved = SaveTabs(folder) && saved;
    saved = SaveTreeList(folder) && saved;
    saved = SaveHexEditor(folder) && saved;
    return saved ? 0 : 1;
}
