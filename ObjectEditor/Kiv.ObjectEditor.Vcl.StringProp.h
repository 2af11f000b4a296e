// The one-line edit of text properties.
#pragma once

#include "Kiv.ObjectEditor.Vcl.h"

#include "Kiv.Edit.h"

class TVclStringPropertyEditor : public TVclPropertyEditor
{
    Q_OBJECT

public:
    Q_INVOKABLE TVclStringPropertyEditor() = default;
    // Text properties, unless the descriptor asks for several lines.
    [[nodiscard]] bool HandlesProperty(const QMetaProperty& propInfo, const TProperty* prop) const override;
    void AddPropertyEditor(const QMetaObject* sourceClass, const QString& propertyName, TProperty* prop,
                           QObject* container, TObjectEditorHelper* helper) const override;
};

class TStringPropertyHelper : public TPropertyEditorHelper
{
    Q_OBJECT

public:
    using TPropertyEditorHelper::TPropertyEditorHelper;
    ~TStringPropertyHelper() override { ReleaseSource(); }

    QPointer<TKivEdit> Edit;

protected:
    void HookSource() override;
    void UnhookSource() override;
};

// Module steps: register the editor class.
void InitializeStringPropEditor();
void FinalizeStringPropEditor();
