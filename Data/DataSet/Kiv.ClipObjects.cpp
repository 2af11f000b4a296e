#include "Kiv.ClipObjects.h"

#include "Kiv.System.Rtti.h"

TClipObjects::TClipObjects(QObject*) {}

TClipObjects::~TClipObjects() = default;

void InitializeClipObjects()
{
    RegisterClass(&TClipObjects::staticMetaObject);
}

void FinalizeClipObjects()
{
    UnregisterClass(&TClipObjects::staticMetaObject);
}
