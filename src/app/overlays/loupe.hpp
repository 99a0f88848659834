// The loupe: a round magnifier that follows the pointer while its key is held and shows the
// pictures under it enlarged with their crop, turns, mirror and current filter.
#pragma once

#include "app/core/painter.hpp"
#include "board/model.hpp"

#include <string>
#include <vector>

namespace app::loupe {

inline constexpr float radius = 120.0f;
inline constexpr int circle_points = 72;

// The part of a convex polygon inside r (edges included), clipped left, right, top, bottom.
std::vector<board::Vec2> clip_to_rect(std::vector<board::Vec2> polygon, const Rect& r);
// The texture coordinate shown at point q of an item drawn in r.
board::Vec2 uv_at(const board::Item& item, const Rect& r, board::Vec2 q);
// The loupe's outline around p.
std::vector<board::Vec2> circle(board::Vec2 p);
// The part of the canvas shown at magnification m.
Rect source_square(board::Vec2 p, float m);
// "3.0×"
std::string label(float m);

}  // namespace app::loupe
