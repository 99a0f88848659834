// app::radial: how the open radial menu looks: a dark disc, eight ring sectors around the point
// where it opened with the slot under the pointer lit, each sector's label, and a small centre
// disc marked "Q". Which sector a point falls in and what a slot does are app::navigation's.
// The painter fills convex shapes only, so each ring sector is handed over as convex pieces.
#pragma once

#include "app/core/painter.hpp"
#include "app/canvas/navigation.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace app::radial {

inline constexpr float disc_radius = 124.0f;
inline constexpr float outer_radius = 118.0f;
inline constexpr float inner_radius = navigation::radial_dead_zone;
inline constexpr float label_radius = 76.0f;
inline constexpr float centre_radius = 28.0f;
inline constexpr int arc_points = 9;  // on each of a sector's two arcs

inline constexpr Color disc_color = black(150);
inline constexpr Color sector_color = pack(44, 46, 52, 255);
inline constexpr Color outline_color = pack(25, 25, 25, 255);
inline constexpr Color centre_color = pack(30, 31, 34, 255);
inline constexpr Color centre_text = pack(150, 150, 150, 255);
inline constexpr float label_size = 12.5f;
inline constexpr float centre_text_size = 13.0f;
// The lit sector: the accent at alpha 217, premultiplied.
inline constexpr Color lit_color = pack((90 * 217 + 127) / 255, (160 * 217 + 127) / 255, 217, 217);

// The outline of sector l (0 straight up, clockwise) around c: the outer arc clockwise, then
// the inner arc back, 2 x arc_points points.
std::vector<board::Vec2> sector_outline(board::Vec2 c, int l);

// The sector cut into convex quadrilaterals, one per step of the arcs, each as two triangles
// over the outline's points: filled as one mesh, the pieces show no seams where their smoothed
// edges would meet.
std::vector<std::uint16_t> sector_triangles();

// Where sector l's label is centred.
board::Vec2 label_centre(board::Vec2 c, int l);

// Paints the menu: its slots, and the slot lit by the pointer (none in the dead centre or
// without a pointer).
void paint(Painter& p, const Radial& menu, std::optional<board::Vec2> pointer);

}  // namespace app::radial
