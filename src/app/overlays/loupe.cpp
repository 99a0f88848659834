#include "app/overlays/loupe.hpp"

#include "app/core/app.hpp"
#include "app/paint/board_paint.hpp"
#include "app/canvas/view.hpp"

#include <cmath>
#include <cstdio>
#include <numbers>

namespace app::loupe {

namespace {

// One pass of Sutherland-Hodgman against an axis edge.
template <class Inside, class Cross>
std::vector<board::Vec2> pass(const std::vector<board::Vec2>& in, Inside inside, Cross cross) {
    std::vector<board::Vec2> out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const auto c = in[i];
        const auto a = in[i == 0 ? in.size() - 1 : i - 1];
        const bool ai = inside(a), ci = inside(c);
        if (ai && ci) {
            out.push_back(c);
        } else if (ai && !ci) {
            out.push_back(cross(a, c));
        } else if (!ai && ci) {
            out.push_back(cross(a, c));
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

std::vector<board::Vec2> clip_to_rect(std::vector<board::Vec2> poly, const Rect& r) {
    auto vertical = [](float x) {
        return [x](board::Vec2 a, board::Vec2 c) { return board::Vec2{x, a.y + (x - a.x) / (c.x - a.x) * (c.y - a.y)}; };
    };
    auto horizontal = [](float y) {
        return [y](board::Vec2 a, board::Vec2 c) { return board::Vec2{a.x + (y - a.y) / (c.y - a.y) * (c.x - a.x), y}; };
    };
    if (poly.empty()) return poly;
    poly = pass(poly, [&](board::Vec2 v) { return v.x >= r.x0; }, vertical(r.x0));
    if (poly.empty()) return poly;
    poly = pass(poly, [&](board::Vec2 v) { return v.x <= r.x1; }, vertical(r.x1));
    if (poly.empty()) return poly;
    poly = pass(poly, [&](board::Vec2 v) { return v.y >= r.y0; }, horizontal(r.y0));
    if (poly.empty()) return poly;
    return pass(poly, [&](board::Vec2 v) { return v.y <= r.y1; }, horizontal(r.y1));
}

board::Vec2 uv_at(const board::Item& item, const Rect& r, board::Vec2 q) {
    const float tx = (q.x - r.x0) / std::max(r.x1 - r.x0, board::epsilon);
    const float ty = (q.y - r.y0) / std::max(r.y1 - r.y0, board::epsilon);
    const auto& c = item.crop;
    const board::Vec2 crop[4] = {{c[0], c[1]}, {c[2], c[1]}, {c[2], c[3]}, {c[0], c[3]}};
    board::Vec2 k[4];
    for (int i = 0; i < 4; ++i) k[i] = crop[(((item.flip_x ? 1 - i : i) - int(item.rotation % 4)) % 4 + 4) % 4];
    const board::Vec2 top{k[0].x * (1 - tx) + k[1].x * tx, k[0].y * (1 - tx) + k[1].y * tx};
    const board::Vec2 bottom{k[3].x * (1 - tx) + k[2].x * tx, k[3].y * (1 - tx) + k[2].y * tx};
    return {top.x * (1 - ty) + bottom.x * ty, top.y * (1 - ty) + bottom.y * ty};
}

std::vector<board::Vec2> circle(board::Vec2 p) {
    std::vector<board::Vec2> out;
    out.reserve(circle_points);
    for (int i = 0; i < circle_points; ++i) {
        const float a = float(i) / float(circle_points) * 2.0f * std::numbers::pi_v<float>;
        out.push_back({p.x + radius * std::cos(a), p.y + radius * std::sin(a)});
    }
    return out;
}

Rect source_square(board::Vec2 p, float m) {
    const float h = radius / m;
    return {p.x - h, p.y - h, p.x + h, p.y + h};
}

std::string label(float m) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f\xC3\x97", double(m));
    return buf;
}

}  // namespace app::loupe
