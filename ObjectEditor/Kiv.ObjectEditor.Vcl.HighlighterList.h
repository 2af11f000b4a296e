// The editor of the saved highlighter schemes on a settings page: a top row with a
// "Modify" button, which has no command yet.
#pragma once

#include "Kiv.ObjectEditor.Vcl.h"

class TVclHighlighterListPropertyEditor : public TVclPropertyEditor
{
    Q_OBJECT

public:
    Q_INVOKABLE TVclHighlighterListPropertyEditor() = default;
    // Properties of the scheme-list type, known through the syntax editor factory.
    [[nodiscard]] bool HandlesProperty(const QMetaProperty& propInfo, const TProperty* prop) const override;
    [[nodiscard]] int GetHeightUnits(const TProperty*) const override { return 10; }
    void AddPropertyEditor(const QMetaObject* sourceClass, const QString& propertyName, TProperty* prop,
                           QObject* container, TObjectEditorHelper* helper) const override;
};

class THighlighterListPropertyHelper : public TPropertyEditorHelper
{
    Q_OBJECT

public:
    using TPropertyEditorHelper::TPropertyEditorHelper;
};

// Module steps: register the editor class.
void InitializeHighlighterListEditor();
void FinalizeHighlighterListEditor();
