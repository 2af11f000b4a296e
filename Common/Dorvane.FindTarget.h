// The find commands' target: an adapter to the focused control, found like the edit
// targets, and the rule that chooses between it and the data search of a current grid.
#pragma once

#include <QLatin1StringView>

#include <functional>
#include <memory>

class QObject;

class IFindTarget
{
public:
    static constexpr QLatin1StringView IID{"{B21C4E77-3A6D-4F19-95C8-2D7E0A5B4416}"};

    virtual ~IFindTarget() = default;

    // True: this target goes before the data search of a current grid.
    [[nodiscard]] virtual bool SearchesBeforeData() const = 0;
    [[nodiscard]] virtual bool CanFind() const = 0;
    [[nodiscard]] virtual bool CanFindNext() const = 0;
    [[nodiscard]] virtual bool CanFindPrev() const = 0;
    [[nodiscard]] virtual bool CanReplace() const = 0;
    virtual void ShowFind() = 0;
    virtual void FindNext() = 0;
    virtual void FindPrev() = 0;
    virtual void ShowReplace() = 0;
};

using TFindTargetFactory = std::function<std::shared_ptr<IFindTarget>(QObject* control)>;

void RegisterFindTargetFactory(TFindTargetFactory factory);
[[nodiscard]] std::shared_ptr<IFindTarget> GetFindTarget(QObject* control);

enum class TFindHandler
{
    None,
    Target,
    DataSearch
};

// Who answers Find and Find Next: a target that searches before data, else the data
// search when it applies to the current grid, else any target. Find Previous has no
// last fallback (withTargetFallback false).
[[nodiscard]] TFindHandler ChooseFindHandler(const IFindTarget* target, bool dataSearchApplies,
                                             bool withTargetFallback = true);

void FinalizeFindTarget() noexcept;
