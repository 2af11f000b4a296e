// The visible command surfaces of a window built from the action and menu models: the main
// menu bar, the toolbars and popup menus, with the recent-files lists inside them. Every
// part is made in code on the owner widget and found again there by its name.
#pragma once

#include "Kiv.UI.Actions.h"
#include "Kiv.UI.ColorTools.h"
#include "Kiv.UI.ImageTools.Intf.h"
#include "Kiv.UI.Menus.h"
#include "Kiv.UI.SystemTheme.h"

#include "Kiv.System.Method.h"
#include "Kiv.System.SysUtils.h"

#include <QAction>
#include <QFont>
#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QStringList>

#include <QPalette>

#include <functional>
#include <optional>
#include <vector>

class QMenuBar;
class QToolBar;

// The command every bar item of one action runs: a published wrapper of a QAction whose
// values the action model's bindings write ("Caption", "Hint", "Enabled", "Visible",
// "ShortCut"). Its changes reach every bar item linked to it.
class TAction : public QObject, public TObject
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(TShortCut ShortCut READ ShortCut WRITE SetShortCut)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)

public:
    explicit TAction(QObject* parent = nullptr);
    ~TAction() override;

    [[nodiscard]] QString Caption() const { return FAction.text(); }
    void SetCaption(const QString& value);
    [[nodiscard]] QString Hint() const { return FAction.toolTip(); }
    void SetHint(const QString& value);
    [[nodiscard]] bool Enabled() const { return FAction.isEnabled(); }
    void SetEnabled(bool value);
    [[nodiscard]] bool Visible() const { return FAction.isVisible(); }
    void SetVisible(bool value);
    [[nodiscard]] TShortCut ShortCut() const noexcept { return FShortCut; }
    void SetShortCut(TShortCut value);
    [[nodiscard]] int ImageIndex() const noexcept { return FImageIndex; }
    void SetImageIndex(int value) { FImageIndex = value; }
    [[nodiscard]] const TNotifyEvent& OnExecute() const noexcept { return FOnExecute; }
    void SetOnExecute(const TNotifyEvent& value);
    // Takes model's handler now and again whenever model announces "OnExecute", so that a
    // handler attached after the bars were built runs from them too; null stops that.
    void FollowOnExecute(TKivAction* model);

    // Calls OnExecute with this action as sender, when the action is enabled.
    void Execute();
    // The wrapped action, for the action's own shortcut.
    [[nodiscard]] QAction* Action() { return &FAction; }

signals:
    void Changed();

private:
    void ModelChanged(TObject* sender, const QString& propertyName);

    QAction FAction;
    TShortCut FShortCut = 0;
    int FImageIndex = -1;
    TNotifyEvent FOnExecute;
    QPointer<TKivAction> FModel; // followed for its handler
};

// A menu entry or toolbar button. Linked to an action it shows the action's values and
// runs it, disabled while the action has no handler; "Caption" and "Hint" are published
// for bindings.
class TKivBarItem : public QAction
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ text WRITE setText)
    Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)

public:
    explicit TKivBarItem(QObject* parent = nullptr);
    ~TKivBarItem() override;

    [[nodiscard]] TAction* LinkedAction() const { return FAction; }
    // Copies the action's values now and after each of its changes; null unlinks.
    void SetLinkedAction(TAction* action);
    [[nodiscard]] int ImageIndex() const noexcept { return FImageIndex; }
    void SetImageIndex(int value) { FImageIndex = value; }
    // Whether this item is a toolbar button (its caption goes to the hint only).
    bool ToolbarButton = false;

private:
    void UpdateFromAction();

    QPointer<TAction> FAction;
    QMetaObject::Connection FLink;
    int FImageIndex = -1;
};

// A sub-menu; its menuAction() carries the same name.
class TKivBarSubItem : public QMenu
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ title WRITE setTitle)

public:
    explicit TKivBarSubItem(QWidget* parent = nullptr);
    ~TKivBarSubItem() override;

    [[nodiscard]] TAction* LinkedAction() const { return FAction; }
    void SetLinkedAction(TAction* action);
    [[nodiscard]] int ImageIndex() const noexcept { return FImageIndex; }
    void SetImageIndex(int value) { FImageIndex = value; }

private:
    QPointer<TAction> FAction;
    QMetaObject::Connection FLink;
    int FImageIndex = -1;
};

// A popup menu built from a menu model.
class TKivBarPopupMenu : public QMenu
{
    Q_OBJECT

public:
    explicit TKivBarPopupMenu(QWidget* parent = nullptr) : QMenu(parent) {}
};

// The up to 10 entries of a recent-files list, rebuilt inside its sub-menu from "Items".
class TKivBarMRUListItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)

public:
    using TFileNameProc = std::function<void(const QString&)>;

    TKivBarMRUListItem(TKivBarSubItem* menu, TFileNameProc proc);
    ~TKivBarMRUListItem() override;

    [[nodiscard]] const QStringList& Items() const noexcept { return FItems; }
    void SetItems(const QStringList& value);
    static constexpr int MaxItemCount = 10;
    // The entries' actions, in order.
    [[nodiscard]] const QList<QAction*>& Entries() const noexcept { return FEntries; }
    // What clicking entry index does: the handler gets its text unless that is empty.
    void Click(int index);

private:
    QPointer<TKivBarSubItem> FMenu;
    TFileNameProc FProc;
    QStringList FItems;
    QList<QAction*> FEntries;   // owned by FMenu
    QAction* FAnchor = nullptr; // the entries go before it
};

// The "BarManager" of an owner: the five image lists that every item with an icon adds
// one picture to, the main menu bar and the toolbars. Updates are brackets: the owner
// does not repaint until the outermost one closes.
class TKivBarManager : public QObject, public TObject
{
    Q_OBJECT
    Q_PROPERTY(bool LargeIcons READ GetLargeIcons WRITE SetLargeIcons)
    Q_PROPERTY(QFont Font READ GetFont WRITE SetFont)
    Q_PROPERTY(TNotifyEvent OnLargeIconsChange READ OnLargeIconsChange WRITE SetOnLargeIconsChange)

public:
    explicit TKivBarManager(QWidget* owner);

    TKivImageList Images, DisabledImages, HotImages, LargeImages, DisabledLargeImages;

    // A change resizes the toolbars' icons and then fires OnLargeIconsChange.
    [[nodiscard]] bool GetLargeIcons() const noexcept { return FLargeIcons; }
    void SetLargeIcons(bool value);
    [[nodiscard]] TNotifyEvent OnLargeIconsChange() const { return FOnLargeIconsChange; }
    void SetOnLargeIconsChange(const TNotifyEvent& value) { FOnLargeIconsChange = value; }
    // The toolbars' font, for those there and those made later; the main menu bar keeps
    // its own.
    [[nodiscard]] QFont GetFont() const;
    void SetFont(const QFont& value);
    // What a toolbar made now gets from the manager: icon size and font.
    void PrepareToolbar(QToolBar* bar) const;

    void BeginUpdate();
    void EndUpdate();
    [[nodiscard]] int UpdateCount() const noexcept { return FUpdateCount; }
    // The main menu bar, then the toolbars, in creation order.
    [[nodiscard]] QList<QWidget*> Bars() const;
    [[nodiscard]] QWidget* Owner() const;

private:
    int FUpdateCount = 0;
    bool FLargeIcons = false;
    std::optional<QFont> FFont;
    TNotifyEvent FOnLargeIconsChange;
};

// The "MainActions" of an owner: one TAction per action of the model, and the image list
// of their icons.
class TKivActionListVcl : public QObject
{
    Q_OBJECT

public:
    explicit TKivActionListVcl(QWidget* owner);

    TKivImageList Images;
    [[nodiscard]] QList<TAction*> Actions() const;
    // The first action of that name, letter case ignored; null when none.
    [[nodiscard]] TAction* Find(const QString& name) const;
    // Indexes the actions by name again, after they were made.
    void Reindex();

private:
    QHash<QString, QPointer<TAction>> FIndex; // lower-case name -> first action of it
};

// The owner's manager and action list, made on first use.
[[nodiscard]] TKivBarManager* GetBarManager(QWidget* owner);
[[nodiscard]] TKivActionListVcl* GetMainActionList(QWidget* owner);

// Prepares the owner's bar manager and actions and builds the main menu ("bar_MainMenu")
// and one toolbar per top-level item of the toolbar menu ("bar_" + name, buttons
// "tbitem_" + name). An unknown action ("Action not found: "), toolbar ("Bar not found: ")
// or unnamed item raises EAssertionFailed; the manager's update is closed in any case.
void SetupBarManager(const TKivActionList& actions, TKivMenu& mainMenu, TKivMenu& toolbars, QWidget* owner);
// Fills popup from menu with the actions SetupBarManager made; its items are named after
// the popup, a running number (101 for the first popup) and the item.
void BuildPopupMenu(const TKivActionList& actions, TKivMenu& menu, TKivBarPopupMenu* popup, QWidget* owner);
// Adds a recent-files list bound to source's sourceProperty to every sub-menu of container
// (a bar manager or a popup) whose name ends with nameSuffix (letter case ignored).
// EInvalidCast when such an item is no sub-menu.
void AddRecentFilesList(QObject* container, const QString& nameSuffix, TKivBarMRUListItem::TFileNameProc proc,
                        QObject* source, const QString& sourceProperty);
// The number of popups built so far, from 100.
[[nodiscard]] int PopupMenuCounter();

// Look and feel. The painters registry holds every style the program can take: the five
// classic ones built in, and the skins the shell registers (on Qt: a Fusion-based style
// with its palette).
enum TLookAndFeelStyle
{
    lfsFlat,
    lfsStandard,
    lfsUltraFlat,
    lfsOffice11,
    lfsNative,
    lfsSkin,
};

struct TSkinPainter
{
    QString Name;
    TLookAndFeelStyle Style = lfsSkin;
    bool Internal = false;         // registered, but never offered
    QString BaseStyle = "Fusion";  // the Qt style the painter draws with
    QPalette Palette;              // the skin's colours
    TColor ContentColor = clWhite; // the background of content areas
};

// The colour groups a skin's adjustments set; a group without a value stays as it is.
struct TSkinColorAdjustments
{
    std::optional<TColor> Content;
    std::optional<TColor> OddRows;
    std::optional<TColor> EvenRows;
    std::optional<TColor> ScrollBars;
    std::optional<TColor> Form;
    std::optional<TColor> Text;
    friend bool operator==(const TSkinColorAdjustments&, const TSkinColorAdjustments&) = default;
};

// The built-in adjustments of the program's two skins.
[[nodiscard]] const TSkinColorAdjustments& DeepBlackAdjustments();
[[nodiscard]] const TSkinColorAdjustments& DeepWhiteAdjustments();

// What the shell's skins supply: whether a skin is dark, and applying a skin's adjustments.
// Until the shell sets them, a skin is dark when its content colour is, and adjustments
// go nowhere.
struct TSkinHooks
{
    std::function<bool(const QString&)> IsDarkSkin;
    std::function<void(const QString&, const TSkinColorAdjustments&)> ApplySkinColors;
};
void SetSkinHooks(TSkinHooks hooks);

// Registers a painter (a later one of the same name replaces it). Main thread, between
// the module's initialization and finalization.
void RegisterSkinPainter(const TSkinPainter& painter);
// "Flat", "Standard", "Ultra Flat", "Office", "Native", then the registered skins that are
// not internal, sorted, each once.
[[nodiscard]] QStringList GetLookAndFeelNames();
// The names whose darkness matches the mode's, in that order.
[[nodiscard]] QStringList GetSkinNames(TThemeMode mode);
[[nodiscard]] bool IsDarkLookAndFeel(const QString& name);
// Applies the built-in adjustments of "DeepBlack" or "DeepWhite"; other names are left.
void EnsureSkinLoaded(const QString& name);
// The painter registered under exactly that name (letter case ignored), or null; prepares
// nothing and falls back to nothing.
[[nodiscard]] const TSkinPainter* FindRegisteredSkinPainter(const QString& name);
// The painter for a name ("Office" means "Office11", "Native" the native style), else the
// standard painter; none for an empty name or outside the module's life.
[[nodiscard]] const TSkinPainter* GetSkinPainter(const QString& name);

// Module steps: the painters registry with the classic painters; free it and the hooks.
void InitializeSkinPainters();
void FinalizeSkinPainters();
