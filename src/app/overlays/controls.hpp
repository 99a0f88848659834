// app::controls: the two small frameless overlays over every board, the help button in the
// top-right corner and the zoom row in the bottom-left, and the align toolbar's table. What
// they show, where they sit and what a click does to the view are decided here, without a
// toolkit; help_buttons, zoom_controls and align_toolbar draw and apply them.
#pragma once

#include "app/core/commands.hpp"
#include "app/core/input.hpp"
#include "board/model.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace app::controls {

// ---- The help button ----

inline constexpr float help_button_side = 28.0f;

struct HelpButton {
    Rect rect;              // where it sits (its minimum size)
    std::string_view label;
    std::string_view hover; // English
};

// The "?" in the canvas's top-right corner, or the "✕" in the help panel's corner while the
// panel is shown and was drawn.
HelpButton help_button(const Rect& canvas, bool help_shown, const std::optional<Rect>& panel);

// ---- The zoom controls ----

enum class ZoomRequest : std::uint8_t { Out, Hundred, In, Fit };

struct ZoomButton {
    std::string label;
    std::string_view hover;  // English
    float text_size = 16.0f;
    board::Vec2 min_size{28.0f, 24.0f};
    bool frame = true;
    ZoomRequest request = ZoomRequest::Fit;
};

inline constexpr float zoom_row_width = 150.0f;
inline constexpr float zoom_row_spacing = 4.0f;
inline board::Vec2 zoom_row_at(const Rect& canvas) { return {canvas.x0 + 6.0f, canvas.y1 - 32.0f}; }

// The zoom as a whole percentage: "100%", "50%", "2%".
std::string zoom_percent(float zoom);

// The four buttons, left to right, for the current zoom.
std::array<ZoomButton, 4> zoom_buttons(float zoom);

// The view after a zoom step or the way back to 100 %, turned about the centre of a canvas of
// the given size so the board point there stays there; the zoom kept within the view's limits.
// Not for Fit, which fits the items instead.
board::View zoom_view(const board::View& v, board::Vec2 canvas_size, ZoomRequest request);

// ---- The align toolbar ----

struct AlignButton {
    std::string_view label;  // English, translated when shown
    std::string_view hover;  // the shortcut, the same in every language
    Align align;
};
inline constexpr AlignButton align_buttons[] = {
    {"Left", "Alt+\u2190", Align::Left},  {"Center", "Alt+C", Align::Centre},
    {"Right", "Alt+\u2192", Align::Right}, {"Top", "Alt+\u2191", Align::Top},
    {"Middle", "Alt+M", Align::Middle},   {"Bottom", "Alt+\u2193", Align::Bottom},
};

struct SpaceButton {
    std::string_view label;  // English, translated when shown
    std::string_view hover;  // English, translated when shown
    Axis axis;
};
inline constexpr SpaceButton space_buttons[] = {{"Across", "Alt+H", Axis::X}, {"Down", "Alt+V", Axis::Y}};

inline board::Vec2 align_toolbar_at(const Rect& canvas) { return {canvas.centre().x - 250.0f, canvas.y1 - 64.0f}; }

}  // namespace app::controls
