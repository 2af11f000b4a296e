// The descriptor of text properties, which may ask for a multi-line editor.
#pragma once

#include "Kiv.ObjectEditor.ViewModel.h"

// Whether the property holds text: a QString or an SQL name (TIdentString).
[[nodiscard]] bool IsStringProperty(const QMetaProperty& propInfo);

class TStringProperty : public TProperty
{
    Q_OBJECT

public:
    Q_INVOKABLE TStringProperty();
    ~TStringProperty() override;

    [[nodiscard]] static bool HandlesProperty(const QMetaProperty& propInfo)
    {
        return IsStringProperty(propInfo);
    }
    // The "MultiLine" attribute is "True".
    [[nodiscard]] bool MultiLine() const { return IsTrue(QStringLiteral("MultiLine")); }
};

// Module steps: register the descriptor class.
void InitializeStringProp();
void FinalizeStringProp();
