// The descriptor of enumerations and other pick lists, with the kind of control that
// offers the choice.
#pragma once

#include "Kiv.ObjectEditor.BaseListProp.h"

class TPickListProperty : public TBaseListProperty
{
    Q_OBJECT
    Q_PROPERTY(TPickListEditorType EditorType READ EditorType WRITE SetEditorType)

public:
    enum TPickListEditorType
    {
        plRadioGroup,
        plDropDown,
        plDropDownList
    };
    Q_ENUM(TPickListEditorType)

    Q_INVOKABLE TPickListProperty();
    ~TPickListProperty() override;

    // Enumerations other than Boolean.
    [[nodiscard]] static bool HandlesProperty(const QMetaProperty& propInfo);
    // Items and DisplayValues := the value names by ordinal (which must start at 0).
    void Initialize(const QMetaProperty& propInfo) override;

    [[nodiscard]] TPickListEditorType EditorType() const noexcept { return FEditorType; }
    void SetEditorType(TPickListEditorType value) { FEditorType = value; }

private:
    TPickListEditorType FEditorType = plRadioGroup;
};

// Whether the property is an enumeration other than Boolean.
[[nodiscard]] bool IsEnumerationProperty(const QMetaProperty& propInfo);

// Module steps: register the descriptor class.
void InitializePickListProp();
void FinalizePickListProp();
