// A read-only text line with a button that runs a command on the edited object, for
// descriptors a sheet model adds as TCommandProperty.
#pragma once

#include "Kiv.ObjectEditor.Vcl.h"

#include "Kiv.Edit.h"

#include <QPointer>

#include "Kiv.ObjectEditor.CommandProp.h"

class TVclCommandPropertyEditor : public TVclPropertyEditor
{
    Q_OBJECT

public:
    Q_INVOKABLE TVclCommandPropertyEditor() = default;
    [[nodiscard]] bool HandlesProperty(const QMetaProperty& propInfo, const TProperty* prop) const override;
    void AddPropertyEditor(const QMetaObject* sourceClass, const QString& propertyName, TProperty* prop,
                           QObject* container, TObjectEditorHelper* helper) const override;
};

class TCommandHelper : public TPropertyEditorHelper
{
    Q_OBJECT

public:
    using TPropertyEditorHelper::TPropertyEditorHelper;
    ~TCommandHelper() override { ReleaseSource(); }

    [[nodiscard]] TKivEdit* Edit() const noexcept { return FEdit; }
    [[nodiscard]] TCommandProperty* Prop() const noexcept { return FProp; }
    // Runs the descriptor's command with the edited object, then shows the property again.
    void ButtonClick(TObject* sender);

protected:
    void HookSource() override;
    void UnhookSource() override;

private:
    friend class TVclCommandPropertyEditor;

    QPointer<TKivEdit> FEdit;
    QPointer<TCommandProperty> FProp;
};

// Module steps: register the editor class.
void InitializeCommandPropEditor();
void FinalizeCommandPropEditor();
