/*
 * Registers service factories under interface ids and checks which one answers a request, or which
 * error comes back. The ServiceLocator fixture opens the registry before a test and closes it
 * afterwards, and registration has to happen between the two. FindService returns null for an id
 * that no factory lists, while GetService throws. The small interfaces and factories at the top
 * supply the cases: separate or shared instances, a false claim and a failing factory.
 */
#include "Kiv.System.Services.h"

#include "TestPrinters.h"

#include <gtest/gtest.h>

namespace {

class ISample : public IInterface
{
public:
    // The id that a factory lists and a request asks for, so it must be unique to the interface.
    // Error messages print it in upper case.
    static inline const QUuid IID{QStringLiteral("{6f1b2c3d-4e5f-4a6b-8c7d-9e0fa1b2c3d4}")};
    [[nodiscard]] virtual QString Name() const = 0;
};

class IOther : public IInterface
{
public:
    static inline const QUuid IID{QStringLiteral("{0a0b0c0d-1111-4222-8333-444455556666}")};
    [[nodiscard]] virtual int Number() const = 0;
};

// No factory here lists this id, so a request for it has to miss.
class INobody : public IInterface
{
public:
    static inline const QUuid IID{QStringLiteral("{deadbeef-cafe-4bad-9ace-0123456789ab}")};
};

class TFirstSample : public ISample
{
public:
    QString Name() const override { return QStringLiteral("first"); }
};

class TSecondSample : public ISample
{
public:
    QString Name() const override { return QStringLiteral("second"); }
};

class TBoth : public ISample, public IOther
{
public:
    QString Name() const override { return QStringLiteral("both"); }
    int Number() const override { return 7; }
};

// Hands out one shared instance, as the settings factory does, and counts the requests.
class TSharedBothFactory : public TServiceFactoryOf<TBoth, ISample, IOther>
{
public:
    std::shared_ptr<IInterface> CreateService() override
    {
        ++Requests;
        if (!FInstance)
            FInstance = std::make_shared<TBoth>();
        // TBoth contains IInterface twice, through ISample and through IOther, so a plain
        // conversion would be ambiguous.
        return AsInterface(FInstance);
    }
    // Static because the registry owns the factory once it is registered; the test resets it
    // before use.
    static inline int Requests = 0;

private:
    std::shared_ptr<TBoth> FInstance;
};

// Claims an interface its service does not implement.
class TLyingFactory : public TServiceFactory
{
public:
    std::shared_ptr<IInterface> CreateService() override { return std::make_shared<TFirstSample>(); }
    // The span points at the static IID, so it stays valid after the call returns.
    std::span<const QUuid> ImplementedInterfaces() const override { return {&IOther::IID, 1}; }
};

class TFailingFactory : public TServiceFactory
{
public:
    std::shared_ptr<IInterface> CreateService() override
    {
        throw Exception(QStringLiteral("settings unreadable"));
    }
    std::span<const QUuid> ImplementedInterfaces() const override { return {&ISample::IID, 1}; }
};

template <class T>
void Register()
{
    // Ownership passes to the registry together with the deleter.
    RegisterServiceFactory(std::unique_ptr<TServiceFactory, TObjectDeleter>(new T));
}

// The registry for the time of one test, as module start-up would give it.
class ServiceLocator : public ::testing::Test
{
protected:
    void SetUp() override { InitializeServices(); }
    void TearDown() override { FinalizeServices(); }
};

TEST_F(ServiceLocator, FirstRegisteredFactoryServes)
{
    Register<TServiceFactoryOf<TFirstSample, ISample>>();
    Register<TServiceFactoryOf<TSecondSample, ISample>>();
    EXPECT_EQ(GetService<ISample>()->Name(), QStringLiteral("first"));
    // Asking again shows that the later factory does not take turns with the first.
    EXPECT_EQ(GetService<ISample>()->Name(), QStringLiteral("first"));
}

TEST_F(ServiceLocator, OneFactoryServesEachOfItsInterfaces)
{
    TSharedBothFactory::Requests = 0;
    Register<TSharedBothFactory>();
    const auto sample = GetService<ISample>();
    const auto other = GetService<IOther>();
    EXPECT_EQ(sample->Name(), QStringLiteral("both"));
    EXPECT_EQ(other->Number(), 7);
    // The two pointers refer to different bases of TBoth, so both are cast to the full class
    // before comparing.
    EXPECT_EQ(dynamic_cast<TBoth*>(sample.get()), dynamic_cast<TBoth*>(other.get()));
    // No cache: every request asks the factory again.
    (void)FindService<ISample>();
    // Two GetService calls and one FindService call: 2 + 1 = 3.
    EXPECT_EQ(TSharedBothFactory::Requests, 3);
}

TEST_F(ServiceLocator, NewInstancePerRequestByDefault)
{
    Register<TServiceFactoryOf<TFirstSample, ISample>>();
    // Both services are alive during the comparison, so the second cannot reuse the address of the
    // first.
    EXPECT_NE(GetService<ISample>(), GetService<ISample>());
}

TEST_F(ServiceLocator, MissingServiceIsEmptyOrRaisesWithBracedUpperCaseIID)
{
    Register<TServiceFactoryOf<TFirstSample, ISample>>();
    EXPECT_EQ(FindService(INobody::IID), nullptr);
    EXPECT_EQ(FindService<INobody>(), nullptr);
    try {
        (void)GetService<INobody>();
        // Without this line the test would pass when nothing is thrown.
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Service factory not found for {DEADBEEF-CAFE-4BAD-9ACE-0123456789AB}"));
    }
}

TEST_F(ServiceLocator, RequestBeforeRegistrationFailsTheSameWay)
{
    try {
        (void)GetService(ISample::IID);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Service factory not found for {6F1B2C3D-4E5F-4A6B-8C7D-9E0FA1B2C3D4}"));
    }
    // The failed request must leave the registry usable.
    Register<TServiceFactoryOf<TFirstSample, ISample>>();
    EXPECT_EQ(GetService<ISample>()->Name(), QStringLiteral("first"));
}

TEST_F(ServiceLocator, FactoryErrorsPropagateUnchanged)
{
    Register<TFailingFactory>();
    try {
        (void)GetService<ISample>();
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("settings unreadable"));
    }
}

TEST_F(ServiceLocator, ServiceWithoutTheInterfaceRaisesCastError)
{
    Register<TLyingFactory>();
    // A lookup by id returns what the factory made without checking it. Only the typed request
    // below notices that TFirstSample is no IOther.
    EXPECT_NE(FindService(IOther::IID), nullptr);
    try {
        (void)GetService<IOther>();
        ADD_FAILURE() << "no exception";
    } catch (const EIntfCastError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Interface not supported"));
    }
}

// Uses no fixture, so InitializeServices has not been called for this test and the registry is
// closed.
TEST(ServiceLocatorLifetime, RegistrationOutsideTheModuleLifetimeFails)
{
    try {
        Register<TServiceFactoryOf<TFirstSample, ISample>>();
        ADD_FAILURE() << "no exception";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(
            e.Message(),
            QStringLiteral("Service registry used outside its module's lifetime (Kiv.System.Services)"));
    }
    // A lookup on the closed registry gives null, where registering throws.
    EXPECT_EQ(FindService(ISample::IID), nullptr);
}

} // namespace
