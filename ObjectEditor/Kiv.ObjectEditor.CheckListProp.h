// The descriptor of set properties: one item per element, offered as check boxes.
#pragma once

#include "Kiv.ObjectEditor.BaseListProp.h"

class TCheckListProperty : public TBaseListProperty
{
    Q_OBJECT

public:
    Q_INVOKABLE TCheckListProperty();
    ~TCheckListProperty() override;

    // Sets.
    [[nodiscard]] static bool HandlesProperty(const QMetaProperty& propInfo);
    // Items := the element names by ordinal (which must start at 0); no display values.
    void Initialize(const QMetaProperty& propInfo) override;
};

// Whether the property is a set (Q_FLAG).
[[nodiscard]] bool IsSetProperty(const QMetaProperty& propInfo);

// Module steps: register the descriptor class.
void InitializeCheckListProp();
void FinalizeCheckListProp();
