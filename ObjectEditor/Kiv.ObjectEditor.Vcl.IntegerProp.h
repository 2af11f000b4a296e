// The spin edit of whole-number properties. A property without bounds spans its type's
// whole range, so opening a sheet never clamps the value it shows.
#pragma once

#include "Kiv.ObjectEditor.Vcl.h"

#include "Kiv.Edit.h"
#include "Kiv.SpinEdit.h"

class TVclIntegerPropertyEditor : public TVclPropertyEditor
{
    Q_OBJECT

public:
    Q_INVOKABLE TVclIntegerPropertyEditor() = default;
    // Integer and 64-bit integer kinds.
    [[nodiscard]] bool HandlesProperty(const QMetaProperty& propInfo, const TProperty* prop) const override;
    // "Min" and "Max" bound the spin edit when they are whole numbers; a 64-bit property
    // beyond the spin edit's range gets an edit that accepts only whole numbers.
    void AddPropertyEditor(const QMetaObject* sourceClass, const QString& propertyName, TProperty* prop,
                           QObject* container, TObjectEditorHelper* helper) const override;
};

class TIntegerPropertyHelper : public TPropertyEditorHelper
{
    Q_OBJECT

public:
    using TPropertyEditorHelper::TPropertyEditorHelper;
    ~TIntegerPropertyHelper() override { ReleaseSource(); }

    QPointer<TKivSpinEdit> SpinEdit;
    // The edit of a 64-bit property instead of the spin edit.
    QPointer<TKivEdit> Edit;

protected:
    void HookSource() override;
    void UnhookSource() override;
};

// Module steps: register the editor class.
void InitializeIntegerPropEditor();
void FinalizeIntegerPropEditor();
