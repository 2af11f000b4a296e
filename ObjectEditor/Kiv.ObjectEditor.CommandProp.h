// The descriptor of a text shown read-only beside a command button: a sheet model adds it
// for a property whose button runs a command on the edited object.
#pragma once

#include "Kiv.ObjectEditor.StringProp.h"

#include "Kiv.System.Method.h"

class TCommandProperty : public TStringProperty
{
    Q_OBJECT

public:
    Q_INVOKABLE TCommandProperty();
    ~TCommandProperty() override;

    // Never chosen for a published property by its type.
    [[nodiscard]] static bool HandlesProperty(const QMetaProperty&) { return false; }

    // Called with the edited object when the button is pressed.
    [[nodiscard]] const TNotifyEvent& OnExecute() const noexcept { return FOnExecute; }
    void SetOnExecute(const TNotifyEvent& value) { FOnExecute = value; }

private:
    TNotifyEvent FOnExecute;
};

// Module steps: register the descriptor class.
void InitializeCommandProp();
void FinalizeCommandProp();
