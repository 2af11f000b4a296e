// The editor of column-list properties: a read-only line of quoted names and a "..."
// button that picks and orders the columns in the select-fields dialog, or asks for the
// list as text when the sheet cannot say which columns there are.
#pragma once

#include "Kiv.ObjectEditor.Vcl.h"

#include "Kiv.Edit.h"

#include <QStringList>

class TVclFieldListPropertyEditor : public TVclPropertyEditor
{
    Q_OBJECT

public:
    Q_INVOKABLE TVclFieldListPropertyEditor() = default;
    // Properties a sheet model describes with a TFieldListProperty.
    [[nodiscard]] bool HandlesProperty(const QMetaProperty& propInfo, const TProperty* prop) const override;
    void AddPropertyEditor(const QMetaObject* sourceClass, const QString& propertyName, TProperty* prop,
                           QObject* container, TObjectEditorHelper* helper) const override;
};

// Holds the names between the property and the text line: List is what the property
// holds (bare names), Value the line's text (every name quoted, joined by ", ").
class TFieldListPropertyHelper : public TPropertyEditorHelper
{
    Q_OBJECT
    Q_PROPERTY(QStringList List READ List WRITE SetList)
    Q_PROPERTY(QString Value READ Value WRITE SetValue)
    Q_PROPERTY(TNotifyEvent OnChange READ OnChange WRITE SetOnChange)
    Q_PROPERTY(QString Caption MEMBER Caption)
    Q_PROPERTY(QString Prompt MEMBER Prompt)

public:
    using TPropertyEditorHelper::TPropertyEditorHelper;
    ~TFieldListPropertyHelper() override { ReleaseSource(); }

    QPointer<TKivEdit> Edit;
    TGetItemsEvent OnGetItems;
    QString PropertyDisplayName;
    QString Caption;
    QString Prompt;

    [[nodiscard]] const QStringList& List() const noexcept { return FList; }
    // Fires OnChange when the names differ.
    void SetList(const QStringList& value);
    [[nodiscard]] QString Value() const;
    // Nothing when value is the current text; else the names split from it.
    void SetValue(const QString& value);
    [[nodiscard]] TNotifyEvent OnChange() const { return FOnChange; }
    void SetOnChange(const TNotifyEvent& value) { FOnChange = value; }

    // The "..." button: the select-fields dialog over the names OnGetItems supplies, or a
    // text prompt without it.
    void ButtonClick(TObject* sender);

protected:
    void HookSource() override;
    void UnhookSource() override;

private:
    QStringList FList;
    TNotifyEvent FOnChange;
};

// Module steps: register the editor class.
void InitializeFieldListPropEditor();
void FinalizeFieldListPropEditor();
