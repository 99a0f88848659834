// Marks and draw mode: how a mark becomes shapes on screen, the preview of the stroke being
// drawn, and the draw-mode switch. Marks are stored in picture (or card) fractions; here they
// are read as fractions of the rectangle they are drawn into.
#pragma once

#include "app/core/painter.hpp"
#include "board/model.hpp"

#include <array>
#include <variant>
#include <vector>

namespace app::marks {

inline constexpr std::array<Color, 6> mark_colors{opaque(0xFF4040), opaque(0xFFD600), opaque(0x00D6FF),
                                                  opaque(0x3CDC5A), opaque(0xFFFFFF), opaque(0x141414)};

// Stroke width on screen at zoom z.
float stroke_width(float z);

struct Path {
    std::vector<board::Vec2> points;
    Color color = 0;
    float width = 1.0f;
};
struct Dot {
    board::Vec2 centre;
    float radius = 0.0f;
    Color color = 0;
};
using Shape = std::variant<Path, Dot>;

// All shadow strokes first, then all colour strokes, each with round ends.
std::vector<Shape> mark_shapes(const Rect& r, const board::Mark& mark, float z, float a);
// The stroke being drawn, as the mark it would become; never dimmed.
std::vector<Shape> preview_mark(const Rect& r, board::MarkShape shape, std::uint8_t color,
                                const std::vector<board::Vec2>& points, float z);

void add_shapes(Painter& p, const std::vector<Shape>& shapes);

}  // namespace app::marks
