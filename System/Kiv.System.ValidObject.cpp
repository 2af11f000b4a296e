#include "Kiv.System.ValidObject.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace {

constexpr QStringView AliveMarker = u"4718305926";
constexpr QStringView DestroyedMarker = u"8062591347";

enum class TLifeState
{
    Unknown,
    Alive,
    Destroyed
};

// Live and recently destroyed TValidObjects by address. A destroyed address is kept
// until MaxRemembered newer destructions have pushed it out, or a new object takes it.
class TLifeRegistry
{
public:
    void SetAlive(const TObject* object)
    {
        const std::lock_guard lock(FLock);
        FStates[object] = {TLifeState::Alive, ++FGeneration};
    }

    void SetDestroyed(const TObject* object)
    {
        const std::lock_guard lock(FLock);
        FStates[object] = {TLifeState::Destroyed, ++FGeneration};
        FDestroyed.emplace_back(object, FGeneration);
        if (FDestroyed.size() <= MaxRemembered)
            return;
        const auto [oldest, generation] = FDestroyed.front();
        FDestroyed.pop_front();
        const auto it = FStates.find(oldest);
        if (it != FStates.end() && it->second.Generation == generation)
            FStates.erase(it);
    }

    [[nodiscard]] TLifeState StateOf(const TObject* object) const
    {
        const std::lock_guard lock(FLock);
        const auto it = FStates.find(object);
        return it == FStates.end() ? TLifeState::Unknown : it->second.State;
    }

private:
    static constexpr std::size_t MaxRemembered = 65536;

    struct TEntry
    {
        TLifeState State;
        std::uint64_t Generation;
    };

    mutable std::mutex FLock;
    std::unordered_map<const TObject*, TEntry> FStates;              // guarded by FLock
    std::deque<std::pair<const TObject*, std::uint64_t>> FDestroyed; // guarded by FLock, oldest first
    std::uint64_t FGeneration = 0;                                   // guarded by FLock
};

// Never destroyed: objects may still be freed during static destruction.
TLifeRegistry& LifeRegistry()
{
    static TLifeRegistry* registry = new TLifeRegistry;
    return *registry;
}

std::atomic<bool> GCheckEnabled{false};

QString WithContext(const QString& message, const QString& context1, const QString& context2)
{
    return message + QStringLiteral(" [") + context1 + QStringLiteral("] [") + context2 + QStringLiteral("]");
}

} // namespace

TValidObject::TValidObject()
{
    LifeRegistry().SetAlive(this);
    FSignature = AliveMarker.toString();
}

TValidObject::~TValidObject()
{
    FSignature = DestroyedMarker.toString();
    LifeRegistry().SetDestroyed(this);
}

bool TValidObject::Validate(const QString& context1, const QString& context2, QString& errorText) const
{
    errorText.clear();
    if (FSignature == AliveMarker)
        return true;
    const QString message =
        FSignature == DestroyedMarker ? QStringLiteral("Error 100224. Accessing destroyed object.")
        : FSignature.isEmpty()        ? QStringLiteral("Error 100225. Accessing uninitialized object.")
                                      : QStringLiteral("Error 100226. Accessing uninitialized object.");
    errorText = WithContext(message, context1, context2);
    return false;
}

bool ValidateObject(const TObject* object, const QString& context1, const QString& context2,
                    QString& errorText)
{
    errorText.clear();
    if (!object)
        return true;
    try {
        switch (LifeRegistry().StateOf(object)) {
        case TLifeState::Unknown:
            // Not a marker-carrying object (or one destroyed too long ago to tell):
            // looking at it could read freed memory, so it counts as valid.
            break;
        case TLifeState::Destroyed:
            errorText =
                WithContext(QStringLiteral("Error 100224. Accessing destroyed object."), context1, context2);
            break;
        case TLifeState::Alive:
            static_cast<const TValidObject*>(object)->Validate(context1, context2, errorText);
            break;
        }
    } catch (...) {
        errorText = WithContext(QStringLiteral("Invalid object"), context1, context2);
    }
    return errorText.isEmpty();
}

bool IsValidObject(const TObject* object, const QString& context1, const QString& context2)
{
    if (!GCheckEnabled.load(std::memory_order_acquire))
        return true;
    QString errorText;
    return ValidateObject(object, context1, context2, errorText);
}

void InitializeValidObject()
{
    GCheckEnabled.store(true, std::memory_order_release);
}
