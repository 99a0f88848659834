// The minimap: its pure parts (what it shows, where, how it is drawn and what the pointer on
// it asks for), then the QuillmereApp method that paints it and applies what it asks: fly or
// jump to a clicked point, follow a drag. Its area comes from the Ui in minimap_ui.cpp.
#include "app/overlays/minimap.hpp"

#include "app/core/app.hpp"
#include "app/paint/board_paint.hpp"
#include "app/core/view.hpp"
#include "board/card_face.hpp"

#include <algorithm>
#include <cmath>

namespace app {

namespace minimap {

// Fits a scaled picture of the board into a corner of the canvas and turns pointer input on it
// into moves of the view. plan settles the world rectangle, the scale and the screen area; to_map
// and to_board convert between the two spaces for drawing, the view box and the pointer.
// minimap_overlay runs plan, draw and read_pointer in that order and then changes the view's
// offset, keeping its zoom. overlays.minimap_world holds the world from the start of a drag to its
// end, so the map keeps its scale while the view moves under it.
Rect view_rect(const board::View& v, const Rect& c) {
    const float z = view::zoom(v);
    const auto o = view::offset(v);
    // Solves screen = board * zoom + offset for the canvas corners, with the offset counted from
    // the canvas's own corner. With offset -100, zoom 2 and a width of 800, x runs from 50 to 450.
    return {-o.x / z, -o.y / z, ((c.x1 - c.x0) - o.x) / z, ((c.y1 - c.y0) - o.y) / z};
}

std::optional<Rect> bounds(const std::vector<board::Item>& items) {
    std::optional<Rect> b;
    for (const auto& i : items) {
        if (i.pinned) continue;
        const Rect r{i.pos.x, i.pos.y, i.pos.x + i.size.x, i.pos.y + i.size.y};
        // One infinite or NaN edge would spoil the union and with it the scale, so such an item is
        // left out. If no other item counts, the result is none.
        if (!std::isfinite(r.x0) || !std::isfinite(r.y0) || !std::isfinite(r.x1) || !std::isfinite(r.y1)) continue;
        // The first counted item starts the union; starting from an empty rectangle would pull the
        // origin in.
        b = b ? Rect{std::min(b->x0, r.x0), std::min(b->y0, r.y0), std::max(b->x1, r.x1), std::max(b->y1, r.y1)} : r;
    }
    return b;
}

std::optional<Plan> plan(const std::vector<board::Item>& items, const board::View& v, const Rect& c,
                         const std::optional<Rect>& frozen) {
    const auto b = bounds(items);
    if (!b) return std::nullopt;
    Plan out;
    out.view = view_rect(v, c);
    // A frozen world skips the test for everything being visible, so the minimap does not vanish
    // in the middle of a drag. out.view still follows the current view.
    if (frozen) {
        out.world = *frozen;
    } else {
        const Rect& vr = out.view;
        if (vr.x0 <= b->x0 && vr.y0 <= b->y0 && vr.x1 >= b->x1 && vr.y1 >= b->y1) return std::nullopt;
        // Taking in the view as well keeps the whole view box on the map when the user has moved
        // away from the items.
        Rect u{std::min(b->x0, vr.x0), std::min(b->y0, vr.y0), std::max(b->x1, vr.x1), std::max(b->y1, vr.y1)};
        // The longer side sets the margin for both axes: a 2000 by 1000 union gets 60 units on
        // each side.
        const float margin = 0.03f * std::max(u.x1 - u.x0, u.y1 - u.y0);
        out.world = grow(u, margin);
    }
    const float ww = out.world.x1 - out.world.x0, wh = out.world.y1 - out.world.y0;
    // The tighter of the two limits wins, keeping the proportions: a world of 2000 by 1000 gives
    // min(0.1, 0.14) = 0.1 and a map of 200 by 100. The lower bound of 1 avoids dividing by zero.
    out.scale = std::min(200.0f / std::max(ww, 1.0f), 140.0f / std::max(wh, 1.0f));
    const float w = out.scale * ww, h = out.scale * wh;
    out.area = {c.x1 - w - 14.0f, c.y1 - h - 34.0f, c.x1 - 14.0f, c.y1 - 34.0f};
    return out;
}

board::Vec2 to_map(const Plan& plan, board::Vec2 p) {
    return {plan.area.x0 + (p.x - plan.world.x0) * plan.scale, plan.area.y0 + (p.y - plan.world.y0) * plan.scale};
}

board::Vec2 to_board(const Plan& plan, board::Vec2 s) {
    // Exact inverse of to_map. A default Plan has scale 0, so pass one that plan has filled.
    return {(s.x - plan.area.x0) / plan.scale + plan.world.x0, (s.y - plan.area.y0) / plan.scale + plan.world.y0};
}

Rect view_box(const Plan& plan) {
    const auto a = to_map(plan, {plan.view.x0, plan.view.y0});
    const auto b = to_map(plan, {plan.view.x1, plan.view.y1});
    // The clamp matters during a drag, when the view can move past the frozen world.
    return {std::max(a.x, plan.area.x0), std::max(a.y, plan.area.y0), std::min(b.x, plan.area.x1), std::min(b.y, plan.area.y1)};
}

Action read_pointer(const Plan& plan, const Pointer& ptr) {
    Action a;
    // A drag that begins inside the view box only reports its start, so the view does not jump;
    // one that begins outside also asks to centre on that point. Movement counts from the next
    // frame, as the branches exclude each other.
    if (ptr.drag_started && ptr.pos) {
        if (!inside(view_box(plan), *ptr.pos)) {
            a.kind = Action::Kind::DragOutside;
            a.point = to_board(plan, *ptr.pos);
        }
        a.drag_started = true;
    } else if (ptr.dragging) {
        // Ten points on a map of scale 0.1 are 100 board units.
        const board::Vec2 d{ptr.delta.x / plan.scale, ptr.delta.y / plan.scale};
        // A pointer held still yields None, so minimap_overlay returns before marking anything
        // dirty.
        if (d.x != 0.0f || d.y != 0.0f) {
            a.kind = Action::Kind::DragBy;
            a.point = d;
        }
    } else if (ptr.clicked && ptr.pos) {
        a.kind = Action::Kind::Click;
        a.point = to_board(plan, *ptr.pos);
    }
    // Set apart from the kind, so a last movement and the release can arrive in one frame.
    a.drag_stopped = ptr.drag_stopped;
    return a;
}

void draw(Painter& p, const Plan& plan, const std::vector<const board::Item*>& order,
          const std::function<TextureId(const board::Item&)>& texture_of) {
    const Rect& r = plan.area;
    p.push_clip(grow(r, 2.0f));
    p.fill_rect(r, black(190), 6.0f);
    for (const auto* item : order) {
        const auto a = to_map(plan, item->pos);
        const auto b = to_map(plan, {item->pos.x + item->size.x, item->pos.y + item->size.y});
        const board::Vec2 mid{(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f};
        // Items smaller than 2 points on the map are widened about their centre so that they stay
        // visible.
        const float hw = std::max(b.x - a.x, 2.0f) / 2.0f, hh = std::max(b.y - a.y, 2.0f) / 2.0f;
        const Rect q{mid.x - hw, mid.y - hh, mid.x + hw, mid.y + hh};
        const auto& kind = item->kind;
        if (kind.is<board::Kind::Image>()) {
            const TextureId t = texture_of(*item);
            if (t)
                draw_image_shape(p, image_shape(t, q, *item, white, 0.0f));
            else
                p.fill_rect(q, rgba(95, 95, 95, 255));
        } else if (const auto* pal = kind.get<board::Kind::Palette>()) {
            const auto c = pal->colors.empty() ? board::Rgb{120, 120, 120} : pal->colors.front();
            p.fill_rect(q, rgba(c[0], c[1], c[2], 255));
        } else if (const auto* note = kind.get<board::Kind::Note>()) {
            // The remainder keeps the index within 0 to 4.
            p.fill_rect(q, note_schemes[note->color % 5][0]);
        } else if (kind.is<board::Kind::Frame>()) {
            stroke_inside(p, q, rgba(110, 110, 110, 255), 0.0f, 1.0f);
        } else if (kind.is<board::Kind::Placeholder>()) {
            stroke_inside(p, q, rgba(130, 130, 130, 255), 0.0f, 1.0f);
        } else if (kind.is<board::Kind::File>() || kind.is<board::Kind::Link>()) {
            if (const auto face = kind.card_face()) p.fill_rect(q, rgba(face->color[0], face->color[1], face->color[2], 255));
        }
    }
    // The view box comes last so that no item covers it.
    const Rect box = view_box(plan);
    p.fill_rect(box, pack(11, 19, 31, 31));
    stroke_inside(p, box, accent, 0.0f, 1.5f);
    p.pop_clip();
}

}  // namespace minimap

// ---- QuillmereApp ----

void QuillmereApp::minimap_overlay(Painter& p, const Rect& c, const minimap::Pointer& ptr, Effects& fx) {
    if (!settings.minimap || session.board.items.empty()) return;
    const auto plan = minimap::plan(session.board.items, session.board.view, c, overlays.minimap_world);
    if (!plan) return;
    const std::vector<const board::Item*> order = drawing_order(session.board.items);
    minimap::draw(p, *plan, order, [&](const board::Item& item) -> TextureId {
        if (item.file.empty()) return 0;
        // Looks for the picture under its current filter first and falls back to the unfiltered
        // one; with neither ready, 0 makes draw fill a grey box. It only searches the cache and
        // requests no texture.
        if (const auto* t =
                caches.textures.find(display_filter(item, canvas.vision, canvas.board_values).key(item.file));
            t && t->ready())
            return t->id;
        if (const auto* t = caches.textures.find(item.file); t && t->ready()) return t->id;
        return 0;
    });
    if (ptr.hovered) fx.cursor = Cursor::Hand;
    const auto action = minimap::read_pointer(*plan, ptr);
    // Freezes the world just drawn, so the next frame keeps the same scale. Release is handled
    // second, and both come before the switch, whose None case returns.
    if (action.drag_started) overlays.minimap_world = plan->world;
    if (action.drag_stopped) overlays.minimap_world.reset();
    const float z = view::zoom(session.board.view);
    const board::Vec2 half{(c.x1 - c.x0) / 2.0f, (c.y1 - c.y0) / 2.0f};
    switch (action.kind) {
        case minimap::Action::Kind::None: return;
        case minimap::Action::Kind::Click: {
            // Puts the clicked point in the middle of the canvas: at width 800, zoom 2 and x = 300
            // the offset is 400 - 600 = -200, and 300 * 2 - 200 = 400.
            const board::View target{{half.x - z * action.point.x, half.y - z * action.point.y}, z};
            if (settings.animations)
                fly_view(target);
            else
                session.board.view.offset = target.offset;
            break;
        }
        case minimap::Action::Kind::DragOutside:
            // Drops any glide or flick still held, so that it does not compete with the offset set
            // here.
            canvas.motion.glide.reset();
            canvas.motion.flick.reset();
            session.board.view.offset = {half.x - z * action.point.x, half.y - z * action.point.y};
            break;
        case minimap::Action::Kind::DragBy:
            canvas.motion.glide.reset();
            canvas.motion.flick.reset();
            // The view box follows the pointer, so the offset moves the opposite way: 100 board
            // units to the right at zoom 2 lower it by 200.
            session.board.view.offset = {session.board.view.offset.x - z * action.point.x,
                                         session.board.view.offset.y - z * action.point.y};
            break;
    }
    mark_dirty();
}

}  // namespace app
