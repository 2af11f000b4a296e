/*
 * Turns the carrier into JSON text and back, and registers its class by name between the two
 * module steps.
 */
#include "Kiv.ClipObjects.h"

#include "Kiv.System.JSON.Serialization.h"
#include "Kiv.System.Rtti.h"

TClipObjects::TClipObjects(QObject*) {}

TClipObjects::~TClipObjects() = default;

QString TClipObjects::ToCarrierText() const
{
    return ObjectToJSONText(this);
}

TOwned<TClipObjects> TClipObjects::FromCarrierText(const QString& text)
{
    // TOwned holds the new carrier from the start, so it is released when the reading throws.
    TOwned<TClipObjects> carrier(new TClipObjects);
    if (JSONTextToObject(text, carrier.get()) != TJSONTextResult::Read)
        throw Exception(QStringLiteral("The clipboard holds no copied objects"));
    return carrier;
}

void InitializeClipObjects()
{
    RegisterClass(&TClipObjects::staticMetaObject);
}

void FinalizeClipObjects()
{
    UnregisterClass(&TClipObjects::staticMetaObject);
}
