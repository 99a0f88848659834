// perspective: the geometry of perspective lines over a picture: rays fanning out from each
// vanishing point, clipped to the picture, and the horizon through the points. Pure maths in
// screen points; the canvas, the focus view and the PNG export all draw what this returns.
#pragma once

#include "board/model.hpp"

#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace perspective {

struct Box {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// One ray segment: start and end, and the index of its vanishing point.
struct Ray {
    board::Vec2 start;
    board::Vec2 end;
    std::size_t point = 0;
    bool operator==(const Ray&) const = default;
};

struct Segment {
    board::Vec2 a;
    board::Vec2 b;
};

struct Lines {
    std::vector<Ray> rays;
    std::optional<Segment> horizon;
};

// Rays of every point over the picture box r (16 all round for a point inside, 11 across the
// picture for one outside) and the horizon through the first two points, clipped to h.
Lines lines(const Box& r, std::span<const board::Vec2> points, const Box& h);

// The part of segment a->b inside the box (edges included), by the parametric slab method;
// none when nothing is left.
std::optional<Segment> clip(board::Vec2 a, board::Vec2 b, const Box& box);

}  // namespace perspective
