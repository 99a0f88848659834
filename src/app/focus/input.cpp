// The focus view's input for one frame: its keys (from the keymap's focus rows), the overlay
// panel, then the pointer (zoom about the pointer, pan, double click to reset, a click beside
// the pictures to close; with Shift in the overlay, lining the top picture up instead).
#include "app/core/app.hpp"

#include "app/core/commands.hpp"
#include "app/focus/focus.hpp"

#include <algorithm>
#include <cmath>

namespace app {

namespace {

// The shell reports wheel notches; one notch counts as 100 points of scroll.
constexpr float points_per_wheel_step = 100.0f;
constexpr float epsilon = 1.1920929e-7f;
// A press that moves further than this is a drag, not a click.
constexpr float click_slop = 4.0f;

Rect both(const Rect& a, const Rect& b) { return intersect(a, b); }

}  // namespace

focus::OverlayPanel focus::overlay_panel(const Rect& c) {
    const float x0 = c.centre().x - 190.0f, y0 = c.y1 - 108.0f;
    return {{x0, y0, x0 + 380.0f, y0 + 36.0f}, {x0 + 66.0f, y0 + 10.0f, x0 + 226.0f, y0 + 26.0f},
            {x0 + 268.0f, y0 + 6.0f, x0 + 372.0f, y0 + 30.0f}};
}

void QuillmereApp::focus_input(const Input& in, Effects& fx) {
    if (!focus || focus->closing) return;
    const Rect& c = in.canvas;

    // 1-2. layout and screen rectangles
    auto layout = focus_layout(c);
    if (layout.empty()) {
        focus.reset();
        return;
    }

    // 4. keys; a copy asked for by the keys runs once after them
    if (!in.wants_keyboard) {
        bool copy = false;
        for (const auto& ev : in.keys) {
            if (!ev.pressed) continue;
            const auto command = command_for(Context::Focus, ev);
            if (command == Command::Copy)
                copy = true;
            else if (command)
                run(*command, in);
        }
        if (copy) run(Command::Copy, in);
    }
    if (!focus || focus->closing) return;

    // the keys may have stepped, zoomed or changed the overlay
    layout = focus_layout(c);
    if (layout.empty()) return;  // the painter closes it
    const auto R = focus_rects(layout);
    Focus& f = *focus;

    // Presses: a primary press inside the canvas starts one gesture, unless the overlay panel or
    // a toolkit window takes it.
    const bool panel_shown = f.overlay && focus::progress(f, now()).p >= 1.0f;
    const auto panel = focus::overlay_panel(c);
    std::optional<board::Vec2> click;
    bool double_click = false;
    for (const auto& b : in.buttons) {
        if (b.button != Button::Primary) continue;
        if (b.pressed) {
            f.press.reset();
            f.press_dragged = false;
            f.slider_held = false;
            if (panel_shown && inside(panel.frame, b.pos)) {
                if (inside(panel.button, b.pos)) {
                    f.overlay->offset = {};
                    f.overlay->scale = 1.0f;
                } else if (inside(grow(panel.slider, 4.0f), b.pos)) {
                    f.slider_held = true;
                }
            } else if (inside(c, b.pos) && !in.over_panel) {
                f.press = b.pos;
            }
        } else {
            if (f.press && !f.press_dragged) {
                if (b.clicks >= 2)
                    double_click = true;
                else
                    click = b.pos;
            }
            f.press.reset();
            f.slider_held = false;
        }
    }
    if (f.slider_held && f.overlay && in.pointer) {
        const float w = std::max(panel.slider.x1 - panel.slider.x0, 1.0f);
        f.overlay->top_opacity = std::clamp((in.pointer->x - panel.slider.x0) / w, 0.0f, 1.0f);
    }
    const bool dragging = f.press.has_value() && in.down[0];
    if (dragging && in.pointer &&
        std::hypot(in.pointer->x - f.press->x, in.pointer->y - f.press->y) > click_slop)
        f.press_dragged = true;
    const board::Vec2 delta = dragging ? in.delta : board::Vec2{};
    const float pinch = std::isfinite(in.pinch) && in.pinch > 0.0f ? in.pinch : 1.0f;

    // 6.1 the hovered entry
    std::size_t hovered = 0;
    if (in.pointer)
        for (std::size_t k = 0; k < layout.size(); ++k)
            if (inside(layout[k].pane, *in.pointer)) {
                hovered = k;
                break;
            }

    // 6.2 lining up the overlay with Shift held
    if (f.overlay && in.mods.shift) {
        const float w0 = R[0].x1 - R[0].x0, h0 = R[0].y1 - R[0].y0;
        if (dragging && w0 > 0.0f && h0 > 0.0f) {
            f.overlay->offset.x += delta.x / w0;
            f.overlay->offset.y += delta.y / h0;
        }
        // both axes: Shift often turns the vertical wheel into a horizontal one
        const float g = std::exp((in.wheel.x + in.wheel.y) * points_per_wheel_step * 0.0006f) * pinch;
        if (std::fabs(g - 1.0f) > epsilon) f.overlay->scale = std::clamp(f.overlay->scale * g, 0.2f, 5.0f);
        fx.cursor = Cursor::Move;
        return;
    }

    // 6.3 zoom, pan, double click, click beside the pictures
    const Rect& hr = R[hovered];
    const Rect& hi = layout[hovered].image;
    const float iw = hi.x1 - hi.x0, ih = hi.y1 - hi.y0;
    const float g = std::exp(in.wheel.y * points_per_wheel_step * 0.0025f) * pinch;
    if (std::fabs(g - 1.0f) > epsilon && iw > 0.0f && ih > 0.0f) {
        const float next = std::clamp(f.zoom * g, focus::min_zoom, focus::max_zoom);
        const board::Vec2 anchor = in.pointer.value_or(hr.centre());
        const auto hc = hr.centre();
        const float k = next / f.zoom - 1.0f;
        f.pan.x += k * (hc.x - anchor.x) / iw;
        f.pan.y += k * (hc.y - anchor.y) / ih;
        f.zoom = next;
        if (next <= 1.0f) f.pan = {};
    }
    if (dragging && iw > 0.0f && ih > 0.0f) {
        f.pan.x += delta.x / iw;
        f.pan.y += delta.y / ih;
    }
    if (double_click) {
        run(Command::FocusResetZoom, in);
    } else if (click) {
        bool on_picture = false;
        for (std::size_t k = 0; k < layout.size(); ++k) {
            const Rect r = both(layout[k].pane, R[k]);
            if (inside(r, *click)) on_picture = true;
        }
        if (!on_picture) {
            close_focus();
            return;
        }
    }
    const float limit = f.zoom / 2.0f;
    f.pan.x = std::clamp(f.pan.x, -limit, limit);
    f.pan.y = std::clamp(f.pan.y, -limit, limit);
    if (f.zoom > 1.0f) fx.cursor = Cursor::Grab;
}

}  // namespace app
