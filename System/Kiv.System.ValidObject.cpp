#include "Kiv.System.ValidObject.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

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
//
// An open-addressing table whose slot follows the address, no allocation per entry. Marks
// are logged first and entered in slot order when someone asks or the log is full: a
// schema's thousands of items, entered one by one, each cost a cache miss on the table.
class TLifeRegistry
{
public:
    void SetAlive(const TObject* object)
    {
        const std::lock_guard lock(FLock);
        Log(object, TLifeState::Alive);
    }

    void SetDestroyed(const TObject* object)
    {
        const std::lock_guard lock(FLock);
        Log(object, TLifeState::Destroyed);
        FDestroyed.emplace_back(object, FGeneration);
        if (FDestroyed.size() <= MaxRemembered)
            return;
        const auto [oldest, generation] = FDestroyed.front();
        FDestroyed.pop_front();
        FForgotten.push_back({reinterpret_cast<std::uintptr_t>(oldest), generation << StateBits});
    }

    [[nodiscard]] TLifeState StateOf(const TObject* object)
    {
        const std::lock_guard lock(FLock);
        Enter();
        if (FSlots.empty())
            return TLifeState::Unknown;
        const TSlot& slot = FSlots[Find(reinterpret_cast<std::uintptr_t>(object))];
        return slot.Key == 0 ? TLifeState::Unknown : TLifeState(slot.Word & StateMask);
    }

private:
    static constexpr std::size_t MaxRemembered = 65536;
    static constexpr std::size_t MaxLogged = 65536;
    static constexpr unsigned StateBits = 2;
    static constexpr std::uint64_t StateMask = (1u << StateBits) - 1;
    static constexpr unsigned DigitBits = 11;
    static constexpr std::size_t MinSorted = 1024;

    struct TSlot
    {
        std::uintptr_t Key = 0; // 0: free
        std::uint64_t Word = 0; // generation << StateBits | state
    };

    void Log(const TObject* object, TLifeState state)
    {
        FLogged.push_back(
            {reinterpret_cast<std::uintptr_t>(object), ++FGeneration << StateBits | std::uint64_t(state)});
        if (FLogged.size() >= MaxLogged)
            Enter();
    }

    // Enters the logged marks, the later of one address last, then drops the forgotten
    // destructions that no later mark of their address replaced: the same table as
    // entering each at once.
    void Enter()
    {
        if (FLogged.empty() && FForgotten.empty())
            return;
        while ((FCount + FLogged.size()) * 2 > FSlots.size())
            Grow();
        if (FSlots.empty()) {
            FForgotten.clear();
            return;
        }
        SortBySlot(FLogged);
        for (const TSlot& entry : FLogged) {
            TSlot& slot = FSlots[Find(entry.Key)];
            if (slot.Key == 0) {
                slot.Key = entry.Key;
                ++FCount;
            }
            slot.Word = entry.Word;
        }
        FLogged.clear();
        SortBySlot(FForgotten);
        for (const TSlot& entry : FForgotten) {
            const std::size_t slot = Find(entry.Key);
            if (FSlots[slot].Key != 0 && FSlots[slot].Word >> StateBits == entry.Word >> StateBits)
                Erase(slot);
        }
        FForgotten.clear();
    }

    // A stable radix sort by home slot, so the table is walked in order.
    void SortBySlot(std::vector<TSlot>& entries)
    {
        // A short log, as between the checks of a list being emptied, is cheaper to enter
        // as it is than to sort.
        if (entries.size() < MinSorted)
            return;
        const auto bits = unsigned(std::countr_zero(FSlots.size()));
        FScratch.resize(entries.size());
        for (unsigned shift = 0; shift < bits; shift += DigitBits) {
            std::array<std::size_t, (1u << DigitBits) + 1> starts{};
            const auto digit = [&](const TSlot& entry) {
                return (Home(entry.Key) >> shift) & ((1u << DigitBits) - 1);
            };
            for (const TSlot& entry : entries)
                ++starts[digit(entry) + 1];
            for (std::size_t d = 1; d < starts.size(); ++d)
                starts[d] += starts[d - 1];
            for (const TSlot& entry : entries)
                FScratch[starts[digit(entry)]++] = entry;
            entries.swap(FScratch);
        }
    }

    [[nodiscard]] std::size_t Home(std::uintptr_t key) const
    {
        // Allocations are 16-byte aligned; the high part spreads distant regions apart
        // while neighbours keep neighbouring slots.
        return ((key >> 4) ^ (key >> 24)) & (FSlots.size() - 1);
    }

    [[nodiscard]] std::size_t Find(std::uintptr_t key) const
    {
        std::size_t slot = Home(key);
        while (FSlots[slot].Key != 0 && FSlots[slot].Key != key)
            slot = (slot + 1) & (FSlots.size() - 1);
        return slot;
    }

    void Grow()
    {
        std::vector<TSlot> old(std::max<std::size_t>(FSlots.size() * 2, 4096));
        old.swap(FSlots);
        for (const TSlot& entry : old)
            if (entry.Key != 0) {
                std::size_t slot = Home(entry.Key);
                while (FSlots[slot].Key != 0)
                    slot = (slot + 1) & (FSlots.size() - 1);
                FSlots[slot] = entry;
            }
    }

    // Moves later entries of the run back into the hole, so no search stops early.
    void Erase(std::size_t hole)
    {
        const std::size_t mask = FSlots.size() - 1;
        for (std::size_t next = (hole + 1) & mask; FSlots[next].Key != 0; next = (next + 1) & mask) {
            const std::size_t home = Home(FSlots[next].Key);
            // The entry may fill the hole when its home is not cyclically in (hole, next].
            if (((next - home) & mask) >= ((next - hole) & mask)) {
                FSlots[hole] = FSlots[next];
                hole = next;
            }
        }
        FSlots[hole] = TSlot();
        --FCount;
    }

    std::mutex FLock;
    std::vector<TSlot> FSlots;     // guarded by FLock
    std::vector<TSlot> FLogged;    // guarded by FLock, marks not entered yet, oldest first
    std::vector<TSlot> FForgotten; // guarded by FLock, destructions to forget once entered
    std::vector<TSlot> FScratch;   // guarded by FLock
    std::size_t FCount = 0;        // guarded by FLock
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

// Shared, so marking an object allocates nothing; never destroyed, like the registry.
const QString& AliveText()
{
    static const QString* text = new QString(AliveMarker.toString());
    return *text;
}

const QString& DestroyedText()
{
    static const QString* text = new QString(DestroyedMarker.toString());
    return *text;
}

} // namespace

TValidObject::TValidObject()
{
    LifeRegistry().SetAlive(this);
    FSignature = AliveText();
}

TValidObject::~TValidObject()
{
    FSignature = DestroyedText();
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
