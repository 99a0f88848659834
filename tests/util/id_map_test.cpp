/*
 * Runs the id map and a std::map through the same additions, then compares sizes and looks up each
 * id, so a value lost or misplaced while growing shows up; a second test covers lookups when empty
 * and reuse after clear.
 */
#include "util/id_map.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>

// Against std::map over many growths, with ids that share their low bits, large ids and id 0.
TEST(IdMap, KeepsEveryValueAcrossGrowth) {
    util::IdMap<int> m;
    std::map<std::uint64_t, int> want;
    std::mt19937_64 rng(7);
    const std::uint64_t shapes[] = {0, 1, 1ull << 32, ~0ull, 4096};
    for (int i = 0; i < 20000; ++i) {
        // The last branch repeats a few ids, so sums build up, and wraps past the maximum: i = 8
        // picks ~0ull and adds 1, giving id 0.
        const std::uint64_t id = i % 3 == 0 ? rng() : i % 3 == 1 ? std::uint64_t(i) << 16 : shapes[i % 5] + i % 7;
        m[id] += i;
        want[id] += i;
    }
    ASSERT_EQ(m.size(), want.size());
    for (const auto& [id, v] : want) {
        const int* got = m.find(id);
        ASSERT_NE(got, nullptr) << id;
        EXPECT_EQ(*got, v) << id;
    }
    for (const std::uint64_t absent : {std::uint64_t(2) << 40, std::uint64_t(3) << 16 | 5, std::uint64_t(~0ull - 9)})
        EXPECT_EQ(m.find(absent), nullptr) << absent;
}

TEST(IdMap, MissesWhenEmptyAndAfterClear) {
    util::IdMap<int> m;
    EXPECT_EQ(m.find(0), nullptr);
    m[0] = 5;
    EXPECT_EQ(*m.find(0), 5);
    m.clear();
    EXPECT_TRUE(m.empty());
    EXPECT_EQ(m.find(0), nullptr);
    m[9] = 1;
    EXPECT_EQ(*m.find(9), 1);
}
