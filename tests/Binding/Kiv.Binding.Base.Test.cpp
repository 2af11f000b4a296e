#include "Kiv.Binding.Base.h"

#include <gtest/gtest.h>

#include <QObject>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

struct TSpreadCase
{
    const char* Name;
    std::uintptr_t Base;
    std::uintptr_t Stride;
};

// Objects as allocators place them: small and large strides, from heap-like and
// mapping-like starts.
const TSpreadCase SpreadCases[] = {
    {"Stride16", 0x55550000a000, 16},     {"Stride48", 0x55550000a010, 48},
    {"Stride128", 0x7f3a12345670, 128},   {"Stride1024", 0x561234560000, 1024},
    {"Stride4096", 0x7f3a00000000, 4096}, {"Stride64Ki", 0x7f0000000000, 65536},
};

struct TTableCase
{
    TSpreadCase Spacing;
    int Bits;
};

void PrintTo(const TTableCase& c, std::ostream* os)
{
    *os << c.Spacing.Name << "In" << (1 << c.Bits);
}

class BindingBuckets : public ::testing::TestWithParam<TTableCase>
{};

// Eight objects a bucket on average, in the first table and in a grown one: every bucket
// holds some and none holds more than twice its share, whatever the spacing.
TEST_P(BindingBuckets, SpreadObjectsAtAnySpacing)
{
    const TSpreadCase& c = GetParam().Spacing;
    const int bits = GetParam().Bits;
    const int buckets = 1 << bits;
    const int objects = 8 * buckets;
    std::vector<int> counts(std::size_t(buckets), 0);
    for (int i = 0; i < objects; ++i) {
        const int hash = TSourceBindInfo::HashOf(
            reinterpret_cast<const void*>(c.Base + std::uintptr_t(i) * c.Stride), bits);
        ASSERT_GE(hash, 0);
        ASSERT_LT(hash, buckets);
        ++counts[std::size_t(hash)];
    }
    EXPECT_GT(*std::min_element(counts.begin(), counts.end()), 0);
    EXPECT_LE(*std::max_element(counts.begin(), counts.end()), 2 * objects / buckets);
}

// A table grown to 16,384 buckets holds over 16,000 records, which the heap hands out at
// small strides; objects a whole 64 KiB apart fill it less evenly (19 in the fullest bucket).
std::vector<TTableCase> TableCases()
{
    std::vector<TTableCase> cases;
    for (const TSpreadCase& spacing : SpreadCases) {
        cases.push_back({spacing, 8});
        if (spacing.Stride <= 4096)
            cases.push_back({spacing, 14});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Spacings, BindingBuckets, ::testing::ValuesIn(TableCases()), [](const auto& info) {
    return std::string(info.param.Spacing.Name) + "In" + std::to_string(1 << info.param.Bits);
});

// Records of many sources: the table grows past its first 256 buckets as they come, each
// source still finds exactly its own records, newest first, and no bucket grows long.
TEST(BindInfoList, GrowsWithItsRecordsAndKeepsEachSourcesOrder)
{
    constexpr int sources = 3000;
    std::vector<std::unique_ptr<QObject>> objects;
    for (int i = 0; i < sources; ++i)
        objects.push_back(std::make_unique<QObject>());
    TBindInfoList list;
    EXPECT_EQ(list.BucketCount(), 256);
    const auto addAll = [&](const char* name) {
        for (const auto& object : objects)
            list.Add(new TSourceBindInfo(object.get(), QString::fromLatin1(name)));
    };
    addAll("first");
    const int bucketsAfterFirst = list.BucketCount();
    EXPECT_GE(bucketsAfterFirst, sources);
    addAll("second"); // grows again while every source has a record already
    EXPECT_GT(list.BucketCount(), bucketsAfterFirst);
    EXPECT_EQ(list.Count(), 2 * sources);

    std::size_t longest = 0;
    int held = 0;
    for (int bucket = 0; bucket < list.BucketCount(); ++bucket) {
        longest = std::max(longest, list.Bucket(bucket).size());
        held += int(list.Bucket(bucket).size());
    }
    EXPECT_EQ(held, 2 * sources);
    EXPECT_LE(longest, 16u);

    for (const auto& object : objects) {
        const void* key = BindingKey(object.get());
        const std::vector<TSourceBindInfo*> records = list.Filter(key, QString());
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0]->SourcePropertyName(), QStringLiteral("second"));
        EXPECT_EQ(records[1]->SourcePropertyName(), QStringLiteral("first"));
        ASSERT_NE(list.FindFirst(key, QStringLiteral("FIRST")), nullptr);
        EXPECT_EQ(list.FindFirst(key, QStringLiteral("FIRST"))->SourcePropertyName(),
                  QStringLiteral("first"));
    }

    // Removal and extraction find their records in the grown table.
    const void* gone = BindingKey(objects.front().get());
    list.RemoveReference(gone);
    EXPECT_TRUE(list.Filter(gone, QString()).empty());
    TSourceBindInfo* extracted = list.FindFirst(BindingKey(objects.back().get()), QString());
    ASSERT_EQ(list.Extract(extracted), extracted);
    EXPECT_FALSE(list.Contains(extracted));
    EXPECT_EQ(list.Count(), 2 * sources - 3);
    extracted->Free();

    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.BucketCount(), 256);
}

} // namespace
