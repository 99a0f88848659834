/*
 * Builds composition guides as polylines and strokes them over a picture. guide_lines picks the
 * builder for a guide, which appends its lines to one list in the coordinates of the given
 * rectangle, and draw_guide paints that list twice. The spiral is first built in a space of its
 * own and then stretched to the rectangle; orientation matters only there.
 */
#include "app/paint/guides.hpp"

#include <cmath>
#include <numbers>

namespace app {

namespace {

constexpr float phi = 1.618034f;

void fraction(std::vector<Polyline>& out, const Rect& r, float f) {
    const float w = r.x1 - r.x0, h = r.y1 - r.y0;
    out.push_back({{r.x0 + f * w, r.y0}, {r.x0 + f * w, r.y1}});
    out.push_back({{r.x0, r.y0 + f * h}, {r.x1, r.y0 + f * h}});
}

void diagonals(std::vector<Polyline>& out, const Rect& r) {
    const float w = r.x1 - r.x0, h = r.y1 - r.y0;
    out.push_back({{r.x0, r.y0}, {r.x1, r.y1}});
    out.push_back({{r.x1, r.y0}, {r.x0, r.y1}});
    // reciprocals meet the opposite side after t = min(w/h, h/w)
    const float t = (w > 0.0f && h > 0.0f) ? std::min(w / h, h / w) : 0.0f;
    // Each ray leaves its corner at right angles to the diagonal that misses that corner. In a 300
    // x 200 box t is 2/3, so the ray from the top right moves by (-133.3, 200) and ends on the
    // bottom edge.
    auto ray = [&](board::Vec2 s, board::Vec2 d) { out.push_back({s, {s.x + t * d.x, s.y + t * d.y}}); };
    ray({r.x1, r.y0}, {-h, w});
    ray({r.x0, r.y1}, {h, -w});
    ray({r.x0, r.y0}, {h, w});
    ray({r.x1, r.y1}, {-h, -w});
}

Polyline arc(board::Vec2 c, float radius, board::Vec2 from, board::Vec2 to) {
    const float pi = std::numbers::pi_v<float>;
    const float a = std::atan2(from.y - c.y, from.x - c.x);
    // The loops bring the sweep into (-pi, pi], so the arc goes the short way round: from 170 to
    // -170 degrees is first -340, then +20.
    float s = std::atan2(to.y - c.y, to.x - c.x) - a;
    while (s > pi) s -= 2.0f * pi;
    while (s <= -pi) s += 2.0f * pi;
    Polyline out;
    for (int i = 0; i <= 16; ++i) {
        const float t = a + s * float(i) / 16.0f;
        out.push_back({c.x + radius * std::cos(t), c.y + radius * std::sin(t)});
    }
    return out;
}

void spiral(std::vector<Polyline>& out, const Rect& r, std::uint8_t orientation) {
    std::vector<Polyline> unit;
    // x, y, V and W are the corner, width and height of what is left of a phi x 1 rectangle. Each
    // step cuts a square off it, and the square's arc starts where the last one ended. Cuts at the
    // left and top move the corner, those at the right and bottom do not. The first cut leaves
    // 0.618 x 1 at x = 1.
    float x = 0.0f, y = 0.0f, V = phi, W = 1.0f;
    for (int i = 0; i < 10; ++i) {
        switch (i % 4) {
            case 0:  // left
                unit.push_back({{x + W, y}, {x + W, y + W}});
                unit.push_back(arc({x + W, y + W}, W, {x, y + W}, {x + W, y}));
                x += W;
                V -= W;
                break;
            case 1:  // top
                unit.push_back({{x, y + V}, {x + V, y + V}});
                unit.push_back(arc({x, y + V}, V, {x, y}, {x + V, y + V}));
                y += V;
                W -= V;
                break;
            case 2:  // right
                unit.push_back({{x + V - W, y}, {x + V - W, y + W}});
                unit.push_back(arc({x + V - W, y}, W, {x + V, y}, {x + V - W, y + W}));
                V -= W;
                break;
            default:  // bottom
                unit.push_back({{x, y + W - V}, {x + V, y + W - V}});
                unit.push_back(arc({x + V, y + W - V}, V, {x + V, y + W}, {x, y + W - V}));
                W -= V;
                break;
        }
    }
    const float w = r.x1 - r.x0, h = r.y1 - r.y0;
    const bool portrait = h > w;
    for (auto& line : unit) {
        for (auto& pt : line) {
            // Both axes are brought to 0..1 so that a mirror is just 1 minus the value. The
            // mirrors come before the swap, so in a portrait box bit 0 flips top and bottom
            // instead of left and right.
            float u = pt.x / phi, v = pt.y;
            if (orientation & 1) u = 1.0f - u;
            if (orientation & 2) v = 1.0f - v;
            if (portrait) std::swap(u, v);
            pt = {r.x0 + u * w, r.y0 + v * h};
        }
        out.push_back(std::move(line));
    }
}

}  // namespace

std::vector<Polyline> guide_lines(const Rect& r, board::Guide guide, std::uint8_t orientation) {
    std::vector<Polyline> out;
    switch (guide) {
        case board::Guide::None: break;
        case board::Guide::Thirds:
            fraction(out, r, 1.0f / 3.0f);
            fraction(out, r, 2.0f / 3.0f);
            break;
        case board::Guide::PhiGrid:
            fraction(out, r, 0.381966f);
            fraction(out, r, 0.618034f);
            break;
        case board::Guide::GoldenSpiral: spiral(out, r, std::uint8_t(orientation % 4)); break;
        case board::Guide::Diagonals: diagonals(out, r); break;
        case board::Guide::Center: fraction(out, r, 0.5f); break;
    }
    return out;
}

void draw_guide(Painter& p, const Rect& r, board::Guide guide, std::uint8_t orientation) {
    const auto lines = guide_lines(r, guide, orientation);
    // The dark strokes all go first, so none of them covers a light line where two cross; 0.9 of
    // dark shows on each side of a light line.
    for (const auto& l : lines) p.polyline(l, black(140), 3.0f, false);
    for (const auto& l : lines) p.polyline(l, pack(220, 220, 220, 220), 1.2f, false);
}

const char* guide_name(board::Guide guide) {
    switch (guide) {
        case board::Guide::None: return "No guide";
        case board::Guide::Thirds: return "Rule of thirds";
        case board::Guide::PhiGrid: return "Phi grid";
        case board::Guide::GoldenSpiral: return "Golden spiral";
        case board::Guide::Diagonals: return "Diagonals + reciprocals";
        case board::Guide::Center: return "Center cross";
    }
    return "No guide";
}

}  // namespace app
