// The switch that edits a Boolean property.
#pragma once

#include "Kiv.ObjectEditor.Vcl.h"

#include "Kiv.ToggleSwitch.h"

class TVclBooleanPropertyEditor : public TVclPropertyEditor
{
    Q_OBJECT

public:
    Q_INVOKABLE TVclBooleanPropertyEditor() = default;
    [[nodiscard]] bool HandlesProperty(const QMetaProperty& propInfo, const TProperty* prop) const override;
    void AddPropertyEditor(const QMetaObject* sourceClass, const QString& propertyName, TProperty* prop,
                           QObject* container, TObjectEditorHelper* helper) const override;
};

// Binds the switch's "Checked" to the property both ways.
class TBooleanPropertyHelper : public TPropertyEditorHelper
{
    Q_OBJECT

public:
    using TPropertyEditorHelper::TPropertyEditorHelper;
    ~TBooleanPropertyHelper() override { ReleaseSource(); }

    QPointer<TKivToggleSwitch> Switch;

protected:
    void HookSource() override;
    void UnhookSource() override;
};

// Module steps: register the editor class.
void InitializeBoolPropEditor();
void FinalizeBoolPropEditor();
