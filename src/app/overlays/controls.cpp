// The help button and the zoom controls: where they sit, what they show and what a click does
// to the view. They are drawn in controls_ui.cpp.
#include "app/overlays/controls.hpp"

#include "app/core/view.hpp"

#include <algorithm>
#include <cstdio>

namespace app::controls {

// The close button needs both the flag and a panel rect, so a help panel with no rect yet leaves
// the "?" in the canvas corner. The 34 is the button's 28 plus a gap of 6: a panel ending at x 800
// gets its button from 766 to 794.
HelpButton help_button(const Rect& canvas, bool help_shown, const std::optional<Rect>& panel) {
    const float side = help_button_side;
    if (help_shown && panel) {
        const board::Vec2 at{panel->x1 - 34.0f, panel->y0 + 6.0f};
        return {{at.x, at.y, at.x + side, at.y + side}, "\u2715", "Close the help (H)"};
    }
    const board::Vec2 at{canvas.x1 - 46.0f, canvas.y0 + 12.0f};
    return {{at.x, at.y, at.x + side, at.y + side}, "?", "Shortcuts and help (H)"};
}

std::string zoom_percent(float zoom) {
    char text[32];
    // Rounds to a whole number, so a zoom of 0.644 reads "64%"; snprintf cuts off text that would
    // overrun the buffer.
    std::snprintf(text, sizeof text, "%.0f%%", double(zoom * 100.0f));
    return text;
}

// Order matters: zoom_controls uses the clicked position as an index into this array.
std::array<ZoomButton, 4> zoom_buttons(float zoom) {
    return {{
        {"\u2212", "Zoom out", 16.0f, {28.0f, 24.0f}, true, ZoomRequest::Out},
        {zoom_percent(zoom), "Back to 100%", 12.5f, {52.0f, 24.0f}, false, ZoomRequest::Hundred},
        {"+", "Zoom in", 16.0f, {28.0f, 24.0f}, true, ZoomRequest::In},
        {"\u2922", "Fit everything (F)", 16.0f, {28.0f, 24.0f}, true, ZoomRequest::Fit},
    }};
}

// Works in canvas-relative points: it finds the board point under the centre at the old zoom, then
// picks the offset that puts it back there at the new one. On an 800 by 600 canvas with zoom 1 and
// offset 0, In gives zoom 1.25 and offset (-100, -75).
board::View zoom_view(const board::View& v, board::Vec2 canvas_size, ZoomRequest request) {
    const float z = view::zoom(v);
    const board::Vec2 pan = view::offset(v);
    float next = z;
    if (request == ZoomRequest::Hundred) next = 1.0f;
    // 0.8 and 1.25 are reciprocals, so a step out and a step in cancel, apart from rounding and
    // the limits.
    if (request == ZoomRequest::Out) next = z * 0.8f;
    if (request == ZoomRequest::In) next = z * 1.25f;
    // Clamped before the offset is worked out, so a click at the limit leaves the view where it is
    // instead of shifting it.
    next = std::clamp(next, view::min_zoom, view::max_zoom);
    const board::Vec2 c{canvas_size.x / 2.0f, canvas_size.y / 2.0f};
    const board::Vec2 b{(c.x - pan.x) / z, (c.y - pan.y) / z};  // the board point under the centre
    return {{c.x - b.x * next, c.y - b.y * next}, next};
}

}  // namespace app::controls
