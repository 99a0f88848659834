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

// to_screen with the view read once, for mapping many points (a frame's cards).
struct Mapping {
    board::Vec2 corner;
    board::Vec2 offset;
    float zoom = 1.0f;
    board::Vec2 to_screen(board::Vec2 p) const {
        return {corner.x + offset.x + p.x * zoom, corner.y + offset.y + p.y * zoom};
    }
};
inline Mapping mapping(const board::View& v, board::Vec2 canvas_corner) {
    return {canvas_corner, offset(v), zoom(v)};
}
board::Vec2 to_board(const board::View& v, board::Vec2 canvas_corner, board::Vec2 s);

// Places screen-pinned items (pinned x, y, w, h in screen points) at the board position and
// size that show them there under the view. Returns true when any item moved.
bool place_pinned(std::vector<board::Item>& items, const board::View& v);

}  // namespace app::view
