// The clipboard commands' target: an adapter to whatever control has the focus, found
// through factories that control kinds register, so the commands need not know them.
#pragma once

#include <QLatin1StringView>

#include <functional>
#include <memory>

class QObject;

class IEditTarget
{
public:
    static constexpr QLatin1StringView IID{"{6A3F2D41-9C7E-4B58-A0D2-7E1B4C935F86}"};

    virtual ~IEditTarget() = default;

    virtual void CopyToClipboard() = 0;
    virtual void CutToClipboard() = 0;
    virtual void PasteFromClipboard() = 0;
    virtual void SelectAll() = 0;
    virtual void ClearSelection() = 0;
};

// An adapter for the control, or null when the factory does not handle it.
using TEditTargetFactory = std::function<std::shared_ptr<IEditTarget>(QObject* control)>;

// Appends a factory; an empty one is ignored. Main thread.
void RegisterEditTargetFactory(TEditTargetFactory factory);
// The first factory's answer for control, in registration order; null for no control or
// when none answers. Adapters are made per call and must not outlive the command.
[[nodiscard]] std::shared_ptr<IEditTarget> GetEditTarget(QObject* control);

void FinalizeEditTarget() noexcept;
