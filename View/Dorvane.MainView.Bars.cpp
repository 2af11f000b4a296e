// The main window's bars, the theme combo and the look-and-feel of the whole program.
#include "Dorvane.MainView.h"

#include "Dorvane.Skins.h"
#include "Dorvane.UISettings.Intf.h"

#include "Kiv.ComboBox.h"
#include "Kiv.UI.DX.h"
#include "Kiv.UI.DockLayout.h"

#include "Kiv.Binding.Properties.h"
#include "Kiv.System.Services.h"

#include <QApplication>
#include <QBoxLayout>
#include <QMenuBar>
#include <QStyle>
#include <QStyleFactory>
#include <QToolBar>

namespace {

const QString MainMenuBarName = QStringLiteral("bar_MainMenu");
const QStringList ThemeModes{QStringLiteral("Light"), QStringLiteral("Dark"), QStringLiteral("System")};

// The style a form keeps when it opts out of skinning: the platform's own, made once.
QStyle* DefaultStyle()
{
    // The local static is filled by the first call, from the name of the style in use at that
    // moment. That call must therefore come before a skin is activated, which is why
    // ApplyLookAndFeel makes it first. The application owns the style; a failed creation stays
    // null, and KeepDefaultStyle then does nothing.
    static QStyle* style = [] {
        QStyle* made = QStyleFactory::create(QApplication::style()->name());
        if (made)
            made->setParent(qApp);
        return made;
    }();
    return style;
}

} // namespace

// Can run repeatedly: a menu bar or toolbar that already sits in its target parent is skipped, so
// only newcomers are moved.
void TDorvaneMainViewPanel::PlaceBars()
{
    auto* rows = static_cast<QVBoxLayout*>(FBarsArea->layout());
    if (auto* menu = FHostForm->findChild<QMenuBar*>(MainMenuBarName);
        menu && menu->parentWidget() != FBarsArea) {
        menu->setParent(FBarsArea);
        rows->insertWidget(0, menu);
    }
    auto* toolbars = static_cast<QHBoxLayout*>(FToolbarRow->layout());
    for (QToolBar* bar : FHostForm->findChildren<QToolBar*>()) {
        if (bar == FHeaderPanel || bar->parentWidget() == FToolbarRow ||
            !bar->objectName().startsWith(u"bar_"))
            continue;
        // Read before setParent, because changing the parent hides a widget. isHidden tells an
        // explicitly hidden bar from one that is merely inside a window not shown yet.
        const bool hidden = bar->isHidden();
        bar->setParent(FToolbarRow);
        // Inserting at count - 1 keeps the row's last item at the end: with three items the bar
        // goes to index 2.
        toolbars->insertWidget(toolbars->count() - 1, bar);
        bar->setVisible(!hidden);
    }
    FitBarsArea();
}

// The height is fixed, so this has to run again after rows are moved, shown or hidden. Activating
// the layout first makes the size hint reflect the current rows.
void TDorvaneMainViewPanel::FitBarsArea()
{
    // The area is docked at the top with a height of its own: the rows decide it.
    FBarsArea->layout()->activate();
    FBarsArea->setFixedHeight(FBarsArea->layout()->sizeHint().height());
}

int TDorvaneMainViewPanel::StylesComboWidth() const
{
    const QFontMetrics metrics(FHostForm->font());
    int widest = 0;
    for (const QString& mode : ThemeModes)
        widest = std::max(widest, metrics.horizontalAdvance(mode));
    // The widest mode name plus four letters M and a scroll bar's extent: 45 + 40 + 16 gives 101
    // pixels.
    return widest + metrics.horizontalAdvance(QStringLiteral("MMMM")) +
           FHostForm->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

void TDorvaneMainViewPanel::CreateStylesCombo()
{
    PlaceBars();
    FStylesCombo = new TKivComboBox(FBarsArea);
    FStylesCombo->setObjectName(QStringLiteral("StylesCombo"));
    FStylesCombo->SetItems(ThemeModes);
    FStylesCombo->setToolTip(QStringLiteral("Theme"));
    FStylesCombo->setEditable(false);
    FStylesCombo->setMaxVisibleItems(16);
    std::shared_ptr<IDorvaneUISettings> ui = FindService<IDorvaneUISettings>();
    // An unknown mode or a missing settings service gives -1, which leaves the combo without a
    // selection. The index is set before the binding is added, so this selection does not pass
    // through it.
    FStylesCombo->setCurrentIndex(ui ? int(ThemeModes.indexOf(ui->GetThemeMode())) : -1);
    FStylesCombo->setMinimumWidth(StylesComboWidth());
    // The binding works on QObjects, so the interface is cross-cast to the object behind it;
    // without a service the result is null and no binding is made.
    auto* settings = dynamic_cast<QObject*>(ui.get());
    if (settings && PropertyBinding()) {
        PropertyBinding()->Add(FStylesCombo, QStringLiteral("Text"), settings, QStringLiteral("ThemeMode"),
                               QStringLiteral("OnChange"));
        PropertyBinding()->Add(settings, QStringLiteral("ShowToolbar"), this, QStringLiteral("ToolbarShown"));
    }
    UpdateStylesComboLinks();
}

// Picks the combo's place: the end of the last toolbar while toolbars are shown, else the corner
// of the menu bar, else nowhere. The combo is taken out of its old place first, so that it is
// never listed in two.
void TDorvaneMainViewPanel::UpdateStylesComboLinks()
{
    if (!FStylesCombo)
        return;
    QToolBar* last = nullptr;
    // Children are listed in the order they were added, so the loop ends on the toolbar that was
    // placed last.
    for (QToolBar* bar : FToolbarRow->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
        last = bar;
    auto* menu = FHostForm->findChild<QMenuBar*>(MainMenuBarName);
    if (FStylesComboToolbar && FStylesComboToolbarLink) {
        FStylesComboToolbar->removeAction(FStylesComboToolbarLink);
        FStylesComboToolbarLink = nullptr;
    }
    if (menu && menu->cornerWidget() == FStylesCombo)
        menu->setCornerWidget(nullptr);
    if (FToolbarShown && last) {
        // The spacer is found by name, so moving the combo away and back does not add a second one
        // to the same toolbar.
        auto* spacer = last->findChild<QWidget*>(QStringLiteral("StylesComboSpacer"));
        if (!spacer) {
            spacer = new QWidget(last);
            spacer->setObjectName(QStringLiteral("StylesComboSpacer"));
            spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            last->addWidget(spacer);
            // The last toolbar takes the rest of its row, so the combo sits at its end.
            static_cast<QHBoxLayout*>(FToolbarRow->layout())->setStretchFactor(last, 1);
        }
        FStylesComboToolbarLink = last->addWidget(FStylesCombo);
        FStylesComboToolbar = last;
        // Taking the combo out of a toolbar hides it, so it has to be shown explicitly.
        FStylesCombo->show();
    } else if (menu) {
        menu->setCornerWidget(FStylesCombo);
        FStylesCombo->show();
    } else {
        FStylesCombo->hide();
    }
}

void TDorvaneMainViewPanel::SetToolbarShown(bool value)
{
    if (FToolbarShown == value)
        return;
    FToolbarShown = value;
    UpdateStylesComboLinks();
    // Queued at most once, so quick toggling leads to a single pass over the row.
    if (value)
        FAsync->DoLater(TThreadMethod(this, &TDorvaneMainViewPanel::ArrangeToolbars), toIfNotQueued);
}

void TDorvaneMainViewPanel::ArrangeToolbars()
{
    // The toolbars follow each other in their row in the builder's order; a row layout
    // leaves no gaps, so only the row's geometry needs renewing.
    FitBarsArea();
}

void TDorvaneMainViewPanel::SetLookAndFeel(const QString& value)
{
    // The value is stored before anything is queued. Several quick changes share one queued call,
    // which then applies the latest name. The first call applies the look directly.
    FLookAndFeel = value;
    if (FSkinApplied)
        FAsync->DoLater(TThreadMethod(this, &TDorvaneMainViewPanel::ApplyLookAndFeel), toIfNotQueued);
    else
        ApplyLookAndFeel();
    FSkinApplied = true;
}

void TDorvaneMainViewPanel::KeepDefaultStyle(QWidget* form)
{
    QStyle* style = DefaultStyle();
    if (!style)
        return;
    form->setStyle(style);
    form->setPalette(style->standardPalette());
    // A style set on a widget does not pass to its children, so each one gets it separately.
    // Children created later are not covered.
    for (QWidget* child : form->findChildren<QWidget*>())
        child->setStyle(style);
}

void TDorvaneMainViewPanel::ApplyLookAndFeel()
{
    if (FLookAndFeel.isEmpty())
        return;
    (void)DefaultStyle();
    ActivateSkin(FLookAndFeel);
    // Top-level forms whose Tag property is 9999 opt out. They are put back after each activation;
    // a form without the property reads as 0 and keeps the skin.
    for (QWidget* form : QApplication::topLevelWidgets())
        if (form->property("Tag").toInt() == 9999)
            KeepDefaultStyle(form);
    if (FStylesCombo) {
        std::shared_ptr<IDorvaneUISettings> ui = FindService<IDorvaneUISettings>();
        // Selects the stored mode again, so the combo agrees with the settings after the look has
        // changed.
        FStylesCombo->setCurrentIndex(ui ? int(ThemeModes.indexOf(ui->GetThemeMode())) : -1);
    }
    ColourMarkedBox();
}
