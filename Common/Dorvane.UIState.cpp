#include "Dorvane.UIState.h"

#include <utility>

namespace {

TActiveFormQuery ActiveFormQuery;      // main thread only
TGridEditorFocusQuery GridEditorQuery; // main thread only

} // namespace

TActiveFormQuery SetActiveFormQuery(TActiveFormQuery query)
{
    return std::exchange(ActiveFormQuery, std::move(query));
}

TGridEditorFocusQuery SetGridEditorFocusQuery(TGridEditorFocusQuery query)
{
    return std::exchange(GridEditorQuery, std::move(query));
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
