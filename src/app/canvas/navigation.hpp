// app::navigation: how the board is looked at: fitting, zoom 100 %, saved views, the window
// opacity steps and the radial menu (a ring of eight actions that opens under the pointer while
// Q is held). The pure parts live here; the commands are QuillmereApp methods (navigation.cpp).
#pragma once

#include "app/core/input.hpp"
#include "board/model.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace app {

// The radial menu. Slots 0..7 make the picture ring, 8..15 the board ring, clockwise from the top.
struct Radial {
    bool open = false;
    board::Vec2 centre;  // screen point where it opened
    std::array<std::uint8_t, 8> slots{8, 9, 10, 11, 12, 13, 14, 15};
};

namespace navigation {

inline constexpr float radial_dead_zone = 34.0f;  // points around the centre that pick nothing

// The view that shows `bounds` (board units, x0 y0 x1 y1) centred in a canvas of w x h with a
// tenth of the canvas free along the tighter direction; zoom 1 at the origin without bounds.
board::View fit_view(std::optional<Rect> bounds, float w, float h);

// The view after zooming to 1 about the screen point q (relative to the canvas corner).
board::View zoom_one_around(const board::View& v, board::Vec2 q);

// Opacity one tenth up (step +1) or down (step -1), kept on the tenths 0.1 .. 1.0.
float step_opacity(float opacity, int step);

// The sector (0 straight up, clockwise) of point p around the centre, none in the dead centre.
std::optional<int> radial_sector(board::Vec2 centre, board::Vec2 p);

// The English label of a radial slot ("" for a slot number past 15).
std::string_view radial_label(std::uint8_t slot);

}  // namespace navigation
}  // namespace app
