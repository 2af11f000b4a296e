/*
 * Keeps three replaceable callbacks through which lower code asks about windows without knowing
 * them. Each setter swaps one in and returns the old one, so a caller can put it back later. Each
 * question tests its callback first, because calling an empty std::function throws.
 */
#include "Dorvane.UIState.h"

#include <utility>

namespace {

TActiveFormQuery ActiveFormQuery;      // main thread only
TGridEditorFocusQuery GridEditorQuery; // main thread only
TTreeListQuery TreeListQuery;          // main thread only

} // namespace

TActiveFormQuery SetActiveFormQuery(TActiveFormQuery query)
{
    return std::exchange(ActiveFormQuery, std::move(query));
}

TGridEditorFocusQuery SetGridEditorFocusQuery(TGridEditorFocusQuery query)
{
    return std::exchange(GridEditorQuery, std::move(query));
}

TTreeListQuery SetTreeListQuery(TTreeListQuery query)
{
    return std::exchange(TreeListQuery, std::move(query));
}

bool IsTreeListControl(const QObject* control)
{
    // A null control is answered here and never reaches the callback.
    return control && TreeListQuery && TreeListQuery(control);
}

TActiveFormKind ActiveFormKind()
{
    return ActiveFormQuery ? ActiveFormQuery() : TActiveFormKind::None;
}

bool GridEditorHasFocus()
{
    return GridEditorQuery && GridEditorQuery();
}

bool IsMainFormActive()
{
    return ActiveFormKind() == TActiveFormKind::MainForm;
}
