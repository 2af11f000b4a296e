#include "Kiv.System.ValidObject.h"

#include "Kiv.System.Modules.h"

#include "ModuleScope.h"
#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

class TMarked : public TValidObject
{};

// Always placed in one storage of its own, whatever the allocator would do.
template <class Base>
class TInOwnStorage : public Base
{
public:
    static void* operator new(std::size_t size)
    {
        EXPECT_LE(size, sizeof(Slot));
        return &Slot;
    }
    static void operator delete(void*) noexcept {}

private:
    alignas(std::max_align_t) static inline std::byte Slot[512];
};

// On the heap it could take the address of a marked object freed just before, which the
// registry rightly still reports as destroyed.
class TUnmarked : public TInOwnStorage<TObject>
{};

struct TValidityCase
{
    const char* name;
    // Makes the object to check; the fixture frees it afterwards when it is still alive.
    std::function<const TObject*(TOwned<TObject>&)> make;
    const char* expected;
};

void PrintTo(const TValidityCase& c, std::ostream* os)
{
    *os << c.name;
}

class ValidityCheck : public ::testing::TestWithParam<TValidityCase>
{
protected:
    TModuleScope FModules{KivSystemModules(), {"Kiv.System.ValidObject"}};
};

const TValidityCase ValidityCases[] = {
    {"EmptyReference", [](TOwned<TObject>&) -> const TObject* { return nullptr; }, ""},
    {"ObjectWithoutMarker",
     [](TOwned<TObject>& keep) -> const TObject* {
         keep.reset(new TUnmarked);
         return keep.get();
     },
     ""},
    {"LiveObject",
     [](TOwned<TObject>& keep) -> const TObject* {
         keep.reset(new TMarked);
         return keep.get();
     },
     ""},
    // The check answers from the registry: under AddressSanitizer reading the freed
    // object would fail this case.
    {"DestroyedObject",
     [](TOwned<TObject>&) -> const TObject* {
         auto* object = new TMarked;
         object->Free();
         return object;
     },
     "Error 100224. Accessing destroyed object. [TMarked] [TOwner.Refresh]"},
};

} // namespace

TEST_P(ValidityCheck, AnswersWithoutReadingTheObject)
{
    TOwned<TObject> keep;
    const TObject* object = GetParam().make(keep);
    QString errorText = QStringLiteral("stale");
    const bool valid =
        ValidateObject(object, QStringLiteral("TMarked"), QStringLiteral("TOwner.Refresh"), errorText);
    EXPECT_EQ(errorText, QString::fromUtf8(GetParam().expected));
    EXPECT_EQ(valid, errorText.isEmpty());
    EXPECT_EQ(IsValidObject(object, QStringLiteral("TMarked"), QStringLiteral("TOwner.Refresh")), valid);
}

INSTANTIATE_TEST_SUITE_P(Cases, ValidityCheck, ::testing::ValuesIn(ValidityCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ValidityMarker, LiveObjectValidatesItself)
{
    TMarked object;
    QString errorText = QStringLiteral("stale");
    const IValidObject& valid = object;
    EXPECT_TRUE(valid.Validate(QStringLiteral("a"), QStringLiteral("b"), errorText));
    EXPECT_EQ(errorText, QString());
}

namespace {

// A new object takes the address of the one freed before it.
class TOneSlot : public TInOwnStorage<TValidObject>
{};

} // namespace

TEST(ValidityMarker, NewObjectAtAFreedAddressIsAlive)
{
    TModuleScope modules(KivSystemModules(), {"Kiv.System.ValidObject"});
    auto* first = new TOneSlot;
    const TObject* freedAddress = first;
    first->Free();
    EXPECT_FALSE(IsValidObject(freedAddress, QString(), QString()));
    TOwned<TOneSlot> second(new TOneSlot);
    ASSERT_EQ(static_cast<const TObject*>(second.get()), freedAddress);
    EXPECT_TRUE(IsValidObject(second.get(), QString(), QString()));
}

// Far more destructions than the registry remembers, in an order that leaves its table
// with long runs to close up as the oldest are forgotten: none of the recent ones may be lost.
TEST(ValidityMarker, RecentlyDestroyedStayKnownWhileOlderAreForgotten)
{
    constexpr int Count = 100000;
    constexpr int Remembered = 65536;
    std::vector<TMarked*> objects;
    objects.reserve(Count);
    for (int i = 0; i < Count; ++i)
        objects.push_back(new TMarked);
    std::vector<const TObject*> freed;
    freed.reserve(Count);
    for (int parity : {0, 1})
        for (int i = parity; i < Count; i += 2) {
            freed.push_back(objects[i]);
            objects[i]->Free();
        }
    QString errorText;
    int known = 0;
    for (int i = Count - Remembered; i < Count; ++i)
        known += ValidateObject(freed[i], QString(), QString(), errorText) ? 0 : 1;
    EXPECT_EQ(known, Remembered);
    EXPECT_TRUE(ValidateObject(freed.front(), QString(), QString(), errorText));
}

namespace {

// Placed where the test says, so addresses can be chosen to share the registry's slots.
class TPlaced : public TValidObject
{
public:
    static void* operator new(std::size_t) { return Next; }
    static void operator delete(void*) noexcept {}

    static inline void* Next = nullptr;
};

} // namespace

// Addresses 16 MiB apart fall on neighbouring slots, so the second group's entries sit
// behind the first group's run; forgetting the first group must not cut them off.
TEST(ValidityMarker, ForgettingOlderEntriesKeepsTheOnesBehindThemInTheTable)
{
    constexpr std::size_t Region = std::size_t(1) << 24;
    constexpr int Group = 1000;
    constexpr int Remembered = 65536;
    std::unique_ptr<std::byte, decltype(&std::free)> arena(
        static_cast<std::byte*>(std::aligned_alloc(2 * Region, 4 * Region)), &std::free);
    ASSERT_NE(arena, nullptr);
    std::vector<const TObject*> second;
    const TObject* oldest = nullptr;
    for (std::size_t region : {std::size_t(0), Region})
        for (int i = 0; i < Group; ++i) {
            TPlaced::Next = arena.get() + region + 16 * std::size_t(i);
            auto* object = new TPlaced;
            if (region != 0)
                second.push_back(object);
            else if (!oldest)
                oldest = object;
            object->Free();
        }
    // Just enough newer destructions to push the whole first group out.
    std::vector<TMarked*> others;
    for (int i = 0; i < Remembered - Group; ++i)
        others.push_back(new TMarked);
    for (TMarked* object : others)
        object->Free();
    QString errorText;
    int known = 0;
    for (const TObject* object : second)
        known += ValidateObject(object, QString(), QString(), errorText) ? 0 : 1;
    EXPECT_EQ(known, Group);
    EXPECT_TRUE(ValidateObject(oldest, QString(), QString(), errorText));
}
