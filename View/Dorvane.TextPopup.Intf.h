// The main window's text popup menu, which the SQL, Data, DDL and Schema views show.
#pragma once

#include "Kiv.System.Services.h"

#include <QUuid>

#include <memory>

class IDorvaneTextPopup : public IInterface
{
public:
    static inline const QUuid IID{QStringLiteral("{D7483327-3AC9-4ABC-8550-DE434DA99E50}")};

    // Shows the menu at the mouse position.
    virtual void Popup() = 0;
};

// The live main window's menu; Exception "Service factory not found for {…}" while there is
// no main window. Main thread.
[[nodiscard]] std::shared_ptr<IDorvaneTextPopup> DorvaneTextPopup();
