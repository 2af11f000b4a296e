// The options' editor of the light and dark skin settings: a fixed list of skin names
// above a live preview of the chosen one. Sheets name it as the editor of their theme
// descriptors; it never offers itself for a property.
#pragma once

#include "Dorvane.ThemePreview.h"

#include "Kiv.ObjectEditor.Vcl.h"

#include "Kiv.ComboBox.h"

class TVclThemePropertyEditor : public TVclPropertyEditor
{
    Q_OBJECT

public:
    Q_INVOKABLE TVclThemePropertyEditor() = default;
    [[nodiscard]] bool HandlesProperty(const QMetaProperty&, const TProperty*) const override
    {
        return false;
    }
    void AddPropertyEditor(const QMetaObject* sourceClass, const QString& propertyName, TProperty* prop,
                           QObject* container, TObjectEditorHelper* helper) const override;
    // The list and a preview tall enough to read.
    [[nodiscard]] int GetHeightUnits(const TProperty*) const override { return 7; }
};

class TThemePropertyHelper : public TPropertyEditorHelper
{
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE SetText)

public:
    using TPropertyEditorHelper::TPropertyEditorHelper;
    ~TThemePropertyHelper() override { ReleaseSource(); }

    QPointer<TKivComboBox> ComboBox;
    QPointer<TThemePreview> Preview;

    [[nodiscard]] const QString& Text() const noexcept { return FText; }
    // Selects value, adding it to the list when a stored name is no longer offered, and
    // previews it.
    void SetText(const QString& value);

protected:
    void HookSource() override;
    void UnhookSource() override;

private:
    QString FText;
};

// Module steps: register the editor class.
void InitializeThemePropEditor();
void FinalizeThemePropEditor();
