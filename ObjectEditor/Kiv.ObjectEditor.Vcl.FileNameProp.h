// The editor of file-name properties: the string editor's line with a "..." button that
// picks the file in the program's file dialog, set up from the property's descriptor.
#pragma once

#include "Kiv.ObjectEditor.Vcl.StringProp.h"

#include "Kiv.Edit.h"
#include "Kiv.UI.OpenDialog.Intf.h"

#include <memory>

class TVclFileNamePropertyEditor : public TVclStringPropertyEditor
{
    Q_OBJECT

public:
    Q_INVOKABLE TVclFileNamePropertyEditor() = default;
    // Properties of the file-name type only.
    [[nodiscard]] bool HandlesProperty(const QMetaProperty& propInfo, const TProperty* prop) const override;
    void AddPropertyEditor(const QMetaObject* sourceClass, const QString& propertyName, TProperty* prop,
                           QObject* container, TObjectEditorHelper* helper) const override;
};

// Owned by the property's container. The dialog is asked for once, when the editor is
// made, so its settings stay as the descriptor gave them.
class TFileNameHelper : public QObject, public TObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    QPointer<TKivEdit> Edit;
    std::shared_ptr<IOpenDialog> OpenDialog;

    // Opens the dialog on the edit's text; a confirmed name goes into the edit, whose
    // binding writes the property.
    void ButtonClick(TObject* sender);
};

// The first edit the string editor put into container, or null.
[[nodiscard]] TKivEdit* FindPropertyEdit(QObject* container);

// Module steps: register the editor class.
void InitializeFileNamePropEditor();
void FinalizeFileNamePropEditor();
