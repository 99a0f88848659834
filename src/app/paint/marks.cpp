/*
 * Turns a mark stored as fractions of a rectangle into screen shapes, paints them, and switches
 * draw mode. preview_mark builds a temporary mark from the raw stroke points and hands it to
 * mark_shapes, so preview and finished mark share one path. add_shapes paints the list in its
 * order, which keeps the shadows beneath the ink.
 */
#include "app/paint/marks.hpp"

#include "app/core/app.hpp"
#include "i18n/i18n.hpp"

#include <algorithm>
#include <cmath>

namespace app::marks {

float stroke_width(float z) {
    // std::clamp would let a NaN through, so a non-finite zoom counts as 1 and gives a width of 5.
    if (!std::isfinite(z)) z = 1.0f;
    return std::clamp(5.0f * z, 1.5f, 24.0f);
}

std::vector<Shape> mark_shapes(const Rect& r, const board::Mark& mark, float z, float a) {
    // The modulo keeps the index inside the table: a stored colour of 7 picks entry 1.
    const Color c = mark_colors[mark.color % 6];
    const float w = stroke_width(z);
    auto lines = mark.polylines(r.x1 - r.x0, r.y1 - r.y0, w);
    for (auto& l : lines)
        for (auto& pt : l) pt = {pt.x + r.x0, pt.y + r.y0};
    std::vector<Shape> out;
    const Color shadow = black(scale_channel(110.0f, a));
    for (const auto& l : lines) {
        // front() and back() need a point. A line of one point still shows through its dots, as
        // add_shapes skips its Path.
        if (l.empty()) continue;
        out.emplace_back(std::in_place_type<Path>, l, shadow, 2.5f + w);
        out.emplace_back(Dot{l.front(), (w + 2.5f) / 2.0f, shadow});
        out.emplace_back(Dot{l.back(), (w + 2.5f) / 2.0f, shadow});
    }
    const Color ink = at(c, a);
    for (const auto& l : lines) {
        if (l.empty()) continue;
        out.emplace_back(std::in_place_type<Path>, l, ink, w);
        out.emplace_back(Dot{l.front(), w / 2.0f, ink});
        out.emplace_back(Dot{l.back(), w / 2.0f, ink});
    }
    return out;
}

std::vector<Shape> preview_mark(const Rect& r, board::MarkShape shape, std::uint8_t color,
                                const std::vector<board::Vec2>& points, float z) {
    if (points.size() < 2 && shape != board::MarkShape::Pen) return {};
    if (points.empty()) return {};
    // The floor keeps frac from dividing by zero in a rectangle without size.
    const float w = std::max(r.x1 - r.x0, 1e-6f), h = std::max(r.y1 - r.y0, 1e-6f);
    auto frac = [&](board::Vec2 p) { return board::Vec2{(p.x - r.x0) / w, (p.y - r.y0) / h}; };
    board::Mark m;
    m.shape = shape;
    m.color = color;
    if (shape == board::MarkShape::Pen) {
        for (const auto& p : points) m.points.push_back(frac(p));
    } else {
        m.points = {frac(points.front()), frac(points.back())};
    }
    return mark_shapes(r, m, z, 1.0f);
}

void add_shapes(Painter& p, const std::vector<Shape>& shapes) {
    for (const auto& s : shapes) {
        if (const auto* path = std::get_if<Path>(&s)) {
            if (path->points.size() >= 2) p.polyline(path->points, path->color, path->width, false);
        } else {
            const auto& dot = std::get<Dot>(s);
            p.fill_circle(dot.centre, dot.radius, dot.color);
        }
    }
}

}  // namespace app::marks

namespace app {

void QuillmereApp::toggle_draw_mode() {
    if (canvas.draw_mode) {
        canvas.draw_mode = false;
        toast_tr("Drawing done");
        return;
    }
    finish_edit();
    canvas.crop_item.reset();
    // Hidden drawings would leave new strokes unseen; leaving draw mode does not hide them again.
    canvas.drawings_shown = true;
    canvas.draw_mode = true;
    toast_tr("Draw: drag anywhere \xC2\xB7 Esc or D when done");
}

}  // namespace app
