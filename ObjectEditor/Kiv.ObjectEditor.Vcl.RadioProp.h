// Radio buttons for a pick list: one button per item, and a refresh button when the
// descriptor can renew its items. An enumeration binds by ordinal, text by the item text.
#pragma once

#include "Kiv.ObjectEditor.Vcl.h"

#include "Kiv.RadioButton.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include "Kiv.ObjectEditor.PickListProp.h"

class TVclRadioPropertyEditor : public TVclPropertyEditor
{
    Q_OBJECT

public:
    Q_INVOKABLE TVclRadioPropertyEditor() = default;
    // Pick lists offered as radio buttons.
    [[nodiscard]] bool HandlesProperty(const QMetaProperty& propInfo, const TProperty* prop) const override;
    // One unit per item, two more for the refresh button.
    [[nodiscard]] int GetHeightUnits(const TProperty* prop) const override;
    [[nodiscard]] bool RequiresSeparators() const override { return true; }
    void AddPropertyEditor(const QMetaObject* sourceClass, const QString& propertyName, TProperty* prop,
                           QObject* container, TObjectEditorHelper* helper) const override;
};

class TRadioGroupHelper : public TPropertyEditorHelper
{
    Q_OBJECT
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
    Q_PROPERTY(QString Value READ Value WRITE SetValue)
    Q_PROPERTY(int Index READ Index WRITE SetIndex)
    Q_PROPERTY(TNotifyEvent OnChange READ OnChange WRITE SetOnChange)

public:
    explicit TRadioGroupHelper(QObject* owner = nullptr);
    ~TRadioGroupHelper() override;

    [[nodiscard]] const QStringList& Items() const noexcept { return FItems; }
    void SetItems(const QStringList& value) { FItems = value; }
    // Items[Index] when Index is within the items, else "".
    [[nodiscard]] QString Value() const;
    // A text that is no item checks the first button.
    void SetValue(const QString& value);
    // The last checked button's index, -1 when none.
    [[nodiscard]] int Index() const;
    // Clamped to the buttons; nothing without buttons.
    void SetIndex(int value);
    [[nodiscard]] TNotifyEvent OnChange() const { return FOnChange; }
    void SetOnChange(const TNotifyEvent& value) { FOnChange = value; }

    [[nodiscard]] const QList<QPointer<TKivRadioButton>>& Buttons() const noexcept { return FButtons; }
    [[nodiscard]] QWidget* Host() const noexcept { return FHost; }
    // Renews the items from the descriptor, keeping the chosen text when it is still
    // offered; writes nothing to the source.
    void RefreshClick(TObject* sender);

protected:
    void HookSource() override;
    void UnhookSource() override;

private:
    friend class TVclRadioPropertyEditor;

    void BuildButtons();
    void ButtonChange();

    QList<QPointer<TKivRadioButton>> FButtons; // children of FHost, in item order
    TNotifyEvent FOnChange;
    QStringList FItems;
    QPointer<TPickListProperty> FProp;
    QPointer<TObjectEditorHelper> FEditorHelper;
    QPointer<QWidget> FHost;
    QPointer<QWidget> FContainer;
    bool FEnumeration = false;
    bool FReadOnly = false;
    bool FUpdating = false;
};

// Module steps: register the editor class.
void InitializeRadioPropEditor();
void FinalizeRadioPropEditor();
