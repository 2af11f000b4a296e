// The main window's data popup menu, which the Database tab's lists, the database check,
// the extension catalogue and the log view show.
#pragma once

#include "Kiv.System.Services.h"

#include <QUuid>

#include <memory>

class QMenu;

class IDorvaneDataPopup : public IInterface
{
public:
    static inline const QUuid IID{QStringLiteral("{2C3A88CB-7084-4ABC-8733-599D9D6A84B8}")};

    // Shows the menu at the mouse position.
    virtual void Popup() = 0;
    // The menu itself, owned by the main window.
    [[nodiscard]] virtual QMenu* GetPopupMenu() = 0;
};

// The live main window's menu; Exception "Service factory not found for {…}" while there is
// no main window. Main thread.
[[nodiscard]] std::shared_ptr<IDorvaneDataPopup> DorvaneDataPopup();
