/*
 * Paints the overlays of the perspective and measuring tools and clears vanishing points from
 * selected items. For perspective, an item's stored marks become screen points, perspective::lines
 * turns those into rays and a horizon, and both are stroked under clips. For measuring,
 * measure_segments gathers the segments in board units, and paint_measure maps them to the screen
 * and labels them by their ratio to the unit. The painters leave the tool state and the board as
 * they are; clear_perspective is the one that edits items.
 */
#include "app/canvas/tools.hpp"

#include "app/core/app.hpp"
#include "app/core/view.hpp"
#include "i18n/i18n.hpp"
#include "perspective/perspective.hpp"

#include <cmath>
#include <cstdio>

namespace app::tools {

namespace {

perspective::Box box(const Rect& r) { return {r.x0, r.y0, r.x1, r.y1}; }

}  // namespace

std::string units_label(bool has_unit, float length, float unit_length) {
    // The negated comparison turns away a NaN unit length as well as zero, which would otherwise
    // divide below.
    if (!has_unit || !(unit_length > 0.0f)) return std::string(i18n::tr("unit"));
    const float r = length / unit_length;
    if (!std::isfinite(r)) return std::string(i18n::tr("unit"));
    // Ratios snap to the nearest half: 2.52 doubles to 5.04, rounds to 5 and gives 2.5, near
    // enough to print as "2½". 2.3 also goes to 2.5 but lies 0.2 away, so it falls through to
    // "2.3".
    const float e = std::round(2.0f * r) / 2.0f;  // std::round is half away from zero
    if (std::abs(r - e) < 0.04f) {
        const long n = long(std::trunc(e));
        const bool half = std::abs(e - float(n)) > 0.25f;
        if (n != 0) return std::to_string(n) + (half ? "\xC2\xBD" : "");
        return half ? "\xC2\xBD" : "0";
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", double(r));
    return buf;
}

std::vector<board::Vec2> point_positions(const Rect& r, const board::Item& item) {
    std::vector<board::Vec2> out;
    for (const auto& v : item.vanishing) {
        const auto local = item.mark_to_local(v);
        // The fraction isn't clamped: with r from 100 to 300, a local x of 1.5 lands at 400.
        out.push_back({r.x0 + (r.x1 - r.x0) * local.x, r.y0 + (r.y1 - r.y0) * local.y});
    }
    return out;
}

void paint_perspective_lines(Painter& p, const Rect& r, const Rect& c, const board::Item& item, const Rect& h) {
    const auto points = point_positions(r, item);
    const auto lines = perspective::lines(box(r), points, box(h));
    p.push_clip(intersect(c, r));
    for (const auto& ray : lines.rays) {
        // A wider dark stroke under the coloured one keeps the ray visible on light pictures. The
        // colour index wraps with the same modulo as in paint_handles, so a fourth point reuses
        // the first colour.
        p.line(ray.start, ray.end, black(80), 2.5f);
        p.line(ray.start, ray.end, point_colors[ray.point % 3], 1.2f);
    }
    p.pop_clip();
    if (lines.horizon) {
        p.push_clip(intersect(c, h));
        p.line(lines.horizon->a, lines.horizon->b, black(120), 4.0f);
        p.line(lines.horizon->a, lines.horizon->b, accent, 2.0f);
        p.pop_clip();
    }
}

void paint_handles(Painter& p, const std::vector<board::Vec2>& positions) {
    for (std::size_t k = 0; k < positions.size(); ++k) {
        p.fill_circle(positions[k], 9.0f, black(200));
        p.stroke_circle(positions[k], 9.0f, point_colors[k % 3], 2.0f);
        draw_text(p, positions[k], Anchor::Centre, {Font::Prop, 11.0f}, white, std::to_string(k + 1));
    }
}

std::vector<std::pair<Segment, bool>> measure_segments(const Measure& m, std::optional<board::Vec2> pointer, bool shift) {
    std::vector<std::pair<Segment, bool>> out;
    if (m.unit) out.push_back({*m.unit, true});
    for (const auto& l : m.lines) out.push_back({l, false});
    if (m.drag_start && pointer) {
        board::Vec2 end = *pointer;
        if (shift) {
            // Shift keeps the longer axis of the drag: from (0, 0) to (30, 10) it ends at (30, 0).
            // Equal distances count as horizontal.
            if (std::abs(end.x - m.drag_start->x) >= std::abs(end.y - m.drag_start->y))
                end.y = m.drag_start->y;
            else
                end.x = m.drag_start->x;
        }
        out.push_back({{*m.drag_start, end}, !m.unit});
    }
    return out;
}

void paint_measure(Painter& p, const Measure& m, std::optional<board::Vec2> pointer_board, bool shift,
                   const board::View& v, board::Vec2 corner) {
    const auto segments = measure_segments(m, pointer_board, shift);
    const auto len = [](const Segment& s) { return std::hypot(s.second.x - s.first.x, s.second.y - s.first.y); };
    const bool has_unit = m.unit.has_value();
    // Both lengths of a ratio are taken in board units, so zooming the view doesn't change a
    // label.
    const float unit_length = has_unit ? len(*m.unit) : 0.0f;
    for (const auto& [seg, is_unit] : segments) {
        const Color k = is_unit ? accent : amber;
        const auto a = view::to_screen(v, corner, seg.first), b = view::to_screen(v, corner, seg.second);
        p.line(a, b, black(140), 4.0f);
        p.line(a, b, k, 2.0f);
        const float sl = std::hypot(b.x - a.x, b.y - a.y);
        board::Vec2 u{b.x - a.x, b.y - a.y};
        // A drag that hasn't moved yet has no direction; u then stays zero instead of dividing by
        // zero, and the end ticks shrink to a point.
        if (sl > 0.0f) u = {u.x / sl, u.y / sl};
        const board::Vec2 n{6.0f * u.y, -6.0f * u.x};
        p.line({a.x - n.x, a.y - n.y}, {a.x + n.x, a.y + n.y}, k, 2.0f);
        p.line({b.x - n.x, b.y - n.y}, {b.x + n.x, b.y + n.y}, k, 2.0f);
        const std::string label =
            is_unit ? std::string(i18n::tr("unit")) : units_label(has_unit, len(seg), unit_length);
        const TextStyle style{Font::Prop, 14.0f};
        const auto size = p.measure(style, label);
        // n is the line's normal, 6 points long, so the label sits 14.4 points off the line. Drawn
        // left to right, n is (0, -6) and the label goes below; drawn right to left, it goes
        // above.
        const board::Vec2 mid{(a.x + b.x) * 0.5f - 2.4f * n.x, (a.y + b.y) * 0.5f - 2.4f * n.y};
        const float hw = (size.x + 10.0f) * 0.5f, hh = (size.y + 4.0f) * 0.5f;
        p.fill_rect({mid.x - hw, mid.y - hh, mid.x + hw, mid.y + hh}, k, 6.0f);
        draw_text(p, mid, Anchor::Centre, style, black(255), label);
    }
}

const char* hint_text(const Tool& tool) {
    if (std::holds_alternative<Perspective>(tool))
        return "Perspective \xC2\xB7 click to add a vanishing point \xC2\xB7 drag to move \xC2\xB7 Backspace remove \xC2\xB7 Esc done";
    if (const auto* m = std::get_if<Measure>(&tool)) {
        return m->unit ? "Measuring \xC2\xB7 drag to compare \xC2\xB7 Backspace undo \xC2\xB7 Shift keeps it straight \xC2\xB7 Esc done"
                       : "Measuring \xC2\xB7 drag across the unit (a head, say) \xC2\xB7 Shift keeps it straight \xC2\xB7 Esc done";
    }
    return nullptr;
}

void paint_hint(Painter& p, const Rect& c, const Tool& tool) {
    const char* text = hint_text(tool);
    if (!text) return;
    // Translated before measuring, so that the pill is sized for the text it shows.
    const std::string_view shown = i18n::tr(std::string_view(text));
    const TextStyle style{Font::Prop, 13.0f};
    const auto size = p.measure(style, shown);
    const board::Vec2 mid{c.centre().x, c.y0 + 22.0f};
    const float hw = (size.x + 20.0f) * 0.5f, hh = (size.y + 10.0f) * 0.5f;
    p.fill_rect({mid.x - hw, mid.y - hh, mid.x + hw, mid.y + hh}, black(200), 12.0f);
    draw_text(p, mid, Anchor::Centre, style, white, shown);
}

}  // namespace app::tools

namespace app {

void QuillmereApp::clear_perspective() {
    bool any = false;
    for (const auto& item : session.board.items)
        if (session.selection.contains(item.id) && !item.vanishing.empty()) any = true;
    // Looking first and clearing in a second pass keeps a call with nothing to remove from adding
    // an undo step, and puts the checkpoint before the first change.
    if (!any) return;
    checkpoint();
    for (auto& item : session.board.items)
        if (session.selection.contains(item.id)) item.vanishing.clear();
    mark_dirty();
    toast_tr("Perspective lines removed");
}

}  // namespace app
