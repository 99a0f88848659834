/*
 * Checks the conversions between board and screen, the placement of pinned items and the
 * rectangle's edge cases.
 */
#include "app/core/view.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Screen is corner + offset + point * zoom: 100 + 30 + 4 * 2.5 = 140 and 40 - 20 + 8 * 2.5 = 40.
TEST(View, RoundTripsBetweenBoardAndScreen) {
    const board::View v{{30, -20}, 2.5f};
    const board::Vec2 corner{100, 40};
    const auto s = app::view::to_screen(v, corner, {4, 8});
    EXPECT_EQ(s, (board::Vec2{140, 40}));
    EXPECT_EQ(app::view::to_board(v, corner, s), (board::Vec2{4, 8}));
}

TEST(View, BrokenViewsNeverGiveNanOrInfinity) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Dividing by a zero zoom gives infinity or NaN, and a NaN offset spreads through every sum,
    // so both directions need a guard.
    for (board::View v : {board::View{{0, 0}, 0.0f}, board::View{{0, 0}, -1.0f}, board::View{{0, 0}, nan},
                          board::View{{0, 0}, inf}, board::View{{nan, inf}, 1.0f}}) {
        const auto b = app::view::to_board(v, {0, 0}, {10, 10});
        const auto s = app::view::to_screen(v, {0, 0}, {10, 10});
        EXPECT_TRUE(std::isfinite(b.x) && std::isfinite(b.y)) << v.zoom;
        EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.y)) << v.zoom;

        std::vector<board::Item> items(1);
        items[0].pinned = board::Rect4{10, 10, 0, 0};  // a zero-size pinned card too
        app::view::place_pinned(items, v);
        EXPECT_TRUE(std::isfinite(items[0].pos.x) && std::isfinite(items[0].size.y)) << v.zoom;
    }
}

TEST(View, PinnedPlacementReportsChanges) {
    std::vector<board::Item> items(2);
    items[1].pinned = board::Rect4{10, 20, 30, 40};
    const board::View v{{0, 0}, 1.0f};
    EXPECT_TRUE(app::view::place_pinned(items, v));
    // The second call finds the item already in place, so it reports no change. The unpinned first
    // item is left where it was.
    EXPECT_FALSE(app::view::place_pinned(items, v));
    EXPECT_EQ(items[0].pos, (board::Vec2{0, 0}));
}

TEST(View, EmptyCanvasRectIsSafe) {
    const app::Rect r{0, 0, 0, 0};
    EXPECT_EQ(r.width(), 0.0f);
    EXPECT_EQ(r.centre(), (board::Vec2{0, 0}));
    EXPECT_FALSE(r.contains({0, 0}));
    // The right edge lies left of the left one; the width is held at 0 instead of becoming -10.
    const app::Rect inverted{10, 10, 0, 0};
    EXPECT_EQ(inverted.width(), 0.0f);
}
