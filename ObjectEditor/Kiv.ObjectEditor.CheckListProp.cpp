/*
 * Describes set properties: a property that passes the set test gets its element names as items,
 * and the check-box editor later builds its boxes from them.
 */
#include "Kiv.ObjectEditor.CheckListProp.h"

#include "Kiv.ObjectEditor.Base.h"

#include "Kiv.System.Rtti.h"

bool IsSetProperty(const QMetaProperty& propInfo)
{
    // A flag type also has a valid enumerator, which OrdinalNames asserts when Initialize calls
    // it.
    return PropertyKind(propInfo) == tkSet && propInfo.isFlagType();
}

TCheckListProperty::TCheckListProperty() = default;

TCheckListProperty::~TCheckListProperty() = default;

bool TCheckListProperty::HandlesProperty(const QMetaProperty& propInfo)
{
    return IsSetProperty(propInfo);
}

void TCheckListProperty::Initialize(const QMetaProperty& propInfo)
{
    TBaseListProperty::Initialize(propInfo);
    FItems = OrdinalNames(propInfo);
    FDisplayValues.clear();
}

void InitializeCheckListProp()
{
    TObjectEditor::RegisterAttribute<TCheckListProperty>();
}

void FinalizeCheckListProp()
{
    TObjectEditor::UnregisterAttribute(&TCheckListProperty::staticMetaObject);
}
