// Commands as view models declare them, without any control library: named, observable
// actions with caption, hint, description, shortcut, icon name, Enabled and Visible flags
// and an execute handler, and the one table between our shortcut codes and key sequences.
#pragma once

#include "Kiv.System.Collections.h"
#include "Kiv.System.Method.h"
#include "Kiv.System.NotifyProperty.h"

#include <QKeySequence>
#include <QString>

#include <cstdint>
#include <vector>

// A key code with modifier flags, as stored settings and the program's tables write it:
// the key in the low byte, 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt; 0 is none.
using TShortCut = std::uint16_t;
inline constexpr TShortCut scShift = 0x2000;
inline constexpr TShortCut scCtrl = 0x4000;
inline constexpr TShortCut scAlt = 0x8000;

// The key sequence of a shortcut; empty for 0 or a key the table does not know.
[[nodiscard]] QKeySequence ShortCutToKeySequence(TShortCut shortcut);
// The shortcut of the first combination of a sequence; 0 when it has none or its key is
// not in the table.
[[nodiscard]] TShortCut KeySequenceToShortCut(const QKeySequence& sequence);

// One command. Every setter that changes a value announces it by name ("Caption" and
// "ToolTip", and so on); the names are the binding keys. Main thread.
class TKivAction : public TNotifyPropertyChanged
{
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    Q_PROPERTY(QString Description READ Description WRITE SetDescription)
    Q_PROPERTY(QString ToolTip READ ToolTip)
    Q_PROPERTY(QString DefaultCaption READ DefaultCaption WRITE SetDefaultCaption)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(QString ImageName READ ImageName WRITE SetImageName)
    Q_PROPERTY(TNotifyEvent OnExecute READ OnExecute WRITE SetOnExecute)
    Q_PROPERTY(TShortCut Shortcut READ Shortcut WRITE SetShortcut)

public:
    // Enabled and Visible, no texts, no shortcut; entered in AllActions().
    Q_INVOKABLE TKivAction();
    ~TKivAction() override;

    [[nodiscard]] QString Name() const { return FName; }
    void SetName(const QString& value);
    [[nodiscard]] QString Caption() const { return FCaption; }
    void SetCaption(const QString& value);
    [[nodiscard]] QString Hint() const { return FHint; }
    void SetHint(const QString& value);
    [[nodiscard]] QString Description() const { return FDescription; }
    void SetDescription(const QString& value);
    // The hint (the caption when there is none) with the description below it while
    // ToolTipHints() holds.
    [[nodiscard]] QString ToolTip() const;
    [[nodiscard]] QString DefaultCaption() const { return FDefaultCaption; }
    // Also sets Caption.
    void SetDefaultCaption(const QString& value);
    [[nodiscard]] bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);
    [[nodiscard]] bool Visible() const { return FVisible; }
    void SetVisible(bool value);
    [[nodiscard]] QString ImageName() const { return FImageName; }
    void SetImageName(const QString& value);
    [[nodiscard]] TNotifyEvent OnExecute() const { return FOnExecute; }
    // A handler is the same only with the same method and the same object.
    void SetOnExecute(const TNotifyEvent& value);
    [[nodiscard]] TShortCut Shortcut() const { return FShortcut; }
    void SetShortcut(TShortCut value);

private:
    QString FName;
    bool FEnabled = true;
    QString FDefaultCaption;
    bool FVisible = true;
    TNotifyEvent FOnExecute;
    QString FImageName;
    TShortCut FShortcut = 0;
    QString FCaption;
    QString FHint;
    QString FDescription;
};

// The owning list of a view model's actions.
class TKivActionList : public TKivObjectList<TKivAction>
{
public:
    TKivActionList() = default;
    explicit TKivActionList(bool ownsObjects) : TKivObjectList<TKivAction>(ownsObjects) {}

    using TKivObjectList<TKivAction>::Add;
    // A new action with Name, DefaultCaption (and so Caption), ImageName and Shortcut set
    // in this order, appended.
    TKivAction* Add(const QString& name, const QString& defaultCaption, const QString& imageName,
                    TShortCut shortcut = 0);
    // The same, setting OnExecute before Shortcut.
    TKivAction* Add(const QString& name, const QString& defaultCaption, const QString& imageName,
                    const TNotifyEvent& onExecute, TShortCut shortcut = 0);
    // The first action of exactly that name (letter case counts), or null.
    [[nodiscard]] TKivAction* GetItemByName(const QString& name) const;
};

// Every action that exists, in creation order; null outside the module's life. Main thread.
[[nodiscard]] const std::vector<TKivAction*>* AllActions();

// Whether tool tips and hints carry the description (true at start).
[[nodiscard]] bool ToolTipHints();
// Sets it; on a change every live action announces "ToolTip" once. A call made while
// one runs does nothing; an observer's exception ends the walk and propagates.
void SetToolTipHints(bool value);
// text, then description on a new line while ToolTipHints() holds and it is not empty.
[[nodiscard]] QString ComposeToolTip(const QString& text, const QString& description);

// Module steps: AllActions() lives from initialization to finalization, which also sets
// ToolTipHints() back to true. Main thread.
void InitializeActions();
void FinalizeActions();
