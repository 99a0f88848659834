/*
 * Checks the geometry of perspective guide lines: the rays each point sends across a picture, the
 * horizon through the first points, and the clipping of a segment to a box. The tests share no
 * state; each passes a picture box, a list of points and a second box to perspective::lines, then
 * examines the rays and the optional horizon it returns. Rays are bounded by the picture, the
 * horizon by the second box, so most tests pass the same box twice. Expected values are worked out
 * from angles and cross products, not taken from stored output.
 */
#include "perspective/perspective.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using perspective::Box;
using board::Vec2;

constexpr float pi = std::numbers::pi_v<float>;

// True within 0.001 of the line through one of the four sides. The other coordinate isn't looked
// at, so callers check the direction or position separately.
bool on_edge(const Box& b, Vec2 p) {
    const float e = 1e-3f;
    return std::abs(p.x - b.x0) < e || std::abs(p.x - b.x1) < e || std::abs(p.y - b.y0) < e || std::abs(p.y - b.y1) < e;
}

TEST(PerspectiveRays, PointInsideGivesSixteenRaysFirstPointingRight) {
    const Box r{0, 0, 200, 100};
    const Vec2 p{100, 50};
    const auto out = perspective::lines(r, std::span(&p, 1), r);
    ASSERT_EQ(out.rays.size(), 16u);
    for (std::size_t j = 0; j < 16; ++j) {
        const auto& ray = out.rays[j];
        EXPECT_FLOAT_EQ(ray.start.x, 100.0f);
        EXPECT_FLOAT_EQ(ray.start.y, 50.0f);
        EXPECT_TRUE(on_edge(r, ray.end)) << j;
        const float angle = std::atan2(ray.end.y - 50.0f, ray.end.x - 100.0f);
        // The rays are an eighth of pi apart, sixteen to a full turn. atan2 answers between -pi
        // and pi, so angles past pi are brought down a turn: ray 12 goes from 3pi/2 to -pi/2. The
        // remainder below also absorbs a whole turn, which matters for ray 8, where pi and -pi are
        // the same direction.
        float want = float(j) * pi / 8.0f;
        if (want > pi) want -= 2 * pi;
        EXPECT_NEAR(std::remainder(angle - want, 2 * pi), 0.0f, 1e-4f) << j;
    }
    EXPECT_FLOAT_EQ(out.rays[0].end.x, 200.0f);
    EXPECT_FLOAT_EQ(out.rays[0].end.y, 50.0f);
}

TEST(PerspectiveRays, PointOutsideGivesElevenRaysAcrossThePicture) {
    const Box r{0, 0, 200, 100};
    const Vec2 p{-1000, 50};
    const auto out = perspective::lines(r, std::span(&p, 1), r);
    ASSERT_EQ(out.rays.size(), 11u);
    // Lower than any start on the left edge, so the first ray passes the comparison too.
    float previous = -10.0f;
    for (const auto& ray : out.rays) {
        EXPECT_NEAR(ray.start.x, 0.0f, 1e-2f);  // enters through the left edge
        EXPECT_TRUE(on_edge(r, ray.end));      // and ends on another edge
        EXPECT_GT(ray.start.y, previous);      // spread evenly from top to bottom
        previous = ray.start.y;
    }
    // the middle ray heads for the centre
    EXPECT_NEAR(out.rays[5].end.y, 50.0f, 1e-3f);
}

TEST(PerspectiveRays, IndexFollowsThePoint) {
    const Box r{0, 0, 100, 100};
    const Vec2 pts[] = {{50, 50}, {300, 50}, {50, -400}};
    const auto out = perspective::lines(r, pts, r);
    // Rays come in blocks, in the order of the points: 16 for the one inside, then 11 for each one
    // outside. Index 16 is therefore the second point's first ray.
    ASSERT_EQ(out.rays.size(), 16u + 11u + 11u);
    EXPECT_EQ(out.rays.front().point, 0u);
    EXPECT_EQ(out.rays[16].point, 1u);
    EXPECT_EQ(out.rays.back().point, 2u);
}

struct HorizonCase {
    const char* name;
    std::vector<Vec2> points;
    bool exists;
    Vec2 direction;  // expected direction, up to sign
};

TEST(PerspectiveHorizon, ThroughTheFirstTwoPoints) {
    const Box r{0, 0, 400, 200};
    // Directions needn't have unit length, as only their angle is compared. One point is enough
    // for a horizon, but two equal points give no direction and so none.
    const HorizonCase cases[] = {
        {"one point: horizontal", {{100, 80}}, true, {1, 0}},
        {"two points: through both", {{0, 0}, {400, 200}}, true, {400, 200}},
        {"third point ignored", {{0, 0}, {400, 200}, {10, 190}}, true, {400, 200}},
        {"two identical points: none", {{50, 50}, {50, 50}}, false, {}},
        {"no points: none", {}, false, {}},
    };
    for (const auto& c : cases) {
        const auto out = perspective::lines(r, c.points, r);
        ASSERT_EQ(out.horizon.has_value(), c.exists) << c.name;
        if (!c.exists) continue;
        const Vec2 d{out.horizon->b.x - out.horizon->a.x, out.horizon->b.y - out.horizon->a.y};
        // The cross product is zero for parallel vectors whichever way they point, so the order of
        // the horizon's ends doesn't matter. Scaling the tolerance by the horizon's length keeps
        // the check independent of how long the clipped line is.
        EXPECT_NEAR(d.x * c.direction.y - d.y * c.direction.x, 0.0f, 1e-2f * std::hypot(d.x, d.y)) << c.name;
        EXPECT_TRUE(on_edge(r, out.horizon->a) && on_edge(r, out.horizon->b)) << c.name;
        // passes through the first point
        const Vec2 p0 = c.points[0];
        // Divided by the length of d, this is the distance from the point to the horizon. It
        // catches a line with the right slope in the wrong place.
        const float cross = (p0.x - out.horizon->a.x) * d.y - (p0.y - out.horizon->a.y) * d.x;
        EXPECT_NEAR(cross / std::hypot(d.x, d.y), 0.0f, 1e-2f) << c.name;
    }
}

TEST(PerspectiveHorizon, ClippedToTheGivenBoxNotThePicture) {
    const Box picture{100, 100, 200, 200};
    const Box canvas{0, 0, 1000, 800};
    const Vec2 p{150, 150};
    // A single point gives a level horizon at y = 150. Only the last box differs between the
    // calls, and the ends move from 100 and 200 to 0 and 1000.
    const auto inner = perspective::lines(picture, std::span(&p, 1), picture);
    const auto outer = perspective::lines(picture, std::span(&p, 1), canvas);
    ASSERT_TRUE(inner.horizon && outer.horizon);
    EXPECT_FLOAT_EQ(inner.horizon->a.x, 100.0f);
    EXPECT_FLOAT_EQ(inner.horizon->b.x, 200.0f);
    EXPECT_FLOAT_EQ(outer.horizon->a.x, 0.0f);
    EXPECT_FLOAT_EQ(outer.horizon->b.x, 1000.0f);
}

TEST(PerspectiveClip, SlabCases) {
    const Box b{0, 0, 10, 10};
    EXPECT_FALSE(perspective::clip({-5, 20}, {15, 20}, b));  // parallel and outside
    EXPECT_FALSE(perspective::clip({20, 0}, {30, 10}, b));   // misses
    // The ends keep the segment's direction: a is where it enters the box, b where it leaves.
    const auto through = perspective::clip({-5, 5}, {15, 5}, b);
    ASSERT_TRUE(through);
    EXPECT_FLOAT_EQ(through->a.x, 0.0f);
    EXPECT_FLOAT_EQ(through->b.x, 10.0f);
    // This segment is parallel to the left side and lies exactly on it, so x = 0 must count as
    // inside while y is cut to 0 and 10.
    const auto along_edge = perspective::clip({0, -5}, {0, 15}, b);  // edges count as inside
    ASSERT_TRUE(along_edge);
    EXPECT_FLOAT_EQ(along_edge->a.y, 0.0f);
    EXPECT_FLOAT_EQ(along_edge->b.y, 10.0f);
}

TEST(PerspectiveRays, NonFinitePointDrawsNothing) {
    const Box r{0, 0, 100, 100};
    // One bad coordinate discards the point, though y is finite. A lone finite point would have
    // given both rays and a level horizon.
    const Vec2 p{std::nanf(""), 3};
    const auto out = perspective::lines(r, std::span(&p, 1), r);
    EXPECT_TRUE(out.rays.empty());
    EXPECT_FALSE(out.horizon);
}

}  // namespace
