// The focus view's input for one frame: its keys (from the keymap's focus rows), then the
// pointer: the overlay panel, and with Shift in the overlay, lining the top picture up; else
// zoom about the pointer, pan, double click to reset and a click beside the pictures to close.
//
//   keys       the focus rows of the keymap, a copy once after them
//   pointer    presses and releases, the overlay panel's slider, the drag
//   the view   lining up the overlay, zoom, pan, a click beside, the pan limit
//   then       focus::overlay_panel (where the panel sits) and focus_input, the steps in order
#include "app/core/app.hpp"

#include "app/core/commands.hpp"
#include "app/focus/focus.hpp"

#include <algorithm>
#include <cmath>

namespace app {

namespace {

// The shell reports wheel notches; one notch counts as 100 points of scroll.
constexpr float points_per_wheel_step = 100.0f;
// A press that moves further than this is a drag, not a click.
constexpr float click_slop = 4.0f;

// ---- keys ----

// Runs the commands of the focus rows; a copy asked for by the keys runs once after them.
void run_focus_keys(QuillmereApp& app, const Input& in) {
    bool copy = false;
    const std::uint64_t board = app.session.generation;
    for (const auto& ev : in.keys) {
        // after a surprise opened another board, the rest was typed at the one that is gone
        if (app.session.generation != board) return;
        if (!ev.pressed) continue;
        const auto command = command_for(Context::Focus, ev);
        if (command == Command::Copy)
            copy = true;
        else if (command)
            app.run(*command, in);
    }
    if (copy && app.session.generation == board) app.run(Command::Copy, in);
}

// ---- pointer ----

// What the frame's primary releases of a followed press that did not drag ended as.
struct Release {
    std::optional<board::Vec2> click;
    bool double_click = false;
};

// A press on the panel's button lines the pictures up again; one on its slider holds it.
void press_panel(Focus& f, const focus::OverlayPanel& panel, board::Vec2 at) {
    if (inside(panel.button, at)) {
        f.overlay->offset = {};
        f.overlay->scale = 1.0f;
    } else if (inside(grow(panel.slider, 4.0f), at)) {
        f.slider_held = true;
    }
}

// A primary press inside the canvas starts one gesture, unless the overlay panel (when shown)
// or a toolkit window takes it; its release without a drag is a click or a double click.
Release follow_buttons(Focus& f, const Input& in, const focus::OverlayPanel& panel, bool panel_shown) {
    Release release;
    for (const auto& b : in.buttons) {
        if (b.button != Button::Primary) continue;
        if (b.pressed) {
            f.press.reset();
            f.press_dragged = false;
            f.slider_held = false;
            if (panel_shown && inside(panel.frame, b.pos))
                press_panel(f, panel, b.pos);
            else if (inside(in.canvas, b.pos) && !in.over_panel)
                f.press = b.pos;
            continue;
        }
        if (f.press && !f.press_dragged) {
            if (b.clicks >= 2)
                release.double_click = true;
            else
                release.click = b.pos;
        }
        f.press.reset();
        f.slider_held = false;
    }
    return release;
}

// The held slider sets the top picture's opacity from the pointer's place along it.
void drag_slider(Focus& f, const Input& in, const focus::OverlayPanel& panel) {
    if (!f.slider_held || !f.overlay || !in.pointer) return;
    const float w = std::max(panel.slider.x1 - panel.slider.x0, 1.0f);
    f.overlay->top_opacity = std::clamp((in.pointer->x - panel.slider.x0) / w, 0.0f, 1.0f);
}

// The pointer's movement while the followed press is held, else none; past the click slop the
// press counts as a drag.
std::optional<board::Vec2> follow_drag(Focus& f, const Input& in) {
    if (!f.press || !in.down[0]) return std::nullopt;
    if (in.pointer && std::hypot(in.pointer->x - f.press->x, in.pointer->y - f.press->y) > click_slop)
        f.press_dragged = true;
    return in.delta;
}

// ---- the view ----

// With Shift held in the overlay, a drag moves the top picture (in sizes of the bottom one,
// shown in `bottom`) and the wheel or a pinch scales it. Both wheel axes count: Shift often
// turns the vertical wheel into a horizontal one.
void line_up_overlay(FocusOverlay& o, const Input& in, const Rect& bottom, std::optional<board::Vec2> drag,
                     float pinch) {
    const float w0 = bottom.x1 - bottom.x0, h0 = bottom.y1 - bottom.y0;
    if (drag && w0 > 0.0f && h0 > 0.0f) {
        o.offset.x += drag->x / w0;
        o.offset.y += drag->y / h0;
    }
    const float g = std::exp((in.wheel.x + in.wheel.y) * points_per_wheel_step * 0.0006f) * pinch;
    if (std::fabs(g - 1.0f) > board::epsilon) o.scale = std::clamp(o.scale * g, 0.2f, 5.0f);
}

// The entry under the pointer, else the first.
std::size_t hovered_entry(const std::vector<FocusEntry>& layout, const std::optional<board::Vec2>& pointer) {
    if (pointer)
        for (std::size_t k = 0; k < layout.size(); ++k)
            if (inside(layout[k].pane, *pointer)) return k;
    return 0;
}

// The wheel or a pinch zooms about the pointer (else about the centre of `shown`, the hovered
// picture on screen; `image` is its fitted rectangle); back at 1 the pan resets.
void zoom_about_pointer(Focus& f, const Input& in, const Rect& shown, const Rect& image, float pinch) {
    const float iw = image.x1 - image.x0, ih = image.y1 - image.y0;
    const float g = std::exp(in.wheel.y * points_per_wheel_step * 0.0025f) * pinch;
    if (!(std::fabs(g - 1.0f) > board::epsilon && iw > 0.0f && ih > 0.0f)) return;
    const float next = std::clamp(f.zoom * g, focus::min_zoom, focus::max_zoom);
    const board::Vec2 anchor = in.pointer.value_or(shown.centre());
    const auto centre = shown.centre();
    const float k = next / f.zoom - 1.0f;
    f.pan.x += k * (centre.x - anchor.x) / iw;
    f.pan.y += k * (centre.y - anchor.y) / ih;
    f.zoom = next;
    if (next <= 1.0f) f.pan = {};
}

// A drag pans by the pointer's movement in sizes of the hovered picture's fitted rectangle.
void pan_by(Focus& f, board::Vec2 drag, const Rect& image) {
    const float iw = image.x1 - image.x0, ih = image.y1 - image.y0;
    if (!(iw > 0.0f && ih > 0.0f)) return;
    f.pan.x += drag.x / iw;
    f.pan.y += drag.y / ih;
}

// Whether p lies on the visible part of a picture (its pane cut to where it is drawn).
bool on_a_picture(const std::vector<FocusEntry>& layout, const std::vector<Rect>& shown, board::Vec2 p) {
    for (std::size_t k = 0; k < layout.size(); ++k)
        if (inside(intersect(layout[k].pane, shown[k]), p)) return true;
    return false;
}

// The pan stays within half the zoom either way.
void limit_pan(Focus& f) {
    const float limit = f.zoom / 2.0f;
    f.pan.x = std::clamp(f.pan.x, -limit, limit);
    f.pan.y = std::clamp(f.pan.y, -limit, limit);
}

}  // namespace

// ---- the panel's place and the method ----

focus::OverlayPanel focus::overlay_panel(const Rect& c) {
    const float x0 = c.centre().x - 190.0f, y0 = c.y1 - 108.0f;
    return {{x0, y0, x0 + 380.0f, y0 + 36.0f}, {x0 + 66.0f, y0 + 10.0f, x0 + 226.0f, y0 + 26.0f},
            {x0 + 268.0f, y0 + 6.0f, x0 + 372.0f, y0 + 30.0f}};
}

void QuillmereApp::focus_input(const Input& in, Effects& fx) {
    if (!focus || focus->closing) return;
    if (focus_layout(in.canvas).empty()) {
        focus.reset();
        return;
    }
    if (!in.wants_keyboard) run_focus_keys(*this, in);
    if (!focus || focus->closing) return;

    // the keys may have stepped, zoomed or changed the overlay
    const auto layout = focus_layout(in.canvas);
    if (layout.empty()) return;  // the painter closes it
    const auto shown = focus_rects(layout);
    Focus& f = *focus;

    const bool panel_shown = f.overlay && focus::progress(f, now()).p >= 1.0f;
    const auto panel = focus::overlay_panel(in.canvas);
    const Release release = follow_buttons(f, in, panel, panel_shown);
    // with the picker on, a click on a colour copies it and does nothing else this frame
    if (canvas.picker && release.click && copy_picked_color(in.canvas, *release.click)) return;
    drag_slider(f, in, panel);
    const std::optional<board::Vec2> drag = follow_drag(f, in);
    const float pinch = std::isfinite(in.pinch) && in.pinch > 0.0f ? in.pinch : 1.0f;

    if (f.overlay && in.mods.shift) {
        line_up_overlay(*f.overlay, in, shown[0], drag, pinch);
        fx.cursor = Cursor::Move;
        return;
    }
    const std::size_t k = hovered_entry(layout, in.pointer);
    zoom_about_pointer(f, in, shown[k], layout[k].image, pinch);
    if (drag) pan_by(f, *drag, layout[k].image);
    if (release.double_click) {
        run(Command::FocusResetZoom, in);
    } else if (release.click && !on_a_picture(layout, shown, *release.click)) {
        close_focus();
        return;
    }
    limit_pan(f);
    if (f.zoom > 1.0f) fx.cursor = Cursor::Grab;
}

}  // namespace app
