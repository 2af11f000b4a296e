/*
 * Keeps the service factories in one list and answers a request by scanning it for the first
 * factory that names the wanted identifier. The throwing lookup is built on the quiet one, so both
 * choose the same factory.
 */
#include "Kiv.System.Services.h"

#include <algorithm>
#include <vector>

namespace {

using TFactories = std::vector<std::unique_ptr<TServiceFactory, TObjectDeleter>>;

// Registration order is the search order. No lock: registration happens during module
// initialization and requests come from the main thread.
std::unique_ptr<TFactories> Registry;

} // namespace

IInterface::~IInterface() = default;

int RegisterServiceFactory(std::unique_ptr<TServiceFactory, TObjectDeleter> factory)
{
    Assert(Registry != nullptr, QStringLiteral("Service registry used outside its module's lifetime"),
           "Kiv.System.Services");
    Assert(factory != nullptr, QStringLiteral("No service factory given"), "Kiv.System.Services");
    Registry->push_back(std::move(factory));
    // The size after the append less one: the first factory gets 0.
    return int(Registry->size()) - 1;
}

std::shared_ptr<IInterface> FindService(const QUuid& iid)
{
    // Outside the registry's lifetime a request finds nothing, whereas registering asserts.
    if (!Registry)
        return nullptr;
    for (const auto& factory : *Registry) {
        const auto iids = factory->ImplementedInterfaces();
        // The first match ends the search even if its CreateService() gives null.
        if (std::find(iids.begin(), iids.end(), iid) != iids.end())
            return factory->CreateService();
    }
    return nullptr;
}

std::shared_ptr<IInterface> GetService(const QUuid& iid)
{
    std::shared_ptr<IInterface> service = FindService(iid);
    // So a null from a matching factory is also reported as not found.
    if (!service)
        throw Exception(QStringLiteral("Service factory not found for ") +
                        iid.toString(QUuid::WithBraces).toUpper());
    return service;
}

void InitializeServices()
{
    // A second call would drop every factory registered so far.
    Registry = std::make_unique<TFactories>();
}

void FinalizeServices()
{
    // Destroys the factories; services already handed out live on through their shared pointers.
    Registry.reset();
}
