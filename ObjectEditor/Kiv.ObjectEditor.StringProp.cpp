/*
 * Decides which properties count as text and registers the descriptor for them.
 */
#include "Kiv.ObjectEditor.StringProp.h"

#include "Kiv.ObjectEditor.Base.h"

#include "Kiv.Data.Identifier.h"

bool IsStringProperty(const QMetaProperty& propInfo)
{
    const QMetaType type = propInfo.metaType();
    // Exact types are compared, so TFileName and TDirectoryName stay with their own descriptors
    // although they are registered with a text kind.
    return type == QMetaType::fromType<QString>() || type == QMetaType::fromType<TIdentString>();
}

TStringProperty::TStringProperty() = default;

TStringProperty::~TStringProperty() = default;

void InitializeStringProp()
{
    TObjectEditor::RegisterAttribute<TStringProperty>();
}

void FinalizeStringProp()
{
    TObjectEditor::UnregisterAttribute(&TStringProperty::staticMetaObject);
}
