// exports raster: the software pixel operations of the export on its 8-bit RGBA canvas:
// rectangles, antialiased discs, strokes made of discs, drawing marks and perspective lines.
// Everything clips to the given rectangle and the canvas; nothing here fails, and only
// fill_rect touches alpha (it sets 255), so an opaque canvas stays opaque.
#pragma once

#include "board/model.hpp"
#include "image/image.hpp"

#include <array>
#include <cstdint>
#include <span>

namespace exports {

struct PixelRect {
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PixelRect&) const = default;
};

inline constexpr std::array<board::Rgb, 6> mark_colors{{{0xFF, 0x40, 0x40},
                                                        {0xFF, 0xD6, 0x00},
                                                        {0x00, 0xD6, 0xFF},
                                                        {0x3C, 0xDC, 0x5A},
                                                        {0xFF, 0xFF, 0xFF},
                                                        {0x14, 0x14, 0x14}}};
inline constexpr std::array<board::Rgb, 3> perspective_colors{{{0xFF, 0x96, 0x3C}, {0x50, 0xC8, 0xFF}, {0xEB, 0x69, 0xEB}}};
inline constexpr board::Rgb horizon_color{0x5A, 0xA0, 0xFF};

// Source-over of `picture` (its own straight alpha) with its corner at (left, top), clipped to the canvas.
void overlay(image::Image& canvas, const image::Image& picture, std::int64_t left, std::int64_t top);

// Half away from zero, clamped to 0..255.
std::uint8_t channel(float v);

void fill_rect(image::Image& canvas, const PixelRect& r, board::Rgb color);
void blend_rect(image::Image& canvas, const PixelRect& r, board::Rgb color, float opacity);
// One antialiased disc; a channel only ever moves towards the colour.
void stamp_disc(image::Image& canvas, const PixelRect& clip, board::Rgb color, float cx, float cy, float radius,
                float opacity);
// A segment as a black shadow walk then a colour walk of discs, clipped to `clip`.
void stroke_segment(image::Image& canvas, const PixelRect& clip, board::Vec2 p0, board::Vec2 p1, float width,
                    board::Rgb color);
// Marks whose points are fractions of r, drawn inside r at the export scale.
void draw_marks(image::Image& canvas, const PixelRect& r, std::span<const board::Mark> marks, float scale);
// The perspective lines of a picture card in its item rectangle.
void draw_perspective(image::Image& canvas, const board::Item& item, const PixelRect& r, float ray_width,
                      float horizon_width);

}  // namespace exports
