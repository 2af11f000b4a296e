#include "Kiv.Binding.Base.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace {

struct TSpreadCase
{
    const char* Name;
    std::uintptr_t Base;
    std::uintptr_t Stride;
};

void PrintTo(const TSpreadCase& c, std::ostream* os)
{
    *os << c.Name;
}

// Objects as allocators place them: small and large strides, from heap-like and
// mapping-like starts.
const TSpreadCase SpreadCases[] = {
    {"Stride16", 0x55550000a000, 16},     {"Stride48", 0x55550000a010, 48},
    {"Stride128", 0x7f3a12345670, 128},   {"Stride1024", 0x561234560000, 1024},
    {"Stride4096", 0x7f3a00000000, 4096}, {"Stride64Ki", 0x7f0000000000, 65536},
};

class BindingBuckets : public ::testing::TestWithParam<TSpreadCase>
{};

// Eight objects a bucket on average: every bucket holds some and none holds more than
// twice its share, whatever the spacing.
TEST_P(BindingBuckets, SpreadObjectsAtAnySpacing)
{
    const TSpreadCase& c = GetParam();
    constexpr int objects = 2048;
    std::array<int, 256> counts{};
    for (int i = 0; i < objects; ++i) {
        const int hash =
            TSourceBindInfo::HashOf(reinterpret_cast<const void*>(c.Base + std::uintptr_t(i) * c.Stride));
        ASSERT_GE(hash, 0);
        ASSERT_LT(hash, 256);
        ++counts[std::size_t(hash)];
    }
    EXPECT_GT(*std::min_element(counts.begin(), counts.end()), 0);
    EXPECT_LE(*std::max_element(counts.begin(), counts.end()), 2 * objects / 256);
}

INSTANTIATE_TEST_SUITE_P(Spacings, BindingBuckets, ::testing::ValuesIn(SpreadCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
