/*
 * Turns the elements of an enumeration or set into a gap-free list of names for list descriptors,
 * and picks the text that stands for one line of such a list.
 */
#include "Kiv.ObjectEditor.BaseListProp.h"

#include "Kiv.ObjectEditor.Base.h"

#include <QMetaEnum>

#include <bit>
#include <map>

TBaseListProperty::TBaseListProperty() = default;

TBaseListProperty::~TBaseListProperty() = default;

QString TBaseListProperty::GetDisplayValue(int index) const
{
    // With two display values and three items, index 2 falls through to the item; value() gives an
    // empty string for an index outside the items, negative ones included.
    if (index >= 0 && index < FDisplayValues.size())
        return FDisplayValues[index];
    return FItems.value(index);
}

QStringList OrdinalNames(const QMetaProperty& propInfo)
{
    const QMetaEnum enumerator = propInfo.enumerator();
    Assert(enumerator.isValid(), QStringLiteral("Assertion failure"), "Kiv.ObjectEditor.BaseListProp");
    // The map sorts by ordinal, so declaration order does not matter, and emplace keeps the first
    // name of a repeated value.
    std::map<int, QString> byOrdinal;
    for (int i = 0; i < enumerator.keyCount(); ++i) {
        const int value = enumerator.value(i);
        if (enumerator.isFlag()) {
            // Only single bits are elements; named combinations are not.
            if (value == 0 || !std::has_single_bit(unsigned(value)))
                continue;
            byOrdinal.emplace(std::countr_zero(unsigned(value)), QString::fromLatin1(enumerator.key(i)));
        } else {
            byOrdinal.emplace(value, QString::fromLatin1(enumerator.key(i)));
        }
    }
    QStringList names;
    for (const auto& [ordinal, name] : byOrdinal) {
        // Flags 1 and 4 have ordinals 0 and 2; the 2 meets a list of size 1 and is refused,
        // because line i must stand for ordinal i.
        Assert(ordinal == names.size(), QStringLiteral("Assertion failure"), "Kiv.ObjectEditor.BaseListProp");
        names.append(name);
    }
    return names;
}

void InitializeBaseListProp()
{
    TObjectEditor::RegisterAttribute<TBaseListProperty>();
}

void FinalizeBaseListProp()
{
    TObjectEditor::UnregisterAttribute(&TBaseListProperty::staticMetaObject);
}
