// The loupe: its pure parts (the clipped outline, texture coordinates under a crop, turns and
// mirror, the source square and the label), then paint_loupe, which draws it
// while its key is held.
#include "app/overlays/loupe.hpp"

#include "app/core/app.hpp"
#include "app/paint/board_paint.hpp"
#include "app/core/view.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace app {

namespace loupe {

namespace {

// One pass of Sutherland-Hodgman against an axis edge.
template <class Inside, class Cross>
std::vector<board::Vec2> pass(const std::vector<board::Vec2>& in, Inside inside, Cross cross) {
    // Each turn of the loop handles the edge from the previous vertex a to the current vertex c
    // and emits only what that edge adds. Points come out in the order of the input, so a convex
    // outline stays convex and the next pass can work on it.
    std::vector<board::Vec2> out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const auto c = in[i];
        // The first vertex takes the last one as its predecessor, so the closing edge is clipped
        // too.
        const auto a = in[i == 0 ? in.size() - 1 : i - 1];
        const bool ai = inside(a), ci = inside(c);
        if (ai && ci) {
            out.push_back(c);
        } else if (ai && !ci) {
            out.push_back(cross(a, c));
        } else if (!ai && ci) {
            // An edge coming back in adds the crossing first and then c; the other order would
            // fold the outline over itself.
            out.push_back(cross(a, c));
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

std::vector<board::Vec2> clip_to_rect(std::vector<board::Vec2> poly, const Rect& r) {
    auto vertical = [](float x) {
        // The divisor cannot be zero: pass calls this only when a and c lie on different sides of
        // the line, so their x differ.
        return [x](board::Vec2 a, board::Vec2 c) { return board::Vec2{x, a.y + (x - a.x) / (c.x - a.x) * (c.y - a.y)}; };
    };
    auto horizontal = [](float y) {
        return [y](board::Vec2 a, board::Vec2 c) { return board::Vec2{a.x + (y - a.y) / (c.y - a.y) * (c.x - a.x), y}; };
    };
    if (poly.empty()) return poly;
    // Each pass cuts one side and feeds the next. A cut adds at most one vertex to a convex
    // outline, so the 72-point ring ends with 76 at most.
    poly = pass(poly, [&](board::Vec2 v) { return v.x >= r.x0; }, vertical(r.x0));
    if (poly.empty()) return poly;
    poly = pass(poly, [&](board::Vec2 v) { return v.x <= r.x1; }, vertical(r.x1));
    if (poly.empty()) return poly;
    poly = pass(poly, [&](board::Vec2 v) { return v.y >= r.y0; }, horizontal(r.y0));
    if (poly.empty()) return poly;
    return pass(poly, [&](board::Vec2 v) { return v.y <= r.y1; }, horizontal(r.y1));
}

board::Vec2 uv_at(const board::Item& item, const Rect& r, board::Vec2 q) {
    // tx and ty run from 0 to 1 across r; the lower bound on the divisor keeps a rectangle without
    // width or height from dividing by zero.
    const float tx = (q.x - r.x0) / std::max(r.x1 - r.x0, board::epsilon);
    const float ty = (q.y - r.y0) / std::max(r.y1 - r.y0, board::epsilon);
    const auto& c = item.crop;
    const board::Vec2 crop[4] = {{c[0], c[1]}, {c[2], c[1]}, {c[2], c[3]}, {c[0], c[3]}};
    board::Vec2 k[4];
    // k holds the crop corners seen at the top left, top right, bottom right and bottom left of r.
    // With rotation 1 and no flip, i = 0 gives -1, wrapped to 3, so the crop's bottom left shows
    // at the top left: a clockwise quarter turn. The flip swaps left and right after the turn.
    // Adding 4 is needed because % keeps the negative sign.
    for (int i = 0; i < 4; ++i) k[i] = crop[(((item.flip_x ? 1 - i : i) - int(item.rotation % 4)) % 4 + 4) % 4];
    const board::Vec2 top{k[0].x * (1 - tx) + k[1].x * tx, k[0].y * (1 - tx) + k[1].y * tx};
    const board::Vec2 bottom{k[3].x * (1 - tx) + k[2].x * tx, k[3].y * (1 - tx) + k[2].y * tx};
    return {top.x * (1 - ty) + bottom.x * ty, top.y * (1 - ty) + bottom.y * ty};
}

std::vector<board::Vec2> circle(board::Vec2 p) {
    std::vector<board::Vec2> out;
    out.reserve(circle_points);
    // The first point is not repeated at the end: clipping and filling close the outline
    // themselves, and paint_loupe adds the point for its polyline.
    for (int i = 0; i < circle_points; ++i) {
        const float a = float(i) / float(circle_points) * 2.0f * std::numbers::pi_v<float>;
        out.push_back({p.x + radius * std::cos(a), p.y + radius * std::sin(a)});
    }
    return out;
}

Rect source_square(board::Vec2 p, float m) {
    // At m = 3 the half side is 120 / 3 = 40, so an 80-point square fills the 240-point loupe.
    const float h = radius / m;
    return {p.x - h, p.y - h, p.x + h, p.y + h};
}

std::string label(float m) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f\xC3\x97", double(m));
    return buf;
}

}  // namespace loupe

// ---- QuillmereApp ----

void paint_loupe(QuillmereApp& app, Painter& p, const Input& in, const Rect& c, Effects& fx) {
    if (in.wants_keyboard || !app.loupe_held(in) || !in.pointer || !inside(c, *in.pointer)) return;
    const board::Vec2 at = *in.pointer;
    // NaN would pass through clamp unchanged, so a zoom that is not finite becomes 3 first.
    const float m = std::isfinite(app.overlays.loupe_zoom) ? std::clamp(app.overlays.loupe_zoom, 2.0f, 8.0f) : 3.0f;
    const auto ring = loupe::circle(at);
    // Covers the board at normal size, so gaps between enlarged pictures show plain canvas.
    p.fill_convex(ring, canvas_background);
    const Rect source = loupe::source_square(at, m);
    auto draw_item = [&](const board::Item& item) {
        if (!item.kind.is<board::Kind::Image>() || item.file.empty()) return;
        const Rect r = raw_rect(item, app.session.board.view, c);
        if (!touches(r, source)) return;
        // Scales about the pointer, whose point stays put: with at.x = 500 and m = 3, an edge at
        // 480 moves to 440. It comes before the texture request because the length asked for
        // depends on the enlarged rectangle.
        const Rect big{at.x + m * (r.x0 - at.x), at.y + m * (r.y0 - at.y), at.x + m * (r.x1 - at.x), at.y + m * (r.y1 - at.y)};
        const auto& t = app.texture(item.file, display_filter(item, app.canvas.vision, app.canvas.board_values), picture_length(big, item));
        if (!t.ready()) return;
        const auto part = loupe::clip_to_rect(ring, big);
        // The source test uses a square, so a picture touching only its corner gets this far and
        // leaves no area inside the ring.
        if (part.size() < 3) return;
        std::vector<Vertex> vertices;
        vertices.reserve(part.size());
        for (const auto& q : part) vertices.push_back({q, loupe::uv_at(item, big, q), white});
        std::vector<std::uint16_t> fan;
        // A fan from point 0 covers the part because it is convex; four points give 0 1 2 and 0 2
        // 3.
        for (std::size_t i = 2; i < part.size(); ++i) {
            fan.push_back(0);
            fan.push_back(std::uint16_t(i - 1));
            fan.push_back(std::uint16_t(i));
        }
        p.mesh(t.id, vertices, fan);
    };
    // Pinned items come in a second round so that they lie over the others.
    for (const auto& item : app.session.board.items)
        if (!item.pinned) draw_item(item);
    for (const auto& item : app.session.board.items)
        if (item.pinned) draw_item(item);
    auto closed = ring;
    closed.push_back(ring.front());
    p.polyline(closed, black(150), 5.0f, false);
    p.polyline(closed, accent, 2.0f, false);
    const std::string text = loupe::label(m);
    const TextStyle style{Font::Prop, 13.0f};
    const auto size = p.measure(style, text);
    // The label's centre is 14 points below the ring's lower edge, as the radius is 120.
    const board::Vec2 mid{at.x, at.y + 134.0f};
    const float hw = (size.x + 12.0f) / 2.0f, hh = (size.y + 6.0f) / 2.0f;
    p.fill_rect({mid.x - hw, mid.y - hh, mid.x + hw, mid.y + hh}, black(190), 8.0f);
    draw_text(p, mid, Anchor::Centre, style, white, text);
    fx.hide_cursor = true;
    fx.repaint_in(Millis(0));
}

}  // namespace app
