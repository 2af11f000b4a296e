// The editor of folder-name properties: the string editor's line with a "..." button that
// picks a folder, starting at the folder the line names.
#pragma once

#include "Kiv.ObjectEditor.Vcl.StringProp.h"

#include "Kiv.Edit.h"

class TVclDirectoryNamePropertyEditor : public TVclStringPropertyEditor
{
    Q_OBJECT

public:
    Q_INVOKABLE TVclDirectoryNamePropertyEditor() = default;
    // Properties of the folder-name type only.
    [[nodiscard]] bool HandlesProperty(const QMetaProperty& propInfo, const TProperty* prop) const override;
    void AddPropertyEditor(const QMetaObject* sourceClass, const QString& propertyName, TProperty* prop,
                           QObject* container, TObjectEditorHelper* helper) const override;
};

// Owned by the property's container.
class TDirectoryNameHelper : public QObject, public TObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    QPointer<TKivEdit> Edit;
    QString Title;

    // Browses from the edit's text; a chosen folder goes into the edit.
    void ButtonClick(TObject* sender);
};

// Module steps: register the editor class.
void InitializeDirectoryNamePropEditor();
void FinalizeDirectoryNamePropEditor();
