// The column of check boxes that edits a set property, one box per element.
#pragma once

#include "Kiv.ObjectEditor.Vcl.h"

#include "Kiv.CheckBox.h"

#include <QList>

class TVclCheckListPropertyEditor : public TVclPropertyEditor
{
    Q_OBJECT

public:
    Q_INVOKABLE TVclCheckListPropertyEditor() = default;
    [[nodiscard]] bool HandlesProperty(const QMetaProperty& propInfo, const TProperty* prop) const override;
    // Asserts a TCheckListProperty with one item per element (below 32 elements).
    void AddPropertyEditor(const QMetaObject* sourceClass, const QString& propertyName, TProperty* prop,
                           QObject* container, TObjectEditorHelper* helper) const override;
    [[nodiscard]] bool RequiresSeparators() const override { return true; }
    // One text-box height per item.
    [[nodiscard]] int GetHeightUnits(const TProperty* prop) const override;
};

// Value: bit i for each checked box i. The property is bound to Value both ways.
class TCheckListPropertyHelper : public TPropertyEditorHelper
{
    Q_OBJECT
    Q_PROPERTY(int Value READ Value WRITE SetValue)
    Q_PROPERTY(TNotifyEvent OnChange READ OnChange WRITE SetOnChange)

public:
    using TPropertyEditorHelper::TPropertyEditorHelper;
    ~TCheckListPropertyHelper() override { ReleaseSource(); }

    [[nodiscard]] int Value() const;
    // Checks box i by bit i; fires OnChange once, not once per box.
    void SetValue(int value);
    [[nodiscard]] TNotifyEvent OnChange() const { return FOnChange; }
    void SetOnChange(const TNotifyEvent& value) { FOnChange = value; }

    QList<QPointer<TKivCheckBox>> Buttons; // not owned
    // A box's click.
    void ButtonChange();

protected:
    void HookSource() override;
    void UnhookSource() override;

private:
    TNotifyEvent FOnChange;
    bool FWriting = false;
};

// Module steps: register the editor class.
void InitializeCheckListPropEditor();
void FinalizeCheckListPropEditor();
