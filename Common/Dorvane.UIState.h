// What the models of this layer ask about the windows without seeing one: which kind of
// window is active, whether a grid's cell editor has the focus, and whether a control is
// a tree list. The view layer answers
// both from the real windows; tests answer them themselves.
#pragma once

#include <functional>

class QObject;

enum class TActiveFormKind
{
    None,           // no window of the program is active
    MainForm,       // the main window
    SettingsEditor, // the options dialog ("Settings_Editor")
    Other,          // any other dialog or window
};

using TActiveFormQuery = std::function<TActiveFormKind()>;
using TGridEditorFocusQuery = std::function<bool()>;
using TTreeListQuery = std::function<bool(const QObject* control)>;

// Install an answer and return the one it replaces (empty when none was installed). Main
// thread.
TActiveFormQuery SetActiveFormQuery(TActiveFormQuery query);
TGridEditorFocusQuery SetGridEditorFocusQuery(TGridEditorFocusQuery query);
TTreeListQuery SetTreeListQuery(TTreeListQuery query);

// The installed answers: None, and false, while nothing is installed. Main thread.
[[nodiscard]] TActiveFormKind ActiveFormKind();
[[nodiscard]] bool GridEditorHasFocus();
// False for no control and while nothing is installed.
[[nodiscard]] bool IsTreeListControl(const QObject* control);

// ActiveFormKind() is MainForm.
[[nodiscard]] bool IsMainFormActive();
