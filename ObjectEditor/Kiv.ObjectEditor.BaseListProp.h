// The descriptor of properties chosen from a list: the texts offered (Items), optional
// other texts to show (DisplayValues), and a request to refill the list.
#pragma once

#include "Kiv.ObjectEditor.ViewModel.h"

class TBaseListProperty;

// Asks the owner of a pick list to refill its Items.
using TRefreshItemsEvent = TMethod<TProperty*>;

class TBaseListProperty : public TProperty
{
    Q_OBJECT
    Q_PROPERTY(QStringList DisplayValues READ DisplayValues WRITE SetDisplayValues)
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)

public:
    Q_INVOKABLE TBaseListProperty();
    ~TBaseListProperty() override;

    // For an enumeration line i stands for the value with ordinal i.
    [[nodiscard]] const QStringList& Items() const noexcept { return FItems; }
    void SetItems(const QStringList& value) { FItems = value; }
    [[nodiscard]] const QStringList& DisplayValues() const noexcept { return FDisplayValues; }
    void SetDisplayValues(const QStringList& value) { FDisplayValues = value; }
    [[nodiscard]] const TRefreshItemsEvent& OnRefreshItems() const noexcept { return FOnRefreshItems; }
    void SetOnRefreshItems(const TRefreshItemsEvent& value) { FOnRefreshItems = value; }

    // DisplayValues[index] while there are that many, else Items[index].
    [[nodiscard]] QString GetDisplayValue(int index) const;

protected:
    QStringList FDisplayValues;
    QStringList FItems;

private:
    TRefreshItemsEvent FOnRefreshItems;
};

// The element names of an enumeration (Q_ENUM) or a set (Q_FLAG) by ordinal: for a set the
// ordinal of an element is its bit's position. Raises EAssertionFailed unless the ordinals
// run from 0 without gaps.
[[nodiscard]] QStringList OrdinalNames(const QMetaProperty& propInfo);

// Module steps: register the descriptor class.
void InitializeBaseListProp();
void FinalizeBaseListProp();
