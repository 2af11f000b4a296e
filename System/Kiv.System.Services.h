// The service locator: a module that provides a service registers a factory in its module
// initialization; code that needs the service asks by interface identifier and never names
// the providing class, which keeps lower layers free of the user interface.
#pragma once

#include "Kiv.System.SysUtils.h"

#include <QUuid>

#include <array>
#include <memory>
#include <span>
#include <tuple>
#include <type_traits>

// Root of the service interfaces. Each interface derives from it and names its identifier:
//   class IExample : public IInterface { public: static inline const QUuid IID{...}; ... };
class IInterface
{
public:
    virtual ~IInterface();
};

// Raised when a service does not implement the interface it was asked for.
class EIntfCastError : public Exception
{
public:
    using Exception::Exception;
};

// Makes one service. The locator asks ImplementedInterfaces() without making anything, so
// a request costs one CreateService() of the matching factory.
class TServiceFactory : public TObject
{
public:
    // The service; one shared instance each time or a new one, as the factory decides.
    // Errors propagate to the caller of FindService/GetService unchanged.
    [[nodiscard]] virtual std::shared_ptr<IInterface> CreateService() = 0;
    // The identifiers of every interface the service's class implements.
    [[nodiscard]] virtual std::span<const QUuid> ImplementedInterfaces() const = 0;
};

// A factory for TImpl, which implements the listed interfaces; by default every request
// gets a new instance (override CreateService to share one).
template <class TImpl, class... TIntf>
class TServiceFactoryOf : public TServiceFactory
{
    static_assert(sizeof...(TIntf) > 0, "a service implements at least one interface");
    static_assert((std::is_base_of_v<TIntf, TImpl> && ...),
                  "the service must implement every listed interface");

public:
    [[nodiscard]] std::shared_ptr<IInterface> CreateService() override
    {
        return AsInterface(std::make_shared<TImpl>());
    }
    [[nodiscard]] std::span<const QUuid> ImplementedInterfaces() const override { return FIIDs; }

protected:
    // The service seen through its first interface, the one path to IInterface when the
    // service implements several interfaces.
    [[nodiscard]] static std::shared_ptr<IInterface> AsInterface(const std::shared_ptr<TImpl>& service)
    {
        using TFirst = std::tuple_element_t<0, std::tuple<TIntf...>>;
        return std::static_pointer_cast<IInterface>(std::static_pointer_cast<TFirst>(service));
    }

private:
    const std::array<QUuid, sizeof...(TIntf)> FIIDs{TIntf::IID...};
};

// Appends the factory to the registry (duplicates are kept; the first match serves) and
// answers its position. Module initialization, main thread; EAssertionFailed before the
// registry exists.
int RegisterServiceFactory(std::unique_ptr<TServiceFactory, TObjectDeleter> factory);

// The service of the first registered factory whose class implements iid, or null. Main thread.
[[nodiscard]] std::shared_ptr<IInterface> FindService(const QUuid& iid);

// FindService, but no match raises Exception "Service factory not found for {IID}".
[[nodiscard]] std::shared_ptr<IInterface> GetService(const QUuid& iid);

// The service as the interface I; EIntfCastError "Interface not supported" when the service
// returned for I::IID does not implement I.
template <class I>
[[nodiscard]] std::shared_ptr<I> GetService()
{
    std::shared_ptr<I> service = std::dynamic_pointer_cast<I>(GetService(I::IID));
    if (!service)
        throw EIntfCastError(QStringLiteral("Interface not supported"));
    return service;
}

// Null when nobody provides I.
template <class I>
[[nodiscard]] std::shared_ptr<I> FindService()
{
    return std::dynamic_pointer_cast<I>(FindService(I::IID));
}

// Module start-up: the registry lives from InitializeServices to FinalizeServices.
void InitializeServices();
void FinalizeServices();
