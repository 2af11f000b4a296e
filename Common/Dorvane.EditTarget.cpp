/*
 * Holds the registered factories in one list and asks them, in turn, for an adapter to a given
 * control.
 */
#include "Dorvane.EditTarget.h"

#include <vector>

namespace {

std::vector<TEditTargetFactory> GFactories; // main thread only, registration order

} // namespace

void RegisterEditTargetFactory(TEditTargetFactory factory)
{
    if (factory)
        GFactories.push_back(std::move(factory));
}

std::shared_ptr<IEditTarget> GetEditTarget(QObject* control)
{
    if (!control)
        return nullptr;
    // The first adapter ends the search, so an earlier factory hides later ones for the same
    // control.
    for (const TEditTargetFactory& factory : GFactories)
        if (std::shared_ptr<IEditTarget> target = factory(control))
            return target;
    return nullptr;
}

void FinalizeEditTarget() noexcept
{
    GFactories.clear();
}
