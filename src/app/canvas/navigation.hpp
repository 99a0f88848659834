// app::navigation: how the board is looked at: fitting, zoom 100 %, saved views, the window
// opacity steps and the radial menu (a ring of eight actions that opens under the pointer while
// Q is held). The pure parts live here; the commands are QuillmereApp methods (navigation.cpp).
#pragma once

#include "app/core/commands.hpp"
#include "app/core/input.hpp"
#include "board/model.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace app {

// The radial menu's actions: the picture ring's eight, then the board ring's, each clockwise
// from the top.
enum class RadialSlot : std::uint8_t {
    SimilarValues, SimilarPalette, SearchWeb, ExtractPalette, StudyView, Guide, Crop, FocusView,
    Note, Link, ImageSlot, Paste, FitView, Surprise, Boards, Help,
};

// The two rings: the picture ring when Q opens over a picture, else the board ring.
using RadialRing = std::array<RadialSlot, 8>;
inline constexpr RadialRing picture_ring{
    RadialSlot::SimilarValues, RadialSlot::SimilarPalette, RadialSlot::SearchWeb, RadialSlot::ExtractPalette,
    RadialSlot::StudyView,     RadialSlot::Guide,          RadialSlot::Crop,      RadialSlot::FocusView};
inline constexpr RadialRing board_ring{
    RadialSlot::Note,    RadialSlot::Link,     RadialSlot::ImageSlot, RadialSlot::Paste,
    RadialSlot::FitView, RadialSlot::Surprise, RadialSlot::Boards,    RadialSlot::Help};

struct Radial {
    bool open = false;
    board::Vec2 centre;  // screen point where it opened
    RadialRing slots = board_ring;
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

// The English label of a radial slot.
std::string_view radial_label(RadialSlot slot);

// The command a radial slot runs; none for the link slot, which opens the link prompt.
std::optional<Command> radial_command(RadialSlot slot);

}  // namespace navigation
}  // namespace app
