/*
 * Implements observable commands, a registry of the live ones, and the conversion between shortcut
 * codes and key sequences. Actions enter the registry on construction and leave it on destruction,
 * provided it exists, which is the case from InitializeActions until FinalizeActions. ToolTip is
 * not stored but composed on request from the texts and a global flag, so whatever changes one of
 * these has to announce it. SetToolTipHints does so for the whole registry.
 */
#include "Kiv.UI.Actions.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Holds plain pointers and owns none of the actions.
std::vector<TKivAction*>* GAllActions = nullptr;
bool GToolTipHints = true;
bool GSettingToolTipHints = false; // guards SetToolTipHints against re-entry

struct TKeyMapping
{
    std::uint8_t VirtualKey;
    Qt::Key Key;
    bool Keypad = false; // the key sequence carries the keypad modifier
};

// Keys besides letters, digits and F1 to F24, which map by range. One entry per key both
// ways, so every shortcut survives a round trip. The two slash keys are told apart by the
// keypad modifier; the keypad's other operators have no second key to be confused with.
constexpr std::array<TKeyMapping, 27> KeyTable{{
    {0x08, Qt::Key_Backspace}, {0x09, Qt::Key_Tab},         {0x0D, Qt::Key_Return},
    {0x13, Qt::Key_Pause},     {0x1B, Qt::Key_Escape},      {0x20, Qt::Key_Space},
    {0x21, Qt::Key_PageUp},    {0x22, Qt::Key_PageDown},    {0x23, Qt::Key_End},
    {0x24, Qt::Key_Home},      {0x25, Qt::Key_Left},        {0x26, Qt::Key_Up},
    {0x27, Qt::Key_Right},     {0x28, Qt::Key_Down},        {0x2D, Qt::Key_Insert},
    {0x2E, Qt::Key_Delete},    {0x6A, Qt::Key_Asterisk},    {0x6B, Qt::Key_Plus},
    {0x6D, Qt::Key_Minus},     {0x6F, Qt::Key_Slash, true}, {0xBA, Qt::Key_Semicolon},
    {0xBB, Qt::Key_Equal},     {0xBC, Qt::Key_Comma},       {0xBE, Qt::Key_Period},
    {0xBF, Qt::Key_Slash},     {0xC0, Qt::Key_QuoteLeft},   {0xDE, Qt::Key_Apostrophe},
}};

constexpr std::uint8_t VK_F1 = 0x70;
constexpr int FunctionKeyCount = 24;

// Returns 0 for an unknown key. The keypad flag is cleared first because the range branches return
// without touching it.
int QtKeyOf(std::uint8_t virtualKey, bool* keypad = nullptr)
{
    if (keypad)
        *keypad = false;
    if ((virtualKey >= '0' && virtualKey <= '9') || (virtualKey >= 'A' && virtualKey <= 'Z'))
        return virtualKey; // Qt's codes for these are the same characters
    // 0x74 lies 4 above VK_F1 and so becomes Qt::Key_F5.
    if (virtualKey >= VK_F1 && virtualKey < VK_F1 + FunctionKeyCount)
        return Qt::Key_F1 + (virtualKey - VK_F1);
    for (const TKeyMapping& mapping : KeyTable)
        if (mapping.VirtualKey == virtualKey) {
            if (keypad)
                *keypad = mapping.Keypad;
            return mapping.Key;
        }
    return 0;
}

// An entry with the same keypad flag wins; failing that, the first entry for the key serves. Slash
// without the keypad flag passes over 0x6F and returns 0xBF, while a keypad plus, which has no
// entry of its own, still gives 0x6B. Digits return before the flag is looked at, so those of the
// keypad share the codes of the main row.
std::uint8_t VirtualKeyOf(int key, bool keypad)
{
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
        return std::uint8_t(key);
    if (key >= Qt::Key_F1 && key < Qt::Key_F1 + FunctionKeyCount)
        return std::uint8_t(VK_F1 + (key - Qt::Key_F1));
    std::uint8_t found = 0;
    for (const TKeyMapping& mapping : KeyTable)
        if (mapping.Key == key) {
            if (mapping.Keypad == keypad)
                return mapping.VirtualKey;
            if (found == 0)
                found = mapping.VirtualKey;
        }
    return found;
}

} // namespace

QKeySequence ShortCutToKeySequence(TShortCut shortcut)
{
    bool keypad = false;
    // The low byte is the key: 0x4053 splits into 0x53, the letter S, and scCtrl, giving Ctrl+S.
    // Bits between that byte and scShift are ignored.
    const int key = QtKeyOf(std::uint8_t(shortcut & 0xFF), &keypad);
    // Without a known key the modifiers are dropped too, rather than forming a sequence of their
    // own.
    if (key == 0)
        return {};
    Qt::KeyboardModifiers modifiers;
    if (keypad)
        modifiers |= Qt::KeypadModifier;
    if (shortcut & scShift)
        modifiers |= Qt::ShiftModifier;
    if (shortcut & scCtrl)
        modifiers |= Qt::ControlModifier;
    if (shortcut & scAlt)
        modifiers |= Qt::AltModifier;
    return QKeySequence(QKeyCombination(modifiers, Qt::Key(key)));
}

TShortCut KeySequenceToShortCut(const QKeySequence& sequence)
{
    if (sequence.isEmpty())
        return 0;
    // A sequence can hold several combinations; those after the first are ignored. The index is
    // valid because the empty sequence has already returned.
    const QKeyCombination combination = sequence[0];
    const std::uint8_t virtualKey =
        VirtualKeyOf(combination.key(), combination.keyboardModifiers().testFlag(Qt::KeypadModifier));
    if (virtualKey == 0)
        return 0;
    TShortCut shortcut = virtualKey;
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    if (modifiers & Qt::ShiftModifier)
        shortcut |= scShift;
    if (modifiers & Qt::ControlModifier)
        shortcut |= scCtrl;
    if (modifiers & Qt::AltModifier)
        shortcut |= scAlt;
    return shortcut;
}

TKivAction::TKivAction()
{
    if (GAllActions)
        GAllActions->push_back(this);
}

TKivAction::~TKivAction()
{
    // An action may outlive the registry, and one created before it was never entered; neither
    // case does harm, as erasing an absent pointer changes nothing.
    if (GAllActions)
        std::erase(*GAllActions, this);
}

void TKivAction::SetName(const QString& value)
{
    SetAndNotify(FName, value, QStringLiteral("Name"));
}

void TKivAction::SetCaption(const QString& value)
{
    // ToolTip has no setter to announce it, so each text it is built from does. It is announced
    // here even while a hint stands in for the caption.
    if (SetAndNotify(FCaption, value, QStringLiteral("Caption")))
        NotifyPropertyChanged(QStringLiteral("ToolTip"));
}

void TKivAction::SetHint(const QString& value)
{
    if (SetAndNotify(FHint, value, QStringLiteral("Hint")))
        NotifyPropertyChanged(QStringLiteral("ToolTip"));
}

void TKivAction::SetDescription(const QString& value)
{
    if (SetAndNotify(FDescription, value, QStringLiteral("Description")))
        NotifyPropertyChanged(QStringLiteral("ToolTip"));
}

QString TKivAction::ToolTip() const
{
    return ComposeToolTip(FHint.isEmpty() ? FCaption : FHint, FDescription);
}

void TKivAction::SetDefaultCaption(const QString& value)
{
    // Caption follows only when the default really changes; setting the same default again keeps a
    // caption assigned in the meantime.
    if (SetAndNotify(FDefaultCaption, value, QStringLiteral("DefaultCaption")))
        SetCaption(value);
}

void TKivAction::SetEnabled(bool value)
{
    SetAndNotify(FEnabled, value, QStringLiteral("Enabled"));
}

void TKivAction::SetVisible(bool value)
{
    SetAndNotify(FVisible, value, QStringLiteral("Visible"));
}

void TKivAction::SetImageName(const QString& value)
{
    SetAndNotify(FImageName, value, QStringLiteral("ImageName"));
}

void TKivAction::SetOnExecute(const TNotifyEvent& value)
{
    SetAndNotify(FOnExecute, value, QStringLiteral("OnExecute"));
}

void TKivAction::SetShortcut(TShortCut value)
{
    SetAndNotify(FShortcut, value, QStringLiteral("Shortcut"));
}

TKivAction* TKivActionList::Add(const QString& name, const QString& defaultCaption, const QString& imageName,
                                TShortCut shortcut)
{
    return Add(name, defaultCaption, imageName, TNotifyEvent(), shortcut);
}

TKivAction* TKivActionList::Add(const QString& name, const QString& defaultCaption, const QString& imageName,
                                const TNotifyEvent& onExecute, TShortCut shortcut)
{
    // Holds the action until the list has it, so an exception in a setter or in Add frees it. The
    // list receives it with its properties already set.
    TOwned<TKivAction> action(new TKivAction);
    action->SetName(name);
    action->SetDefaultCaption(defaultCaption);
    action->SetImageName(imageName);
    action->SetOnExecute(onExecute);
    action->SetShortcut(shortcut);
    Add(action.get());
    return action.release();
}

TKivAction* TKivActionList::GetItemByName(const QString& name) const
{
    // A linear search that passes over null entries.
    for (int i = 0; i < Count(); ++i)
        if (TKivAction* action = Items(i); action && action->Name() == name)
            return action;
    return nullptr;
}

const std::vector<TKivAction*>* AllActions()
{
    return GAllActions;
}

bool ToolTipHints()
{
    return GToolTipHints;
}

void SetToolTipHints(bool value)
{
    // A nested call is dropped, not queued: the flag keeps the value the running call gave it.
    if (value == GToolTipHints || GSettingToolTipHints)
        return;
    // Changed before the walk, so observers that read ToolTip on the announcement get the new
    // text.
    GToolTipHints = value;
    GSettingToolTipHints = true;
    // Lowers the guard on every way out, including the early return and an exception from an
    // observer; if it stayed up, later calls would be ignored.
    struct TLowerGuard
    {
        ~TLowerGuard() { GSettingToolTipHints = false; }
    } guard;
    if (!GAllActions)
        return;
    // A copy, because observers may create or free actions, which changes the registry and would
    // invalidate iterators into it. Actions created during the walk are not announced.
    const std::vector<TKivAction*> snapshot = *GAllActions;
    for (TKivAction* action : snapshot)
        // An observer may free actions; those that went are skipped.
        if (GAllActions && std::find(GAllActions->begin(), GAllActions->end(), action) != GAllActions->end())
            action->NotifyPropertyChanged(QStringLiteral("ToolTip"));
}

QString ComposeToolTip(const QString& text, const QString& description)
{
    if (!GToolTipHints || description.isEmpty())
        return text;
    // With no text the description stands alone, without a leading line break.
    return text.isEmpty() ? description : text + QLatin1StringView("\r\n") + description;
}

void InitializeActions()
{
    // A repeated call keeps the existing registry and its entries.
    if (!GAllActions)
        GAllActions = new std::vector<TKivAction*>;
}

void FinalizeActions()
{
    // The pointer is null before the vector is freed, and the actions themselves are not deleted.
    // A second call deletes null, which does nothing.
    delete std::exchange(GAllActions, nullptr);
    GToolTipHints = true;
}
