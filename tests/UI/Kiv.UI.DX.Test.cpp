/*
 * Builds menus, toolbars and popups on a main window from declared actions and menu entries, then
 * finds the resulting items by object name. The fixture registers a settings service first,
 * because the build reads icon size and toolbar visibility from it, and then declares the same
 * actions and menus for each test. Tests call SetupBarManager themselves, which lets them alter
 * the settings or the declarations beforehand. Later changes to actions or settings are expected
 * to reach the items already built.
 */
#include "Kiv.UI.DX.h"

#include "ErrorText.h"
#include "FakeSettings.h"
#include "WrapperTestModules.h"

#include "Kiv.System.Collections.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QToolBar>

#include <gtest/gtest.h>

// The settings the bars read: LargeToolbarIcons, and the published ShowToolbar that every
// toolbar follows.
class TBarSettings : public TNotifyPropertyChanged, public TFakeSettings
{
    Q_OBJECT
    Q_PROPERTY(bool ShowToolbar READ ShowToolbar WRITE SetShowToolbar)
    Q_PROPERTY(QStringList RecentDatabases READ RecentDatabases WRITE SetRecentDatabases)

public:
    [[nodiscard]] bool ShowToolbar() const { return FShowToolbar; }
    // The name passed on must match the published property, since listeners tell by it which value
    // changed.
    void SetShowToolbar(bool value) { SetAndNotify(FShowToolbar, value, QStringLiteral("ShowToolbar")); }
    [[nodiscard]] QStringList RecentDatabases() const { return FRecent; }
    void SetRecentDatabases(const QStringList& value)
    {
        SetAndNotify(FRecent, value, QStringLiteral("RecentDatabases"));
    }

private:
    bool FShowToolbar = true;
    QStringList FRecent;
};

namespace {

// Hands out the one settings object the fixture holds, so a change made in a test reaches the
// object the bars listen to.
class TBarSettingsFactory : public TServiceFactoryOf<TBarSettings, IUISettings>
{
public:
    explicit TBarSettingsFactory(std::shared_ptr<TBarSettings> settings) : FSettings(std::move(settings)) {}
    [[nodiscard]] std::shared_ptr<IInterface> CreateService() override { return AsInterface(FSettings); }

private:
    std::shared_ptr<TBarSettings> FSettings;
};

// Counts executions and remembers the sender.
struct TExecuteLog : TObject
{
    // The sender is kept as well as the count, so a test can check which object the handler was
    // given.
    void Execute(TObject* sender)
    {
        ++Count;
        Sender = sender;
    }
    int Count = 0;
    TObject* Sender = nullptr;
};

// A window's actions and menus as a main view model declares them.
class BarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes before the declarations and before any build, so that the bars find the settings
        // service when they ask for it.
        RegisterServiceFactory(
            std::unique_ptr<TServiceFactory, TObjectDeleter>(new TBarSettingsFactory(Settings)));
        // This is the only one of the three actions that starts with a handler; acSave and
        // acCheckpoint have none and are therefore disabled at first.
        FileNew =
            Actions.Add(QStringLiteral("acFileNew"), QStringLiteral("New"), QStringLiteral("pngFileNew"),
                        TNotifyEvent(&Log, &TExecuteLog::Execute), TShortCut(scCtrl | 'N'));
        Actions.Add(QStringLiteral("acSave"), QStringLiteral("Save"), QStringLiteral("pngMid"));
        Actions.Add(QStringLiteral("acCheckpoint"), QStringLiteral("Checkpoint now"), QString());

        MainMenu.Add(QStringLiteral("miFile"), {}, {}, QStringLiteral("&File"));
        MainMenu.Add(QStringLiteral("miFileNew"), QStringLiteral("miFile"), QStringLiteral("acFileNew"), {});
        // Two separators in a row must end up as one group line before the next item.
        MainMenu.AddSeparator(QStringLiteral("miFile"));
        MainMenu.AddSeparator(QStringLiteral("miFile"));
        MainMenu.Add(QStringLiteral("miFileSave"), QStringLiteral("miFile"), QStringLiteral("acSave"),
                     QStringLiteral("Save it"));
        // A sub-menu declared as such stays one without children; the recent files test later
        // fills it.
        MainMenu.AddSubItem(QStringLiteral("miFileReopen"), QStringLiteral("miFile"),
                            QStringLiteral("Reopen"));
        MainMenu.AddSeparator(QStringLiteral("miFile"));
        MainMenu.Add(QStringLiteral("miTools"), {}, {}, QStringLiteral("&Tools"));
        // Declared like an ordinary entry, and turned into a sub-menu only because the next one
        // names it as parent.
        MainMenu.Add(QStringLiteral("miCheckpointWAL"), QStringLiteral("miTools"), {},
                     QStringLiteral("Checkpoint"));
        MainMenu.Add(QStringLiteral("miCheckpointFull"), QStringLiteral("miCheckpointWAL"),
                     QStringLiteral("acCheckpoint"), {});
        // Contains "_miFileReopen" in the middle of its built name and not at the end, as a
        // counterexample for the suffix search in the recent files test.
        MainMenu.Add(QStringLiteral("miFileReopenOld"), QStringLiteral("miTools"), {}, QStringLiteral("Old"));
        MainMenu.AddSeparator({});

        Toolbars.Add(QStringLiteral("tbMain"), {}, {}, QStringLiteral("Main"));
        Toolbars.Add(QStringLiteral("tbFileNew"), QStringLiteral("tbMain"), QStringLiteral("acFileNew"), {});
        // Has neither action nor handler, just a picture and a caption, which becomes the tooltip.
        Toolbars.Add(QStringLiteral("tbNote"), QStringLiteral("tbMain"), {}, QStringLiteral("A note"),
                     QStringLiteral("pngMid"));
        Toolbars.Add(QStringLiteral("tbSecond"), {}, {}, QStringLiteral("Second"));
        Toolbars.Add(QStringLiteral("tbSave"), QStringLiteral("tbSecond"), QStringLiteral("acSave"), {});
    }

    // Searches the window's whole object tree and returns null when no object has that name and
    // type.
    template <class T = QObject>
    T* Find(const QString& name) const
    {
        return Window.findChild<T*>(name);
    }
    [[nodiscard]] QToolBar* Bar(const char* name) const { return Find<QToolBar>(QLatin1String(name)); }
    // The entries of a menu, "-" for a separator.
    static QStringList Entries(const QWidget* menu)
    {
        QStringList names;
        // Sub-menus are listed by the object name of the menu, not of the action that opens it,
        // because the menu is the object that carries the built name.
        for (const QAction* action : menu->actions())
            names.append(action->isSeparator() ? QStringLiteral("-")
                         : action->menu()      ? action->menu()->objectName()
                                               : action->objectName());
        return names;
    }

    TWrapperTestModules Modules;
    std::shared_ptr<TBarSettings> Settings = std::make_shared<TBarSettings>();
    TExecuteLog Log;
    TKivActionList Actions;
    TKivAction* FileNew = nullptr;
    TKivMenu MainMenu;
    TKivMenu Toolbars;
    // Declared last and so destroyed first, together with the bars and popups it owns, while the
    // actions, menus and settings they refer to still exist.
    QMainWindow Window;
};

TEST_F(BarTest, BuildsTheMenuTreeWithGroupsAndNames)
{
    SetupBarManager(Actions, MainMenu, Toolbars, &Window);
    auto* bar = Find<QMenuBar>(QStringLiteral("bar_MainMenu"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(Window.menuBar(), bar);
    EXPECT_EQ(bar->windowTitle(), QStringLiteral("Main Menu"));
    // The trailing separator under File makes Tools begin a group; the one at the end of
    // the whole menu has no effect.
    EXPECT_EQ(Entries(bar), (QStringList{QStringLiteral("bar_MainMenu_miFile"), QStringLiteral("-"),
                                         QStringLiteral("bar_MainMenu_miTools")}));
    auto* file = Find<TKivBarSubItem>(QStringLiteral("bar_MainMenu_miFile"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(Entries(file), (QStringList{QStringLiteral("bar_MainMenu_miFileNew"), QStringLiteral("-"),
                                          QStringLiteral("bar_MainMenu_miFileSave"),
                                          QStringLiteral("bar_MainMenu_miFileReopen")}));
    // An entry without a caption of its own shows the action's; one that declares a caption keeps
    // it, as "Save it" does for the action named "Save".
    EXPECT_EQ(Find<TKivBarItem>(QStringLiteral("bar_MainMenu_miFileNew"))->text(), QStringLiteral("New"));
    EXPECT_EQ(Find<TKivBarItem>(QStringLiteral("bar_MainMenu_miFileSave"))->text(),
              QStringLiteral("Save it"));
    auto* reopen = Find<TKivBarSubItem>(QStringLiteral("bar_MainMenu_miFileReopen"));
    ASSERT_NE(reopen, nullptr);
    // Nothing was declared below it, yet it exists as an empty sub-menu.
    EXPECT_TRUE(reopen->actions().isEmpty());
    auto* checkpoint = Find<TKivBarSubItem>(QStringLiteral("bar_MainMenu_miCheckpointWAL"));
    ASSERT_NE(checkpoint, nullptr); // a sub-menu because an item names it as parent
    EXPECT_EQ(Entries(checkpoint), QStringList{QStringLiteral("bar_MainMenu_miCheckpointFull")});
    EXPECT_EQ(Find<TKivBarItem>(QStringLiteral("bar_MainMenu_miCheckpointFull"))->text(),
              QStringLiteral("Checkpoint now"));

    ASSERT_NE(Bar("bar_tbMain"), nullptr);
    ASSERT_NE(Bar("bar_tbSecond"), nullptr);
    EXPECT_EQ(Entries(Bar("bar_tbMain")),
              (QStringList{QStringLiteral("tbitem_tbFileNew"), QStringLiteral("tbitem_tbNote")}));
    EXPECT_EQ(Find<TKivBarItem>(QStringLiteral("tbitem_tbNote"))->toolTip(), QStringLiteral("A note"));
    EXPECT_EQ(Bar("bar_tbMain")->iconSize(), QSize(16, 16));
    EXPECT_NE(Find(QStringLiteral("BarManager")), nullptr);
    EXPECT_NE(Find(QStringLiteral("MainActions")), nullptr);
}

// One action feeds a menu item and a toolbar button. The test changes it after the build and
// expects both to follow, each state being restored before the next is tried.
TEST_F(BarTest, ActionChangesReachMenuAndToolbarItems)
{
    SetupBarManager(Actions, MainMenu, Toolbars, &Window);
    auto* item = Find<TKivBarItem>(QStringLiteral("bar_MainMenu_miFileNew"));
    auto* button = Find<TKivBarItem>(QStringLiteral("tbitem_tbFileNew"));
    ASSERT_TRUE(item && button);
    EXPECT_EQ(item->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
    FileNew->SetCaption(QStringLiteral("Brand new"));
    FileNew->SetHint(QStringLiteral("Makes a database"));
    FileNew->SetEnabled(false);
    EXPECT_EQ(item->text(), QStringLiteral("Brand new"));
    EXPECT_EQ(button->toolTip(), FileNew->ToolTip());
    EXPECT_FALSE(item->isEnabled());
    EXPECT_FALSE(button->isEnabled());
    // Triggering a disabled item must not reach the handler.
    item->trigger();
    EXPECT_EQ(Log.Count, 0); // disabled
    FileNew->SetEnabled(true);
    FileNew->SetVisible(false);
    EXPECT_FALSE(item->isVisible());
    EXPECT_FALSE(button->isVisible());
    FileNew->SetVisible(true);
    button->trigger();
    EXPECT_EQ(Log.Count, 1);
    // The handler sees the action from the window's main list as sender, not the item that was
    // clicked. The lookup ignores case.
    EXPECT_EQ(dynamic_cast<TAction*>(Log.Sender),
              GetMainActionList(&Window)->Find(QStringLiteral("acfilenew")));
}

TEST_F(BarTest, AHandlerAttachedAfterTheBarsReachesThemAndNoneDisablesThem)
{
    SetupBarManager(Actions, MainMenu, Toolbars, &Window);
    auto* item = Find<TKivBarItem>(QStringLiteral("bar_MainMenu_miFileSave"));
    auto* button = Find<TKivBarItem>(QStringLiteral("tbitem_tbSave"));
    ASSERT_TRUE(item && button);
    EXPECT_FALSE(item->isEnabled()) << "a command without a handler would do nothing";
    EXPECT_FALSE(button->isEnabled());

    // Changes the declared action, not a built item; the handler has to travel from there to the
    // menu and the toolbar.
    TKivAction* save = Actions.GetItemByName(QStringLiteral("acSave"));
    save->SetOnExecute(TNotifyEvent(&Log, &TExecuteLog::Execute));
    EXPECT_TRUE(item->isEnabled());
    EXPECT_TRUE(button->isEnabled());
    item->trigger();
    button->trigger();
    EXPECT_EQ(Log.Count, 2);
    EXPECT_EQ(dynamic_cast<TAction*>(Log.Sender), GetMainActionList(&Window)->Find(QStringLiteral("acSave")));

    // An empty event takes the handler away again, which disables the items just as if none had
    // ever been set.
    save->SetOnExecute(TNotifyEvent());
    EXPECT_FALSE(item->isEnabled());
    item->trigger();
    EXPECT_EQ(Log.Count, 2);

    // Bars built again for the same list follow it as well; the old actions let go.
    SetupBarManager(Actions, MainMenu, Toolbars, &Window);
    save->SetOnExecute(TNotifyEvent(&Log, &TExecuteLog::Execute));
    GetMainActionList(&Window)->Find(QStringLiteral("acSave"))->Execute();
    // One execution adds exactly one to the count, so the handler is not also run through the
    // actions of the first build.
    EXPECT_EQ(Log.Count, 3);
}

TEST_F(BarTest, ShowToolbarHidesEveryToolbar)
{
    SetupBarManager(Actions, MainMenu, Toolbars, &Window);
    // A widget counts as visible only when its window is shown, so the check below would fail
    // without this.
    Window.show();
    EXPECT_TRUE(Bar("bar_tbMain")->isVisible());
    Settings->SetShowToolbar(false);
    // isHidden is true for a widget hidden explicitly, so this does not depend on the state of the
    // window.
    EXPECT_TRUE(Bar("bar_tbMain")->isHidden());
    EXPECT_TRUE(Bar("bar_tbSecond")->isHidden());
    Settings->SetShowToolbar(true);
    EXPECT_TRUE(Bar("bar_tbSecond")->isVisible());
}

TEST_F(BarTest, LargeIconsComeFromTheSettings)
{
    // Set before the build, which reads it when it sizes the toolbars.
    Settings->LargeToolbarIcons = true;
    SetupBarManager(Actions, MainMenu, Toolbars, &Window);
    EXPECT_EQ(Bar("bar_tbMain")->iconSize(), QSize(24, 24));
    const TKivBarManager* manager = GetBarManager(&Window);
    // Both picture lists keep their own size; the setting only decides which one the toolbars
    // show.
    EXPECT_EQ(manager->Images.Width, 16);
    EXPECT_EQ(manager->LargeImages.Width, 24);
}

TEST_F(BarTest, EveryItemWithAnIconAddsOnePictureToEachList)
{
    SetupBarManager(Actions, MainMenu, Toolbars, &Window);
    const TKivBarManager* manager = GetBarManager(&Window);
    // File/New, File/Save, and the three toolbar buttons.
    for (const TKivImageList* list : {&manager->Images, &manager->DisabledImages, &manager->HotImages,
                                      &manager->LargeImages, &manager->DisabledLargeImages})
        EXPECT_EQ(list->Images.size(), 5);
    // The main list holds one picture per action with an icon, however many items use it:
    // acFileNew and acSave, but not acCheckpoint.
    EXPECT_EQ(GetMainActionList(&Window)->Images.Images.size(), 2);
    // The pictures are numbered in build order, menu first, so the last toolbar button gets index
    // 4 of the five.
    EXPECT_EQ(Find<TKivBarItem>(QStringLiteral("tbitem_tbSave"))->ImageIndex(), 4);
    EXPECT_EQ(manager->LargeImages.Images[4].size(), QSize(24, 24));
}

// The pixel at (5, 5) of an item's icon in one state and size.
QRgb Probe(const QAction* item, QIcon::Mode mode, int size)
{
    // A device pixel ratio of 1 keeps the pixmap at the requested size, so the pixel position
    // means the same on any screen.
    return item->icon().pixmap(QSize(size, size), 1.0, mode).toImage().pixel(5, 5);
}

TEST_F(BarTest, DrawnOrComputedLooksOfTheIcons)
{
    SetupBarManager(Actions, MainMenu, Toolbars, &Window);
    // The icon of acFileNew comes with drawn pictures for its disabled and hot looks, and these
    // must be used as they are and not computed from the normal one.
    const auto* drawn = Find<TKivBarItem>(QStringLiteral("tbitem_tbFileNew"));
    EXPECT_EQ(Probe(drawn, QIcon::Normal, 16), qRgb(200, 100, 50));
    EXPECT_EQ(Probe(drawn, QIcon::Disabled, 16), qRgb(10, 20, 30));
    EXPECT_EQ(Probe(drawn, QIcon::Active, 16), qRgb(250, 240, 230));
    EXPECT_EQ(Probe(drawn, QIcon::Disabled, 24), qRgb(10, 20, 30));
    // pngMid (100, 150, 200) has no drawn looks: disabled grey 255 × 1215 / 1530 = 202.5,
    // rounded to even; hot 75, 124, 186.
    const auto* computed = Find<TKivBarItem>(QStringLiteral("tbitem_tbSave"));
    EXPECT_EQ(Probe(computed, QIcon::Disabled, 16), qRgb(202, 202, 202));
    EXPECT_EQ(Probe(computed, QIcon::Active, 16), qRgb(75, 124, 186));
    EXPECT_EQ(Probe(computed, QIcon::Disabled, 24), qRgb(202, 202, 202));
    // Transparent pixels must stay transparent when the disabled look is computed, or the icon
    // would stand on a grey square.
    EXPECT_EQ(qAlpha(computed->icon().pixmap(16, QIcon::Disabled).toImage().pixel(0, 0)), 0);
}

// Each failing build must still end the update it began. A count left above zero would keep the
// bar manager and the window waiting for an end that never comes.
TEST_F(BarTest, UnknownActionOrBarStopsTheBuildAndClosesTheUpdate)
{
    // Added to a toolbar that is otherwise valid, so the build is already under way when the
    // missing action is met.
    Toolbars.Add(QStringLiteral("tbBroken"), QStringLiteral("tbSecond"), QStringLiteral("acMissing"), {});
    EXPECT_TRUE(ErrorOf([&] {
                    SetupBarManager(Actions, MainMenu, Toolbars, &Window);
                }).startsWith(QStringLiteral("Action not found: acMissing")));
    EXPECT_EQ(GetBarManager(&Window)->UpdateCount(), 0);
    EXPECT_TRUE(Window.updatesEnabled());

    TKivMenu nested;
    nested.Add(QStringLiteral("tbTop"), {}, {}, QStringLiteral("Top"));
    // Sits on the bar tbTop and is therefore an item, not a bar. The next entry names it as
    // parent, and toolbars do not nest, so the search for a bar of that name fails.
    nested.Add(QStringLiteral("tbGroup"), QStringLiteral("tbTop"), {}, QStringLiteral("Group"));
    nested.Add(QStringLiteral("tbInner"), QStringLiteral("tbGroup"), {}, QStringLiteral("Inner"));
    // A second window gets its own bar manager, whose update count is checked separately.
    QMainWindow other;
    EXPECT_TRUE(ErrorOf([&] {
                    SetupBarManager(Actions, MainMenu, nested, &other);
                }).startsWith(QStringLiteral("Bar not found: tbGroup")));
    EXPECT_EQ(GetBarManager(&other)->UpdateCount(), 0);

    TKivMenu popupMenu;
    popupMenu.Add(QStringLiteral("miBad"), {}, QStringLiteral("acNowhere"), {});
    auto* popup = new TKivBarPopupMenu(&Window);
    EXPECT_TRUE(ErrorOf([&] {
                    BuildPopupMenu(Actions, popupMenu, popup, &Window);
                }).startsWith(QStringLiteral("Action not found: acNowhere")));
    // A popup is built under the update of its window's manager, so that count has to return to
    // zero as well.
    EXPECT_EQ(GetBarManager(&Window)->UpdateCount(), 0);
}

TEST_F(BarTest, PopupsAreNumberedInBuildOrder)
{
    SetupBarManager(Actions, MainMenu, Toolbars, &Window);
    // Read first and compared relatively, so the test does not depend on how many popups were
    // built before it.
    const int before = PopupMenuCounter();
    auto* first = new TKivBarPopupMenu(&Window);
    first->setObjectName(QStringLiteral("pmTree"));
    auto* second = new TKivBarPopupMenu(&Window);
    // Both popups share a name on purpose: the number in the built names is what keeps their
    // entries apart.
    second->setObjectName(QStringLiteral("pmTree"));
    BuildPopupMenu(Actions, MainMenu, first, &Window);
    BuildPopupMenu(Actions, MainMenu, second, &Window);
    const QString one = QStringLiteral("pmTree_%1_miFileNew").arg(before + 1);
    const QString two = QStringLiteral("pmTree_%1_miFileNew").arg(before + 2);
    EXPECT_NE(first->findChild<TKivBarItem*>(one), nullptr);
    EXPECT_NE(second->findChild<TKivBarItem*>(two), nullptr);
    EXPECT_EQ(PopupMenuCounter(), before + 2);
}

TEST_F(BarTest, RecentFilesListsGoIntoEverySubMenuWithTheSuffix)
{
    SetupBarManager(Actions, MainMenu, Toolbars, &Window);
    auto* popup = new TKivBarPopupMenu(&Window);
    popup->setObjectName(QStringLiteral("pmTree"));
    BuildPopupMenu(Actions, MainMenu, popup, &Window);
    // The empty name in the middle takes up an entry of its own, so the positions of the others do
    // not shift.
    Settings->SetRecentDatabases({QStringLiteral("/data/a.db"), QString(), QStringLiteral("/data/c.db")});
    QStringList opened;
    const auto open = [&opened](const QString& name) { opened.append(name); };
    // The suffix is given in capitals here and in its declared case for the popup; both must find
    // their sub-menu. The first call searches the manager's menus, the second just the popup.
    AddRecentFilesList(GetBarManager(&Window), QStringLiteral("_MIFILEREOPEN"), open, Settings.get(),
                       QStringLiteral("RecentDatabases"));
    AddRecentFilesList(popup, QStringLiteral("_miFileReopen"), open, Settings.get(),
                       QStringLiteral("RecentDatabases"));

    auto* mainList =
        Find<TKivBarSubItem>(QStringLiteral("bar_MainMenu_miFileReopen"))->findChild<TKivBarMRUListItem*>();
    ASSERT_NE(mainList, nullptr);
    EXPECT_EQ(popup->findChildren<TKivBarMRUListItem*>().size(), 1);
    // Makes sure the counterexample was really built, since otherwise the count below would prove
    // nothing.
    ASSERT_NE(Find(QStringLiteral("bar_MainMenu_miFileReopenOld")), nullptr);
    // One list in the main menu and one in the popup, which the window owns and so also searches.
    EXPECT_EQ(Window.findChildren<TKivBarMRUListItem*>().size(), 2); // not in the middle-suffix item
    ASSERT_EQ(mainList->Entries().size(), 3);
    // The third entry opens the third name, while clicking the empty second one must not call the
    // handler at all. That leaves a single opened file.
    mainList->Entries()[2]->trigger();
    mainList->Click(1); // the empty entry
    EXPECT_EQ(opened, QStringList{QStringLiteral("/data/c.db")});

    QStringList many;
    for (int i = 0; i < 12; ++i)
        many.append(QStringLiteral("/f%1.db").arg(i));
    // The list follows the settings property without being added again, and cuts the twelve names
    // to its maximum.
    Settings->SetRecentDatabases(many);
    EXPECT_EQ(mainList->Entries().size(), TKivBarMRUListItem::MaxItemCount);

    // The suffix matches an ordinary item here, and a list can only go into a sub-menu, so the
    // call throws instead of skipping it.
    EXPECT_THROW(AddRecentFilesList(GetBarManager(&Window), QStringLiteral("_miFileNew"), open,
                                    Settings.get(), QStringLiteral("RecentDatabases")),
                 EInvalidCast);
}

} // namespace

#include "Kiv.UI.DX.Test.moc"
