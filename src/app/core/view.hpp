// app::view: between board units and screen points. A board point p sits at
// canvas corner + offset + p * zoom. The maths never yields NaN or infinity: a view with a
// broken zoom (zero, negative, not finite) is read as zoom 1, and a non-finite offset as 0.
#pragma once

#include "app/core/input.hpp"
#include "board/model.hpp"

namespace app::view {

inline constexpr float min_zoom = 0.02f;
inline constexpr float max_zoom = 50.0f;

// The zoom to compute with: the view's own when usable, else 1.
float zoom(const board::View& v);
board::Vec2 offset(const board::View& v);

board::Vec2 to_screen(const board::View& v, board::Vec2 canvas_corner, board::Vec2 p);
board::Vec2 to_board(const board::View& v, board::Vec2 canvas_corner, board::Vec2 s);

// Places screen-pinned items (pinned x, y, w, h in screen points) at the board position and
// size that show them there under the view. Returns true when any item moved.
bool place_pinned(std::vector<board::Item>& items, const board::View& v);

}  // namespace app::view
