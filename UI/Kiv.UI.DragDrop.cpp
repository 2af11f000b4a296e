/*
 * Feeds the local files dropped on a target widget to a handler. Setting the target or the accept
 * flag installs or removes an event hook on that widget, and the hook's handler claims drags that
 * carry local files. A drop is stored first, then copied to the optional target list and reported.
 * Changing the target passes through the accept switch, so both settings may come in either order.
 */
#include "Kiv.UI.DragDrop.h"

#include "Kiv.System.Rtti.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace {

// The local files among the dragged URLs, in their order; other URLs are left out.
QStringList LocalFiles(const QMimeData* mime)
{
    QStringList files;
    if (!mime || !mime->hasUrls())
        return files;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    return files;
}

} // namespace

TDragDrop::TDragDrop(QObject* owner) : QObject(owner) {}

TDragDrop::~TDragDrop()
{
    Unhook();
}

void TDragDrop::SetAcceptDrag(bool value)
{
    if (value == FAcceptDrag)
        return;
    FAcceptDrag = value;
    if (!FDropTarget)
        return;
    FDropTarget->setAcceptDrops(value);
    if (value)
        Hook();
    else
        Unhook();
}

void TDragDrop::SetDropTarget(QWidget* value)
{
    if (value == FDropTarget)
        return;
    // Switching off unhooks the old target and clears its acceptDrops while it is still known;
    // switching on at the end sets both for the new one.
    const bool accepting = FAcceptDrag;
    SetAcceptDrag(false);
    disconnect(FTargetWatch);
    FDropTarget = value;
    if (value)
        FTargetWatch = connect(value, &QObject::destroyed, this, [this] {
            // The hook service drops the dying target's record itself; only forget it.
            disconnect(FTargetWatch);
            FIsHooked = false;
            FDropTarget = nullptr;
        });
    SetAcceptDrag(accepting);
}

void TDragDrop::Hook()
{
    if (FIsHooked || !FDropTarget)
        return;
    FIsHooked = RegisterWndProc(FDropTarget, TControlHook(this, &TDragDrop::DropHandler), hoBeforeMsg);
}

void TDragDrop::Unhook()
{
    if (!FIsHooked)
        return;
    FIsHooked = false;
    if (FDropTarget)
        UnRegisterWndProc(FDropTarget, TControlHook(this, &TDragDrop::DropHandler), hoBeforeMsg);
}

void TDragDrop::DropHandler(THookMessage& message)
{
    const QEvent::Type type = message.Event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return;
    auto* event = static_cast<QDropEvent*>(message.Event);
    const QStringList files = LocalFiles(event->mimeData());
    // Drags without files stay the target's own business.
    if (files.isEmpty())
        return;
    // Enter and move events are accepted too, since Qt delivers no drop to a widget that refused
    // the drag.
    message.Handled = true;
    event->acceptProposedAction();
    if (type != QEvent::Drop)
        return;
    // Filled before the handler runs, so it can read Files().
    FFiles = files;
    if (FTargetStrings)
        *FTargetStrings = FFiles;
    if (FOnDrop.Assigned())
        FOnDrop(this, event->position().toPoint(), FFiles);
}

void InitializeDragDrop()
{
    RegisterPropertyKind(QMetaType::fromType<TDropEvent>(), tkMethod);
}

void FinalizeDragDrop()
{
    UnregisterPropertyKind(QMetaType::fromType<TDropEvent>());
}
