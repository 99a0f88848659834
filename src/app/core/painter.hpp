// app::Painter: the thin drawing surface every canvas feature paints through. The board, its
// cards, guides, marks, tools, minimap and loupe decide what goes where in plain C++ and hand
// shapes to a Painter; the window shell supplies one backed by the toolkit, tests one that
// records. Nothing here names a toolkit.
//
// Colours are 8-bit sRGB with premultiplied alpha, packed like the toolkit packs them
// (red in the low byte). Build them with the helpers below, never by hand.
#pragma once

#include "app/core/input.hpp"
#include "board/model.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace app {

using Color = std::uint32_t;
using TextureId = std::uint64_t;  // 0 is no texture

constexpr Color pack(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return Color(r) | (Color(g) << 8) | (Color(b) << 16) | (Color(a) << 24);
}
constexpr std::uint8_t red(Color c) { return std::uint8_t(c); }
constexpr std::uint8_t green(Color c) { return std::uint8_t(c >> 8); }
constexpr std::uint8_t blue(Color c) { return std::uint8_t(c >> 16); }
constexpr std::uint8_t alpha(Color c) { return std::uint8_t(c >> 24); }

// One channel taken at factor a: c * a + 0.5, clamped to 0..255, truncated. A factor that is not
// a number counts as 0.
inline std::uint8_t scale_channel(float c, float a) {
    float v = c * a + 0.5f;
    if (!(v > 0.0f)) return 0;
    return std::uint8_t(std::min(v, 255.0f));
}

// (r, g, b) at opacity a: every channel, alpha 255 included, multiplied by a.
inline Color rgb_at(std::uint8_t r, std::uint8_t g, std::uint8_t b, float a) {
    return pack(scale_channel(r, a), scale_channel(g, a), scale_channel(b, a), scale_channel(255, a));
}
// A stored four-byte colour at opacity a: all four bytes multiplied the same way.
inline Color at(Color c, float a) {
    return pack(scale_channel(red(c), a), scale_channel(green(c), a), scale_channel(blue(c), a),
                scale_channel(alpha(c), a));
}
constexpr Color rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) { return pack(r, g, b, a); }
constexpr Color black(std::uint8_t a) { return pack(0, 0, 0, a); }
constexpr Color opaque(std::uint32_t hex) { return pack(std::uint8_t(hex >> 16), std::uint8_t(hex >> 8), std::uint8_t(hex), 255); }

inline constexpr Color accent = pack(90, 160, 255, 255);
inline constexpr Color white = pack(255, 255, 255, 255);

// The look every window and panel shares, the board's dark palette; src/ui dresses its windows
// in the same colours, so a panel painted here sits among them as one of theirs.
namespace look {
inline constexpr Color panel = pack(38, 40, 45, 255);
inline constexpr Color title = pack(30, 31, 34, 255);
inline constexpr Color border = pack(72, 75, 82, 255);
inline constexpr Color text = pack(225, 226, 229, 255);
inline constexpr Color weak = pack(145, 148, 155, 255);
inline constexpr Color field = pack(26, 27, 30, 255);
inline constexpr Color field_hover = pack(44, 47, 53, 255);
inline constexpr Color button = pack(56, 59, 66, 255);
inline constexpr Color accent_soft = pack(62, 104, 160, 255);  // a slider's grab, a hovered button
inline constexpr float window_rounding = 8.0f;
inline constexpr float frame_rounding = 4.0f;
}  // namespace look

// Which corners of a rectangle are rounded.
enum Corners : std::uint8_t { TopLeft = 1, TopRight = 2, BottomRight = 4, BottomLeft = 8, AllCorners = 15, TopCorners = 3, BottomCorners = 12 };

enum class Font : std::uint8_t { Prop, Mono };

struct Vertex {
    board::Vec2 pos;
    board::Vec2 uv;
    Color color = white;
};

struct TextStyle {
    Font font = Font::Prop;
    float size = 13.0f;
    float wrap = 0.0f;  // wrap width; 0 lays the text out on one line
};

// Text measurement alone, all that laying out text needs. Real font metrics belong to the
// toolkit, so the window shell's painter is the measurer the running program uses.
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // The size of `s` laid out in `style`.
    virtual board::Vec2 measure(const TextStyle& style, std::string_view s) = 0;
    // What identifies the font `style` is measured in as it is now: while it stays the same, so
    // does every measure in that style (a measurer whose fonts never change keeps 0).
    virtual std::uint64_t font_state(const TextStyle& /*style*/) const { return 0; }
};

class Painter : public TextMeasurer {
public:

    // The clip is the current one intersected with r; pops restore the previous one.
    virtual void push_clip(const Rect& r) = 0;
    virtual void pop_clip() = 0;
    virtual Rect clip() const = 0;

    // Strokes are centred on the given outline; callers grow or shrink the rectangle to draw
    // outside or inside its edge.
    virtual void fill_rect(const Rect& r, Color c, float radius = 0.0f, Corners corners = AllCorners) = 0;
    virtual void stroke_rect(const Rect& r, Color c, float radius, float width) = 0;
    virtual void line(board::Vec2 a, board::Vec2 b, Color c, float width) = 0;
    virtual void polyline(std::span<const board::Vec2> points, Color c, float width, bool closed) = 0;
    virtual void fill_circle(board::Vec2 centre, float radius, Color c) = 0;
    // Many circles of one size and colour (the dot grid); a painter may build the shape once.
    virtual void fill_circles(std::span<const board::Vec2> centres, float radius, Color c) {
        for (auto centre : centres) fill_circle(centre, radius, c);
    }
    virtual void stroke_circle(board::Vec2 centre, float radius, Color c, float width) = 0;
    // A convex polygon (a triangle is one).
    virtual void fill_convex(std::span<const board::Vec2> points, Color c) = 0;
    // Triangles of a textured mesh, three indexes per triangle.
    virtual void mesh(TextureId texture, std::span<const Vertex> vertices, std::span<const std::uint16_t> indexes) = 0;

    // Text with its top-left corner at `at`; measure() (from TextMeasurer) gives its size.
    virtual void text(board::Vec2 at, const TextStyle& style, Color c, std::string_view s) = 0;
};

// Placing laid-out text by an anchor point.
enum class Anchor : std::uint8_t { LeftTop, LeftBottom, Centre, CentreBottom };

inline board::Vec2 anchored(board::Vec2 at, board::Vec2 size, Anchor anchor) {
    switch (anchor) {
        case Anchor::LeftTop: return at;
        case Anchor::LeftBottom: return {at.x, at.y - size.y};
        case Anchor::Centre: return {at.x - size.x * 0.5f, at.y - size.y * 0.5f};
        case Anchor::CentreBottom: return {at.x - size.x * 0.5f, at.y - size.y};
    }
    return at;
}

// Rectangle helpers used by every painting file.
inline Rect grow(const Rect& r, float d) { return {r.x0 - d, r.y0 - d, r.x1 + d, r.y1 + d}; }
inline Rect shift(const Rect& r, float dx, float dy) { return {r.x0 + dx, r.y0 + dy, r.x1 + dx, r.y1 + dy}; }
// The smallest rectangle holding both.
inline Rect unite(const Rect& a, const Rect& b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}
inline Rect intersect(const Rect& a, const Rect& b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}
// Edges included.
inline bool touches(const Rect& a, const Rect& b) { return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1; }
inline bool inside(const Rect& r, board::Vec2 p) { return p.x >= r.x0 && p.x <= r.x1 && p.y >= r.y0 && p.y <= r.y1; }
inline Rect scaled_about_centre(const Rect& r, float k) {
    const auto c = r.centre();
    const float hw = (r.x1 - r.x0) * 0.5f * k, hh = (r.y1 - r.y0) * 0.5f * k;
    return {c.x - hw, c.y - hh, c.x + hw, c.y + hh};
}
// Corner radii are whole points: the value clamped, then truncated.
inline float radius(float v, float lo, float hi) { return std::trunc(std::clamp(v, lo, hi)); }

// Stroke a rectangle with the whole stroke outside (or inside) its edge.
inline void stroke_outside(Painter& p, const Rect& r, Color c, float rad, float width) {
    p.stroke_rect(grow(r, width * 0.5f), c, rad, width);
}
inline void stroke_inside(Painter& p, const Rect& r, Color c, float rad, float width) {
    p.stroke_rect(grow(r, -width * 0.5f), c, rad, width);
}

// Text laid out and placed by an anchor; returns its rectangle.
inline Rect draw_text(Painter& p, board::Vec2 at, Anchor anchor, const TextStyle& style, Color c, std::string_view s) {
    const auto size = p.measure(style, s);
    const auto tl = anchored(at, size, anchor);
    p.text(tl, style, c, s);
    return {tl.x, tl.y, tl.x + size.x, tl.y + size.y};
}

}  // namespace app
