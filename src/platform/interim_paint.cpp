/*
 * Draws one frame of the board in layers: the background, then each item in stored order so that
 * later ones cover earlier ones, then the toast on top. Item positions go through the view to
 * screen coordinates, and everything is clipped to the canvas, with a second clip inside it for
 * each card's text.
 */
#include "platform/interim_paint.hpp"

#include "app/view.hpp"

#include <algorithm>
#include <cmath>

namespace platform {

void paint_plain(app::Painter& p, const app::QuillmereApp& app, const app::Rect& canvas) {
    float opacity = app.board.window.opacity;
    // Clamping lets NaN through, so a value that is not finite is caught first and counts as
    // opaque.
    opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.0f, 1.0f) : 1.0f;
    p.fill_rect(canvas, app::rgb_at(30, 31, 34, opacity));
    p.push_clip(canvas);

    const board::Vec2 corner{canvas.x0, canvas.y0};
    // The text size follows the zoom within limits: zoom 2 gives 28, while 0.1 stops at 7 and 5
    // stops at 42.
    const app::TextStyle style{app::Font::Prop, 14.0f * std::clamp(app::view::zoom(app.board.view), 0.5f, 3.0f)};
    for (const auto& item : app.board.items) {
        const auto a = app::view::to_screen(app.board.view, corner, item.pos);
        const auto b = app::view::to_screen(app.board.view, corner, {item.pos.x + item.size.x, item.pos.y + item.size.y});
        // Sorting the corners keeps x0 <= x1 and y0 <= y1 even for an item with a negative size.
        const app::Rect r{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
        app::Color fill = app::rgb_at(80, 84, 92, opacity);
        app::Color ink = app::rgb_at(228, 228, 230, opacity);
        // The caption stays for any kind not matched below.
        std::string_view text = item.caption;
        if (const auto* note = item.kind.get<board::Kind::Note>()) {
            fill = app::rgb_at(247, 226, 124, opacity);
            ink = app::rgb_at(40, 36, 20, opacity);
            text = note->text;
        } else if (const auto* frame = item.kind.get<board::Kind::Frame>()) {
            fill = app::rgb_at(60, 62, 68, opacity * 0.6f);
            text = frame->title;
        } else if (const auto* slot = item.kind.get<board::Kind::Placeholder>()) {
            text = slot->label;
        } else if (const auto* link = item.kind.get<board::Kind::Link>()) {
            text = link->title.empty() ? std::string_view(link->url) : std::string_view(link->title);
        } else if (const auto* file = item.kind.get<board::Kind::File>()) {
            text = file->path;
        }
        p.fill_rect(r, fill, 4.0f);
        if (app.selection.contains(item.id)) app::stroke_outside(p, r, app::at(app::accent, opacity), 4.0f, 2.0f);
        // The text keeps 8 free on the left and right: a card 100 wide wraps at 84, and one 16
        // wide or less has no room for text.
        if (!text.empty() && r.width() > 16.0f) {
            p.push_clip(r);
            app::TextStyle wrapped = style;
            wrapped.wrap = r.width() - 16.0f;
            p.text({r.x0 + 8.0f, r.y0 + 6.0f}, wrapped, ink, text);
            p.pop_clip();
        }
    }

    if (app.toast_slot) {
        const app::TextStyle toast{app::Font::Prop, 15.0f};
        const auto size = p.measure(toast, app.toast_slot->text);
        // Centred across the canvas: from 0 to 1000, a text 200 wide starts at 400 and its box
        // runs from 386 to 614.
        const board::Vec2 at{(canvas.x0 + canvas.x1 - size.x) * 0.5f, canvas.y1 - size.y - 36.0f};
        p.fill_rect({at.x - 14.0f, at.y - 8.0f, at.x + size.x + 14.0f, at.y + size.y + 8.0f}, app::rgba(18, 18, 20, 230), 8.0f);
        p.text(at, toast, app::white, app.toast_slot->text);
    }
    p.pop_clip();
}

}  // namespace platform
