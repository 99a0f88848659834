// The loupe and minimap overlays as QuillmereApp methods: they read the board and the caches,
// draw through the painter and, for the minimap, move the view. The geometry is in loupe.cpp
// and minimap.cpp.
#include "app/core/app.hpp"

#include "app/overlays/loupe.hpp"
#include "app/overlays/minimap.hpp"
#include "app/paint/board_paint.hpp"
#include "app/canvas/view.hpp"

#include <cmath>

namespace app {

// Draws the magnifier around the pointer and the board map in the corner, each from state read
// afresh in every call. paint_loupe leaves the view alone: it lays enlarged copies of the image
// items into a ring and hides the cursor through fx. minimap_overlay plans, draws and then reads
// the pointer, and may write session.board.view. Between frames it relies on
// overlays.minimap_world, set when a drag starts and cleared when it stops.
void QuillmereApp::paint_loupe(Painter& p, const Input& in, const Rect& c, Effects& fx) {
    if (in.wants_keyboard || !loupe_held(in) || !in.pointer || !inside(c, *in.pointer)) return;
    const board::Vec2 at = *in.pointer;
    // The finite test must come first, since clamp hands NaN back unchanged.
    const float m = std::isfinite(overlays.loupe_zoom) ? std::clamp(overlays.loupe_zoom, 2.0f, 8.0f) : 3.0f;
    const auto ring = loupe::circle(at);
    p.fill_convex(ring, canvas_background);
    const Rect source = loupe::source_square(at, m);
    auto draw_item = [&](const board::Item& item) {
        if (!item.kind.is<board::Kind::Image>() || item.file.empty()) return;
        const Rect r = raw_rect(item, session.board.view, c);
        // Skips pictures out of the loupe's reach before a texture is asked for.
        if (!touches(r, source)) return;
        const auto& t = texture(item.file, display_filter(item, canvas.vision, canvas.board_values));
        // A picture that is not ready leaves background in its place; the repaint requested at the
        // end gives it another try.
        if (!t.ready()) return;
        // The point under the pointer is the fixed centre of the enlargement, so what the user
        // points at stays in the middle of the ring.
        const Rect big{at.x + m * (r.x0 - at.x), at.y + m * (r.y0 - at.y), at.x + m * (r.x1 - at.x), at.y + m * (r.y1 - at.y)};
        const auto part = loupe::clip_to_rect(ring, big);
        if (part.size() < 3) return;
        std::vector<Vertex> vertices;
        vertices.reserve(part.size());
        // Positions and texture coordinates both refer to big, so clipping the shape does not
        // shift the picture.
        for (const auto& q : part) vertices.push_back({q, loupe::uv_at(item, big, q), white});
        std::vector<std::uint16_t> fan;
        for (std::size_t i = 2; i < part.size(); ++i) {
            fan.push_back(0);
            fan.push_back(std::uint16_t(i - 1));
            fan.push_back(std::uint16_t(i));
        }
        p.mesh(t.id, vertices, fan);
    };
    for (const auto& item : session.board.items)
        if (!item.pinned) draw_item(item);
    for (const auto& item : session.board.items)
        if (item.pinned) draw_item(item);
    auto closed = ring;
    // Repeats the first point because the polyline is drawn as an open one.
    closed.push_back(ring.front());
    // The 5-point dark line leaves 1.5 points showing on either side of the accent line, which
    // sets the ring off from bright pictures.
    p.polyline(closed, black(150), 5.0f, false);
    p.polyline(closed, accent, 2.0f, false);
    const std::string text = loupe::label(m);
    const TextStyle style{Font::Prop, 13.0f};
    const auto size = p.measure(style, text);
    const board::Vec2 mid{at.x, at.y + 134.0f};
    const float hw = (size.x + 12.0f) / 2.0f, hh = (size.y + 6.0f) / 2.0f;
    p.fill_rect({mid.x - hw, mid.y - hh, mid.x + hw, mid.y + hh}, black(190), 8.0f);
    draw_text(p, mid, Anchor::Centre, style, white, text);
    fx.hide_cursor = true;
    // Asks for the next frame at once, so the loupe keeps up while it is held.
    fx.repaint_in(Millis(0));
}

void QuillmereApp::minimap_overlay(Painter& p, const Rect& c, const minimap::Pointer& ptr, Effects& fx) {
    if (!settings.minimap || session.board.items.empty()) return;
    const auto plan = minimap::plan(session.board.items, session.board.view, c, overlays.minimap_world);
    if (!plan) return;
    // These pointers refer to the board's own items, so the list must not outlive a change to
    // them.
    const std::vector<const board::Item*> order = drawing_order(session.board.items);
    minimap::draw(p, *plan, order, [&](const board::Item& item) -> TextureId {
        if (item.file.empty()) return 0;
        if (const auto* t =
                caches.textures.find(display_filter(item, canvas.vision, canvas.board_values).key(item.file));
            t && t->ready())
            return t->id;
        if (const auto* t = caches.textures.find(item.file); t && t->ready()) return t->id;
        return 0;
    });
    if (ptr.hovered) fx.cursor = Cursor::Hand;
    const auto action = minimap::read_pointer(*plan, ptr);
    if (action.drag_started) overlays.minimap_world = plan->world;
    // Clearing after setting means a drag that starts and stops in one frame leaves no frozen
    // world behind.
    if (action.drag_stopped) overlays.minimap_world.reset();
    const float z = view::zoom(session.board.view);
    const board::Vec2 half{(c.x1 - c.x0) / 2.0f, (c.y1 - c.y0) / 2.0f};
    switch (action.kind) {
        case minimap::Action::Kind::None: return;
        case minimap::Action::Kind::Click: {
            // Solves zoom * point + offset = half the canvas for the offset; the zoom is passed on
            // unchanged.
            const board::View target{{half.x - z * action.point.x, half.y - z * action.point.y}, z};
            if (settings.animations)
                fly_view(target);
            else
                session.board.view.offset = target.offset;
            break;
        }
        case minimap::Action::Kind::DragOutside:
            canvas.motion.glide.reset();
            canvas.motion.flick.reset();
            session.board.view.offset = {half.x - z * action.point.x, half.y - z * action.point.y};
            break;
        case minimap::Action::Kind::DragBy:
            canvas.motion.glide.reset();
            canvas.motion.flick.reset();
            // Multiplying by z turns the board delta into canvas points, the unit of the offset.
            session.board.view.offset = {session.board.view.offset.x - z * action.point.x,
                                         session.board.view.offset.y - z * action.point.y};
            break;
    }
    // Reached only when the view was moved or sent flying, as None has already returned.
    mark_dirty();
}

}  // namespace app
