// The container's set of live records: a flat table whose removals shift
// the members after them; checked against std::set through growth,
// removals that wrap around the table's end, and shrinking.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "platform/core/pointer_set.h"

namespace {

using pm::internal::PointerSet;

// Spreads the numbers 16 apart, like addresses of aligned objects: n = 3 gives 0x30. The pointers
// are compared but never dereferenced here. Callers start at n = 1, because 0 would give null,
// which the set refuses.
const void* Ptr(std::uintptr_t n) { return reinterpret_cast<const void*>(n * 16); }

void ExpectSame(const PointerSet& set, const std::set<const void*>& model, std::uintptr_t range) {
    ASSERT_EQ(set.Size(), model.size());
    for (std::uintptr_t n = 1; n <= range; ++n) {
        ASSERT_EQ(set.Contains(Ptr(n)), model.count(Ptr(n)) != 0) << "member " << n;
    }
    // Counting the visits catches what the model lookup alone would miss: a member visited twice
    // still has count 1 in the model, but pushes the total above its size.
    std::size_t visited = 0;
    set.ForEach([&](const void* p) {
        ++visited;
        EXPECT_EQ(model.count(p), 1u);
    });
    EXPECT_EQ(visited, model.size());
}

TEST(PointerSetTest, AgreesWithAnOrderedSetThroughGrowthRemovalAndShrinking) {
    struct Case {
        const char* name;
        std::uintptr_t range;  // members drawn from 1..range
        int steps;
        int insertPercent;
    };
    const Case cases[] = {
        {"few members, many collisions", 40, 4000, 50},
        {"growing", 5000, 20000, 80},
        {"shrinking after growth", 5000, 20000, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PointerSet set;
        std::set<const void*> model;
        // A fixed seed makes each run draw the same sequence, so a failure can be repeated.
        std::mt19937 random(7);
        // With 20 percent inserts an empty set would stay small, so the shrinking case starts with
        // all 5000 members present.
        if (c.insertPercent < 50) {
            for (std::uintptr_t n = 1; n <= c.range; ++n) {
                set.Insert(Ptr(n));
                model.insert(Ptr(n));
            }
        }
        for (int step = 0; step < c.steps; ++step) {
            const void* p = Ptr(1 + random() % c.range);
            if (static_cast<int>(random() % 100) < c.insertPercent) {
                // The return values must agree too: true for a new member, false for a duplicate.
                EXPECT_EQ(set.Insert(p), model.insert(p).second);
            } else {
                EXPECT_EQ(set.Erase(p), model.erase(p) == 1);
            }
        }
        ExpectSame(set, model, c.range);
    }
}

TEST(PointerSetTest, NullIsNeverAMember) {
    PointerSet set;
    EXPECT_FALSE(set.Insert(nullptr));
    EXPECT_FALSE(set.Contains(nullptr));
    EXPECT_FALSE(set.Erase(nullptr));
    EXPECT_TRUE(set.Insert(Ptr(1)));
    EXPECT_FALSE(set.Insert(Ptr(1)));
    EXPECT_TRUE(set.Erase(Ptr(1)));
    EXPECT_FALSE(set.Erase(Ptr(1)));
    EXPECT_EQ(set.Size(), 0u);
}

}  // namespace
