/*
 * Registers the command descriptor with the object editor and takes it out again by the same
 * class's meta-object.
 */
#include "Kiv.ObjectEditor.CommandProp.h"

#include "Kiv.ObjectEditor.Base.h"

TCommandProperty::TCommandProperty() = default;

TCommandProperty::~TCommandProperty() = default;

void InitializeCommandProp()
{
    TObjectEditor::RegisterAttribute<TCommandProperty>();
}

void FinalizeCommandProp()
{
    TObjectEditor::UnregisterAttribute(&TCommandProperty::staticMetaObject);
}
