// The component cache: exact keys, erasure of what a branch stored, and
// eviction under a byte bound.
#include "count/cache.h"

#include <gtest/gtest.h>

#include <vector>

#include "count/components.h"

namespace parvel::count {
namespace {

std::vector<uint32_t> keyOf(uint32_t i) { return {3, i, i + 1, i + 2, 7}; }

void put(Cache& c, uint32_t i) {
    const auto k = keyOf(i);
    c.insert(Components::hashKey(k.data(), 5), k.data(), 5, BigCount(i));
}

const BigCount* get(Cache& c, uint32_t i) {
    const auto k = keyOf(i);
    return c.find(Components::hashKey(k.data(), 5), k.data(), 5);
}

TEST(Cache, FindsExactKeysOnly) {
    Cache c(1 << 20);
    put(c, 1);
    put(c, 2);
    ASSERT_NE(get(c, 1), nullptr);
    EXPECT_EQ(*get(c, 1), BigCount(1));
    EXPECT_EQ(*get(c, 2), BigCount(2));
    EXPECT_EQ(get(c, 3), nullptr);
    // Same hash, other words: no hit.
    const auto k = keyOf(1);
    std::vector<uint32_t> other = k;
    other[4] = 8;
    EXPECT_EQ(c.find(Components::hashKey(k.data(), 5), other.data(), 5), nullptr);
    EXPECT_EQ(c.stats.hits, 3u);
}

TEST(Cache, EraseSinceDropsOnlyLaterEntries) {
    Cache c(1 << 20);
    for (uint32_t i = 0; i < 10; ++i) put(c, i);
    const uint64_t mark = c.mark();
    for (uint32_t i = 10; i < 2000; ++i) put(c, i);
    c.eraseSince(mark);
    EXPECT_EQ(c.size(), 10u);
    for (uint32_t i = 0; i < 10; ++i) EXPECT_NE(get(c, i), nullptr) << i;
    for (uint32_t i = 10; i < 2000; i += 97) EXPECT_EQ(get(c, i), nullptr) << i;
    // Slots are reused and the table still works.
    for (uint32_t i = 3000; i < 3100; ++i) put(c, i);
    EXPECT_EQ(*get(c, 3050), BigCount(3050));
}

TEST(Cache, EvictsLeastRecentlyUsedUnderItsBound) {
    const size_t bound = 8 << 10;
    Cache c(bound);
    put(c, 0);
    for (uint32_t i = 1; i < 5000; ++i) {
        put(c, i);
        get(c, 0);  // kept in use
        ASSERT_LE(c.bytes(), bound);
    }
    EXPECT_GT(c.stats.evicted, 0u);
    EXPECT_NE(get(c, 0), nullptr);
    EXPECT_NE(get(c, 4999), nullptr);
    EXPECT_EQ(get(c, 1), nullptr);
    // Erasure after evictions still removes exactly the later entries.
    const uint64_t mark = c.mark();
    put(c, 6000);
    c.eraseSince(mark);
    EXPECT_EQ(get(c, 6000), nullptr);
    EXPECT_NE(get(c, 0), nullptr);
    // An entry larger than the whole bound is not stored.
    std::vector<uint32_t> huge(bound, 1);
    c.insert(Components::hashKey(huge.data(), static_cast<uint32_t>(huge.size())), huge.data(),
             static_cast<uint32_t>(huge.size()), BigCount(1));
    EXPECT_LE(c.bytes(), bound);
}

}  // namespace
}  // namespace parvel::count
