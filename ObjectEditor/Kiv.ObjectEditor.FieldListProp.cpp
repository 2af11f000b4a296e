/*
 * Registers the column-list marker descriptor with the object editor and takes it out again by the
 * same class's meta-object.
 */
#include "Kiv.ObjectEditor.FieldListProp.h"

#include "Kiv.ObjectEditor.Base.h"

TFieldListProperty::TFieldListProperty() = default;

TFieldListProperty::~TFieldListProperty() = default;

void InitializeFieldListProp()
{
    TObjectEditor::RegisterAttribute<TFieldListProperty>();
}

void FinalizeFieldListProp()
{
    TObjectEditor::UnregisterAttribute(&TFieldListProperty::staticMetaObject);
}
