// What the models of this layer ask about the windows without seeing one: which kind of
// window is active, and whether a grid's cell editor has the focus. The view layer answers
// both from the real windows; tests answer them themselves.
#pragma once

#include <functional>

enum class TActiveFormKind
{
    None,           // no window of the program is active
    MainForm,       // the main window
    SettingsEditor, // the options dialog ("Settings_Editor")
    Other,          // any other dialog or window
};

using TActiveFormQuery = std::function<TActiveFormKind()>;
using TGridEditorFocusQuery = std::function<bool()>;

// Install an answer and return the one it replaces (empty when none was installed). Main
// thread.
TActiveFormQuery SetActiveFormQuery(TActiveFormQuery query);
TGridEditorFocusQuery SetGridEditorFocusQuery(TGridEditorFocusQuery query);

// The installed answers: None, and false, while nothing is installed. Main thread.
[[nodiscard]] TActiveFormKind ActiveFormKind();
[[nodiscard]] bool GridEditorHasFocus();

// ActiveFormKind() is MainForm.
[[nodiscard]] bool IsMainFormActive();
