// The marker descriptor of column-list properties: a sheet model adds it explicitly for
// the field-list editor; it never describes a published property by itself.
#pragma once

#include "Kiv.ObjectEditor.ViewModel.h"

class TFieldListProperty : public TProperty
{
    Q_OBJECT

public:
    Q_INVOKABLE TFieldListProperty();
    ~TFieldListProperty() override;

    [[nodiscard]] static bool HandlesProperty(const QMetaProperty&) { return false; }
};

// Module steps: register the descriptor class.
void InitializeFieldListProp();
void FinalizeFieldListProp();
