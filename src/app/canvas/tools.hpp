// Perspective and measuring tools: the tool state, the painting of perspective lines and
// their handles, measuring lines with their unit labels, and the tool hint. The geometry of
// the rays is module perspective; measuring lines live only here, never in the board.
#pragma once

#include "app/core/painter.hpp"
#include "board/model.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace app::tools {

inline constexpr std::array<Color, 3> point_colors{opaque(0xFF963C), opaque(0x50C8FF), opaque(0xEB69EB)};
inline constexpr Color amber = pack(255, 210, 80, 255);

using Segment = std::pair<board::Vec2, board::Vec2>;

struct Perspective {
    std::uint64_t item = 0;
    std::optional<std::size_t> held;  // the point being dragged
};
struct Measure {
    std::vector<Segment> lines;                // board units
    std::optional<Segment> unit;               // the unit of length
    std::optional<board::Vec2> drag_start;     // board point where the current drag began
};
using Tool = std::variant<std::monostate, Perspective, Measure>;

// "2½", "2.3", "½", "0"... or "unit" without a usable unit.
std::string units_label(bool has_unit, float length, float unit_length);

// Screen positions of an item's vanishing points over rectangle r (may lie outside it).
std::vector<board::Vec2> point_positions(const Rect& r, const board::Item& item);

// Rays clipped to c and r, the horizon clipped to c and h.
void paint_perspective_lines(Painter& p, const Rect& r, const Rect& c, const board::Item& item, const Rect& h);
// The numbered handles of the picture being edited.
void paint_handles(Painter& p, const std::vector<board::Vec2>& positions);

// One measuring segment ready to draw (screen points).
struct MeasureLine {
    board::Vec2 a, b;
    bool unit = false;
};
// The segments in drawing order: the unit, the finished lines, then the line being dragged
// (to `pointer`, straightened with shift) marked as unit when none is set yet. Board units.
std::vector<std::pair<Segment, bool>> measure_segments(const Measure& m, std::optional<board::Vec2> pointer, bool shift);
void paint_measure(Painter& p, const Measure& m, std::optional<board::Vec2> pointer_board, bool shift,
                   const board::View& view, board::Vec2 corner);

// The hint pill at the top of the canvas while a tool is on.
const char* hint_text(const Tool& tool);
void paint_hint(Painter& p, const Rect& c, const Tool& tool);

}  // namespace app::tools
