/*
 * Checks the speed a pointer trail reports at release, in units per second.
 */
#include "app/core/input.hpp"

#include <gtest/gtest.h>

namespace {

using app::Millis;

TEST(PointerTrail, ReleaseAfterAFastMoveKeepsItsSpeed) {
    app::PointerTrail trail;
    const app::Instant t0{};
    trail.add(t0, {0, 0});
    trail.add(t0 + Millis(16), {16, 0});
    trail.add(t0 + Millis(32), {32, 8});
    // The release frame has no movement of its own.
    trail.add(t0 + Millis(40), {32, 8});
    // The resting sample counts in the span: 32 / 0.04 s = 800 and 8 / 0.04 s = 200.
    const board::Vec2 v = trail.velocity(t0 + Millis(40));
    EXPECT_NEAR(v.x, 800.0f, 1.0f);
    EXPECT_NEAR(v.y, 200.0f, 1.0f);
}

TEST(PointerTrail, RestBeforeReleaseMeansNoFling) {
    app::PointerTrail trail;
    const app::Instant t0{};
    trail.add(t0, {0, 0});
    trail.add(t0 + Millis(16), {50, 0});
    trail.add(t0 + Millis(400), {50, 0});
    // Averaging over the whole trail would give 50 / 0.4 s = 125, so old movement must drop out.
    EXPECT_EQ(trail.velocity(t0 + Millis(400)), (board::Vec2{0, 0}));
    app::PointerTrail empty;
    EXPECT_EQ(empty.velocity(t0), (board::Vec2{0, 0}));
}

}  // namespace
