// The main window's main-data popup menu, which the SQL and Data views show.
#pragma once

#include "Kiv.System.Services.h"

#include <QUuid>

#include <memory>

class QMenu;

class IDorvaneMainDataPopup : public IInterface
{
public:
    static inline const QUuid IID{QStringLiteral("{EF9CF393-6C7B-4C70-9D7D-A2799AE7A704}")};

    // Shows the menu at the mouse position.
    virtual void Popup() = 0;
    // The menu itself, owned by the main window.
    [[nodiscard]] virtual QMenu* GetPopupMenu() = 0;
};

// The live main window's menu; Exception "Service factory not found for {…}" while there is
// no main window. Main thread.
[[nodiscard]] std::shared_ptr<IDorvaneMainDataPopup> DorvaneMainDataPopup();
