// The combo box of enumerations and pick lists. A text outside a fixed list is kept and
// read back as it is, so showing a value never changes it.
#pragma once

#include "Kiv.ObjectEditor.Vcl.h"

#include "Kiv.ComboBox.h"

class TVclComboPropertyEditor : public TVclPropertyEditor
{
    Q_OBJECT

public:
    Q_INVOKABLE TVclComboPropertyEditor() = default;
    // Enumerations other than Boolean, and pick lists shown as a drop-down.
    [[nodiscard]] bool HandlesProperty(const QMetaProperty& propInfo, const TProperty* prop) const override;
    void AddPropertyEditor(const QMetaObject* sourceClass, const QString& propertyName, TProperty* prop,
                           QObject* container, TObjectEditorHelper* helper) const override;
};

class TComboPropertyHelper : public TPropertyEditorHelper
{
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(TNotifyEvent OnChange READ OnChange WRITE SetOnChange)

public:
    using TPropertyEditorHelper::TPropertyEditorHelper;
    ~TComboPropertyHelper() override { ReleaseSource(); }

    QPointer<TKivComboBox> ComboBox;
    bool Enumeration = false;
    TGetItemsEvent OnGetItems;

    // Fills the list through OnGetItems.
    void ComboGetItems(TObject* sender);
    // The combo box's text, or the text outside a fixed list that was written last.
    [[nodiscard]] QString Text() const;
    void SetText(const QString& value);
    [[nodiscard]] TNotifyEvent OnChange() const { return FOnChange; }
    void SetOnChange(const TNotifyEvent& value) { FOnChange = value; }

protected:
    void HookSource() override;
    void UnhookSource() override;

private:
    void ComboChange(TObject* sender);

    QString FOutsideText;
    bool FHasOutsideText = false;
    bool FWriting = false;
    TNotifyEvent FOnChange;
};

// Module steps: register the editor class.
void InitializeComboPropEditor();
void FinalizeComboPropEditor();
