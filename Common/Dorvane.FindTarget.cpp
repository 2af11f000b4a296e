/*
 * Keeps the list of factories that turn a control into a find target, and picks who answers a find
 * command. GetFindTarget asks the factories in the order they were registered and stops at the
 * first target, so an earlier registration takes precedence.
 */
#include "Dorvane.FindTarget.h"

#include <vector>

namespace {

std::vector<TFindTargetFactory> GFactories; // main thread only, registration order

} // namespace

void RegisterFindTargetFactory(TFindTargetFactory factory)
{
    // An empty function would throw when GetFindTarget calls it.
    if (factory)
        GFactories.push_back(std::move(factory));
}

std::shared_ptr<IFindTarget> GetFindTarget(QObject* control)
{
    if (!control)
        return nullptr;
    for (const TFindTargetFactory& factory : GFactories)
        if (std::shared_ptr<IFindTarget> target = factory(control))
            return target;
    return nullptr;
}

TFindHandler ChooseFindHandler(const IFindTarget* target, bool dataSearchApplies, bool withTargetFallback)
{
    if (target && target->SearchesBeforeData())
        return TFindHandler::Target;
    if (dataSearchApplies)
        return TFindHandler::DataSearch;
    if (target && withTargetFallback)
        return TFindHandler::Target;
    return TFindHandler::None;
}

void FinalizeFindTarget() noexcept
{
    GFactories.clear();
}
