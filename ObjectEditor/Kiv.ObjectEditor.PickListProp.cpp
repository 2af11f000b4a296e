/*
 * Describes enumeration properties other than Boolean, offering the value names both as items and
 * as the texts shown.
 */
#include "Kiv.ObjectEditor.PickListProp.h"

#include "Kiv.ObjectEditor.Base.h"

#include "Kiv.System.Rtti.h"

bool IsEnumerationProperty(const QMetaProperty& propInfo)
{
    // The kind test keeps sets out, since Qt's isEnumType is also true for flags; bool is excluded
    // by its type.
    return propInfo.metaType() != QMetaType::fromType<bool>() && PropertyKind(propInfo) == tkEnumeration &&
           propInfo.isEnumType();
}

TPickListProperty::TPickListProperty() = default;

TPickListProperty::~TPickListProperty() = default;

bool TPickListProperty::HandlesProperty(const QMetaProperty& propInfo)
{
    return IsEnumerationProperty(propInfo);
}

void TPickListProperty::Initialize(const QMetaProperty& propInfo)
{
    TBaseListProperty::Initialize(propInfo);
    FItems = OrdinalNames(propInfo);
    // This is a separate list: a later SetItems alone leaves the old names showing until
    // SetDisplayValues is called too.
    FDisplayValues = FItems;
}

void InitializePickListProp()
{
    TObjectEditor::RegisterAttribute<TPickListProperty>();
}

void FinalizePickListProp()
{
    TObjectEditor::UnregisterAttribute(&TPickListProperty::staticMetaObject);
}
