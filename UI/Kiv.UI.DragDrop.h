// Accepting files dragged from the desktop's file manager onto a control: the component
// watches its target's drag events through an event hook, collects the dropped files'
// paths and hands them, with the drop point, to its OnDrop handler.
#pragma once

#include "Kiv.WndProcHook.h"

#include "Kiv.System.Method.h"
#include "Kiv.System.SysUtils.h"

#include <QObject>
#include <QPoint>
#include <QStringList>

class QWidget;

// Sender, the drop point in the target's coordinates, the dropped paths.
using TDropEvent = TMethod<TObject*, const QPoint&, const QStringList&>;

// Idle until it has a target and AcceptDrag is on; then the target accepts drags that
// carry local files. Main thread.
class TDragDrop : public QObject, public TObject
{
    Q_OBJECT
    Q_PROPERTY(bool AcceptDrag READ AcceptDrag WRITE SetAcceptDrag)
    Q_PROPERTY(QWidget* DropTarget READ DropTarget WRITE SetDropTarget)
    Q_PROPERTY(TDropEvent OnDrop READ OnDrop WRITE SetOnDrop)

public:
    Q_INVOKABLE explicit TDragDrop(QObject* owner = nullptr);
    ~TDragDrop() override;

    [[nodiscard]] bool AcceptDrag() const noexcept { return FAcceptDrag; }
    // Switches the target's drops on or off. Off and on again registers the target anew.
    void SetAcceptDrag(bool value);
    [[nodiscard]] QWidget* DropTarget() const noexcept { return FDropTarget; }
    // Moves the registration to value (null for none), keeping AcceptDrag. A target that
    // is destroyed is cleared.
    void SetDropTarget(QWidget* value);
    [[nodiscard]] TDropEvent OnDrop() const { return FOnDrop; }
    void SetOnDrop(const TDropEvent& value) { FOnDrop = value; }

    // The paths of the last drop, in the order they were dragged.
    [[nodiscard]] const QStringList& Files() const noexcept { return FFiles; }
    // When set, receives a copy of every drop's paths. Not owned: clear it before it goes.
    [[nodiscard]] QStringList* TargetStrings() const noexcept { return FTargetStrings; }
    void SetTargetStrings(QStringList* value) noexcept { FTargetStrings = value; }

private:
    void Hook();
    void Unhook();
    // The target's event hook: takes drags and drops that carry local files.
    void DropHandler(THookMessage& message);

    bool FAcceptDrag = false;
    QStringList FFiles;
    TDropEvent FOnDrop;
    bool FIsHooked = false;
    QStringList* FTargetStrings = nullptr; // not owned
    QWidget* FDropTarget = nullptr;        // observed; cleared when destroyed
    QMetaObject::Connection FTargetWatch;
};

// Module steps: give the drop event type its property kind.
void InitializeDragDrop();
void FinalizeDragDrop();
