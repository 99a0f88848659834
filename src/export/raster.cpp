/*
 * Does the export's pixel work directly in the canvas bytes, four per pixel. Rectangle and picture
 * operations first cut their area down to the canvas with clip_span, and stamp_disc does its own
 * clipping, so the inner loops index without checks. Lines are built in layers: draw_perspective
 * and draw_marks turn board geometry into canvas points, walk places overlapping discs along each
 * segment, and stamp_disc blends each disc. Shadows are laid down before colours. fill_rect and
 * overlay write alpha; the blending functions leave it as it was.
 */
#include "export/raster.hpp"

#include "perspective/perspective.hpp"

#include <algorithm>
#include <cmath>

namespace exports {

namespace {

struct Span {
    std::uint32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;  // half-open
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

// The result lies in 0..hi, so narrowing to 32 bits loses nothing.
std::uint32_t clamp_to(std::int64_t v, std::uint32_t hi) {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, 0, hi));
}

// Both edges are clamped separately: on a canvas 100 wide, left -20 with width 50 becomes 0..30,
// and left 120 becomes 100..100, which is empty.
Span clip_span(const image::Image& canvas, const PixelRect& r) {
    return {clamp_to(r.left, canvas.width), clamp_to(r.left + r.width, canvas.width), clamp_to(r.top, canvas.height),
            clamp_to(r.top + r.height, canvas.height)};
}

// floor/ceil of a float as a pixel index, NaN and huge values kept within int64.
std::int64_t to_index(double v) {
    // std::clamp passes NaN through, and casting it would be undefined.
    if (std::isnan(v)) return 0;
    return static_cast<std::int64_t>(std::clamp(v, -1e15, 1e15));
}

}  // namespace

std::uint8_t channel(float v) { return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f)); }

void overlay(image::Image& canvas, const image::Image& picture, std::int64_t left, std::int64_t top) {
    const Span s = clip_span(canvas, {left, top, picture.width, picture.height});
    if (s.empty()) return;
    for (std::uint32_t y = s.y0; y < s.y1; ++y) {
        // When the picture starts left of or above the canvas, reading begins inside it: with left
        // -20, x0 is 0 and the first source column is 20.
        const std::uint8_t* src = picture.px(static_cast<std::uint32_t>(s.x0 - left), static_cast<std::uint32_t>(y - top));
        std::uint8_t* dst = canvas.px(s.x0, y);
        for (std::uint32_t x = s.x0; x < s.x1; ++x, src += 4, dst += 4) {
            const unsigned a = src[3];
            // Opaque pixels are copied and fully transparent ones skipped, so the division below
            // runs with a of at least 1 and out_a cannot be zero.
            if (a == 255) {
                dst[0] = src[0], dst[1] = src[1], dst[2] = src[2], dst[3] = 255;
            } else if (a != 0) {
                const unsigned da = dst[3];
                // Integer source-over with straight alpha; adding half the divisor rounds each
                // channel. Source 200 at alpha 128 over an opaque 100 gives out_a 255 and (6528000
                // + 3238500 + 32512) / 65025 = 150. The sums stay far below the 32-bit limit.
                const unsigned out_a = a + da * (255 - a) / 255;
                for (int c = 0; c < 3; ++c)
                    dst[c] = static_cast<std::uint8_t>(
                        (src[c] * a * 255 + dst[c] * da * (255 - a) + out_a * 255 / 2) / (out_a * 255));
                dst[3] = static_cast<std::uint8_t>(out_a);
            }
        }
    }
}

void fill_rect(image::Image& canvas, const PixelRect& r, board::Rgb color) {
    const Span s = clip_span(canvas, r);
    if (s.empty()) return;
    for (std::uint32_t y = s.y0; y < s.y1; ++y)
        for (std::uint32_t x = s.x0; x < s.x1; ++x) {
            std::uint8_t* p = canvas.px(x, y);
            p[0] = color[0], p[1] = color[1], p[2] = color[2], p[3] = 255;
        }
}

// Mixes per channel with opacity from 0 to 1: white at 22/255 over a value of 100 gives 91.4 + 22,
// stored as 113.
void blend_rect(image::Image& canvas, const PixelRect& r, board::Rgb color, float opacity) {
    const Span s = clip_span(canvas, r);
    if (s.empty()) return;
    for (std::uint32_t y = s.y0; y < s.y1; ++y)
        for (std::uint32_t x = s.x0; x < s.x1; ++x) {
            std::uint8_t* p = canvas.px(x, y);
            for (int c = 0; c < 3; ++c)
                p[c] = channel(static_cast<float>(p[c]) * (1.0f - opacity) + static_cast<float>(color[c]) * opacity);
        }
}

void stamp_disc(image::Image& canvas, const PixelRect& clip, board::Rgb color, float cx, float cy, float radius,
                float opacity) {
    // The box reaches a pixel beyond the radius because the soft edge extends half a pixel outside
    // it. It is then cut to both clip and canvas; an empty overlap leaves the loops without a
    // pass.
    const std::int64_t y0 = std::max({to_index(std::floor(cy - radius - 1)), clip.top, std::int64_t{0}});
    const std::int64_t y1 = std::min({to_index(std::ceil(cy + radius + 1)), clip.top + clip.height,
                                      static_cast<std::int64_t>(canvas.height)});
    const std::int64_t x0 = std::max({to_index(std::floor(cx - radius - 1)), clip.left, std::int64_t{0}});
    const std::int64_t x1 = std::min({to_index(std::ceil(cx + radius + 1)), clip.left + clip.width,
                                      static_cast<std::int64_t>(canvas.width)});
    for (std::int64_t j = y0; j < y1; ++j)
        for (std::int64_t i = x0; i < x1; ++i) {
            const float d = std::hypot(static_cast<float>(i) + 0.5f - cx, static_cast<float>(j) + 0.5f - cy);
            // Distance is measured from the pixel centre, and coverage falls from 1 to 0 over one
            // pixel: for radius 3 it is 1 at distance 2.5, 0.5 at 3 and 0 at 3.5.
            const float coverage = std::clamp(radius + 0.5f - d, 0.0f, 1.0f) * opacity;
            // The negated test also skips NaN coverage, which would otherwise reach the integer
            // conversion in channel.
            if (!(coverage > 0.0f)) continue;
            std::uint8_t* p = canvas.px(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j));
            for (int c = 0; c < 3; ++c) {
                const std::uint8_t next =
                    channel(static_cast<float>(p[c]) * (1.0f - coverage) + static_cast<float>(color[c]) * coverage);
                // A channel is stored when it comes strictly closer to the colour, so rounding in
                // repeated stamps cannot push it away or past the target.
                if (std::abs(int(color[c]) - int(next)) < std::abs(int(color[c]) - int(p[c]))) p[c] = next;
            }
        }
}

namespace {

// Discs of `radius` every max(radius / 2, 0.5) pixels from a to b, both ends included.
void walk(image::Image& canvas, const PixelRect& clip, board::Vec2 a, board::Vec2 b, float radius, board::Rgb color,
          float opacity) {
    const float length = std::hypot(b.x - a.x, b.y - a.y);
    // The spacing is an upper limit: with radius 4 the step is 2, so a length of 9 gives 5 steps
    // and 6 discs, 1.8 apart.
    const float steps = std::ceil(length / std::max(radius / 2.0f, 0.5f));
    // A segment longer than any canvas is clipped by the caller's geometry; this only guards NaN.
    const std::uint32_t n = std::isfinite(steps) ? static_cast<std::uint32_t>(std::clamp(steps, 1.0f, 1e6f)) : 1;
    // n is at least 1, so t is defined even for a segment of no length, which gets two discs on
    // the same spot.
    for (std::uint32_t k = 0; k <= n; ++k) {
        const float t = static_cast<float>(k) / static_cast<float>(n);
        stamp_disc(canvas, clip, color, b.x * t + a.x * (1.0f - t), b.y * t + a.y * (1.0f - t), radius, opacity);
    }
}

}  // namespace

void stroke_segment(image::Image& canvas, const PixelRect& clip, board::Vec2 p0, board::Vec2 p1, float width,
                    board::Rgb color) {
    // The shadow is one pixel wider on each side and must come first, so that it remains as a rim:
    // width 4 gives radii 3 and 2. Its discs overlap, so it ends darker than one stamp at 80/255.
    walk(canvas, clip, p0, p1, (width + 2.0f) / 2.0f, {0, 0, 0}, 80.0f / 255.0f);
    walk(canvas, clip, p0, p1, width / 2.0f, color, 1.0f);
}

void draw_marks(image::Image& canvas, const PixelRect& r, std::span<const board::Mark> marks, float scale) {
    // Stroke width follows the scale within limits: 5 at scale 1, which makes the shadow radius
    // 3.75 and the colour radius 2.5.
    const float g = std::clamp(5.0f * scale, 1.5f, 24.0f);
    const float rs = (2.5f + g) / 2.0f, rc = g / 2.0f;
    const board::Vec2 corner{static_cast<float>(r.left), static_cast<float>(r.top)};
    for (const board::Mark& mark : marks) {
        // The polylines are relative to the rectangle's corner, so corner is added to each point
        // below.
        const auto lines = mark.polylines(static_cast<float>(r.width), static_cast<float>(r.height), g);
        // All lines of a mark get their shadow before any gets its colour, so one line's shadow
        // does not dirty another of the same mark. Later marks still shade earlier ones.
        for (int pass = 0; pass < 2; ++pass) {
            const board::Rgb color = pass == 0 ? board::Rgb{0, 0, 0} : mark_colors[mark.color % 6];
            const float radius = pass == 0 ? rs : rc;
            const float opacity = pass == 0 ? 110.0f / 255.0f : 1.0f;
            for (const auto& line : lines)
                for (std::size_t i = 1; i < line.size(); ++i)
                    walk(canvas, r, {corner.x + line[i - 1].x, corner.y + line[i - 1].y},
                         {corner.x + line[i].x, corner.y + line[i].y}, radius, color, opacity);
        }
    }
}

void draw_perspective(image::Image& canvas, const board::Item& item, const PixelRect& r, float ray_width,
                      float horizon_width) {
    const float x0 = static_cast<float>(r.left), y0 = static_cast<float>(r.top);
    const float w = static_cast<float>(r.width), h = static_cast<float>(r.height);
    const perspective::Box card{x0, y0, x0 + w, y0 + h};
    std::vector<board::Vec2> points;
    for (const board::Vec2& v : item.vanishing) {
        // Vanishing points are stored in the item's mark coordinates; mark_to_local turns them
        // into fractions of the shown card, which are then scaled to canvas pixels.
        const board::Vec2 local = item.mark_to_local(v);
        points.push_back({x0 + w * local.x, y0 + h * local.y});
    }
    const perspective::Lines lines = perspective::lines(card, points, card);
    for (const perspective::Ray& ray : lines.rays)
        stroke_segment(canvas, r, ray.start, ray.end, ray_width, perspective_colors[ray.point % 3]);
    // The horizon, when there is one, is drawn last and so lies over the rays.
    if (lines.horizon) stroke_segment(canvas, r, lines.horizon->a, lines.horizon->b, horizon_width, horizon_color);
}

}  // namespace exports
