// The application's text popup menu as a service: the main window provides it, and editors
// that have no menu of their own ask for it at the mouse position.
#pragma once

#include "Kiv.System.Services.h"

#include <QUuid>

#include <memory>

class IKivTextPopup : public IInterface
{
public:
    static inline const QUuid IID{QStringLiteral("{684F671C-B0E8-4751-9787-B1EC573C0EE5}")};

    // Shows the menu at the mouse position.
    virtual void Popup() = 0;
};

// The registered text popup, or null when nobody provides one; never raises. Main thread.
[[nodiscard]] std::shared_ptr<IKivTextPopup> TextPopup();
